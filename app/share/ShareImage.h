#pragma once
// The picture a share offers: the globe's frame with the app's logo in its top left corner and
// the shown date along its bottom left, in white with a soft shadow so that it reads on any
// part of the globe. Pure functions of their inputs; every length is in points, and a
// picture's device-pixel ratio says how many pixels a point has.
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QString>

namespace app {

// Where the logo goes, and the date's distance from the left and the bottom edges.
inline constexpr QPointF kShareLogoOffset{10, 10};
inline constexpr qreal kShareDateInset = 10;

// A copy of `baseImage` with `image` drawn over it at its size in points, its top left corner
// at `offset`.
QImage compositeImage(const QImage& image, const QImage& baseImage, QPointF offset);
// Draws `text` in `font` onto `picture`: white over a black shadow of half alpha one point
// down and right, `kShareDateInset` from the left, its line's top a line height plus
// `kShareDateInset` above the bottom.
void drawShareDate(QImage& picture, const QString& text, const QFont& font);
// The globe's frame as the screen shows it: opaque. The engine leaves other values than 1 in
// its framebuffer's alpha, which the window ignores; read as a picture's alpha they would
// make the sea translucent (or, premultiplied, overflow to white).
QImage opaqueFrame(QImage frame);
// The logo and the date on the opaque frame.
QImage sharePicture(const QImage& globe, const QImage& logo, const QString& date,
                    const QFont& font);

}  // namespace app
