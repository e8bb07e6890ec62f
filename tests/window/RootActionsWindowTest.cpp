// The root screen's popovers in a window over the live globe: a layer's options open at its
// item and close on a second press (and the layer panel then uses what they stored), the
// favourites open in a popover on a tablet and over the window with Done on a phone, and
// locate tells its failure without taking the next click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QToolButton>
#include <QWindow>
#include <memory>

#include "app/delegate/AppWiring.h"
#include "app/delegate/QtAlertPresenter.h"
#include "app/globe/GlobeView.h"
#include "app/globe/MapViewController.h"
#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverHost.h"
#include "app/presentation/Presenter.h"
#include "app/root/LayerSettingsScreens.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootScreens.h"
#include "app/root/SettingsBar.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "model/DataStore.h"
#include "model/HVLocationManager.h"
#include "model/LocationResult.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenRegistration.h"
#include "screens/layeroptions/LayerOptionButton.h"
#include "screens/layeroptions/LayerSettingsViewController.h"
#include "screens/layers/LayerCatalogue.h"
#include "screens/layers/LayerStripView.h"
#include "screens/layers/LayerViewController.h"
#include "screens/toolbar/SettingsBarViewController.h"
#include "services/WeatherService.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/StandinEndpoint.h"
#include "tests/window/TestFolders.h"
#include "tests/window/WindowApplication.h"
#include "tests/window/XdoTool.h"

namespace {

// A tablet's window and a phone's.
struct IdiomCase {
    app::DeviceIdiom idiom;
    QSize size;
};
const IdiomCase kIdiomCases[] = {{app::DeviceIdiom::Tablet, {1024, 768}},
                                 {app::DeviceIdiom::Phone, {414, 736}}};

using app::NubiglobeViewController;
using windowtest::StandinEndpoint;

class RootActionsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        windowtest::application();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
    }
    void TearDown() override {
        root_.reset();
        qunsetenv("NUBI_MAP_SERVICE_URL");
    }

    // The screens keep their choices in the standard defaults; with `sharedDefaults` the root
    // keeps its own there too, as the app does.
    void show(QSize size, app::DeviceIdiom idiom, bool streaming, bool sharedDefaults = false) {
        traits_ = std::make_unique<app::DeviceTraits>(idiom);
        storyboard_.setTraits(traits_.get());
        screens::registerScreens(storyboard_);
        NubiglobeViewController::Environment environment;
        environment.defaults =
            sharedDefaults ? &platform::UserDefaults::standardUserDefaults() : defaults_.get();
        environment.storyboard = &storyboard_;
        environment.traits = traits_.get();
        if (streaming) {
            standin_ = std::make_unique<testsupport::StandinProcess>();
            qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(standin_->base()));
            weather_ =
                services::WeatherService::create(dir_.filePath("weather.sqlite").toStdString());
            weather_->setServiceDelegate(std::make_shared<StandinEndpoint>(standin_->base()));
            environment.streamingFactory = app::makeStreamingService;
            environment.weatherService = weather_;
        }
        environment.cityObject = [] {
            return std::make_shared<model::LocationResult>(
                model::LocationResult::defaultSearchResult());
        };
        environment.currentLocation = currentLocation_;
        root_ = std::make_unique<NubiglobeViewController>(std::move(environment));
        root_->resize(size);
        root_->show();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return root_->isVisible(); }, 5.0));
    }
    screens::LayerViewController& panel() const {
        return *qobject_cast<screens::LayerViewController*>(root_->layerViewController());
    }
    // The options button of the panel's item of `type`, and the item's frame in the root.
    QToolButton* optionsButton(int type) const {
        QWidget* cell = panel().collectionView()->cell(panel().model().indexOfType(type));
        return cell ? cell->findChild<QToolButton*>() : nullptr;
    }
    QRect itemFrame(int type) const {
        const QRect item = panel().rectForLayerItem(type);
        return QRect(panel().mapTo(root_.get(), item.topLeft()), item.size());
    }
    void tapItem(int type) const {
        apptest::click(panel().collectionView()->cell(panel().model().indexOfType(type)));
    }
    app::Presenter& presenter() const { return root_->presenter(); }
    QString tip() const {
        return root_->tips().isShowing() ? root_->tips().tipLabel()->text() : QString();
    }

    std::function<std::optional<QGeoPositionInfo>()> currentLocation_;
    std::unique_ptr<testsupport::StandinProcess> standin_;
    windowtest::TestFolders dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<services::WeatherService> weather_;
    std::unique_ptr<app::DeviceTraits> traits_;
    app::Storyboard storyboard_;
    std::unique_ptr<NubiglobeViewController> root_;
};

TEST_F(RootActionsWindow, ALayersOptionsOpenAtItsItemAndCloseOnASecondPress) {
    show({1024, 768}, app::DeviceIdiom::Tablet, true);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return root_->mapView()->showsWeather(); }, 30.0))
        << standin_->log();
    // Every start shows the wind, with its options button.
    QToolButton* options = optionsButton(app::kLayerWind);
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(options->isVisible());
    options->click();
    ASSERT_TRUE(presenter().isShowing(app::kWindSettings));
    QPointer<app::PopoverHost> popover = presenter().popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    // Landscape: left of the item in the right-hand column, its arrow at the item.
    const QRect item = itemFrame(app::kLayerWind);
    const app::PopoverGeometry& placed = popover->geometryPlaced();
    EXPECT_EQ(placed.arrowDirection, app::kPopoverArrowDirectionRight);
    EXPECT_EQ(placed.frame.right() + 1, item.left());
    const int arrowY = placed.frame.top() + placed.arrowPosition;
    EXPECT_GE(arrowY, item.top());
    EXPECT_LE(arrowY, item.bottom());

    options->click();
    EXPECT_FALSE(presenter().isPresenting());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !popover; }, 5.0));
}

// A layer's options button shows its options closed as soon as they go, whichever way: after
// another screen took their place and was closed in turn, one press opens them again.
TEST_F(RootActionsWindow, ALayersOptionsOpenAtTheFirstPressAfterAnotherScreenReplacedThem) {
    show({1280, 800}, app::DeviceIdiom::Tablet, true);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return root_->mapView()->showsWeather(); }, 30.0))
        << standin_->log();
    const int item = panel().model().indexOfType(app::kLayerTemperature);
    if (!panel().model().isSelected(item)) tapItem(app::kLayerTemperature);
    ASSERT_TRUE(panel().model().isSelected(item));
    QToolButton* options = optionsButton(app::kLayerTemperature);
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(options->isVisible());
    apptest::click(options);
    ASSERT_TRUE(presenter().isShowing(app::kTemperatureSettings));
    EXPECT_TRUE(options->isChecked());

    // The tool bar's info item puts the legend in their place; a click on the globe closes it.
    auto* bar =
        qobject_cast<screens::SettingsBarViewController*>(root_->settingsBarViewController());
    ASSERT_NE(bar, nullptr);
    bar->model().tapItem(bar->model().indexOfItem(app::kToolItemInfo));
    ASSERT_TRUE(presenter().isShowing(app::kLegendInfoViewController));
    EXPECT_FALSE(options->isChecked()) << "their button shows them gone";
    QWidget* globe = root_->mapView();
    apptest::click(globe, QPointF(globe->width() / 3.0, globe->height() / 2.0));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !presenter().isPresenting(); }, 5.0));

    apptest::click(options);
    EXPECT_TRUE(presenter().isShowing(app::kTemperatureSettings)) << "open at the first press";
    EXPECT_TRUE(options->isChecked());
}

TEST_F(RootActionsWindow, TheClimateTemperatureOptionsStoreTheirChoiceAndThePanelUsesIt) {
    show({1024, 768}, app::DeviceIdiom::Tablet, true, true);
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return root_->mapView()->showsWeather(); }, 30.0))
        << standin_->log();
    app::LayerSwitches& layers = root_->mapViewController().layerSwitches();
    root_->btnClimateWasPressed(nullptr);
    ASSERT_TRUE(layers.isClimateViewEnabled());
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return panel().model().indexOfType(app::kLayerClimateMinMaxTemperature) >= 0; },
        5.0));
    const int item = panel().model().indexOfType(app::kLayerClimateMinMaxTemperature);
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            QWidget* cell = panel().collectionView()->cell(item);
            return cell && cell->isVisible() && cell->width() > 0;
        },
        5.0));
    if (!panel().model().isSelected(item)) tapItem(app::kLayerClimateMinMaxTemperature);
    ASSERT_TRUE(panel().model().isSelected(item));
    ASSERT_TRUE(layers.isTemperatureEnabled());

    QToolButton* options = optionsButton(app::kLayerClimateMinMaxTemperature);
    ASSERT_NE(options, nullptr);
    options->click();
    auto* screen =
        dynamic_cast<screens::LayerSettingsViewController*>(presenter().presentedViewController());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->type(), app::kLayerClimateMinMaxTemperature);
    // Pressing the selected one of minimum and maximum gives the other, stored.
    using screens::LayerOption;
    screens::LayerOptionButton* minimum = screen->optionButton(LayerOption::MeanMinTemperature);
    screens::LayerOptionButton* maximum = screen->optionButton(LayerOption::MeanMaxTemperature);
    const bool wasMinimum = minimum->state() == screens::LayerOptionButton::Selected;
    ASSERT_TRUE(wasMinimum || maximum->state() == screens::LayerOptionButton::Selected);
    apptest::click(wasMinimum ? minimum : maximum);
    const int stored = int(defaults.integerForKey("climateTemperatureViewType"));
    EXPECT_EQ(stored, wasMinimum ? screens::kTemperatureViewTypeClimateMax
                                 : screens::kTemperatureViewTypeClimateMin);
    EXPECT_EQ(layers.temperatureViewType(), stored);

    // The panel switches the layer off and on again: in the stored type.
    options->click();
    EXPECT_FALSE(presenter().isPresenting());
    tapItem(app::kLayerClimateMinMaxTemperature);
    EXPECT_FALSE(layers.isTemperatureEnabled());
    tapItem(app::kLayerClimateMinMaxTemperature);
    EXPECT_TRUE(layers.isTemperatureEnabled());
    EXPECT_EQ(layers.temperatureViewType(), stored);
}

TEST_F(RootActionsWindow, TheFavouritesOpenInAPopoverOnATabletAndOverTheWindowWithDoneOnAPhone) {
    for (const IdiomCase& c : kIdiomCases) {
        SCOPED_TRACE(int(c.idiom));
        show(c.size, c.idiom, false);
        QToolButton* button = root_->favoritesButton();
        ASSERT_TRUE(button->isVisible());
        apptest::click(button);
        ASSERT_TRUE(presenter().isShowing("favoritesViewController"));
        app::ViewController* favorites = presenter().presentedViewController();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return favorites->isVisible(); }, 5.0));
        if (c.idiom == app::DeviceIdiom::Tablet) {
            app::PopoverHost* popover = presenter().popover();
            ASSERT_NE(popover, nullptr);
            EXPECT_TRUE(popover->isVisible());
            // Under the button, pointing up at it.
            const QRect at(button->mapTo(root_.get(), QPoint()), button->size());
            EXPECT_EQ(popover->geometryPlaced().arrowDirection, app::kPopoverArrowDirectionUp);
            EXPECT_EQ(popover->geometry().top(), at.bottom() + 1);
            apptest::click(button);
        } else {
            app::NavigationStack* stack = presenter().navigationStack();
            ASSERT_NE(stack, nullptr);
            EXPECT_EQ(stack->geometry(), root_->rect());
            QWidget* done = favorites->navigationItem().leftBarButtonItem;
            ASSERT_NE(done, nullptr);
            ASSERT_TRUE(platform::runMainLoopUntil([&] { return done->isVisible(); }, 5.0));
            apptest::click(done);
        }
        EXPECT_FALSE(presenter().isPresenting());
        root_.reset();
    }
}

// Locate pressed as a user presses it, with a position service that finds nothing: the window
// says at once that it looks, and tells the failure in a notice at the locate item, with no
// dialog: the user's next click (on the favourites button) does what it always does.
TEST_F(RootActionsWindow, LocateSaysItLooksAndItsFailureLeavesTheNextClickAlone) {
    platform::AlertPresenter* const before = platform::AlertPresenter::shared();
    currentLocation_ = [] { return std::optional<QGeoPositionInfo>(); };
    for (const IdiomCase& c : kIdiomCases) {
        SCOPED_TRACE(int(c.idiom));
        show(c.size, c.idiom, true);
        // Over the globe with its weather: the connection screen, which covers everything
        // until then, goes.
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return root_->mapView()->showsWeather(); }, 60.0));
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] {
                const QWidget* screen = root_->connectionScreenViewController();
                return !screen || !screen->isVisible();
            },
            10.0));
        // The app's own alerts, as it shows them in its window.
        app::QtAlertPresenter alerts(root_.get());
        platform::AlertPresenter::setShared(&alerts);
        auto* bar =
            qobject_cast<screens::SettingsBarViewController*>(root_->settingsBarViewController());
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return bar->isVisible(); }, 5.0));
        // The item may lie out of sight in the tool bar's strip: pressed where it is.
        QWidget* item = bar->collectionView()->cell(bar->model().indexOfItem(app::kToolItemLocate));
        ASSERT_NE(item, nullptr);
        apptest::click(item);
        EXPECT_EQ(tip(), "Locating…");

        platform::NotificationCenter::defaultCenter().postNotificationName(
            model::kHVLocationManagerDidUpdateLocation, nullptr);
        EXPECT_EQ(tip(), "You could not be located");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_TRUE(windowtest::clickAt(windowtest::centreOf(root_->favoritesButton())));
        EXPECT_TRUE(platform::runMainLoopUntil(
            [&] { return presenter().isShowing("favoritesViewController"); }, 5.0));
        presenter().dismiss();
        platform::AlertPresenter::setShared(before);
        root_.reset();
        standin_.reset();
    }
}

// Escape, as on a desktop: it closes what lies in front (a popover on a tablet, the screen over
// the window on a phone), and with nothing in front it leaves full-screen mode.
TEST_F(RootActionsWindow, EscapeClosesTheFrontPopoverOrScreenAndThenLeavesFullScreen) {
    for (const IdiomCase& c : kIdiomCases) {
        SCOPED_TRACE(int(c.idiom));
        show(c.size, c.idiom, false);
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return root_->windowHandle() && root_->windowHandle()->isExposed(); }, 10.0));
        const qulonglong window = root_->winId();
        // (The connection screen lies over the window without a service: the button is pressed
        // directly.)
        apptest::click(root_->favoritesButton());
        ASSERT_TRUE(presenter().isShowing("favoritesViewController"));
        ASSERT_TRUE(windowtest::keyIn(window, "Escape"));
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return !presenter().isPresenting(); }, 5.0));
        EXPECT_FALSE(root_->isFullscreen()) << "one thing at a time";

        root_->btnFullscreenWasPressed();
        ASSERT_TRUE(root_->isFullscreen());
        ASSERT_TRUE(windowtest::keyIn(window, "Escape"));
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return !root_->isFullscreen(); }, 5.0));
        root_.reset();
    }
}

}  // namespace
