// Feeds arbitrary bytes as a stored location tile: inflating never yields more than a tile,
// and every cell of whatever inflates reads as an id or 0, never past the data.
#include <cstdint>
#include <cstdlib>

#include "services/HVLocationIDService.h"

using services::HVLocationIDService;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray stored(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto tile = HVLocationIDService::inflateTile(stored);
    if (!tile) return 0;
    if (tile->size() > HVLocationIDService::kTileBytes) std::abort();
    const int last = HVLocationIDService::kTileCells - 1;
    for (int y : {0, 1, 100, last, last + 1, -1})
        for (int x : {0, 1, 200, last, last + 1, -1})
            if (HVLocationIDService::locationIdInTile(*tile, x, y) < 0) std::abort();
    // The raw bytes read as cells too.
    for (size_t i = 0; i + 4 <= size && i < 64; i += 4)
        if (HVLocationIDService::decodeCell(data + i) < 0) std::abort();
    return 0;
}
