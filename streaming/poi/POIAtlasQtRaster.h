#pragma once
// The point-of-interest atlas drawn with Qt: images as the engine's raster draws them, and
// names with the label font.
#include <QFont>
#include <QImage>

#include "engine/POIAtlasRaster.h"

namespace streaming {

// The atlas raster with the label font: the system font at 10 with a character spacing of 1.7,
// names drawn in white.
class POIAtlasQtRaster : public POIAtlasRaster {
public:
    POIAtlasQtRaster();
    void begin(uint8_t* pixels, int width, int height) override;
    void end() override;
    bool hasLabelFont() const override { return true; }
    float labelXHeight() const override;
    float labelWidth(const std::string& name) const override;
    float labelBulletWidth() const override;
    void drawLabel(const std::string& name, float x, float top, float width, float height) override;

private:
    QFont font_;
    QImage image_;
};

}  // namespace streaming
