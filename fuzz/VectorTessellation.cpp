// Vector shapes over arbitrary points: the first byte picks the type, then each 16 bytes give
// a point (longitude, latitude, scale as floats, four colour bytes). Tessellation must stay
// within the scratch area and 16-bit indices, and never end the process.
#include "engine/VectorTessellation.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    VectorRecord r;
    r.type = data[0] % 6;  // 5: an unknown type
    r.shapeType = data[0] >> 7;
    const size_t limit = r.type >= 3 ? 4096 : 20000;
    for (size_t at = 1; at + 16 <= size && r.points.size() < limit; at += 16) {
        VectorPointRecord p;
        std::memcpy(&p.longitude, data + at, 4);
        std::memcpy(&p.latitude, data + at + 4, 4);
        std::memcpy(&p.scale, data + at + 8, 4);
        std::memcpy(p.color, data + at + 12, 4);
        r.points.push_back(p);
    }
    static std::vector<VectorVertex> scratch(VectorScratchVertices);
    const int32_t ok = VectorTessellate(&r, scratch.data());
    if (ok != r.geometryValid) __builtin_trap();
    if (!ok && (!r.vertices.empty() || !r.indices.empty())) __builtin_trap();
    if (r.vertices.size() > 65536) __builtin_trap();
    if ((r.type == 1 || r.type == 2) &&
        (r.vertices.size() > size_t(VectorScratchVertices) || !r.indices.empty()))
        __builtin_trap();
    for (uint16_t i : r.indices)
        if (i >= r.vertices.size()) __builtin_trap();
    return 0;
}
