#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/globe/MapKeys.h"
#include "app/globe/MapViewController.h"
#include "app/scenes/PluviSceneManager.h"
#include "app/slider/HVSlider.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

using app::MapViewController;
using testsupport::FakeGlobeEngine;
namespace keys = app::mapkeys;

constexpr double kHour = 3600.0;

// A globe screen over a fake engine, fresh user defaults and a clock the test moves.
class MapView : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        slider_ = std::make_unique<app::HVSlider>();
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
    }

    MapViewController& load() {
        auto engine = std::make_unique<FakeGlobeEngine>();
        engine_ = engine.get();
        controller_ = std::make_unique<MapViewController>(*defaults_, [this] { return clock_; });
        controller_->setTimeSlider(slider_.get());
        controller_->viewDidLoad(std::move(engine));
        return *controller_;
    }

    // A partner on the second screen over a fake engine of its own (`engine`), mirroring this
    // screen.
    std::unique_ptr<MapViewController> mirror(FakeGlobeEngine*& engine) {
        auto partner = std::make_unique<MapViewController>(*defaults_, [this] { return clock_; });
        auto theirs = std::make_unique<FakeGlobeEngine>();
        engine = theirs.get();
        partner->viewDidLoad(std::move(theirs));
        controller_->setMirrored(partner.get());
        return partner;
    }

    // One frame of `seconds`.
    void frame(double seconds = 1.0 / 30) {
        clock_ += seconds;
        controller_->update();
        controller_->glkViewDrawInRect(0, 320, 200);
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    double clock_ = 1000.0;
    std::unique_ptr<app::HVSlider> slider_;
    FakeGlobeEngine* engine_ = nullptr;
    std::unique_ptr<MapViewController> controller_;
};

TEST_F(MapView, FirstStartTurnsOnTheDefaultLayersAndWritesTheFirstStartSettings) {
    MapViewController& c = load();
    const FakeGlobeEngine& e = *engine_;
    EXPECT_TRUE(e.isLightingEnabled() && e.is3DEnabled() && e.isWindSpeedEnabled() &&
                e.isCloudLayerLowEnabled() && e.isCloudLayerMediumEnabled() &&
                e.isCloudLayerHighEnabled() && e.isThunderStormEnabled());
    EXPECT_FALSE(e.isWindTemperatureEnabled() || e.isTemperatureOnWater());
    EXPECT_TRUE(e.isWindEnabled());
    EXPECT_EQ(defaults_->floatForKey(keys::kStateBorderAlpha), 0.5f);
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsFavouritesEnabled), true);
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsTemperatureOnLand), true);
    EXPECT_EQ(defaults_->floatIfPresent(keys::kUrbanLightIntensity), 1.0f);
    EXPECT_EQ(defaults_->integerIfPresent(keys::kClimateTemperatureViewType), 1);
    EXPECT_EQ(defaults_->integerIfPresent(keys::kClimateDataType), 0);
    EXPECT_EQ(c.currentScale(), 1.0f);
    EXPECT_EQ(c.currentOffset(), app::MapPoint{});
}

// Whatever the first start shows comes back at the next start: the keys a start and its quit
// write (the camera, the first-start values) switch no layer off.
TEST_F(MapView, AStartAfterANormalQuitShowsTheFirstStartsLayers) {
    load();
    frame();
    const app::LayerSwitches::EngineState first = controller_->layerSwitches().captureState();
    ASSERT_TRUE(engine_->isWindEnabled());
    controller_->applicationWillResignActive();  // the quit
    ASSERT_TRUE(defaults_->synchronize().ok());

    defaults_ =
        std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
    ASSERT_TRUE(defaults_->objectForKey(keys::kIsFavouritesEnabled).isValid());
    ASSERT_TRUE(defaults_->objectForKey(keys::kMapZoomScale).isValid());
    load();
    frame();
    EXPECT_EQ(controller_->layerSwitches().captureState(), first);
}

// A key read every frame that is gone (another instance's save, a reset) reads as the value
// the first start writes, never as off.
TEST_F(MapView, AbsentKeysReadAsTheirFirstStartValues) {
    load();
    frame();
    const float alpha = engine_->stateBorderAlpha, urban = engine_->urban;
    const bool labels = engine_->isHVPOIEnabled();
    for (const char* key :
         {keys::kStateBorderAlpha, keys::kUrbanLightIntensity, keys::kIsFavouritesEnabled})
        defaults_->removeObjectForKey(key);
    frame();
    EXPECT_EQ(engine_->stateBorderAlpha, alpha);
    EXPECT_EQ(engine_->urban, urban);
    EXPECT_EQ(engine_->isHVPOIEnabled(), labels);
    EXPECT_EQ(alpha, 0.5f);
    EXPECT_EQ(urban, 1.0f);
    EXPECT_TRUE(labels);
}

TEST_F(MapView, PlaybackPlaysOneDataHourPerSecond) {
    load();
    engine_->start = 1.7e9;
    engine_->end = engine_->start + 120 * kHour;
    controller_->setIsTimeIndexRunning(true);
    // Let the smoothed frame time settle at 1/30 s.
    for (int i = 0; i < 300; ++i) frame();
    slider_->setValue(0.25f);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_NEAR(slider_->value(), 0.25f + 1.0f / 120, 1e-5);

    // Twice as fast with playback speed 1; 200 times in the climate view.
    EXPECT_NEAR(MapViewController::playbackValue(0.25f, 1, false, 0, 120 * kHour, 1.0f / 30),
                0.25f + 2.0f / 3600, 1e-7);
    EXPECT_NEAR(MapViewController::playbackValue(0.25f, 0, true, 0, 120 * kHour, 1.0f / 30),
                0.25f + 200.0f / 3600, 1e-6);

    // At the end it starts over.
    slider_->setValue(1.0f);
    frame();
    EXPECT_EQ(slider_->value(), 0.0f);

    // Nothing moves while data are missing.
    slider_->setValue(0.5f);
    engine_->weatherDataAvailable = false;
    frame();
    EXPECT_EQ(slider_->value(), 0.5f);
    engine_->weatherDataAvailable = true;
    controller_->setIsTimeIndexRunning(false);
    frame();
    EXPECT_EQ(slider_->value(), 0.5f);
}

// While mirrored both screens play and both draw every frame, but they share the device's
// slider: it moves one data hour per second, by the device's screen, also while only the second
// screen, which shows the weather, has its data.
TEST_F(MapView, PlaybackWhileMirroredPlaysTheSharedSliderOnce) {
    load();
    FakeGlobeEngine* other = nullptr;
    std::unique_ptr<MapViewController> partner = mirror(other);
    ASSERT_EQ(partner->timeSlider(), slider_.get());
    for (FakeGlobeEngine* e : {engine_, other}) {
        e->start = 1.7e9;
        e->end = e->start + 120 * kHour;
    }
    controller_->setIsTimeIndexRunning(true);
    partner->setIsTimeIndexRunning(true);
    const auto bothFrame = [&] {
        frame();
        partner->update();
        partner->glkViewDrawInRect(0, 320, 200);
    };
    for (int i = 0; i < 300; ++i) bothFrame();  // the smoothed frame time settles
    for (const bool deviceHasData : {true, false}) {
        SCOPED_TRACE(deviceHasData ? "both have data" : "only the second screen has data");
        engine_->weatherDataAvailable = deviceHasData;
        slider_->setValue(0.25f);
        for (int i = 0; i < 30; ++i) bothFrame();
        EXPECT_NEAR(slider_->value(), 0.25f + 1.0f / 120, 1e-5);
    }
    // Without weather on the screen that shows it, nothing moves.
    other->weatherDataAvailable = false;
    engine_->weatherDataAvailable = true;
    slider_->setValue(0.5f);
    bothFrame();
    EXPECT_EQ(slider_->value(), 0.5f);
}

TEST_F(MapView, PlaybackOverAnEmptyWindowStaysPut) {
    load();
    engine_->start = engine_->end = 1.7e9;
    controller_->setIsTimeIndexRunning(true);
    slider_->setValue(0.4f);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(slider_->value(), 0.4f);
    EXPECT_EQ(MapViewController::playbackValue(0.4f, 0, false, 10, 5, 0.1f), 0.4f);
}

TEST_F(MapView, LongFramesCountAsATenthOfASecond) {
    load();
    for (int i = 0; i < 20; ++i) frame();
    const float before = controller_->smoothFrameDuration();
    frame(2.0);
    EXPECT_FLOAT_EQ(controller_->smoothFrameDuration(), before + (0.1f - before) * 0.1f);
    EXPECT_EQ(engine_->updates.back().deltaTime, controller_->smoothFrameDuration());
    EXPECT_EQ(MapViewController::smoothedFrameDuration(0.0f, 1.0),
              float(0.0 + double(0.1f) * double(0.1f)));
}

TEST_F(MapView, DateChangesAreSignificantPastSixtySeconds) {
    load();
    struct Case {
        double step;
        bool significant;
    } cases[] = {{60.9, false}, {61.0, true}, {-61.0, true}, {-60.9, false}, {0.0, false}};
    for (const Case& c : cases) {
        const double base = controller_->lastDateTimeAsInterval();
        engine_->date = base + c.step;
        frame();
        EXPECT_EQ(controller_->didDateTimeChangeSignificantly(), c.significant) << c.step;
        EXPECT_EQ(controller_->lastDateTimeAsInterval(), c.significant ? base + c.step : base);
    }
}

TEST_F(MapView, DisplaySettingsArePushedEveryFrame) {
    load();
    frame();
    EXPECT_FLOAT_EQ(engine_->ambient, 0.2f);  // absent
    defaults_->setFloat(0.0f, keys::kAmbientLightIntensity);
    frame();
    EXPECT_EQ(engine_->ambient, 0.0f);
    defaults_->setFloat(0.7f, keys::kUrbanLightIntensity);
    defaults_->setBool(true, keys::kIsWindSpeedAbsolute);
    defaults_->setBool(false, keys::kIsFavouritesEnabled);
    frame();
    EXPECT_EQ(engine_->urban, 0.7f);
    EXPECT_TRUE(engine_->isWindSpeedAbsolute());
    EXPECT_FALSE(engine_->isHVPOIEnabled());

    struct Case {
        double interval;
        int speed;
        float scale;
    } cases[] = {
        {0, 0, 1.0f / 6}, {3 * kHour, 0, 1.0f / 3}, {kHour, 2, 3.0f}, {-kHour, 1, 2.0f / 6}};
    for (const Case& c : cases) {
        engine_->interval = c.interval;
        defaults_->setInteger(c.speed, keys::kPlaybackSpeed);
        frame();
        EXPECT_FLOAT_EQ(engine_->windSpeedAbsoluteScale, c.scale) << c.interval;
    }
}

// A settings file damaged or edited by hand: a display setting outside the quick settings'
// range reads as the range's nearer end, one that is no number as its first-start value, both
// from the file at the start and every frame. The playback then still moves forward, at most
// 12 hours a second; an ordinary value reads as stored.
TEST_F(MapView, StoredDisplaySettingsOutsideTheirRangesReadAsTheNearerEnd) {
    struct Case {
        const char* key;
        const char* stored;  // the plist element
        float read;          // what reaches the engine (the wind scale for the speed)
    } cases[] = {
        {keys::kPlaybackSpeed, "<integer>2147483647</integer>", 12.0f / 6},
        {keys::kPlaybackSpeed, "<integer>4294967301</integer>", 12.0f / 6},
        {keys::kPlaybackSpeed, "<integer>-100</integer>", 1.0f / 6},
        {keys::kPlaybackSpeed, "<real>1e20</real>", 1.0f / 6},
        {keys::kPlaybackSpeed, "<integer>3</integer>", 4.0f / 6},
        {keys::kAmbientLightIntensity, "<real>nan</real>", 0.2f},
        {keys::kAmbientLightIntensity, "<real>1e20</real>", 1.0f},
        {keys::kAmbientLightIntensity, "<real>-3</real>", 0.0f},
        {keys::kAmbientLightIntensity, "<real>0.7</real>", 0.7f},
        {keys::kUrbanLightIntensity, "<real>-inf</real>", 1.0f},
        {keys::kUrbanLightIntensity, "<integer>7</integer>", 2.0f},
        {keys::kUrbanLightIntensity, "<real>1.5</real>", 1.5f},
        {keys::kStateBorderAlpha, "<real>nan</real>", 0.5f},
        {keys::kStateBorderAlpha, "<real>-1</real>", 0.0f},
        {keys::kStateBorderAlpha, "<real>0.25</real>", 0.25f},
    };
    const QString path = dir_.filePath("stored.plist");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                              "<dict><key>") +
                   c.key + "</key>" + c.stored + "</dict></plist>\n");
        file.close();
        controller_.reset();
        defaults_ = std::make_unique<platform::UserDefaults>(path.toStdString());
        ASSERT_TRUE(defaults_->objectForKey(c.key).isValid());  // the file was read
        load();
        engine_->start = 1.7e9;
        engine_->end = engine_->start + 120 * kHour;
        controller_->setIsTimeIndexRunning(true);
        for (int i = 0; i < 300; ++i) frame();  // the smoothed frame time settles at 1/30 s
        const std::string key = c.key;
        const float read = key == keys::kPlaybackSpeed         ? engine_->windSpeedAbsoluteScale
                           : key == keys::kStateBorderAlpha    ? engine_->stateBorderAlpha
                           : key == keys::kUrbanLightIntensity ? engine_->urban
                                                               : engine_->ambient;
        EXPECT_FLOAT_EQ(read, c.read);
        if (key != keys::kPlaybackSpeed) continue;
        // A second of playback shows as many hours of the 120 as the speed's scale says.
        slider_->setValue(0.25f);
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_NEAR(slider_->value(), 0.25f + c.read * 6 / 120, 1e-4);
    }
}

TEST_F(MapView, CombiningLayersEndingTellsThePanel) {
    struct Panel : app::GlobeLayerPanel {
        int cleared = 0;
        void selectedDataChanged() override {}
        void updateLayers() override {}
        void clearMultiSelectionIfNecessary() override { ++cleared; }
    } panel;
    load();
    controller_->setLayerViewController(&panel);
    defaults_->setBool(true, keys::kCombineLayers);
    frame();
    frame();
    EXPECT_TRUE(controller_->combineLayers());
    EXPECT_EQ(panel.cleared, 0);
    defaults_->setBool(false, keys::kCombineLayers);
    frame();
    frame();
    EXPECT_EQ(panel.cleared, 1);
}

// The connection screen covers the globe only while it has no world to show, saying the
// connection failed only when the service is lost, and that the service failed when it refuses
// the catalogue; once the world shows, issues and a lost service show the issue button over the
// globe.
TEST_F(MapView, ConnectionStateFollowsTheEngine) {
    load();
    struct Case {
        bool visible;
        int status;
        int screen;
        bool buttonHidden;
    } cases[] = {{true, 4, 3, true},   {true, 2, 3, false},  {true, 1, 3, true},
                 {true, 3, 3, false},  {false, 3, 2, false}, {false, 4, 1, false},
                 {true, 2, 3, false},  {false, 1, 1, false},  // the button keeps its state
                 {false, 5, 4, false}, {true, 5, 3, true}};
    for (const Case& c : cases) {
        engine_->worldVisible = c.visible;
        engine_->status = c.status;
        frame();
        EXPECT_EQ(controller_->connectionScreenStatus(), c.screen) << c.visible << c.status;
        EXPECT_EQ(controller_->isConnectionIssueButtonHidden(), c.buttonHidden)
            << c.visible << c.status;
    }
    engine_->weatherDataAvailable = false;
    frame();
    EXPECT_TRUE(controller_->isNetworkActivityIndicatorVisible());
}

TEST_F(MapView, DelayedBlocksRunAfterTheirCount) {
    load();
    for (int n : {0, 2}) {
        int ran = 0, draws = 0;
        controller_->performBlockAfterNextUpdateCount(n, [&] { ran = draws; });
        while (draws < 5) {
            ++draws;
            frame();
        }
        EXPECT_EQ(ran, n + 1) << n;
    }
}

TEST_F(MapView, CapturesReadBackAtTheirSize) {
    load();
    engine_->viewRect = {-20, 60, 50, -30};
    controller_->setScreenScale(2.0f);
    engine_->screenshot = {1, 1, {10, 20, 30, 255}};
    QImage scene, shot;
    int calls = 0;
    controller_->captureSceneWithTitle("Alps", [&](const QImage& image) {
        scene = image;
        ++calls;
    });
    frame();
    ASSERT_EQ(engine_->screenshotsArmed, std::vector<bool>{false});
    ASSERT_EQ(engine_->screenshotSizes.size(), 1u);
    EXPECT_EQ(engine_->screenshotSizes[0], std::make_pair(128, 128));
    EXPECT_EQ(scene.pixel(0, 0), qRgba(10, 20, 30, 255));
    // The scene is stored with the view, the layers' mask and the thumbnail.
    ASSERT_EQ(controller_->sceneMgr()->scenes().size(), 1u);
    const app::PluviScene& stored = *controller_->sceneMgr()->scenes()[0];
    EXPECT_EQ(stored.title(), QString("Alps"));
    EXPECT_EQ(stored.dataType(), controller_->layerSwitches().currentPluviSceneDataType());
    EXPECT_NE(stored.dataType(), 0);
    EXPECT_EQ(stored.viewRect(), app::ViewRect::fromGeoRect(engine_->viewRect));
    EXPECT_EQ(stored.image().pixel(0, 0), qRgba(10, 20, 30, 255));
    EXPECT_EQ(app::PluviSceneManager(*defaults_).scenes().size(), 1u);  // saved

    // A plain screenshot at the view's size, with the details; a missing read-back gives a
    // null image, and the handler runs once.
    engine_->screenshot = {};
    controller_->captureScreenshotWithCompletionHandler([&](const QImage& image) {
        shot = image;
        ++calls;
    });
    frame();
    frame();
    EXPECT_EQ(engine_->screenshotsArmed, (std::vector<bool>{false, true}));
    EXPECT_EQ(engine_->screenshotSizes.back(), std::make_pair(640, 400));
    EXPECT_TRUE(shot.isNull());
    EXPECT_EQ(calls, 2);
}

// Captures asked before the frame that serves them wait their turn, one a draw in the order
// asked: a screenshot asked while a scene's capture waits neither drops the scene nor its
// completion, and each is read back at its own size.
TEST_F(MapView, CapturesAskedBeforeTheirFrameAreEachServedInTurn) {
    load();
    engine_->screenshot = {1, 1, {10, 20, 30, 255}};
    std::vector<std::string> served;
    controller_->captureSceneWithTitle("Alps", [&](const QImage& image) {
        served.push_back("Alps " + std::to_string(image.width()));
    });
    controller_->captureScreenshotWithCompletionHandler(
        [&](const QImage&) { served.push_back("screenshot"); });
    controller_->captureSceneWithTitle("Andes", [&](const QImage&) { served.push_back("Andes"); });
    EXPECT_TRUE(controller_->needsDraw(320, 200));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(served, (std::vector<std::string>{"Alps 1", "screenshot", "Andes"}));
    EXPECT_EQ(engine_->screenshotsArmed, (std::vector<bool>{false, true, false}));
    ASSERT_EQ(engine_->screenshotSizes.size(), 3u);
    EXPECT_EQ(engine_->screenshotSizes[0], std::make_pair(64, 64));
    EXPECT_EQ(engine_->screenshotSizes[1], std::make_pair(320, 200));
    EXPECT_EQ(engine_->screenshotSizes[2], std::make_pair(64, 64));
    ASSERT_EQ(controller_->sceneMgr()->scenes().size(), 2u);
    EXPECT_EQ(controller_->sceneMgr()->scenes()[0]->title(), QString("Alps"));
    EXPECT_EQ(controller_->sceneMgr()->scenes()[1]->title(), QString("Andes"));
    // Served once: later frames arm nothing.
    frame();
    EXPECT_EQ(served.size(), 3u);
    EXPECT_EQ(engine_->screenshotsArmed.size(), 3u);
}

TEST_F(MapView, DrawHandsTheCameraAndTheSliderToTheEngine) {
    load();
    engine_->status = 1;
    controller_->setCurrentScale(0.5f);
    controller_->setCurrentOffset({3, 4});
    controller_->setTopBorderHeight(20);
    controller_->setBottomBorderHeight(50);
    slider_->setValue(0.75f);
    frame();
    const auto& r = engine_->renders.back();
    EXPECT_EQ(r.timeIndex, 0.75f);
    EXPECT_EQ(std::make_pair(r.width, r.height), std::make_pair(320, 200));
    EXPECT_EQ(r.scale, 0.5f);
    EXPECT_FALSE(r.allowDetailData);  // a globe zoomed out
    EXPECT_EQ(engine_->topBorder, 20.0f);
    EXPECT_EQ(engine_->bottomBorder, 150.0f);
    engine_->setIs3DEnabled(false);
    frame();
    EXPECT_TRUE(engine_->renders.back().allowDetailData);

    // The slider's range comes from a connected engine only.
    engine_->start = 1.7e9;
    engine_->end = 1.7e9 + 48 * kHour;
    engine_->status = 1;
    frame();
    EXPECT_FALSE(slider_->annotationsView()->startDate());
    engine_->status = 4;
    frame();
    EXPECT_EQ(slider_->annotationsView()->startDate(), 1.7e9);
    EXPECT_EQ(slider_->annotationsView()->endDate(), 1.7e9 + 48 * kHour);
}

// The frame loop skips the draw step while neither the engine nor the screen can show anything
// new. The camera steps inside the draw step, so a fling or a flight that has not moved it yet
// must still draw.
TEST_F(MapView, TheDrawStepIsSkippedOnlyWhileNothingOnScreenCanChange) {
    load();
    engine_->status = 1;
    engine_->viewRectFollowsRender = true;
    controller_->setCurrentScale(2.0f);
    slider_->setValue(0.25f);
    // Runs frames until the screen stops asking for a draw with a still engine.
    auto settle = [&] {
        engine_->drawNeeded = false;
        for (int n = 0; n < 600 && controller_->needsDraw(320, 200); ++n) frame();
        controller_->update();
        return !controller_->needsDraw(320, 200);
    };
    ASSERT_TRUE(settle());
    const auto& asked = engine_->drawQuestions.back();
    EXPECT_EQ(asked.timeIndex, 0.25f);
    EXPECT_EQ(std::make_pair(asked.width, asked.height), std::make_pair(320, 200));
    EXPECT_EQ(asked.scale, controller_->currentScale());
    EXPECT_EQ(asked.offsetX, controller_->currentOffset().x);
    EXPECT_EQ(asked.offsetY, controller_->currentOffset().y);
    EXPECT_TRUE(asked.allowDetailData);

    const std::pair<const char*, std::function<void()>> changes[] = {
        {"the engine", [&] { engine_->drawNeeded = true; }},
        {"a fling",
         [&] {
             controller_->camera().setPanVelocity({400, 0});
         }},
        {"a flight", [&] { controller_->centerOnCoordinateLong(60, 10, 0.5f); }},
        {"a bar", [&] { controller_->setTopBorderHeight(30); }},
        {"a capture",
         [&] { controller_->captureScreenshotWithCompletionHandler([](const QImage&) {}); }},
        {"a waiting block", [&] { controller_->performBlockAfterNextUpdateCount(0, [] {}); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_TRUE(controller_->needsDraw(320, 200)) << what;
        frame();
        ASSERT_TRUE(settle()) << what;
    }
}

// Behind a modal screen the frame loop keeps its update step (data come in, playback keeps its
// pace by the clock), and the globe stays there: while the screen in front loads its page the
// draws wait (up to a bound, for a page that hangs); until the globe has drawn all of its view
// with the shown time's weather (or knows that weather missing) it draws as without the screen,
// and so does a flight; then only what is new draws, once a second at most. What waits for a
// frame (a capture, a block) always draws, and once the screen goes every change draws again.
TEST_F(MapView, BehindAModalScreenTheGlobeDrawsWhatItNeedsAndLeavesALoadingPageAlone) {
    // The rule's numbers, stated here rather than read from the controller, so that a change
    // of any of them shows: a loading page holds the draws for 5 s at most; an incomplete
    // globe then draws at the full rate for 10 s, and after that once a second.
    constexpr double kHold = 5.0, kFullRate = 10.0;
    load();
    engine_->start = 1.7e9;
    engine_->end = engine_->start + 120 * kHour;
    controller_->setIsTimeIndexRunning(true);
    // The loop as the view runs it: the update step every tick, the draw step when asked for.
    auto tick = [&] {
        clock_ += 1.0 / 30;
        controller_->update();
        if (controller_->needsDraw(320, 200)) controller_->glkViewDrawInRect(0, 320, 200);
    };
    // Draws and update steps over `seconds`.
    auto ticksOver = [&](double seconds) {
        const size_t renders = engine_->renders.size(), updates = engine_->updates.size();
        for (int i = 0; i < int(std::lround(seconds * 30)); ++i) tick();
        return std::pair{engine_->renders.size() - renders, engine_->updates.size() - updates};
    };
    // The smoothed frame time settles at 1/30 s; the engine's wind keeps moving (it asks for
    // every draw).
    engine_->drawNeeded = true;
    for (int i = 0; i < 300; ++i) tick();

    // A start behind a sheet that loads its page: the world not yet shown.
    engine_->worldVisible = false;
    controller_->setIsBehindModalScreen(true);
    controller_->setIsModalScreenLoading(true);
    EXPECT_TRUE(controller_->isBehindModalScreen());
    slider_->setValue(0.25f);
    auto [draws, updates] = ticksOver(kHold - 0.5);
    EXPECT_EQ(draws, 0u) << "the page in front has the main thread";
    EXPECT_EQ(updates, 135u);
    EXPECT_NEAR(engine_->updates.back().deltaTime, 1.0f / 30, 1e-4);
    EXPECT_NEAR(slider_->value(), 0.25f + 4.5f / 120, 1e-4);
    // A page that hangs holds the globe no longer: from then on the globe, still incomplete,
    // has its 10 s of the full rate, and then draws once a second while the page goes on
    // loading.
    std::tie(draws, updates) = ticksOver(1.0);
    EXPECT_GE(draws, 10u);
    EXPECT_LE(draws, 16u);
    std::tie(draws, updates) = ticksOver(kHold + kFullRate - 5.6);
    EXPECT_EQ(draws, updates) << "the full rate until 15 s after the page began to load";
    ticksOver(0.1);
    std::tie(draws, updates) = ticksOver(5.0);
    EXPECT_GE(draws, 4u) << "once a second while the page still loads";
    EXPECT_LE(draws, 5u);
    controller_->setIsModalScreenLoading(false);
    // The globe complete: all there, drawn once more.
    const auto complete = [&] {
        engine_->worldVisible = engine_->tilesIn = engine_->weatherDataAvailable = true;
        for (int i = 0; i < 60 && !controller_->drewCompleteFrame(); ++i) tick();
        return controller_->drewCompleteFrame();
    };
    // While anything of the view is missing it draws every tick the engine asks (its draws ask
    // for what is missing), for a while: what stays missing (a tile that failed, a map that
    // hangs) is asked for once a second from then on, whether anything came or not. The while
    // counts from the sheet's opening or from the end of its page's load.
    const struct {
        const char* missing;
        bool worldVisible, tilesIn, weather;
    } incomplete[] = {
        {"the world", false, false, false},
        {"tiles of the view", true, false, true},
        {"the shown time's weather", true, true, false},
    };
    for (const auto& c : incomplete) {
        ASSERT_TRUE(complete()) << c.missing;
        engine_->worldVisible = c.worldVisible;
        engine_->tilesIn = c.tilesIn;
        engine_->weatherDataAvailable = c.weather;
        controller_->setIsModalScreenLoading(true);  // the sheet's next page
        controller_->setIsModalScreenLoading(false);
        ticksOver(1.2);  // the next draw finds it missing
        EXPECT_FALSE(controller_->drewCompleteFrame()) << c.missing;
        engine_->newContent = false;  // nothing comes any more
        std::tie(draws, updates) = ticksOver(1.0);
        EXPECT_EQ(draws, 30u) << c.missing;
        std::tie(draws, updates) = ticksOver(kFullRate - 2.3);
        EXPECT_EQ(draws, updates) << c.missing << ": the full rate for 10 s";
        ticksOver(0.1);
        std::tie(draws, updates) = ticksOver(5.0);
        EXPECT_GE(draws, 4u) << c.missing;
        EXPECT_LE(draws, 5u) << c.missing;
        EXPECT_EQ(updates, 150u) << c.missing;
        engine_->newContent = true;
    }
    // A sheet opened again gives a view that lacks something its full-rate while anew.
    engine_->tilesIn = false;
    controller_->setIsBehindModalScreen(false);
    ticksOver(0.5);
    controller_->setIsBehindModalScreen(true);
    std::tie(draws, updates) = ticksOver(1.0);
    EXPECT_EQ(draws, 30u);
    std::tie(draws, updates) = ticksOver(kFullRate - 1.1);
    EXPECT_EQ(draws, updates);
    ticksOver(0.1);
    std::tie(draws, updates) = ticksOver(3.0);
    EXPECT_GE(draws, 2u);
    EXPECT_LE(draws, 3u);
    ASSERT_TRUE(complete());
    // Now what only moves (the wind's streaks) draws no more; what is new draws once a second.
    engine_->newContent = false;
    std::tie(draws, updates) = ticksOver(3.0);
    EXPECT_EQ(draws, 0u);
    engine_->newContent = true;
    std::tie(draws, updates) = ticksOver(3.0);
    EXPECT_GE(draws, 2u);
    EXPECT_LE(draws, 3u);
    // A flight the app starts (a scene, a link) is drawn to its end.
    engine_->viewRectFollowsRender = true;
    controller_->centerOnCoordinateLong(-20, 40, 0.5f);
    std::tie(draws, updates) = ticksOver(0.5);
    EXPECT_EQ(draws, 15u);
    for (int i = 0; i < 600 && controller_->camera().isViewRectAnimated(); ++i) tick();
    EXPECT_FALSE(controller_->camera().isViewRectAnimated());
    tick();
    engine_->newContent = false;
    std::tie(draws, updates) = ticksOver(2.0);
    EXPECT_EQ(draws, 0u);

    const std::pair<const char*, std::function<void()>> waiting[] = {
        {"a capture",
         [&] { controller_->captureScreenshotWithCompletionHandler([](const QImage&) {}); }},
        {"a waiting block", [&] { controller_->performBlockAfterNextUpdateCount(0, [] {}); }},
    };
    for (const bool loading : {false, true}) {
        controller_->setIsModalScreenLoading(loading);
        for (const auto& [what, wait] : waiting) {
            const size_t before = engine_->renders.size();
            wait();
            EXPECT_TRUE(controller_->needsDraw(320, 200)) << what;
            tick();
            EXPECT_EQ(engine_->renders.size(), before + 1) << what;
            EXPECT_FALSE(controller_->needsDraw(320, 200)) << what;
        }
    }

    controller_->setIsModalScreenLoading(false);
    controller_->setIsBehindModalScreen(false);
    EXPECT_TRUE(controller_->needsDraw(320, 200));
    std::tie(draws, updates) = ticksOver(1.0);
    EXPECT_EQ(draws, 30u);
}

TEST_F(MapView, BenchmarkLabelsShowTheFrameRate) {
    QLabel fps, traffic, altitude, timestamp;
    load();
    controller_->setLabels(&timestamp, &fps, &traffic, &altitude);
    frame();
    EXPECT_FALSE(controller_->areBenchmarkLabelsVisible());
    defaults_->setBool(true, keys::kIsBenchmarkEnabled);
    for (int i = 0; i < 200; ++i) frame(0.04);
    EXPECT_TRUE(controller_->areBenchmarkLabelsVisible());
    EXPECT_EQ(fps.text(), "FPS: 25");
    EXPECT_TRUE(traffic.text().startsWith("Traffic: ")) << traffic.text().toStdString();
    controller_->setInterfaceOrientation(1);
    frame(0.04);
    EXPECT_EQ(fps.text(), "25");
    EXPECT_TRUE(traffic.text().endsWith(" KB"));
    EXPECT_EQ(MapViewController::framesPerSecond(0.0f), 0);
    EXPECT_EQ(MapViewController::framesPerSecond(-1.0f), 0);

    engine_->heightInMeters = 1500;
    frame();
    EXPECT_EQ(altitude.text(), controller_->altitudeText());
    EXPECT_TRUE(altitude.text().contains("1")) << altitude.text().toStdString();
    EXPECT_FALSE(timestamp.text().isEmpty());
}

// Becoming active asks the engine, in the next update, whether its data service is stale; when
// it was (the engine renews it), what reads the old service is told, once.
TEST_F(MapView, BecomingActiveChecksTheConnectionInTheNextUpdate) {
    load();
    int renewed = 0;
    controller_->setConnectionRenewed([&] { ++renewed; });
    frame();
    EXPECT_EQ(engine_->validations, 0);  // only on becoming active
    struct Case {
        bool valid;
        int renewals;
    } cases[] = {{true, 0}, {false, 1}, {true, 1}};
    int validations = 0;
    for (const Case& c : cases) {
        engine_->connectionValid = c.valid;
        controller_->applicationDidBecomeActive();
        EXPECT_EQ(engine_->validations, validations) << "not before the update";
        frame();
        frame();
        EXPECT_EQ(engine_->validations, ++validations);
        EXPECT_EQ(renewed, c.renewals);
    }
}

// The time stamp is the full date and the short time, without seconds in any locale, and the
// zone it is told in: the computer's, which the top bar's clock of a place need not share.
TEST_F(MapView, TimeStampHasAShortTimeAndItsZone) {
    const QLocale before;
    QLocale::setDefault(QLocale::c());  // whose own short format has seconds
    load();
    const QDateTime local(QDate(2026, 6, 10), QTime(6, 30), QTimeZone::systemTimeZone());
    engine_->date = local.toSecsSinceEpoch();
    frame();
    EXPECT_EQ(controller_->timestampText(),
              QLocale::c().toString(local.date(), QLocale::LongFormat) + " 06:30 " +
                  local.timeZoneAbbreviation());
    EXPECT_FALSE(local.timeZoneAbbreviation().isEmpty());
    QLocale::setDefault(before);
}

TEST_F(MapView, ShutDownScreenDoesNothing) {
    load();
    controller_->shutdown();
    EXPECT_EQ(controller_->earthController(), nullptr);
    frame();
    controller_->applicationDidBecomeActive();
    EXPECT_EQ(controller_->dateTime(), 0.0);
}

// A new GL context for a screen that lives on: only the engine is new. The camera stays where
// the user left it (not where the defaults say), and the new engine gets the old one's layers.
TEST_F(MapView, ANewContextKeepsTheCameraAndTheLayers) {
    load();
    controller_->setCurrentScale(5.0f);
    controller_->setCurrentOffset({30, -12});
    controller_->setScreenScale(2.0f);
    engine_->setIsTemperatureEnabled(true);
    engine_->setIsWindEnabled(false);
    engine_->setTemperatureViewType(4);
    defaults_->setFloat(1.0f, keys::kMapZoomScale);
    defaults_->removeObjectForKey(keys::kIsFavouritesEnabled);  // would be a first start

    controller_->contextWillBeDestroyed();
    EXPECT_EQ(controller_->earthController(), nullptr);
    frame();  // draws nothing in between

    auto fresh = std::make_unique<FakeGlobeEngine>();
    FakeGlobeEngine* e = fresh.get();
    controller_->viewDidLoad(std::move(fresh));
    EXPECT_EQ(controller_->earthController(), e);
    EXPECT_EQ(controller_->currentScale(), 5.0f);
    EXPECT_EQ(controller_->currentOffset(), (app::MapPoint{30, -12}));
    EXPECT_TRUE(e->isTemperatureEnabled());
    EXPECT_FALSE(e->isWindEnabled());  // no first start again
    EXPECT_TRUE(e->isLightingEnabled());
    EXPECT_EQ(e->temperatureViewType(), 4);
    EXPECT_EQ(e->targetScreenScale, 2.0f);
    EXPECT_FALSE(defaults_->objectForKey(keys::kIsFavouritesEnabled).isValid());
    engine_ = e;
    frame();
    EXPECT_EQ(e->renders.back().scale, 5.0f);

    // After a shutdown the next engine is a set-up from scratch.
    controller_->shutdown();
    controller_->viewDidLoad(std::make_unique<FakeGlobeEngine>());
    EXPECT_EQ(controller_->currentScale(), 1.0f);
}

// The scale reaches the engine at once and sets the size of the insets in the engine's pixels.
TEST_F(MapView, ScreenScaleChangesReachTheEngine) {
    load();
    controller_->setScreenScale(1.0f);
    controller_->setTopBorderHeight(10);
    controller_->setBottomBorderHeight(40);
    frame();
    EXPECT_EQ(engine_->targetScreenScale, 1.0f);
    EXPECT_EQ(engine_->topBorder, 10.0f);
    controller_->setScreenScale(2.0f);
    EXPECT_EQ(engine_->targetScreenScale, 2.0f);
    frame();
    EXPECT_EQ(engine_->topBorder, 20.0f);
    EXPECT_EQ(engine_->bottomBorder, 2.0f * (200 - 40));
}

// With a partner on the second screen, captures and delayed blocks are served there.
TEST_F(MapView, RequestsGoToTheMirroredPartner) {
    load();
    FakeGlobeEngine* mine = engine_;
    FakeGlobeEngine* other = nullptr;
    std::unique_ptr<MapViewController> partner = mirror(other);
    EXPECT_EQ(controller_->mirrored(), partner.get());

    int shots = 0, blocks = 0;
    controller_->captureScreenshotWithCompletionHandler([&](const QImage&) { ++shots; });
    controller_->performBlockAfterNextUpdateCount(0, [&] { ++blocks; });
    frame();
    EXPECT_TRUE(mine->screenshotsArmed.empty());
    EXPECT_EQ(shots, 0);
    EXPECT_EQ(blocks, 0);
    partner->glkViewDrawInRect(0, 320, 200);
    EXPECT_EQ(other->screenshotsArmed, std::vector<bool>{true});
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(blocks, 1);

    // A partner that goes away unlinks itself; requests are this screen's own again.
    partner.reset();
    EXPECT_EQ(controller_->mirrored(), nullptr);
    controller_->captureSceneWithTitle("Alps", [&](const QImage&) { ++shots; });
    frame();
    EXPECT_EQ(mine->screenshotsArmed, std::vector<bool>{false});
    EXPECT_EQ(shots, 2);
}

TEST_F(MapView, LegendsAndRangesComeFromTheEngine) {
    MapViewController bare(*defaults_);
    EXPECT_TRUE(bare.getDataColorImages().empty());
    EXPECT_EQ(bare.getCurrentViewRect().width, 0.0);
    EXPECT_FALSE(bare.getCurrentViewRect().isNull());  // the zero rectangle without an engine
    float low = -1, high = -1;
    bare.getDataMinHeight(&low, &high);
    EXPECT_EQ(low, -1);

    load();
    engine_->legends = {HVLegendEntry{"temp", {}, -40.0f, 50.0f}};
    engine_->viewRect = {-20, 60, 50, -30};
    engine_->heightInMetersStart = 100;
    engine_->heightInMetersEnd = 12000;
    const std::vector<HVLegendEntry> legends = controller_->getDataColorImages();
    ASSERT_EQ(legends.size(), 1u);  // no storms are shown
    EXPECT_EQ(legends[0].prm, "temp");
    EXPECT_EQ(controller_->getCurrentViewRect().x, -20.0);
    controller_->getDataMinHeight(&low, &high);
    EXPECT_EQ(low, 100.0f);
    EXPECT_EQ(high, 12000.0f);
}

// One scene manager for the screens that show the same globe; going inactive saves it.
TEST_F(MapView, ScreensOfOneGlobeShareTheirSceneManager) {
    load();
    const std::shared_ptr<app::PluviSceneManager> manager = controller_->sceneMgr();
    ASSERT_NE(manager, nullptr);
    MapViewController partner(*defaults_);
    partner.setSceneMgr(manager);
    partner.viewDidLoad(std::make_unique<FakeGlobeEngine>());
    EXPECT_EQ(partner.sceneMgr(), manager);

    EXPECT_FALSE(
        defaults_->objectForKey(app::scenemanagerkeys::kPluviSceneManagerScenes).isValid());
    manager->createSceneAtViewRect({-10, 50, 40, -30}, "Alps", 0, {});
    defaults_->removeObjectForKey(app::scenemanagerkeys::kPluviSceneManagerScenes);
    controller_->applicationWillResignActive();
    EXPECT_TRUE(defaults_->objectForKey(app::scenemanagerkeys::kPluviSceneManagerScenes).isValid());
    EXPECT_EQ(app::PluviSceneManager(*defaults_).scenes().size(), 1u);
}

}  // namespace
