#pragma once
// Where the scene panel's buttons, strip and items go: a vertical strip in landscape with the
// close button centred at the top and the edit and play buttons side by side at the bottom; a
// horizontal strip in portrait with the close button at the left and the two buttons one above
// the other at the right. A tablet keeps margins around them; a phone none.
//
// The sizes follow the strip's thickness (the panel's height in portrait, its width in
// landscape): a tablet's strip holds full-size buttons and titled items; a phone's thin strip
// gets edit and play buttons that share its thickness and untitled discs that fill it, all with
// a small margin, so that nothing leaves the panel. The edit button is as wide as its text asks
// where the strip has the room (its words are longer than "Edit" in most languages): the pair
// moves apart across a column, and the button reaches into the strip along a row. A pure
// function, tested without widgets.
#include <QMargins>
#include <QRect>
#include <QSize>

namespace screens {

struct ScenePanelFrames {
    QRect close, edit, play, container;
    // The strip scrolls vertically (landscape) or horizontally (portrait).
    bool vertical = false;
    // "arrow_left" in landscape, "arrow_up" in portrait.
    const char* closeImage = "";
    // The slide show's progress ring, a square centred in the play button.
    int ring = 0;
    // Room before the first and after the last item, inside the strip, and between items.
    QMargins contentInsets;
    int spacing = 0;
    // Each item of the strip, its disc (thumbnail, ring and add image) inside it, and whether
    // the title shows under the disc.
    QSize item;
    QRect disc;
    bool titles = false;
};

// (superExtent - extent) / 2, rounded to the nearest whole number, halves away from zero.
int centredOffset(int superExtent, int extent);

// `editWidth`: the width the edit button's text asks for (at most a button's side: the usual).
ScenePanelFrames scenePanelLayout(QSize view, bool landscape, bool tablet, int editWidth = 0);

}  // namespace screens
