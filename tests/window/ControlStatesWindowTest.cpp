// Every button and control of the app reads in each of its states: at rest, under the pointer,
// pressed, disabled and selected. The root is made from the app's storyboard over the live globe
// (the stand-in's weather), in a tablet's window (1280 by 800) and a phone's (450 by 900); each
// case opens one of its screens and measures every control the user can reach in it, from its
// pixels, with the display's pointer resting on it and the mouse pressing it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/delegate/AppWiring.h"
#include "app/globe/GlobePickers.h"
#include "app/globe/GlobeView.h"
#include "app/globe/MapViewController.h"
#include "app/presentation/Presenter.h"
#include "app/root/LayerViewControllerDelegate.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootKeys.h"
#include "app/root/Storyboard.h"
#include "app/scenes/PluviSceneManager.h"
#include "app/traits/DeviceTraits.h"
#include "engine/POI.h"
#include "engine/POIRenderer.h"
#include "model/LocationResult.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenRegistration.h"
#include "screens/quicksettings/QuickSettingsViewController.h"
#include "screens/scenes/EditScenesViewController.h"
#include "screens/scenes/SceneItemView.h"
#include "screens/scenes/SceneViewController.h"
#include "screens/settings/HelpViewController.h"
#include "services/WeatherService.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/ControlStates.h"
#include "tests/window/LiveRoot.h"
#include "tests/window/StandinEndpoint.h"
#include "tests/window/TestFolders.h"
#include "tests/window/WindowApplication.h"

namespace {

using app::NubiglobeViewController;

// One window size the case runs in. `name` becomes the suffix of the test's name, where GoogleTest
// takes only letters, digits and underscores, and the start of the saved pictures' names, so it
// stays one plain word.
struct Device {
    const char* name;
    app::DeviceIdiom idiom;
    QSize size;
};
const Device kDevices[] = {{"tablet", app::DeviceIdiom::Tablet, {1280, 800}},
                           {"phone", app::DeviceIdiom::Phone, {450, 900}}};

// A screen of the app: how it opens, the widget that holds its controls, and which of them
// the case measures (all when not said).
struct Screen {
    const char* name;
    // Called on a root with nothing else open; a null result ends the test at its check of the
    // container.
    std::function<QWidget*(NubiglobeViewController&)> open;
    // Left empty, it tests as false, and the test then measures whatever reachableControls()
    // finds.
    std::function<bool(const QWidget*)> measures = {};
};

// The popover goes before the navigation stack, so one helper serves the openers whether or not
// the presenter is using a popover.
QWidget* presented(NubiglobeViewController& root) {
    app::Presenter& presenter = root.presenter();
    if (presenter.popover()) return presenter.popover();
    return presenter.navigationStack();
}

// The cast result is dereferenced at once: call it only on a root whose scene controller is a
// screens::SceneViewController, as show() and the scene openers do.
screens::SceneViewController& scenePanel(NubiglobeViewController& root) {
    return *qobject_cast<screens::SceneViewController*>(root.sceneViewController());
}

// Jumps a running slide to its end, so that the panel is hit-tested and grabbed where it comes to
// rest and not part of the way there. With no slide there is nothing to move. As in presented(), a
// popover is preferred to the plain view.
QWidget* shownPanel(app::GlobePickers& pickers) {
    if (QPropertyAnimation* slide = pickers.maxiPickerSlide())
        slide->setCurrentTime(slide->duration());
    QApplication::processEvents();
    if (pickers.maxiPickerPopover()) return pickers.maxiPickerPopover();
    return pickers.maxiPickerView();
}

// The panel of the current place, with its forecast toggle.
QWidget* pointPanel(NubiglobeViewController& root) {
    const model::LocationResult place = model::LocationResult::defaultSearchResult();
    app::GlobePickers& pickers = root.mapViewController().pickers();
    // A coordinate or an id the place lacks goes in as 0.
    pickers.showMaxiPickerForPOITitle(place.name(), place.longitude().value_or(0),
                                      place.latitude().value_or(0),
                                      uint64_t(place.uid().value_or(0)));
    return shownPanel(pickers);
}

// The panel of one of the stand-in's webcams, once their pins are on the globe.
QWidget* webcamPanel(NubiglobeViewController& root) {
    app::MapViewController& map = root.mapViewController();
    if (!platform::runMainLoopUntil([&] { return map.layerSwitches().isWebCamLayerAvailable(); },
                                    30.0))
        return nullptr;
    map.layerSwitches().setWebCamLayerEnabled(true);
    POIRenderer* pins = map.earthController()->poiRenderer();
    // The pins arrive some time after the layer is switched on, and front() on an empty list is
    // undefined, so the wait comes first. Giving up after 30 seconds returns null, which fails the
    // test and does not hang it.
    if (!platform::runMainLoopUntil([&] { return !pins->pois().empty(); }, 30.0)) return nullptr;
    const auto& pin = pins->pois().front();
    map.pickers().showMaxiPickerForPOITitle(QString(), pin->longitude, pin->latitude, pin->lid(),
                                            true);
    return shownPanel(map.pickers());
}

// One root goes through these in order, with closeEverything() after each, so an opener may count
// on the two scenes show() made but on nothing an earlier opener put up.
const Screen kScreens[] = {
    {"the bars and panels", [](NubiglobeViewController& root) -> QWidget* { return &root; }},
    {"a point panel", pointPanel},
    {"a webcam panel", webcamPanel},
    {"the favourites",
     [](NubiglobeViewController& root) {
         root.favoritesButton()->click();
         return presented(root);
     }},
    {"the quick settings",
     [](NubiglobeViewController& root) {
         root.btnSettingsWasPressed(nullptr);
         return presented(root);
     }},
    {"the settings",
     [](NubiglobeViewController& root) {
         root.btnSettingsWasPressed(nullptr);
         // The settings are reached through the quick settings' own button, so these must be the
         // presented controller as soon as the call above returns.
         qobject_cast<screens::QuickSettingsViewController*>(
             root.presenter().presentedViewController())
             ->moreButton()
             ->click();
         return presented(root);
     }},
    {"a layer's options",
     [](NubiglobeViewController& root) {
         auto* panel = dynamic_cast<app::LayerPanel*>(root.layerViewController());
         root.layerViewControllerShouldShowSettingsForLayer(*panel, app::kLayerWind);
         return presented(root);
     }},
    {"the scene editor",
     [](NubiglobeViewController& root) -> QWidget* {
         screens::SceneViewController& scenes = scenePanel(root);
         scenes.editButton()->click();
         // The editor hangs from the scene panel's own popover, not from the presenter, so
         // presented() would not find it.
         return scenes.popover();
     }},
    // Alone: a press on any other control takes the offer back.
    {"the scene editor's offered delete",
     [](NubiglobeViewController& root) -> QWidget* {
         screens::SceneViewController& scenes = scenePanel(root);
         scenes.editButton()->click();
         // Only offers to delete the first scene. The confirmation is later pressed but let go
         // outside, which clicks nothing, so the scene is still there for the entries that follow.
         scenes.editingViewController()->deleteButton(0)->click();
         return scenes.popover();
     },
     [](const QWidget* control) { return control->objectName() == "deleteConfirmation"; }},
    {"the new scene's name",
     [](NubiglobeViewController& root) -> QWidget* {
         screens::SceneViewController& scenes = scenePanel(root);
         // The naming popover opens from the last item: of n items, the one at index n - 1.
         scenes.item(scenes.numberOfItems() - 1)->click();
         return scenes.popover();
     }},
    {"the help",
     [](NubiglobeViewController& root) -> QWidget* {
         root.helpButton()->click();
         return root.findChild<screens::HelpViewController*>();
     }},
};

class ControlStatesWindow : public ::testing::TestWithParam<Device> {
protected:
    static void SetUpTestSuite() { standin_ = new testsupport::StandinProcess(); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    void SetUp() override {
        windowtest::application();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        windowtest::useStandinSettings(*standin_);
    }
    void TearDown() override {
        // The root goes first, while the storyboard, traits and settings it was given still exist.
        // Objects it left to deleteLater() are then freed by hand, as no event loop runs between
        // cases to do it.
        root_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windowtest::forgetStandinSettings();
    }

    void show(const Device& device) {
        traits_ = std::make_unique<app::DeviceTraits>(device.idiom);
        // The storyboard has its traits and its screens before the root is built from it.
        storyboard_.setTraits(traits_.get());
        screens::registerScreens(storyboard_);
        weather_ = services::WeatherService::create(dir_.filePath("weather.sqlite").toStdString());
        weather_->setServiceDelegate(
            std::make_shared<windowtest::StandinEndpoint>(standin_->base()));
        NubiglobeViewController::Environment environment =
            windowtest::liveRootEnvironment(*defaults_, storyboard_, *traits_);
        environment.weatherService = weather_;
        environment.cityObject = [] {
            return std::make_shared<model::LocationResult>(
                model::LocationResult::defaultSearchResult());
        };
        root_ = std::make_unique<NubiglobeViewController>(std::move(environment));
        root_->resize(device.size);
        // At the origin the window leaves the screen's far corner free, where pointerAway() parks
        // the pointer; this needs a display larger than the window, so over 1280 by 800 for the
        // tablet.
        root_->move(0, 0);
        root_->show();
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return root_->mapView()->showsWeather(); }, 60.0))
            << standin_->log();
        // The connection screen, which covers everything until then, goes at the next frame.
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] {
                // A connection screen that is gone and one that is merely hidden both count.
                const QWidget* screen = root_->connectionScreenViewController();
                return !screen || !screen->isVisible();
            },
            10.0));
        // Two scenes for the scene panel and its editor.
        for (const char* title : {"Alps", "Andes"})
            root_->mapViewController().sceneMgr()->createSceneAtViewRect({0, 40, 30, -20}, title, 0,
                                                                         {});
        // Comes after both scenes are made, as the openers click the panel's items and the
        // editor's first delete button.
        scenePanel(*root_).mapViewDidLoad();
    }

    // Closes whatever the last case opened, as Escape does.
    void closeEverything() {
        // One press may close only one layer, so it repeats until there is nothing left to close.
        // The limit of 8 turns a screen that stays open into a failure below, not an endless loop.
        for (int i = 0; i < 8 && app::escapePressed(*root_); ++i) QApplication::processEvents();
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] {
                // findChild() still finds a closed help screen until its deferred deletion is
                // carried out, so each check carries it out first.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                // These are the places the openers put their screens. One left open could cover
                // the next screen's controls, and reachableControls() would pass over them.
                return !root_->findChild<screens::HelpViewController*>() &&
                       !root_->presenter().isPresenting() &&
                       !root_->mapViewController().pickers().maxiPickerView() &&
                       !scenePanel(*root_).popover();
            },
            10.0));
    }

    static testsupport::StandinProcess* standin_;
    windowtest::TestFolders dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<services::WeatherService> weather_;
    std::unique_ptr<app::DeviceTraits> traits_;
    app::Storyboard storyboard_;
    // Declared last and so destroyed first, before the members above that it was built from.
    std::unique_ptr<NubiglobeViewController> root_;
};

testsupport::StandinProcess* ControlStatesWindow::standin_ = nullptr;

TEST_P(ControlStatesWindow, EveryReachableControlReadsInEachOfItsStates) {
    const Device& device = GetParam();
    show(device);
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        QWidget* container = screen.open(*root_);
        ASSERT_NE(container, nullptr);
        // Lets the new screen lay itself out before its controls are looked up by position.
        QApplication::processEvents();
        // Measuring enables, checks and presses controls, which may make a screen rebuild itself.
        // A QPointer turns null when its widget is deleted, so the loop below can notice it.
        std::vector<QPointer<QWidget>> controls;
        for (QWidget* control : windowtest::reachableControls(container))
            if (!screen.measures || screen.measures(control)) controls.push_back(control);
        // Without this, a screen with no controls found would pass unmeasured.
        EXPECT_FALSE(controls.empty());
        for (const QPointer<QWidget>& control : controls) {
            ASSERT_TRUE(control) << "a control went while the others were measured";
            // The tag tells the saved pictures apart: "the help" on the phone gives
            // "phone-the-help", to which the control's name and the state are added.
            windowtest::expectReadableInEveryState(
                control, QString("%1-%2").arg(device.name, QString(screen.name).replace(' ', '-')));
        }
        closeEverything();
    }
}

// The device's name ends the test's name, so one window can be run alone with a filter ending in
// "/phone".
INSTANTIATE_TEST_SUITE_P(Devices, ControlStatesWindow, ::testing::ValuesIn(kDevices),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
