#pragma once
// What the panels that hold a strip of items (the layer panel, the tool bar) lay out alike: the
// close button, the strip, the way the strip runs and the way the close button's arrow points,
// the room at the strip's ends and its fades. A layout test's table names the frames per case
// and this check compares them with what the layout gave.
#include <gtest/gtest.h>

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>

namespace screenstest {

struct StripPanelCase {
    const char* name;
    bool tablet, landscape;
    QSize view;
    QRect close, container;
    const char* closeImage;
};

// The layout's answer, in the parts every strip panel has.
struct StripPanelFrames {
    QRect close, container;
    bool vertical = false;
    QString closeImage;
    QMargins contentInsets;
    std::array<double, 4> fadeStops{};
};

// The strip runs down in landscape and across in portrait, keeps 10 points before its first
// item and after its last, and fades over 15 points at either end.
inline void expectStripPanelFrames(const StripPanelCase& expected, const StripPanelFrames& got) {
    EXPECT_EQ(got.close, expected.close);
    EXPECT_EQ(got.container, expected.container);
    EXPECT_EQ(got.vertical, expected.landscape);
    EXPECT_EQ(got.closeImage, QString::fromLatin1(expected.closeImage));
    EXPECT_EQ(got.contentInsets,
              expected.landscape ? QMargins(0, 10, 0, 10) : QMargins(10, 0, 10, 0));
    const double length =
        expected.landscape ? expected.container.height() : expected.container.width();
    EXPECT_DOUBLE_EQ(got.fadeStops[0], 0.0);
    EXPECT_DOUBLE_EQ(got.fadeStops[1], 15.0 / length);
    EXPECT_DOUBLE_EQ(got.fadeStops[2], 1.0 - 15.0 / length);
    EXPECT_DOUBLE_EQ(got.fadeStops[3], 1.0);
}

}  // namespace screenstest
