#include "screens/scenes/SceneItemView.h"

#include <QPainter>
#include <QPainterPath>

#include "screens/FittedTitle.h"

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
    } else {  // a bundle without the mask: cut the disc all the same
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::transparent);
        QPainterPath outside;
        outside.addRect(square);
        QPainterPath inside;
        inside.addEllipse(square);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.drawPath(outside.subtracted(inside));
    }
    return disc;
}

SceneItemView::SceneItemView(ImageLookup images, bool addItem, QWidget* parent)
    : QAbstractButton(parent), images_(std::move(images)), addItem_(addItem) {
    setCursor(Qt::PointingHandCursor);
}

void SceneItemView::setScene(const QString& title, const QImage& image) {
    title_ = title;
    image_ = image;
    thumbnail_ = disc_.isEmpty() ? QImage() : discThumbnail(image_, images_, disc_.width());
    setText(title);
    // Where the title does not show, it is still there for a pointer's tip.
    setToolTip(showsTitle_ ? QString() : title_);
    update();
}

void SceneItemView::setMetrics(QSize size, QRect disc, bool showsTitle) {
    setFixedSize(size);
    if (disc == disc_ && showsTitle == showsTitle_) return;
    const bool resized = disc.size() != disc_.size();
    disc_ = disc;
    showsTitle_ = showsTitle;
    if (!addItem_ && resized) thumbnail_ = discThumbnail(image_, images_, disc_.width());
    if (!addItem_) setToolTip(showsTitle_ ? QString() : title_);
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
    const QRectF disc(disc_);
    const auto image = [this](const char* name) {
        return images_ ? images_(QString::fromLatin1(name)) : QImage();
    };
    if (addItem_) {
        painter.drawImage(disc, image("scene_add"));
        return;
    }
    // A pressed scene's picture shows half transparent; its ring and title stay, to be read.
    if (isDown()) painter.setOpacity(0.5);
    painter.drawImage(disc, thumbnail_);
    painter.setOpacity(1.0);
    painter.drawImage(disc, image(selected_ ? "circle_active" : "circle"));
    // The marker keeps its share of the disc: 18 points on a 64-point disc.
    const double marker = disc.width() * 18.0 / 64.0;
    if (selected_)
        painter.drawImage(QRectF(disc.right() - marker, disc.top(), marker, marker),
                          image("scene_marker"));
    if (!showsTitle_) return;
    painter.setPen(Qt::white);
    const QRectF titleRect(0, disc.bottom() + 4, width(), height() - disc.bottom() - 4);
    // A long name takes a smaller size and a second line before it is cut.
    const FittedTitle fitted = fitTitle(title_, this->font(), 11, 9, titleRect.size().toSize());
    QFont font = this->font();
    font.setPixelSize(fitted.pixelSize);
    painter.setFont(font);
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop, fitted.lines.join(u'\n'));
}

}  // namespace screens
