/*
 * Paints the chrome's pieces into images, in point coordinates that the device pixel ratio maps to
 * pixels. drawPopoverChromePieces runs drawPiece for each piece, which takes its canvas from
 * popoverPieceSize and fills popoverPieceOutline at growing insets, so that each layer leaves a
 * rim of the one below. Top row pieces then get two white gradients. The sizes and outlines have
 * to agree with the frames of popoverChromeFrames, because pieceForView pairs each frame with an
 * image that is scaled to fit it.
 */
#include "screens/popover/PopoverChromePieces.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace screens {

namespace {

using M = PopoverChromeMetrics;
constexpr double A = M::kArrowHeight, B = M::kArrowBase, R = M::kCornerRadius,
                 D = M::kHighlightDepth;

// QPainterPath::arcTo takes the rectangle round the whole circle, not a centre and a radius.
QRectF circle(QPointF centre, double radius) {
    return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// Where the top row's light effects start: under the arrow they start lower by its height.
double topRowOrigin(PopoverChromePiece piece) {
    return piece == PopoverChromePiece::TopArrow ? A : 0;
}

}  // namespace

// Four pairs of edges, one pair on each side of the panel, share an image, which brings 17 views
// down to 13 pieces.
PopoverChromePiece pieceForView(PopoverChromeView view) {
    using V = PopoverChromeView;
    using P = PopoverChromePiece;
    switch (view) {
        case V::Fill:
            return P::Fill;
        case V::TopLeftCorner:
            return P::TopLeftCorner;
        case V::TopLeftEdge:
        case V::TopRightEdge:
            return P::TopEdge;
        case V::TopArrow:
            return P::TopArrow;
        case V::TopRightCorner:
            return P::TopRightCorner;
        case V::UpperRightEdge:
        case V::LowerRightEdge:
            return P::RightEdge;
        case V::RightArrow:
            return P::RightArrow;
        case V::BottomRightCorner:
            return P::BottomRightCorner;
        case V::BottomRightEdge:
        case V::BottomLeftEdge:
            return P::BottomEdge;
        case V::BottomArrow:
            return P::BottomArrow;
        case V::BottomLeftCorner:
            return P::BottomLeftCorner;
        case V::UpperLeftEdge:
        case V::LowerLeftEdge:
            return P::LeftEdge;
        case V::LeftArrow:
            return P::LeftArrow;
    }
    // Reached just for a value outside the enum; the switch has no default, so a compiler can warn
    // about a view added without a case.
    return P::Fill;
}

// In points. Corners and arrows have the size of their frames and are not stretched: the top arrow
// is 38 by 19 + 24 = 43, as high as its frame when the arrow points up. A length of 1 marks the
// direction in which an edge is stretched.
QSizeF popoverPieceSize(PopoverChromePiece piece) {
    using P = PopoverChromePiece;
    switch (piece) {
        case P::Fill:
            return {1, 1};
        case P::TopLeftCorner:
        case P::TopRightCorner:
            return {R, D};
        case P::TopEdge:
            return {1, D};
        case P::TopArrow:
            return {B, A + D};
        case P::RightEdge:
        case P::LeftEdge:
            return {R, 1};
        case P::RightArrow:
        case P::LeftArrow:
            return {R + A, B};
        case P::BottomRightCorner:
        case P::BottomLeftCorner:
            return {R, R};
        case P::BottomEdge:
            return {1, R};
        case P::BottomArrow:
            return {B, R + A};
    }
    return {};
}

bool isTopRowPiece(PopoverChromePiece piece) {
    return piece == PopoverChromePiece::TopLeftCorner || piece == PopoverChromePiece::TopEdge ||
           piece == PopoverChromePiece::TopArrow || piece == PopoverChromePiece::TopRightCorner;
}

// Neighbouring pieces must reach their common side at the same inset, or the rims would break at
// the joint. The top arrow's shoulders, for instance, lie at A + i, level with the top edge at i,
// whose frame starts A lower. Arrow points move by i along the arrow's axis.
QPainterPath popoverPieceOutline(PopoverChromePiece piece, double i) {
    using P = PopoverChromePiece;
    QPainterPath path;
    switch (piece) {
        case P::Fill:
            path.addRect(0, 0, 1, 1);
            break;
        case P::TopLeftCorner:
            // Quarter circle round (R, R) from the top to the left, then down and back.
            path.moveTo(R, i);
            // Qt counts angles anticlockwise from three o'clock, so this runs from the top to the
            // left. At inset 2 the radius is 8 and the arc goes from (10, 2) to (2, 10).
            path.arcTo(circle({R, R}, R - i), 90, 90);
            path.lineTo(i, D);
            path.lineTo(R, D);
            path.closeSubpath();
            break;
        case P::TopEdge:
            path.addRect(0, i, 1, D - i);
            break;
        case P::TopArrow:
            path = polygon({{0, A + i}, {B / 2, i}, {B, A + i}, {B, A + D}, {0, A + D}});
            break;
        case P::TopRightCorner:
            path.moveTo(0, D);
            path.lineTo(0, i);
            // The negative sweep turns clockwise, from the top to the right-hand end at (R - i,
            // R).
            path.arcTo(circle({0, R}, R - i), 90, -90);
            path.lineTo(R - i, D);
            path.closeSubpath();
            break;
        case P::RightEdge:
            path.addRect(0, 0, R - i, 1);
            break;
        case P::RightArrow:
            path = polygon({{0, 0}, {R - i, 0}, {R + A - i, B / 2}, {R - i, B}, {0, B}});
            break;
        case P::BottomRightCorner:
            path.moveTo(0, 0);
            path.lineTo(R - i, 0);
            // Clockwise from the right to the bottom; the centre is the piece's inner corner, so
            // closing the path runs back through (0, 0).
            path.arcTo(circle({0, 0}, R - i), 0, -90);
            path.closeSubpath();
            break;
        case P::BottomEdge:
            path.addRect(0, 0, 1, R - i);
            break;
        case P::BottomArrow:
            path = polygon({{0, 0}, {B, 0}, {B, R - i}, {B / 2, R + A - i}, {0, R - i}});
            break;
        case P::BottomLeftCorner:
            path.moveTo(R, 0);
            path.lineTo(i, 0);
            // Anticlockwise from the left to the bottom, ending at (R, R - i).
            path.arcTo(circle({R, 0}, R - i), 180, 90);
            path.closeSubpath();
            break;
        case P::LeftEdge:
            path.addRect(i, 0, R - i, 1);
            break;
        case P::LeftArrow:
            path = polygon({{R + A, 0}, {A + i, 0}, {i, B / 2}, {A + i, B}, {R + A, B}});
            break;
    }
    return path;
}

namespace {

// The layers are whole shapes painted over one another, not rings, so a translucent colour lets
// the layers beneath it show through.
QImage drawPiece(PopoverChromePiece piece, const PopoverChromeColors& colors, qreal scale) {
    const QSizeF size = popoverPieceSize(piece);
    // Rounded up so that a fractional scale does not cut the piece off: at 1.5 the top arrow's 38
    // by 43 points become 57 by 65 pixels.
    QImage image(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter is opened, since everything below is drawn in points.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The fill lies inside the panel and has no outer side, so it needs no glow or border.
    if (piece == PopoverChromePiece::Fill) {
        painter.fillRect(QRectF(QPointF(0, 0), size), colors.tint);
        return image;
    }
    painter.fillPath(popoverPieceOutline(piece, 0), colors.glow);
    painter.fillPath(popoverPieceOutline(piece, 1), colors.border);
    const QPainterPath body = popoverPieceOutline(piece, 2);
    painter.fillPath(body, colors.tint);
    if (!isTopRowPiece(piece)) return image;

    // The arrow's piece is higher by A, and this shift puts its gradients level with those of the
    // neighbouring edges.
    const double origin = topRowOrigin(piece);
    // Gloss over the whole top row, brightest at its top (the gradient pads above its start).
    QLinearGradient gloss(0, origin + 2, 0, origin + D);
    gloss.setColorAt(0, QColor(255, 255, 255, 128));
    gloss.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.15f));
    painter.fillPath(body, gloss);
    // A one-point highlight two points inside the top outline, fading out at the corners'
    // centre line.
    QPainterPath band = body.subtracted(popoverPieceOutline(piece, 3));
    // Subtracting the outline at inset 3 also leaves a strip down a corner's outer side; the clip
    // keeps the part above the corner's centre line, 10 points down, or 29 in the arrow's piece.
    QPainterPath upper;
    upper.addRect(QRectF(0, 0, size.width(), origin + R));
    band = band.intersected(upper);
    // Fades from half white to nothing between 2 and 10 points down. In the arrow's piece that is
    // 21 to 29, and the slopes above 21 keep the full strength.
    QLinearGradient highlight(0, origin + 2, 0, origin + R);
    highlight.setColorAt(0, QColor(255, 255, 255, 128));
    highlight.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillPath(band, highlight);
    return image;
}

}  // namespace

// The array index is the enum's value, so the enum must count from 0 without gaps and agree with
// kPopoverChromePieceCount.
PopoverChromeImages drawPopoverChromePieces(const PopoverChromeColors& colors, qreal scale) {
    PopoverChromeImages images;
    for (int i = 0; i < kPopoverChromePieceCount; ++i)
        images[size_t(i)] = drawPiece(PopoverChromePiece(i), colors, scale);
    return images;
}

}  // namespace screens
