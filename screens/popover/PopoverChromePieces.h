#pragma once
// The 13 small images the popover chrome is built from, drawn at run time: corners, edges and
// arrows of a dark panel with a one-point light glow outside a one-point border, and a glossy
// band with an inner highlight along the top row. Edges are one point long and are stretched
// along their side; the fill is one point square.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSizeF>
#include <array>

#include "screens/popover/PopoverChromeGeometry.h"

namespace screens {

enum class PopoverChromePiece {
    Fill,
    TopLeftCorner,
    TopEdge,
    TopArrow,
    TopRightCorner,
    RightEdge,
    RightArrow,
    BottomRightCorner,
    BottomEdge,
    BottomArrow,
    BottomLeftCorner,
    LeftEdge,
    LeftArrow,
};
inline constexpr int kPopoverChromePieceCount = 13;
using PopoverChromeImages = std::array<QImage, kPopoverChromePieceCount>;

struct PopoverChromeColors {
    QColor tint, border, glow;
};

// The piece a view of the chrome shows.
PopoverChromePiece pieceForView(PopoverChromeView view);
QSizeF popoverPieceSize(PopoverChromePiece piece);
// The piece's outline moved `inset` points inwards on its outer sides (0 the glow's, 1 the
// border's, 2 the tint's); sides that meet a neighbour stay.
QPainterPath popoverPieceOutline(PopoverChromePiece piece, double inset);
bool isTopRowPiece(PopoverChromePiece piece);

// All 13 pieces at `scale` device pixels per point.
PopoverChromeImages drawPopoverChromePieces(const PopoverChromeColors& colors, qreal scale);

}  // namespace screens
