/*
 * Paints a null-safe image stretched over a rectangle set separately, each setter asking for a
 * repaint.
 */
#include "screens/legends/LegendStripView.h"

#include <QPainter>

namespace screens {

LegendStripView::LegendStripView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LegendStripView::setImageRect(const QRectF& rect) {
    imageRect_ = rect;
    update();
}

void LegendStripView::setImage(QImage image) {
    image_ = std::move(image);
    update();
}

// Gives a null image when the buffer holds fewer than width * height * 4 bytes, counted in size_t
// so the product can't overflow int.
QImage LegendStripView::imageFromRgba(const RgbaImage& image) {
    if (image.isEmpty() || image.pixels.size() < size_t(image.width) * size_t(image.height) * 4)
        return QImage();
    // This QImage only borrows the pixels; copy() gives the result its own, so it may outlive the
    // engine image.
    return QImage(image.pixels.data(), image.width, image.height, image.width * 4,
                  QImage::Format_RGBA8888)
        .copy();
}

void LegendStripView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect_, image_);
}

}  // namespace screens
