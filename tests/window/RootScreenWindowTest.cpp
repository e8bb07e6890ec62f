// The root screen in a window over the live globe, streaming from the stand-in: the connection
// screen until the data come, the location panel filled from the stand-in's weather feed, the
// layer panel switching the engine's layers, and the strips turning with the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <cmath>
#include <memory>
#include <thread>

#include "app/delegate/AppWiring.h"
#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/globe/GlobeView.h"
#include "app/links/LinkHandOff.h"
#include "app/presentation/Presenter.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootLinkTarget.h"
#include "app/root/RootScreens.h"
#include "app/root/Storyboard.h"
#include "app/scenes/PluviSceneManager.h"
#include "app/scenes/SceneArchive.h"
#include "app/slider/HVSlider.h"
#include "app/traits/DeviceTraits.h"
#include "model/DataStore.h"
#include "model/LocationResult.h"
#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenRegistration.h"
#include "screens/connection/ConnectionScreenViewController.h"
#include "screens/connection/ConnectionStatus.h"
#include "screens/layers/LayerViewController.h"
#include "screens/scenes/AddSceneViewController.h"
#include "screens/scenes/SceneItemView.h"
#include "screens/scenes/SceneViewController.h"
#include "services/WeatherService.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/StandinEndpoint.h"
#include "tests/window/TestFolders.h"
#include "tests/window/WindowApplication.h"
#include "tests/window/XdoTool.h"

namespace {

using app::NubiglobeViewController;
using windowtest::StandinEndpoint;

class RootScreenWindow : public ::testing::Test {
protected:
    void SetUp() override {
        windowtest::application();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        storyboard_.setTraits(&traits_);
        screens::registerScreens(storyboard_);
    }
    void TearDown() override {
        root_.reset();
        qunsetenv("NUBI_MAP_SERVICE_URL");
    }

    // The services at `base` (the stand-in's unless told otherwise).
    void useService(const std::string& base) {
        qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(base));
        endpoint_ = std::make_shared<StandinEndpoint>(base);
        weather_ = services::WeatherService::create(dir_.filePath("weather.sqlite").toStdString());
        weather_->setServiceDelegate(endpoint_);
    }
    void startStandin(std::vector<std::string> arguments = {}) {
        standin_ = std::make_unique<testsupport::StandinProcess>(std::move(arguments));
        useService(standin_->base());
    }
    std::string log() const { return standin_ ? standin_->log() : std::string(); }

    // The root of the app, with its default place, in a window of `size`.
    void show(QSize size) {
        if (!weather_) startStandin();
        NubiglobeViewController::Environment environment;
        environment.defaults = defaults_.get();
        environment.storyboard = &storyboard_;
        environment.traits = &traits_;
        environment.streamingFactory = app::makeStreamingService;
        environment.cityObject = [] {
            return std::make_shared<model::LocationResult>(
                model::LocationResult::defaultSearchResult());
        };
        environment.weatherService = weather_;
        root_ = std::make_unique<NubiglobeViewController>(std::move(environment));
        root_->resize(size);
        root_->show();
    }
    screens::LayerViewController& panel() const {
        auto* panel = qobject_cast<screens::LayerViewController*>(root_->layerViewController());
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    screens::ConnectionScreenViewController& connectionScreen() const {
        auto* screen = qobject_cast<screens::ConnectionScreenViewController*>(
            root_->connectionScreenViewController());
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    bool waitForWeather() {
        return platform::runMainLoopUntil([&] { return root_->mapView()->showsWeather(); }, 30.0);
    }
    void drawFrames(int count) {
        const int64_t from = root_->mapView()->frameCount();
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return root_->mapView()->frameCount() >= from + count; }, 30.0));
    }

    std::unique_ptr<testsupport::StandinProcess> standin_;
    windowtest::TestFolders dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<StandinEndpoint> endpoint_;
    std::shared_ptr<services::WeatherService> weather_;
    app::DeviceTraits traits_{app::DeviceIdiom::Tablet};
    app::Storyboard storyboard_;
    std::unique_ptr<NubiglobeViewController> root_;
};

TEST_F(RootScreenWindow, TheConnectionScreenFadesOnceDataArriveAndThePanelFillsFromTheFeed) {
    show({900, 600});
    // At first the connection screen covers the window, connecting.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return root_->isVisible(); }, 5.0));
    EXPECT_TRUE(connectionScreen().isVisible());
    EXPECT_EQ(connectionScreen().connectionStatus(), screens::kConnectionConnecting);
    EXPECT_EQ(connectionScreen().geometry(), root_->rect());

    ASSERT_TRUE(waitForWeather()) << log();
    // Then it fades out (0.5 s) and lets the globe show.
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return connectionScreen().isHidden(); }, 10.0));
    EXPECT_EQ(connectionScreen().connectionStatus(), screens::kConnectionConnected);

    // The location panel: the default place, and its observation once the feed has come.
    EXPECT_EQ(root_->locationName()->text(), "Berlin");
    EXPECT_EQ(root_->locationRegion()->text(), "Berlin, Germany");
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            const auto& obs = root_->locationPanel().observation;
            return obs && obs->symbol.has_value();
        },
        20.0))
        << log();
    EXPECT_TRUE(standin_->waitForLog("/ombrelo/ObsFeed.php?lid=18228265")) << log();
    EXPECT_FALSE(root_->locationSymbol()->pixmap().isNull());
    EXPECT_TRUE(root_->locationTT()->text().contains(QChar(0x00B0)))
        << root_->locationTT()->text().toStdString();
    // The service answers: no issue to show.
    EXPECT_TRUE(root_->connectionIssueButton()->isHidden());
}

// The layer panel over the live globe: every start shows the wind; a click on the temperature
// item switches the engine to temperature, and the window shows its warm colours.
TEST_F(RootScreenWindow, AClickOnTheTemperatureItemSwitchesTheLayer) {
    // Lighting off, and a camera saved by an earlier run: the globe then looks the same at every
    // hour of the day.
    defaults_->setBool(false, "isLightingEnabled");
    defaults_->setFloat(1.0f, "mapZoomScale");
    show({640, 480});
    ASSERT_TRUE(waitForWeather()) << log();
    app::GlobeEngine* engine = root_->mapViewController().earthController();
    ASSERT_NE(engine, nullptr);
    screens::LayerPanelModel& model = panel().model();
    const int temperature = model.indexOfType(app::kLayerTemperature);
    EXPECT_TRUE(engine->isWindEnabled());
    EXPECT_TRUE(model.isSelected(model.indexOfType(app::kLayerWind)));

    apptest::click(panel().collectionView()->cell(temperature));
    EXPECT_TRUE(engine->isTemperatureEnabled());
    EXPECT_FALSE(engine->isWindEnabled());
    EXPECT_EQ(model.selectedIndices(), std::vector<int>{temperature});

    // The layer's data come and fade in.
    ASSERT_TRUE(waitForWeather());
    drawFrames(60);
    const QImage shot = root_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect globe(0, root_->topBar()->height(), root_->layerContainerView()->x(),
                      root_->bottomBar()->y() - root_->topBar()->height());
    int warm = 0;
    for (int y = globe.top(); y <= globe.bottom(); ++y)
        for (int x = globe.left(); x <= globe.right(); ++x)
            warm += windowtest::isWarm(shot.pixel(x, y));
    EXPECT_GT(warm, globe.width() * globe.height() / 100) << "warm pixels: " << warm;

    // The globe's own frame (opaque, as the window shows it), its strips under the bars.
    const QImage frame = root_->mapView()
                             ->grabFramebuffer()
                             .convertToFormat(QImage::Format_RGB32)
                             .convertToFormat(QImage::Format_RGBA8888);
    testsupport::GoldenOptions loose;
    loose.threshold = 48;
    loose.tolerance = 0.03;
    EXPECT_TRUE(testsupport::matchesGolden("window/root-temperature", frame.constBits(),
                                           frame.width(), frame.height(), loose));
}

// A resize across square is a rotation: the layer panel moves from the right edge to the
// bottom and its strip turns from a column into a row.
TEST_F(RootScreenWindow, AResizeAcrossSquareTurnsTheStrips) {
    show({900, 600});
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return root_->isVisible(); }, 5.0));
    QApplication::processEvents();
    ASSERT_TRUE(traits_.isLandscape());
    const QRect landscape = root_->layerContainerView()->geometry();
    EXPECT_EQ(landscape.right(), 899);
    EXPECT_EQ(landscape.width(), NubiglobeViewController::kLayerPanelWidthTablet);
    EXPECT_TRUE(panel().collectionView()->isVertical());
    const QRect first = panel().rectForLayerItem(app::kLayerTemperature);
    const QRect second = panel().rectForLayerItem(app::kLayerPrecipitation);
    EXPECT_GT(second.top(), first.bottom());

    root_->resize(600, 900);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !traits_.isLandscape(); }, 5.0));
    // The panel slides back in along the bottom bar.
    const QRect portrait(0,
                         root_->bottomBar()->y() - NubiglobeViewController::kLayerPanelHeightTablet,
                         600, NubiglobeViewController::kLayerPanelHeightTablet);
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] { return root_->layerContainerView()->geometry() == portrait; }, 5.0));
    EXPECT_FALSE(panel().collectionView()->isVertical());
    const QRect across = panel().rectForLayerItem(app::kLayerPrecipitation);
    EXPECT_GT(across.left(), panel().rectForLayerItem(app::kLayerTemperature).right());
    EXPECT_EQ(connectionScreen().interfaceOrientation(), app::kInterfaceOrientationPortrait);
    EXPECT_EQ(connectionScreen().geometry(), root_->rect());
}

// The user always knows the state of the service: a first start without it shows the
// connection screen's message (the globe has nothing to draw). A service that answers, if only
// with a broken catalogue, is no failed connection: the screen says the download failed, not
// that it is still connecting nor that the user should check the network, and the catalogue is
// asked for again.
TEST_F(RootScreenWindow, AFirstStartWithoutTheServiceShowsTheConnectionScreensMessage) {
    // A port nobody listens on any more.
    useService(testsupport::StandinProcess().base());
    show({640, 480});
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return connectionScreen().connectionStatus() == screens::kConnectionFailed; }, 30.0));
    EXPECT_TRUE(connectionScreen().isVisible());
    EXPECT_EQ(connectionScreen().statusText(), QString::fromUtf8(screens::kConnectionFailedText));
    EXPECT_FALSE(connectionScreen().isSpinnerAnimating());

    root_.reset();
    startStandin({"--fault", "//MapService.php=malformed"});
    show({640, 480});
    const auto menuRequests = [&] {
        const std::string text = log();
        size_t count = 0;
        for (size_t at = text.find("getParameters"); at != std::string::npos;
             at = text.find("getParameters", at + 1))
            ++count;
        return count;
    };
    // The deadline only guards against a hang: the second request follows the first failure's
    // wait.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return menuRequests() >= 2; }, 120.0)) << log();
    EXPECT_EQ(connectionScreen().connectionStatus(), screens::kConnectionServiceFailed);
    EXPECT_TRUE(connectionScreen().isVisible());
    EXPECT_EQ(connectionScreen().statusText(), QString::fromUtf8(screens::kServiceFailedText));
    EXPECT_FALSE(connectionScreen().isSpinnerAnimating());
}

// The data catalogue fails (an error page) while the map catalogue comes: the world shows, and
// the layer panel says its weather is missing, never that it is loading, for as long as the
// catalogue fails, also while it is asked again; the user's connection is not blamed. Once the
// catalogue answers, the weather comes and the line goes.
TEST_F(RootScreenWindow, AFailingDataCatalogueShowsTheWorldWithoutWeatherUntilItAnswers) {
    startStandin();
    const std::string catalogue = "//MapService.php?method=getGribParameters&";
    ASSERT_EQ(standin_->setFault(catalogue, "500"), 200);
    show({900, 600});
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return connectionScreen().isHidden(); }, 30.0))
        << log();
    const QString missing = QString::fromUtf8(screens::kMissingWeatherText);
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return !panel().weatherLineLabel()->isHidden(); }, 30.0));
    EXPECT_EQ(panel().weatherLineLabel()->text().toStdString(), missing.toStdString());
    // Until the catalogue has been asked again (after its pause) and refused again.
    bool othersShown = false;
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            othersShown = othersShown || panel().weatherLineLabel()->isHidden() ||
                          panel().weatherLineLabel()->text() != missing ||
                          !connectionScreen().isHidden() ||
                          !root_->connectionIssueButton()->isHidden();
            return standin_->logCount(catalogue) >= 2;
        },
        60.0))
        << log();
    drawFrames(3);
    EXPECT_FALSE(othersShown);
    EXPECT_EQ(panel().weatherLineLabel()->text().toStdString(), missing.toStdString());
    EXPECT_FALSE(root_->mapView()->showsWeather());

    ASSERT_EQ(standin_->clearFaults(), 200);
    // The deadline only guards against a hang: the next request is at most the longest pause
    // away.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return root_->mapView()->showsWeather(); }, 90.0))
        << log();
    EXPECT_TRUE(
        platform::runMainLoopUntil([&] { return panel().weatherLineLabel()->isHidden(); }, 10.0));
    EXPECT_TRUE(root_->connectionIssueButton()->isHidden());
}

// When the service goes away later, the globe keeps what it has: the issue button and its
// screen say so, and the layer panel says when the shown time's weather is missing. While the
// service still answers, if only with errors, the weather is missing but the user's connection
// is not blamed.
TEST_F(RootScreenWindow, AServiceThatGoesAwayLaterLeavesTheGlobeAndSaysSo) {
    show({900, 600});
    ASSERT_TRUE(waitForWeather()) << log();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return connectionScreen().isHidden(); }, 10.0));
    EXPECT_TRUE(root_->connectionIssueButton()->isHidden());
    ASSERT_EQ(standin_->setFault("/", "500"), 200);

    // Another time: its weather cannot come (on a busy machine the loading line may show
    // first, while the failing loads take their time).
    root_->slider()->setValue(0.9f);
    const QString missing = QString::fromUtf8(screens::kMissingWeatherText);
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] {
            return !panel().weatherLineLabel()->isHidden() &&
                   panel().weatherLineLabel()->text() == missing;
        },
        30.0));
    EXPECT_EQ(panel().weatherLineLabel()->text(), missing);
    const auto errorPages = [&] { return log().find(" 500 ") != std::string::npos; };
    ASSERT_TRUE(platform::runMainLoopUntil(errorPages, 30.0));
    drawFrames(3);
    EXPECT_TRUE(root_->connectionIssueButton()->isHidden());

    // Gone: no answer at all.
    standin_.reset();
    root_->slider()->setValue(0.6f);
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] { return !root_->connectionIssueButton()->isHidden(); }, 60.0));
    EXPECT_FALSE(panel().weatherLineLabel()->isHidden());
    EXPECT_TRUE(connectionScreen().isHidden());
    EXPECT_TRUE(root_->mapView()->isVisible());

    apptest::click(root_->connectionIssueButton());
    EXPECT_TRUE(root_->presenter().isShowing(app::kConnectionIssueViewController));
}

// Full-screen mode over the live globe: the bars slide out and go, the globe's insets go to 0 so
// that it draws under the whole window, and the floating button brings it all back.
TEST_F(RootScreenWindow, FullScreenSlidesTheBarsOutAndGivesTheGlobeTheWholeWindow) {
    show({900, 600});
    ASSERT_TRUE(waitForWeather()) << log();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return connectionScreen().isHidden(); }, 10.0));
    drawFrames(2);
    app::MapViewController& map = root_->mapViewController();
    const int topHeight = root_->topBar()->height(), barHeight = root_->bottomBar()->height();
    EXPECT_EQ(map.topBorderHeight(), float(topHeight));
    EXPECT_EQ(map.bottomBorderHeight(), float(barHeight));
    const auto barGreyAtTop = [&] {
        const QImage shot = root_->grab().toImage();
        return shot.pixel(450, topHeight / 2) == qRgb(NubiglobeViewController::kBarGray,
                                                      NubiglobeViewController::kBarGray,
                                                      NubiglobeViewController::kBarGray);
    };
    EXPECT_TRUE(barGreyAtTop());

    apptest::click(root_->fullscreenBarButton());
    EXPECT_EQ(map.topBorderHeight(), 0.0f);
    EXPECT_EQ(map.bottomBorderHeight(), 0.0f);
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return root_->topBar()->isHidden() && root_->bottomBar()->isHidden(); }, 10.0));
    EXPECT_EQ(root_->topBar()->geometry().bottom(), -1);
    EXPECT_EQ(root_->bottomBar()->geometry().top(), 600);
    EXPECT_TRUE(
        platform::runMainLoopUntil([&] { return root_->layerContainerView()->isHidden(); }, 10.0));
    EXPECT_TRUE(root_->fullscreenButton()->isVisible());
    drawFrames(2);
    EXPECT_EQ(map.topBorderHeight(), 0.0f);
    EXPECT_EQ(map.bottomBorderHeight(), 0.0f);
    EXPECT_FALSE(barGreyAtTop());

    apptest::click(root_->fullscreenButton());
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return root_->fullscreenButton()->isHidden(); }, 10.0));
    EXPECT_EQ(root_->topBar()->geometry().top(), 0);
    EXPECT_EQ(root_->bottomBar()->geometry().bottom(), 599);
    EXPECT_EQ(map.topBorderHeight(), float(topHeight));
    EXPECT_EQ(map.bottomBorderHeight(), float(barHeight));
    EXPECT_TRUE(
        platform::runMainLoopUntil([&] { return root_->layerContainerView()->isVisible(); }, 10.0));
    drawFrames(2);
    EXPECT_TRUE(barGreyAtTop());
}

// A scene link that a later start hands over reaches the running app's root and turns its globe
// to the scene.
TEST_F(RootScreenWindow, ASceneLinkHandedOverTurnsTheRunningGlobe) {
    show({640, 480});
    drawFrames(3);
    app::registerSceneArchiveClasses();
    const auto scene = std::make_shared<app::PluviScene>(QStringLiteral("Tasman Sea"), 0,
                                                         app::ViewRect{150, -25, 30, -30});
    auto link = app::linkForScene(scene);
    ASSERT_TRUE(link.ok());

    app::RootLinkTarget target(*root_, nullptr);
    app::NubiglobeAppDelegate::Environment environment;
    environment.defaults = defaults_.get();
    environment.linkTarget = [&target]() -> app::LinkTarget* { return &target; };
    app::NubiglobeAppDelegate delegate(std::move(environment));
    app::LinkHandOff running;
    const QString name = app::LinkHandOff::serverName(dir_.path());
    ASSERT_TRUE(running.listen(name));
    QObject::connect(&running, &app::LinkHandOff::received,
                     [&](const app::HandOff& handOff) { delegate.handOffReceived(handOff); });

    bool took = false;
    std::thread second([&] {
        took = app::LinkHandOff::send(name, {*link, {}}) == app::LinkHandOff::Sent::Taken;
    });
    auto nearTheScene = [&] {
        const GeoRect shown = root_->mapViewController().getCurrentViewRect();
        const double x = shown.x + shown.width / 2, y = shown.y + shown.height / 2;
        return std::abs(x - 165) < 10 && std::abs(y + 40) < 10;
    };
    EXPECT_FALSE(nearTheScene());
    EXPECT_TRUE(platform::runMainLoopUntil(nearTheScene, 20.0))
        << root_->mapViewController().getCurrentViewRect().x;
    second.join();
    EXPECT_TRUE(took);
}

// The user's path with a scene of the whole globe, in the tablet's window: the wheel zooms out to
// the smallest zoom, "+" in the scene strip and Return save "View #1", the wheel zooms in, and a
// tap on the scene flies back to the far-out view. Zoomed out so far in a window so wide, the
// engine's view is four turns wide and its centre two turns east of its western edge.
TEST_F(RootScreenWindow, ASceneSavedAtTheSmallestZoomFliesBack) {
    show({1280, 800});
    drawFrames(3);
    app::MapViewController& map = root_->mapViewController();
    auto* scenes = qobject_cast<screens::SceneViewController*>(root_->sceneViewController());
    ASSERT_NE(scenes, nullptr);
    ASSERT_EQ(scenes->numberOfItems(), 1);  // the add item alone
    const QString window = QString::number(root_->winId());
    ASSERT_TRUE(windowtest::xdotool({"windowactivate", "--sync", window}) ||
                windowtest::xdotool({"windowfocus", "--sync", window}));
    const QPoint globe = windowtest::centreOf(root_->mapView());
    // Twenty-five notches of the wheel (a quarter more each): down zooms out, up zooms in.
    const auto wheel = [&](const char* button) {
        return windowtest::xdotool({"mousemove", "--sync", QString::number(globe.x()),
                                    QString::number(globe.y()), "click", "--repeat", "25",
                                    "--delay", "20", button});
    };
    const auto settled = [&] {
        const float scale = map.currentScale();
        const GeoRect before = map.getCurrentViewRect();
        drawFrames(5);
        const GeoRect after = map.getCurrentViewRect();
        return map.currentScale() == scale && before.x == after.x && before.y == after.y;
    };

    // The start's flight to the place of the location panel ends first.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return !map.camera().isViewRectAnimated() && settled(); }, 30.0));

    // Out to the smallest zoom.
    const float smallest = app::GlobeCamera::kMinScale3D;
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return !wheel("5") || map.currentScale() <= smallest * 1.001f; }, 60.0))
        << map.currentScale();
    ASSERT_TRUE(platform::runMainLoopUntil(settled, 30.0));
    const GeoRect far = map.getCurrentViewRect();
    const float farScale = map.currentScale();
    EXPECT_NEAR(farScale, smallest, 1e-3);
    EXPECT_GT(far.width, 1000.0);

    // "+" and Return: the scene of the view as drawn.
    ASSERT_TRUE(windowtest::clickAt(windowtest::centreOf(scenes->item(0))));
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            return scenes->addSceneViewController() &&
                   scenes->addSceneViewController()->isVisible();
        },
        10.0));
    ASSERT_TRUE(windowtest::xdotool({"key", "Return"}));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return scenes->numberOfItems() == 2; }, 10.0));
    EXPECT_EQ(scenes->item(0)->title(), "View #1");
    ASSERT_EQ(map.sceneMgr()->scenes().size(), 1u);
    const app::ViewRect stored = map.sceneMgr()->scenes()[0]->viewRect();
    EXPECT_NEAR(stored.width, far.width, 1e-3 * far.width);

    // In again, then the scene.
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return !wheel("4") || map.currentScale() >= 2.0f; }, 60.0))
        << map.currentScale();
    ASSERT_TRUE(platform::runMainLoopUntil(settled, 30.0));
    ASSERT_TRUE(windowtest::clickAt(windowtest::centreOf(scenes->item(0))));
    const auto backAtTheScene = [&] {
        const GeoRect shown = map.getCurrentViewRect();
        const double east =
            std::remainder(shown.x + shown.width / 2 - (far.x + far.width / 2), 360.0);
        const double north = (shown.y + shown.height / 2) - (far.y + far.height / 2);
        return !map.camera().isViewRectAnimated() && std::abs(east) < 0.5 &&
               std::abs(north) < 0.5 && std::abs(map.currentScale() / farScale - 1) < 0.01;
    };
    EXPECT_TRUE(platform::runMainLoopUntil(backAtTheScene, 30.0))
        << "shown " << map.getCurrentViewRect().x << " " << map.getCurrentViewRect().y << " zoom "
        << map.currentScale() << "; the scene's " << far.x << " " << far.y << " zoom " << farScale;
}

}  // namespace
