/*
 * Works out rectangles and points for the root screen without touching a widget or keeping state
 * between calls. An orientation is first turned into a container position; that number then
 * selects the container's frame, the place it hides at and its arrow's frame, image and starting
 * place. The label and button functions instead take rectangles already laid out and narrow or
 * move their own around them.
 */
#include "app/root/RootLayout.h"

#include <algorithm>

namespace app {

int sceneContainerPosition(bool landscape) {
    return landscape ? kContainerPositionLeft : kContainerPositionTop;
}

int layerContainerPosition(bool landscape) {
    return landscape ? kContainerPositionRight : kContainerPositionBottom;
}

QRect containerFrame(int position, const RootLayoutGeometry& g) {
    const int h = g.tablet ? kPanelHeightTablet : kPanelSizePhone;
    const int w = g.tablet ? kPanelWidthTablet : kPanelSizePhone;
    // The side columns fill exactly the space between the bars: with the top bar ending at 64 and
    // the bottom bar starting at 700 they are 636 high.
    const int between = g.bottomBarMinY - g.topBarMaxY;
    switch (position) {
        case kContainerPositionTop:
            return {0, g.topBarMaxY, g.view.width(), h};
        case kContainerPositionLeft:
            return {0, g.topBarMaxY, w, between};
        case kContainerPositionBottom:
            return {0, g.bottomBarMinY - h, g.view.width(), h};
        case kContainerPositionRight:
            return {g.view.width() - w, g.topBarMaxY, w, between};
        default:
            return {};
    }
}

// Changes one coordinate and keeps the size, so the slide is a straight move. A strip 60 high at
// the top goes to y -60, its last row just above the view; at the bottom it goes to y = view
// height, the first row below it.
QRect hiddenContainerFrame(QRect frame, int position, QSize view) {
    switch (position) {
        case kContainerPositionTop:
            frame.moveTop(-frame.height());
            break;
        case kContainerPositionLeft:
            frame.moveLeft(-frame.width());
            break;
        case kContainerPositionBottom:
            frame.moveTop(view.height());
            break;
        case kContainerPositionRight:
            frame.moveLeft(view.width());
            break;
        default:
            break;
    }
    return frame;
}

QRect containerDestination(int position, const RootLayoutGeometry& geometry, bool out) {
    const QRect frame = containerFrame(position, geometry);
    return out ? hiddenContainerFrame(frame, position, geometry.view) : frame;
}

QRect arrowButtonFrame(QRect button, int position, const RootLayoutGeometry& g) {
    switch (position) {
        case kContainerPositionTop:
        case kContainerPositionLeft:
            // Top and left containers both start at this corner, so their arrows share it.
            button.moveTopLeft({0, g.topBarMaxY});
            break;
        case kContainerPositionBottom:
            button.moveTopLeft({0, g.bottomBarMinY - button.height()});
            break;
        case kContainerPositionRight:
            button.moveTopLeft({g.view.width() - button.width(), g.topBarMaxY});
            break;
        default:
            break;
    }
    return button;
}

QString arrowButtonImage(int position) {
    switch (position) {
        case kContainerPositionTop:
            return QStringLiteral("arrow_down");
        case kContainerPositionLeft:
            return QStringLiteral("arrow_right");
        case kContainerPositionBottom:
            return QStringLiteral("arrow_up");
        case kContainerPositionRight:
            return QStringLiteral("arrow_left");
        default:
            return {};
    }
}

// The start is measured from the arrow's resting frame, not from the view's edge: a left arrow 40
// wide resting at x 0 starts at -40.
QRect arrowButtonSlideInFrame(QRect frame, int position) {
    switch (position) {
        case kContainerPositionTop:
            return frame.translated(0, -frame.height());
        case kContainerPositionLeft:
            return frame.translated(-frame.width(), 0);
        case kContainerPositionBottom:
            return frame.translated(0, frame.height());
        case kContainerPositionRight:
            return frame.translated(frame.width(), 0);
        default:
            return frame;
    }
}

int dateLabelY(bool landscape, int labelHeight, int bottomBarMinY,
               std::optional<int> layerContainerMinY) {
    int above = bottomBarMinY;
    // In landscape the layer container stands at the side, so its top must not lift the label. In
    // portrait, with the bar at 700 and the container at 640, a label 20 high gets y 620; with the
    // container hidden, 680.
    if (!landscape && layerContainerMinY) above = std::min(above, *layerContainerMinY);
    return above - labelHeight;
}

QRect dateLabelFrame(QRect line, const std::vector<QRect>& keepClear, int margin) {
    // Taken once, before the line narrows, so the side an item counts for does not depend on the
    // order of the items.
    const int middle = line.center().x();
    for (const QRect& item : keepClear) {
        // QRect's bottom() is the last row inside, so an item that merely touches the line from
        // above or below is skipped.
        if (!item.isValid() || item.bottom() < line.top() || item.top() > line.bottom()) continue;
        // An item from x 0, 60 wide, has right() 59; with a margin of 8 the line then starts at
        // 68. The max and min keep the narrowest result when several items lie on one side.
        if (item.center().x() < middle)
            line.setLeft(std::max(line.left(), item.right() + 1 + margin));
        else
            line.setRight(std::min(line.right(), item.left() - 1 - margin));
    }
    return line;
}

QPoint webcamButtonCenter(bool landscape, QSize button, QSize sceneContainer, int topBarHeight) {
    if (landscape)
        return {sceneContainer.width() + button.width() / 2, topBarHeight + button.height() / 2};
    return {button.width() / 2, topBarHeight + sceneContainer.height() + button.height() / 2};
}

QRect fullscreenButtonFrame(QSize button, QSize view, const std::vector<QRect>& keepClear,
                            int margin) {
    // In a view 800 wide, a button of 40 with a margin of 10 starts at x 750 and leaves ten
    // columns free at the right.
    QRect frame(QPoint(view.width() - margin - button.width(), margin), button);
    // Each move clears one item; an item moved past never comes back in the way, so as many
    // rounds as items settle it.
    for (size_t round = 0; round <= keepClear.size(); ++round) {
        // The search starts over from the first item after each move, since the new place may
        // overlap an item that was clear of the old one.
        const auto in = std::find_if(keepClear.begin(), keepClear.end(), [&](const QRect& item) {
            return item.isValid() && item.intersects(frame);
        });
        if (in == keepClear.end()) break;
        // Along the top: a strip wider than half the screen; else an item at the right.
        if (in->width() > view.width() / 2)
            frame.moveTop(in->bottom() + 1 + margin);
        else
            frame.moveRight(in->left() - 1 - margin);
    }
    return frame;
}

}  // namespace app
