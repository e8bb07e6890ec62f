#pragma once
// What the panels' icon drawings share: a clear square canvas drawn on with antialiasing,
// round-capped lines, the icons' colours and the "@2x" file they are saved as.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <functional>

namespace drawing {

// Grey while off, the app's yellow while on.
inline const QColor kInactive(205, 208, 214);
inline const QColor kActive(255, 200, 30);
// Icons are drawn at twice their size in points: 48 points.
constexpr int kIcon = 96;

using Draw = std::function<void(QPainter&, QColor)>;

inline QImage drawn(int side, const Draw& draw, QColor ink) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, ink);
    return image;
}

inline QPen line(QColor ink, double width) {
    return QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Writes "<name>@2x.png": drawn at twice its size in points.
inline bool save2x(const QImage& image, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name + QStringLiteral("@2x.png"));
    if (!image.save(path, "PNG", 9)) {
        std::fprintf(stderr, "makeimages: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace drawing
