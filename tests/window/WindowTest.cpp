#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLContext>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>

#include "app/GlobeView.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "platform/Dispatch.h"

namespace {

using app::GlobeView;

QString executable() { return QString::fromLocal8Bit(std::getenv("NUBIGLOBE_EXE")); }

// Runs the app to its end (bounded); returns its standard error.
QString run(const QStringList& arguments, const QProcessEnvironment& environment, int* exitCode) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(executable(), arguments);
    EXPECT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
    if (!process.waitForFinished(9000)) {
        process.kill();
        process.waitForFinished(1000);
        ADD_FAILURE() << "nubiglobe did not exit within 9 s";
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "nubiglobe crashed";
    *exitCode = process.exitCode();
    return QString::fromLocal8Bit(process.readAllStandardError());
}

::testing::AssertionResult near(QRgb pixel, app::Rgb expected, int tolerance) {
    const int d =
        std::max({std::abs(qRed(pixel) - expected.r), std::abs(qGreen(pixel) - expected.g),
                  std::abs(qBlue(pixel) - expected.b)});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel " << qRed(pixel) << "," << qGreen(pixel) << "," << qBlue(pixel) << " is not "
           << int(expected.r) << "," << int(expected.g) << "," << int(expected.b);
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(executable().isEmpty()) << "NUBIGLOBE_EXE names the app to test";
        ASSERT_TRUE(dir_.isValid());
    }
    QTemporaryDir dir_;
};

TEST_F(Window, AppDrawsTheGlobeAndGrabsAFrame) {
    const QString png = dir_.filePath("frame.png");
    int exitCode = -1;
    const QString errors = run({"--grab", png, "--frames", "3", "--size", "320x240"},
                               QProcessEnvironment::systemEnvironment(), &exitCode);
    ASSERT_EQ(exitCode, 0) << errors.toStdString();
    QImage frame(png);
    ASSERT_FALSE(frame.isNull()) << errors.toStdString();
    ASSERT_EQ(frame.size(), QSize(320, 240));

    EXPECT_TRUE(near(frame.pixel(2, 2), GlobeView::kBackgroundColor, 2));
    EXPECT_TRUE(near(frame.pixel(317, 237), GlobeView::kBackgroundColor, 2));
    // The disc is 80 % of the shorter side across: radius 96 around (160, 120).
    EXPECT_TRUE(near(frame.pixel(160, 120), GlobeView::kGlobeColor, 4));
    EXPECT_TRUE(near(frame.pixel(160 + 110, 120), GlobeView::kBackgroundColor, 2));
    // Shaded: darker near the rim than at the centre, yet still the disc's hue.
    const QRgb rim = frame.pixel(160 + 90, 120);
    EXPECT_LT(qBlue(rim), GlobeView::kGlobeColor.b - 40);
    EXPECT_GT(qBlue(rim), qRed(rim) + 40);
}

TEST_F(Window, AppWithoutADisplaySaysSoPlainly) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    int exitCode = -1;
    QString errors = run({}, environment, &exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(errors.contains("nubiglobe needs a display")) << errors.toStdString();

    // A display that is named but not there: a plain message too, not an abort.
    environment.insert("DISPLAY", ":4711");
    errors = run({}, environment, &exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(errors.contains("cannot open the display \":4711\"")) << errors.toStdString();
}

TEST_F(Window, AppRejectsBadOptionsWithoutOpeningAWindow) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    for (const QStringList& arguments :
         {QStringList{"--frames", "0"}, QStringList{"--size", "12by5"}, QStringList{"--bogus"}}) {
        int exitCode = -1;
        const QString errors = run(arguments, environment, &exitCode);
        EXPECT_EQ(exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(errors.startsWith("nubiglobe: ")) << errors.toStdString();
    }
}

// The view itself, in this process: a strict GL ES 2.0 context, and a timer that keeps it
// drawing (a minimum only: llvmpipe composites slowly) without spinning past 30 fps.
TEST(GlobeViewWindow, DrawsWithOpenGLES2AtUpTo30FramesPerSecond) {
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);  // as strict as the test context
    app::configureOpenGL();
    static int argc = 1;
    static char name[] = "test_window";
    static char* argv[] = {name, nullptr};
    const auto application = app::createApplication(argc, argv);
    ASSERT_EQ(app::openGLProblem(), "");

    app::MainWindow window;
    window.resize(160, 120);
    GlobeView* view = window.globeView();
    QString failure;
    QObject::connect(view, &GlobeView::glFailed, [&](const QString& reason) { failure = reason; });
    window.show();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return view->frameCount() > 0; }, 5.0))
        << failure.toStdString();
    ASSERT_TRUE(view->context()->isOpenGLES());
    view->makeCurrent();
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_STREQ(std::string(version).substr(0, 13).c_str(), "OpenGL ES 2.0") << version;
    view->doneCurrent();

    const int64_t first = view->frameCount();
    QElapsedTimer clock;
    clock.start();
    platform::runMainLoopFor(1.0);
    const int64_t drawn = view->frameCount() - first;
    const double seconds = clock.elapsed() / 1000.0;
    EXPECT_GE(drawn, 5) << "in " << seconds << " s";
    EXPECT_LE(drawn, GlobeView::kFramesPerSecond * seconds + 5) << "in " << seconds << " s";
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
}

}  // namespace
