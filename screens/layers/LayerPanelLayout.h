#pragma once
// Where the layer panel's parts lie, for its size, the device and the orientation: the close
// button at the strip's start, the 3-D and lighting buttons at its end (a tablet's), the
// strip of items between them, horizontal in portrait and vertical in landscape, faded over
// 15 points at both ends. Pure functions, so that the layout is tested without widgets.
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>

namespace screens {

// The positioning rule of a view placed at `offset` along one axis and centred across it in
// `reference` (the size of the view it is centred in): each returns the view's new frame with
// its size kept. The centre is rounded to whole points, halves away from zero; the 3-D and
// lighting forms stand 25 (portrait) or 30 (landscape) points to either side of it.
QRect adjustPositionOfViewX(QRect frame, QSize reference, int offset);
QRect adjust3DPositionOfButtonX(QRect frame, QSize reference, int offset);
QRect adjustLightingPositionOfButtonX(QRect frame, QSize reference, int offset);
QRect adjustPositionOfViewY(QRect frame, QSize reference, int offset);
QRect adjust3DPositionOfButtonY(QRect frame, QSize reference, int offset);
QRect adjustLightingPositionOfButtonY(QRect frame, QSize reference, int offset);

struct LayerPanelSizes {
    QSize view;  // the panel
    QSize close, button3D, lighting, settings;
    bool isTablet = true;
    bool landscape = false;
};

struct LayerPanelGeometry {
    QRect close, button3D, lighting, settings, container;
    bool verticalStrip = false;
    // Room before the first and after the last item, inside the strip.
    QMargins contentInsets;
    // The close button's image: it points where the panel goes.
    QString closeImage;
    // Where the fade reaches full opacity and leaves it, as shares of the strip's length.
    std::array<double, 4> fadeStops{};
};

LayerPanelGeometry layerPanelGeometry(const LayerPanelSizes& sizes);

// The fade's stops over a strip `length` points long: 0, 15 / length, 1 - 15 / length, 1
// (meeting in the middle on a strip shorter than 30 points).
std::array<double, 4> layerStripFadeStops(double length);

}  // namespace screens
