#include "screens/scenes/ScenePanelLayout.h"

#include <cmath>

namespace screens {

int centredOffset(int superExtent, int extent) {
    return int(std::round((superExtent - extent) / 2.0));
}

ScenePanelFrames scenePanelLayout(QSize view, QSize close, QSize edit, QSize play, bool landscape,
                                  bool tablet) {
    const int m = tablet ? 10 : 0;
    const int e = tablet ? 20 : 0;
    // The edit and play buttons stand 30 points either side of the centre line.
    constexpr int kPair = 30;
    ScenePanelFrames frames;
    frames.vertical = landscape;
    if (landscape) {
        frames.closeImage = "arrow_left";
        frames.close = QRect(QPoint(centredOffset(view.width(), close.width()), e), close);
        const int y = view.height() - e - edit.height();
        frames.edit = QRect(QPoint(centredOffset(view.width(), edit.width()) - kPair, y), edit);
        frames.play = QRect(QPoint(centredOffset(view.width(), play.width()) + kPair, y), play);
        const int top = frames.close.y() + frames.close.height() + m;
        frames.container = QRect(0, top, view.width(), frames.edit.y() - 2 * m - top);
    } else {
        frames.closeImage = "arrow_up";
        frames.close = QRect(QPoint(e, centredOffset(view.height(), close.height())), close);
        const int x = view.width() - e - edit.width();
        frames.edit = QRect(QPoint(x, centredOffset(view.height(), edit.height()) - kPair), edit);
        frames.play = QRect(QPoint(x, centredOffset(view.height(), play.height()) + kPair), play);
        const int left = frames.close.x() + frames.close.width() + m;
        frames.container = QRect(left, 0, frames.edit.x() - 2 * m - left, view.height());
    }
    return frames;
}

}  // namespace screens
