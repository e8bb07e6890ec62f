#pragma once
// The geometry of the app's popover chrome: a panel with rounded corners and an arrow on one
// side that points at the anchor. Pure functions of the view's size, the arrow's direction
// and its offset from the middle of its side; the background view lays its pieces out by
// them, and a popover presenter can use them to place a popover so that the arrow's tip
// touches its anchor.
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>

namespace screens {

// The arrow's direction as the popover system numbers it.
namespace popoverarrow {
inline constexpr unsigned kUp = 1;
inline constexpr unsigned kDown = 2;
inline constexpr unsigned kLeft = 4;
inline constexpr unsigned kRight = 8;
}  // namespace popoverarrow

struct PopoverChromeMetrics {
    static constexpr double kArrowHeight = 19;
    static constexpr double kArrowBase = 38;
    static constexpr double kContentInset = 8;
    static constexpr double kCornerRadius = 10;
    // The height of the frame's top row, which carries the gloss.
    static constexpr double kHighlightDepth = 24;
};

// The 17 views of the chrome, in the order they are stacked.
enum class PopoverChromeView {
    Fill,
    TopLeftCorner,
    TopLeftEdge,
    TopArrow,
    TopRightEdge,
    TopRightCorner,
    UpperRightEdge,
    RightArrow,
    LowerRightEdge,
    BottomRightCorner,
    BottomRightEdge,
    BottomArrow,
    BottomLeftEdge,
    BottomLeftCorner,
    UpperLeftEdge,
    LeftArrow,
    LowerLeftEdge,
};
inline constexpr int kPopoverChromeViewCount = 17;
using PopoverChromeFrames = std::array<QRectF, kPopoverChromeViewCount>;

// The offset clamped so that the arrow keeps clear of the corners and, on the left and right
// sides, below the top row. Another direction leaves the offset as it is.
double clampedArrowOffset(double offset, unsigned direction, const QSizeF& bounds);

// The views' frames in a chrome of `bounds` size, for an already clamped offset.
PopoverChromeFrames popoverChromeFrames(const QSizeF& bounds, unsigned direction, double offset);

// For presenters: the content sits inside the chrome by these insets (the arrow's height added
// on the arrow's side).
QMarginsF popoverContentInsets(unsigned direction);
QRectF popoverContentRect(const QSizeF& bounds, unsigned direction);
QSizeF popoverChromeSize(const QSizeF& contentSize, unsigned direction);
// Where the arrow's tip is in the chrome's coordinates (the offset is clamped first).
QPointF popoverArrowTip(const QSizeF& bounds, unsigned direction, double offset);

}  // namespace screens
