#include "app/root/RootBar.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

#include "app/presentation/LightOnDark.h"

namespace app {

RootBar::RootBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = lightOnDarkPalette(this->palette());
    palette.setColor(QPalette::Window, QColor(kGray, kGray, kGray));
    setPalette(palette);
}

void RootBar::setBackgroundAlpha(qreal alpha) {
    backgroundAlpha_ = std::clamp(alpha, 0.0, 1.0);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(kGray, kGray, kGray, qRound(backgroundAlpha_ * 255)));
    setPalette(palette);
}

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
        case BarGlyph::ExitFullScreen: {
            // Four corners pointing in: the view shrinks back to its window.
            p.setPen(
                QPen(white, std::max(2.0, s / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const qreal a = s * 0.18, b = s * 0.4, c = s * 0.6, d = s * 0.82;
            p.drawPolyline(QPolygonF({{a, b}, {b, b}, {b, a}}));
            p.drawPolyline(QPolygonF({{c, a}, {c, b}, {d, b}}));
            p.drawPolyline(QPolygonF({{a, c}, {b, c}, {b, d}}));
            p.drawPolyline(QPolygonF({{c, d}, {c, c}, {d, c}}));
            break;
        }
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
