#include "app/presentation/LightOnDark.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>
#include <algorithm>

namespace app {

QPalette lightOnDarkPalette(QPalette palette) {
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Button, kLightOnDarkButtonPanel);
    return palette;
}

void setLightOnDark(QWidget* widget) { widget->setPalette(lightOnDarkPalette(widget->palette())); }

namespace {

// The four corners of the full-screen glyphs in a square of `side`, each an angle whose tip
// points out to the square's corner or in to its middle.
void drawCorners(QPainter& p, qreal side, bool out) {
    p.setPen(QPen(Qt::white, std::max(2.0, side / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal a = side * 0.18, b = side * 0.4, c = side * 0.6, d = side * 0.82;
    const QPointF outer[4] = {{a, a}, {d, a}, {a, d}, {d, d}};
    const QPointF inner[4] = {{b, b}, {c, b}, {b, c}, {c, c}};
    for (int k = 0; k < 4; ++k) {
        const QPointF tip = out ? outer[k] : inner[k], end = out ? inner[k] : outer[k];
        p.drawPolyline(QPolygonF({{tip.x(), end.y()}, tip, {end.x(), tip.y()}}));
    }
}

}  // namespace

QIcon barGlyphIcon(BarGlyph glyph, int side) {
    // Drawn at twice the points, for screens of two pixels a point.
    constexpr qreal kRatio = 2.0;
    QPixmap pixmap(QSize(side, side) * kRatio);
    pixmap.setDevicePixelRatio(kRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor white(Qt::white);
    const qreal s = side;
    switch (glyph) {
        case BarGlyph::Play: {
            QPainterPath triangle;
            triangle.moveTo(s * 0.28, s * 0.18);
            triangle.lineTo(s * 0.82, s * 0.5);
            triangle.lineTo(s * 0.28, s * 0.82);
            triangle.closeSubpath();
            p.fillPath(triangle, white);
            break;
        }
        case BarGlyph::Pause:
            p.fillRect(QRectF(s * 0.24, s * 0.2, s * 0.18, s * 0.6), white);
            p.fillRect(QRectF(s * 0.58, s * 0.2, s * 0.18, s * 0.6), white);
            break;
        case BarGlyph::EnterFullScreen:
            // Four corners pointing out: the view grows to the whole screen.
            drawCorners(p, s, true);
            break;
        case BarGlyph::Close: {
            p.setPen(QPen(white, std::max(2.0, s / 7), Qt::SolidLine, Qt::RoundCap));
            const qreal a = s * 0.25, b = s * 0.75;
            p.drawLine(QPointF(a, a), QPointF(b, b));
            p.drawLine(QPointF(a, b), QPointF(b, a));
            break;
        }
        case BarGlyph::ExitFullScreen:
            // Four corners pointing in: the view shrinks back to its window.
            drawCorners(p, s, false);
            break;
    }
    p.end();
    QIcon icon(pixmap);
    // Dimmed, not greyed out, where the button cannot act.
    QPixmap dimmed(pixmap.size());
    dimmed.setDevicePixelRatio(kRatio);
    dimmed.fill(Qt::transparent);
    QPainter d(&dimmed);
    d.setOpacity(0.4);
    d.drawPixmap(0, 0, pixmap);
    d.end();
    icon.addPixmap(dimmed, QIcon::Disabled);
    return icon;
}

}  // namespace app
