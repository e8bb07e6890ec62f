/*
 * Turns the sizes of the panel and its buttons into frames, insets and fade stops by plain
 * arithmetic. layerPanelGeometry places the close button and the end buttons first, because the
 * strip's container is what remains between them, and derives the fade last from the container's
 * final length. The X helpers serve portrait, where the strip runs along x, and the Y helpers
 * landscape, where it runs along y.
 */
#include "screens/layers/LayerPanelLayout.h"

#include <algorithm>
#include <cmath>

namespace screens {
namespace {

constexpr double kFadeLength = 15;
constexpr int kInset = 10;
// A tablet's margin around the strip and offset of the end buttons; a phone has none.
constexpr int kTabletMargin = 10, kTabletEnd = 20;
constexpr int kSettingsGap = 6;

// (S - s) / 2 to the nearest whole number, halves away from zero.
int centred(int outer, int inner) { return int(std::lround((outer - inner) / 2.0)); }

QRect placed(QRect frame, int x, int y) {
    frame.moveTo(x, y);
    return frame;
}

}  // namespace

QRect adjustPositionOfViewX(QRect frame, QSize reference, int offset) {
    return placed(frame, offset, centred(reference.height(), frame.height()));
}
QRect adjust3DPositionOfButtonX(QRect frame, QSize reference, int offset) {
    return placed(frame, offset, centred(reference.height(), frame.height()) - 25);
}
QRect adjustLightingPositionOfButtonX(QRect frame, QSize reference, int offset) {
    return placed(frame, offset, centred(reference.height(), frame.height()) + 25);
}
QRect adjustPositionOfViewY(QRect frame, QSize reference, int offset) {
    return placed(frame, centred(reference.width(), frame.width()), offset);
}
QRect adjust3DPositionOfButtonY(QRect frame, QSize reference, int offset) {
    return placed(frame, centred(reference.width(), frame.width()) - 30, offset);
}
QRect adjustLightingPositionOfButtonY(QRect frame, QSize reference, int offset) {
    return placed(frame, centred(reference.width(), frame.width()) + 30, offset);
}

// A length of 150 gives 0, 0.1, 0.9, 1. At 20 points 15 / 20 would be 0.75 and the stops would
// cross, so the cap of 0.5 keeps them in order; a length of zero takes the same cap without
// dividing.
std::array<double, 4> layerStripFadeStops(double length) {
    const double edge = length > 0 ? std::min(0.5, kFadeLength / length) : 0.5;
    return {0.0, edge, 1.0 - edge, 1.0};
}

LayerPanelGeometry layerPanelGeometry(const LayerPanelSizes& s) {
    const int m = s.isTablet ? kTabletMargin : 0;
    const int e = s.isTablet ? kTabletEnd : 0;
    const QSize view = s.view;
    LayerPanelGeometry g;
    g.verticalStrip = s.landscape;
    if (s.landscape) {
        g.close = adjustPositionOfViewY(QRect(QPoint(), s.close), view, e);
        g.closeImage = QStringLiteral("arrow_right");
        const int y3 = view.height() - e - s.button3D.height();
        g.button3D = adjust3DPositionOfButtonY(QRect(QPoint(), s.button3D), view, y3);
        g.lighting = adjustLightingPositionOfButtonY(QRect(QPoint(), s.lighting), view, y3);
        const int closeBottom = g.close.y() + g.close.height();
        // Only a tablet's strip stops short of the end buttons; on a phone it runs to the panel's
        // edge, though the buttons still get frames.
        const int end = s.isTablet ? g.button3D.y() : view.height();
        // On a tablet panel 600 high with buttons 40 high, close ends at 60 and the 3-D button
        // starts at 540, so the strip begins at 70 and is 540 - 60 - 20 = 460 high.
        g.container = QRect(0, closeBottom + m, view.width(), end - closeBottom - 2 * m);
        g.contentInsets = QMargins(0, kInset, 0, kInset);
        g.settings =
            QRect(QPoint(g.close.x() + g.close.width() + kSettingsGap, g.close.y()), s.settings);
    } else {
        g.close = adjustPositionOfViewX(QRect(QPoint(), s.close), view, e);
        g.closeImage = QStringLiteral("arrow_down");
        const int x3 = view.width() - e - s.button3D.width();
        g.button3D = adjust3DPositionOfButtonX(QRect(QPoint(), s.button3D), view, x3);
        g.lighting = adjustLightingPositionOfButtonX(QRect(QPoint(), s.lighting), view, x3);
        const int closeRight = g.close.x() + g.close.width();
        const int end = s.isTablet ? g.button3D.x() : view.width();
        g.container = QRect(closeRight + m, 0, end - closeRight - 2 * m, view.height());
        g.contentInsets = QMargins(kInset, 0, kInset, 0);
        g.settings =
            QRect(QPoint(g.close.x(), g.close.y() + g.close.height() + kSettingsGap), s.settings);
    }
    // A panel too short for its buttons and margins would give a negative length; it becomes an
    // empty strip here, before the fade is computed from it.
    g.container.setWidth(std::max(0, g.container.width()));
    g.container.setHeight(std::max(0, g.container.height()));
    g.fadeStops = layerStripFadeStops(s.landscape ? g.container.height() : g.container.width());
    return g;
}

}  // namespace screens
