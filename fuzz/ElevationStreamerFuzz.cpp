// The elevation streamer over arbitrary bytes as its raster: the header checks, then the
// pinned level-0 tiles and a few finer tiles decoded and stored as the update steps do it.
// No GL: tiles are looked up through the pool, which makes no textures. Run with
// -close_fd_mask=2 to silence the decoder's messages.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/ElevationStreamer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    auto e = std::make_unique<ElevationStreamer>();
    // Tile sizes 16 to 128 keep the fixtures' levels reachable.
    ElevationStreamerCreate(e.get(), 16 << (data[0] % 4), 6);
    const uint8_t wanted = data[1];
    ElevationStreamerSetSource(e.get(), 0, data + 2, size - 2);
    ElevationStream& s = e->streams[0];
    for (int step = 0; step < 6; ++step) {
        if (s.raster.data) {
            // A few tiles of the finest level, wanted often enough to be decoded.
            const int level = s.finestLevel;
            const int x = wanted % (2 << level), y = (wanted >> 4) % (1 << level);
            for (int i = 0; i < 20; ++i) TileDataPoolLookup(&s.pool, level, x, y, 1);
        }
        ElevationStreamerUpload(e.get());
        ElevationStreamerUpdateAsync(e.get());
    }
    ElevationStreamerUpload(e.get());
    for (int i = 0; i < s.pool.capacity; ++i) {
        const SphereTileData& slot = s.pool.slots[i];
        if (!slot.data) continue;
        // The tile's samples lie in its data: touch the last one.
        const ElevationTile* t = slot.tile;
        if (!t || t->width <= 0 || t->height <= 0 ||
            int64_t(t->width) * t->height * 2 > slot.dataSize)
            __builtin_trap();
        volatile uint8_t last = slot.data[size_t(t->width) * size_t(t->height) * 2 - 1];
        (void)last;
    }
    ElevationStreamerDestroy(e.get());
    return 0;
}
