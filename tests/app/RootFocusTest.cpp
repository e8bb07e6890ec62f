/*
 * Checks when a remembered place, a position fix or a scene reaches the globe, relative to the
 * screen appearing. The fake globe records each command as a line of text, so a test compares the
 * whole list and catches extra, missing or reordered calls alike. Places and scenes that arrive
 * before viewDidAppear wait for it and are used up by it, while position fixes pass straight
 * through.
 */
#include <gtest/gtest.h>

#include <QGeoCoordinate>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app/root/RootFocus.h"
#include "app/scenes/PluviScene.h"
#include "platform/UserDefaults.h"
#include "tests/app/FakeRootGlobe.h"

namespace {

using app::RootFocus;
using apptest::FakeRootGlobe;

std::shared_ptr<model::LocationResult> place(double latitude, double longitude) {
    auto result = std::make_shared<model::LocationResult>();
    result->setLatitude(latitude);
    result->setLongitude(longitude);
    return result;
}

class Focus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // A fresh defaults file in a temporary directory gives each test the state of a first use,
        // with no saved zoom.
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        focus_ = std::make_unique<RootFocus>(globe_, *defaults_);
    }
    // Declaration order matters: members are destroyed in reverse, so focus_ goes before the globe
    // and defaults it was built on, and the directory goes last.
    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    FakeRootGlobe globe_;
    std::unique_ptr<RootFocus> focus_;
};

TEST_F(Focus, TheFirstUseCentresOnThePlaceAtAFifthOnlyOnceShown) {
    focus_->noteShownLocation(place(48.14, 11.58));
    EXPECT_TRUE(globe_.calls.empty());  // not on screen yet
    focus_->viewDidAppear();
    EXPECT_EQ(globe_.calls, std::vector<std::string>{"centre 48.14 11.58 0.2"});
    // Once: the next appearance leaves the globe where the user put it.
    focus_->viewWillDisappear();
    focus_->viewDidAppear();
    EXPECT_EQ(globe_.calls.size(), 1u);
    EXPECT_EQ(focus_->locationResultToFocusOnStart(), nullptr);
}

TEST_F(Focus, ALaterStartLeavesTheGlobeWhereItWasSaved) {
    // A saved zoom scale is what marks a later start. It is written after SetUp built focus_, so
    // the test also needs the value to be read after construction.
    defaults_->setFloat(3.0f, "mapZoomScale");
    focus_->noteShownLocation(place(48.14, 11.58));
    focus_->viewDidAppear();
    EXPECT_TRUE(globe_.calls.empty());
}

TEST_F(Focus, APositionCentresAtFullZoomAndMovesTheMarkerNoneOnlyClearsIt) {
    QGeoPositionInfo fix(QGeoCoordinate(52.5, 13.4), QDateTime::currentDateTimeUtc());
    focus_->locationChanged(fix);
    // Losing the position adds just "marker none"; there is no second centre call, so the view
    // stays put.
    focus_->locationChanged(std::nullopt);
    EXPECT_EQ(globe_.calls, (std::vector<std::string>{"centre 52.50 13.40 1.0",
                                                      "marker 52.50 13.40", "marker none"}));
}

TEST_F(Focus, ASceneBeforeTheScreenShowsAppliesWhenItAppearsOnce) {
    auto scene =
        std::make_shared<app::PluviScene>(QString("Alps"), 0, app::ViewRect{5, 50, 10, -5});
    focus_->setSceneForDeferredRendering(scene);
    // The picker is dismissed immediately, though the scene itself still waits for the screen.
    EXPECT_EQ(globe_.calls, std::vector<std::string>{"dismiss picker animated 0"});
    EXPECT_EQ(focus_->sceneToFocusOnStart(), scene);
    focus_->viewDidAppear();
    focus_->viewWillDisappear();
    focus_->viewDidAppear();
    EXPECT_EQ(globe_.calls, (std::vector<std::string>{"dismiss picker animated 0", "scene Alps"}));
}

// A scene that came while the screen showed is applied at once, and not again when the screen
// next appears.
TEST_F(Focus, ASceneWhileShownAppliesAtOnceAndNotAgain) {
    focus_->viewDidAppear();
    focus_->setSceneForDeferredRendering(
        std::make_shared<app::PluviScene>(QString("Tropics"), 0, app::ViewRect{-60, 20, 90, -40}));
    EXPECT_EQ(globe_.calls,
              (std::vector<std::string>{"dismiss picker animated 0", "scene Tropics"}));
    focus_->viewWillDisappear();
    focus_->viewDidAppear();
    EXPECT_EQ(globe_.calls.size(), 2u);
    EXPECT_EQ(focus_->sceneToFocusOnStart(), nullptr);
}

}  // namespace
