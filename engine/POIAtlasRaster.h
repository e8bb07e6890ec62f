#pragma once
// What the point-of-interest atlas is drawn with. The engine lays the atlas out and hands the
// drawing here: the atlas is RGBA bytes with premultiplied alpha, top row first, drawn on a
// background thread. This base draws images by copying them in; it has no font, so it draws
// no names. The platform's raster (the app's, on Qt) adds the label font.
#include <cstdint>
#include <string>

#include "engine/RgbaImage.h"

class POIAtlasRaster {
public:
    virtual ~POIAtlasRaster() = default;

    // Drawing between begin and end goes into `pixels` (`width` x `height`, cleared by the
    // caller); the pixels outlive the drawing.
    virtual void begin(uint8_t* pixels, int width, int height);
    virtual void end();

    // The image at 1:1 with its top-left corner at (x, y), clipped to the atlas, over what is
    // there (source over).
    virtual void drawImage(const RgbaImage& image, int x, int y);

    // The label font. Without one (this base) named points are left out of the atlas.
    virtual bool hasLabelFont() const { return false; }
    virtual float labelXHeight() const { return 0.0f; }
    virtual float labelWidth(const std::string& name) const { return 0.0f; }
    // The width of the bullet "•" in the label font.
    virtual float labelBulletWidth() const { return 0.0f; }
    // `name` in white as one line in the cell whose top-left corner is (x, top).
    virtual void drawLabel(const std::string& name, float x, float top, float width, float height) {
    }

protected:
    uint8_t* pixels_ = nullptr;
    int width_ = 0, height_ = 0;
};
