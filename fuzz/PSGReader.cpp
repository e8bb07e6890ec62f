// The border-file reader over arbitrary bytes: opening indexes the file or refuses it; the
// tiles of every level (a bounded number of cells) are read from three copies of the file as
// the world map joins them, and each tile's lines must index its own vertices within 16 bits.
#include "engine/PSGReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PSGFile files[3];
    for (PSGFile& f : files) {
        FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (!stream) return 0;
        if (!PSGFileOpenStream(&f, stream)) {
            for (PSGFile& g : files) PSGFileRelease(&g);
            return 0;
        }
    }
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    int budget = 256;
    for (uint32_t level = 0; level <= files[0].numLevels && budget > 0; ++level) {
        const uint32_t width = level < files[0].numLevels ? files[0].levels[level].width : 1;
        const uint32_t height = level < files[0].numLevels ? files[0].levels[level].height : 1;
        for (uint32_t y = 0; y <= height && budget > 0; ++y)
            for (uint32_t x = 0; x <= width && budget > 0; ++x, --budget) {
                PSGReadTile(files, 3, int32_t(level), int32_t(x), int32_t(y), &vertices, &indices);
                const size_t numVertices = vertices.size() / 2;
                if (vertices.size() % 2 || indices.size() % 2) __builtin_trap();
                if (numVertices > PSGMaxTileVertices) __builtin_trap();
                if (vertices.empty() != indices.empty()) __builtin_trap();
                for (uint16_t i : indices)
                    if (i >= numVertices) __builtin_trap();
            }
    }
    for (PSGFile& f : files) PSGFileRelease(&f);
    return 0;
}
