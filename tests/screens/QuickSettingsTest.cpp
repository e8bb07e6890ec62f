// The quick settings panel: the keys its controls write on every change, the playback speed's
// rounding and label, the values it opens with, "More" and the accessory button, the
// external-screen switch, and the phone's tool bar.
#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

#include "app/globe/MapKeys.h"
#include "app/globe/MapViewController.h"
#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverHost.h"
#include "screens/quicksettings/QuickSettingsControls.h"
#include "screens/quicksettings/QuickSettingsModel.h"
#include "screens/quicksettings/QuickSettingsViewController.h"
#include "screens/settings/SettingsRootViewController.h"
#include "tests/screens/SettingsTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"

using screens::QuickSettingsModel;
using screens::QuickSettingsViewController;
namespace keys = app::mapkeys;

namespace {

struct QuickSettings : ::testing::Test {
    screenstest::TempDefaults defaults;

    QuickSettings() { screenstest::widgetsApp(); }

    std::unique_ptr<QuickSettingsViewController> panel(bool isPhone = false) {
        QuickSettingsViewController::Environment environment;
        environment.defaults = defaults.defaults.get();
        environment.strings = screenstest::appStrings();
        environment.isPhone = isPhone;
        return std::make_unique<QuickSettingsViewController>(std::move(environment));
    }
    // The user drags a slider to `value`.
    static void drag(screens::FloatSlider* slider, float value) {
        slider->setValue(value);
        emit slider->valueChangedByUser(slider->value());
    }
};

TEST_F(QuickSettings, EveryControlWritesItsKeyOnEveryChange) {
    auto p = panel();
    struct Slider {
        screens::FloatSlider* slider;
        const char* key;
        float value;
    };
    for (const Slider& s :
         {Slider{p->stateBorderAlphaSlider(), keys::kStateBorderAlpha, 0.25f},
          Slider{p->cityLightIntensitySlider(), keys::kUrbanLightIntensity, 1.5f},
          Slider{p->ambientIntensitySlider(), keys::kAmbientLightIntensity, 0.7f}}) {
        drag(s.slider, s.value);
        EXPECT_NEAR(defaults->floatForKey(s.key), s.value, 1e-3) << s.key;
        drag(s.slider, s.value / 2);
        EXPECT_NEAR(defaults->floatForKey(s.key), s.value / 2, 1e-3) << s.key;
    }
    struct Switch {
        screens::ToggleSwitch* control;
        const char* key;
    };
    for (const Switch& s : {Switch{p->benchmarkSwitch(), keys::kIsBenchmarkEnabled},
                            Switch{p->favouritesSwitch(), keys::kIsFavouritesEnabled},
                            Switch{p->combineLayersSwitch(), keys::kCombineLayers},
                            Switch{p->appleTVSwitch(), app::kAppleTVKey}}) {
        const bool before = s.control->isChecked();
        s.control->click();
        EXPECT_EQ(defaults->boolIfPresent(s.key), !before) << s.key;
        s.control->click();
        EXPECT_EQ(defaults->boolIfPresent(s.key), before) << s.key;
    }
    drag(p->playbackSpeedSlider(), 4.0f);
    EXPECT_EQ(defaults->integerIfPresent(keys::kPlaybackSpeed), 4);
}

TEST_F(QuickSettings, ASwitchActionFromAnythingButASwitchChangesNothing) {
    auto p = panel();
    QObject stranger;
    p->benchmarkEnabledChanged(&stranger);
    p->favouritesEnabledChanged(p->stateBorderAlphaSlider());
    p->combineLayersChanged(nullptr);
    EXPECT_TRUE(defaults->dictionaryRepresentation().isEmpty());
    p->combineLayersChanged(p->combineLayersSwitch());
    EXPECT_EQ(defaults->boolIfPresent(keys::kCombineLayers), false);
}

// With 1 stored, 1.2 to 1.4 round to the stored speed; 1.5 rounds away from zero to 2, which
// plays 3 hours a second. The knob stays where it was left.
TEST_F(QuickSettings, PlaybackSpeedChangesOnlyWhenItsRoundedValueDoes) {
    defaults->setInteger(1, keys::kPlaybackSpeed);
    auto p = panel();
    EXPECT_EQ(p->playbackSpeedLabel()->text(), "Playback Speed 2 h/s");
    const struct {
        float position;
        qint64 stored;
        const char* label;
    } moves[] = {{1.2f, 1, "Playback Speed 2 h/s"}, {1.3f, 1, "Playback Speed 2 h/s"},
                 {1.4f, 1, "Playback Speed 2 h/s"}, {1.5f, 2, "Playback Speed 3 h/s"},
                 {2.4f, 2, "Playback Speed 3 h/s"}, {0.49f, 0, "Playback Speed 1 h/s"}};
    for (const auto& move : moves) {
        drag(p->playbackSpeedSlider(), move.position);
        EXPECT_EQ(defaults->integerForKey(keys::kPlaybackSpeed), move.stored) << move.position;
        EXPECT_EQ(p->playbackSpeedLabel()->text(), move.label) << move.position;
        EXPECT_NEAR(p->playbackSpeedSlider()->value(), move.position, 0.02f);
    }

    // The rule alone: nothing is written while the rounded value stays.
    QuickSettingsModel model(*defaults);
    defaults->setInteger(1, keys::kPlaybackSpeed);
    EXPECT_EQ(model.playbackSpeedChanged(1.4f), std::nullopt);
    EXPECT_EQ(model.playbackSpeedChanged(1.5f), 2);
    EXPECT_EQ(model.playbackSpeedChanged(2.49f), std::nullopt);
    EXPECT_EQ(defaults->integerForKey(keys::kPlaybackSpeed), 2);
}

TEST_F(QuickSettings, OpensWithTheStoredValues) {
    defaults->setInteger(0, keys::kPlaybackSpeed);
    defaults->setFloat(0.3f, keys::kStateBorderAlpha);
    defaults->setBool(true, keys::kIsBenchmarkEnabled);
    defaults->setBool(false, keys::kIsFavouritesEnabled);
    defaults->setBool(true, keys::kCombineLayers);
    defaults->setFloat(1.6f, keys::kUrbanLightIntensity);
    defaults->setFloat(0.7f, keys::kAmbientLightIntensity);
    defaults->setBool(true, app::kAppleTVKey);
    auto p = panel();
    EXPECT_EQ(p->playbackSpeedSlider()->value(), 0.0f);
    EXPECT_EQ(p->playbackSpeedLabel()->text(), "Playback Speed 1 h/s");
    EXPECT_NEAR(p->stateBorderAlphaSlider()->value(), 0.3f, 1e-3);
    EXPECT_TRUE(p->benchmarkSwitch()->isChecked());
    EXPECT_FALSE(p->favouritesSwitch()->isChecked());
    EXPECT_TRUE(p->combineLayersSwitch()->isChecked());
    EXPECT_NEAR(p->cityLightIntensitySlider()->value(), 1.6f, 1e-3);
    EXPECT_NEAR(p->ambientIntensitySlider()->value(), 0.7f, 1e-3);
    EXPECT_TRUE(p->appleTVSwitch()->isChecked());
    // Opening writes nothing.
    EXPECT_EQ(defaults->dictionaryRepresentation().size(), 8);
    EXPECT_EQ(defaults->floatForKey(keys::kAmbientLightIntensity), 0.7f);
}

// Values the panel never writes (a damaged or hand-edited file) open as the globe reads them:
// at the slider's nearer end, or at the first start's value where they are no number. The
// speed's label names at most 12 hours a second, and opening writes nothing.
TEST_F(QuickSettings, OpensStoredValuesOutsideItsRangesAsTheGlobeReadsThem) {
    struct Case {
        QVariant speed, border, urban, ambient;
        float shownSpeed, shownBorder, shownUrban, shownAmbient;
        const char* label;
    } cases[] = {
        {qint64(2147483647), qQNaN(), 1e20, -qInf(), 11, 0.5f, 2, 0.2f, "Playback Speed 12 h/s"},
        {qint64(-100), -1.0, -0.5, 1e20, 0, 0, 0, 1, "Playback Speed 1 h/s"},
        {qint64(4294967301), 7.0, qQNaN(), qQNaN(), 11, 1, 1, 0.2f, "Playback Speed 12 h/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed.toString().toStdString());
        defaults->setObject(c.speed, keys::kPlaybackSpeed);
        defaults->setObject(c.border, keys::kStateBorderAlpha);
        defaults->setObject(c.urban, keys::kUrbanLightIntensity);
        defaults->setObject(c.ambient, keys::kAmbientLightIntensity);
        auto p = panel();
        EXPECT_EQ(p->playbackSpeedSlider()->value(), c.shownSpeed);
        EXPECT_EQ(p->playbackSpeedLabel()->text().toStdString(), c.label);
        EXPECT_EQ(p->stateBorderAlphaSlider()->value(), c.shownBorder);
        EXPECT_EQ(p->cityLightIntensitySlider()->value(), c.shownUrban);
        EXPECT_EQ(p->ambientIntensitySlider()->value(), c.shownAmbient);
        EXPECT_EQ(defaults->objectForKey(keys::kPlaybackSpeed), c.speed);
    }
}

// The ambient light opens where the globe has it (0.2 when nothing is stored) under a caption
// of its own, so that a first small drag changes the light a little, not to the slider's
// arbitrary start.
TEST_F(QuickSettings, TheAmbientSliderOpensAtTheGlobesValueWithACaption) {
    auto p = panel();
    EXPECT_NEAR(p->ambientIntensitySlider()->value(), 0.2f, 1e-3);
    EXPECT_EQ(p->ambientIntensityLabel()->text(), "Ambient Light");
    drag(p->ambientIntensitySlider(), 0.25f);
    EXPECT_NEAR(defaults->floatForKey(keys::kAmbientLightIntensity), 0.25f, 1e-3);
    EXPECT_EQ(p->stateBorderLabel()->text(), "Country Borders");
    EXPECT_EQ(p->cityLightIntensityLabel()->text(), "City Lights");
    // The key "Apple TV", named in English for what it does on a computer.
    EXPECT_EQ(p->appleTVLabel()->text(), "Mirror to Second Screen");
    EXPECT_EQ(p->moreLabel()->text(), "More");
}

// Nothing but the user defaults lies between the panel and the globe: its next frame shows
// the change.
TEST_F(QuickSettings, CombineLayersOffThenOnReachesTheGlobeInItsNextFrame) {
    app::MapViewController globe(*defaults, [] { return 1000.0; });
    globe.viewDidLoad(std::make_unique<testsupport::FakeGlobeEngine>());
    defaults->setBool(true, keys::kCombineLayers);
    globe.update();
    ASSERT_TRUE(globe.combineLayers());
    auto p = panel();
    ASSERT_TRUE(p->combineLayersSwitch()->isChecked());
    p->combineLayersSwitch()->click();
    EXPECT_EQ(defaults->boolIfPresent(keys::kCombineLayers), false);
    globe.update();
    EXPECT_FALSE(globe.combineLayers());
    p->combineLayersSwitch()->click();
    EXPECT_EQ(defaults->boolIfPresent(keys::kCombineLayers), true);
    globe.update();
    EXPECT_TRUE(globe.combineLayers());
}

// "More" and the table's accessory button both close the panel and open the settings root,
// on a tablet (popover, then a sheet) and on a phone (both in a stack over the window).
// "More" leads on from its chevron, from its caption (as a table row's text does) and from the
// table's accessory button alike.
TEST_F(QuickSettings, MoreAndTheAccessoryButtonOpenTheSettingsRootInThePanelsPlace) {
    enum Way { Chevron, Caption, Accessory };
    for (const bool isPhone : {false, true}) {
        for (const Way way : {Chevron, Caption, Accessory}) {
            const bool accessory = way == Accessory;
            screenstest::SettingsRootStandIn root(*defaults, isPhone);
            ASSERT_TRUE(root.btnSettingsWasPressed());
            auto* quick = qobject_cast<QuickSettingsViewController*>(
                root.presenter().presentedViewController());
            ASSERT_NE(quick, nullptr);
            EXPECT_EQ(quick->delegate(), &root);
            EXPECT_EQ(root.presenter().popover() != nullptr, !isPhone);
            QPointer<QuickSettingsViewController> panel = quick;
            if (accessory)
                quick->tableViewAccessoryButtonTappedForRowWithIndexPath(8);
            else if (way == Caption)
                apptest::click(quick->moreLabel());
            else
                quick->moreButton()->click();
            screenstest::deleteLaterNow();
            EXPECT_TRUE(panel.isNull());
            auto* settings = qobject_cast<screens::SettingsRootViewController*>(
                root.presenter().presentedViewController());
            ASSERT_NE(settings, nullptr) << isPhone << way;
            ASSERT_NE(root.presenter().navigationStack(), nullptr);
            EXPECT_EQ(root.presenter().navigationStack()->titleLabel()->text(), "Settings");
        }
    }
}

TEST_F(QuickSettings, TheSettingsButtonOpensThePanelAtItAndASecondPressClosesIt) {
    screenstest::SettingsRootStandIn root(*defaults, false);
    root.host().show();
    ASSERT_TRUE(root.btnSettingsWasPressed());
    app::PopoverHost* popover = root.presenter().popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->geometryPlaced().arrowDirection, app::kPopoverArrowDirectionUp);
    EXPECT_FALSE(root.btnSettingsWasPressed());
    EXPECT_FALSE(root.presenter().isPresenting());
    // A close control asks the root, which closes it.
    ASSERT_TRUE(root.btnSettingsWasPressed());
    qobject_cast<QuickSettingsViewController*>(root.presenter().presentedViewController())
        ->dismiss(nullptr);
    EXPECT_FALSE(root.presenter().isPresenting());
}

// The mirroring refuses a device that cannot mirror: it stores NO and closes the panel, and
// the next opening shows the switch off. An accepted switch stays on.
TEST_F(QuickSettings, ARefusedAppleTVSwitchIsOffAtTheNextOpening) {
    screenstest::SettingsRootStandIn root(*defaults, false);
    root.canMirror = false;
    ASSERT_TRUE(root.btnSettingsWasPressed());
    auto* quick =
        qobject_cast<QuickSettingsViewController*>(root.presenter().presentedViewController());
    quick->appleTVSwitch()->click();
    EXPECT_EQ(root.mirroringRequests, std::vector<bool>{true});
    EXPECT_FALSE(root.presenter().isPresenting());
    screenstest::deleteLaterNow();
    ASSERT_TRUE(root.btnSettingsWasPressed());
    quick = qobject_cast<QuickSettingsViewController*>(root.presenter().presentedViewController());
    EXPECT_FALSE(quick->appleTVSwitch()->isChecked());

    root.canMirror = true;
    quick->appleTVSwitch()->click();
    EXPECT_TRUE(root.presenter().isPresenting());
    quick->appleTVSwitch()->click();
    EXPECT_EQ(root.mirroringRequests, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(defaults->boolIfPresent(app::kAppleTVKey), false);
}

// On a phone "More" sits in a black tool bar under the rows, right-aligned; the panel shows in
// a stack with Done.
TEST_F(QuickSettings, OnAPhoneMoreIsInTheToolBar) {
    auto tablet = panel(false);
    EXPECT_EQ(tablet->toolbar(), nullptr);
    EXPECT_EQ(tablet->preferredContentSize(), QSize(320, 9 * 44));

    screenstest::SettingsRootStandIn root(*defaults, true);
    root.host().show();
    ASSERT_TRUE(root.btnSettingsWasPressed());
    auto* phone =
        qobject_cast<QuickSettingsViewController*>(root.presenter().presentedViewController());
    ASSERT_NE(phone, nullptr);
    QWidget* bar = phone->toolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(phone->moreLabel()->parentWidget(), bar);
    EXPECT_EQ(phone->moreButton()->parentWidget(), bar);
    EXPECT_EQ(bar->palette().color(QPalette::Window), QColor(Qt::black));
    QApplication::processEvents();
    EXPECT_GT(phone->moreLabel()->x(), bar->width() / 2);
    EXPECT_GT(phone->moreButton()->x(), phone->moreLabel()->x());
    EXPECT_EQ(bar->geometry().bottom(), phone->height() - 1);
    app::NavigationStack* stack = root.presenter().navigationStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(qobject_cast<QToolButton*>(stack->leftItem())->text(), "Done");
    phone->moreButton()->click();
    EXPECT_TRUE(root.presenter().isShowing(app::kSettingsRootViewController));
}

}  // namespace
