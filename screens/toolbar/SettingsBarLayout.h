#pragma once
// Where the tool bar's close button and strip go, for its size, the device and the
// orientation: in landscape a column with the close button centred at the top and the strip
// below it scrolling down; in portrait a row with the close button at the left and the strip
// after it scrolling across. A tablet keeps margins around them; a phone only a small gap
// between the close button and the strip, so that items scrolled out do not seem to pass under
// the button. The strip is faded over 15 points at both ends. Pure functions, so the layout is
// tested without widgets.
#include <QMargins>
#include <QRect>
#include <QSize>
#include <array>

namespace screens {

struct SettingsBarFrames {
    QRect close, container;
    // The strip runs down (landscape) or across (portrait).
    bool vertical = false;
    // "arrow_left" in landscape, "arrow_up" in portrait: where the bar goes when closed.
    const char* closeImage = "";
    // Room before the first and after the last item, inside the strip.
    QMargins contentInsets;
    // Where the fade reaches full opacity and leaves it, as shares of the strip's length.
    std::array<double, 4> fadeStops{};
};

SettingsBarFrames settingsBarLayout(QSize view, QSize close, bool landscape, bool tablet);

// The bar's length along its strip (its height in landscape, its width in portrait) at which
// all `count` items of `item` size, `spacing` apart, are in sight; `across` is the bar's
// thickness (its width in landscape, its height in portrait), which may hold several lines.
int settingsBarLength(int count, QSize item, int spacing, QSize close, int across, bool landscape,
                      bool tablet);

}  // namespace screens
