#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "app/delegate/AppWiring.h"
#include "app/delegate/Startup.h"
#include "app/globe/GlobePanels.h"
#include "app/globe/GlobeView.h"
#include "app/links/IncomingLinks.h"
#include "app/mirroring/ExternalScreenMirroring.h"
#include "app/presentation/PopoverHost.h"
#include "app/presentation/Presenter.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "app/scenes/PluviScene.h"
#include "app/scenes/SceneArchive.h"
#include "app/slider/HVSlider.h"
#include "app/strings/LocalizedStrings.h"
#include "app/traits/DeviceTraits.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UnreadableFile.h"
#include "platform/UnsavedFile.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenRegistration.h"
#include "screens/chart/MaxiPickerClimateChartView.h"
#include "screens/minipicker/MapMiniPicker.h"
#include "screens/pointpanel/ClimateMaxiPickerViewController.h"
#include "screens/pointpanel/MaxiPickerViewController.h"
#include "screens/storms/NGStormListViewController.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TestHome.h"
#include "tests/window/WindowApplication.h"
#include "tests/window/WindowSystem.h"
#include "tests/window/XdoTool.h"
#ifdef NUBI_HAVE_WEBENGINE
#include "screens/web/GenericWebViewController.h"
#include "screens/web/SegmentedControl.h"
#include "screens/web/optional/WebEngineWebView.h"
#endif

namespace {

using app::GlobeView;

QString executable() { return QString::fromLocal8Bit(std::getenv("NUBIGLOBE_EXE")); }

struct AppRun {
    int exitCode = -1;
    QString out, errors;
};

// Runs the app to its end (bounded).
AppRun run(const QStringList& arguments, const QProcessEnvironment& environment,
           int timeoutMs = 9000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(executable(), arguments);
    EXPECT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        ADD_FAILURE() << "nubiglobe did not exit within " << timeoutMs << " ms";
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "nubiglobe crashed";
    AppRun result;
    result.exitCode = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// A run with --grab and --wait-for-weather says when its first weather frame came.
::testing::AssertionResult saysItsFirstWeatherFrame(const AppRun& run) {
    if (QRegularExpression("first weather frame after [0-9.]+ s").match(run.out).hasMatch())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no first weather frame: " << run.out.toStdString();
}

// The pixels of a frame brighter than the night sky around the globe.
int litPixels(const QImage& frame) {
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
    int lit = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) lit += qGray(rgb.pixel(x, y)) > 40;
    return lit;
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(executable().isEmpty()) << "NUBIGLOBE_EXE names the app to test";
        ASSERT_TRUE(dir_.isValid());
    }
    // The environment of scripts/run against `standin`, with a home of the test's own.
    QProcessEnvironment runEnvironment(const testsupport::StandinProcess& standin) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("NUBI_MAP_SERVICE_URL", QString::fromStdString(standin.base()));
        environment.insert("NUBI_WEBCAM_REST_URL",
                           QString::fromStdString(standin.url("/webcams/rest")));
        environment.insert("NUBI_WEBCAM_IMAGES_URL",
                           QString::fromStdString(standin.url("/webcams/images")));
        environment.insert("NUBI_WEBCAM_DEVELOPER_ID", "window test");
        environment.insert("NUBI_DOCUMENTS_DIR", dir_.filePath("Documents"));
        environment.insert("NUBI_CACHES_DIR", dir_.filePath("Caches"));
        return environment;
    }
    // The app's window once it shows (its lock taken), as the X server knows it; 0 when it
    // does not show within a hang guard.
    qulonglong appWindow(QProcess& app) const {
        qulonglong found = 0;
        platform::runMainLoopUntil(
            [&] {
                if (app.state() != QProcess::Running) return true;
                QString out;
                if (!QFile::exists(dir_.filePath("nubiglobe.lock")) ||
                    !windowtest::xdotool(
                        {"search", "--all", "--onlyvisible", "--pid",
                         QString::number(app.processId()), "--name", "^nubiglobe$"},
                        &out))
                    return false;
                found = out.split('\n', Qt::SkipEmptyParts).value(0).toULongLong();
                return found != 0;
            },
            30);
        return found;
    }
    // A shown window of the app titled `title` (its whole title), as the X server knows it; 0
    // when none shows within `seconds`. Every condition must hold: xdotool's search otherwise
    // takes any window of the process.
    static qulonglong windowTitled(const QProcess& app, const QString& title, double seconds) {
        qulonglong found = 0;
        const auto search = [&] {
            QString out;
            found = windowtest::xdotool({"search", "--all", "--onlyvisible", "--pid",
                                         QString::number(app.processId()), "--name",
                                         "^" + QRegularExpression::escape(title) + "$"},
                                        &out)
                        ? out.split('\n', Qt::SkipEmptyParts).value(0).toULongLong()
                        : 0;
            return found != 0;
        };
        platform::runMainLoopUntil(search, seconds);
        return found;
    }
    // Whether the top-level window `a` lies above `b` (xwininfo lists the root's children in
    // stacking order, the top one first).
    static bool isAbove(qulonglong a, qulonglong b) {
        QProcess tree;
        tree.start("xwininfo", {"-root", "-children"});
        if (!tree.waitForFinished(10000)) return false;
        int positionA = -1, positionB = -1, position = 0;
        for (const QString& line : QString(tree.readAllStandardOutput()).split('\n')) {
            const QString id = line.trimmed().section(' ', 0, 0);
            if (!id.startsWith("0x")) continue;
            const qulonglong value = id.toULongLong(nullptr, 16);
            if (value == a) positionA = position;
            if (value == b) positionB = position;
            ++position;
        }
        return positionA >= 0 && positionB >= 0 && positionA < positionB;
    }
    // Starts the app with `arguments`; when `honouringPermissions`, so that it honours file
    // permissions also as root.
    static void startApp(QProcess& app, const QStringList& arguments, bool honouringPermissions) {
        if (!honouringPermissions) {
            app.start(executable(), arguments);
            return;
        }
        std::vector<std::string> given;
        for (const QString& argument : arguments) given.push_back(argument.toStdString());
        QStringList command;
        for (const std::string& part :
             testsupport::honouringPermissions(executable().toStdString(), given))
            command << QString::fromStdString(part);
        app.start(command.takeFirst(), command);
    }
    QTemporaryDir dir_;
};

// What scripts/run starts: the root screen over the live globe, with every start's wind
// layer streamed from the stand-in, the location panel asking the stand-in's weather feed
// for the default place, and the webcam client asking the stand-in's directory. (The layer
// panel's temperature over the live globe is RootScreenWindow's test.)
TEST_F(Window, AppShowsLiveWeatherFromTheStandin) {
    testsupport::StandinProcess standin;
    const QString png = dir_.filePath("frame.png");
    QProcessEnvironment environment = runEnvironment(standin);
    environment.insert("NUBI_WEATHER_SERVICE_URL", QString::fromStdString(standin.base()));
    // The app waits for its first weather frame itself; the bound is only a guard against a
    // hang, above the app's own (how long the launch takes is scripts/appbench's figure).
    const AppRun result =
        run({"--grab", png, "--wait-for-weather", "--frames", "60", "--size", "320x240"},
            environment, 330000);
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    ASSERT_TRUE(saysItsFirstWeatherFrame(result));

    const QImage frame(png);
    ASSERT_EQ(frame.size(), QSize(320, 240));
    const int lit = litPixels(frame);
    // The first start flies to the default place: the globe fills a good part of the frame.
    EXPECT_GT(lit, 320 * 240 / 10) << "lit pixels: " << lit;
    // The stand-in logs a request after answering it, so possibly after the app has quit.
    EXPECT_TRUE(standin.waitForLog("/grib/u/")) << standin.log();
    EXPECT_TRUE(standin.waitForLog("/ombrelo/ObsFeed.php?lid=18228265")) << standin.log();
    // The globe screen's webcam client asks the directory the settings name.
    EXPECT_TRUE(standin.waitForLog("/webcams/rest?hl=en&method=wct.map.get_webcams"))
        << standin.log();
    EXPECT_TRUE(standin.waitForLog("devid=window%20test")) << standin.log();
}

// What the first start shows comes back at the next: a start after a normal quit (which saves
// the user defaults) streams and draws the same layers: the wind, which every start shows
// (the main layers are not stored), and the layer panel follows.
TEST_F(Window, ASecondStartAfterANormalQuitStreamsTheSameLayers) {
    const QString preferences = dir_.filePath("Preferences/nubiglobe.plist");
    QStringList seen[2];
    for (int start = 0; start < 2; ++start) {
        testsupport::StandinProcess standin;
        QProcessEnvironment environment = runEnvironment(standin);
        // Each start downloads afresh, so that its own requests show what it draws.
        environment.insert("NUBI_CACHES_DIR", dir_.filePath(QStringLiteral("Caches%1").arg(start)));
        const AppRun result = run({"--grab", dir_.filePath("frame.png"), "--wait-for-weather",
                                   "--frames", "30", "--size", "320x240"},
                                  environment, 60000);
        ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
        ASSERT_TRUE(QFile::exists(preferences)) << "the quit saved the user defaults";
        // The wind's files were asked for (the stand-in logs each after answering it).
        for (const char* parameter : {"u", "v"})
            EXPECT_TRUE(standin.waitForLog(std::string("/grib/") + parameter + "/"))
                << standin.log();
        const QString log = QString::fromStdString(standin.log());
        for (const char* parameter : {"t", "u", "v"})
            if (log.contains(QStringLiteral("/grib/%1/").arg(parameter))) seen[start] << parameter;
    }
    EXPECT_EQ(seen[0], (QStringList{"u", "v"}));
    EXPECT_EQ(seen[1], seen[0]);
}

// A second start on the same data folder would share its settings and databases: a plain one
// (as from a menu) hands itself to the running app, which comes to the front, and ends; one
// that must draw frames of its own (--grab) refuses to start and names the running one.
TEST_F(Window, ASecondStartBringsTheRunningAppForward) {
    windowtest::application();  // the cover window, and the event loop xdotool runs in
    testsupport::StandinProcess standin;
    QProcess first;
    first.setProcessEnvironment(runEnvironment(standin));
    first.start(executable(), {"--size", "320x240"});
    ASSERT_TRUE(first.waitForStarted(5000));
    const qulonglong window = appWindow(first);
    ASSERT_NE(window, 0u) << QString(first.readAllStandardError()).toStdString();

    // Another window lies over the app's.
    QWidget cover;
    cover.setWindowTitle("cover");
    cover.setGeometry(0, 0, 400, 300);
    cover.show();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return cover.windowHandle() && cover.windowHandle()->isExposed(); }, 10));
    ASSERT_TRUE(windowtest::xdotool({"windowraise", QString::number(cover.winId())}));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return isAbove(cover.winId(), window); }, 10));

    const AppRun second = run({}, runEnvironment(standin), 30000);
    EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
    EXPECT_FALSE(second.errors.contains("already running")) << second.errors.toStdString();
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return isAbove(window, cover.winId()); }, 10))
        << "the running app's window came to the front";
    EXPECT_EQ(first.state(), QProcess::Running);

    const AppRun grab =
        run({"--grab", dir_.filePath("frame.png"), "--size", "160x120"}, runEnvironment(standin));
    EXPECT_EQ(grab.exitCode, 1);
    EXPECT_TRUE(grab.errors.contains(
        QStringLiteral("already running as process %1").arg(first.processId())))
        << grab.errors.toStdString();

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(40000));
    EXPECT_FALSE(QFile::exists(dir_.filePath("nubiglobe.lock")));
}

// The running app is known by what it is, not by its program's file name: a start of a copy of
// the app under another name, or of a hard link of another name, hands its scene link to the
// running app as the app's own start does (the running app comes to the front, the start ends
// with status 0), and so does a start of the app while such a copy runs.
TEST_F(Window, ACopyOfAnotherNameHandsOverAsTheAppDoes) {
    windowtest::application();  // the cover window, and the event loop xdotool runs in
    testsupport::StandinProcess standin;
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("bin")));
    const QString copy = dir_.filePath("bin/nubiglobe-copy");
    ASSERT_TRUE(QFile::copy(executable(), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
    const QString hardLink = dir_.filePath("bin/globe");
    ASSERT_EQ(::link(QFile::encodeName(copy).constData(), QFile::encodeName(hardLink).constData()),
              0)
        << std::strerror(errno);
    app::registerSceneArchiveClasses();
    const auto link = app::linkForScene(std::make_shared<app::PluviScene>(
        QStringLiteral("Tasman Sea"), 0, app::ViewRect{150, -25, 30, -30}));
    ASSERT_TRUE(link.ok());
    const struct Case {
        const char* name;
        QString running;
        QString started;
    } cases[] = {
        {"a copy of another name, while the app runs", executable(), copy},
        {"the app, while a copy of another name runs", copy, executable()},
        {"a hard link of another name, while a copy runs", copy, hardLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess first;
        first.setProcessEnvironment(runEnvironment(standin));
        first.start(c.running, {"--size", "320x240"});
        ASSERT_TRUE(first.waitForStarted(5000));
        const qulonglong window = appWindow(first);
        ASSERT_NE(window, 0u) << QString(first.readAllStandardError()).toStdString();

        QWidget cover;
        cover.setWindowTitle("cover");
        cover.setGeometry(0, 0, 400, 300);
        cover.show();
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return cover.windowHandle() && cover.windowHandle()->isExposed(); }, 10));
        ASSERT_TRUE(windowtest::xdotool({"windowraise", QString::number(cover.winId())}));
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return isAbove(cover.winId(), window); }, 10));

        QProcess second;
        second.setProcessEnvironment(runEnvironment(standin));
        second.start(c.started, {*link});
        ASSERT_TRUE(second.waitForStarted(5000));
        // A start that does not hand over tells why in a window, which waits for the user: it
        // is ended then.
        bool refused = false;
        const bool settled = platform::runMainLoopUntil(
            [&] {
                refused = windowTitled(second, app::startFailureTitle(), 0) != 0;
                return refused || second.state() == QProcess::NotRunning;
            },
            60);
        if (second.state() != QProcess::NotRunning) {
            second.kill();
            second.waitForFinished(5000);
        }
        const QString errors = QString::fromLocal8Bit(second.readAllStandardError());
        EXPECT_TRUE(settled) << "the start did not end: " << errors.toStdString();
        EXPECT_FALSE(refused) << "the start was refused: " << errors.toStdString();
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << errors.toStdString();
        EXPECT_FALSE(errors.contains("another program holds")) << errors.toStdString();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return isAbove(window, cover.winId()); }, 10))
            << "the running app took the link and came to the front";
        EXPECT_EQ(first.state(), QProcess::Running);

        first.terminate();
        ASSERT_TRUE(first.waitForFinished(40000));
        EXPECT_EQ(first.exitCode(), 0) << QString(first.readAllStandardError()).toStdString();
        EXPECT_FALSE(QFile::exists(dir_.filePath("nubiglobe.lock")));
    }
}

// A running app that does not answer (stopped) keeps no start waiting in silence: the
// start-failure dialog says so within seconds, and the start ends with status 1 once it is
// closed. The app, continued, runs on.
TEST_F(Window, ASecondStartToAnAppThatDoesNotAnswerSaysSoInAWindow) {
    windowtest::application();  // the event loop xdotool runs in
    testsupport::StandinProcess standin;
    QProcess first;
    first.setProcessEnvironment(runEnvironment(standin));
    first.start(executable(), {"--size", "320x240"});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_NE(appWindow(first), 0u) << QString(first.readAllStandardError()).toStdString();
    const pid_t pid = pid_t(first.processId());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);

    QProcess second;
    second.setProcessEnvironment(runEnvironment(standin));
    second.start(executable(), {"nubiglobe://?scene=YWJj%2B"});
    ASSERT_TRUE(second.waitForStarted(5000));
    const qulonglong told = windowTitled(second, app::startFailureTitle(), 10);
    ::kill(pid, SIGCONT);
    ASSERT_NE(told, 0u) << "the dialog within 10 s: "
                        << QString(second.readAllStandardError()).toStdString();
    ASSERT_TRUE(windowtest::keyIn(told, "Escape"));
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return second.state() == QProcess::NotRunning; }, 30));
    const QString errors = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("nubiglobe is already running as process %1, with "
                                               "the same data folder (%2), but it does not answer")
                                    .arg(pid)
                                    .arg(dir_.path())))
        << errors.toStdString();

    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(40000));
    EXPECT_EQ(first.exitCode(), 0) << QString(first.readAllStandardError()).toStdString();
}

// A start while the running app quits (its report of a failed save waits for the user) is not
// handed to the app that goes: it waits for the quit's end, then starts itself, with its link.
TEST_F(Window, AStartDuringTheQuitWaitsForItsEndAndOpensItsLink) {
    windowtest::application();  // the event loop xdotool runs in
    testsupport::StandinProcess standin;
    // The user defaults of an earlier start of this version (so that no what's-new page covers
    // the globe of the start with the link), put aside while a file in the Preferences folder's
    // way makes the first app's saves fail.
    const auto info = platform::PropertyList::readFile(
        platform::paths::join(platform::paths::resourcesDirectory(), "Info.plist"));
    ASSERT_TRUE(info.ok());
    platform::UserDefaults earlier(dir_.filePath("Kept/nubiglobe.plist").toStdString());
    earlier.setObject(info->toMap().value("CFBundleVersion"), "currentVersion");
    ASSERT_TRUE(earlier.synchronize());
    ASSERT_TRUE(QFile(dir_.filePath("Preferences")).open(QIODevice::WriteOnly));
    QProcess first;
    first.setProcessEnvironment(runEnvironment(standin));
    first.start(executable(), {"--size", "320x240"});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_NE(appWindow(first), 0u) << QString(first.readAllStandardError()).toStdString();
    const QString title = platform::unsavedDataTitle();
    const qulonglong running = windowTitled(first, title, 20);
    ASSERT_NE(running, 0u) << "told while the app runs";
    ASSERT_TRUE(windowtest::keyIn(running, "Escape"));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return windowTitled(first, title, 0) == 0; }, 10));
    ::kill(pid_t(first.processId()), SIGTERM);
    const qulonglong atQuit = windowTitled(first, title, 20);
    ASSERT_NE(atQuit, 0u) << "the quit waits for the user";
    ASSERT_TRUE(QFile::remove(dir_.filePath("Preferences")));
    ASSERT_TRUE(QDir().rename(dir_.filePath("Kept"), dir_.filePath("Preferences")));

    app::registerSceneArchiveClasses();
    const auto scene = std::make_shared<app::PluviScene>(QStringLiteral("Tasman Sea"), 0,
                                                         app::ViewRect{150, -25, 30, -30});
    const auto link = app::linkForScene(scene);
    ASSERT_TRUE(link.ok());
    QProcess second;
    second.setProcessEnvironment(runEnvironment(standin));
    second.start(executable(), {"--size", "320x240", *link});
    ASSERT_TRUE(second.waitForStarted(5000));
    QByteArray errors;
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            errors += second.readAllStandardError();
            return errors.contains("takes no hand-over now") ||
                   second.state() == QProcess::NotRunning;
        },
        20))
        << errors.toStdString();
    EXPECT_EQ(second.state(), QProcess::Running) << "it waits: " << errors.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    ASSERT_TRUE(windowtest::keyIn(atQuit, "Escape"));
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return first.state() == QProcess::NotRunning; }, 60));
    EXPECT_EQ(first.exitCode(), 1) << "its save failed";
    ASSERT_NE(appWindow(second), 0u)
        << errors.toStdString() << QString(second.readAllStandardError()).toStdString();
    QFile lock(dir_.filePath("nubiglobe.lock"));
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    EXPECT_EQ(lock.readLine().trimmed().toLongLong(), second.processId());
    lock.close();

    // The link turns the globe from the whole map (a zoom of 1) towards the scene; the quit
    // saves the camera. The camera is seen only in what the quit saves: time for the flight to
    // be under way also on a loaded machine (it ends at the scene, so a longer wait only helps).
    platform::runMainLoopUntil([] { return false; }, 10);
    second.terminate();
    ASSERT_TRUE(second.waitForFinished(40000));
    errors += second.readAllStandardError();
    EXPECT_EQ(second.exitCode(), 0) << errors.toStdString();
    platform::UserDefaults saved(dir_.filePath("Preferences/nubiglobe.plist").toStdString());
    EXPECT_GT(saved.floatIfPresent("mapZoomScale").value_or(0.0f), 1.1f)
        << "the globe turned to the scene";
}

// Every way out quits the normal way: what the user set is saved, and the data folder's lock
// goes. Ctrl+Q, the desktop's convention (also in a window that has never had the focus: with
// no window manager, the keys go to the window under the pointer, and no window of the app is
// active), and a window that the window system destroys (which Qt alone would outlive).
TEST_F(Window, CtrlQAndADestroyedWindowQuitAndSave) {
    windowtest::application();  // the event loop xdotool runs in
    testsupport::StandinProcess standin;
    struct Way {
        const char* name;
        std::function<bool(qulonglong window)> quit;
    };
    const Way ways[] = {
        {"Ctrl+Q under the pointer",
         [](qulonglong window) {
             return windowtest::xdotool(
                        {"mousemove", "--sync", "--window", QString::number(window), "40", "40"}) &&
                    windowtest::xdotool({"key", "ctrl+q"});
         }},
        {"Ctrl+Q", [](qulonglong window) { return windowtest::keyIn(window, "ctrl+q"); }},
        {"windowclose",
         [](qulonglong window) {
             return windowtest::xdotool({"windowclose", QString::number(window)});
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const QString preferences = dir_.filePath("Preferences/nubiglobe.plist");
        QFile::remove(preferences);
        QProcess app;
        app.setProcessEnvironment(runEnvironment(standin));
        app.start(executable(), {"--size", "320x240"});
        ASSERT_TRUE(app.waitForStarted(5000));
        const qulonglong window = appWindow(app);
        ASSERT_NE(window, 0u) << QString(app.readAllStandardError()).toStdString();
        ASSERT_TRUE(way.quit(window));
        // A hang guard far above the quit's own bound.
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return app.state() == QProcess::NotRunning; }, 60));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << QString(app.readAllStandardError()).toStdString();
        EXPECT_FALSE(QFile::exists(dir_.filePath("nubiglobe.lock")));
        platform::UserDefaults saved(preferences.toStdString());
        EXPECT_TRUE(saved.stringIfPresent("currentVersion").has_value());
    }
}

// A session's logout (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP) quits the app
// the normal way: what the user set is saved, as on closing the window, and the data folder's
// lock goes. A second signal while the quit saves does not cut the save short.
TEST_F(Window, ATerminationSignalQuitsAndSaves) {
    testsupport::StandinProcess standin;
    const std::vector<std::vector<int>> cases = {
        {SIGTERM}, {SIGINT}, {SIGHUP}, {SIGINT, SIGINT}, {SIGHUP, SIGTERM}};
    for (const std::vector<int>& sent : cases) {
        SCOPED_TRACE(::testing::PrintToString(sent));
        QFile::remove(dir_.filePath("Preferences/nubiglobe.plist"));
        QProcess app;
        app.setProcessEnvironment(runEnvironment(standin));
        app.start(executable(), {"--size", "160x120"});
        ASSERT_TRUE(app.waitForStarted(5000));
        const QString lock = dir_.filePath("nubiglobe.lock");
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(lock) && waited.elapsed() < 30000 && app.state() == QProcess::Running)
            QThread::msleep(20);
        ASSERT_TRUE(QFile::exists(lock)) << QString(app.readAllStandardError()).toStdString();
        // Never 0, which would signal the test's own process group.
        const pid_t pid = pid_t(app.processId());
        ASSERT_GT(pid, 0);
        for (size_t i = 0; i < sent.size(); ++i) {
            if (i > 0) QThread::msleep(50);  // two of a kind would merge while pending
            if (app.state() == QProcess::Running) ::kill(pid, sent[i]);
        }
        QByteArray errors;
        ASSERT_TRUE(app.waitForFinished(40000));
        errors += app.readAllStandardError();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << errors.toStdString();
        EXPECT_FALSE(QFile::exists(lock));
        platform::UserDefaults saved(dir_.filePath("Preferences/nubiglobe.plist").toStdString());
        EXPECT_TRUE(saved.stringIfPresent("currentVersion").has_value());
    }
}

// An X server of two screens (Qt reports Xvfb's screens as two, unlike +xinerama), for the
// test's run: xdotool and the apps the test starts use it. Ends with the test.
class TwoScreenDisplay {
public:
    TwoScreenDisplay() {
        // The server names its display on its standard output once it listens. No client of
        // this process holds it open: without -noreset it would start over each time an app
        // ends, and the next app could find no server.
        server_.start("Xvfb",
                      {"-displayfd", "1", "-screen", "0", "1280x800x24", "-screen", "1",
                       "1920x1080x24", "-nolisten", "tcp", "-extension", "MIT-SHM", "-noreset"});
        platform::runMainLoopUntil(
            [this] {
                display_ += QString::fromLatin1(server_.readAllStandardOutput());
                return display_.contains('\n') || server_.state() == QProcess::NotRunning;
            },
            30);
        display_ = display_.trimmed();
        if (display_.isEmpty()) return;
        display_.prepend(':');
        before_ = qgetenv("DISPLAY");
        qputenv("DISPLAY", display_.toLatin1());
    }
    ~TwoScreenDisplay() {
        if (!display_.isEmpty()) qputenv("DISPLAY", before_);
        server_.terminate();
        server_.waitForFinished(5000);
    }
    TwoScreenDisplay(const TwoScreenDisplay&) = delete;
    TwoScreenDisplay& operator=(const TwoScreenDisplay&) = delete;
    // ":N", or empty when the server did not start.
    const QString& display() const { return display_; }

private:
    QProcess server_;
    QString display_;
    QByteArray before_;
};

// A device that can mirror, on an X server of two screens of its own, against a stand-in: where
// the app asks both its questions.
struct QuestionSetting {
    QuestionSetting(const std::function<QProcessEnvironment(const testsupport::StandinProcess&)>&
                        environmentOf,
                    QString preferencesFile)
        : environment(environmentOf(standin)), preferences(std::move(preferencesFile)) {
        environment.insert("DISPLAY", screens.display());
        environment.insert("NUBI_HW_MACHINE", "iPad2,5");
        const auto info = platform::PropertyList::readFile(
            platform::paths::join(platform::paths::resourcesDirectory(), "Info.plist"));
        if (info.ok()) version = info->toMap().value("CFBundleVersion");
    }
    // Whether the display and the version are at hand.
    bool ready() const { return !screens.display().isEmpty() && version.isValid(); }
    // Stores the preferences of a returning user of this version, afresh; after days of use
    // when `rateDue`, with the second screen's question answered (else it is asked first).
    bool storeReturningUser(bool rateDue) const {
        QFile::remove(preferences);
        platform::UserDefaults earlier(preferences.toStdString());
        earlier.setObject(version, "currentVersion");
        if (rateDue) {
            earlier.setDate(QDateTime::currentDateTimeUtc().addDays(-30),
                            "ratePromptFirstUseDate");
            earlier.setInteger(100, "ratePromptUseCount");
            earlier.setBool(true, "askedForEnableExternalScreen");
        }
        return earlier.synchronize().ok();
    }

    TwoScreenDisplay screens;
    testsupport::StandinProcess standin;
    QProcessEnvironment environment;
    const QString preferences;
    QVariant version;
};

// A quit with a question open leaves it unanswered, however the app goes: Ctrl+Q in the
// question, SIGTERM, the window destroyed. Each next start asks again. The questions: whether to
// show the globe on the second screen (on a device that can, with a second screen), and the
// rate prompt (after days of use).
TEST_F(Window, AQuitWithAQuestionOpenLeavesItUnanswered) {
    windowtest::application();  // the event loop xdotool runs in
    const QuestionSetting setting(
        [this](const testsupport::StandinProcess& standin) { return runEnvironment(standin); },
        dir_.filePath("Preferences/nubiglobe.plist"));
    ASSERT_TRUE(setting.ready()) << "Xvfb of two screens did not start, or no version";
    const QProcessEnvironment& environment = setting.environment;
    const QString& preferences = setting.preferences;

    using Quit = std::function<bool(QProcess & app, qulonglong question)>;
    const Quit ctrlQ = [](QProcess&, qulonglong question) {
        return windowtest::xdotool(
                   {"mousemove", "--sync", "--window", QString::number(question), "20", "20"}) &&
               windowtest::xdotool({"key", "ctrl+q"});
    };
    const Quit terminate = [](QProcess& app, qulonglong) {
        return app.processId() > 0 && ::kill(pid_t(app.processId()), SIGTERM) == 0;
    };
    const Quit destroyWindow = [this](QProcess& app, qulonglong) {
        const qulonglong window = appWindow(app);
        return window != 0 && windowtest::xdotool({"windowclose", QString::number(window)});
    };
    const QString mirrorTitle = app::localizedString("Apple TV");
    const QString rateTitle = app::localizedString("Rate nubiglobe");
    // Start after start, each quit a way of its own: each start asks again, as the quit before
    // left the question unanswered.
    const struct Case {
        const char* what;
        const QString& title;
        std::vector<std::pair<const char*, Quit>> quits;
    } cases[] = {
        {"the second screen's question",
         mirrorTitle,
         {{"Ctrl+Q", ctrlQ}, {"SIGTERM", terminate}, {"the window destroyed", destroyWindow}}},
        {"the rate prompt", rateTitle, {{"Ctrl+Q", ctrlQ}, {"SIGTERM", terminate}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool rate = &c.title == &rateTitle;
        ASSERT_TRUE(setting.storeReturningUser(rate));
        for (const auto& [way, quit] : c.quits) {
            SCOPED_TRACE(way);
            QProcess app;
            app.setProcessEnvironment(environment);
            app.start(executable(), {"--size", "640x480"});
            ASSERT_TRUE(app.waitForStarted(5000));
            const qulonglong question = windowTitled(app, c.title, 60);
            ASSERT_NE(question, 0u) << QString(app.readAllStandardError()).toStdString();
            ASSERT_TRUE(quit(app, question));
            // A hang guard far above the quit's own bound.
            ASSERT_TRUE(platform::runMainLoopUntil(
                [&] { return app.state() == QProcess::NotRunning; }, 60));
            EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(app.exitCode(), 0) << QString(app.readAllStandardError()).toStdString();
            // Saved, and the question not answered.
            platform::UserDefaults saved(preferences.toStdString());
            EXPECT_TRUE(saved.objectForKey("currentVersion").isValid());
            if (rate) {
                EXPECT_FALSE(saved.objectForKey("ratePromptReminderRequestDate").isValid());
                EXPECT_FALSE(saved.boolForKey("ratePromptDeclined"));
                EXPECT_FALSE(saved.boolForKey("ratePromptRated"));
            } else {
                EXPECT_FALSE(saved.objectForKey("askedForEnableExternalScreen").isValid());
                EXPECT_FALSE(saved.boolForKey("appleTV"));
            }
        }
        // The next start asks once more.
        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(executable(), {"--size", "640x480"});
        ASSERT_TRUE(app.waitForStarted(5000));
        EXPECT_NE(windowTitled(app, c.title, 60), 0u)
            << QString(app.readAllStandardError()).toStdString();
        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return app.state() == QProcess::NotRunning; }, 60));
    }
}

// A question closed by its window's close button (the window system's close request) is
// answered as its cancel button, as Escape answers it: the rate prompt's "Remind me later" waits
// its reminder period, and the second screen's "No" is not asked again. Either way the next start
// does not ask.
TEST_F(Window, AQuestionClosedByItsWindowIsAnsweredAsItsCancelButton) {
    windowtest::application();  // the event loop xdotool runs in
    const QuestionSetting setting(
        [this](const testsupport::StandinProcess& standin) { return runEnvironment(standin); },
        dir_.filePath("Preferences/nubiglobe.plist"));
    ASSERT_TRUE(setting.ready()) << "Xvfb of two screens did not start, or no version";
    const QProcessEnvironment& environment = setting.environment;
    const QString& preferences = setting.preferences;
    const QString mirrorTitle = app::localizedString("Apple TV");
    const QString rateTitle = app::localizedString("Rate nubiglobe");
    const auto ended = [](QProcess& app) {
        if (app.state() == QProcess::Running) ::kill(pid_t(app.processId()), SIGTERM);
        // A hang guard far above the quit's own bound.
        return platform::runMainLoopUntil([&] { return app.state() == QProcess::NotRunning; },
                                          60) &&
               app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0;
    };
    for (const bool rate : {true, false}) {
        SCOPED_TRACE(rate ? "the rate prompt" : "the second screen's question");
        const QString& title = rate ? rateTitle : mirrorTitle;
        ASSERT_TRUE(setting.storeReturningUser(rate));
        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(executable(), {"--size", "640x480"});
        ASSERT_TRUE(app.waitForStarted(5000));
        const qulonglong question = windowTitled(app, title, 60);
        ASSERT_NE(question, 0u) << QString(app.readAllStandardError()).toStdString();
        const QDateTime closed = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(windowtest::askToClose(question));
        EXPECT_TRUE(platform::runMainLoopUntil(
            [&] { return app.state() != QProcess::Running || windowTitled(app, title, 0) == 0; },
            30))
            << "the question closes";
        EXPECT_EQ(app.state(), QProcess::Running) << "the app goes on";
        ASSERT_TRUE(ended(app)) << QString(app.readAllStandardError()).toStdString();
        {
            platform::UserDefaults saved(preferences.toStdString());
            if (rate) {
                const QDateTime reminder = saved.dateForKey("ratePromptReminderRequestDate");
                EXPECT_TRUE(reminder.isValid()) << "no reminder stored";
                if (reminder.isValid()) EXPECT_LE(qAbs(reminder.secsTo(closed)), 120);
                EXPECT_FALSE(saved.boolForKey("ratePromptDeclined"));
                EXPECT_FALSE(saved.boolForKey("ratePromptRated"));
            } else {
                EXPECT_TRUE(saved.boolForKey("askedForEnableExternalScreen"));
                EXPECT_TRUE(saved.objectForKey("appleTV").isValid());
                EXPECT_FALSE(saved.boolForKey("appleTV"));
            }
        }
        // The next start does not ask.
        if (rate) {
            // The second screen's question, asked a moment after the window shows, comes well
            // after the rate prompt would have (as the launch ends): it marks the time to look.
            platform::UserDefaults earlier(preferences.toStdString());
            earlier.removeObjectForKey("askedForEnableExternalScreen");
            ASSERT_TRUE(earlier.synchronize());
        }
        QProcess again;
        again.setProcessEnvironment(environment);
        again.start(executable(), {"--size", "640x480"});
        ASSERT_TRUE(again.waitForStarted(5000));
        if (rate) {
            EXPECT_NE(windowTitled(again, mirrorTitle, 60), 0u)
                << QString(again.readAllStandardError()).toStdString();
            EXPECT_EQ(windowTitled(again, rateTitle, 0), 0u) << "the rate prompt shows again";
        } else {
            // Nothing comes after the question's moment to mark it: the window shows, then
            // the question's delay passes several times over.
            ASSERT_NE(appWindow(again), 0u) << QString(again.readAllStandardError()).toStdString();
            EXPECT_EQ(windowTitled(again, mirrorTitle,
                                   4 * app::ExternalScreenMirroring::kSetupOutputScreenDelay),
                      0u)
                << "the second screen's question shows again";
        }
        EXPECT_TRUE(ended(again)) << QString(again.readAllStandardError()).toStdString();
    }
}

// Numbers from outside at their extremes never stop the app. A settings file whose saved view
// lies 1e20 points away, and a scene link whose view lies 1e20 degrees east: the start draws
// the globe and says the link cannot be opened. A saved view of a window 1e-15 points wide,
// then links of no size or far off and a push message's far-off scene handed to the running
// app: each is told in a window that Escape closes; the app quits on Ctrl+Q, also with such a
// window in front, and on SIGTERM, saving a view that the next start takes as it is.
TEST_F(Window, FarOffNumbersFromOutsideNeverStopTheApp) {
    windowtest::application();  // the event loop xdotool runs in
    testsupport::StandinProcess standin;
    const QProcessEnvironment environment = runEnvironment(standin);
    app::registerSceneArchiveClasses();
    const auto linkTo = [](app::ViewRect view) {
        auto link =
            app::linkForScene(std::make_shared<app::PluviScene>(QStringLiteral("Far"), 4, view));
        EXPECT_TRUE(link.ok());
        return link.ok() ? *link : QString();
    };
    const QString preferences = dir_.filePath("Preferences/nubiglobe.plist");
    const auto store = [&](std::initializer_list<std::pair<const char*, float>> values) {
        QFile::remove(preferences);
        platform::UserDefaults defaults(preferences.toStdString());
        for (const auto& [key, value] : values) defaults.setFloat(value, key);
        ASSERT_TRUE(defaults.synchronize());
    };
    const QString linkRefused = app::localizedString("The link cannot be opened");
    const QString messageRefused = app::localizedString("The message cannot be shown");
    const auto toldAndClosed = [&](QProcess& app, const QString& title) {
        const qulonglong told = windowTitled(app, title, 20);
        EXPECT_NE(told, 0u) << title.toStdString() << " is told in a window of the app";
        if (!told) return;
        EXPECT_TRUE(windowtest::keyIn(told, "Escape"));
        EXPECT_TRUE(
            platform::runMainLoopUntil([&] { return windowTitled(app, title, 0) == 0; }, 10))
            << "Escape closes it";
    };

    // The start draws a frame of the globe and ends. Without the sun's light the whole globe
    // is lit, whatever the hour.
    store({{"mapZoomScale", 2}, {"mapOffsetX", 1e20f}, {"mapOffsetY", 0}});
    {
        platform::UserDefaults defaults(preferences.toStdString());
        defaults.setBool(false, "isLightingEnabled");
        ASSERT_TRUE(defaults.synchronize());
    }
    const QString png = dir_.filePath("frame.png");
    // The bound is only a guard against a hang, far above what the start takes.
    const AppRun grab = run({"--grab", png, "--wait-for-weather", "--frames", "30", "--size",
                             "320x240", linkTo({1e20f, 50, 50, -35})},
                            environment, 120000);
    ASSERT_EQ(grab.exitCode, 0) << grab.errors.toStdString();
    EXPECT_TRUE(grab.errors.contains("names no view of the globe")) << grab.errors.toStdString();
    EXPECT_TRUE(saysItsFirstWeatherFrame(grab));
    const QImage frame(png);
    ASSERT_EQ(frame.size(), QSize(320, 240));
    const int lit = litPixels(frame);
    // The first start's camera: the whole globe, small in the middle of the frame.
    EXPECT_GT(lit, 320 * 240 / 50) << "the globe is drawn; lit pixels: " << lit;

    store({{"mapZoomScale", 3},
           {"mapOffsetX", 100},
           {"mapOffsetY", -50},
           {"mapViewWidth", 1e-15f},
           {"mapViewHeight", 1e-15f}});
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(executable(), {"--size", "320x240", linkTo({0, 0, 0, 0})});
    ASSERT_TRUE(first.waitForStarted(5000));
    const qulonglong window = appWindow(first);
    ASSERT_NE(window, 0u) << QString(first.readAllStandardError()).toStdString();
    toldAndClosed(first, linkRefused);
    for (const QStringList& handed :
         {QStringList{linkTo({1e20f, 50, 50, -35})}, QStringList{linkTo({10, 60, -50, -35})}}) {
        const AppRun second = run(handed, environment);
        EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
        toldAndClosed(first, linkRefused);
    }
    const AppRun push =
        run({"--push", R"({"scene":{"d":1,"r":{"X":1e20,"Y":50,"Width":50,"Height":-35}}})"},
            environment);
    EXPECT_EQ(push.exitCode, 0) << push.errors.toStdString();
    // Ctrl+Q quits with the alert in front, unanswered.
    const qulonglong told = windowTitled(first, messageRefused, 20);
    ASSERT_NE(told, 0u) << "the push message's refusal is told in a window of the app";
    ASSERT_TRUE(windowtest::keyIn(told, "ctrl+q"));
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return first.state() == QProcess::NotRunning; }, 60));
    EXPECT_EQ(first.exitCode(), 0) << QString(first.readAllStandardError()).toStdString();
    std::optional<float> x, y;
    {
        platform::UserDefaults saved(preferences.toStdString());
        x = saved.floatIfPresent("mapOffsetX");
        y = saved.floatIfPresent("mapOffsetY");
        ASSERT_TRUE(x && y);
        // Within a turn sideways (twice the height) and the globe's bounds upwards and down.
        EXPECT_LE(std::fabs(*x), 2 * 240.0f);
        EXPECT_LE(std::fabs(*y), 3 * 240.0f);
        EXPECT_EQ(saved.floatIfPresent("mapViewHeight").value_or(0.0f), 240.0f);
    }

    QProcess next;
    next.setProcessEnvironment(environment);
    next.start(executable(), {"--size", "320x240"});
    ASSERT_TRUE(next.waitForStarted(5000));
    ASSERT_NE(appWindow(next), 0u) << QString(next.readAllStandardError()).toStdString();
    ::kill(pid_t(next.processId()), SIGTERM);
    ASSERT_TRUE(next.waitForFinished(40000));
    EXPECT_EQ(next.exitCode(), 0) << QString(next.readAllStandardError()).toStdString();
    platform::UserDefaults saved(preferences.toStdString());
    EXPECT_NEAR(saved.floatIfPresent("mapOffsetX").value_or(1e9f), *x, 0.5f);
    EXPECT_NEAR(saved.floatIfPresent("mapOffsetY").value_or(1e9f), *y, 0.5f);
}

// Stored files that cannot be read at start (the user defaults, cut short; the favourites'
// mirror store, damaged) are kept aside byte for byte and reported in the window; the quit's
// save then writes readable files under their names.
TEST_F(Window, UnreadableStoredFilesAreKeptAsideAndReportedInTheWindow) {
    windowtest::application();  // the event loop xdotool runs in
    testsupport::StandinProcess standin;
    auto full = platform::PropertyList::toData(
        QVariantMap{{"PluviSceneManagerScenes", QByteArray(400, 'x')}, {"currentVersion", "1"}});
    ASSERT_TRUE(full.ok());
    const QByteArray truncated = full->left(full->size() / 2);
    const QByteArray damaged("bplist00 not what it was");
    const QString preferences = dir_.filePath("Preferences/nubiglobe.plist");
    const QString mirror = dir_.filePath("KeyValueStore/nubiglobe.plist");
    for (const auto& [path, bytes] :
         {std::pair{preferences, truncated}, std::pair{mirror, damaged}}) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QProcess app;
    app.setProcessEnvironment(runEnvironment(standin));
    app.start(executable(), {"--size", "640x480"});
    ASSERT_TRUE(app.waitForStarted(5000));
    ASSERT_NE(appWindow(app), 0u) << QString(app.readAllStandardError()).toStdString();
    // Through the app's alert presenter.
    EXPECT_NE(windowTitled(app, platform::unreadableDataTitle(), 20), 0u)
        << "the report shows in a window of the app";
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(40000));
    const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
    EXPECT_EQ(app.exitCode(), 0) << errors.toStdString();
    for (const auto& [path, bytes] :
         {std::pair{preferences, truncated}, std::pair{mirror, damaged}}) {
        SCOPED_TRACE(path.toStdString());
        const QStringList kept =
            QDir(QFileInfo(path).path()).entryList({"nubiglobe.unreadable-*.plist"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1) << errors.toStdString();
        QFile file(QFileInfo(path).dir().filePath(kept.first()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes) << "nothing of it overwritten";
        EXPECT_TRUE(errors.contains(kept.first())) << errors.toStdString();
    }
    EXPECT_TRUE(platform::PropertyList::readFile(preferences.toStdString()).ok());
}

// User defaults that cannot be written (a file where the Preferences folder should be: root,
// whom the tests may run as, is not stopped by a folder's permissions) are told in a window of
// the app while it runs (the first start writes its units at once), and again by the quit,
// which waits for the user before the app goes and then ends with status 1.
TEST_F(Window, UnwritablePreferencesAreToldInTheWindowWhileRunningAndAtTheQuit) {
    windowtest::application();  // the event loop xdotool runs in
    testsupport::StandinProcess standin;
    ASSERT_TRUE(QFile(dir_.filePath("Preferences")).open(QIODevice::WriteOnly));
    QProcess app;
    app.setProcessEnvironment(runEnvironment(standin));
    app.start(executable(), {"--size", "640x480"});
    ASSERT_TRUE(app.waitForStarted(5000));
    ASSERT_NE(appWindow(app), 0u) << QString(app.readAllStandardError()).toStdString();
    const QString title = platform::unsavedDataTitle();
    const qulonglong running = windowTitled(app, title, 20);
    ASSERT_NE(running, 0u) << "told while the app runs";
    ASSERT_TRUE(windowtest::keyIn(running, "Escape"));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return windowTitled(app, title, 0) == 0; }, 10))
        << "closed by its button's key";

    ::kill(pid_t(app.processId()), SIGTERM);
    const qulonglong atQuit = windowTitled(app, title, 20);
    ASSERT_NE(atQuit, 0u) << "told again by the quit";
    EXPECT_EQ(app.state(), QProcess::Running) << "the quit waits for the user";
    ASSERT_TRUE(windowtest::keyIn(atQuit, "Escape"));
    // A hang guard far above the quit's own bound.
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return app.state() == QProcess::NotRunning; }, 60));
    const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Could not create a file beside \"" +
                                dir_.filePath("Preferences/nubiglobe.plist")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains("quitting without saving")) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(dir_.filePath("nubiglobe.lock")));
}

// A lock file left in the data folder that no app holds (empty, as a power cut between making
// and writing it leaves it; one the user cannot read, also as root, whom the app is started
// here to honour permissions) does not stop a start: the app takes it over, shows its window
// and holds the lock until it quits.
TEST_F(Window, ALeftOverLockDoesNotStopAStart) {
    windowtest::application();  // the event loop xdotool runs in
    testsupport::StandinProcess standin;
    const QString lock = dir_.filePath("nubiglobe.lock");
    const struct Case {
        const char* name;
        bool unreadable;
    } cases[] = {{"empty", false}, {"unreadable", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile file(lock);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (c.unreadable) file.write("1\nnubiglobe\n");
        }
        if (c.unreadable) {
            ASSERT_TRUE(QFile::setPermissions(lock, {}));
        }
        QProcess app;
        app.setProcessEnvironment(runEnvironment(standin));
        startApp(app, {"--size", "320x240"}, c.unreadable);
        ASSERT_TRUE(app.waitForStarted(5000));
        ASSERT_NE(appWindow(app), 0u) << QString(app.readAllStandardError()).toStdString();
        QFile held(lock);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        EXPECT_EQ(held.readLine().trimmed().toLongLong(), app.processId());
        held.close();
        app.terminate();
        ASSERT_TRUE(app.waitForFinished(40000));
        EXPECT_EQ(app.exitCode(), 0) << QString(app.readAllStandardError()).toStdString();
        EXPECT_FALSE(QFile::exists(lock));
    }
}

// A start whose data folder cannot be used says why in a plain window, which the app waits on,
// and ends with status 1 once it is closed; standard error says it too: a file in the way of
// the folder or of its lock, no permission to write its lock (also as root, whom the app is
// started here to honour permissions), a full disk, a lock file another program holds (also one
// that names itself, under a name a copy of the app might have).
TEST_F(Window, AStartThatCannotUseItsDataFolderSaysWhyInAWindow) {
    windowtest::application();  // the event loop xdotool runs in
    const QString d = dir_.path();
    ASSERT_TRUE(QFile(dir_.filePath("file")).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("locked/nubiglobe.lock")));
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("closed")));
    ASSERT_TRUE(QFile::setPermissions(dir_.filePath("closed"),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("held")));
    const QString heldLock = dir_.filePath("held/nubiglobe.lock");
    ASSERT_TRUE(QFile(heldLock).open(QIODevice::WriteOnly));
    const int holder = ::open(QFile::encodeName(heldLock).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    // Its text names a process that runs (this test's), as an app's lock would, but of
    // another program.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("foreign")));
    const QString foreignLock = dir_.filePath("foreign/nubiglobe.lock");
    {
        QFile file(foreignLock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(QCoreApplication::applicationPid()) + "\nnubiglobe\n" +
                   QSysInfo::machineHostName().toUtf8() + "\n");
    }
    const int foreignHolder =
        ::open(QFile::encodeName(foreignLock).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(foreignHolder, 0);
    ASSERT_EQ(::flock(foreignHolder, LOCK_EX | LOCK_NB), 0);
    // A process of another program (sleep) under a name a copy of the app might have, which
    // holds the lock and names itself in the app's format.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("named")));
    const QString namedLock = dir_.filePath("named/nubiglobe.lock");
    const QString namedProgram = dir_.filePath("nubiglobe-copy");
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable("sleep"), namedProgram));
    QProcess namedHolder;
    namedHolder.start("/bin/bash",
                      {"-c",
                       "exec 9>>\"$1\" && flock -x -n 9 && "
                       "printf '%s\\n%s\\n%s\\n' \"$$\" \"${2##*/}\" \"$3\" >\"$1\" && "
                       "exec \"$2\" 600",
                       "bash", namedLock, namedProgram, QSysInfo::machineHostName()});
    ASSERT_TRUE(namedHolder.waitForStarted(5000));
    const QString namedPid = QString::number(namedHolder.processId());
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            QFile file(namedLock);
            return file.open(QIODevice::ReadOnly) && file.readLine().trimmed() == namedPid &&
                   QFileInfo("/proc/" + namedPid + "/exe").symLinkTarget() ==
                       QFileInfo(namedProgram).canonicalFilePath();
        },
        10))
        << "the holder did not take the lock";
    testsupport::SmallDisk full(dir_.filePath("full").toStdString(), {"data"});
    ASSERT_TRUE(!full.mounted() || full.fill());
    const struct Case {
        const char* name;
        QString folder;
        QString problem;
        bool honouringPermissions = false;
        bool onTheSmallDisk = false;
    } cases[] = {
        {"a file in the folder's way", d + "/file",
         "cannot make the data folder " + d + "/file (" + d + "/file is a file, not a folder)."},
        {"a folder in the lock's way", d + "/locked",
         "cannot lock the data folder " + d + "/locked (" + d +
             "/locked/nubiglobe.lock, where its lock file goes, is not a file)."},
        {"no permission", d + "/closed",
         "cannot lock the data folder " + d + "/closed (no permission to write in " + d +
             "/closed).",
         true},
        {"no space", d + "/full/data",
         "cannot lock the data folder " + d + "/full/data (no space left on its disk).", false,
         true},
        {"held by another program", d + "/held",
         "cannot lock the data folder " + d + "/held (another program holds its lock file " +
             heldLock + ")."},
        {"held by another program, naming a live process", d + "/foreign",
         "cannot lock the data folder " + d + "/foreign (another program holds its lock file " +
             foreignLock + ")."},
        {"held by another program named as a copy of the app, naming itself", d + "/named",
         "cannot lock the data folder " + d + "/named (another program holds its lock file " +
             namedLock + ")."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.onTheSmallDisk && !full.mounted()) {
            std::printf("[ SKIPPED  ] %s: %s\n", c.name, full.error().c_str());
            continue;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("NUBI_DOCUMENTS_DIR", c.folder + "/Documents");
        environment.insert("NUBI_CACHES_DIR", dir_.filePath("Caches"));
        environment.insert("NUBI_MAP_SERVICE_URL", "http://127.0.0.1:9");
        QProcess app;
        app.setProcessEnvironment(environment);
        startApp(app, {}, c.honouringPermissions);
        ASSERT_TRUE(app.waitForStarted(5000));
        const qulonglong told = windowTitled(app, app::startFailureTitle(), 30);
        ASSERT_NE(told, 0u) << QString(app.readAllStandardError()).toStdString();
        EXPECT_EQ(app.state(), QProcess::Running) << "it waits for the user";
        ASSERT_TRUE(windowtest::keyIn(told, "Escape"));
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return app.state() == QProcess::NotRunning; }, 30));
        const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 1) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("nubiglobe: ") + c.problem))
            << errors.toStdString();
    }
    ::close(holder);
    ::close(foreignHolder);
    namedHolder.kill();
    namedHolder.waitForFinished(5000);
    EXPECT_TRUE(QFile::exists(heldLock)) << "another's lock file stays";
    EXPECT_TRUE(QFile::exists(foreignLock)) << "another's lock file stays";
    QFile::setPermissions(dir_.filePath("closed"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// An app a test starts without a data folder of its own keeps its files in the test program's
// temporary home, beside the program's own standard defaults, and never in the user's.
TEST_F(Window, AnAppStartedWithoutAFolderOfItsOwnKeepsItsFilesInTheTestsHome) {
    const QString home = QString::fromStdString(testsupport::testHome());
    const QString data = QString::fromStdString(platform::paths::applicationDataDirectory());
    ASSERT_FALSE(home.isEmpty());
    ASSERT_TRUE(data.startsWith(home + '/')) << data.toStdString();
    const QString preferences = QDir(data).filePath("Preferences/nubiglobe.plist");
    QFile::remove(preferences);
    testsupport::StandinProcess standin;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NUBI_MAP_SERVICE_URL", QString::fromStdString(standin.base()));
    const AppRun result =
        run({"--grab", dir_.filePath("frame.png"), "--frames", "1", "--size", "160x120"},
            environment, 60000);
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_TRUE(QFile::exists(preferences)) << "the quit saved the user defaults there";
}

TEST_F(Window, AppWithoutADisplaySaysSoPlainly) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    AppRun result = run({}, environment);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.contains("nubiglobe needs a display")) << result.errors.toStdString();

    // A display that is named but not there: a plain message too, not an abort.
    environment.insert("DISPLAY", ":4711");
    result = run({}, environment);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.contains("cannot open the display \":4711\""))
        << result.errors.toStdString();
}

TEST_F(Window, AppRejectsBadOptionsWithoutOpeningAWindow) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    for (const QStringList& arguments :
         {QStringList{"--frames", "0"}, QStringList{"--size", "12by5"}, QStringList{"--bogus"},
          QStringList{"--benchmark", "soon"}, QStringList{"--idiom", "watch"},
          // Past what the hang guard's timer holds, or no number at all.
          QStringList{"--benchmark", "1e10"}, QStringList{"--benchmark", "inf"},
          QStringList{"--benchmark", "nan"}}) {
        const AppRun result = run(arguments, environment);
        EXPECT_EQ(result.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(result.errors.startsWith("nubiglobe: ")) << result.errors.toStdString();
    }
}

// MARK: the window in this process

using windowtest::application;

class InProcessWindow : public ::testing::Test {
protected:
    void SetUp() override {
        windowtest::application();
        ASSERT_EQ(app::openGLProblem(), "");
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        platform::paths::setCachesDirectory(dir_.filePath("Caches").toStdString());
        platform::paths::setDocumentsDirectory(dir_.filePath("Documents").toStdString());
    }
    void TearDown() override {
        platform::paths::setCachesDirectory("");
        platform::paths::setDocumentsDirectory("");
    }
    // A root screen with the test's defaults, streaming from $NUBI_MAP_SERVICE_URL.
    app::NubiglobeViewController::Environment liveEnvironment() const {
        app::NubiglobeViewController::Environment environment;
        environment.defaults = defaults_.get();
        environment.streamingFactory = app::makeStreamingService;
        return environment;
    }
    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
};

// A strict GL ES 2.0 context, and a timer that keeps the view drawing (a minimum only:
// llvmpipe composites slowly) without spinning past 30 fps.
TEST_F(InProcessWindow, DrawsWithOpenGLES2AtUpTo30FramesPerSecond) {
    app::NubiglobeViewController::Environment environment;
    environment.defaults = defaults_.get();
    app::NubiglobeViewController window(environment);
    window.resize(200, 160);
    GlobeView* view = window.mapView();
    QString failure;
    QObject::connect(view, &GlobeView::glFailed, [&](const QString& reason) { failure = reason; });
    window.show();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return view->frameCount() > 0; }, 120.0))
        << failure.toStdString();
    ASSERT_TRUE(view->context()->isOpenGLES());
    view->makeCurrent();
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_STREQ(std::string(version).substr(0, 13).c_str(), "OpenGL ES 2.0") << version;
    view->doneCurrent();
    ASSERT_NE(view->mapViewController().earthController(), nullptr);

    // The view keeps drawing (a loaded machine draws slowly: the limit only guards against a
    // hang), and no faster than the cap over at least a second.
    const int64_t first = view->frameCount();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return view->frameCount() >= first + 5 && clock.elapsed() >= 1000; }, 120.0))
        << "drawn " << view->frameCount() - first << " in " << clock.elapsed() << " ms";
    const int64_t drawn = view->frameCount() - first;
    const double seconds = clock.elapsed() / 1000.0;
    EXPECT_LE(drawn, GlobeView::kFramesPerSecond * seconds + 5) << "in " << seconds << " s";
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
}

// A still globe (a stopped clock, no data) stops drawing; a view told to draw every tick (the
// benchmark's) keeps drawing it.
TEST_F(InProcessWindow, AStillGlobeDrawsEveryTickWhenTold) {
    GlobeView view(*defaults_);
    view.setEngineClock([] { return 1.7e9; });
    view.resize(200, 160);
    view.show();
    const app::MapViewController& map = view.mapViewController();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return view.frameCount() > 0 && !map.needsDraw(200, 160); }, 30.0))
        << "the globe never stood still";
    view.setDrawsEveryTick(true);
    const int64_t still = view.frameCount();
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return view.frameCount() > still + 60; }, 120.0))
        << "drawn " << view.frameCount() - still;
}

TEST_F(InProcessWindow, MovingTheSliderChangesTheShownTime) {
    testsupport::StandinProcess standin;
    qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(standin.base()));
    app::NubiglobeViewController window(liveEnvironment());
    window.resize(900, 300);
    window.show();
    GlobeView* view = window.mapView();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return view->showsWeather(); }, 30.0))
        << standin.log();
    const app::MapViewController& map = view->mapViewController();
    ASSERT_GT(map.endTime() - map.startTime(), 3600.0);
    const double before = map.dateTime();
    const QString shownBefore = window.timestamp()->text();

    // A press at four fifths of the track.
    app::HVSlider* slider = window.slider();
    const QRectF track = slider->sliderBounds();
    const QPointF at(track.x() + 14 + 0.8 * (track.width() - 28), track.center().y());
    apptest::click(slider, at);
    EXPECT_NEAR(slider->value(), 0.8f, 0.01f);

    const double target = map.startTime() + 0.8 * (map.endTime() - map.startTime());
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] { return std::abs(map.dateTime() - target) < 2 * 3600.0; }, 10.0))
        << "shown " << map.dateTime() << ", wanted about " << target;
    EXPECT_GT(map.dateTime() - before, 3600.0);
    EXPECT_NE(window.timestamp()->text(), shownBefore);
    qunsetenv("NUBI_MAP_SERVICE_URL");
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The root window over the live globe: the bar lies over the globe's lower edge, the globe
// screen keeps that strip as its bottom border, and the picture shows the globe above the bar.
TEST_F(InProcessWindow, TheTimeBarLiesOverTheLiveGlobe) {
    testsupport::StandinProcess standin;
    qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(standin.base()));
    app::NubiglobeViewController window(liveEnvironment());
    window.resize(640, 400);
    GlobeView* view = window.mapView();
    QObject::connect(view, &GlobeView::engineCreated, [&] {
        window.mapViewController().layerSwitches().setTemperatureEnabled(true, 0);
    });
    window.show();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return view->showsWeather(); }, 30.0))
        << standin.log();
    // The layer fades in.
    const int64_t shown = view->frameCount();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return view->frameCount() > shown + 45; }, 120.0));
    const QRect bar = window.bottomBar()->geometry();
    EXPECT_EQ(view->geometry(), QRect(0, 0, 640, 400));
    EXPECT_EQ(bar.bottom(), 399);
    EXPECT_TRUE(view->geometry().contains(bar));
    EXPECT_EQ(window.mapViewController().bottomBorderHeight(), float(bar.height()));

    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(640, 400));
    // The bar's own grey at its left end, under the play button's height; the globe's warm
    // colours above it.
    const QRgb barPixel = shot.pixel(2, bar.top() + 1);
    EXPECT_EQ(qRed(barPixel), app::NubiglobeViewController::kBarGray);
    EXPECT_EQ(qBlue(barPixel), app::NubiglobeViewController::kBarGray);
    int warm = 0;
    for (int y = 0; y < bar.top(); ++y)
        for (int x = 0; x < shot.width(); ++x) warm += windowtest::isWarm(shot.pixel(x, y));
    const QString saved = QStringLiteral(NUBI_TEST_OUTPUT_DIR "/window-time-bar.png");
    if (qEnvironmentVariableIsSet("NUBI_KEEP_SHOTS") || warm <= 200) {
        QDir().mkpath(QStringLiteral(NUBI_TEST_OUTPUT_DIR));
        shot.save(saved);
    }
    EXPECT_GT(warm, 200) << "warm pixels above the bar: " << warm << "; see "
                         << saved.toStdString();
    qunsetenv("NUBI_MAP_SERVICE_URL");
}

// The globe view moved into another window (as full screen and the second screen do) keeps
// its engine: the camera, the layers and the streamed data stay, and the catalogue is not
// asked for again.
TEST_F(InProcessWindow, MovingTheGlobeIntoAnotherWindowKeepsItsEngine) {
    testsupport::StandinProcess standin;
    qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(standin.base()));
    QWidget first, second;
    for (QWidget* window : {&first, &second}) {
        auto* column = new QVBoxLayout(window);
        column->setContentsMargins(0, 0, 0, 0);
        window->resize(320, 240);
    }
    auto* view = new GlobeView(*defaults_);
    view->setStreamingFactory(app::makeStreamingService);
    first.layout()->addWidget(view);
    first.show();
    second.show();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return view->showsWeather(); }, 30.0))
        << standin.log();
    app::MapViewController& map = view->mapViewController();
    app::GlobeEngine* engine = map.earthController();
    map.setCurrentScale(3.0f);
    map.setCurrentOffset({20.0f, -10.0f});
    map.layerSwitches().setTemperatureEnabled(true, 0);
    engine->setIsLightingEnabled(false);
    const app::LayerSwitches::EngineState layers = map.layerSwitches().captureState();
    // The catalogues came before the weather; their lines may come after it (the stand-in logs
    // a request once it has answered it).
    ASSERT_TRUE(standin.waitForLog("method=getParameters")) << standin.log();
    ASSERT_TRUE(standin.waitForLog("method=getGribParameters")) << standin.log();
    const std::string before = standin.log();
    const int catalogues = count(before, "method=getParameters");
    const int menus = count(before, "method=getGribParameters");
    ASSERT_EQ(catalogues, 1) << before;
    int engines = 0;
    QObject::connect(view, &GlobeView::engineCreated, [&] { ++engines; });

    second.layout()->addWidget(view);
    view->show();
    ASSERT_EQ(view->window(), &second);
    const int64_t framesBefore = view->frameCount();
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return view->frameCount() > framesBefore + 15; }, 120.0));
    EXPECT_EQ(engines, 0);
    EXPECT_EQ(map.earthController(), engine);
    EXPECT_EQ(map.currentScale(), 3.0f);
    EXPECT_EQ(map.currentOffset(), (app::MapPoint{20.0f, -10.0f}));
    EXPECT_EQ(map.layerSwitches().captureState(), layers);
    // The temperature switched on before the move may still be on its way (the stand-in makes
    // each field file on first request): the moved view shows it once it comes.
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return view->showsWeather(); }, 30.0))
        << standin.log();
    EXPECT_EQ(engines, 0);
    const std::string after = standin.log();
    EXPECT_EQ(count(after, "method=getParameters"), catalogues) << after;
    EXPECT_EQ(count(after, "method=getGribParameters"), menus);
    qunsetenv("NUBI_MAP_SERVICE_URL");
}

// Mouse input on the app window: a drag turns the globe, a wheel turn zooms in about the
// pointer, a double-click flies to the place clicked at twice the zoom. The engine's view
// rectangle follows each.
TEST_F(InProcessWindow, DragWheelAndDoubleClickMoveTheGlobe) {
    app::NubiglobeViewController::Environment environment;
    environment.defaults = defaults_.get();
    app::NubiglobeViewController window(environment);
    window.resize(480, 360);
    window.show();
    GlobeView* view = window.mapView();
    app::MapViewController& map = view->mapViewController();
    const auto shown = [&] { return app::ViewRect::fromGeoRect(map.getCurrentViewRect()); };
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return shown().isFinite(); }, 10.0));
    // Frames drawn after an input, so that the engine's view shows it.
    const auto drawn = [&] {
        const int64_t at = view->frameCount();
        return platform::runMainLoopUntil([&] { return view->frameCount() > at + 2; }, 120.0);
    };
    const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };

    // A drag of 120 points to the right at scale 1 (half a degree per point) turns the globe
    // eastwards: the view's centre moves west, by the 100 points from where the drag became a
    // pan (the second step of 10, past the slop) to the release. A pause before the release
    // leaves no fling.
    const app::ViewRect before = shown();
    const QPointF start(200, 180);
    mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int step = 1; step <= 12; ++step) {
        mouse(QEvent::MouseMove, start + QPointF(10.0 * step, 0), Qt::LeftButton);
        platform::runMainLoopFor(0.01);
    }
    platform::runMainLoopFor(0.25);
    mouse(QEvent::MouseButtonRelease, start + QPointF(120, 0), Qt::NoButton);
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return map.camera().panVelocity() == app::MapPoint{}; }, 5.0));
    ASSERT_TRUE(drawn());
    const float turned = app::wrappedLongitudeDelta(shown().centerX() - before.centerX());
    EXPECT_NEAR(turned, -50, 5) << "from " << before.centerX() << " to " << shown().centerX();
    EXPECT_NEAR(shown().height, before.height, 1e-3);

    // A wheel notch zooms in by a quarter.
    const QPointF pointer(240, 180);
    QWheelEvent wheel(pointer, view->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    ASSERT_TRUE(drawn());
    EXPECT_NEAR(map.currentScale(), 1.25f, 1e-4);
    EXPECT_NEAR(shown().height, before.height / 1.25f, 0.01);

    // A double-click flies to the place under it at twice the zoom.
    const QPointF target(300, 140);
    const app::GeoPoint place = map.geoCoordinateForViewLocation({300, 140});
    ASSERT_LT(std::fabs(place.longitude), 360.0f) << "the click misses the globe";
    const float height = shown().height;
    mouse(QEvent::MouseButtonPress, target, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, target, Qt::NoButton);
    mouse(QEvent::MouseButtonDblClick, target, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, target, Qt::NoButton);
    ASSERT_TRUE(map.camera().isViewRectAnimated());
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return !map.camera().isViewRectAnimated(); }, 30.0));
    ASSERT_TRUE(drawn());
    EXPECT_NEAR(shown().height, height / 2, 0.05);
    EXPECT_NEAR(app::wrappedLongitudeDelta(shown().centerX() - place.longitude), 0, 0.5);
    EXPECT_NEAR(shown().centerY(), place.latitude, 0.5);
}

// A slow drag on a busy machine: the press is handled, then the loop is held up (a long frame)
// while the user drags on, so that the moves and the release wait in the queue behind the long
// press's deadline. The queued moves count first: the globe pans and no point panel opens. A
// press held still through the same delay still opens one.
TEST_F(InProcessWindow, ASlowDragOnABusyLoopPansAndOpensNoPointPanel) {
    app::Storyboard storyboard;
    screens::registerScreens(storyboard);
    app::NubiglobeViewController::Environment environment;
    environment.defaults = defaults_.get();
    environment.storyboard = &storyboard;
    app::NubiglobeViewController window(environment);
    window.resize(480, 360);
    window.show();
    GlobeView* view = window.mapView();
    app::MapViewController& map = view->mapViewController();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return app::ViewRect::fromGeoRect(map.getCurrentViewRect()).isFinite(); }, 10.0));
    const QPointF start(view->width() / 2.0 - 60, view->height() / 2.0);
    ASSERT_LT(
        std::fabs(map.geoCoordinateForViewLocation({float(start.x()), float(start.y())}).longitude),
        360.0f)
        << "the press misses the globe";
    const auto event = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        return new QMouseEvent(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons,
                               Qt::NoModifier);
    };
    const auto busy = [] { QThread::msleep(800); };  // past the long press's 0.5 s

    const app::MapPoint before = map.currentOffset();
    std::unique_ptr<QMouseEvent> press(event(QEvent::MouseButtonPress, start, Qt::LeftButton));
    QApplication::sendEvent(view, press.get());
    for (int i = 1; i <= 20; ++i)
        QCoreApplication::postEvent(
            view, event(QEvent::MouseMove, start + QPointF(6.0 * i, 0), Qt::LeftButton));
    QCoreApplication::postEvent(
        view, event(QEvent::MouseButtonRelease, start + QPointF(120, 0), Qt::NoButton));
    busy();
    platform::runMainLoopFor(1.0);
    EXPECT_EQ(map.pickers().maxiPickerView(), nullptr);
    EXPECT_NE(map.currentOffset().x, before.x);

    // Held still through the delay: the point panel opens.
    press.reset(event(QEvent::MouseButtonPress, start, Qt::LeftButton));
    QApplication::sendEvent(view, press.get());
    busy();
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return map.pickers().maxiPickerView() != nullptr; }, 5.0));
    std::unique_ptr<QMouseEvent> release(event(QEvent::MouseButtonRelease, start, Qt::NoButton));
    QApplication::sendEvent(view, release.get());
}

// The storm list over the live globe, opened as the root's storm-list item will open it: a
// tap on a storm's row flies the globe to that storm, which ends up clear of the list.
TEST_F(InProcessWindow, ATapInTheStormListTurnsTheGlobeToTheStormClearOfTheList) {
    testsupport::StandinProcess standin;
    qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(standin.base()));
    app::Storyboard storyboard;
    screens::registerScreens(storyboard);
    app::NubiglobeViewController::Environment environment = liveEnvironment();
    environment.storyboard = &storyboard;
    app::NubiglobeViewController window(std::move(environment));
    window.resize(900, 1000);
    app::MapViewController& map = window.mapViewController();
    const std::shared_ptr<app::HVStormReader> reader = window.stormReader();
    window.show();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return reader->isLoaded() && !reader->storms().empty(); }, 30.0))
        << standin.log();
    ASSERT_GE(reader->storms().size(), 2u);
    map.storms().setStormEnabled(true);
    ASSERT_TRUE(map.storms().isStormEnabled());

    // The list in a popover across the middle of the globe, where a storm centred on the
    // globe would lie under it.
    auto made = storyboard.instantiateViewControllerWithIdentifier(app::kStormListViewController);
    auto* list = dynamic_cast<screens::NGStormListViewController*>(made.get());
    ASSERT_NE(list, nullptr);
    list->setStormReader(reader);
    map.storms().setStormListViewController(list);
    ASSERT_TRUE(window.presenter().present(std::move(made), QRect(600, 370, 40, 30),
                                           app::kPopoverArrowDirectionUp));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return list->isVisible(); }, 5.0));
    ASSERT_EQ(list->tableView()->count(), int(reader->storms().size()));

    // A tap on the second storm's row.
    const app::HVStorm& storm = reader->storms()[1];
    QWidget* viewport = list->tableView()->viewport();
    const QPoint at = list->tableView()->visualItemRect(list->tableView()->item(1)).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    ASSERT_TRUE(map.camera().isViewRectAnimated()) << "the tap started no flight";
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return !map.camera().isViewRectAnimated(); }, 30.0));
    platform::runMainLoopFor(0.2);

    // The storm on the globe, outside the list and its marker's radius.
    app::ViewPoint point;
    ASSERT_TRUE(
        map.isGeoCoordinateOnScreen({float(storm.longitude()), float(storm.latitude())}, &point))
        << storm.name().toStdString();
    const QRect listArea(window.mapView()->mapFromGlobal(list->mapToGlobal(QPoint(0, 0))),
                         list->size());
    const QRect globe = window.mapView()->rect();
    ASSERT_TRUE(listArea.top() < globe.height() / 2 && listArea.bottom() > globe.height() / 2)
        << listArea.top() << ".." << listArea.bottom();
    EXPECT_TRUE(globe.contains(QPoint(int(point.x), int(point.y))));
    EXPECT_FALSE(listArea.adjusted(-15, -15, 15, 15).contains(QPoint(int(point.x), int(point.y))))
        << "storm at " << point.x << ", " << point.y << "; list " << listArea.top() << ".."
        << listArea.bottom();
    const GeoRect view = map.earthController()->viewRectGeoCoords();
    EXPECT_NEAR(app::wrappedLongitudeDelta(float(view.x + view.width / 2 - storm.longitude())), 0,
                0.5);
    qunsetenv("NUBI_MAP_SERVICE_URL");
}

#ifdef NUBI_HAVE_WEBENGINE
// MARK: web pages inside the app (builds with Qt WebEngine)

// The page viewer on Qt WebEngine, in the app's GL set-up: a stand-in page loads, a link
// followed inside it enables "back" only, and a push message's page refuses a local file.
TEST_F(InProcessWindow, WebPagesLoadInsideTheApp) {
    screens::useWebEngineWebViews();
    testsupport::StandinProcess standin;
    const QUrl faq(QString::fromStdString(
        standin.url("/fileadmin/ombrelo/pages.php?loadSection=nubiglobe_faq&langCode=de")));
    screens::GenericWebViewController viewer(screens::GenericWebViewController::kNib,
                                             screens::makeWebView());
    viewer.setTitle("FAQ");
    viewer.setCurrentRequest(faq);
    viewer.resize(400, 500);
    viewer.show();
    using Status = screens::GenericWebViewController::LoadStatus;
    auto settlesAt = [&](int status) {
        return platform::runMainLoopUntil([&] { return viewer.loadStatus() == status; }, 60.0);
    };
    ASSERT_TRUE(settlesAt(Status::Loaded));
    EXPECT_TRUE(standin.waitForLog("loadSection=nubiglobe_faq&langCode=de 200")) << standin.log();
    EXPECT_EQ(viewer.navigationItem().rightBarButtonItem, nullptr);

    viewer.webView().loadRequest(QUrl(QString::fromStdString(
        standin.url("/fileadmin/ombrelo/pages.php?loadSection=om_privacy&langCode=de"))));
    ASSERT_TRUE(settlesAt(Status::Loading));
    ASSERT_TRUE(settlesAt(Status::Loaded));
    screens::SegmentedControl* control = viewer.segControl();
    EXPECT_EQ(viewer.navigationItem().rightBarButtonItem, control);
    EXPECT_TRUE(control->isEnabledForSegment(0));
    EXPECT_FALSE(control->isEnabledForSegment(1));

    screens::GenericWebViewController popup(screens::GenericWebViewController::kNib,
                                            screens::makeWebView());
    popup.setPushPopup(true);
    popup.setCurrentRequest(QUrl(QString::fromStdString(standin.url("/webcam/4294968296"))));
    popup.show();
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return popup.loadStatus() == Status::Loaded; }, 60.0));
    // The local file is refused: going back from the picture lands on the webcam's page.
    const QUrl webcamPage = popup.webView().url();
    const QUrl picture(
        QString::fromStdString(standin.url("/webcams/images/preview/4294968296.jpg")));
    popup.webView().loadRequest(QUrl("file:///etc/hostname"));
    popup.webView().loadRequest(picture);
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return popup.webView().url() == picture && popup.loadStatus() == Status::Loaded; },
        60.0));
    ASSERT_TRUE(popup.webView().canGoBack());
    popup.webView().goBack();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return popup.webView().url() == webcamPage && popup.loadStatus() == Status::Loaded; },
        60.0));
    EXPECT_FALSE(popup.webView().canGoBack());
}
#endif

// MARK: the pickers on the live globe

// The root window with the app's screens over the live globe of the stand-in, in an idiom,
// with the temperature layer on (or the climate view with the mean daily maxima).
class LiveGlobeWithScreens {
public:
    LiveGlobeWithScreens(app::NubiglobeViewController::Environment environment,
                         app::DeviceIdiom idiom, bool climate = false)
        : traits_(idiom) {
        screens::registerScreens(storyboard_);
        environment.storyboard = &storyboard_;
        environment.traits = &traits_;
        window_ = std::make_unique<app::NubiglobeViewController>(std::move(environment));
        if (idiom == app::DeviceIdiom::Phone)
            window_->resize(414, 736);
        else
            window_->resize(900, 640);
        QObject::connect(window_->mapView(), &GlobeView::engineCreated, [this, climate] {
            app::LayerSwitches& layers = window_->mapViewController().layerSwitches();
            if (climate) {
                layers.setClimateViewEnabled(true);
                layers.setTemperatureEnabled(true, 2);
            } else {
                layers.setTemperatureEnabled(true, 0);
            }
        });
        window_->show();
    }
    app::NubiglobeViewController& window() { return *window_; }
    GlobeView* view() { return window_->mapView(); }
    app::MapViewController& map() { return window_->mapViewController(); }
    bool waitForWeather() {
        return platform::runMainLoopUntil([&] { return view()->showsWeather(); }, 30.0);
    }
    // Frames drawn after an input.
    bool drawn(int frames = 3) {
        const int64_t at = view()->frameCount();
        return platform::runMainLoopUntil([&] { return view()->frameCount() > at + frames; },
                                          120.0);
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view()->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view(), &event);
    }
    // Held without moving, the press becomes a long press.
    void longPress(QPointF at) {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        platform::runMainLoopFor(1.0);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // A drag of `by` points, slow enough to leave no fling.
    void drag(QPointF from, QPointF by) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 10; ++step) {
            mouse(QEvent::MouseMove, from + by * (step / 10.0), Qt::LeftButton);
            platform::runMainLoopFor(0.01);
        }
        platform::runMainLoopFor(0.25);
        mouse(QEvent::MouseButtonRelease, from + by, Qt::NoButton);
        platform::runMainLoopUntil([&] { return map().camera().panVelocity() == app::MapPoint{}; },
                                   5.0);
    }
    // The window's picture, kept under `name` for a look.
    QImage shot(const QString& name) {
        const QImage image = window_->grab().toImage();
        QDir().mkpath(QStringLiteral(NUBI_TEST_OUTPUT_DIR));
        image.save(QStringLiteral(NUBI_TEST_OUTPUT_DIR "/") + name + ".png");
        return image;
    }

private:
    app::Storyboard storyboard_;
    app::DeviceTraits traits_;
    std::unique_ptr<app::NubiglobeViewController> window_;
};

class PointPanelOnTheLiveGlobe : public InProcessWindow,
                                 public ::testing::WithParamInterface<app::DeviceIdiom> {};

// A long press on the globe opens the point's panel beside it (a popover pointing at it on a
// tablet, a panel at the top on a phone) with the weather symbol and the temperature of the
// temperature layer there; as the globe turns, the panel follows its point.
TEST_P(PointPanelOnTheLiveGlobe, ALongPressShowsThePointsWeatherBesideIt) {
    testsupport::StandinProcess standin;
    qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(standin.base()));
    const bool tablet = GetParam() == app::DeviceIdiom::Tablet;
    LiveGlobeWithScreens live(liveEnvironment(), GetParam());
    ASSERT_TRUE(live.waitForWeather()) << standin.log();
    ASSERT_TRUE(live.drawn(30));  // the layer fades in

    // A little off the centre, on land: the globe centres on the point it opens.
    const QPointF centre(live.view()->width() / 2.0, live.view()->height() / 2.0);
    const QPointF pressed = centre + QPointF(-30, -20);
    const app::GeoPoint place =
        live.map().geoCoordinateForViewLocation({float(pressed.x()), float(pressed.y())});
    ASSERT_LT(std::fabs(place.longitude), 360.0f) << "the press misses the globe";
    live.longPress(pressed);
    app::GlobePickers& pickers = live.map().pickers();
    ASSERT_NE(pickers.maxiPickerView(), nullptr);
    auto* panel = dynamic_cast<screens::MaxiPickerViewController*>(pickers.maxiPickerView());
    ASSERT_NE(panel, nullptr);
    EXPECT_NEAR(panel->coord().longitude, place.longitude, 1e-3);
    EXPECT_NEAR(panel->coord().latitude, place.latitude, 1e-3);

    const QRegularExpression temperature(QStringLiteral("^-?[0-9]+°C$"));
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return temperature.match(panel->ttLabel()->text()).hasMatch(); }, 10.0))
        << "the panel shows " << panel->ttLabel()->text().toStdString();
    EXPECT_NE(panel->shownSymbolCode(), 0u);
    EXPECT_FALSE(panel->symbol()->pixmap().isNull());
    EXPECT_TRUE(panel->navigationItem().title.contains(" / "));
    ASSERT_TRUE(live.drawn(20));  // the flight to the point and the phone's slide end

    // Where the point is now, in the window, and where the panel is.
    const auto pointInWindow = [&] {
        app::ViewPoint at;
        live.map().isGeoCoordinateOnScreen(panel->coord(), &at);
        return live.view()->mapTo(&live.window(), QPointF(at.x, at.y));
    };
    const auto checkBeside = [&](const char* when) {
        const QPointF point = pointInWindow();
        if (tablet) {
            app::PopoverHost* popover = pickers.maxiPickerPopover();
            ASSERT_NE(popover, nullptr) << when;
            ASSERT_TRUE(popover->isPopoverVisible()) << when;
            const app::PopoverGeometry& g = popover->geometryPlaced();
            const QRect frame = popover->geometry();
            // The arrow's tip is on the point.
            EXPECT_NEAR(frame.x() + g.arrowPosition, point.x(), 3) << when;
            const int tipY =
                g.arrowDirection == app::kPopoverArrowDirectionUp ? frame.top() : frame.bottom();
            EXPECT_NEAR(tipY, point.y(), 3) << when;
        } else {
            EXPECT_EQ(panel->parentWidget(), &live.window()) << when;
            // Under the top bar, whose place and weather stay in sight.
            EXPECT_EQ(panel->y(), std::lround(live.map().topBorderHeight())) << when;
            EXPECT_GT(panel->y(), 0) << when;
            EXPECT_NEAR(panel->geometry().center().x(), live.window().width() / 2.0, 1) << when;
        }
        EXPECT_NEAR(panel->screenCoordinate().x, point.x() - live.view()->x(), 1.5) << when;
    };
    checkBeside("opened");
    live.shot(tablet ? "point-panel-tablet" : "point-panel-phone");

    // The globe turns; on a tablet the panel's point moves with it, and the popover with its
    // point; on a phone the panel takes the view's centre as its point while the globe pans.
    const QPointF before = pointInWindow();
    live.drag(centre + QPointF(0, 60), QPointF(-70, 0));
    ASSERT_TRUE(live.drawn());
    const QPointF after = pointInWindow();
    if (tablet) {
        EXPECT_LT(after.x() - before.x(), -30) << "the point moved with the globe";
    } else {
        const QPointF centreInWindow = live.view()->mapTo(&live.window(), centre);
        EXPECT_NEAR(after.x(), centreInWindow.x(), 2) << "the panel follows the view's centre";
        EXPECT_NEAR(after.y(), centreInWindow.y(), 2) << "the panel follows the view's centre";
    }
    checkBeside("turned");
    live.shot(tablet ? "point-panel-tablet-turned" : "point-panel-phone-turned");
    qunsetenv("NUBI_MAP_SERVICE_URL");
}

INSTANTIATE_TEST_SUITE_P(BothIdioms, PointPanelOnTheLiveGlobe,
                         ::testing::Values(app::DeviceIdiom::Tablet, app::DeviceIdiom::Phone),
                         [](const auto& info) {
                             return info.param == app::DeviceIdiom::Tablet ? "Tablet" : "Phone";
                         });

// The mini picker, shown over the globe, reads the temperature layer at its place.
TEST_F(InProcessWindow, TheMiniPickerReadsTheTemperatureLayer) {
    testsupport::StandinProcess standin;
    qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(standin.base()));
    LiveGlobeWithScreens live(liveEnvironment(), app::DeviceIdiom::Tablet);
    ASSERT_TRUE(live.waitForWeather()) << standin.log();
    app::GlobeMiniPicker* picker = live.map().pickers().pickerController();
    ASSERT_NE(picker, nullptr) << "the root made the mini picker";
    auto* mini = dynamic_cast<screens::MapMiniPicker*>(picker);
    ASSERT_NE(mini, nullptr);

    // As the tool bar's picker button shows it: in the globe view, at its centre.
    picker->showInView(live.view());
    picker->setPosition(QPointF(live.view()->width() / 2.0, live.view()->height() / 2.0));
    picker->popIn();
    const QRegularExpression value(QStringLiteral("^-?[0-9]+[.,][0-9]$"));
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return value.match(mini->picker().pickerLabel()->text()).hasMatch(); }, 10.0))
        << "the picker reads " << mini->picker().pickerLabel()->text().toStdString();
    EXPECT_EQ(mini->picker().unitLabel()->text(), "°C");
    EXPECT_TRUE(picker->isPickerVisible());
    // The value is the layer's at the picker's place.
    const app::GeoPoint place = mini->picker().geoCoordinate();
    const HVPointData data =
        live.map().earthController()->dataAtCoord(place.longitude, place.latitude, 4);
    ASSERT_TRUE(data.tt);
    EXPECT_NEAR(mini->picker().pickerLabel()->text().replace(',', '.').toDouble(), *data.tt, 0.051);
    live.shot("mini-picker");

    // Without a main layer it goes.
    live.map().layerSwitches().setTemperatureEnabled(false, 0);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !picker->isPickerVisible(); }, 5.0));
    qunsetenv("NUBI_MAP_SERVICE_URL");
}

// In the climate view the point's panel charts the point's months.
TEST_F(InProcessWindow, TheClimatePanelChartsThePointsMonths) {
    testsupport::StandinProcess standin;
    qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(standin.base()));
    LiveGlobeWithScreens live(liveEnvironment(), app::DeviceIdiom::Tablet, true);
    ASSERT_TRUE(live.waitForWeather()) << standin.log();
    ASSERT_TRUE(live.map().layerSwitches().isClimateViewEnabled());
    ASSERT_TRUE(live.drawn(30));
    const QPointF centre(live.view()->width() / 2.0, live.view()->height() / 2.0);
    live.longPress(centre + QPointF(-20, -30));
    auto* panel = dynamic_cast<screens::ClimateMaxiPickerViewController*>(
        live.map().pickers().maxiPickerView());
    ASSERT_NE(panel, nullptr) << "the climate view opens the climate panel";
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return panel->chartView() != nullptr; }, 10.0));
    screens::MaxiPickerClimateChartView* chart = panel->chartView();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return chart->measures().size() == 12; }, 10.0));
    // The months the stream has loaded have their maxima.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            int known = 0;
            for (const HVClimateMonth& month : chart->measures())
                known += month.tmax && *month.tmax > -5000;
            return known > 0;
        },
        20.0));
    const app::GeoPoint place = panel->coord();
    const HVClimateSeries series =
        live.map().earthController()->dataSeriesAtCoord(place.longitude, place.latitude, 15);
    ASSERT_EQ(series.measures.size(), 12u);
    for (size_t m = 0; m < 12; ++m) {
        if (chart->measures()[m].tmax > -5000.0f) {
            EXPECT_EQ(chart->measures()[m].tmax, series.measures[m].tmax) << m;
        }
    }
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->parentWidget(), panel->chartViewContainer());

    // The tall popover reaches into the bottom bar and lies over it, also after the bar laid
    // itself out anew (as it does when its date changes).
    app::PopoverHost* popover = live.map().pickers().maxiPickerPopover();
    ASSERT_NE(popover, nullptr);
    QWidget* bar = live.window().bottomBar();
    QEvent relayout(QEvent::LayoutRequest);
    QApplication::sendEvent(bar, &relayout);
    const QRect overlap = popover->geometry() & bar->geometry();
    ASSERT_FALSE(overlap.isEmpty()) << "the popover ends above the bar";
    QWidget* top = live.window().childAt(overlap.center());
    EXPECT_TRUE(top == popover || popover->isAncestorOf(top))
        << "covered by " << (top ? top->metaObject()->className() : "nothing");
    live.shot("climate-panel");
    qunsetenv("NUBI_MAP_SERVICE_URL");
}

}  // namespace
