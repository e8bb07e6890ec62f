// The layer panel's images, drawn at twice their size in points ("@2x" files, which the
// named-image lookup gives their 1x room): each layer's icon, grey while off and in the app's
// yellow while on; the arrows of the panels' close buttons; the options buttons' marks; the
// lighting button's sun.
#include "tools/makeimages/LayerIcons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "tools/makeimages/Drawing.h"

namespace {

using drawing::kIcon;

using drawing::Draw;
using drawing::drawn;
using drawing::kActive;
using drawing::kInactive;
using drawing::line;

// `x` is the centre line and `top` the upper end of the stem; all other measures, pen included,
// grow with `scale`. At scale 1 and top 10 the stem spans 10 to 60 and the bulb, centred at 68,
// reaches 81, or 83.5 with half the pen.
void thermometer(QPainter& p, QColor ink, double x, double top, double scale) {
    p.setPen(line(ink, 5 * scale));
    p.setBrush(Qt::NoBrush);
    const double w = 16 * scale;
    QPainterPath stem;
    stem.addRoundedRect(QRectF(x - w / 2, top, w, 50 * scale), w / 2, w / 2);
    p.drawPath(stem);
    p.setBrush(ink);
    p.drawEllipse(QPointF(x, top + 58 * scale), 13 * scale, 13 * scale);
    // The column runs from inside the stem down into the bulb, so the two read as one body of
    // liquid.
    p.drawLine(QPointF(x, top + 20 * scale), QPointF(x, top + 50 * scale));
}

void temperature(QPainter& p, QColor ink) { thermometer(p, ink, 48, 10, 1.0); }

// Two mirrored curves from the tip to a point 1.9 sizes below it and back. Pen and brush are the
// caller's, so they must be set first. With size 12 and the tip at y 18, the drop ends at 40.8.
void drop(QPainter& p, QPointF tip, double size) {
    QPainterPath path(tip);
    path.cubicTo(tip + QPointF(size * 0.9, size * 1.1), tip + QPointF(size * 0.7, size * 1.9),
                 tip + QPointF(0, size * 1.9));
    path.cubicTo(tip + QPointF(-size * 0.7, size * 1.9), tip + QPointF(-size * 0.9, size * 1.1),
                 tip);
    p.drawPath(path);
}

void precipitation(QPainter& p, QColor ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    drop(p, QPointF(30, 18), 12);
    drop(p, QPointF(64, 26), 12);
    drop(p, QPointF(46, 52), 11);
}

QPainterPath cloudPath(double x, double y, double s) {
    QPainterPath path;
    // The parts overlap, and the default odd-even rule would leave holes where two of them meet.
    // The winding rule fills them, and simplified() then merges the parts into one outline.
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(QPointF(x - 16 * s, y + 6 * s), 14 * s, 14 * s);
    path.addEllipse(QPointF(x + 4 * s, y - 6 * s), 20 * s, 20 * s);
    path.addEllipse(QPointF(x + 22 * s, y + 8 * s), 13 * s, 13 * s);
    path.addRoundedRect(QRectF(x - 30 * s, y + 6 * s, 65 * s, 15 * s), 7 * s, 7 * s);
    return path.simplified();
}

void cloud(QPainter& p, QColor ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(cloudPath(46, 44, 1.0));
}

void wind(QPainter& p, QColor ink) {
    p.setPen(line(ink, 6));
    p.setBrush(Qt::NoBrush);
    const double ys[3] = {30, 48, 66};
    const double lengths[3] = {58, 70, 46};
    for (int i = 0; i < 3; ++i) {
        QPainterPath path(QPointF(12, ys[i]));
        path.lineTo(12 + lengths[i], ys[i]);
        // The arc begins at -90 degrees, the bottom of its box, which is exactly where the line
        // ended, and turns anticlockwise up to the top. The longest stroke reaches 12 + 70 + 8 =
        // 90, or 93 with half the pen, inside the 96-pixel canvas.
        path.arcTo(QRectF(12 + lengths[i] - 8, ys[i] - 16, 16, 16), -90, 180);
        p.drawPath(path);
    }
}

void storm(QPainter& p, QColor ink) {
    p.setPen(line(ink, 7));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(48, 48), 11, 11);
    // Two arms turning anticlockwise, as on the northern half of the globe.
    p.drawArc(QRectF(24, 16, 48, 44), 30 * 16, 130 * 16);
    // This arm is the first one turned by half a circle about the eye at (48, 48): the box centre
    // moves from y 38 to 58 and the start angle from 30 to 210.
    p.drawArc(QRectF(24, 36, 48, 44), 210 * 16, 130 * 16);
}

void pressure(QPainter& p, QColor ink) {
    p.setPen(line(ink, 4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(48, 48), 38, 30);
    p.drawEllipse(QPointF(48, 48), 26, 19);
    QFont font;
    font.setFamily(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(24);
    p.setFont(font);
    p.setPen(ink);
    // The text box is centred on (48, 48) like both ellipses; keep them together if one moves.
    p.drawText(QRectF(28, 30, 40, 36), Qt::AlignCenter, QStringLiteral("H"));
}

void webcam(QPainter& p, QColor ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(10, 30, 58, 40), 8, 8);
    QPainterPath lens;
    lens.moveTo(70, 44);
    lens.lineTo(88, 32);
    lens.lineTo(88, 68);
    lens.lineTo(70, 56);
    lens.closeSubpath();
    p.drawPath(lens);
    // The lens colour is fixed rather than taken from `ink`, so it stays dark on both the grey and
    // the yellow body.
    p.setBrush(QColor(30, 30, 30));
    p.drawEllipse(QPointF(39, 50), 10, 10);
}

void waterTemperature(QPainter& p, QColor ink) {
    // Smaller and higher than the plain thermometer: its bulb ends near y 65 with the pen, which
    // leaves room for the waves below.
    thermometer(p, ink, 48, 6, 0.8);
    p.setPen(line(ink, 5));
    p.setBrush(Qt::NoBrush);
    for (double y : {76.0, 88.0}) {
        QPainterPath wave(QPointF(10, y));
        // Four arcs of 19 pixels, from x 10 to 86, bulging up for even `i` and down for odd. A
        // quadratic curve reaches half its control point's offset, so the 7 here gives waves 3.5
        // high.
        for (int i = 0; i < 4; ++i)
            wave.quadTo(QPointF(10 + i * 19 + 9.5, y - (i % 2 ? -7 : 7)),
                        QPointF(10 + (i + 1) * 19, y));
        p.drawPath(wave);
    }
}

// A chevron pointing along `angle` degrees (0 right, 90 down).
QImage arrow(double angle) {
    return drawn(
        60,
        [angle](QPainter& p, QColor ink) {
            // Moving the origin to the centre first makes the chevron turn in place; rotated after
            // that, it fits the canvas at any angle.
            p.translate(30, 30);
            p.rotate(angle);
            p.setPen(line(ink, 6));
            p.drawPolyline(QPolygonF({QPointF(-7, -14), QPointF(8, 0), QPointF(-7, 14)}));
        },
        QColor(255, 255, 255));
}

// Three dots in a ring, the options' mark; a small pointer below or to the right shows where
// the options open on a phone.
QImage options(int pointer) {
    // `pointer` is 0 for none, 1 for below and 2 for right. The triangle's base at 42 overlaps the
    // ring's outer edge at 42.5, so no gap shows, and its tip touches the canvas edge at 48.
    return drawn(
        48,
        [pointer](QPainter& p, QColor ink) {
            p.setPen(line(ink, 3));
            p.setBrush(QColor(0, 0, 0, 90));
            p.drawEllipse(QPointF(24, 24), 17, 17);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            for (int i = -1; i <= 1; ++i) p.drawEllipse(QPointF(24 + i * 8, 24), 3, 3);
            if (pointer == 1)
                p.drawPolygon(QPolygonF({QPointF(18, 42), QPointF(30, 42), QPointF(24, 48)}));
            else if (pointer == 2)
                p.drawPolygon(QPolygonF({QPointF(42, 18), QPointF(42, 30), QPointF(48, 24)}));
        },
        QColor(255, 255, 255));
}

QImage sun() {
    return drawn(
        68,
        [](QPainter& p, QColor ink) {
            p.translate(34, 34);
            p.setPen(line(ink, 4));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(0, 0), 12, 12);
            // Each ray is the same line drawn after a further 45-degree turn. Eight turns make a
            // full circle, so the axes are upright again for the half disc below, which relies on
            // that.
            for (int i = 0; i < 8; ++i) {
                p.drawLine(QPointF(0, -19), QPointF(0, -27));
                p.rotate(45);
            }
            // The night half.
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            // From twelve o'clock, 180 degrees anticlockwise: the left half.
            p.drawPie(QRectF(-12, -12, 24, 24), 90 * 16, 180 * 16);
        },
        QColor(255, 255, 255));
}

bool save(const QImage& image, const QDir& dir, const QString& name) {
    return drawing::save2x(image, dir, name);
}

}  // namespace

bool drawLayerPanelImages(const QDir& out) {
    struct Icon {
        const char* inactive;
        const char* active;
        Draw draw;
    };
    // Both file names are spelled out because the grey ones follow no single pattern: storm,
    // webcam and waterTemp have no "_inactive" ending. One drawing function serves both states,
    // with only the ink differing.
    const Icon icons[] = {
        {"layer_temperature_inactive", "layer_temperature_active", temperature},
        {"layer_precipitation_inactive", "layer_precipitation_active", precipitation},
        {"layer_cloud_inactive", "layer_cloud_active", cloud},
        {"layer_wind_inactive", "layer_wind_active", wind},
        {"layer_storm", "layer_storm_active", storm},
        {"layer_pressure_inactive", "layer_pressure_active", pressure},
        {"layer_webcam", "layer_webcam_active", webcam},
        {"layer_waterTemp", "layer_waterTemp_active", waterTemperature},
    };
    // Once a save fails, `ok` stays false and short-circuits everything after it, so no further
    // image is drawn or written. Files saved before the failure remain.
    bool ok = true;
    for (const Icon& icon : icons)
        ok = ok &&
             save(drawn(kIcon, icon.draw, kInactive), out, QString::fromLatin1(icon.inactive)) &&
             save(drawn(kIcon, icon.draw, kActive), out, QString::fromLatin1(icon.active));
    ok = ok && save(arrow(0), out, QStringLiteral("arrow_right")) &&
         save(arrow(90), out, QStringLiteral("arrow_down")) &&
         save(arrow(180), out, QStringLiteral("arrow_left")) &&
         save(arrow(270), out, QStringLiteral("arrow_up"));
    ok = ok && save(options(0), out, QStringLiteral("layer_settings")) &&
         save(options(1), out, QStringLiteral("layer_settings_bottom")) &&
         save(options(2), out, QStringLiteral("layer_settings_right"));
    return ok && save(sun(), out, QStringLiteral("layer_lighting"));
}
