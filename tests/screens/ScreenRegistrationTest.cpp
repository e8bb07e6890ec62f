#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include "app/globe/GlobePanels.h"
#include "app/globe/GlobePickers.h"
#include "app/globe/MapViewController.h"
#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverHost.h"
#include "app/presentation/Presenter.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/QuickSettingsViewControllerDelegate.h"
#include "app/root/RootKeys.h"
#include "app/root/RootScreens.h"
#include "app/root/Storyboard.h"
#include "app/scenes/PluviSceneDataType.h"
#include "app/traits/DeviceTraits.h"
#include "model/LocationResult.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "screens/ScreenRegistration.h"
#include "screens/clock/HVClock.h"
#include "screens/connection/ConnectionIssueViewController.h"
#include "screens/connection/ConnectionScreenViewController.h"
#include "screens/favourites/HVFavoritesViewController.h"
#include "screens/layers/LayerViewController.h"
#include "screens/legends/LegendInfoViewController.h"
#include "screens/quicksettings/QuickSettingsControls.h"
#include "screens/quicksettings/QuickSettingsViewController.h"
#include "screens/search/SearchPluginController.h"
#include "screens/settings/HelpViewController.h"
#include "screens/settings/SettingsRootViewController.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/toolbar/SettingsBarViewController.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/screens/SettingsTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

// A screen as the app's storyboard makes it on a device of one idiom.
struct MadeOnIdiom {
    MadeOnIdiom(app::DeviceIdiom idiom, const char* identifier) : traits(idiom) {
        storyboard.setTraits(&traits);
        screens::registerScreens(storyboard);
        screen =
            storyboard.instantiateViewControllerWithIdentifier(QString::fromLatin1(identifier));
    }
    app::DeviceTraits traits;
    app::Storyboard storyboard;
    std::unique_ptr<app::ViewController> screen;
};

// The root made from the app's storyboard, its settings screens on the test's defaults, in a
// landscape window.
struct StoryboardRoot {
    explicit StoryboardRoot(const QString& machine = {}) {
        screens::registerScreens(storyboard);
        screens::registerSettingsScreens(
            storyboard, screenstest::settingsEnvironment(*defaults, nullptr, false));
        app::NubiglobeViewController::Environment environment;
        environment.defaults = defaults.defaults.get();
        environment.storyboard = &storyboard;
        if (!machine.isEmpty()) environment.machine = machine;
        root = std::make_unique<app::NubiglobeViewController>(std::move(environment));
        root->resize(1024, 768);
    }
    screenstest::TempDefaults defaults;
    app::Storyboard storyboard;
    std::unique_ptr<app::NubiglobeViewController> root;
};

// The root made from the app's storyboard holds the layer panel, the connection screen and the
// clock, wired to its globe screen; the layer panel switches the globe's layers.
TEST(ScreenRegistration, TheRootsChildrenComeFromTheScreensLibrary) {
    screenstest::widgetsApp();
    screenstest::TempDefaults defaults;
    app::DeviceTraits traits(app::DeviceIdiom::Phone);
    traits.windowDidResize({414, 736});
    app::Storyboard storyboard;
    storyboard.setTraits(&traits);
    screens::registerScreens(storyboard);

    app::NubiglobeViewController::Environment environment;
    environment.defaults = defaults.defaults.get();
    environment.storyboard = &storyboard;
    environment.traits = &traits;
    app::NubiglobeViewController root(std::move(environment));
    auto* panel = qobject_cast<screens::LayerViewController*>(root.layerViewController());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(root.mapViewController().layerViewController(),
              static_cast<app::GlobeLayerPanel*>(panel));
    auto* connection = qobject_cast<screens::ConnectionScreenViewController*>(
        root.connectionScreenViewController());
    ASSERT_NE(connection, nullptr);
    // It turns with the window.
    EXPECT_EQ(connection->interfaceOrientation(), traits.interfaceOrientation());
    traits.windowDidResize({414, 736});
    EXPECT_EQ(connection->interfaceOrientation(), app::kInterfaceOrientationPortrait);
    EXPECT_NE(qobject_cast<screens::HVClock*>(root.clock()), nullptr);
    std::unique_ptr<app::ViewController> issue =
        storyboard.instantiateViewControllerWithIdentifier(app::kConnectionIssueViewController);
    EXPECT_NE(qobject_cast<screens::ConnectionIssueViewController*>(issue.get()), nullptr);

    auto engine = std::make_unique<testsupport::FakeGlobeEngine>();
    testsupport::FakeGlobeEngine* e = engine.get();
    root.mapViewController().viewDidLoad(std::move(engine));
    emit root.mapView()->engineCreated();
    const int wind = panel->model().indexOfType(app::kLayerWind);
    EXPECT_TRUE(e->isWindEnabled());  // every start's layer, shown selected
    EXPECT_TRUE(panel->model().isSelected(wind));
    panel->model().tapItem(panel->model().indexOfType(app::kLayerTemperature));
    EXPECT_TRUE(e->isTemperatureEnabled());
    EXPECT_FALSE(e->isWindEnabled());  // one main layer at a time
    EXPECT_FALSE(panel->model().isSelected(wind));

    // Layers a scene's mask switches show in the panel.
    root.mapViewController().layerSwitches().setLayersForPluviSceneDataType(
        app::scenetype::kPrecipitation);
    EXPECT_EQ(panel->model().selectedIndices(),
              std::vector<int>{panel->model().indexOfType(app::kLayerPrecipitation)});
}

// The root opens the quick settings panel and the settings root by their identifiers; the
// panel takes the root as its delegate.
TEST(ScreenRegistration, TheSettingsScreensAreMadeByTheirIdentifiers) {
    screenstest::widgetsApp();
    app::Storyboard storyboard;
    screens::registerScreens(storyboard);
    auto quick = storyboard.instantiateViewControllerWithIdentifier(
        QString::fromLatin1(app::kQuickSettingsViewController));
    ASSERT_NE(qobject_cast<screens::QuickSettingsViewController*>(quick.get()), nullptr);
    EXPECT_EQ(quick->identifier(), "quickSettingsViewController");
    EXPECT_NE(dynamic_cast<app::QuickSettingsPanel*>(quick.get()), nullptr);
    auto root = storyboard.instantiateViewControllerWithIdentifier(
        QString::fromLatin1(app::kSettingsRootViewController));
    auto* settings = qobject_cast<screens::SettingsRootViewController*>(root.get());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->tableView()->numberOfSections(), 3);
}

// On a phone the quick settings fill the screen themselves, dark under their white text, with
// their own tool bar; on a tablet the popover's dark chrome shows through.
TEST(ScreenRegistration, PhoneQuickSettingsPaintTheirOwnDarkBackground) {
    screenstest::widgetsApp();
    for (const app::DeviceIdiom idiom : {app::DeviceIdiom::Phone, app::DeviceIdiom::Tablet}) {
        const bool phone = idiom == app::DeviceIdiom::Phone;
        SCOPED_TRACE(phone ? "phone" : "tablet");
        const MadeOnIdiom made(idiom, app::kQuickSettingsViewController);
        auto* quick = qobject_cast<screens::QuickSettingsViewController*>(made.screen.get());
        ASSERT_NE(quick, nullptr);
        EXPECT_EQ(quick->toolbar() != nullptr, phone);
        EXPECT_EQ(quick->autoFillBackground(), phone);
        EXPECT_EQ(quick->testAttribute(Qt::WA_TranslucentBackground), !phone);
        if (phone) {
            EXPECT_GE(apptest::contrastRatio(quick->palette().color(QPalette::WindowText),
                                             quick->palette().color(QPalette::Window)),
                      4.5);
        }
    }
}

// A phone's favourites put their add and edit buttons in the navigation bar, a tablet's in
// their own tool bar.
TEST(ScreenRegistration, PhoneFavouritesCarryTheirButtonsInTheNavigationBar) {
    screenstest::widgetsApp();
    for (const app::DeviceIdiom idiom : {app::DeviceIdiom::Phone, app::DeviceIdiom::Tablet}) {
        const bool phone = idiom == app::DeviceIdiom::Phone;
        SCOPED_TRACE(phone ? "phone" : "tablet");
        const MadeOnIdiom made(idiom, screens::HVFavoritesViewController::kIdentifier);
        ASSERT_NE(made.screen, nullptr);
        EXPECT_EQ(made.screen->navigationItem().rightBarButtonItem != nullptr, phone);
    }
}

// The root's settings button opens the panel beside the button with the root as its
// delegate and closes it on a second press; the panel's requests reach the root, which closes
// it or puts the settings root in its place.
TEST(ScreenRegistration, TheRootOpensAndClosesTheQuickSettings) {
    screenstest::widgetsApp();
    StoryboardRoot made;
    app::NubiglobeViewController& root = *made.root;
    root.show();
    // The tool bar's gear, low in its column at the left of a landscape window.
    QToolButton button(&root);
    button.setGeometry(40, 630, 60, 60);
    app::Presenter& presenter = root.presenter();
    auto quick = [&] {
        return qobject_cast<screens::QuickSettingsViewController*>(
            presenter.presentedViewController());
    };

    root.btnSettingsWasPressed(&button);
    ASSERT_NE(quick(), nullptr);
    EXPECT_EQ(quick()->delegate(), &root);
    ASSERT_NE(presenter.popover(), nullptr);
    const app::PopoverGeometry& placed = presenter.popover()->geometryPlaced();
    EXPECT_EQ(placed.arrowDirection, app::kPopoverArrowDirectionLeft);
    // The arrow points left at the button's middle from beside it, the panel at its full size.
    const QRect buttonFrame(button.mapTo(&root, QPoint()), button.size());
    EXPECT_NEAR(placed.frame.y() + placed.arrowPosition, buttonFrame.center().y(), 1);
    EXPECT_GE(placed.frame.left(), buttonFrame.right());
    EXPECT_LE(placed.frame.left(), buttonFrame.right() + 2);
    EXPECT_EQ(placed.contentRect.size(), quick()->sizeHint().expandedTo(quick()->minimumSize()));
    root.btnSettingsWasPressed(&button);
    EXPECT_FALSE(presenter.isPresenting());

    root.btnSettingsWasPressed(&button);
    ASSERT_NE(quick(), nullptr);
    quick()->dismiss(nullptr);
    EXPECT_FALSE(presenter.isPresenting());

    root.btnSettingsWasPressed(nullptr);  // from the tool bar: no sender
    ASSERT_NE(quick(), nullptr);
    quick()->moreButton()->click();
    EXPECT_NE(
        qobject_cast<screens::SettingsRootViewController*>(presenter.presentedViewController()),
        nullptr);
    ASSERT_NE(presenter.navigationStack(), nullptr);
}

// The top bar's help button lays the help overlay, with the bundle's text, over the whole root.
TEST(ScreenRegistration, TheHelpButtonLaysTheHelpOverTheRoot) {
    screenstest::widgetsApp();
    StoryboardRoot made;
    app::NubiglobeViewController& root = *made.root;
    ASSERT_NE(root.helpButton(), nullptr);
    root.helpButton()->click();
    const auto overlays = root.findChildren<screens::HelpViewController*>();
    ASSERT_EQ(overlays.size(), 1);
    EXPECT_EQ(overlays.front()->geometry(), root.rect());
    EXPECT_TRUE(overlays.front()->textLabel()->text().startsWith("Drag to turn the globe"));
}

// The search screen the app's favourites make picks by the device: on a tablet it shows the
// place on the globe, on a phone it does not (the place becomes a favourite instead).
TEST(ScreenRegistration, TheSearchScreenPicksByTheDevice) {
    screenstest::widgetsApp();
    for (const app::DeviceIdiom idiom : {app::DeviceIdiom::Tablet, app::DeviceIdiom::Phone}) {
        SCOPED_TRACE(int(idiom));
        const MadeOnIdiom made(idiom, screens::SearchPluginController::kIdentifier);
        auto* search = dynamic_cast<screens::SearchPluginController*>(made.screen.get());
        ASSERT_NE(search, nullptr);
        std::vector<platform::Notification> shown;
        const platform::ObserverToken token =
            platform::NotificationCenter::defaultCenter().addObserver(
                screens::kHVFavoriteWasSelectInSearch, nullptr,
                [&](const platform::Notification& n) { shown.push_back(n); });
        // A place without a position: on a phone it cannot become a favourite, so nothing
        // outside the screen is touched.
        services::GeoSearchResult answer;
        model::LocationResult place;
        place.setName(QString("Nowhere"));
        answer.cityNode = {place};
        answer.searchMethod = services::kLocationSearch;
        search->model().searchReceived(answer);
        search->model().didSelectRowAtIndexPath({0, 0});
        EXPECT_EQ(shown.size(), idiom == app::DeviceIdiom::Tablet ? 1u : 0u);
    }
}

// Escape closes the help as its close button does: it fades out and leaves.
TEST(ScreenRegistration, EscapeClosesTheHelpAsItsButtonDoes) {
    screenstest::widgetsApp();
    StoryboardRoot made;
    app::NubiglobeViewController& root = *made.root;
    root.show();
    root.helpButton()->click();
    QPointer<screens::HelpViewController> help = root.findChild<screens::HelpViewController*>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(app::frontOverlay(root), help.data());
    EXPECT_TRUE(app::escapePressed(root));
    ASSERT_NE(help->fadeAnimation(), nullptr);
    help->fadeAnimation()->setCurrentTime(help->fadeAnimation()->duration());
    EXPECT_TRUE(help.isNull() || help->parent() == nullptr);
    EXPECT_EQ(app::frontOverlay(root), nullptr);
    EXPECT_FALSE(app::escapePressed(root));
}

// The info tool opens the legend of the globe's layers, in a popover of the table's size, with
// the forecast's footer outside the climate view.
TEST(ScreenRegistration, TheInfoToolOpensTheLegendOfTheGlobesLayers) {
    screenstest::widgetsApp();
    StoryboardRoot made;
    app::NubiglobeViewController& root = *made.root;
    auto engine = std::make_unique<testsupport::FakeGlobeEngine>();
    engine->legends = {HVLegendEntry{"cc", {}, {}, {}}};
    root.mapViewController().viewDidLoad(std::move(engine));

    root.btnInfoWasPressed(nullptr);
    auto* legend = qobject_cast<screens::LegendInfoViewController*>(
        root.presenter().presentedViewController());
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->legend()->numberOfRows(), 2);  // the clouds and the footer
    EXPECT_TRUE(legend->legend()->showForecastFooter());
    ASSERT_NE(root.presenter().popover(), nullptr);
    EXPECT_EQ(root.presenter().popover()->geometryPlaced().contentRect.size(),
              legend->preferredContentSize());
}

// The tool bar's picker item stands for the mini picker: it goes as soon as the picker is
// switched off (which then still fades out) or goes for lack of a layer, and stays while the
// picker stays when the point panel closes.
TEST(ScreenRegistration, TheToolBarsPickerItemFollowsTheMiniPicker) {
    screenstest::widgetsApp();
    StoryboardRoot made;
    app::NubiglobeViewController& root = *made.root;
    app::MapViewController& map = root.mapViewController();
    auto engine = std::make_unique<testsupport::FakeGlobeEngine>();
    testsupport::FakeGlobeEngine& globe = *engine;
    map.viewDidLoad(std::move(engine));
    map.layerSwitches().setLayersForPluviSceneDataType(app::scenetype::kTemperature);
    root.layoutBars();
    // A flat map filling the globe's view.
    globe.viewWidth = float(root.mapView()->width());
    globe.viewHeight = float(root.mapView()->height());
    const auto frame = [&] {
        map.update();
        map.glkViewDrawInRect(0, root.mapView()->width(), root.mapView()->height());
    };
    frame();
    auto* bar = qobject_cast<screens::SettingsBarViewController*>(root.settingsBarViewController());
    ASSERT_NE(bar, nullptr);
    bar->selectedDataChanged();
    const int item = bar->model().indexOfItem(app::kToolItemPicker);
    const app::GlobeMiniPicker* picker = map.pickers().pickerController();
    ASSERT_NE(picker, nullptr);
    ASSERT_FALSE(bar->model().isDimmed(item));

    bar->model().tapItem(item);
    frame();
    ASSERT_TRUE(picker->isPickerVisible());
    ASSERT_TRUE(picker->isPickerOnScreen());
    EXPECT_TRUE(bar->model().isSelected(item));
    bar->model().tapItem(item);  // off
    EXPECT_TRUE(picker->isPickerVisible()) << "still fading out";
    EXPECT_FALSE(bar->model().isSelected(item));

    // In again; the point panel opens and closes beside it.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !picker->isPickerVisible(); }, 10));
    bar->model().tapItem(item);
    frame();
    ASSERT_TRUE(bar->model().isSelected(item));
    map.pickers().showMaxiPickerForPOITitle(QString("Here"), 8.0, 47.0, 0);
    ASSERT_NE(map.pickers().maxiPickerController(), nullptr);
    map.pickers().dismissMaxiPickerAnimated(false);
    EXPECT_TRUE(bar->model().isSelected(item));

    // No layer left for it: the picker goes, and so does the item.
    map.layerSwitches().setLayersForPluviSceneDataType(0);
    frame();
    EXPECT_FALSE(bar->model().isSelected(item));
}

// The panel's external-screen switch reaches the root's mirroring: a device that cannot mirror
// refuses it, switches the setting back off and closes the panel.
TEST(ScreenRegistration, TheRootRefusesTheAppleTVSwitchWhereNothingCanMirror) {
    screenstest::widgetsApp();
    StoryboardRoot made(QStringLiteral("iPad2,4"));
    app::NubiglobeViewController& root = *made.root;
    root.btnSettingsWasPressed(nullptr);
    auto* quick = qobject_cast<screens::QuickSettingsViewController*>(
        root.presenter().presentedViewController());
    ASSERT_NE(quick, nullptr);
    quick->appleTVSwitch()->click();
    EXPECT_EQ(made.defaults->boolIfPresent(app::kAppleTVKey), false);
    EXPECT_FALSE(root.presenter().isPresenting());
    EXPECT_EQ(root.mirroredMapViewController(), nullptr);
}

}  // namespace
