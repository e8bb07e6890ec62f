/*
 * Checks how a desktop window is presented as a handheld device: its idiom, its orientation and
 * its screen scale. The idiom and orientation rules are tested as plain functions over tables of
 * cases. The stateful tests feed sizes and scales to a DeviceTraits and record its signals, so
 * both the values and the silences count. The last test drives the same object through a real
 * widget and its events.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <vector>

#include "app/traits/DeviceTraits.h"
#include "app/traits/WindowTraitsWatcher.h"
#include "tests/app/AppTestSupport.h"

namespace {

using app::DeviceIdiom;
using app::DeviceTraits;

// An unknown word is treated differently by source: in the environment it falls back to Tablet, on
// the command line it gives no idiom, even when the environment holds a valid one.
TEST(DeviceTraits, TheIdiomComesFromTheCommandLineThenTheEnvironment) {
    struct Case {
        std::optional<QString> commandLine;
        QString environment;
        std::optional<DeviceIdiom> expected;
    } cases[] = {
        {std::nullopt, "", DeviceIdiom::Tablet},  // a desktop has a tablet's room
        {std::nullopt, "phone", DeviceIdiom::Phone},
        {std::nullopt, " Phone ", DeviceIdiom::Phone},
        {std::nullopt, "watch", DeviceIdiom::Tablet},  // ignored
        {QString("phone"), "", DeviceIdiom::Phone},
        {QString("TABLET"), "phone", DeviceIdiom::Tablet},  // the command line wins
        {QString("watch"), "phone", std::nullopt},          // an error
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceTraits::idiomFor(c.commandLine, c.environment), c.expected)
            << c.commandLine.value_or("-").toStdString() << " " << c.environment.toStdString();
}

// Orientation 1 is portrait and 3 is landscape. One pixel is enough to decide, so 801x800 turns 1
// into 3, while equal sides, 0x0 included, return the current value.
TEST(DeviceTraits, OrientationFollowsTheAspectAndASquareKeepsIt) {
    struct Case {
        QSize size;
        int current, expected;
    } cases[] = {
        {{800, 600}, 1, 3}, {{600, 800}, 3, 1}, {{700, 700}, 1, 1},
        {{700, 700}, 3, 3}, {{801, 800}, 1, 3}, {{0, 0}, 3, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceTraits::orientationForSize(c.size, c.current), c.expected)
            << c.size.width() << "x" << c.size.height();
}

TEST(DeviceTraits, AResizeAcrossSquareIsARotation) {
    DeviceTraits traits;
    // Both signals go into one list, tagged 'w' and 'd', so their order is checked too.
    std::vector<std::pair<char, int>> told;
    QObject::connect(&traits, &DeviceTraits::willRotateToInterfaceOrientation, [&](int to) {
        told.push_back({'w', to});
        EXPECT_EQ(traits.interfaceOrientation(), 3);  // not turned yet
    });
    QObject::connect(&traits, &DeviceTraits::didRotateFromInterfaceOrientation, [&](int from) {
        told.push_back({'d', from});
        EXPECT_EQ(traits.interfaceOrientation(), 1);
    });
    // Silence here shows that a new object already starts in landscape.
    traits.windowDidResize({1024, 768});
    traits.windowDidResize({900, 768});
    traits.windowDidResize({768, 768});  // square: still landscape
    EXPECT_TRUE(told.empty());
    traits.windowDidResize({700, 768});
    EXPECT_EQ(told, (std::vector<std::pair<char, int>>{{'w', 1}, {'d', 3}}));
    EXPECT_FALSE(traits.isLandscape());
    // Still portrait, so a further resize adds no signals.
    traits.windowDidResize({600, 900});
    EXPECT_EQ(told.size(), 2u);
}

TEST(DeviceTraits, TheScaleIsToldOnlyWhenItChanges) {
    DeviceTraits traits;
    std::vector<float> told;
    QObject::connect(&traits, &DeviceTraits::screenScaleChanged,
                     [&](float scale) { told.push_back(scale); });
    // The starting scale is already 1, so this is no change.
    traits.setScreenScale(1.0f);
    traits.setScreenScale(2.0f);
    traits.setScreenScale(2.0f);
    traits.setScreenScale(0.0f);  // not a scale
    traits.setScreenScale(1.5f);
    EXPECT_EQ(told, (std::vector<float>{2.0f, 1.5f}));
    EXPECT_EQ(traits.screenScale(), 1.5f);
}

// The window's scale is read again when its screen changes, and its size at every resize.
TEST(WindowTraitsWatcher, ReadsTheScaleAgainOnAScreenChange) {
    apptest::widgetsApp();
    QWidget window;
    window.resize(400, 300);
    DeviceTraits traits;
    float scale = 1.0f;
    // The lambda captures scale by reference, so the later assignment is what the next reading
    // returns.
    new app::WindowTraitsWatcher(&window, traits, [&] { return scale; });
    EXPECT_EQ(traits.screenScale(), 1.0f);
    EXPECT_TRUE(traits.isLandscape());
    scale = 2.0f;
    QEvent screenChange(QEvent::ScreenChangeInternal);
    QCoreApplication::sendEvent(&window, &screenChange);
    EXPECT_EQ(traits.screenScale(), 2.0f);
    // Qt holds back a hidden widget's resize event until it is shown.
    window.show();
    window.resize(300, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(traits.interfaceOrientation(), app::kInterfaceOrientationPortrait);
}

}  // namespace
