#pragma once
// Where the root screen's movable items go, as pure functions of the orientation, the idiom,
// the root view's size and the bars' geometry: the two panel containers (scene container at
// the top or left, layer container at the bottom or right), the arrow buttons that bring a
// closed container back, the frames containers slide out to, the phone's date label and the
// tablet's webcam-directory button. A container's position (kept with the container) selects
// its frame, its arrow and the way it leaves the screen; any other number is no position and
// moves nothing.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

namespace app {

enum ContainerPosition : int {
    kContainerPositionTop = 0,     // scene container, portrait
    kContainerPositionLeft = 1,    // scene container, landscape
    kContainerPositionBottom = 2,  // layer container, portrait
    kContainerPositionRight = 3,   // layer container, landscape
};

// The panels' strip: its height along the top or bottom, its width along the left or right.
inline constexpr int kPanelHeightTablet = 120, kPanelWidthTablet = 140, kPanelSizePhone = 60;
// A tablet's scene panel keeps this much of the scene container's length beside a tool bar
// that asks for all its items: its buttons and a titled scene.
inline constexpr int kScenePanelMinimumLengthTablet = 280;

// What the positions are measured against.
struct RootLayoutGeometry {
    QSize view;             // the root view's bounds
    int topBarMaxY = 0;     // the top bar's bottom edge (its y plus its height)
    int bottomBarMinY = 0;  // the bottom bar's top edge
    bool tablet = true;
};

int sceneContainerPosition(bool landscape);
int layerContainerPosition(bool landscape);

// The container's frame at `position`; the null rectangle for no position.
QRect containerFrame(int position, const RootLayoutGeometry& geometry);

// The frame a container at `position` slides out to from `frame`: off the screen across its
// own edge. `frame` itself for no position.
QRect hiddenContainerFrame(QRect frame, int position, QSize view);
// Where a container at `position` belongs: its frame, or, when it is out (closed, or on its
// way out), the frame it slides out to from there. Also the end of a slide under way when the
// view's size changes.
QRect containerDestination(int position, const RootLayoutGeometry& geometry, bool out);

// The arrow button of a container at `position`, keeping its own size; `button` itself for no
// position.
QRect arrowButtonFrame(QRect button, int position, const RootLayoutGeometry& geometry);
// The arrow's image ("arrow_down", ...), pointing the way the container comes back; empty for
// no position (the image stays).
QString arrowButtonImage(int position);
// Where an arrow button slides in from: moved out by its own size across the container's
// edge; `frame` itself for no position.
QRect arrowButtonSlideInFrame(QRect frame, int position);

// The y of the phone's date label of `labelHeight`: on the bottom bar, or in portrait on the
// layer container when that is visible and higher (`layerContainerMinY`: none when hidden).
int dateLabelY(bool landscape, int labelHeight, int bottomBarMinY,
               std::optional<int> layerContainerMinY);
// The phone's date label on `line` (at the y above, across the view `margin` in from its
// edges), narrowed clear of what lies across its height (`keepClear`: the containers and arrow
// buttons that show), as text over a button would hide the button's own: an item left of the
// line's middle moves its left edge past it, any other its right edge, `margin` away. So the
// date of a landscape screen lies between the columns, and beside a closed layer strip's arrow.
QRect dateLabelFrame(QRect line, const std::vector<QRect>& keepClear, int margin);

// The floating button that leaves full-screen mode, of `button` size: in the top-right corner
// of `view`, `margin` in from its edges, moved clear of what lies there (`keepClear`: the
// containers and arrow buttons that show): below an item that runs along the top edge (the
// scene strip of a portrait screen), left of one at the right (the layer column of a
// landscape screen, the arrows).
QRect fullscreenButtonFrame(QSize button, QSize view, const std::vector<QRect>& keepClear,
                            int margin);

// The centre of the tablet's webcam-directory button of `button` size: beside the scene
// container, under the top bar (landscape), or under the scene container at the left edge
// (portrait).
QPoint webcamButtonCenter(bool landscape, QSize button, QSize sceneContainer, int topBarHeight);

}  // namespace app
