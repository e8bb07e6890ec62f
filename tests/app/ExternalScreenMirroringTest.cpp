// The globe on a second screen: which mode a screen is used in, which devices may mirror, the
// question asked once, the start and end of the mirror with its overlay and the device globe's
// background layers, and the second globe taking over the device's layers 2 s after it starts.
// A fake screen list stands in for Qt's screens and the second globe runs over a fake engine.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/globe/MapViewController.h"
#include "app/mirroring/DeviceModel.h"
#include "app/mirroring/ExternalScreenMirroring.h"
#include "app/mirroring/ScreenModes.h"
#include "app/root/QuickSettingsViewControllerDelegate.h"
#include "app/scenes/PluviSceneManager.h"
#include "app/slider/HVSlider.h"
#include "platform/AlertPresenter.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MirroringFakes.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

using app::ExternalScreen;
using app::ExternalScreenMirroring;
using app::MapViewController;
using apptest::FakeDisplay;
using apptest::FakeScreens;
using apptest::kDevice;
using apptest::kProjector;
using apptest::kTV;
using testsupport::FakeGlobeEngine;

TEST(ScreenModes, TheLastTallerOrWiderModeWins) {
    const struct {
        QList<QSize> modes;
        QSize chosen;
    } cases[] = {
        {{{1280, 720}, {1920, 1080}}, {1920, 1080}},
        {{{1920, 1080}, {1024, 1280}}, {1024, 1280}},  // taller, though smaller
        {{{1920, 1080}, {1280, 720}}, {1920, 1080}},
        {{{800, 600}}, {800, 600}},
        {{}, QSize()},
    };
    for (const auto& c : cases) EXPECT_EQ(app::chooseScreenMode(c.modes), c.chosen) << c.modes.size();
}

TEST(DeviceModel, OnlyTheEarlyModelsCannotMirror) {
    const struct {
        const char* machine;
        bool capable;
    } cases[] = {
        {"iPad2,4", false}, {"iPad2,5", true},    {"iPhone1,1", false}, {"iPhone3,3", false},
        {"iPod3,1", false}, {"iPhone4,1", true},  {"x86_64", true},     {"i386", true},
        {"", true},         {"iPad2,4 ", true},  // another identifier, however close
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::isSecondScreenCapable(QString::fromLatin1(c.machine)), c.capable)
            << c.machine;
}

TEST(DeviceModel, TheModelIsASetting) {
    qputenv(app::kHardwareMachineEnvironment, "iPad2,4");
    EXPECT_EQ(app::hardwareMachine(), "iPad2,4");
    qunsetenv(app::kHardwareMachineEnvironment);
    EXPECT_FALSE(app::hardwareMachine().isEmpty());
    EXPECT_TRUE(app::isSecondScreenCapable(app::hardwareMachine()));
}

struct Alert {
    QString title, message, cancel;
    QStringList others;
};

class MirroringAlerts : public platform::AlertPresenter {
public:
    void showAlert(const QString& title, const QString& message, const QString& cancel) override {
        alerts.push_back({title, message, cancel, {}});
    }
    void showQuestion(const QString& title, const QString& message, const QString& cancel,
                      const QStringList& others, DidDismiss didDismiss) override {
        alerts.push_back({title, message, cancel, others});
        answer = std::move(didDismiss);
    }
    std::vector<Alert> alerts;
    DidDismiss answer;
};

class Mirroring : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        slider_ = std::make_unique<app::HVSlider>();
        device_ = std::make_unique<MapViewController>(*defaults_, [this] { return clock_; });
        device_->setTimeSlider(slider_.get());
        auto engine = std::make_unique<FakeGlobeEngine>();
        engine_ = engine.get();
        engine_->viewRect = {10, 50, 40, -30};
        device_->viewDidLoad(std::move(engine));
        engine_->setIsBackgroundLayerEnabled(true);  // as the engine starts
        screens_.list = {kDevice};
    }

    // The mirror goes while what it reports to is still there.
    void TearDown() override { mirroring_.reset(); }

    ExternalScreenMirroring& make(const char* machine = "iPad3,1", bool observing = true) {
        ExternalScreenMirroring::Environment env;
        env.defaults = defaults_.get();
        env.screens = &screens_;
        env.alerts = &alerts_;
        env.machine = QString::fromLatin1(machine);
        env.makeDisplay = [this] {
            auto display = std::make_unique<FakeDisplay>(*defaults_, [this] { return clock_; });
            display_ = display.get();
            display->onGone = [this](bool stopped) { gone_.push_back(stopped); };
            ++displaysMade_;
            return display;
        };
        env.setOverlayVisible = [this](bool visible) { overlay_.push_back(visible); };
        env.dismissQuickSettings = [this] { ++quickSettingsDismissed_; };
        mirroring_ = std::make_unique<ExternalScreenMirroring>(*device_, std::move(env));
        mirroring_->setObservingScreens(observing);
        return *mirroring_;
    }
    void setAppleTV(bool on) { defaults_->setBool(on, QString::fromLatin1(app::kAppleTVKey)); }
    std::optional<bool> appleTV() const {
        return defaults_->boolIfPresent(QString::fromLatin1(app::kAppleTVKey));
    }
    // A frame of both globes.
    void frame(double seconds) {
        clock_ += seconds;
        device_->update();
        if (MapViewController* mirrored = mirroring_->mirroredMapViewController())
            mirrored->update();
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    std::unique_ptr<app::HVSlider> slider_;
    double clock_ = 500.0;
    std::unique_ptr<MapViewController> device_;
    FakeGlobeEngine* engine_ = nullptr;
    FakeScreens screens_;
    MirroringAlerts alerts_;
    std::unique_ptr<ExternalScreenMirroring> mirroring_;
    FakeDisplay* display_ = nullptr;
    int displaysMade_ = 0;
    std::vector<bool> overlay_;
    int quickSettingsDismissed_ = 0;
    std::vector<bool> gone_;
};

// Attached with the setting on: the second globe shows on that screen in its best mode, shares
// the device's scenes and slider, and the device's globe loses its background under the
// overlay.
TEST_F(Mirroring, AnAttachedScreenShowsTheGlobe) {
    setAppleTV(true);
    ExternalScreenMirroring& m = make();
    ASSERT_TRUE(engine_->isBackgroundLayerEnabled());
    screens_.attach(kTV);
    ASSERT_EQ(displaysMade_, 1);
    EXPECT_EQ(display_->shownOn, std::vector<ExternalScreen>{kTV});
    EXPECT_EQ(m.mirroredScreen(), kTV);
    EXPECT_EQ(m.mirroredMode(), QSize(1920, 1080));
    MapViewController* mirrored = m.mirroredMapViewController();
    ASSERT_EQ(mirrored, &display_->controller);
    EXPECT_EQ(device_->mirrored(), mirrored);
    EXPECT_EQ(mirrored->sceneMgr(), device_->sceneMgr());
    EXPECT_EQ(mirrored->timeSlider(), slider_.get());
    EXPECT_EQ(mirrored->screenScale(), 1.0f);
    EXPECT_FALSE(engine_->isBackgroundLayerEnabled());
    EXPECT_TRUE(display_->engine->isBackgroundLayerEnabled());  // the big screen keeps it
    EXPECT_EQ(overlay_, std::vector<bool>{true});
    EXPECT_TRUE(m.isSecondScreenOverlayVisible());
    EXPECT_TRUE(alerts_.alerts.empty());
}

// A single screen: nothing to mirror to, nothing asked.
TEST_F(Mirroring, ASingleScreenMirrorsNothing) {
    setAppleTV(true);
    ExternalScreenMirroring& m = make();
    EXPECT_EQ(m.findExternalScreen(), std::nullopt);
    m.setupOutputScreen();
    EXPECT_EQ(displaysMade_, 0);
    EXPECT_EQ(device_->mirrored(), nullptr);
    // With two, the first that is not the device's.
    screens_.list = {kDevice, kProjector, kTV};
    EXPECT_EQ(m.findExternalScreen(), kProjector);
}

// Not asked yet: a screen brings the question, once. No is remembered and never asked again;
// Yes stores the setting and mirrors at once, and once the user has switched the mirror off, a
// screen attached later asks again.
TEST_F(Mirroring, TheQuestionIsAskedOnceAndItsAnswerKept) {
    for (const bool yes : {false, true}) {
        TearDown();
        SetUp();
        alerts_.alerts.clear();
        ExternalScreenMirroring& m = make();
        screens_.attach(kTV);
        ASSERT_EQ(alerts_.alerts.size(), 1u);
        const Alert& asked = alerts_.alerts[0];
        // The English texts of the keys "Apple TV" and "Enable Apple TV external screen?":
        // what the question is about on a computer.
        EXPECT_EQ(asked.title, "Mirror to Second Screen");
        EXPECT_EQ(asked.message, "Show the globe on the second screen?");
        EXPECT_EQ(asked.cancel, "No");
        EXPECT_EQ(asked.others, QStringList{"Yes"});
        EXPECT_EQ(displaysMade_, 0);
        // Another screen's news while the question shows asks nothing more.
        screens_.changeModes(kTV.id, {{1024, 768}});
        EXPECT_EQ(alerts_.alerts.size(), 1u);

        alerts_.answer(yes ? 1 : 0);
        EXPECT_EQ(appleTV(), yes);
        if (yes) {
            EXPECT_EQ(displaysMade_, 1);
            EXPECT_EQ(m.mirroredScreen(), screens_.list[1]);
            EXPECT_EQ(defaults_->boolIfPresent(app::kAskedForEnableExternalScreenKey),
                      std::nullopt);
            // Switched off in the quick settings, then the screen attached again in the same
            // run: no No was given, so the question comes again.
            setAppleTV(false);
            m.appleTVEnabledChanged(false);
            screens_.detach(kTV.id);
            screens_.attach(kTV);
            EXPECT_EQ(alerts_.alerts.size(), 2u);
            EXPECT_EQ(displaysMade_, 1);
        } else {
            EXPECT_EQ(displaysMade_, 0);
            EXPECT_EQ(defaults_->boolIfPresent(app::kAskedForEnableExternalScreenKey), true);
            screens_.detach(kTV.id);
            screens_.attach(kTV);
            m.setupOutputScreen();
            EXPECT_EQ(alerts_.alerts.size(), 1u);
            EXPECT_EQ(displaysMade_, 0);
        }
    }
}

// "iPad2,4" cannot mirror: a screen changes nothing, and the quick settings' switch is refused
// with "Not possible", switched back off and its panel closed.
TEST_F(Mirroring, ADeviceThatCannotMirrorRefusesTheSwitch) {
    ExternalScreenMirroring& m = make("iPad2,4");
    EXPECT_FALSE(m.checkIfDeviceIsSecondScreenCapable());
    screens_.attach(kTV);
    EXPECT_TRUE(alerts_.alerts.empty());
    setAppleTV(true);  // the switch stores first
    m.appleTVEnabledChanged(true);
    ASSERT_EQ(alerts_.alerts.size(), 1u);
    EXPECT_EQ(alerts_.alerts[0].title, "Not possible");
    EXPECT_EQ(alerts_.alerts[0].message,
              "Sorry, unfortunately your device does not support screen mirroring.");
    EXPECT_EQ(alerts_.alerts[0].cancel, "Ok");
    EXPECT_EQ(appleTV(), false);
    EXPECT_EQ(quickSettingsDismissed_, 1);
    EXPECT_EQ(displaysMade_, 0);
    EXPECT_TRUE(engine_->isBackgroundLayerEnabled());
}

// The switch on a capable device starts the mirror at once; off ends it.
TEST_F(Mirroring, TheSwitchStartsAndEndsIt) {
    ExternalScreenMirroring& m = make();
    screens_.list = {kDevice, kTV};
    setAppleTV(true);
    m.appleTVEnabledChanged(true);
    EXPECT_NE(m.mirroredMapViewController(), nullptr);
    EXPECT_EQ(quickSettingsDismissed_, 0);
    setAppleTV(false);
    m.appleTVEnabledChanged(false);
    EXPECT_EQ(m.mirroredMapViewController(), nullptr);
    EXPECT_EQ(device_->mirrored(), nullptr);
    EXPECT_TRUE(engine_->isBackgroundLayerEnabled());
}

// Detaching the mirrored screen ends the mirror: the overlay goes and the device's globe gets
// its background back. Another screen leaving changes nothing.
TEST_F(Mirroring, DetachingTheScreenEndsIt) {
    setAppleTV(true);
    ExternalScreenMirroring& m = make();
    screens_.attach(kTV);
    screens_.list.append(kProjector);
    ASSERT_EQ(m.mirroredScreen(), kTV);
    screens_.detach(kProjector.id);
    EXPECT_EQ(m.mirroredScreen(), kTV);
    EXPECT_FALSE(engine_->isBackgroundLayerEnabled());

    EXPECT_TRUE(gone_.empty());
    screens_.detach(kTV.id);
    EXPECT_EQ(gone_, std::vector<bool>{true});  // its engine stopped before its window went
    EXPECT_EQ(m.mirroredScreen(), std::nullopt);
    EXPECT_EQ(m.mirroredMapViewController(), nullptr);
    EXPECT_EQ(device_->mirrored(), nullptr);
    EXPECT_TRUE(engine_->isBackgroundLayerEnabled());
    EXPECT_EQ(overlay_, (std::vector<bool>{true, false}));
    EXPECT_FALSE(m.isSecondScreenOverlayVisible());
}

// A mode change builds the mirror again on that screen with its new best mode; the device's
// own screen changing does not start one there.
TEST_F(Mirroring, AModeChangeBuildsItAgain) {
    setAppleTV(true);
    ExternalScreenMirroring& m = make();
    screens_.attach(kTV);
    screens_.changeModes(kTV.id, {{1920, 1080}, {1024, 1280}});
    EXPECT_EQ(displaysMade_, 2);
    EXPECT_EQ(m.mirroredScreen()->id, kTV.id);
    EXPECT_EQ(m.mirroredMode(), QSize(1024, 1280));
    EXPECT_EQ(device_->mirrored(), m.mirroredMapViewController());
    EXPECT_FALSE(engine_->isBackgroundLayerEnabled());

    screens_.changeModes(kDevice.id, {{1024, 768}});
    EXPECT_EQ(displaysMade_, 2);
    EXPECT_EQ(m.mirroredScreen()->id, kTV.id);
}

// The screens' news counts only while the root screen shows.
TEST_F(Mirroring, ScreensAreHeededOnlyWhileObserving) {
    setAppleTV(true);
    ExternalScreenMirroring& m = make("iPad3,1", false);
    screens_.attach(kTV);
    EXPECT_EQ(displaysMade_, 0);
    m.setObservingScreens(true);
    screens_.detach(kTV.id);
    screens_.attach(kTV);
    EXPECT_EQ(displaysMade_, 1);
}

// Layers switched on the device in the first 2 s reach the second globe through the setters'
// forwarding; at 2 s it takes the device's whole state, wind twice, and flies to the device's
// view.
TEST_F(Mirroring, TheSecondGlobeTakesTheLayersAfterTwoSeconds) {
    setAppleTV(true);
    make();
    screens_.attach(kTV);
    FakeGlobeEngine& theirs = *display_->engine;
    app::LayerSwitches& mine = device_->layerSwitches();
    mine.setTemperatureEnabled(true, app::LayerSwitches::kTemperatureViewTypeForecast);
    EXPECT_TRUE(theirs.isTemperatureEnabled());  // forwarded at once
    EXPECT_FALSE(theirs.isWindEnabled());

    // Changes that do not forward: only the copy brings them.
    engine_->setIsLightingEnabled(false);
    engine_->setIsCloudLayerMediumEnabled(false);
    engine_->setIsWindSpeedEnabled(false);
    device_->setAltitude(0.25f);
    ASSERT_TRUE(theirs.isLightingEnabled());

    frame(1.0);
    EXPECT_TRUE(theirs.isLightingEnabled());
    theirs.switchCalls.clear();
    frame(1.0);  // 2 s
    EXPECT_FALSE(theirs.isLightingEnabled());
    EXPECT_FALSE(theirs.isCloudLayerMediumEnabled());
    EXPECT_FALSE(theirs.isWindSpeedEnabled());
    EXPECT_EQ(display_->controller.altitude(), 0.25f);
    app::LayerSwitches::EngineState expected = mine.captureState();
    app::LayerSwitches::EngineState copied = display_->controller.layerSwitches().captureState();
    // The background layers are the one difference: only the device's are off.
    EXPECT_FALSE(mine.isBackgroundLayerEnabled());
    EXPECT_TRUE(display_->controller.layerSwitches().isBackgroundLayerEnabled());
    display_->controller.layerSwitches().setBackgroundLayerEnabled(false);
    copied = display_->controller.layerSwitches().captureState();
    EXPECT_EQ(copied, expected);
    // The copy's order: precipitation before 3-D, the cloud levels high, low, medium, then
    // lighting, wind once more, and the wind's colourings last.
    auto at = [&](const std::string& call, size_t from = 0) {
        for (size_t i = from; i < theirs.switchCalls.size(); ++i)
            if (theirs.switchCalls[i] == call) return i;
        return size_t(-1);
    };
    const size_t prec = at("setIsPrecipitationEnabled(0)");
    const size_t threeD = at("setIs3DEnabled(1)");
    const size_t high = at("setIsCloudLayerHighEnabled(1)");
    const size_t low = at("setIsCloudLayerLowEnabled(1)");
    const size_t medium = at("setIsCloudLayerMediumEnabled(0)");
    const size_t light = at("setIsLightingEnabled(0)");
    const size_t wind = at("setIsWindEnabled(0)", light);
    const size_t speed = at("setIsWindSpeedEnabled(0)");
    ASSERT_NE(speed, size_t(-1)) << ::testing::PrintToString(theirs.switchCalls);
    EXPECT_LT(prec, threeD);
    EXPECT_LT(threeD, high);
    EXPECT_LT(high, low);
    EXPECT_LT(low, medium);
    EXPECT_LT(medium, light);
    EXPECT_LT(light, wind);
    EXPECT_LT(wind, speed);
    EXPECT_TRUE(display_->controller.camera().isViewRectAnimated());

    // Once only.
    theirs.switchCalls.clear();
    frame(3.0);
    EXPECT_EQ(at("setIsCloudLayerHighEnabled(1)"), size_t(-1));
}

// A second globe that goes before its 2 s leaves nothing to copy to.
TEST_F(Mirroring, ASecondGlobeGoneBeforeTheCopyTakesNothing) {
    setAppleTV(true);
    make();
    screens_.attach(kTV);
    screens_.detach(kTV.id);
    frame(2.5);
    EXPECT_EQ(device_->mirrored(), nullptr);
    // Started again: its own 2 s count from then.
    screens_.attach(kTV);
    engine_->setIsLightingEnabled(false);
    frame(1.0);
    EXPECT_TRUE(display_->engine->isLightingEnabled());
    frame(1.0);
    EXPECT_FALSE(display_->engine->isLightingEnabled());
}

}  // namespace
