/*
 * Paints an image fitted and centred in the widget at any angle. The scaled pixmap is kept between
 * paints, so a turn through setAngle() costs only a rotated draw.
 */
#include "screens/windarrow/RotatedImageView.h"

#include <QPainter>

namespace screens {

RotatedImageView::RotatedImageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RotatedImageView::setImage(const QImage& image) {
    image_ = image;
    // Dropped because a new image of the same size would pass paintEvent()'s size check and the
    // old picture would stay.
    fitted_ = QPixmap();
    update();
}

void RotatedImageView::setAngle(qreal degrees) {
    if (degrees == angle_) return;
    angle_ = degrees;
    update();
}

void RotatedImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull() || width() <= 0 || height() <= 0) return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // Scaled once per size, not at every turn.
    if (fitted_.isNull() || fitted_.size() != image_.size().scaled(pixels, Qt::KeepAspectRatio)) {
        fitted_ = QPixmap::fromImage(
            image_.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        fitted_.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(angle_);
    // The pixmap is measured in device pixels for the check above but drawn in logical ones: 128
    // pixels at ratio 2 are 64 wide, so drawing starts at -32.
    const QSizeF shown = fitted_.deviceIndependentSize();
    painter.drawPixmap(QPointF(-shown.width() / 2, -shown.height() / 2), fitted_);
}

}  // namespace screens
