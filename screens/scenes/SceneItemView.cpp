#include "screens/scenes/SceneItemView.h"

#include <QPainter>
#include <QPainterPath>

namespace screens {

QImage discThumbnail(const QImage& image, const ImageLookup& images, int side) {
    const qreal ratio = 2.0;  // drawn at twice the points, as the thumbnails are taken
    QImage disc(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    disc.setDevicePixelRatio(ratio);
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, side, side);
    if (!image.isNull())
        painter.drawImage(square, image);
    else
        painter.fillRect(square, QColor(40, 48, 64));
    const QImage mask = images ? images(QStringLiteral("circle_mask")) : QImage();
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    if (!mask.isNull()) {
        painter.drawImage(square, mask);
    } else {
        QImage plain(disc.size(), QImage::Format_ARGB32_Premultiplied);
        plain.fill(Qt::transparent);
        QPainter p(&plain);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(QPointF(0, 0), QSizeF(plain.size())));
        p.end();
        painter.drawImage(square, plain);
    }
    return disc;
}

SceneItemView::SceneItemView(ImageLookup images, bool addItem, QWidget* parent)
    : QAbstractButton(parent), images_(std::move(images)), addItem_(addItem) {
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
}

void SceneItemView::setScene(const QString& title, const QImage& image) {
    title_ = title;
    thumbnail_ = discThumbnail(image, images_, kDisc);
    setText(title);
    update();
}

void SceneItemView::setItemSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void SceneItemView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Pressed scene items show half transparent; the add item keeps its look.
    if (isDown() && !addItem_) painter.setOpacity(0.5);
    const QRectF disc((width() - kDisc) / 2.0, 4, kDisc, kDisc);
    const auto image = [this](const char* name) {
        return images_ ? images_(QString::fromLatin1(name)) : QImage();
    };
    if (addItem_) {
        const QImage add = image("scene_add");
        if (!add.isNull()) {
            painter.drawImage(disc, add);
        } else {
            painter.setPen(QPen(Qt::white, 2));
            painter.drawEllipse(disc.adjusted(2, 2, -2, -2));
            painter.drawLine(disc.center() - QPointF(12, 0), disc.center() + QPointF(12, 0));
            painter.drawLine(disc.center() - QPointF(0, 12), disc.center() + QPointF(0, 12));
        }
        return;
    }
    painter.drawImage(disc, thumbnail_);
    const QImage ring = image(selected_ ? "circle_active" : "circle");
    if (!ring.isNull()) {
        painter.drawImage(disc, ring);
    } else {
        painter.setPen(QPen(selected_ ? QColor(255, 200, 40) : QColor(255, 255, 255, 200),
                            selected_ ? 3 : 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc.adjusted(1, 1, -1, -1));
    }
    if (selected_) {
        const QImage marker = image("scene_marker");
        const QRectF at(disc.right() - 18, disc.top(), 18, 18);
        if (!marker.isNull()) {
            painter.drawImage(at, marker);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 200, 40));
            painter.drawEllipse(at.adjusted(4, 4, -4, -4));
        }
    }
    painter.setPen(Qt::white);
    QFont font = this->font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QRectF titleRect(0, disc.bottom() + 4, width(), height() - disc.bottom() - 4);
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop,
                     painter.fontMetrics().elidedText(title_, Qt::ElideRight, width()));
}

}  // namespace screens
