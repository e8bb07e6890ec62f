// The highs-and-lows search on arbitrary pressure maps: any power-of-two size the engine takes,
// any values and search levels. Every candidate box must lie inside the map, every centre must
// come from a pixel of it, and nothing may be read outside the pyramid.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/JetStreamInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    // Sides of 1 to 2048 pixels, at most 2^18 pixels in all to keep runs short.
    int32_t wExp = data[0] % 12, hExp = data[1] % 12;
    while (wExp + hExp > 18) (wExp > hExp ? wExp : hExp)--;
    const int32_t w = 1 << wExp, h = 1 << hExp;
    const JetStreamSearchDescriptor custom = {
        data[2] & 3, float(data[3]) * 64.0f, 0.0f,
        70000.0f,    int8_t(data[4]) % 24,   int8_t(data[5]) % 24};
    data += 6;
    size -= 6;
    std::vector<uint16_t> map(size_t(w) * size_t(h));
    if (size >= 2)
        for (size_t i = 0; i < map.size(); ++i) {
            const size_t k = (2 * i) % (size - size % 2);
            map[i] = uint16_t(data[k] | (data[k + 1] << 8));
        }
    JetStreamPyramid* pyramid = JetStreamPyramidCreate(w * h * 2, 2);
    if (!pyramid) std::abort();
    const JetStreamSearchDescriptor lows = {1, 655.35f, 0.0f, 43253.1f, 6, 14};
    const JetStreamSearchDescriptor highs = {2, 655.35f, 43908.45f, 70000.0f, 6, 14};
    for (const JetStreamSearchDescriptor* d : {&lows, &highs, &custom}) {
        JetStreamCandidate* list;
        int32_t count;
        JetStreamFindExtrema(pyramid, map.data(), w, d, &list, &count);
        int32_t seen = 0;
        for (const JetStreamCandidate* c = list; c; c = c->next, ++seen) {
            if (c->x0 < 0 || c->x0 > c->x1 || c->x1 >= w || c->y0 < 0 || c->y0 > c->y1 ||
                c->y1 >= h || (c->kind != 1 && c->kind != 2) || !(d->mode & c->kind))
                std::abort();
            JetStreamPressureCentre centre;
            JetStreamLocateExtreme(map.data(), w, h, c, &centre);
            const float mid = 0.5f * (centre.west + centre.east);
            if (!(mid >= -180.0f && mid < 180.0f) || centre.kind != c->kind) std::abort();
        }
        if (seen != count) std::abort();
    }
    JetStreamPyramidDestroy(pyramid);
    return 0;
}
