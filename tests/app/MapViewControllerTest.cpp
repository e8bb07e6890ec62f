#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>

#include "app/HVSlider.h"
#include "app/MapViewController.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeGlobeEngine.h"

namespace {

using app::MapViewController;
using apptest::FakeGlobeEngine;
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
    EXPECT_TRUE(e.lighting && e.is3D && e.windSpeed && e.cloudLow && e.cloudMedium && e.cloudHigh &&
                e.thunderStorm);
    EXPECT_FALSE(e.windTemperature || e.temperatureOnWater);
    EXPECT_TRUE(e.wind);
    EXPECT_EQ(defaults_->floatForKey(keys::kStateBorderAlpha), 0.5f);
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsFavouritesEnabled), true);
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsTemperatureOnLand), true);
    EXPECT_EQ(defaults_->floatIfPresent(keys::kUrbanLightIntensity), 1.0f);
    EXPECT_EQ(defaults_->integerIfPresent(keys::kClimateTemperatureViewType), 1);
    EXPECT_EQ(defaults_->integerIfPresent(keys::kClimateDataType), 0);
    EXPECT_EQ(c.currentScale(), 1.0f);
    EXPECT_EQ(c.currentOffset(), app::MapPoint{});
}

TEST_F(MapView, LaterStartsKeepTheUsersChoices) {
    defaults_->setBool(false, keys::kIsFavouritesEnabled);
    defaults_->setBool(false, keys::kIsTemperatureOnLand);
    defaults_->setBool(false, keys::kIsLightingEnabled);
    defaults_->setBool(true, keys::kIsTemperatureOnWater);
    defaults_->setFloat(0.3f, keys::kUrbanLightIntensity);
    defaults_->setInteger(2, keys::kClimateDataType);
    load();
    EXPECT_FALSE(engine_->lighting);
    EXPECT_TRUE(engine_->temperatureOnWater);
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsFavouritesEnabled), false);
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsTemperatureOnLand), false);
    EXPECT_EQ(defaults_->floatIfPresent(keys::kUrbanLightIntensity), 0.3f);
    EXPECT_EQ(defaults_->integerIfPresent(keys::kClimateDataType), 2);
}

// Whatever the first start shows comes back at the next start: the keys a start and its quit
// write (the camera, the first-start values) switch no layer off.
TEST_F(MapView, AStartAfterANormalQuitShowsTheFirstStartsLayers) {
    auto layers = [](const FakeGlobeEngine& e) {
        return std::vector<bool>{
            e.wind,        e.lighting,  e.is3D,         e.windSpeed,       e.cloudLow,
            e.cloudMedium, e.cloudHigh, e.thunderStorm, e.windTemperature, e.temperatureOnWater};
    };
    load();
    frame();
    const std::vector<bool> first = layers(*engine_);
    const bool firstLabels = engine_->hvPOI;
    ASSERT_TRUE(engine_->wind);
    controller_->applicationWillResignActive();  // the quit
    ASSERT_TRUE(defaults_->synchronize().ok());

    defaults_ =
        std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
    ASSERT_TRUE(defaults_->objectForKey(keys::kIsFavouritesEnabled).isValid());
    ASSERT_TRUE(defaults_->objectForKey(keys::kMapZoomScale).isValid());
    load();
    frame();
    EXPECT_EQ(layers(*engine_), first);
    EXPECT_EQ(engine_->hvPOI, firstLabels);
}

// A key read every frame that is gone (another instance's save, a reset) reads as the value
// the first start writes, never as off.
TEST_F(MapView, AbsentKeysReadAsTheirFirstStartValues) {
    load();
    frame();
    const float alpha = engine_->stateBorderAlpha, urban = engine_->urban;
    const bool labels = engine_->hvPOI;
    for (const char* key :
         {keys::kStateBorderAlpha, keys::kUrbanLightIntensity, keys::kIsFavouritesEnabled})
        defaults_->removeObjectForKey(key);
    frame();
    EXPECT_EQ(engine_->stateBorderAlpha, alpha);
    EXPECT_EQ(engine_->urban, urban);
    EXPECT_EQ(engine_->hvPOI, labels);
    EXPECT_EQ(alpha, 0.5f);
    EXPECT_EQ(urban, 1.0f);
    EXPECT_TRUE(labels);
}

TEST_F(MapView, BorderSwitchBecomesAnAlpha) {
    struct Case {
        std::optional<bool> oldSwitch;
        std::optional<float> alpha;
        float expected;
        bool switchKept;
    } cases[] = {{false, std::nullopt, 0.0f, false},
                 {true, std::nullopt, 1.0f, false},
                 {std::nullopt, std::nullopt, 0.5f, false},
                 {true, 0.25f, 0.25f, true}};
    for (const Case& c : cases) {
        for (const char* key : {keys::kIsStateBorderEnabled, keys::kStateBorderAlpha})
            defaults_->removeObjectForKey(key);
        if (c.oldSwitch) defaults_->setBool(*c.oldSwitch, keys::kIsStateBorderEnabled);
        if (c.alpha) defaults_->setFloat(*c.alpha, keys::kStateBorderAlpha);
        load();
        EXPECT_EQ(defaults_->floatIfPresent(keys::kStateBorderAlpha), c.expected);
        EXPECT_EQ(defaults_->objectForKey(keys::kIsStateBorderEnabled).isValid(), c.switchKept);
        frame();
        EXPECT_EQ(engine_->stateBorderAlpha, c.expected);
    }
}

TEST_F(MapView, OffsetNeedsBothCoordinates) {
    defaults_->setFloat(3.0f, keys::kMapZoomScale);
    defaults_->setFloat(40.0f, keys::kMapOffsetX);
    EXPECT_EQ(load().currentOffset(), app::MapPoint{});
    EXPECT_EQ(controller_->currentScale(), 3.0f);
    defaults_->setFloat(-7.0f, keys::kMapOffsetY);
    EXPECT_EQ(load().currentOffset(), (app::MapPoint{40.0f, -7.0f}));

    // Going inactive saves the camera for the next start.
    controller_->setCurrentScale(2.5f);
    controller_->setCurrentOffset({1.0f, 2.0f});
    controller_->applicationWillResignActive();
    EXPECT_EQ(defaults_->floatForKey(keys::kMapZoomScale), 2.5f);
    EXPECT_EQ(defaults_->floatForKey(keys::kMapOffsetX), 1.0f);
    EXPECT_EQ(defaults_->floatForKey(keys::kMapOffsetY), 2.0f);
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
    EXPECT_TRUE(engine_->windSpeedAbsolute);
    EXPECT_FALSE(engine_->hvPOI);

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

TEST_F(MapView, CombiningLayersEndingTellsThePanel) {
    load();
    int told = 0;
    controller_->setCombineLayersEnded([&] { ++told; });
    defaults_->setBool(true, keys::kCombineLayers);
    frame();
    frame();
    EXPECT_TRUE(controller_->combineLayers());
    EXPECT_EQ(told, 0);
    defaults_->setBool(false, keys::kCombineLayers);
    frame();
    frame();
    EXPECT_EQ(told, 1);
}

TEST_F(MapView, ConnectionStateFollowsTheEngine) {
    load();
    struct Case {
        bool visible;
        int status;
        int screen;
        bool buttonHidden;
    } cases[] = {{true, 4, 3, true},  {true, 2, 3, false}, {true, 1, 3, true},
                 {true, 3, 2, true},  {false, 3, 2, true}, {false, 4, 1, true},
                 {true, 2, 3, false}, {false, 1, 1, false}};  // the button keeps its state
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
    engine_->threeD = false;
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

// Temperature over land is stored and shown; a stored NO can be switched back to YES, and that
// survives the next start.
TEST_F(MapView, TemperatureOverLandComesBack) {
    defaults_->setBool(false, keys::kIsTemperatureOnLand);
    load();
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsTemperatureOnLand), false);
    for (bool on : {true, false, true}) {
        controller_->setTemperatureOnLandEnabled(on);
        EXPECT_EQ(defaults_->boolIfPresent(keys::kIsTemperatureOnLand), on);
        EXPECT_EQ(engine_->temperatureOnLand, on);
        EXPECT_EQ(controller_->isTemperatureOnLandEnabled(), on);
    }
    load();
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsTemperatureOnLand), true);
}

// The time stamp is the full date and the short time, without seconds in any locale.
TEST_F(MapView, TimeStampHasAShortTime) {
    const QLocale before;
    QLocale::setDefault(QLocale::c());  // whose own short format has seconds
    load();
    const QDateTime local(QDate(2026, 6, 10), QTime(6, 30), QTimeZone::systemTimeZone());
    engine_->date = local.toSecsSinceEpoch();
    frame();
    EXPECT_EQ(controller_->timestampText(),
              QLocale::c().toString(local.date(), QLocale::LongFormat) + " 06:30");
    QLocale::setDefault(before);
}

// In landscape the frame-rate and traffic labels are the app's localised texts.
TEST_F(MapView, BenchmarkLabelsSpeakTheAppsLanguage) {
    const QString bundle = dir_.filePath("Bundle");
    QDir().mkpath(bundle + "/de.lproj");
    QFile strings(bundle + "/de.lproj/Localizable.strings");
    ASSERT_TRUE(strings.open(QIODevice::WriteOnly));
    strings.write("\"FPS: %d\" = \"Bilder/s: %d\";\n\"Traffic: %d KB\" = \"Verkehr: %d KB\";\n");
    strings.close();
    platform::paths::setResourcesDirectory(bundle.toStdString());
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    load();
    defaults_->setBool(true, keys::kIsBenchmarkEnabled);
    for (int i = 0; i < 200; ++i) frame(0.04);
    EXPECT_EQ(controller_->fpsText(), "Bilder/s: 25");
    EXPECT_TRUE(
        QRegularExpression("^Verkehr: [0-9]+ KB$").match(controller_->trafficText()).hasMatch())
        << controller_->trafficText().toStdString();
    QLocale::setDefault(before);
    platform::paths::setResourcesDirectory("");
}

TEST_F(MapView, ResizeKeepsTheCentre) {
    load();
    controller_->setCurrentScale(2.0f);
    controller_->setCurrentOffset({100, -50});
    controller_->reloadViewForNewSize(400, 300, 300, 400);
    const float f = 300.0f / 400;
    EXPECT_FLOAT_EQ(controller_->currentOffset().x, f * (100 - 300 / 4.0f) + 400 / 4.0f);
    EXPECT_FLOAT_EQ(controller_->currentOffset().y, f * (-50 + 400 / 4.0f) - 300 / 4.0f);
}

TEST_F(MapView, ShutDownScreenDoesNothing) {
    load();
    controller_->shutdown();
    EXPECT_EQ(controller_->earthController(), nullptr);
    frame();
    controller_->applicationDidBecomeActive();
    EXPECT_EQ(controller_->dateTime(), 0.0);
}

}  // namespace
