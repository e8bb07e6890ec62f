#include "screens/toolbar/SettingsBarLayout.h"

#include "screens/layers/LayerPanelLayout.h"

namespace screens {

SettingsBarFrames settingsBarLayout(QSize view, QSize close, bool landscape, bool tablet) {
    // The margin around the strip and the close button's offset; a phone has no room for them.
    const int m = tablet ? 10 : 0;
    const int e = tablet ? 20 : 0;
    constexpr int kInset = 10;
    SettingsBarFrames frames;
    frames.vertical = landscape;
    const QRect button(QPoint(0, 0), close);
    if (landscape) {
        frames.closeImage = "arrow_left";
        frames.close = adjustPositionOfViewY(button, view, e);
        const int top = frames.close.y() + frames.close.height() + m;
        frames.container = QRect(0, top, view.width(), view.height() - 2 * m - top);
        frames.contentInsets = QMargins(0, kInset, 0, kInset);
        frames.fadeStops = layerStripFadeStops(frames.container.height());
    } else {
        frames.closeImage = "arrow_up";
        frames.close = adjustPositionOfViewX(button, view, e);
        const int left = frames.close.x() + frames.close.width() + m;
        frames.container = QRect(left, 0, view.width() - 2 * m - left, view.height());
        frames.contentInsets = QMargins(kInset, 0, kInset, 0);
        frames.fadeStops = layerStripFadeStops(frames.container.width());
    }
    return frames;
}

}  // namespace screens
