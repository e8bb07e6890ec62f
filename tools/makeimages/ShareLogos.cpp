// The logo stamped in the top left corner of a shared picture of the globe, at twice the
// points ("@2x"): a small globe and the app's name, white with a dark rim so that it reads on
// the night side, the oceans and bright clouds alike. "NG_logo" is 120 x 32 points,
// "NG_logo_large" the same at 180 x 48.
#include "tools/makeimages/ShareLogos.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "tools/makeimages/SavePng.h"

namespace {

// `unit` pixels per design unit; the design is 120 x 32 units.
QImage logo(double unit) {
    const int width = int(std::lround(120 * unit)), height = int(std::lround(32 * unit));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(unit, unit);

    // The globe: a shaded sea with two parallels and a meridian, ringed in white.
    const QPointF centre(16, 16);
    const double radius = 13;
    QRadialGradient sea(centre - QPointF(4, 4), radius * 1.5);
    sea.setColorAt(0, QColor(86, 170, 240));
    sea.setColorAt(1, QColor(12, 52, 120));
    p.setPen(QPen(QColor(0, 0, 0, 150), 3));
    p.setBrush(sea);
    p.drawEllipse(centre, radius, radius);
    QPainterPath disc;
    disc.addEllipse(centre, radius, radius);
    p.setClipPath(disc);
    p.setPen(QPen(QColor(255, 255, 255, 110), 1));
    p.setBrush(Qt::NoBrush);
    for (double lat : {-35.0, 35.0}) {
        const double y = centre.y() - radius * std::sin(lat * M_PI / 180);
        const double half = radius * std::cos(lat * M_PI / 180);
        p.drawLine(QPointF(centre.x() - half, y), QPointF(centre.x() + half, y));
    }
    p.drawEllipse(centre, radius * 0.45, radius);
    p.setClipping(false);
    p.setPen(QPen(Qt::white, 1.6));
    p.drawEllipse(centre, radius, radius);

    // The name, its outline first so the white letters keep a dark rim.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    font.setBold(true);
    QPainterPath name;
    name.addText(QPointF(33, 21.5), font, QStringLiteral("nubiglobe"));
    p.setPen(QPen(QColor(0, 0, 0, 150), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(name);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(name);
    return image;
}

}  // namespace

bool drawShareLogos(const QDir& out) {
    return savePng(logo(2.0), out, "NG_logo@2x.png") &&
           savePng(logo(3.0), out, "NG_logo_large@2x.png");
}
