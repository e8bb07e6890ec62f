/*
 * Turns a chrome's size, arrow direction and arrow offset into frames, insets and the arrow's tip,
 * without keeping any state. The panel's box is the bounds less the arrow's height on the arrow's
 * side, and the frames tile that box plus the arrow. An offset has to pass through
 * clampedArrowOffset before popoverChromeFrames uses it, while popoverArrowTip clamps for itself.
 * The inset functions share one margin rule, so content size and chrome size convert back and
 * forth.
 */
#include "screens/popover/PopoverChromeGeometry.h"

#include <algorithm>

namespace screens {

namespace {
using M = PopoverChromeMetrics;
constexpr double kHalfBase = M::kArrowBase / 2;

bool isVertical(unsigned direction) {
    return direction == popoverarrow::kUp || direction == popoverarrow::kDown;
}
bool isHorizontal(unsigned direction) {
    return direction == popoverarrow::kLeft || direction == popoverarrow::kRight;
}
}  // namespace

// On a top or bottom side 320 wide the limit is 160 - (19 + 10) = 131 either way. On a left or
// right side 200 high the range is -57 to 71: at -57 the arrow starts at 100 - 57 - 19 = 24, just
// under the top row, and at 71 it ends at 190, where the bottom corner begins.
double clampedArrowOffset(double offset, unsigned direction, const QSizeF& bounds) {
    double lower, upper;
    if (isVertical(direction)) {
        upper = bounds.width() / 2 - (kHalfBase + M::kCornerRadius);
        lower = -upper;
    } else if (isHorizontal(direction)) {
        upper = bounds.height() / 2 - (kHalfBase + M::kCornerRadius);
        lower = kHalfBase + M::kHighlightDepth - bounds.height() / 2;
    } else {
        return offset;
    }
    // Checked in this order so that a view too small for the arrow still gets one answer.
    if (offset > upper) return upper;
    if (offset < lower) return lower;
    return offset;
}

// Bounds of 320 by 200 with an upward arrow at offset 0 put the box at y 19 to 200 and the arrow
// at x 141 to 179, 43 high. An offset that was not clamped can give an edge beside the arrow a
// negative length.
PopoverChromeFrames popoverChromeFrames(const QSizeF& bounds, unsigned direction, double offset) {
    const double W = bounds.width(), H = bounds.height();
    const double A = M::kArrowHeight, R = M::kCornerRadius, D = M::kHighlightDepth;
    const double x0 = direction == popoverarrow::kLeft ? A : 0;
    const double y0 = direction == popoverarrow::kUp ? A : 0;
    const double x1 = direction == popoverarrow::kRight ? W - A : W;
    const double y1 = direction == popoverarrow::kDown ? H - A : H;
    const double L = x0 + R, T = y0 + D, Rg = x1 - R, Bt = y1 - R;

    // The arrow's span on its side; on the other sides an empty span at the frame's middle.
    auto span = [&](unsigned side, double middle, double frameMiddle) {
        // The empty span gives an absent arrow no extent along its side and lets that side's two
        // edges meet in the middle.
        return direction == side
                   ? std::pair{middle + offset - kHalfBase, middle + offset + kHalfBase}
                   : std::pair{frameMiddle, frameMiddle};
    };
    const auto [tl, tr] = span(popoverarrow::kUp, W / 2, (x0 + x1) / 2);
    const auto [bl, br] = span(popoverarrow::kDown, W / 2, (x0 + x1) / 2);
    const auto [lt, lb] = span(popoverarrow::kLeft, H / 2, (y0 + y1) / 2);
    const auto [rt, rb] = span(popoverarrow::kRight, H / 2, (y0 + y1) / 2);

    PopoverChromeFrames f;
    auto set = [&](PopoverChromeView view, double x, double y, double w, double h) {
        // Indexed by the view's value, so the order of the calls below does not matter.
        f[size_t(view)] = QRectF(x, y, w, h);
    };
    using V = PopoverChromeView;
    set(V::Fill, L, T, Rg - L, Bt - T);
    set(V::TopLeftCorner, x0, y0, R, D);
    set(V::TopLeftEdge, L, y0, tl - L, D);
    set(V::TopArrow, tl, 0, tr - tl, T);
    set(V::TopRightEdge, tr, y0, Rg - tr, D);
    set(V::TopRightCorner, Rg, y0, R, D);
    set(V::UpperRightEdge, Rg, T, R, rt - T);
    set(V::RightArrow, Rg, rt, W - Rg, rb - rt);
    set(V::LowerRightEdge, Rg, rb, R, Bt - rb);
    set(V::BottomRightCorner, Rg, Bt, R, R);
    set(V::BottomRightEdge, br, Bt, Rg - br, R);
    set(V::BottomArrow, bl, Bt, br - bl, H - Bt);
    set(V::BottomLeftEdge, L, Bt, bl - L, R);
    set(V::BottomLeftCorner, x0, Bt, R, R);
    set(V::LowerLeftEdge, x0, lb, R, Bt - lb);
    set(V::LeftArrow, 0, lt, L, lb - lt);
    set(V::UpperLeftEdge, x0, T, R, lt - T);
    return f;
}

// An upward arrow gives a top margin of 8 + 19 = 27 and 8 on the other sides.
QMarginsF popoverContentInsets(unsigned direction) {
    const double i = M::kContentInset, A = M::kArrowHeight;
    return QMarginsF(i + (direction == popoverarrow::kLeft ? A : 0),
                     i + (direction == popoverarrow::kUp ? A : 0),
                     i + (direction == popoverarrow::kRight ? A : 0),
                     i + (direction == popoverarrow::kDown ? A : 0));
}

QRectF popoverContentRect(const QSizeF& bounds, unsigned direction) {
    return QRectF(QPointF(0, 0), bounds).marginsRemoved(popoverContentInsets(direction));
}

// The inverse of popoverContentRect: content of 300 by 200 under an upward arrow needs 316 by 235.
QSizeF popoverChromeSize(const QSizeF& contentSize, unsigned direction) {
    const QMarginsF m = popoverContentInsets(direction);
    return QSizeF(contentSize.width() + m.left() + m.right(),
                  contentSize.height() + m.top() + m.bottom());
}

QPointF popoverArrowTip(const QSizeF& bounds, unsigned direction, double offset) {
    const double o = clampedArrowOffset(offset, direction, bounds);
    switch (direction) {
        case popoverarrow::kUp:
            return QPointF(bounds.width() / 2 + o, 0);
        case popoverarrow::kDown:
            return QPointF(bounds.width() / 2 + o, bounds.height());
        case popoverarrow::kLeft:
            return QPointF(0, bounds.height() / 2 + o);
        case popoverarrow::kRight:
            return QPointF(bounds.width(), bounds.height() / 2 + o);
        default:
            // Without a single known direction there is no tip, and the centre stands in for it.
            return QPointF(bounds.width() / 2, bounds.height() / 2);
    }
}

}  // namespace screens
