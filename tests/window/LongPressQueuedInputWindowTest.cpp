// A long press on the globe against input that the window system still holds: the user's mouse
// goes through the X server while this process's loop is held up (a long frame), so that when
// the loop turns again the long press's timer is due ahead of the input queued meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/delegate/AppWiring.h"
#include "app/globe/GlobeView.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenRegistration.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/TestFolders.h"
#include "tests/window/WindowApplication.h"
#include "tests/window/XdoTool.h"

namespace {

// xdotool run to its end while this process's loop stands still, as it does in a long frame:
// what it does to the pointer waits in the window system's queue.
bool xdotoolWhileBusy(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForStarted(5000) && tool.waitForFinished(10000) &&
           tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Counts the presses and releases that reach a widget.
class ButtonCounter : public QObject {
public:
    int presses = 0, releases = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) ++presses;
        if (event->type() == QEvent::MouseButtonRelease) ++releases;
        return false;
    }
};

class LongPressQueuedInput : public ::testing::Test {
protected:
    void SetUp() override {
        windowtest::application();
        ASSERT_TRUE(dir_.isValid());
        qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(standin_.base()));
    }
    void TearDown() override {
        // A test stopped with the button down leaves it down for the next one.
        windowtest::xdotool({"mouseup", "1"});
        qunsetenv("NUBI_MAP_SERVICE_URL");
    }
    windowtest::TestFolders dir_;
    testsupport::StandinProcess standin_;
};

// Through the X server: the press comes down on the globe; then, with the loop held up past
// the long press's delay, the pointer drags out past the slop, the button comes up out there,
// and the pointer goes back to where it was pressed. When the loop turns, the pointer sits on
// the press's place, so only the queued release tells that the press left it: that input counts
// before the long press, and no point panel opens. The same press held still through the same
// delay does open one.
TEST_F(LongPressQueuedInput, ADragReleasedDuringALongFrameOpensNoPointPanel) {
    platform::UserDefaults defaults(dir_.filePath("defaults.plist").toStdString());
    app::Storyboard storyboard;
    screens::registerScreens(storyboard);
    app::NubiglobeViewController::Environment environment;
    environment.defaults = &defaults;
    environment.storyboard = &storyboard;
    environment.streamingFactory = app::makeStreamingService;
    app::NubiglobeViewController window(environment);
    window.resize(480, 360);
    window.show();
    app::GlobeView* view = window.mapView();
    app::MapViewController& map = view->mapViewController();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            return window.windowHandle() && window.windowHandle()->isExposed() &&
                   app::ViewRect::fromGeoRect(map.getCurrentViewRect()).isFinite();
        },
        10.0));
    ASSERT_TRUE(windowtest::xdotool({"windowraise", QString::number(window.winId())}));
    const QPointF start(view->width() / 2.0 - 60, view->height() / 2.0);
    ASSERT_LT(
        std::fabs(map.geoCoordinateForViewLocation({float(start.x()), float(start.y())}).longitude),
        360.0f)
        << "the press misses the globe";
    const QPoint at = view->mapToGlobal(start).toPoint();
    const QString x = QString::number(at.x()), y = QString::number(at.y());
    const QString outX = QString::number(at.x() + 60);
    // Connected: the connection screen no longer covers the globe.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            QWidget* under = QApplication::widgetAt(at);
            return under == view || view->isAncestorOf(under);
        },
        30.0))
        << standin_.log();
    ASSERT_TRUE(windowtest::xdotool({"mousemove", "--sync", x, y}));
    platform::runMainLoopFor(0.2);
    ButtonCounter counter;
    view->installEventFilter(&counter);
    // Presses the button and waits until the view has the press; the time since then.
    const auto press = [&](QElapsedTimer& since) {
        const int before = counter.presses;
        if (!windowtest::xdotool({"mousedown", "1"})) return false;
        const bool reached =
            platform::runMainLoopUntil([&] { return counter.presses > before; }, 5.0);
        since.start();
        return reached;
    };
    // Past the long press's half second, counted from the press, and long enough for what
    // xdotool did to reach this process's side of the X connection.
    const auto busyUntilDue = [](const QElapsedTimer& since) {
        QThread::msleep(std::max<qint64>(100, 800 - since.elapsed()));
    };

    QElapsedTimer since;
    ASSERT_TRUE(press(since));
    ASSERT_TRUE(xdotoolWhileBusy(
        {"mousemove", "--sync", outX, y, "mouseup", "1", "mousemove", "--sync", x, y}));
    busyUntilDue(since);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return counter.releases > 0; }, 60.0))
        << "the release never reached the globe";
    EXPECT_EQ(counter.releases, 1);
    EXPECT_EQ(map.pickers().maxiPickerView(), nullptr) << "the drag opened a point panel";

    // Held still through the same delay: the point panel opens.
    ASSERT_TRUE(press(since));
    busyUntilDue(since);
    EXPECT_TRUE(
        platform::runMainLoopUntil([&] { return map.pickers().maxiPickerView() != nullptr; }, 60.0))
        << "a long press held still opened no point panel";
    EXPECT_TRUE(windowtest::xdotool({"mouseup", "1"}));
}

}  // namespace
