// The scene panel's images, at twice the points ("@2x"): the disc mask of the thumbnails, the
// selection rings, the selected item's marker, the add item and the slide show's progress arc.
#include "tools/makeimages/ScenePanelImages.h"

#include <QImage>
#include <QPainter>

#include "tools/makeimages/SavePng.h"

namespace {

constexpr int kDisc = 128;  // a 64-point disc
const QColor kAccent(255, 200, 40);

QImage canvas(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Opaque inside the disc, clear outside: the thumbnail keeps what the mask covers.
QImage circleMask() {
    QImage image = canvas(kDisc);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(0, 0, kDisc, kDisc));
    return image;
}

QImage ring(QColor colour, double width) {
    QImage image = canvas(kDisc);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, width));
    p.setBrush(Qt::NoBrush);
    const double inset = width / 2;
    p.drawEllipse(QRectF(inset, inset, kDisc - width, kDisc - width));
    return image;
}

QImage marker() {
    QImage image = canvas(36);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 20), 3));
    p.setBrush(kAccent);
    p.drawEllipse(QRectF(8, 8, 20, 20));
    return image;
}

QImage addItem() {
    QImage image = ring(Qt::white, 3);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(kDisc / 2.0 - 24, kDisc / 2.0), QPointF(kDisc / 2.0 + 24, kDisc / 2.0));
    p.drawLine(QPointF(kDisc / 2.0, kDisc / 2.0 - 24), QPointF(kDisc / 2.0, kDisc / 2.0 + 24));
    return image;
}

// A quarter arc from twelve o'clock, turned by the panel.
QImage progressArc() {
    constexpr int kSide = 80;
    QImage image = canvas(kSide);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kAccent, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(4, 4, kSide - 8, kSide - 8), 90 * 16, -90 * 16);
    return image;
}

}  // namespace

bool drawScenePanelImages(const QDir& out) {
    const struct {
        QImage image;
        const char* name;
    } images[] = {
        {circleMask(), "circle_mask@2x.png"},
        {ring(QColor(255, 255, 255, 200), 3), "circle@2x.png"},
        {ring(kAccent, 6), "circle_active@2x.png"},
        {marker(), "scene_marker@2x.png"},
        {addItem(), "scene_add@2x.png"},
        {progressArc(), "scene_progress@2x.png"},
    };
    for (const auto& [image, name] : images)
        if (!savePng(image, out, name)) return false;
    return true;
}
