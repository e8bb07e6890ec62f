// From a web page sheet's opening over the live globe to the first text of the page on the
// screen, as the user waits for it: what's new on a first start (the sheet opens 0.5 s after
// the window), a help page as the first page of a run (once the globe shows weather), and a
// help page after what's new was read and closed; on a tablet at 1280x800 and a phone at
// 450x900. The web engine starts once a process, so every iteration is a fresh process (this
// program again, with --sheet-child) over one stand-in service.
//
// Needs a display (run it under Xvfb, a screen of at least 1280x900) and a build with Qt
// WebEngine. The time is the first look at the screen that shows the page's text with the
// loading cover gone; the counter "loaded_ms" is when the cover went (the page's load
// finished), "weather_s" when the globe first showed weather (the help page of moment 1 opens a
// second after it; what's new at launch stays open until the globe behind it shows weather, for
// at most kBehindSheetGiveUpMs, and -1 counts for a globe that did not).
#include "screens/web/WebPageSheet.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/delegate/Startup.h"
#include "app/globe/GlobeView.h"
#include "app/links/LinkTarget.h"
#include "app/presentation/Presenter.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenRegistration.h"
#include "screens/web/GenericWebViewController.h"
#include "screens/web/optional/WebEngineWebView.h"
#include "services/WebPages.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/LiveRoot.h"

namespace {

constexpr char kChildFlag[] = "--sheet-child";
// A guard against a sheet that never shows its page.
constexpr int kGiveUpMs = 300000;
constexpr int kLookEveryMs = 25;
constexpr int kBehindSheetGiveUpMs = 60000;

// Dark pixels as the page's text draws them (#222 on white) in the top of the view, where its
// heading is: the loading cover's spinner (in the middle) may still be on the screen when the
// viewer says the page loaded, and an empty view is white.
bool showsText(const QImage& view) {
    const QImage image = view.copy(0, 0, view.width(), view.height() / 4);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100) ++dark;
    const int all = image.width() * image.height();
    return dark > 50 && dark < all / 3;
}

// When the sheet opens.
enum class Moment {
    Launch,  // what's new, 0.5 s after the window shows
    Later,   // a help page as the first page of the run, a second after the globe shows weather
    Again,   // a help page after what's new was read and closed
};
constexpr const char* kMomentNames[] = {"launch", "later", "again"};

// One app start in this process: the root screen over the live globe of the stand-in at
// `base`; the sheet opens at its moment and the process prints what it measured.
int runChild(bool phone, Moment moment, const std::string& base) {
    // A first start: a home of its own, also for the web engine's profile.
    QTemporaryDir dir;
    if (!dir.isValid()) return 2;
    setenv("HOME", dir.path().toLocal8Bit().constData(), 1);
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(folder, dir.filePath(QString::fromLatin1(folder)).toLocal8Bit().constData(), 1);
    platform::paths::setCachesDirectory(dir.filePath("Caches").toStdString());
    platform::paths::setDocumentsDirectory(dir.filePath("Documents").toStdString());
    platform::UserDefaults defaults(dir.filePath("defaults.plist").toStdString());
    setenv("NUBI_MAP_SERVICE_URL", base.c_str(), 1);

    // As the app starts.
    app::configureOpenGL();
    screens::useWebEngineWebViews();
    int argc = 1;
    char name[] = "bench_WebPageSheet";
    char* argv[] = {name, nullptr};
    const std::unique_ptr<QApplication> application = app::createApplication(argc, argv);

    app::DeviceTraits traits(phone ? app::DeviceIdiom::Phone : app::DeviceIdiom::Tablet);
    app::Storyboard storyboard;
    storyboard.setTraits(&traits);
    screens::registerScreens(storyboard);
    app::NubiglobeViewController root(
        windowtest::liveRootEnvironment(defaults, storyboard, traits));
    root.setFixedSize(phone ? QSize(450, 900) : QSize(1280, 800));
    root.show();
    app::GlobeView* globe = root.mapView();

    const QString site = QString::fromStdString(base);
    app::WebPageRequest whatsNew, help;
    whatsNew.url = services::pageURL(site, QStringLiteral("ng-iPhone_whatsnew"),
                                     QStringLiteral("en"), QStringLiteral("1"));
    help.url = services::pageURL(site, QStringLiteral("nubiglobe_faq"), QStringLiteral("en"));
    whatsNew.title = help.title = QStringLiteral("Page");

    QElapsedTimer sinceStart;
    sinceStart.start();
    QElapsedTimer sinceOpening;
    QPointer<screens::GenericWebViewController> page;
    bool measured = false;
    qint64 weatherMs = -1, loadedMs = -1;
    int status = 1;
    QTimer look;
    qint64 textMs = -1;
    const auto report = [&] {
        std::printf("text_ms %lld loaded_ms %lld weather_ms %lld\n",
                    static_cast<long long>(textMs), static_cast<long long>(loadedMs),
                    static_cast<long long>(weatherMs));
        status = 0;
        QApplication::exit(0);
    };
    const auto open = [&](const app::WebPageRequest& request, bool measure) {
        page = screens::presentWebPageSheet(root, request);
        measured = measure;
        loadedMs = -1;
        sinceOpening.start();
        look.start(kLookEveryMs);
    };
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!page) {
            std::printf("error the sheet went\n");
            QApplication::exit(1);
            return;
        }
        if (page->loadStatus() == screens::GenericWebViewController::Failed) {
            std::printf("error the page failed\n");
            QApplication::exit(1);
            return;
        }
        if (page->loadStatus() != screens::GenericWebViewController::Loaded) return;
        if (loadedMs < 0) loadedMs = sinceOpening.elapsed();
        // The part of the page's view that is on the screen.
        QWidget* shown = page->webView().widget();
        const QRect onScreen =
            QRect(root.mapToGlobal(QPoint(0, 0)), root.size()) & root.screen()->geometry();
        const QRect area = QRect(shown->mapTo(&root, QPoint(0, 0)), shown->size()) &
                           onScreen.translated(-root.mapToGlobal(QPoint(0, 0)));
        const QImage image =
            root.screen()
                ->grabWindow(root.winId(), area.x(), area.y(), area.width(), area.height())
                .toImage();
        if (!showsText(image)) return;
        look.stop();
        if (!measured) {
            // Read for a second and closed; the help page opens a few seconds later.
            QTimer::singleShot(1000, &root, [&] {
                root.presenter().dismiss();
                QTimer::singleShot(3000, &root, [&] { open(help, true); });
            });
            return;
        }
        textMs = sinceOpening.elapsed();
        // At launch the globe goes on behind the sheet: how long until it shows weather there.
        if (moment == Moment::Launch && weatherMs < 0) {
            QTimer::singleShot(kBehindSheetGiveUpMs, &root, report);
            return;
        }
        report();
    });
    QObject::connect(globe, &app::GlobeView::frameDrawn, &root, [&] {
        if (weatherMs >= 0 || !globe->showsWeather()) return;
        weatherMs = sinceStart.elapsed();
        if (moment == Moment::Launch && textMs >= 0) report();
        // A look at the globe before the help.
        if (moment == Moment::Later) QTimer::singleShot(1000, &root, [&] { open(help, true); });
    });
    if (moment != Moment::Later)
        QTimer::singleShot(500, &root, [&] { open(whatsNew, moment == Moment::Launch); });
    QTimer::singleShot(kGiveUpMs, &root, [] {
        std::printf("error no text within %d s\n", kGiveUpMs / 1000);
        QApplication::exit(1);
    });
    QApplication::exec();
    std::fflush(stdout);
    // Chromium's teardown at exit takes long and measures nothing.
    _exit(status);
}

// One child run: its figures, or an error.
struct ChildRun {
    double textMs = -1, loadedMs = -1, weatherMs = -1;
    std::string error;
};

ChildRun runOnce(bool phone, Moment moment, const std::string& base) {
    ChildRun run;
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        run.error = "cannot find this program";
        return run;
    }
    const std::string command = std::string(self) + " " + kChildFlag + " " +
                                (phone ? "phone" : "tablet") + " " + kMomentNames[int(moment)] +
                                " " + base + " 2>/dev/null";
    FILE* child = popen(command.c_str(), "r");
    if (!child) {
        run.error = "cannot start the child";
        return run;
    }
    char line[512];
    std::string output;
    while (std::fgets(line, sizeof line, child)) output += line;
    pclose(child);
    long long text = -1, loaded = -1, weather = -1;
    if (std::sscanf(output.c_str(), "text_ms %lld loaded_ms %lld weather_ms %lld", &text, &loaded,
                    &weather) == 3) {
        run.textMs = double(text);
        run.loadedMs = double(loaded);
        run.weatherMs = double(weather);
    } else {
        run.error = output.empty() ? "the child said nothing" : output;
    }
    return run;
}

void BM_WebPageSheetToFirstText(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a display: run it under Xvfb");
        return;
    }
    const bool phone = state.range(0) != 0;
    const auto moment = static_cast<Moment>(state.range(1));
    setenv("NUBI_STANDIN_EXE", NUBI_STANDIN_EXE_PATH, 0);
    testsupport::StandinProcess standin;
    double loaded = 0, weather = 0;
    for (auto _ : state) {
        const ChildRun run = runOnce(phone, moment, standin.base());
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        state.SetIterationTime(run.textMs / 1000.0);
        loaded += run.loadedMs;
        weather += run.weatherMs / 1000.0;
    }
    state.counters["loaded_ms"] = benchmark::Counter(loaded, benchmark::Counter::kAvgIterations);
    if (moment != Moment::Again)
        state.counters["weather_s"] =
            benchmark::Counter(weather, benchmark::Counter::kAvgIterations);
}
// Arguments: phone (0 a tablet), moment (0 what's new at launch, 1 a help page later as the
// run's first page, 2 a help page after what's new).
BENCHMARK(BM_WebPageSheetToFirstText)
    ->ArgNames({"phone", "moment"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == kChildFlag) {
        for (int moment = 0; moment < 3; ++moment)
            if (std::string(argv[3]) == kMomentNames[moment])
                return runChild(std::string(argv[2]) == "phone", static_cast<Moment>(moment),
                                argv[4]);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
