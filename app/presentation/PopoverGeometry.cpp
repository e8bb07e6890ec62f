/*
 * Works out a popover's place in three steps: choose a side, trim the content, then position the
 * frame and its arrow. roomFor() measures the space along the arrow's axis and the `outer` lambda
 * turns a content size into a frame size with chrome and arrow, so the two can be compared
 * directly. The frame is computed again from the trimmed content, which keeps `frame` and
 * `contentRect` in agreement. Nothing is kept between calls.
 */
#include "app/presentation/PopoverGeometry.h"

#include <algorithm>
#include <array>

namespace app {
namespace {

constexpr int kInset = PopoverGeometry::kContentInset;
constexpr int kArrow = PopoverGeometry::kArrowHeight;

// `low` wins if the range is inverted; the callers below raise `high` to at least `low` first.
int clampTo(int value, int low, int high) { return std::max(low, std::min(value, high)); }

bool isVertical(int direction) {
    return direction == kPopoverArrowDirectionUp || direction == kPopoverArrowDirectionDown;
}

// Room for the popover's whole extent (chrome and arrow included) along the arrow's axis.
int roomFor(int direction, QRect anchor, QRect area) {
    // QRect's bottom() and right() lie one short of the true edge, hence the + 1. An anchor at y
    // 100 and 20 high has bottom() 119; in an area whose bottom() is 399 the room below is 400 -
    // 120 = 280. An anchor reaching past the area gives a negative room.
    switch (direction) {
        case kPopoverArrowDirectionUp:
            return area.bottom() + 1 - (anchor.bottom() + 1);
        case kPopoverArrowDirectionDown:
            return anchor.top() - area.top();
        case kPopoverArrowDirectionLeft:
            return area.right() + 1 - (anchor.right() + 1);
        default:
            return anchor.left() - area.left();
    }
}

}  // namespace

PopoverGeometry PopoverGeometry::place(QSize contentSize, QRect anchor, QRect bounds, int arrows,
                                       QMargins margins) {
    // A mask without a known direction would leave both loops below with nothing to try.
    if ((arrows & kPopoverArrowDirectionAny) == 0) arrows = kPopoverArrowDirectionAny;
    const QRect area = bounds.marginsRemoved(margins);
    constexpr std::array<int, 4> order = {kPopoverArrowDirectionUp, kPopoverArrowDirectionDown,
                                          kPopoverArrowDirectionLeft, kPopoverArrowDirectionRight};
    // The chrome's size around the content, by the arrow's axis.
    auto outer = [&](int direction, QSize content) {
        // Content of 200 x 100 becomes 212 x 124 with a vertical arrow and 224 x 112 with a
        // horizontal one: the inset counts on both sides, the arrow once.
        return isVertical(direction)
                   ? QSize(content.width() + 2 * kInset, content.height() + 2 * kInset + kArrow)
                   : QSize(content.width() + 2 * kInset + kArrow, content.height() + 2 * kInset);
    };

    int chosen = 0;
    for (int direction : order) {
        if (!(arrows & direction)) continue;
        const QSize size = outer(direction, contentSize);
        const int needed = isVertical(direction) ? size.height() : size.width();
        const int across = isVertical(direction) ? size.width() : size.height();
        const int room = isVertical(direction) ? area.width() : area.height();
        // The first side that fits wins, even if a later one has more room. The size across the
        // arrow is checked against the whole area, since the frame may slide along the anchor.
        if (roomFor(direction, anchor, area) >= needed && across <= room) {
            chosen = direction;
            break;
        }
    }
    QSize content = contentSize;
    if (!chosen) {
        int best = -1;
        for (int direction : order) {
            if (!(arrows & direction)) continue;
            const int room = roomFor(direction, anchor, area);
            // Strictly greater, so on a tie the earlier direction in `order` stays.
            if (room > best) {
                best = room;
                chosen = direction;
            }
        }
        // Shrink the content to the room on that side.
        const int spare = std::max(0, best) - 2 * kInset - kArrow;
        // With 80 of room, 80 - 12 - 12 leaves 56 for the content, and the frame then fills the 80
        // exactly. Room of 24 or less leaves the content no extent on this axis.
        if (isVertical(chosen))
            content.setHeight(std::max(0, std::min(content.height(), spare)));
        else
            content.setWidth(std::max(0, std::min(content.width(), spare)));
    }
    // Across the arrow's axis the content never exceeds the area.
    if (isVertical(chosen))
        content.setWidth(std::min(content.width(), std::max(0, area.width() - 2 * kInset)));
    else
        content.setHeight(std::min(content.height(), std::max(0, area.height() - 2 * kInset)));

    const QSize size = outer(chosen, content);
    PopoverGeometry g;
    g.arrowDirection = chosen;
    const QPoint centre = anchor.center();
    int x = 0, y = 0;
    switch (chosen) {
        case kPopoverArrowDirectionUp:
            // The frame includes the arrow, so starting it at the anchor's edge puts the arrow's
            // tip right against the anchor.
            y = anchor.bottom() + 1;
            x = centre.x() - size.width() / 2;
            break;
        case kPopoverArrowDirectionDown:
            y = anchor.top() - size.height();
            x = centre.x() - size.width() / 2;
            break;
        case kPopoverArrowDirectionLeft:
            x = anchor.right() + 1;
            y = centre.y() - size.height() / 2;
            break;
        default:
            x = anchor.left() - size.width();
            y = centre.y() - size.height() / 2;
            break;
    }
    // Slide along the anchor's side to stay inside the area.
    if (isVertical(chosen))
        x = clampTo(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    else
        y = clampTo(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    g.frame = QRect(QPoint(x, y), size);

    // Keeps the arrow's base off the rounded corners: 8 + 12 = 20 from either end. In a frame 212
    // wide the arrow stays between 20 and 192, so an anchor centre 5 from the left edge gets 20. A
    // side shorter than 40 also gives 20.
    const int lowest = kCornerRadius + kArrowHalfWidth;
    if (isVertical(chosen)) {
        g.arrowPosition = clampTo(centre.x() - x, lowest, std::max(lowest, size.width() - lowest));
        const int top = chosen == kPopoverArrowDirectionUp ? kArrow : 0;
        // The arrow's strip shifts the content only when it lies at the top or left: arrow up puts
        // the content at (6, 18), arrow down at (6, 6).
        g.contentRect = QRect(kInset, top + kInset, content.width(), content.height());
    } else {
        g.arrowPosition = clampTo(centre.y() - y, lowest, std::max(lowest, size.height() - lowest));
        const int left = chosen == kPopoverArrowDirectionLeft ? kArrow : 0;
        g.contentRect = QRect(left + kInset, kInset, content.width(), content.height());
    }
    return g;
}

}  // namespace app
