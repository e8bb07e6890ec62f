/*
 * Blends straight-alpha images into a borrowed premultiplied RGBA buffer; end drops the pointer,
 * so drawing outside a begin/end pair does nothing.
 */
#include "engine/POIAtlasRaster.h"

#include <algorithm>

void POIAtlasRaster::begin(uint8_t* pixels, int width, int height) {
    pixels_ = pixels;
    width_ = width;
    height_ = height;
}

void POIAtlasRaster::end() {
    pixels_ = nullptr;
    width_ = height_ = 0;
}

void POIAtlasRaster::drawImage(const RgbaImage& image, int x, int y) {
    if (!pixels_ || image.isEmpty() ||
        image.pixels.size() < size_t(image.width) * size_t(image.height) * 4)
        return;
    // Clipping: a 10-wide image at x = -3 fills columns 0 to 6, reading from source column 3.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(width_, x + image.width), y1 = std::min(height_, y + image.height);
    for (int row = y0; row < y1; ++row) {
        const uint8_t* src =
            &image.pixels[(size_t(row - y) * size_t(image.width) + size_t(x0 - x)) * 4];
        uint8_t* dst = pixels_ + (size_t(row) * size_t(width_) + size_t(x0)) * 4;
        for (int col = x0; col < x1; ++col, src += 4, dst += 4) {
            // Premultiply the source, then lay it over the destination.
            const unsigned a = src[3], keep = 255 - a;
            // Adding 127 rounds to nearest: white at alpha 128 over clear gives (255 * 128 + 127)
            // / 255 = 128.
            for (int c = 0; c < 3; ++c) dst[c] = uint8_t((src[c] * a + dst[c] * keep + 127) / 255);
            dst[3] = uint8_t(a + (dst[3] * keep + 127) / 255);
        }
    }
}
