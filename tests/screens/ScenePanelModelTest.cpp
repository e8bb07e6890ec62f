/*
 * Runs the scene panel's model against a real globe controller, with a fake engine, a hand-moved
 * clock and a timer that never fires by itself. Selections go from the model to the listener and
 * on to the globe; touches and layer changes come back over the same object and stop the show.
 * Added and refreshed scenes are checked only after a frame has been updated and drawn. What was
 * saved is read back through a second scene manager built on the same defaults, so an edit held
 * only in memory would fail.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "app/globe/MapViewController.h"
#include "app/scenes/PluviSceneManager.h"
#include "platform/UserDefaults.h"
#include "screens/scenes/ScenePanelModel.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

using screens::ScenePanelModel;

// Records what the model asks for and calls nothing back: a test plays the timer's firing by
// calling playNextScene() itself. stop() leaves the interval and the count of starts as they were.
class FakeTimer : public ScenePanelModel::Timer {
public:
    void start(double seconds) override {
        active = true;
        interval = seconds;
        ++starts;
    }
    void stop() override { active = false; }
    bool active = false;
    double interval = 0;
    int starts = 0;
};

// The root's part: the globe shows each selected scene; and the globe screen's link back, so
// that the globe's touches and layer changes reach the panel.
class Panel : public ScenePanelModel::Listener, public app::GlobeScenePanel {
public:
    void sceneWithIndexWasSelected(int index) override {
        shown.push_back(index);
        if (map) map->sceneWithIndexWasSelected(index);
    }
    void scenesChanged() override { ++reloads; }
    // Has no null check, unlike the selection above: the model must be set before the globe is
    // linked to this panel, as SetUp does.
    void notifyUserInteraction() override { model->notifyUserInteraction(); }
    app::MapViewController* map = nullptr;
    ScenePanelModel* model = nullptr;
    std::vector<int> shown;
    int reloads = 0;
};

class ScenePanel : public ::testing::Test {
protected:
    void SetUp() override {
        screenstest::widgetsApp();
        auto engine = std::make_unique<testsupport::FakeGlobeEngine>();
        engine_ = engine.get();
        engine_->viewRectFollowsRender = true;
        // The globe reads its time from clock_ through this lambda, so time passes only when
        // frame() moves it.
        map_ = std::make_unique<app::MapViewController>(*defaults_, [this] { return clock_; });
        // The globe owns the engine from here on; engine_ is a borrowed pointer, good only while
        // map_ lives.
        map_->viewDidLoad(std::move(engine));
        panel_.map = map_.get();
        panel_.model = &model_;
        model_.setMapViewController(map_.get());
        map_->setSceneViewController(&panel_);
    }
    // The panel is declared after the globe and so destroyed before it; unlinking first keeps the
    // globe from holding a dangling pointer.
    void TearDown() override { map_->setSceneViewController(nullptr); }

    // Moves the clock before updating, so the update already sees the new time, and then draws.
    void frame(double seconds = 1.0 / 30) {
        clock_ += seconds;
        map_->update();
        map_->glkViewDrawInRect(0, 320, 200);
    }
    // Scenes "S0".."S<n-1>" at different places, each with temperature or wind.
    void addScenes(int n) {
        // Even numbers get temperature and odd ones wind, so flying from scene 0 to scene 1 has to
        // change the layer.
        for (int i = 0; i < n; ++i)
            map_->sceneMgr()->createSceneAtViewRect(
                app::ViewRect{-170.0f + 40 * i, 40, 60, 30}, QString("S%1").arg(i),
                i % 2 ? app::scenetype::kWind : app::scenetype::kTemperature, {});
    }
    std::vector<QString> titles(const app::PluviSceneManager& manager) const {
        std::vector<QString> list;
        for (const app::PluviScenePtr& scene : manager.scenes())
            list.push_back(scene->title().value_or(QString()));
        return list;
    }

    screenstest::TempDefaults defaults_;
    double clock_ = 100.0;
    testsupport::FakeGlobeEngine* engine_ = nullptr;
    std::unique_ptr<app::MapViewController> map_;
    FakeTimer timer_;
    Panel panel_;
    // Declared last because it is built from the timer and the panel, and so is destroyed before
    // them.
    ScenePanelModel model_{timer_, panel_, screenstest::appStrings()};
};

TEST_F(ScenePanel, TheShowStartsAtSceneZeroFollowsATapAndWraps) {
    addScenes(3);
    // Before the first show the unsigned index is UINT_MAX, one step short of 0, where the show
    // then starts.
    EXPECT_EQ(model_.currentScenePlayed(), UINT_MAX);
    model_.btnPlayShowWasPressed();
    EXPECT_TRUE(model_.isPlaying());
    EXPECT_TRUE(timer_.active);
    EXPECT_EQ(timer_.interval, 10.0);
    EXPECT_EQ(panel_.shown, std::vector<int>{0});
    EXPECT_EQ(model_.selectedIndex(), 0);

    // A tap on scene 1 shows it and stops the show; the next show goes on from there.
    model_.didSelectItem(1);
    EXPECT_FALSE(model_.isPlaying());
    EXPECT_FALSE(timer_.active);
    // Play shows the following scene at once instead of waiting for an interval: after the tap on
    // 1 it shows 2, and the two steps then give 0 and 1.
    model_.btnPlayShowWasPressed();
    model_.playNextScene();  // the timer fires
    model_.playNextScene();
    EXPECT_EQ(panel_.shown, (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_EQ(model_.selectedIndex(), 1);

    // The play button again stops it.
    model_.btnPlayShowWasPressed();
    EXPECT_FALSE(model_.isPlaying());
    EXPECT_FALSE(timer_.active);
}

TEST_F(ScenePanel, WithoutScenesThePlayButtonDoesNothingAndAStepStopsTheShow) {
    model_.btnPlayShowWasPressed();
    EXPECT_FALSE(model_.isPlaying());
    EXPECT_EQ(timer_.starts, 0);
    EXPECT_FALSE(model_.areButtonsEnabled());

    addScenes(2);
    model_.btnPlayShowWasPressed();
    ASSERT_TRUE(model_.isPlaying());
    map_->sceneMgr()->scenes().clear();  // a playlist replaced them, say
    model_.playNextScene();
    EXPECT_FALSE(model_.isPlaying());
    EXPECT_FALSE(timer_.active);
    // The step after the clearing reported no scene; the 0 comes from the start of the show.
    EXPECT_EQ(panel_.shown, std::vector<int>{0});
}

TEST_F(ScenePanel, TouchesAndLayerChangesStopTheShowButItsOwnStepsDoNot) {
    addScenes(2);
    model_.btnPlayShowWasPressed();
    // A step flies to scene 1 and applies its layers when the flight is past 80 %.
    model_.playNextScene();
    // 300 frames of 1/30 second make 10 seconds of globe time, enough for the flight to end. The
    // fake timer does not fire meanwhile, so the selection stays at 1.
    for (int i = 0; i < 300; ++i) frame();
    EXPECT_TRUE(engine_->isWindEnabled());
    EXPECT_TRUE(model_.isPlaying());
    EXPECT_EQ(model_.selectedIndex(), 1);

    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"touch on the globe",
         [&] {
             map_->gestures().touchesBegan({100, 100});
         }},
        {"main layer", [&] { map_->layerSwitches().setTemperatureEnabled(true, 0); }},
    };
    for (const Case& c : cases) {
        // The case before has ended the show, so each one begins with a running show and a
        // selected scene.
        if (!model_.isPlaying()) model_.btnPlayShowWasPressed();
        ASSERT_TRUE(model_.selectedIndex().has_value()) << c.what;
        c.act();
        EXPECT_FALSE(model_.isPlaying()) << c.what;
        EXPECT_FALSE(timer_.active) << c.what;
        EXPECT_FALSE(model_.selectedIndex().has_value()) << c.what;
    }
}

TEST_F(ScenePanel, ANewSceneIsProposedWithTheNextNumberAndTakesTheLastIndex) {
    addScenes(4);
    // Four scenes exist, so the proposal counts on to 5. Asking for the name adds nothing yet.
    EXPECT_EQ(model_.didSelectAddItem(), "View #5");
    const int reloads = panel_.reloads;
    model_.addSceneWithTitle("Alps");
    frame();
    ASSERT_EQ(model_.sceneCount(), 5);
    EXPECT_EQ(model_.scene(4)->title(), QString("Alps"));
    EXPECT_GT(panel_.reloads, reloads);
    EXPECT_EQ(app::PluviSceneManager(*defaults_).scenes().size(), 5u);
}

TEST_F(ScenePanel, RefreshKeepsCountTitleAndPlaceAndTakesTheCurrentView) {
    addScenes(3);
    frame();
    engine_->viewRectFollowsRender = false;
    // View, screenshot and layer all differ from what scene 1 was made with, so the checks below
    // can tell a fresh capture from the old scene.
    engine_->viewRect = {10, 50, 20, -10};
    engine_->screenshot = {1, 1, {200, 10, 10, 255}};
    map_->layerSwitches().setPrecEnabled(true);
    model_.refreshRow(1);
    frame();
    ASSERT_EQ(model_.sceneCount(), 3);
    EXPECT_EQ(titles(*map_->sceneMgr()), (std::vector<QString>{"S0", "S1", "S2"}));
    const app::PluviScene& refreshed = *model_.scene(1);
    EXPECT_EQ(refreshed.viewRect(), app::ViewRect::fromGeoRect(engine_->viewRect));
    EXPECT_EQ(refreshed.dataType(), map_->layerSwitches().currentPluviSceneDataType());
    EXPECT_EQ(refreshed.image().pixel(0, 0), qRgba(200, 10, 10, 255));
    // Saved so.
    const app::PluviSceneManager restarted(*defaults_);
    ASSERT_EQ(restarted.scenes().size(), 3u);
    EXPECT_EQ(restarted.scenes()[1]->viewRect(), refreshed.viewRect());
}

TEST_F(ScenePanel, ARefreshWhoseSceneWentLeavesNoStrayScene) {
    addScenes(3);
    model_.refreshRow(2);
    // The refresh is still waiting for a frame when its row goes. Had the capture been added
    // regardless, a third title would show up in the list or in the saved copy.
    model_.deleteRow(2);  // before the capture's frame
    frame();
    EXPECT_EQ(titles(*map_->sceneMgr()), (std::vector<QString>{"S0", "S1"}));
    EXPECT_EQ(titles(app::PluviSceneManager(*defaults_)), (std::vector<QString>{"S0", "S1"}));
}

TEST_F(ScenePanel, DeletesMovesAndRenamesAreSavedAtOnce) {
    addScenes(4);
    model_.didSelectItem(3);
    model_.deleteRow(1);
    // Scene S3 was selected at index 3; with S1 gone it is at 2.
    EXPECT_EQ(model_.selectedIndex(), 2);  // the selection stays with its scene
    // A second manager, as after a crash and a new start, reads each edit.
    EXPECT_EQ(titles(app::PluviSceneManager(*defaults_)), (std::vector<QString>{"S0", "S2", "S3"}));
    model_.moveRow(0, 5);  // beyond the end: appended
    EXPECT_EQ(titles(app::PluviSceneManager(*defaults_)), (std::vector<QString>{"S2", "S3", "S0"}));
    // Takes S0 from the end back to the front, giving S0, S2, S3. The selected S3 went from 2 to 1
    // with the move before and is at 2 again now.
    model_.moveRow(2, 0);
    model_.renameRow(1, "Two");
    model_.deleteRow(7);  // no such row
    const std::vector<QString> expected{"S0", "Two", "S3"};
    EXPECT_EQ(titles(*map_->sceneMgr()), expected);
    EXPECT_EQ(model_.selectedIndex(), 2);
    EXPECT_EQ(titles(app::PluviSceneManager(*defaults_)), expected);
}

}  // namespace
