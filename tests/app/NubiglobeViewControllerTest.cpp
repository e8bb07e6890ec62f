#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/globe/MapViewController.h"
#include "app/presentation/Presenter.h"
#include "app/presentation/ViewController.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootAnimator.h"
#include "app/root/RootScreens.h"
#include "app/root/Storyboard.h"
#include "app/slider/HVSlider.h"
#include "app/traits/DeviceTraits.h"
#include "model/HVLocationManager.h"
#include "model/LocationResult.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/WeatherService.h"
#include "services/WeatherStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeRootGlobe.h"
#include "tests/app/MirroringFakes.h"
#include "tests/support/FakeGlobeEngine.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/StandinEndpoint.h"

namespace {

using app::NubiglobeViewController;
using testsupport::FakeGlobeEngine;

// A layer panel that records its wiring and what the root tells it.
class RecordingPanel : public app::ViewController, public app::LayerPanel {
public:
    int loads = 0, updates = 0, appeared = 0, disappeared = 0;
    std::vector<int> rotations;
    app::LayerViewControllerDelegate* delegate = nullptr;
    void setDelegate(app::LayerViewControllerDelegate* d) override { delegate = d; }
    QRect rectForLayerItem(int) const override { return {}; }
    std::optional<QString> nameForLayerItem(int) const override { return std::nullopt; }
    void selectedDataChanged() override {}
    bool isLightingEnabled() const override { return false; }
    void mapViewDidLoad() override { ++loads; }
    void mapViewDidUpdate() override { ++updates; }
    void viewDidAppear() override { ++appeared; }
    void viewWillDisappear() override { ++disappeared; }
    void willRotateToInterfaceOrientation(int to, double) override { rotations.push_back(to); }
};

// A connection screen that records the statuses it is told.
class RecordingConnectionScreen : public app::ViewController, public app::ConnectionStatusDisplay {
public:
    std::vector<int> statuses;
    void setConnectionStatus(int status) override { statuses.push_back(status); }
};

class RecordingClock : public QWidget, public app::TimeZoneClock {
public:
    QTimeZone zone;
    int sets = 0;
    void setTimeZone(const QTimeZone& z, bool) override {
        zone = z;
        ++sets;
    }
};

std::shared_ptr<model::LocationResult> munich() {
    auto place = std::make_shared<model::LocationResult>();
    place->setUid(2867714);
    place->setName(QString("Munich"));
    place->setProvinceName(QString("Bavaria"));
    place->setCountryName(QString("Germany"));
    place->setTimezone(QString("Europe/Berlin"));
    place->setLatitude(48.14);
    place->setLongitude(11.58);
    return place;
}

// The root screen without a window: the globe view is never shown (no GL here), and the test
// gives the globe screen a fake engine as the view would.
class Root : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        storyboard_.registerViewController(NubiglobeViewController::kLayerViewController, [this] {
            auto child = std::make_unique<RecordingPanel>();
            panel_ = child.get();
            return child;
        });
        storyboard_.registerViewController(app::kConnectionScreenViewController, [this] {
            auto child = std::make_unique<RecordingConnectionScreen>();
            connection_ = child.get();
            return child;
        });
        storyboard_.registerViewController(app::kConnectionIssueViewController,
                                           [] { return std::make_unique<app::ViewController>(); });
        storyboard_.registerView(app::kHVClock, [this] {
            auto clock = std::make_unique<RecordingClock>();
            clock_ = clock.get();
            return clock;
        });
        weather_ = services::WeatherService::create(dir_.filePath("weather.sqlite").toStdString());
        city_ = munich();
        makeRoot();
    }
    void makeRoot() {
        NubiglobeViewController::Environment environment;
        environment.defaults = defaults_.get();
        environment.storyboard = &storyboard_;
        environment.traits = &traits_;
        environment.center = &center_;
        environment.cityObject = [this] {
            ++cityReads_;
            return city_;
        };
        environment.weatherService = weather_;
        environment.currentLocation = [this] { return position_; };
        environment.globe = &globe_;
        // Delayed work waits for the test: real time passing under load moves nothing on.
        environment.after = [this](double seconds, std::function<void()> work) {
            due_.emplace_back(seconds, std::move(work));
        };
        root_ = std::make_unique<NubiglobeViewController>(std::move(environment));
        root_->animator().setDuration(0);  // slides end at once
        auto engine = std::make_unique<FakeGlobeEngine>();
        engine_ = engine.get();
        root_->mapViewController().viewDidLoad(std::move(engine));
    }

    // Lays the root out at a size, as a resize of its window would, and draws a frame.
    void layOut(int width, int height) {
        root_->resize(width, height);
        root_->layoutBars();
        draw();
    }
    void draw() {
        root_->mapViewController().update();
        root_->mapViewController().glkViewDrawInRect(0, root_->width(), root_->height());
        root_->mapViewDidUpdate();
    }
    // Runs the delayed work asked for `seconds` from its time, as the main queue would once they
    // pass; returns how many ran.
    int runDue(double seconds) {
        auto works = std::move(due_);
        due_.clear();
        int ran = 0;
        for (auto& [wait, work] : works) {
            if (wait != seconds) {
                due_.emplace_back(wait, std::move(work));
                continue;
            }
            work();
            ++ran;
        }
        return ran;
    }
    void storeObservation(double temperature, double symbol) {
        auto obs = std::make_shared<services::WSObs>();
        obs->uid = *city_->uid();
        obs->date = obs->insertDtg = QDateTime::currentDateTimeUtc();
        obs->tt = temperature;
        obs->symbol = symbol;
        ASSERT_TRUE(weather_->moc().insertObject(obs).ok());
        ASSERT_TRUE(weather_->moc().save().ok());
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    app::Storyboard storyboard_;
    app::DeviceTraits traits_;
    platform::NotificationCenter center_;
    apptest::FakeRootGlobe globe_;
    std::shared_ptr<services::WeatherService> weather_;
    std::shared_ptr<model::LocationResult> city_;
    std::optional<QGeoPositionInfo> position_;
    int cityReads_ = 0;
    RecordingPanel* panel_ = nullptr;
    RecordingConnectionScreen* connection_ = nullptr;
    RecordingClock* clock_ = nullptr;
    std::unique_ptr<NubiglobeViewController> root_;
    FakeGlobeEngine* engine_ = nullptr;
    std::vector<std::pair<double, std::function<void()>>> due_;
};

TEST_F(Root, BarsLieOverTheGlobeAndTheEngineKeepsTheirStripsFree) {
    layOut(800, 600);
    app::MapViewController& map = root_->mapViewController();
    // The globe fills the root; the bars lie over its edges.
    EXPECT_EQ(root_->mapView()->geometry(), QRect(0, 0, 800, 600));
    const QRect top = root_->topBar()->geometry();
    const QRect bar = root_->bottomBar()->geometry();
    EXPECT_EQ(top.topLeft(), QPoint(0, 0));
    EXPECT_EQ(top.width(), 800);
    ASSERT_GE(top.height(), root_->locationName()->sizeHint().height());
    EXPECT_EQ(bar.bottom(), 599);
    EXPECT_EQ(bar.width(), 800);
    ASSERT_GT(bar.height(), 20);
    EXPECT_TRUE(root_->mapView()->geometry().contains(bar));
    EXPECT_EQ(map.topBorderHeight(), float(top.height()));
    EXPECT_EQ(map.bottomBorderHeight(), float(bar.height()));
    EXPECT_EQ(engine_->topBorder, float(top.height()));
    EXPECT_EQ(engine_->bottomBorder, float(600 - bar.height()));

    // The engine's insets follow at the screen's scale.
    traits_.setScreenScale(2.0f);
    draw();
    EXPECT_EQ(engine_->topBorder, 2.0f * top.height());
    EXPECT_EQ(engine_->bottomBorder, 2.0f * (600 - bar.height()));

    // Hiding a bar gives its height back.
    root_->bottomBar()->hide();
    draw();
    EXPECT_EQ(map.bottomBorderHeight(), 0.0f);
    EXPECT_EQ(engine_->bottomBorder, 2.0f * 600);
    root_->topBar()->hide();
    draw();
    EXPECT_EQ(engine_->topBorder, 0.0f);

    // A resize keeps the bar on the bottom edge.
    root_->bottomBar()->show();
    layOut(500, 900);
    EXPECT_EQ(root_->bottomBar()->geometry().bottom(), 899);
    EXPECT_EQ(root_->mapViewController().bottomBorderHeight(), float(root_->bottomBar()->height()));
}

TEST_F(Root, ChildrenComeFromTheStoryboardWiredToTheRootAndTheGlobeScreen) {
    ASSERT_NE(panel_, nullptr);
    ASSERT_NE(connection_, nullptr);
    ASSERT_NE(clock_, nullptr);
    EXPECT_EQ(root_->layerViewController(), panel_);
    EXPECT_EQ(root_->childViewController(NubiglobeViewController::kLayerViewController), panel_);
    EXPECT_EQ(panel_->identifier(), NubiglobeViewController::kLayerViewController);
    // The layer panel reports to the root and switches the root's globe screen.
    EXPECT_EQ(panel_->delegate, static_cast<app::LayerViewControllerDelegate*>(root_.get()));
    EXPECT_EQ(panel_->mapViewController(), &root_->mapViewController());
    EXPECT_TRUE(root_->layerContainerView()->isAncestorOf(panel_));
    EXPECT_EQ(root_->connectionScreenViewController(), connection_);
    EXPECT_EQ(connection_->mapViewController(), &root_->mapViewController());
    EXPECT_TRUE(root_->topBar()->isAncestorOf(clock_));
    EXPECT_EQ(NubiglobeViewController::of(panel_), root_.get());
    EXPECT_EQ(NubiglobeViewController::of(nullptr), nullptr);

    // They hear of every engine the globe view makes, every frame and the life cycle.
    EXPECT_EQ(panel_->loads, 0);
    emit root_->mapView()->engineCreated();
    emit root_->mapView()->engineCreated();
    EXPECT_EQ(panel_->loads, 2);
    draw();
    EXPECT_EQ(panel_->updates, 1);
    root_->viewDidAppear();
    root_->viewWillDisappear();
    EXPECT_EQ(panel_->appeared, 1);
    EXPECT_EQ(panel_->disappeared, 1);
    traits_.windowDidResize({600, 800});
    EXPECT_EQ(panel_->rotations, std::vector<int>{app::kInterfaceOrientationPortrait});

    // One storm reader, read and drawn by the globe screen, which is told a storm picked.
    ASSERT_NE(root_->stormReader(), nullptr);
    EXPECT_EQ(root_->mapViewController().storms().stormReader(), root_->stormReader());
    EXPECT_EQ(root_->stormReader()->events().lock(),
              root_->mapViewController().storms().eventDelegate().lock());
    EXPECT_NE(root_->stormReader()->events().lock(), nullptr);

    // One storm reader, read and drawn by the globe screen, which is told a storm picked.
    ASSERT_NE(root_->stormReader(), nullptr);
    EXPECT_EQ(root_->mapViewController().storms().stormReader(), root_->stormReader());
    EXPECT_EQ(root_->stormReader()->events().lock(),
              root_->mapViewController().storms().eventDelegate().lock());
    EXPECT_NE(root_->stormReader()->events().lock(), nullptr);

    // Without a storyboard the root has no children and still works.
    NubiglobeViewController::Environment environment;
    environment.defaults = defaults_.get();
    NubiglobeViewController bare(environment);
    EXPECT_EQ(bare.childViewController(NubiglobeViewController::kLayerViewController), nullptr);
    EXPECT_EQ(bare.connectionScreenViewController(), nullptr);
    bare.mapViewDidUpdate();
}

// The connection screen covers everything and hears the globe screen's status every frame;
// once the globe shows the world, the issue button says when the data service has issues or
// is lost, and the globe keeps showing what it has.
TEST_F(Root, TheConnectionScreenAndTheIssueButtonFollowTheGlobe) {
    layOut(800, 600);
    EXPECT_EQ(connection_->geometry(), QRect(0, 0, 800, 600));
    // In front of the bars and the panels.
    const QObjectList& stack = root_->children();
    for (QWidget* below : {root_->topBar(), root_->bottomBar(), root_->layerContainerView(),
                           static_cast<QWidget*>(root_->mapView())})
        EXPECT_GT(stack.indexOf(connection_), stack.indexOf(below));
    connection_->statuses.clear();
    struct Case {
        bool worldVisible;
        int status;
        int screen;
        bool issueButton;
    };
    const Case cases[] = {
        {false, 1, app::kConnecting, false},        // starting
        {false, 3, app::kConnectionFailed, false},  // a first start without the service
        {false, 5, app::kServiceFailed, false},     // one whose service refuses the catalogue
        {true, 4, app::kConnected, false},         {true, 2, app::kConnected, true},  // issues
        {true, 3, app::kConnected, true},  // lost: the globe keeps what it has
        {true, 4, app::kConnected, false},
    };
    const int barHeight = root_->topBar()->height();
    ASSERT_GE(barHeight, root_->clock()->sizeHint().height());
    for (const Case& c : cases) {
        engine_->worldVisible = c.worldVisible;
        engine_->status = c.status;
        draw();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(root_->topBar()->height(), barHeight);  // the button fits the bar
        EXPECT_EQ(connection_->statuses.back(), c.screen) << c.worldVisible << c.status;
        EXPECT_EQ(!root_->connectionIssueButton()->isHidden(), c.issueButton)
            << c.worldVisible << c.status;
    }
}

TEST_F(Root, TheIssueButtonOpensTheIssueScreenAndASecondPressClosesIt) {
    layOut(800, 600);
    root_->btnConnectionIssuesWasPressed();
    EXPECT_TRUE(root_->presenter().isShowing(app::kConnectionIssueViewController));
    // The popover stays in front of the panels through every layout.
    layOut(800, 601);
    QWidget* popover = root_->presenter().popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_GT(root_->children().indexOf(popover),
              root_->children().indexOf(root_->layerContainerView()));
    EXPECT_GT(root_->children().indexOf(popover), root_->children().indexOf(root_->topBar()));
    root_->btnConnectionIssuesWasPressed();
    EXPECT_FALSE(root_->presenter().isPresenting());
}

TEST(LocationPanel, AnObservationStillDueIsAskedAgainAfterAGrowingBoundedWait) {
    const double waits[] = {5, 10, 20, 30, 30, 30};
    for (int retries = 0; retries < 6; ++retries)
        EXPECT_DOUBLE_EQ(app::observationRetryDelaySeconds(retries), waits[retries]) << retries;
    EXPECT_DOUBLE_EQ(app::observationRetryDelaySeconds(1000000), 30);
}

// The first observation of the place fails (the service answers 500): the panel shows no
// temperature and asks the store again 5 s later, without a merge, a return to the app or a
// window switch; the observation then comes and shows, and the panel stops asking. The waits
// are the root's delayed work, run by the test: the first failed answer can take longer than
// 5 s on a busy machine.
TEST_F(Root, AFailedFirstObservationIsAskedAgain) {
    testsupport::StandinProcess standin;
    ASSERT_EQ(standin.setFault("/ombrelo/ObsFeed.php", "500", 1), 200);
    // The store's merges reach the root as they do in the app.
    const platform::ObserverToken forward =
        platform::NotificationCenter::defaultCenter().addObserver(
            services::kHVPluviContentDidMergeNotification, nullptr,
            [this](const platform::Notification&) {
                center_.postNotificationName(services::kHVPluviContentDidMergeNotification);
            });
    // The download of the root made without an endpoint has ended.
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return weather_->pendingObsDownloads().empty(); }, 60.0));
    const auto endpoint = std::make_shared<windowtest::StandinEndpoint>(standin.base());
    weather_->setServiceDelegate(endpoint);
    city_->setUid(18228265);  // the stand-in's default place
    root_.reset();
    due_.clear();
    makeRoot();
    const std::string request = "ObsFeed.php?lid=18228265";
    const auto requests = [&] { return standin.logCount(request); };
    // The limits are hang guards only: no wait of the root's moves on meanwhile.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return requests() == 1 && weather_->pendingObsDownloads().empty(); }, 60.0))
        << standin.log();
    platform::runMainLoopFor(0.2);
    EXPECT_EQ(requests(), 1);
    EXPECT_TRUE(root_->locationPanel().observationDue);
    EXPECT_EQ(root_->observationRetrySeconds(), 5.0);
    EXPECT_FALSE(root_->locationTT()->text().contains(QChar(0x00B0)));

    // 5 s pass: the panel asks again, and waits twice as long for the next ask until the
    // answer comes.
    ASSERT_EQ(runDue(5.0), 1);
    EXPECT_EQ(root_->observationRetrySeconds(), 10.0);
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return root_->locationTT()->text().contains(QChar(0x00B0)); }, 60.0))
        << "the panel shows \"" << root_->locationTT()->text().toStdString() << "\"; "
        << standin.log();
    EXPECT_TRUE(standin.waitForLog(request, 2)) << standin.log();
    EXPECT_EQ(requests(), 2);
    EXPECT_FALSE(root_->locationPanel().observationDue);
    EXPECT_FALSE(root_->observationRetrySeconds());
}

TEST_F(Root, TheLocationPanelShowsThePlaceItsClockAndItsLatestObservation) {
    EXPECT_EQ(root_->locationName()->text(), "Munich");
    EXPECT_EQ(root_->locationRegion()->text(), "Bavaria, Germany");
    EXPECT_EQ(clock_->zone, QTimeZone("Europe/Berlin"));
    // No observation yet: the store's placeholder, with no symbol.
    ASSERT_TRUE(root_->locationPanel().observation);
    EXPECT_FALSE(root_->locationPanel().observation->symbol);
    EXPECT_TRUE(root_->locationSymbol()->pixmap().isNull());

    // A merge of new weather refreshes the panel.
    storeObservation(21.4, 1000000);
    center_.postNotificationName(services::kHVPluviContentDidMergeNotification);
    ASSERT_TRUE(root_->locationPanel().observation);
    EXPECT_EQ(root_->locationPanel().observation->symbol, 1000000u);
    EXPECT_TRUE(root_->locationTT()->text().contains("21"))
        << root_->locationTT()->text().toStdString();
    EXPECT_FALSE(root_->locationSymbol()->pixmap().isNull());

    // So do a unit change and a return to the app; a place without a province shows its
    // country alone.
    city_->setProvinceName(QString());
    const int reads = cityReads_;
    center_.postNotificationName(services::kHVUserDefaultsDidChangeNotification);
    EXPECT_EQ(root_->locationRegion()->text(), "Germany");
    city_->setName(QString("München"));
    root_->applicationDidBecomeActive();
    EXPECT_EQ(root_->locationName()->text(), "München");
    EXPECT_EQ(cityReads_, reads + 2);
}

TEST(LocationPanel, TheRegionJoinsProvinceAndCountryWhenBothAreThere) {
    struct Case {
        std::optional<QString> province, country;
        const char* shown;
    };
    const Case cases[] = {{"Bavaria", "Germany", "Bavaria, Germany"},
                          {"", "Germany", "Germany"},
                          {std::nullopt, "Germany", "Germany"},
                          {"Bavaria", "", ""},
                          {std::nullopt, std::nullopt, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(app::locationRegionText(c.province, c.country), QString(c.shown));
    // No place, or one the store cannot answer for (no id): names only, no observation.
    EXPECT_EQ(app::locationPanelContent(nullptr, nullptr).name, QString());
    auto noId = munich();
    noId->setUid(std::nullopt);
    QTemporaryDir dir;
    auto weather = services::WeatherService::create(dir.filePath("w.sqlite").toStdString());
    const app::LocationPanelContent content = app::locationPanelContent(noId.get(), weather.get());
    EXPECT_EQ(content.name, "Munich");
    EXPECT_FALSE(content.observation);
    EXPECT_FALSE(app::locationPanelContent(munich().get(), nullptr).observation);
}

// The root's notifications reach the globe: the first use centres on the place once shown,
// the device's position at full zoom; a scene link waits for the screen.
TEST_F(Root, TheGlobeCentresOnTheFirstPlaceWhenShownAndFollowsThePosition) {
    EXPECT_TRUE(globe_.calls.empty());
    root_->viewDidAppear();
    EXPECT_EQ(globe_.calls, std::vector<std::string>{"centre 48.14 11.58 0.2"});
    // The manager's news, as it posts them: a fix in "newLocation", a failure without one.
    const QGeoPositionInfo berlin(QGeoCoordinate(52.5, 13.4), QDateTime::currentDateTimeUtc());
    center_.postNotificationName(model::kHVLocationManagerDidUpdateLocation, nullptr,
                                 {{model::kNewLocationKey, QVariant::fromValue(berlin)}});
    center_.postNotificationName(model::kHVLocationManagerDidUpdateLocation);
    EXPECT_EQ(globe_.calls,
              (std::vector<std::string>{"centre 48.14 11.58 0.2", "centre 52.50 13.40 1.0",
                                        "marker 52.50 13.40", "marker none"}));
    globe_.calls.clear();
    root_->setSceneForDeferredRendering(
        std::make_shared<app::PluviScene>(QString("Alps"), 0, app::ViewRect{5, 50, 10, -5}));
    EXPECT_EQ(globe_.calls, (std::vector<std::string>{"dismiss picker animated 0", "scene Alps"}));
}

TEST_F(Root, PlayButtonPlaysAndTheSliderStopsIt) {
    app::MapViewController& map = root_->mapViewController();
    root_->playPauseButton()->click();
    EXPECT_TRUE(map.isTimeIndexRunning());
    EXPECT_TRUE(root_->playPauseButton()->isChecked());
    emit root_->slider()->valueChanged(0.5f);
    EXPECT_FALSE(map.isTimeIndexRunning());
    EXPECT_FALSE(root_->playPauseButton()->isChecked());
    root_->btnPlayPauseWasPressed();
    root_->btnPlayPauseWasPressed();
    EXPECT_FALSE(map.isTimeIndexRunning());
}

TEST_F(Root, TheLayerContainerLiesAlongTheBottomInPortraitAndTheRightInLandscape) {
    layOut(1024, 768);
    const QRect bar = root_->bottomBar()->geometry();
    const QRect top = root_->topBar()->geometry();
    EXPECT_EQ(root_->layerContainerView()->geometry(),
              QRect(1024 - NubiglobeViewController::kLayerPanelWidthTablet, top.bottom() + 1,
                    NubiglobeViewController::kLayerPanelWidthTablet, bar.top() - top.bottom() - 1));
    traits_.windowDidResize({768, 1024});
    layOut(768, 1024);
    EXPECT_EQ(root_->layerContainerView()->geometry(),
              QRect(0,
                    1024 - root_->bottomBar()->height() -
                        NubiglobeViewController::kLayerPanelHeightTablet,
                    768, NubiglobeViewController::kLayerPanelHeightTablet));
    // Closed, it gives way to the arrow that brings it back.
    root_->layerViewControllerShouldHide(*panel_);
    EXPECT_TRUE(root_->layerContainerView()->isHidden());
    EXPECT_FALSE(root_->btnShowLayerView()->isHidden());
    root_->btnShowLayerView()->click();
    EXPECT_FALSE(root_->layerContainerView()->isHidden());
    EXPECT_TRUE(root_->btnShowLayerView()->isHidden());
}

TEST_F(Root, APhoneNeverTurnsUpsideDown) {
    EXPECT_EQ(root_->supportedInterfaceOrientations(),
              NubiglobeViewController::kOrientationMaskAll);
    EXPECT_TRUE(root_->shouldAutorotate());
    app::DeviceTraits phone(app::DeviceIdiom::Phone);
    NubiglobeViewController::Environment environment;
    environment.defaults = defaults_.get();
    environment.traits = &phone;
    NubiglobeViewController onPhone(std::move(environment));
    EXPECT_EQ(onPhone.supportedInterfaceOrientations(), 26);
}

// A phone's bar keeps its width for the slider: the date stands over the globe, above the bar
// and the layer panel along it.
TEST_F(Root, OnAPhoneTheDateStandsAboveTheBarAndTheLayerPanel) {
    EXPECT_TRUE(root_->bottomBar()->isAncestorOf(root_->timestamp()));
    app::DeviceTraits phone(app::DeviceIdiom::Phone);
    NubiglobeViewController::Environment environment;
    environment.defaults = defaults_.get();
    environment.traits = &phone;
    NubiglobeViewController onPhone(std::move(environment));
    onPhone.animator().setDuration(0);
    onPhone.resize(414, 736);
    phone.windowDidResize({414, 736});  // the window's resize, unseen without a window
    onPhone.layoutBars();
    EXPECT_FALSE(onPhone.bottomBar()->isAncestorOf(onPhone.timestamp()));
    EXPECT_EQ(onPhone.layerContainerView()->geometry().bottom() + 1,
              onPhone.bottomBar()->geometry().top());
    EXPECT_EQ(onPhone.timestamp()->geometry().bottom() + 1,
              onPhone.layerContainerView()->geometry().top());
    onPhone.layerViewControllerShouldHide(*panel_);
    EXPECT_EQ(onPhone.timestamp()->geometry().bottom() + 1, onPhone.bottomBar()->geometry().top());
    EXPECT_EQ(onPhone.mapViewController().bottomBorderHeight(),
              float(onPhone.bottomBar()->height()));
}

}  // namespace

namespace {

// The root screen over a fake globe engine, mirroring allowed, with screens the test attaches,
// a second screen's window over a fake engine and the delayed work kept for the test to run.
class RootMirroring : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        defaults_->setBool(true, "appleTV");
        screens_.list = {apptest::kDevice};
        NubiglobeViewController::Environment environment;
        environment.defaults = defaults_.get();
        environment.screens = &screens_;
        environment.machine = QStringLiteral("iPad3,1");
        environment.makeMirrorDisplay = [this] {
            auto made = std::make_unique<apptest::FakeDisplay>(*defaults_, nullptr);
            display_ = made.get();
            return made;
        };
        environment.after = [this](double seconds, std::function<void()> work) {
            due_.emplace_back(seconds, std::move(work));
        };
        root_ = std::make_unique<NubiglobeViewController>(std::move(environment));
        root_->mapViewController().viewDidLoad(std::make_unique<FakeGlobeEngine>());
        root_->resize(800, 600);
        root_->layoutBars();
    }
    // Runs the delayed work: each is the look for an attached screen, 3 s after a show.
    void runDue() {
        auto works = std::move(due_);
        due_.clear();
        for (auto& [seconds, work] : works) {
            EXPECT_EQ(seconds, 3.0);
            work();
        }
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    apptest::FakeScreens screens_;
    apptest::FakeDisplay* display_ = nullptr;
    std::vector<std::pair<double, std::function<void()>>> due_;
    std::unique_ptr<NubiglobeViewController> root_;
};

// The root screen mirrors while it shows: a screen attached then brings the second globe,
// the overlay covers the device's globe under the bars, and the quick settings' switch ends
// it. Hidden, the root heeds no screen.
TEST_F(RootMirroring, TheRootMirrorsWhileItShows) {
    NubiglobeViewController& root = *root_;
    screens_.attach(apptest::kTV);  // not shown yet
    EXPECT_EQ(root.mirroredMapViewController(), nullptr);
    root.show();
    screens_.detach(apptest::kTV.id);
    screens_.attach(apptest::kTV);
    ASSERT_NE(display_, nullptr);
    EXPECT_EQ(root.mirroredMapViewController(), &display_->controller);
    EXPECT_EQ(root.mapViewController().mirrored(), &display_->controller);
    QWidget* overlay = root.secondScreenOverlay();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), root.rect());
    const QObjectList& stack = root.children();  // back to front
    EXPECT_GT(stack.indexOf(overlay), stack.indexOf(root.mapView()));
    EXPECT_LT(stack.indexOf(overlay), stack.indexOf(root.topBar()));
    EXPECT_LT(stack.indexOf(overlay), stack.indexOf(root.bottomBar()));

    defaults_->setBool(false, "appleTV");
    root.appleTVEnabledChanged(false);
    EXPECT_EQ(root.mirroredMapViewController(), nullptr);
    EXPECT_EQ(root.mapViewController().mirrored(), nullptr);
    EXPECT_FALSE(overlay->isVisible());

    root.hide();
    EXPECT_FALSE(root.mirroring().isObservingScreens());
}

// 3 s after each time the root shows, an attached screen is looked for: one attached while the
// window was away (minimised: the root heeds no screen then) is mirrored when it comes back.
// A look-up still waiting gives way to the next appearance's.
TEST_F(RootMirroring, AScreenAttachedWhileTheWindowWasAwayIsMirroredWhenItComesBack) {
    NubiglobeViewController& root = *root_;
    root.show();
    ASSERT_EQ(due_.size(), 1u);
    runDue();  // a single screen: nothing to mirror
    EXPECT_EQ(root.mirroredMapViewController(), nullptr);

    root.hide();
    screens_.attach(apptest::kTV);  // unheard
    EXPECT_EQ(root.mirroredMapViewController(), nullptr);
    root.show();
    ASSERT_EQ(due_.size(), 1u);
    EXPECT_EQ(root.mirroredMapViewController(), nullptr);  // not before its time
    runDue();
    ASSERT_NE(display_, nullptr);
    EXPECT_EQ(root.mirroredMapViewController(), &display_->controller);
    EXPECT_EQ(display_->shownOn.size(), 1u);

    // Shown twice within the 3 s: the first look-up gives way, one set-up runs.
    defaults_->setBool(false, "appleTV");
    root.appleTVEnabledChanged(false);
    display_ = nullptr;  // it went
    defaults_->setBool(true, "appleTV");
    root.hide();
    root.show();
    root.hide();
    root.show();
    ASSERT_EQ(due_.size(), 2u);
    runDue();
    ASSERT_NE(display_, nullptr);
    EXPECT_EQ(display_->shownOn.size(), 1u);
    EXPECT_EQ(root.mirroredMapViewController(), &display_->controller);
}

}  // namespace
