/*
 * Paints an image at its logical size and lays a translucent disc over it while the button is
 * down.
 */
#include "screens/search/HVButton.h"

#include <QPainter>

namespace screens {

HVButton::HVButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void HVButton::setImage(const QImage& image) {
    image_ = image;
    setFixedSize(sizeHint());
    update();
}

QSize HVButton::sizeHint() const {
    // Pixels are divided by the image's device pixel ratio, so an 88 by 88 image at ratio 2 asks
    // for 44 by 44.
    if (image_.isNull()) return {0, 0};
    return (QSizeF(image_.size()) / image_.devicePixelRatio()).toSize();
}

void HVButton::setHighlighted(bool highlighted) {
    highlighted_ = highlighted && isDown();
    update();
}

void HVButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!image_.isNull()) painter.drawImage(rect(), image_);
    // Pressed: darker, as the system's image buttons are.
    if (isDown()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Alpha 110 of 255 darkens the picture by about 43 percent.
        painter.setBrush(QColor(0, 0, 0, 110));
        painter.drawEllipse(rect());
    }
}

}  // namespace screens
