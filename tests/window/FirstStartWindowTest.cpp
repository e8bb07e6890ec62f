// A first start as a new user has it: the what's-new sheet opens over the globe, and behind it
// the start goes on. The globe's tiles and the wind's files are asked for and drawn around the
// sheet (dimmed, on a tablet; a phone's sheet covers the window), and closing the sheet shows
// the globe at once, never the connection screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>

#include "app/traits/DeviceTraits.h"
#include "platform/Dispatch.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/WindowApplication.h"
#include "tests/window/XdoTool.h"

namespace {

QString firstStartExecutable() { return QString::fromLocal8Bit(qgetenv("NUBIGLOBE_EXE")); }

// The window of the app `app` as the X server knows it once it shows; 0 when it does not
// within a hang guard.
qulonglong shownWindow(const QProcess& app) {
    qulonglong found = 0;
    platform::runMainLoopUntil(
        [&] {
            if (app.state() != QProcess::Running) return true;
            QString out;
            if (!windowtest::xdotool({"search", "--all", "--onlyvisible", "--pid",
                                      QString::number(app.processId()), "--name", "^nubiglobe$"},
                                     &out))
                return false;
            found = out.split('\n', Qt::SkipEmptyParts).value(0).toULongLong();
            return found != 0;
        },
        60);
    return found;
}

QImage grab(qulonglong window) {
    return QGuiApplication::primaryScreen()->grabWindow(WId(window)).toImage();
}

// The share of `area` that shows the Earth: its land by day and its lights by night, and the
// wind's streaks, all warm or green; never the sky (black, its stars white or bluish), the
// connection screen's blue globe, or a page (white, grey, dark text).
double earthShare(const QImage& image, QRect area) {
    area &= image.rect();
    if (area.isEmpty()) return 0;
    int earth = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            if (std::max({r, g, b}) > 50 && (r > b + 20 || g > b + 20)) ++earth;
        }
    return double(earth) / double(area.width() * area.height());
}

// How far two pictures of `area` differ, seen coarsely (8 x 8 cells of its average colour): the
// mean difference of a colour channel, 0 to 255. The wind's streaks and a tile more or less
// make a few; another view, or the connection screen, many more.
double coarseDifference(const QImage& a, const QImage& b, QRect area) {
    const auto cells = [&](const QImage& image) {
        return image.copy(area).scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage x = cells(a), y = cells(b);
    double sum = 0;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (8 * 8 * 3);
}

// The CPU time the process `pid` has used, in seconds; -1 when it cannot be read.
double cpuSeconds(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = file.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The share of `area` that is a page's white.
double whiteShare(const QImage& image, QRect area) {
    area &= image.rect();
    if (area.isEmpty()) return 0;
    int white = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) white += qGray(image.pixel(x, y)) > 235;
    return double(white) / double(area.width() * area.height());
}

class FirstStart : public ::testing::TestWithParam<app::DeviceIdiom> {
protected:
    void SetUp() override {
        windowtest::application();  // the event loop xdotool runs in, and the screen to grab
        ASSERT_FALSE(firstStartExecutable().isEmpty()) << "NUBIGLOBE_EXE names the app to test";
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override {
        if (app_.state() == QProcess::NotRunning) return;
        app_.terminate();
        if (!app_.waitForFinished(40000)) app_.kill();
    }
    bool phone() const { return GetParam() == app::DeviceIdiom::Phone; }
    QSize size() const { return phone() ? QSize(450, 900) : QSize(1280, 800); }

    QTemporaryDir dir_;
    QProcess app_;
};

TEST_P(FirstStart, TheGlobeLoadsBehindTheWhatsNewSheetAndShowsAtOnceWhenItCloses) {
    testsupport::StandinProcess standin;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* service : {"NUBI_MAP_SERVICE_URL", "NUBI_WEATHER_SERVICE_URL",
                                "NUBI_WEB_PAGES_URL", "NUBI_COMPANY_PAGES_URL"})
        environment.insert(service, QString::fromStdString(standin.base()));
    // A fresh data folder: a first start, which shows what's new.
    environment.insert("NUBI_DOCUMENTS_DIR", dir_.filePath("Documents"));
    environment.insert("NUBI_CACHES_DIR", dir_.filePath("Caches"));
    app_.setProcessEnvironment(environment);
    QStringList arguments{"--size", QStringLiteral("%1x%2").arg(size().width()).arg(size().height())};
    if (phone()) arguments << "--idiom" << "phone";
    app_.start(firstStartExecutable(), arguments);
    ASSERT_TRUE(app_.waitForStarted(5000));
    const qulonglong window = shownWindow(app_);
    ASSERT_NE(window, 0u) << QString(app_.readAllStandardError()).toStdString();

    // The sheet opens and its page comes; behind it the globe asks for its tiles and the wind's
    // files (the stand-in logs a request once it has answered it).
    ASSERT_TRUE(standin.waitForLog("loadSection=ng-iPhone_whatsnew")) << standin.log();
    EXPECT_TRUE(standin.waitForLog("/tiles/earth/")) << standin.log();
    EXPECT_TRUE(standin.waitForLog("/grib/u/")) << standin.log();
    EXPECT_TRUE(standin.waitForLog("/grib/v/")) << standin.log();

    // The start's requests end: nothing asked for 3 s.
    size_t logged = standin.log().size();
    int quietTicks = 0;
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] {
            platform::runMainLoopFor(0.5);
            const size_t now = standin.log().size();
            quietTicks = now == logged ? quietTicks + 1 : 0;
            logged = now;
            return quietTicks >= 6;
        },
        90.0))
        << standin.log();
    // And the start's flight to its place has ended: the globe behind the sheet, complete and
    // still, draws once a second, where a flight draws at every tick. A busy machine slows the
    // flight down, and a phone's sheet hides it.
    double before = cpuSeconds(app_.processId());
    int stillSeconds = 0;
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] {
            platform::runMainLoopFor(1.0);
            const double now = cpuSeconds(app_.processId());
            stillSeconds = now >= 0 && now - before < 0.25 ? stillSeconds + 1 : 0;
            before = now;
            return stillSeconds >= 3;
        },
        120.0))
        << "the globe behind the sheet never came to rest";

    // The sheet stands in the middle: a tablet's 540 points wide, a phone's over the window.
    const QRect page = phone() ? QRect(40, 200, 370, 500) : QRect(400, 250, 480, 300);
    const QRect aside = QRect(150, 60, 200, 640);  // left of a tablet's sheet, right of the tools
    QImage shot;
    if (!phone()) {
        // Around it the globe draws, dimmed: not a bare star field.
        EXPECT_TRUE(platform::runMainLoopUntil(
            [&] {
                shot = grab(window);
                return earthShare(shot, aside) > 0.02;
            },
            60.0))
            << "earth beside the sheet: " << earthShare(shot, aside);
    }
    shot = grab(window);
    ASSERT_GT(whiteShare(shot, page), 0.5) << "the sheet is still open";

    // Closed: the globe as it is now, at once.
    ASSERT_TRUE(windowtest::keyIn(window, "Escape"));
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            shot = grab(window);
            return whiteShare(shot, page) < 0.1;
        },
        10.0))
        << "the sheet did not close";
    EXPECT_GT(earthShare(shot, page), 0.02) << "the first picture after the sheet";
    // And the globe as it stays: no connection screen going, no flight to the start's place.
    const QImage first = shot;
    platform::runMainLoopFor(3.0);
    shot = grab(window);
    EXPECT_LT(coarseDifference(first, shot, page), 12.0);
    // What the user saw, for a look.
    QDir().mkpath(QStringLiteral(NUBI_TEST_OUTPUT_DIR));
    const QString idiom = phone() ? "phone" : "tablet";
    first.save(QStringLiteral(NUBI_TEST_OUTPUT_DIR "/first-start-%1-closed.png").arg(idiom));
    shot.save(QStringLiteral(NUBI_TEST_OUTPUT_DIR "/first-start-%1-after.png").arg(idiom));
}

INSTANTIATE_TEST_SUITE_P(Idioms, FirstStart,
                         ::testing::Values(app::DeviceIdiom::Tablet, app::DeviceIdiom::Phone),
                         [](const auto& info) {
                             return info.param == app::DeviceIdiom::Tablet ? "Tablet" : "Phone";
                         });

}  // namespace
