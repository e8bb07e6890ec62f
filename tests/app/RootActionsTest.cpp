// The root screen's buttons, popovers, tips and panel callbacks, on the shell's presenter
// (offscreen, no window) with a fake globe engine, a fake clock and a fake timer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <map>

#include "app/globe/MapViewController.h"
#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverHost.h"
#include "app/presentation/Presenter.h"
#include "app/root/LayerSettingsScreens.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootAnimator.h"
#include "app/root/RootKeys.h"
#include "app/root/RootScreens.h"
#include "app/root/Storyboard.h"
#include "app/scenes/PluviSceneManager.h"
#include "app/slider/HVSlider.h"
#include "app/storms/StormListScreen.h"
#include "app/traits/DeviceTraits.h"
#include "model/HVLocationManager.h"
#include "model/LocationResult.h"
#include "platform/AlertPresenter.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeRootGlobe.h"
#include "tests/support/FakeGlobeEngine.h"
#include "tests/support/ManualClock.h"

namespace {

using app::NubiglobeViewController;
using testsupport::FakeGlobeEngine;

constexpr char kFavorites[] = "favoritesViewController";

// A layer panel whose items stand side by side, 40 px apart; named "Layer <type>".
class ActionsPanel : public app::ViewController, public app::LayerPanel {
public:
    int syncs = 0;
    std::function<void()> onSync;
    void setDelegate(app::LayerViewControllerDelegate*) override {}
    QRect rectForLayerItem(int type) const override { return {40 * type, 5, 40, 40}; }
    std::optional<QString> nameForLayerItem(int type) const override {
        return QString("Layer %1").arg(type);
    }
    void selectedDataChanged() override {
        ++syncs;
        if (onSync) onSync();
    }
    bool isLightingEnabled() const override { return false; }
    void settingsForLayerClosed(int type) override { closedSettings.push_back(type); }
    std::vector<int> closedSettings;
};

class Favorites : public app::ViewController, public app::FavoritesScreen {
public:
    app::HVFavoritesViewControllerDelegate* delegate = nullptr;
    void setDelegate(app::HVFavoritesViewControllerDelegate* d) override { delegate = d; }
};

class Options : public app::ViewController, public app::LayerSettingsScreen {
public:
    int type_ = -1;
    int type() const override { return type_; }
    void setType(int type) override { type_ = type; }
};

// A screen of a popover's usual size.
class Sized : public app::ViewController {
public:
    QSize sizeHint() const override { return {320, 300}; }
};

class Legend : public app::ViewController, public app::LegendScreen {
public:
    size_t entries = 0;
    float height = -1;
    bool footer = false;
    void spectrumImages(std::vector<HVLegendEntry> e, float h, bool f) override {
        entries = e.size();
        height = h;
        footer = f;
    }
};

class StormList : public app::StormListScreen {
public:
    const std::shared_ptr<app::HVStormReader>& stormReader() const override { return reader_; }
    void setStormReader(std::shared_ptr<app::HVStormReader> r) override { reader_ = std::move(r); }
    const QDateTime& dateTime() const override { return date_; }
    void setDateTime(const QDateTime& d) override { date_ = d; }

private:
    std::shared_ptr<app::HVStormReader> reader_;
    QDateTime date_;
};

class Bar : public app::SettingsBarPanel {
public:
    void setDelegate(app::SettingsBarViewControllerDelegate*) override {}
    void setMapViewController(app::MapViewController*) override {}
    void selectedDataChanged() override {}
    QRect rectForItem(int) const override { return {}; }
};

class RootActions : public ::testing::TestWithParam<app::DeviceIdiom> {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        storyboard_.registerViewController(NubiglobeViewController::kLayerViewController, [this] {
            auto panel = std::make_unique<ActionsPanel>();
            panel_ = panel.get();
            return panel;
        });
        storyboard_.registerViewController(kFavorites,
                                           [] { return std::make_unique<Favorites>(); });
        for (const char* id : {app::kTemperatureSettings, app::kWindSettings})
            storyboard_.registerViewController(id, [] { return std::make_unique<Options>(); });
        storyboard_.registerViewController(app::kLegendInfoViewController,
                                           [] { return std::make_unique<Legend>(); });
        storyboard_.registerViewController(app::kStormListViewController,
                                           [] { return std::make_unique<StormList>(); });
        storyboard_.registerViewController(app::kQuickSettingsViewController,
                                           [] { return std::make_unique<Sized>(); });
        storyboard_.registerViewController(app::kSceneViewController,
                                           [] { return std::make_unique<app::ViewController>(); });
        traits_ = std::make_unique<app::DeviceTraits>(GetParam());

        NubiglobeViewController::Environment environment;
        environment.defaults = defaults_.get();
        environment.storyboard = &storyboard_;
        environment.traits = traits_.get();
        environment.center = &center_;
        environment.currentLocation = [this] { return position_; };
        environment.hasPositionSource = [this] { return hasPositionSource_; };
        environment.globe = &globe_;
        environment.presentWebPage = [this](NubiglobeViewController&,
                                            const app::WebPageRequest& request) {
            pages_.push_back(request);
        };
        environment.openURL = [this](const QUrl& url) { opened_.push_back(url); };
        environment.tipClock = [this] { return time_.now; };
        environment.tipTimer = [this](double seconds, std::function<void()> work) {
            time_.due.emplace(time_.now + seconds, std::move(work));
        };
        environment.after = environment.tipTimer;
        root_ = std::make_unique<NubiglobeViewController>(std::move(environment));
        auto engine = std::make_unique<FakeGlobeEngine>();
        engine_ = engine.get();
        root_->mapViewController().viewDidLoad(std::move(engine));
        root_->animator().setDuration(0);  // slides end at once
        root_->resize(1024, 768);
        root_->layoutBars();
    }

    app::Presenter& presenter() { return root_->presenter(); }
    QString shown() {
        app::ViewController* screen = presenter().presentedViewController();
        return screen ? screen->identifier() : QString();
    }
    QString tip() {
        return root_->tips().isShowing() ? root_->tips().tipLabel()->text() : QString();
    }
    bool tablet() const { return GetParam() == app::DeviceIdiom::Tablet; }

    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    app::Storyboard storyboard_;
    std::unique_ptr<app::DeviceTraits> traits_;
    platform::NotificationCenter center_;
    apptest::FakeRootGlobe globe_;
    std::optional<QGeoPositionInfo> position_;
    bool hasPositionSource_ = true;
    std::vector<app::WebPageRequest> pages_;
    std::vector<QUrl> opened_;
    // Time as the tips see it.
    testsupport::ManualClock time_{100.0};
    ActionsPanel* panel_ = nullptr;
    std::unique_ptr<NubiglobeViewController> root_;
    FakeGlobeEngine* engine_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Idioms, RootActions,
                         ::testing::Values(app::DeviceIdiom::Tablet, app::DeviceIdiom::Phone),
                         [](const auto& info) {
                             return info.param == app::DeviceIdiom::Tablet ? "Tablet" : "Phone";
                         });

TEST_P(RootActions, TheFavouritesButtonOpensThenClosesAndAPickedPlaceFillsThePanel) {
    root_->favoritesButton()->click();
    ASSERT_EQ(shown(), kFavorites);
    auto* favorites = dynamic_cast<Favorites*>(presenter().presentedViewController());
    EXPECT_EQ(favorites->delegate, root_.get());
    if (tablet()) {
        EXPECT_NE(presenter().popover(), nullptr);
    } else {
        ASSERT_NE(presenter().navigationStack(), nullptr);
        EXPECT_NE(favorites->navigationItem().leftBarButtonItem, nullptr);  // Done
    }
    root_->favoritesButton()->click();
    EXPECT_FALSE(presenter().isPresenting());

    root_->favoritesButton()->click();
    model::LocationResult place;
    place.setName(QString("Lugano"));
    root_->favoritesViewController(*presenter().presentedViewController(), place);
    EXPECT_FALSE(presenter().isPresenting());
    EXPECT_EQ(root_->locationPanel().name, "Lugano");
}

// The globe holds its frames while a modal screen covers it (a sheet, or on a phone every
// screen), and draws again when the screen goes.
TEST_P(RootActions, TheGlobeHoldsItsFramesBehindAModalScreen) {
    root_->show();
    const app::MapViewController& map = root_->mapViewController();
    EXPECT_FALSE(map.isBehindModalScreen());
    presenter().presentModally(std::make_unique<Sized>());
    EXPECT_TRUE(map.isBehindModalScreen());
    EXPECT_TRUE(app::escapePressed(*root_));
    EXPECT_FALSE(map.isBehindModalScreen());
    root_->favoritesButton()->click();
    ASSERT_EQ(shown(), kFavorites);
    EXPECT_EQ(map.isBehindModalScreen(), !tablet());
    root_->favoritesButton()->click();
    EXPECT_FALSE(map.isBehindModalScreen());
}

// Escape closes what lies in front, one thing a press: a popover opened over a modal screen
// before that screen, a screen before full-screen mode; then it leaves full-screen mode.
TEST_P(RootActions, EscapeClosesTheFrontPopoverOrScreenThenLeavesFullScreen) {
    root_->show();
    EXPECT_FALSE(app::escapePressed(*root_)) << "nothing to do";

    root_->favoritesButton()->click();
    ASSERT_EQ(shown(), kFavorites);
    ASSERT_EQ(app::frontOverlay(*root_), tablet() ? static_cast<QWidget*>(presenter().popover())
                                                  : presenter().navigationStack());
    EXPECT_TRUE(app::escapePressed(*root_));
    EXPECT_FALSE(presenter().isPresenting());

    // A popover holding a navigation stack (the tablet's point panel) closes whole.
    auto* panel = new app::PopoverHost(root_.get());
    auto* panelStack = new app::NavigationStack;
    panelStack->pushViewController(std::make_unique<Sized>());
    panel->setContentViewController(panelStack);
    int panelClosedByUser = 0;
    QObject::connect(panel, &app::PopoverHost::popoverDidDismissByUser,
                     [&] { ++panelClosedByUser; });
    panel->presentPopoverFromRect(QRect(100, 100, 20, 20), app::kPopoverArrowDirectionAny);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(app::frontOverlay(*root_), panel);
    EXPECT_TRUE(app::escapePressed(*root_));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panelClosedByUser, 1);

    // A popover of a modal screen's own lies in front of it.
    presenter().presentModally(std::make_unique<Sized>());
    app::ViewController* modal = presenter().presentedViewController();
    ASSERT_NE(modal, nullptr);
    auto* inner = new app::PopoverHost(modal);
    inner->setContentViewController(new QLabel("inner"));
    int closedByUser = 0;
    QObject::connect(inner, &app::PopoverHost::popoverDidDismissByUser, [&] { ++closedByUser; });
    inner->presentPopoverFromRect(QRect(10, 10, 20, 20), app::kPopoverArrowDirectionAny);
    ASSERT_TRUE(inner->isVisible());
    EXPECT_EQ(app::frontOverlay(*root_), inner);
    EXPECT_TRUE(app::escapePressed(*root_));
    EXPECT_FALSE(inner->isVisible());
    EXPECT_EQ(closedByUser, 1) << "its owner hears it as a press outside it";
    EXPECT_TRUE(presenter().isPresenting());
    EXPECT_TRUE(app::escapePressed(*root_));
    EXPECT_FALSE(presenter().isPresenting());

    root_->btnFullscreenWasPressed();
    ASSERT_TRUE(root_->isFullscreen());
    root_->favoritesButton()->click();  // over full-screen mode
    EXPECT_TRUE(app::escapePressed(*root_));
    EXPECT_FALSE(presenter().isPresenting());
    EXPECT_TRUE(root_->isFullscreen());
    EXPECT_TRUE(app::escapePressed(*root_));
    EXPECT_FALSE(root_->isFullscreen());
    EXPECT_FALSE(app::escapePressed(*root_));
}

// A popover of the bars lets presses on the top bar through: another of its buttons acts at
// once instead of the press only closing the popover.
TEST_P(RootActions, TheTopBarsButtonsActWhileItsScreenShows) {
    if (!tablet()) GTEST_SKIP() << "a phone's screens cover the bar";
    root_->show();
    root_->favoritesButton()->click();
    ASSERT_NE(presenter().popover(), nullptr);
    QToolButton* fullScreen = root_->fullscreenBarButton();
    const QPoint at = fullScreen->rect().center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, fullScreen->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(fullScreen, &event);
    }
    EXPECT_TRUE(root_->isFullscreen());
    EXPECT_FALSE(presenter().isPresenting());
}

TEST_P(RootActions, OptionsOfTheOpenLayerCloseAndAnotherLayersReplaceThem) {
    root_->layerViewControllerShouldShowSettingsForLayer(*panel_, app::kLayerTemperature);
    EXPECT_EQ(shown(), app::kTemperatureSettings);
    // A popover on every idiom, pointing at the item.
    ASSERT_NE(presenter().popover(), nullptr);
    root_->layerViewControllerShouldShowSettingsForLayer(*panel_, app::kLayerWind);
    EXPECT_EQ(shown(), app::kWindSettings);
    EXPECT_EQ(app::layerSettingsType(presenter().presentedViewController()), app::kLayerWind);
    root_->layerViewControllerShouldShowSettingsForLayer(*panel_, app::kLayerWind);
    EXPECT_FALSE(presenter().isPresenting());

    // Hiding: another layer's request leaves them, any layer's closes them; neither closes
    // a screen that is no layer's options.
    root_->layerViewControllerShouldShowSettingsForLayer(*panel_, app::kLayerWind);
    root_->layerViewControllerShouldHideSettingsForLayer(*panel_, app::kLayerTemperature);
    EXPECT_EQ(shown(), app::kWindSettings);
    root_->layerViewControllerShouldHideSettingsForLayer(*panel_, app::kAnyLayer);
    EXPECT_FALSE(presenter().isPresenting());
    root_->favoritesButton()->click();
    root_->layerViewControllerShouldHideSettingsForLayer(*panel_, app::kAnyLayer);
    EXPECT_EQ(shown(), kFavorites);
    // A layer without options leaves what shows.
    root_->layerViewControllerShouldShowSettingsForLayer(*panel_, app::kLayerPressure);
    EXPECT_EQ(shown(), kFavorites);
}

// Layer options that go are closed on the panel, whatever the way: the user's (Escape, a press
// outside them), the panel's own request, the root closing them for another button, or another
// screen taking their place. Each is told once, before what replaces them shows.
TEST_P(RootActions, OptionsThatGoAnyWayAreClosedOnThePanel) {
    root_->show();
    engine_->legends = {HVLegendEntry{"tt", {}, {}, {}}};
    Bar toolBar;
    struct Way {
        const char* name;
        std::function<void()> go;
        QString after;  // what shows then
    };
    const std::vector<Way> ways = {
        {"Escape", [&] { EXPECT_TRUE(app::escapePressed(*root_)); }, {}},
        {"a press outside them",
         [&] {
             // On the globe, away from the popover (a phone's options are a popover too); the
             // popover goes once the release is handled.
             QWidget* globe = root_->mapView();
             app::PopoverHost* popover = presenter().popover();
             ASSERT_NE(popover, nullptr);
             const QPoint at(globe->width() / 4, globe->height() / 2);
             for (const QEvent::Type type :
                  {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                 QMouseEvent event(type, at, globe->mapToGlobal(at), Qt::LeftButton,
                                   type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                   Qt::NoModifier);
                 QApplication::sendEvent(globe, &event);
             }
             QCoreApplication::sendPostedEvents(popover, QEvent::MetaCall);
         },
         {}},
        {"the panel's request",
         [&] { root_->layerViewControllerShouldHideSettingsForLayer(*panel_, app::kAnyLayer); },
         {}},
        {"the locate button closing what shows",
         [&] { root_->btnLocateMeWasPressed(nullptr); },
         {}},
        {"the legend in their place",
         [&] { root_->settingsBarViewControllerDidSelectItem(toolBar, app::kToolItemInfo); },
         app::kLegendInfoViewController},
        {"the favourites in their place", [&] { root_->favoritesButton()->click(); }, kFavorites},
        {"another layer's options in their place",
         [&] { root_->layerViewControllerShouldShowSettingsForLayer(*panel_, app::kLayerWind); },
         app::kWindSettings},
        {"a modal screen in their place",
         [&] { presenter().presentModally(std::make_unique<Sized>()); },
         {}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        presenter().dismiss();
        root_->layerViewControllerShouldShowSettingsForLayer(*panel_, app::kLayerTemperature);
        ASSERT_EQ(shown(), app::kTemperatureSettings);
        panel_->closedSettings.clear();
        std::vector<QString> shownWhenTold;
        const QMetaObject::Connection told =
            QObject::connect(&presenter(), &app::Presenter::presentedViewControllerDidGoAway,
                             [&] { shownWhenTold.push_back(shown()); });
        way.go();
        QObject::disconnect(told);
        EXPECT_EQ(panel_->closedSettings, std::vector<int>{app::kLayerTemperature});
        EXPECT_EQ(shownWhenTold, std::vector<QString>{QString()}) << "told once, before";
        if (!way.after.isEmpty()) {
            EXPECT_EQ(shown(), way.after);
        }
    }
}

TEST_P(RootActions, TheSameTipDoesNotFlickerAndAnotherReplacesIt) {
    root_->layerViewControllerShouldShowTipForLayerDuration(*panel_, 1, 0.0);
    QLabel* first = root_->tips().tipLabel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "Layer 1");
    EXPECT_EQ(first->property("tag").toInt(), app::RootTips::tagForText("Layer 1"));
    time_.advance(0.3);
    root_->layerViewControllerShouldShowTipForLayerDuration(*panel_, 1, 0.0);
    EXPECT_EQ(root_->tips().tipLabel(), first);
    EXPECT_EQ(root_->tips().tipTime(), 100.0);
    root_->layerViewControllerShouldShowTipForLayerDuration(*panel_, 2, 0.0);
    EXPECT_EQ(tip(), "Layer 2");
    EXPECT_EQ(root_->tips().tipTime(), 100.3);
}

TEST_P(RootActions, ALiftedFingerHidesALayerTipNoSoonerThanHalfASecondAfterItShowed) {
    struct Case {
        double lift;
        bool showsAfterLift;
    };
    for (const Case& c : {Case{0.2, true}, Case{1.0, false}}) {
        SCOPED_TRACE(c.lift);
        root_->tips().dismiss();
        time_.due.clear();
        root_->layerViewControllerShouldShowTipForLayerDuration(*panel_, 0, 0.0);
        time_.advance(c.lift);
        root_->layerViewControllerShouldHideTipForLayer(*panel_, 0);
        EXPECT_EQ(root_->tips().isShowing(), c.showsAfterLift);
        time_.advance(0.5 - c.lift - 0.01);
        EXPECT_EQ(root_->tips().isShowing(), c.showsAfterLift);
        time_.advance(0.02);
        EXPECT_FALSE(root_->tips().isShowing());
    }
    // A later tip of another layer is not hidden by the first one's lifted finger.
    root_->layerViewControllerShouldShowTipForLayerDuration(*panel_, 0, 0.0);
    time_.advance(0.2);
    root_->layerViewControllerShouldHideTipForLayer(*panel_, 0);
    root_->layerViewControllerShouldShowTipForLayerDuration(*panel_, 3, 0.0);
    time_.advance(1.0);
    EXPECT_EQ(tip(), "Layer 3");
}

TEST_P(RootActions, ATipWithADurationGoesByItself) {
    root_->tips().showTipText("Climate View", root_.get(), {10, 10, 20, 20}, 1, 1.0);
    time_.advance(0.99);
    EXPECT_EQ(tip(), "Climate View");
    time_.advance(0.02);
    EXPECT_EQ(tip(), "");
}

TEST_P(RootActions, TheClimateSwitchStopsPlaybackPutsTheSliderAtItsStartAndSaysTheView) {
    app::MapViewController& map = root_->mapViewController();
    root_->slider()->setValue(0.5f);
    root_->playPauseButton()->click();
    ASSERT_TRUE(map.isTimeIndexRunning());
    root_->favoritesButton()->click();

    root_->btnClimateWasPressed(nullptr);
    EXPECT_TRUE(map.layerSwitches().isClimateViewEnabled());
    EXPECT_FALSE(map.isTimeIndexRunning());
    EXPECT_FALSE(root_->playPauseButton()->isChecked());
    EXPECT_EQ(root_->slider()->value(), 0.0f);
    EXPECT_FALSE(presenter().isPresenting());
    EXPECT_EQ(tip(), "Climate View");

    // A tablet's scenes go with the climate view and come back after it; the container stays
    // with the tool bar, whose climate item switches back.
    QWidget* container = root_->sceneContainerView();
    EXPECT_TRUE(container->isVisibleTo(root_.get()));
    QWidget* scenes = root_->sceneViewController();
    ASSERT_NE(scenes, nullptr);
    EXPECT_EQ(scenes->isVisibleTo(root_.get()), !tablet());
    time_.advance(0.1);
    root_->btnClimateWasPressed(nullptr);
    EXPECT_FALSE(map.layerSwitches().isClimateViewEnabled());
    EXPECT_EQ(tip(), "Forecast View");
    EXPECT_TRUE(container->isVisibleTo(root_.get()));
    EXPECT_TRUE(scenes->isVisibleTo(root_.get()));
}

TEST_P(RootActions, ToolItemsActByNumber) {
    app::MapViewController& map = root_->mapViewController();
    engine_->legends = {HVLegendEntry{"temp", {}, -40.0f, 50.0f}};
    position_ = QGeoPositionInfo(QGeoCoordinate(46.0, 8.95), QDateTime::currentDateTimeUtc());
    struct State {
        bool climate, threeD, lighting;
        QString shown;
        size_t globeCalls;
        float topBorder;
        bool operator==(const State&) const = default;
    };
    const auto state = [&] {
        const app::LayerSwitches& layers = map.layerSwitches();
        return State{layers.isClimateViewEnabled(), layers.is3DEnabled(),
                     layers.isLightingEnabled(),    shown(),
                     globe_.calls.size(),           map.topBorderHeight()};
    };
    struct Case {
        int item;
        std::function<void(State&)> change;
    };
    const std::vector<Case> cases = {
        {0,
         [](State& s) {
             s.climate = true;
             s.lighting = false;  // lighting goes with the forecast
         }},
        {1, [](State& s) { s.threeD = !s.threeD; }},
        {2, [](State& s) { s.lighting = !s.lighting; }},
        {4, [](State& s) { s.shown = app::kLegendInfoViewController; }},
        {5, [](State& s) { s.globeCalls += 2; }},
        {6, [](State& s) { s.topBorder = 0.0f; }},  // the globe drawn for the picture
        {7, [](State& s) { s.shown = app::kQuickSettingsViewController; }},
        {8, [](State&) {}},
    };
    Bar bar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        map.layerSwitches().setClimateViewEnabled(false);
        presenter().dismiss();
        State expected = state();
        c.change(expected);
        root_->settingsBarViewControllerDidSelectItem(bar, c.item);
        EXPECT_EQ(state(), expected);
    }
    EXPECT_EQ(std::vector<std::string>(globe_.calls.end() - 2, globe_.calls.end()),
              (std::vector<std::string>{"centre 46.00 8.95 1.0", "marker 46.00 8.95"}));
}

TEST_P(RootActions, TheLegendGetsTheGlobesEntriesAndOpensOnlyWithSome) {
    root_->btnInfoWasPressed(nullptr);
    EXPECT_FALSE(presenter().isPresenting());
    engine_->legends = {HVLegendEntry{"temp", {}, -40.0f, 50.0f}, HVLegendEntry{"cc", {}, {}, {}}};
    root_->mapViewController().layerSwitches().setAltitude(0.25f);
    root_->btnInfoWasPressed(nullptr);
    auto* legend = dynamic_cast<Legend*>(presenter().presentedViewController());
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->entries, 2u);
    EXPECT_EQ(legend->height, 0.25f);
    EXPECT_TRUE(legend->footer);  // the forecast view
    root_->btnInfoWasPressed(nullptr);
    EXPECT_FALSE(presenter().isPresenting());
}

// The tool bar is a row under the top bar in portrait and a column at the left in landscape:
// its popovers open below the row and right of the column, where an item low in the column
// still has room for them.
TEST_P(RootActions, ToolBarPopoversOpenBelowTheRowAndRightOfTheColumn) {
    if (!tablet()) GTEST_SKIP() << "a phone shows these screens full size";
    engine_->legends = {HVLegendEntry{"temp", {}, -40.0f, 50.0f}};
    QWidget item(root_.get());
    struct Case {
        QSize window;
        QRect item;
        int arrow;
    };
    for (const Case& c : {Case{{1024, 768}, {40, 630, 60, 60}, app::kPopoverArrowDirectionLeft},
                          Case{{768, 1024}, {600, 50, 60, 60}, app::kPopoverArrowDirectionUp}}) {
        root_->resize(c.window);
        traits_->windowDidResize(c.window);
        item.setGeometry(c.item);
        for (const bool settings : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.window.width() << " " << settings);
            presenter().dismiss();
            if (settings)
                root_->btnSettingsWasPressed(&item);
            else
                root_->btnInfoWasPressed(&item);
            ASSERT_NE(presenter().popover(), nullptr);
            EXPECT_EQ(presenter().popover()->geometryPlaced().arrowDirection, c.arrow);
            if (settings) {
                EXPECT_EQ(presenter().popover()->geometryPlaced().contentRect.height(), 300);
            }
        }
    }
}

TEST_P(RootActions, TheStormListOpensWithStormsAndTogglesElseATipSaysThereAreNone) {
    app::MapViewController& map = root_->mapViewController();
    // The panel's sync asks for the list again, as it does while the storm layer is on.
    panel_->onSync = [&] { root_->layerViewControllerShouldShowSettingsForLayer(*panel_, 5); };
    root_->layerViewControllerShowStormList(*panel_);
    EXPECT_FALSE(presenter().isPresenting());
    EXPECT_EQ(tip(), "There are currently no tropical storms on rampage.");
    EXPECT_EQ(panel_->syncs, 1);
    time_.advance(2.01);
    EXPECT_EQ(tip(), "");
    // No tip for the storm layer without storms.
    root_->layerViewControllerShouldShowTipForLayerDuration(*panel_, 5, 0.0);
    EXPECT_FALSE(root_->tips().isShowing());

    panel_->onSync = nullptr;
    app::HVStorm storm;
    storm.setName("Ana");
    ASSERT_TRUE(root_->stormReader()->takeStormData(std::vector<app::HVStorm>{storm}).ok());
    root_->favoritesButton()->click();
    root_->layerViewControllerShouldShowSettingsForLayer(*panel_, 5);
    auto* list = dynamic_cast<StormList*>(presenter().presentedViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->stormReader(), root_->stormReader());
    EXPECT_EQ(map.storms().stormListViewController(), list);
    EXPECT_NE(presenter().popover(), nullptr);
    // Its options button off closes it; closed, it opens nothing.
    root_->layerViewControllerShouldHideSettingsForLayer(*panel_, 5);
    EXPECT_FALSE(presenter().isPresenting());
    EXPECT_EQ(map.storms().stormListViewController(), nullptr);
    root_->layerViewControllerShouldHideSettingsForLayer(*panel_, 5);
    EXPECT_FALSE(presenter().isPresenting());
    root_->layerViewControllerShowStormList(*panel_);
    root_->layerViewControllerShowStormList(*panel_);
    EXPECT_FALSE(presenter().isPresenting());
}

TEST_P(RootActions, ASceneGoesToTheMirroredPartnerWhileTheDevicesGlobeOnlyMovesToItsRegion) {
    namespace bits = app::scenetype;
    app::MapViewController& map = root_->mapViewController();
    auto scenes = std::make_shared<app::PluviSceneManager>(*defaults_);
    scenes->setScenes({std::make_shared<app::PluviScene>(QString("Alps"), bits::kLighting,
                                                         app::ViewRect{5, 50, 10, -5})});
    map.setSceneMgr(scenes);
    app::MapViewController partner(*defaults_);
    partner.viewDidLoad(std::make_unique<FakeGlobeEngine>());
    map.setMirrored(&partner);
    struct StubPanel : app::ScenePanel {
        void setDelegate(app::SceneViewControllerDelegate*) override {}
        void notifyUserInteraction() override {}
    } panel;

    root_->sceneViewcontrollerSceneWithIndexWasSelected(panel, 0);
    EXPECT_EQ(partner.sceneMgr(), scenes);
    EXPECT_EQ(partner.camera().layersToEnableAfterViewRectAnimFinished(), bits::kLighting);
    EXPECT_TRUE(map.camera().isViewRectAnimated());
    EXPECT_EQ(map.camera().layersToEnableAfterViewRectAnimFinished(), 0);

    map.setMirrored(nullptr);
    root_->sceneViewcontrollerSceneWithIndexWasSelected(panel, 0);
    EXPECT_EQ(map.camera().layersToEnableAfterViewRectAnimFinished(), bits::kLighting);
}

TEST_P(RootActions, LocateCentresOnThePositionOrClearsTheMarker) {
    position_ = QGeoPositionInfo(QGeoCoordinate(48.14, 11.58), QDateTime::currentDateTimeUtc());
    root_->btnLocateMeWasPressed(nullptr);
    position_.reset();
    root_->btnLocateMeWasPressed(nullptr);
    EXPECT_EQ(globe_.calls, (std::vector<std::string>{"centre 48.14 11.58 1.0",
                                                      "marker 48.14 11.58", "marker none"}));
}

// An alert presenter that keeps what it was asked to show.
class Alerts : public platform::AlertPresenter {
public:
    Alerts() : before_(shared()) { setShared(this); }
    ~Alerts() override { setShared(before_); }
    void showAlert(const QString& title, const QString& message, const QString&) override {
        shown.push_back((title + ": " + message).toStdString());
    }
    std::vector<std::string> shown;

private:
    platform::AlertPresenter* before_;
};

// Without a fix, locate starts the position source and says at once, at its item, that it
// looks; the answer comes as the location manager's news. A failure (as on a desktop whose
// position service finds nothing) is told as a notice that goes by itself, never by a dialog;
// a refused access says so the same way; a fix centres the globe and the looking notice goes.
// A source that never answers is given up after a while, with the same notice. News the
// locate did not wait for says nothing.
TEST_P(RootActions, LocateSaysAtOnceThatItLooksAndTellsAFailureWithoutADialog) {
    Alerts alerts;
    const auto news = [&](std::optional<QGeoPositionInfo> fix) {
        QVariantMap userInfo;
        if (fix) userInfo.insert(model::kNewLocationKey, QVariant::fromValue(*fix));
        center_.postNotificationName(model::kHVLocationManagerDidUpdateLocation, nullptr, userInfo);
    };
    const auto noticeGoes = [&] {
        time_.advance(app::RootLocate::kNoticeSeconds - 0.1);
        EXPECT_NE(tip(), "");
        time_.advance(0.2);
        EXPECT_EQ(tip(), "");
    };
    root_->btnLocateMeWasPressed(nullptr);
    EXPECT_EQ(tip(), "Locating…");
    EXPECT_TRUE(root_->locate().isLooking());
    news(std::nullopt);
    EXPECT_EQ(tip(), "You could not be located");
    noticeGoes();
    news(std::nullopt);  // unasked: nothing more
    EXPECT_EQ(tip(), "");

    // A refused access found by the source's failure says so.
    root_->btnLocateMeWasPressed(nullptr);
    model::HVLocationManager::setAuthorizationStatus(model::LocationAuthorizationStatus::Denied);
    news(std::nullopt);
    EXPECT_EQ(tip(), "Localization unavailable");
    EXPECT_TRUE(alerts.shown.empty());
    // Refused before the press: the press itself answers with the alert that says how to
    // allow it, once, and the notice goes.
    root_->btnLocateMeWasPressed(nullptr);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].rfind("Localization unavailable: ", 0), 0u) << alerts.shown[0];
    EXPECT_EQ(tip(), "");
    news(std::nullopt);
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(tip(), "");
    model::HVLocationManager::setAuthorizationStatus(
        model::LocationAuthorizationStatus::NotDetermined);

    // A fix that comes: the globe goes there, the looking notice goes, nothing is said.
    globe_.calls.clear();
    root_->btnLocateMeWasPressed(nullptr);
    EXPECT_EQ(tip(), "Locating…");
    news(QGeoPositionInfo(QGeoCoordinate(48.14, 11.58), QDateTime::currentDateTimeUtc()));
    EXPECT_EQ(tip(), "");
    EXPECT_EQ(globe_.calls, (std::vector<std::string>{"marker none", "centre 48.14 11.58 1.0",
                                                      "marker 48.14 11.58"}));
    time_.advance(60);  // the answered wait ends quietly
    EXPECT_EQ(tip(), "");

    // No news at all (a source whose service never answers): it looks through the wait, which
    // ends with the notice, once; a press during the wait waits anew.
    root_->btnLocateMeWasPressed(nullptr);
    time_.advance(10);
    root_->btnLocateMeWasPressed(nullptr);
    time_.advance(app::RootLocate::kWait - 0.1);
    EXPECT_EQ(tip(), "Locating…");
    time_.advance(0.1);
    EXPECT_EQ(tip(), "You could not be located");
    EXPECT_FALSE(root_->locate().isLooking());
    noticeGoes();
    news(std::nullopt);
    EXPECT_EQ(tip(), "");
    EXPECT_EQ(alerts.shown.size(), 1u);
}

// A machine without a position source: the press says so at once, and the source's failure
// that follows adds nothing.
TEST_P(RootActions, LocateWithoutAPositionSourceSaysSoAtOnce) {
    Alerts alerts;
    hasPositionSource_ = false;
    root_->btnLocateMeWasPressed(nullptr);
    EXPECT_EQ(tip(), "Localization unavailable");
    EXPECT_FALSE(root_->locate().isLooking());
    center_.postNotificationName(model::kHVLocationManagerDidUpdateLocation, nullptr);
    EXPECT_EQ(tip(), "Localization unavailable");
    time_.advance(app::RootLocate::kNoticeSeconds + 0.1);
    EXPECT_EQ(tip(), "");
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_P(RootActions, TheProductPageAndTheWebcamSiteOpenWhereTheyBelong) {
    if (!tablet()) {
        EXPECT_EQ(root_->nubiglobeButton(), nullptr);
        root_->btnNubiglobeWasPressed(nullptr);
    } else {
        root_->nubiglobeButton()->click();
    }
    ASSERT_EQ(pages_.size(), 1u);
    EXPECT_EQ(pages_[0].title, "Nubiglobe");
    EXPECT_EQ(pages_[0].url.path(), "/fileadmin/ombrelo/pages.php");
    EXPECT_TRUE(pages_[0].url.query().startsWith("loadSection=nubiglobe_broadcast&langCode="))
        << pages_[0].url.toString().toStdString();

    // The button goes with the webcams shown: asked for, and their directory answering.
    root_->mapViewController().layerSwitches().setWebCamLayerEnabled(true);
    root_->layerViewControllerDidChangeSelection(*panel_);
    EXPECT_FALSE(root_->webcamTravelButton()->isVisibleTo(root_.get()));
    root_->mapViewController().layerSwitches().setIsWebCamLayerAvailable(true);
    root_->layerViewControllerDidChangeSelection(*panel_);
    EXPECT_EQ(root_->webcamTravelButton()->isVisibleTo(root_.get()), tablet());
    root_->mapViewController().layerSwitches().setWebCamLayerEnabled(false);
    root_->layerViewControllerDidChangeSelection(*panel_);
    EXPECT_FALSE(root_->webcamTravelButton()->isVisibleTo(root_.get()));
    root_->webcamTravelButton()->click();
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].scheme(), "https");
}

}  // namespace
