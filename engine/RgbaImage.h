#pragma once
// An image in memory as the engine takes and hands out pictures: RGBA bytes, top row first,
// straight (not premultiplied) alpha.
#include <cstdint>
#include <vector>

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    bool isEmpty() const { return width <= 0 || height <= 0; }
};
