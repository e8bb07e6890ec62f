/*
 * Paints small pictures in code and writes each out as a PNG. The painting functions return
 * finished QImages, and drawFavouriteImages runs them one after another, handing each result to
 * savePng. Coordinates are pixels of the file, so the 56-pixel canvas makes a 28-point image under
 * its "@2x" name.
 */
#include "tools/makeimages/FavouriteIcons.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

#include "tools/makeimages/SavePng.h"

namespace {

// QImage leaves new pixels uninitialised, so the fill has to come before any painting; without it
// the shapes would blend with leftover memory.
QImage canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A plus in a ring, in the results' name yellow.
QImage addFavourite() {
    QImage image = canvas(56, 56);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor yellow(255, 223, 3);
    p.setPen(QPen(yellow, 4));
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(QPointF(28, 28), 24, 24);
    p.setPen(QPen(yellow, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(28, 16), QPointF(28, 40));
    p.drawLine(QPointF(16, 28), QPointF(40, 28));
    return image;
}

// A pencil.
QImage editMark() {
    QImage image = canvas(44, 44);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The pencil is laid out upright round the origin and turned 45 degrees clockwise about the
    // canvas centre, so its point at (0, 17) lands near (10, 34), at the lower left.
    p.translate(22, 22);
    p.rotate(45);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(-4.5, -17, 9, 24), 1.5, 1.5);
    QPainterPath tip;
    tip.moveTo(-4.5, 9);
    tip.lineTo(4.5, 9);
    tip.lineTo(0, 17);
    tip.closeSubpath();
    p.drawPath(tip);
    return image;
}

// The position arrow.
QImage locateMark() {
    QImage image = canvas(44, 44);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(36, 8);
    arrow.lineTo(8, 20);
    arrow.lineTo(22, 22);
    arrow.lineTo(24, 36);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    return image;
}

// An umbrella and the sibling app's name.
QImage siblingBanner() {
    QImage image = canvas(220, 56);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 223, 3));
    p.drawRoundedRect(QRectF(2, 4, 216, 48), 10, 10);
    QPainterPath canopy;
    canopy.moveTo(8, 30);
    // Starts at the circle's left end, where moveTo put the path; the negative sweep runs
    // clockwise over the top to (48, 30), and closing the path gives the flat lower edge.
    canopy.arcTo(QRectF(8, 10, 40, 40), 180, -180);
    canopy.closeSubpath();
    p.setBrush(QColor(20, 60, 140));
    p.drawPath(canopy);
    p.setPen(QPen(QColor(20, 60, 140), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(28, 30), QPointF(28, 44));
    // Angles are in sixteenths of a degree: the hook runs from the shaft's foot at (28, 44) round
    // the bottom to (36, 44).
    p.drawArc(QRectF(28, 40, 8, 8), 180 * 16, 180 * 16);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(26);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(20, 60, 140));
    p.drawText(QRectF(56, 4, 158, 48), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Ombrelo"));
    return image;
}

// A row background: dark grey, lighter at the top.
QImage lightRowBackground() {
    // Skips canvas() because the opaque gradient covers every pixel. The shade changes only with
    // height.
    QImage image(8, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient shade(0, 0, 0, 100);
    shade.setColorAt(0, QColor(88, 88, 88));
    shade.setColorAt(1, QColor(52, 52, 52));
    p.fillRect(image.rect(), shade);
    return image;
}

// A warning triangle with an exclamation mark.
QImage warning(const QColor& colour) {
    QImage image = canvas(40, 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(20, 3);
    triangle.lineTo(38, 36);
    triangle.lineTo(2, 36);
    triangle.closeSubpath();
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPath(triangle);
    p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 14), QPointF(20, 25));
    // A point takes the pen's round cap, so this is a round dot 4 pixels across.
    p.drawPoint(QPointF(20, 31));
    return image;
}

}  // namespace

bool drawFavouriteImages(const QDir& out) {
    // The chain stops at the first failed save: later images are neither drawn nor written, while
    // files already saved stay.
    return savePng(addFavourite(), out, "add_fav@2x.png") &&
           savePng(editMark(), out, "edit@2x.png") && savePng(locateMark(), out, "locate@2x.png") &&
           savePng(siblingBanner(), out, "ombrelo_banner@2x.png") &&
           savePng(lightRowBackground(), out, "cell_background_light@2x.png") &&
           savePng(warning(QColor(255, 221, 0)), out, "ic_warn-lev1@2x.png") &&
           savePng(warning(QColor(255, 140, 0)), out, "ic_warn-lev2@2x.png") &&
           savePng(warning(QColor(220, 30, 30)), out, "ic_warn-lev3@2x.png");
}
