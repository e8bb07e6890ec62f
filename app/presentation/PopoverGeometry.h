#pragma once
// Where a popover goes: beside its anchor rectangle, on the first side its arrows allow where
// the content fits inside the host's bounds less the layout margins, in the order below the
// anchor (arrow up), above it (arrow down), right of it (arrow left), left of it (arrow right).
// Where it fits on no allowed side, it takes the side with the most room and its content is
// made smaller. The arrow points at the anchor's centre as far as the popover's corners allow.
// Pure functions: tests check the placement without a window.
#include <QMargins>
#include <QRect>
#include <QSize>

namespace app {

// Arrow directions of a popover, as a mask (the direction the arrow points).
enum PopoverArrowDirection {
    kPopoverArrowDirectionUp = 1,
    kPopoverArrowDirectionDown = 2,
    kPopoverArrowDirectionLeft = 4,
    kPopoverArrowDirectionRight = 8,
    kPopoverArrowDirectionAny = 15
};

struct PopoverGeometry {
    static constexpr int kArrowHeight = 12;     // from the chrome's edge to the arrow's tip
    static constexpr int kArrowHalfWidth = 12;  // half the arrow's base
    static constexpr int kCornerRadius = 8;
    static constexpr int kContentInset = 6;    // chrome around the content
    static constexpr int kDefaultMargin = 10;  // layout margins unless the caller gives others

    QRect frame;        // the popover with its arrow, in host coordinates
    QRect contentRect;  // the content inside `frame`, in the popover's coordinates
    int arrowDirection = 0;
    int arrowPosition = 0;  // along the arrow's edge, from the popover's left or top edge

    // `arrows` is a mask of allowed directions (none: any).
    static PopoverGeometry place(QSize contentSize, QRect anchor, QRect bounds, int arrows,
                                 QMargins margins = QMargins(kDefaultMargin, kDefaultMargin,
                                                             kDefaultMargin, kDefaultMargin));
};

}  // namespace app
