#pragma once
// Where the scene panel's buttons and strip go: a vertical strip in landscape with the close
// button centred at the top and the edit and play buttons side by side at the bottom; a
// horizontal strip in portrait with the close button at the left and the two buttons one above
// the other at the right. A tablet keeps margins around them; a phone none.
#include <QRect>
#include <QSize>

namespace screens {

struct ScenePanelFrames {
    QRect close, edit, play, container;
    // The strip scrolls vertically (landscape) or horizontally (portrait).
    bool vertical = false;
    // "arrow_left" in landscape, "arrow_up" in portrait.
    const char* closeImage = "";
};

// (superExtent - extent) / 2, rounded to the nearest whole number, halves away from zero.
int centredOffset(int superExtent, int extent);

ScenePanelFrames scenePanelLayout(QSize view, QSize close, QSize edit, QSize play, bool landscape,
                                  bool tablet);

}  // namespace screens
