/*
 * Measures and draws names with Qt directly in pixel memory that the caller owns. The measuring
 * methods need only font_, while drawLabel paints only between begin and end, when image_ wraps
 * that memory.
 */
#include "streaming/poi/POIAtlasQtRaster.h"

#include <QFontMetricsF>
#include <QPainter>

#include "streaming/poi/QtTextMeasurer.h"

namespace streaming {

// The spacing is part of font_, so measured widths include it and agree with what drawLabel
// paints.
POIAtlasQtRaster::POIAtlasQtRaster() : font_(labelFont(10.0f)) {
    font_.setLetterSpacing(QFont::AbsoluteSpacing, 1.7);
}

void POIAtlasQtRaster::begin(uint8_t* pixels, int width, int height) {
    POIAtlasRaster::begin(pixels, width, height);
    // Wraps the pixels without copying; rows follow each other unpadded, so a width of 256 means
    // 1024 bytes a row.
    image_ =
        QImage(pixels, width, height, qsizetype(width) * 4, QImage::Format_RGBA8888_Premultiplied);
}

void POIAtlasQtRaster::end() {
    image_ = QImage();
    POIAtlasRaster::end();
}

float POIAtlasQtRaster::labelXHeight() const { return float(QFontMetricsF(font_).xHeight()); }

float POIAtlasQtRaster::labelWidth(const std::string& name) const {
    return float(QFontMetricsF(font_).horizontalAdvance(QString::fromStdString(name)));
}

float POIAtlasQtRaster::labelBulletWidth() const {
    return float(QFontMetricsF(font_).horizontalAdvance(QString::fromUtf8("\u2022")));
}

void POIAtlasQtRaster::drawLabel(const std::string& name, float x, float top, float width,
                                 float height) {
    if (image_.isNull()) return;
    QPainter p(&image_);
    p.setFont(font_);
    p.setPen(Qt::white);
    // TextDontClip lets a name larger than its rectangle run past it instead of being cut.
    p.drawText(QRectF(x, top, width, height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
               QString::fromStdString(name));
}

}  // namespace streaming
