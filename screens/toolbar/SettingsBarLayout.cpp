#include "screens/toolbar/SettingsBarLayout.h"

#include "screens/StripView.h"
#include "screens/layers/LayerPanelLayout.h"

namespace screens {

namespace {
constexpr int kBarInset = 10;
// A phone's strip starts this far from its close button.
constexpr int kPhoneGap = 6;
}  // namespace

SettingsBarFrames settingsBarLayout(QSize view, QSize close, bool landscape, bool tablet) {
    // The margin around the strip and the close button's offset; a phone has no room for them.
    const int m = tablet ? 10 : 0;
    const int e = tablet ? 20 : 0;
    const int gap = tablet ? m : kPhoneGap;
    SettingsBarFrames frames;
    frames.vertical = landscape;
    const QRect button(QPoint(0, 0), close);
    if (landscape) {
        frames.closeImage = "arrow_left";
        frames.close = adjustPositionOfViewY(button, view, e);
        const int top = frames.close.y() + frames.close.height() + gap;
        frames.container = QRect(0, top, view.width(), view.height() - 2 * m - top);
        frames.contentInsets = QMargins(0, kBarInset, 0, kBarInset);
        frames.fadeStops = layerStripFadeStops(frames.container.height());
    } else {
        frames.closeImage = "arrow_up";
        frames.close = adjustPositionOfViewX(button, view, e);
        const int left = frames.close.x() + frames.close.width() + gap;
        frames.container = QRect(left, 0, view.width() - 2 * m - left, view.height());
        frames.contentInsets = QMargins(kBarInset, 0, kBarInset, 0);
        frames.fadeStops = layerStripFadeStops(frames.container.width());
    }
    return frames;
}

int settingsBarLength(int count, QSize item, int spacing, QSize close, int across, bool landscape,
                      bool tablet) {
    // The frames of a bar with no length give what the bar keeps besides its strip.
    const SettingsBarFrames bare = settingsBarLayout(
        landscape ? QSize(across, 0) : QSize(0, across), close, landscape, tablet);
    const int besides = landscape ? -bare.container.height() : -bare.container.width();
    const StripGrid grid = stripGrid(count, item, spacing, bare.contentInsets, landscape, across);
    return besides + (landscape ? grid.content.height() : grid.content.width());
}

}  // namespace screens
