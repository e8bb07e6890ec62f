// The tool bar's icons, drawn at twice their size in points ("@2x" files): each tool as a grey
// outline while off and filled in the app's yellow while on, as the layer icons are; the share
// item has one image for both.
#include "tools/makeimages/ToolBarIcons.h"

#include <QFont>
#include <QPainterPath>
#include <cmath>

#include "tools/makeimages/Drawing.h"

namespace {

using drawing::kIcon;
constexpr double kStroke = 5;

// How a tool's shapes are drawn: outlined (off) or filled (on), in `ink`.
struct Style {
    QColor ink;
    bool filled;
};

using Glyph = void (*)(QPainter&, const Style&);

void shape(QPainter& p, const Style& s, const QPainterPath& path) {
    p.setPen(drawing::line(s.ink, kStroke));
    p.setBrush(s.filled ? QBrush(s.ink) : QBrush(Qt::NoBrush));
    p.drawPath(path);
}

// Punches `path` out of what is drawn already: holes in filled shapes.
void punch(QPainter& p, const QPainterPath& path) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(path);
    p.restore();
}

// A round hole: cut out of a filled shape, outlined in an outlined one.
void hole(QPainter& p, const Style& s, QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    if (s.filled)
        punch(p, path);
    else
        shape(p, s, path);
}

// The monthly climate: four bars of a chart on its base line.
void climate(QPainter& p, const Style& s) {
    const double heights[4] = {30, 50, 40, 22};
    QPainterPath bars;
    for (int i = 0; i < 4; ++i)
        bars.addRoundedRect(QRectF(14 + i * 18, 76 - heights[i], 12, heights[i]), 3, 3);
    shape(p, s, bars);
    p.setPen(drawing::line(s.ink, kStroke));
    p.drawLine(QPointF(8, 86), QPointF(88, 86));
}

// A cube seen from above a corner; filled, its faces take three shades of the ink.
void cube(QPainter& p, const Style& s) {
    const QPointF top(48, 10), left(14, 28), right(82, 28), centre(48, 46), bottomLeft(14, 68),
        bottomRight(82, 68), bottom(48, 86);
    const QPolygonF faces[3] = {{top, right, centre, left},
                                {left, centre, bottom, bottomLeft},
                                {centre, right, bottomRight, bottom}};
    const int alphas[3] = {255, 190, 130};
    p.setPen(drawing::line(s.ink, kStroke));
    for (int i = 0; i < 3; ++i) {
        QColor face = s.ink;
        face.setAlpha(alphas[i]);
        p.setBrush(s.filled ? QBrush(face) : QBrush(Qt::NoBrush));
        p.drawPolygon(faces[i]);
    }
}

// Day and night: a disc lit on its left half, with the sun's rays round it.
void lighting(QPainter& p, const Style& s) {
    p.setPen(drawing::line(s.ink, kStroke));
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        p.drawLine(QPointF(48 + 32 * std::cos(a), 48 + 32 * std::sin(a)),
                   QPointF(48 + 42 * std::cos(a), 48 + 42 * std::sin(a)));
    }
    // The night half is shaded; when on, the day half is filled too.
    const QRectF disc(26, 26, 44, 44);
    QColor night = s.ink;
    night.setAlpha(s.filled ? 100 : 110);
    p.setPen(Qt::NoPen);
    p.setBrush(night);
    p.drawPie(disc, -90 * 16, 180 * 16);
    if (s.filled) {
        p.setBrush(s.ink);
        p.drawPie(disc, 90 * 16, 180 * 16);
    }
    p.setPen(drawing::line(s.ink, kStroke));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disc);
}

// The point picker: a pin over the place it reads, with a hole.
void picker(QPainter& p, const Style& s) {
    QPainterPath pin(QPointF(48, 86));
    pin.cubicTo(QPointF(30, 62), QPointF(20, 50), QPointF(20, 38));
    pin.arcTo(QRectF(20, 10, 56, 56), 180, -180);
    pin.cubicTo(QPointF(76, 50), QPointF(66, 62), QPointF(48, 86));
    shape(p, s, pin);
    hole(p, s, QPointF(48, 38), 10);
}

// The legend: an "i" in a ring (cut out of a disc when on).
void info(QPainter& p, const Style& s) {
    QPainterPath ring;
    ring.addEllipse(QPointF(48, 48), 38, 38);
    shape(p, s, ring);
    QPainterPath letter;
    letter.addEllipse(QPointF(48, 28), 6, 6);
    letter.addRoundedRect(QRectF(42, 40, 12, 34), 4, 4);
    if (s.filled) {
        punch(p, letter);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(s.ink);
        p.drawPath(letter);
    }
}

// Locate me: the navigation arrow pointing up and to the right.
void locator(QPainter& p, const Style& s) {
    const QPolygonF arrow({QPointF(82, 14), QPointF(50, 84), QPointF(44, 52), QPointF(12, 46)});
    QPainterPath path;
    path.addPolygon(arrow);
    path.closeSubpath();
    shape(p, s, path);
}

// Share: a tray with an arrow rising out of it.
void share(QPainter& p, const Style& s) {
    p.setPen(drawing::line(s.ink, kStroke));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(34, 38), QPointF(20, 38), QPointF(20, 86), QPointF(76, 86),
                              QPointF(76, 38), QPointF(62, 38)}));
    p.drawLine(QPointF(48, 60), QPointF(48, 10));
    p.drawPolyline(QPolygonF({QPointF(34, 24), QPointF(48, 10), QPointF(62, 24)}));
}

// Settings: a gear with eight teeth round a hole.
void gear(QPainter& p, const Style& s) {
    QPainterPath wheel;
    constexpr int kTeeth = 8;
    for (int i = 0; i < kTeeth * 4; ++i) {
        // Each tooth: two points on the outer circle, then two on the inner.
        const double a = (i - 1.5) * 2 * M_PI / (kTeeth * 4);
        const double r = (i % 4 < 2) ? 40 : 30;
        const QPointF point(48 + r * std::cos(a), 48 + r * std::sin(a));
        if (i == 0)
            wheel.moveTo(point);
        else
            wheel.lineTo(point);
    }
    wheel.closeSubpath();
    shape(p, s, wheel);
    hole(p, s, QPointF(48, 48), 12);
}

QImage icon(Glyph glyph, const Style& style) {
    return drawing::drawn(
        kIcon, [glyph, &style](QPainter& p, QColor) { glyph(p, style); }, style.ink);
}

}  // namespace

bool drawToolBarImages(const QDir& out) {
    struct Tool {
        const char* name;  // "<name>_inactive" and "<name>_active"
        Glyph glyph;
    };
    const Tool tools[] = {{"ip_climate", climate}, {"ip_3d", cube},   {"ip_light", lighting},
                          {"ip_picker", picker},   {"ip_info", info}, {"ip_locator", locator},
                          {"ip_settings", gear}};
    const Style off{drawing::kInactive, false}, on{drawing::kActive, true};
    bool ok = true;
    for (const Tool& tool : tools) {
        const QString name = QString::fromLatin1(tool.name);
        ok = ok &&
             drawing::save2x(icon(tool.glyph, off), out, name + QStringLiteral("_inactive")) &&
             drawing::save2x(icon(tool.glyph, on), out, name + QStringLiteral("_active"));
    }
    return ok && drawing::save2x(icon(share, off), out, QStringLiteral("share"));
}
