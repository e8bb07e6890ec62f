#include "screens/minipicker/PopEffect.h"

#include <QPainter>
#include <algorithm>

namespace screens {

void PopEffect::setOpacity(qreal opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void PopEffect::setScale(qreal scale) {
    if (scale == scale_) return;
    scale_ = scale;
    updateBoundingRect();
    update();
}

QRectF PopEffect::boundingRectFor(const QRectF& rect) const {
    // Growing past its size, the widget draws outside its rectangle.
    const qreal grow = std::max<qreal>(scale_, 1.0);
    QRectF grown(0, 0, rect.width() * grow, rect.height() * grow);
    grown.moveCenter(rect.center());
    return grown;
}

void PopEffect::draw(QPainter* painter) {
    if (opacity_ <= 0.0 || scale_ <= 0.0) return;
    if (opacity_ >= 1.0 && scale_ == 1.0) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
    const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
    painter->save();
    painter->setOpacity(painter->opacity() * opacity_);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(centre);
    painter->scale(scale_, scale_);
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

}  // namespace screens
