// The globe on a second screen in real windows: the mirror window opens over the second
// screen with a globe of its own (its own engine and GL context) and both globes draw. With
// one screen (xvfb-run's default) the test names a part of the only screen as the second one;
// with two (`xvfb-run -s "-screen 0 1280x800x24 -screen 1 1920x1080x24"`, which Qt reports as
// two screens, unlike Xvfb's +xinerama, which it reports as one) the window goes to the real
// second screen. With NUBI_KEEP_SHOTS set, both windows are saved to the test output folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <memory>

#include "app/delegate/AppWiring.h"
#include "app/globe/GlobePanels.h"
#include "app/globe/GlobeView.h"
#include "app/mirroring/MirrorWindow.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenRegistration.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/WindowApplication.h"

namespace {

// Qt's screens, or with a single one, a part of it as the second.
class TestScreens : public app::ScreenProvider {
public:
    QList<app::ExternalScreen> screens() const override {
        QList<app::ExternalScreen> list = qt_.screens();
        if (list.size() == 1) {
            app::ExternalScreen part = list.first();
            part.name = QStringLiteral("part");
            part.geometry = QRect(part.geometry.topLeft() + QPoint(500, 0), QSize(480, 270));
            part.availableModes = {part.geometry.size()};
            list.append(part);
        }
        return list;
    }

private:
    app::QtScreenProvider qt_;
};

void keepShot(QWidget& window, const char* name) {
    if (!qEnvironmentVariableIsSet("NUBI_KEEP_SHOTS")) return;
    QDir().mkpath(QStringLiteral(NUBI_TEST_OUTPUT_DIR));
    window.grab().save(QStringLiteral(NUBI_TEST_OUTPUT_DIR "/") + QLatin1String(name) +
                       QStringLiteral(".png"));
}

// The root screen against the stand-in service, mirroring allowed, in a folder of its own.
class MirroringWindow : public testing::Test {
protected:
    void SetUp() override {
        windowtest::application();
        ASSERT_TRUE(dir.isValid());
        standin = std::make_unique<testsupport::StandinProcess>();
        defaults.setBool(true, "appleTV");
        platform::paths::setCachesDirectory(dir.filePath("Caches").toStdString());
        platform::paths::setDocumentsDirectory(dir.filePath("Documents").toStdString());
        qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(standin->base()));
        app::NubiglobeViewController::Environment environment;
        environment.defaults = &defaults;
        environment.screens = &screens;
        environment.machine = QStringLiteral("iPad3,1");
        environment.streamingFactory = app::makeStreamingService;
        screens::registerScreens(storyboard);
        environment.storyboard = &storyboard;
        root = std::make_unique<app::NubiglobeViewController>(std::move(environment));
        root->resize(320, 240);
        root->show();
    }
    void TearDown() override {
        root.reset();
        qunsetenv("NUBI_MAP_SERVICE_URL");
        platform::paths::setCachesDirectory("");
        platform::paths::setDocumentsDirectory("");
    }

    QTemporaryDir dir;
    platform::UserDefaults defaults{dir.filePath("defaults.plist").toStdString()};
    std::unique_ptr<testsupport::StandinProcess> standin;
    TestScreens screens;
    app::Storyboard storyboard;
    std::unique_ptr<app::NubiglobeViewController> root;
};

TEST_F(MirroringWindow, TheMirrorOpensOnTheSecondScreenAndBothGlobesDraw) {
    const bool twoScreens = QGuiApplication::screens().size() >= 2;
    app::GlobeView* device = root->mapView();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return device->frameCount() > 0; }, 120.0));

    // As in the app, where the second screen is looked for 3 s after the root shows: the
    // device's globe has its data first.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return device->showsWeather(); }, 60.0))
        << standin->log();
    root->mirroring().setupOutputScreen();
    auto* mirror = dynamic_cast<app::MirrorWindow*>(root->mirroring().mirroredWindow());
    ASSERT_NE(mirror, nullptr);
    const app::ExternalScreen second = screens.screens()[1];
    if (twoScreens) {
        EXPECT_EQ(mirror->screen(), QGuiApplication::screens()[1]);
        EXPECT_NE(mirror->screen(), root->screen());
    }
    EXPECT_EQ(mirror->geometry(), second.geometry);
    EXPECT_FALSE(mirror->testAttribute(Qt::WA_QuitOnClose));  // the device's window ends the app
    EXPECT_TRUE(root->secondScreenOverlay()->isVisible());
    // A mini picker of its own, on its own globe.
    ASSERT_NE(mirror->pickerController(), nullptr);
    EXPECT_EQ(mirror->pickerController()->mapViewController(), &mirror->mapViewController());
    EXPECT_EQ(mirror->pickerController()->window(), mirror);

    app::GlobeView* external = mirror->mapView();
    // The second globe shows the world with its weather; the device's, without its background
    // layers, draws the weather over the black.
    auto deviceHasWeather = [&] {
        const app::GlobeEngine* e = root->mapViewController().earthController();
        return e && e->dataServiceConnectionStatus() == app::kStatusConnected &&
               e->isWeatherDataAvailable();
    };
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return external->showsWeather() && deviceHasWeather(); }, 60.0))
        << "device " << deviceHasWeather() << ", external " << external->showsWeather() << "\n"
        << standin->log();
    const int64_t deviceBefore = device->frameCount(), externalBefore = external->frameCount();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            return device->frameCount() > deviceBefore + 3 &&
                   external->frameCount() > externalBefore + 3;
        },
        30.0));
    // Each has its own engine in its own context.
    app::MapViewController& mirrored = external->mapViewController();
    EXPECT_EQ(root->mapViewController().mirrored(), &mirrored);
    ASSERT_NE(mirrored.earthController(), nullptr);
    EXPECT_NE(mirrored.earthController(), root->mapViewController().earthController());
    EXPECT_NE(external->context(), device->context());
    EXPECT_EQ(mirrored.sceneMgr(), root->mapViewController().sceneMgr());
    EXPECT_FALSE(root->mapViewController().layerSwitches().isBackgroundLayerEnabled());
    EXPECT_TRUE(mirrored.layerSwitches().isBackgroundLayerEnabled());
    keepShot(*root, "mirroring-device");
    keepShot(*mirror, "mirroring-external");

    root->appleTVEnabledChanged(false);
    EXPECT_EQ(root->mirroring().mirroredWindow(), nullptr);
    EXPECT_TRUE(root->mapViewController().layerSwitches().isBackgroundLayerEnabled());
    EXPECT_FALSE(root->secondScreenOverlay()->isVisible());
    const int64_t after = device->frameCount();
    EXPECT_TRUE(
        platform::runMainLoopUntil([&] { return device->frameCount() > after + 2; }, 120.0));
}

// A screen attached at launch: the mirror's globe starts while the device's is still
// connecting. Both ask for the same catalogue at once, and both engines leave "starting" (the
// one that asked second used to wait for answers that went only to the other).
TEST_F(MirroringWindow, AMirrorStartedBeforeTheDeviceConnectedLeavesBothEnginesReady) {
    app::GlobeView* device = root->mapView();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return device->frameCount() > 0; }, 120.0));
    ASSERT_NE(root->mapViewController().earthController()->dataServiceConnectionStatus(),
              app::kStatusConnected);
    root->mirroring().setupOutputScreen();
    auto* mirror = dynamic_cast<app::MirrorWindow*>(root->mirroring().mirroredWindow());
    ASSERT_NE(mirror, nullptr);
    app::GlobeView* external = mirror->mapView();
    auto status = [](app::GlobeView* globe) {
        const app::GlobeEngine* e = globe->mapViewController().earthController();
        return e ? e->dataServiceConnectionStatus() : 0;
    };
    // The device's globe, without its background layers, asks for no weather maps: its engine
    // is all it gets.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return external->showsWeather() && status(device) == app::kStatusConnected; }, 60.0))
        << "device " << status(device) << ", external " << status(external) << "\n"
        << standin->log();
    root->appleTVEnabledChanged(false);
    EXPECT_EQ(root->mirroring().mirroredWindow(), nullptr);
}

}  // namespace
