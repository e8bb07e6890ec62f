// nubiglobe: the weather on a 3-D globe.
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "app/delegate/AppWiring.h"
#include "app/delegate/DataFolderLock.h"
#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/delegate/QtAlertPresenter.h"
#include "app/delegate/SecondStart.h"
#include "app/delegate/Startup.h"
#include "app/globe/GlobeView.h"
#include "app/links/LinkHandOff.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootLinkTarget.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "platform/Paths.h"
#include "screens/ScreenRegistration.h"
#include "screens/web/WebPageSheet.h"
#ifdef NUBI_HAVE_WEBENGINE
#include "screens/web/optional/WebEngineWebView.h"
#endif

namespace {

// How long --grab, --wait-for-weather and --benchmark wait for their frames before they give
// up: a guard against a window that never draws or a service that never answers.
constexpr int kHangGuardSeconds = 300;
constexpr double kLongestBenchmarkSeconds = 86400;

void fail(const QString& message) { std::fprintf(stderr, "nubiglobe: %s\n", qPrintable(message)); }

bool parseSize(const QString& text, QSize* size) {
    const QStringList parts = text.split('x');
    bool okW = false, okH = false;
    if (parts.size() == 2) *size = QSize(parts[0].toInt(&okW), parts[1].toInt(&okH));
    return okW && okH && size->width() > 0 && size->height() > 0;
}

// The CPU time of every thread of the process, the software GL's among them.
double processCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    // The GL integration and surface format must be settled before the QApplication exists.
    app::configureOpenGL();
#ifdef NUBI_HAVE_WEBENGINE
    // Also before the application: Chromium's sandbox setting.
    screens::useWebEngineWebViews();
#endif

    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The weather on a 3-D globe."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption grabOption(QStringLiteral("grab"),
                                        QStringLiteral("Save a frame to <file> (PNG) and exit."),
                                        QStringLiteral("file"));
    const QCommandLineOption framesOption(QStringLiteral("frames"),
                                          QStringLiteral("Frames to draw before --grab takes one."),
                                          QStringLiteral("count"), QStringLiteral("3"));
    const QCommandLineOption sizeOption(QStringLiteral("size"),
                                        QStringLiteral("Size of the window, e.g. 640x480."),
                                        QStringLiteral("WxH"));
    const QCommandLineOption idiomOption(
        QString::fromLatin1(app::kIdiomOption),
        QStringLiteral("Lay the screens out as on a phone or a tablet (the default; also "
                       "$%1).")
            .arg(QString::fromLatin1(app::kIdiomEnvironment)),
        QStringLiteral("phone|tablet"));
    const QCommandLineOption waitOption(
        QStringLiteral("wait-for-weather"),
        QStringLiteral("Count the --frames of --grab from the first frame that shows weather."));
    const QCommandLineOption benchmarkOption(
        QStringLiteral("benchmark"),
        QStringLiteral("Report the time to the first weather frame, and the frame rate and the "
                       "CPU time a frame over the <seconds> after it, then exit. Every frame "
                       "is drawn, also of a still globe."),
        QStringLiteral("seconds"));
    const QCommandLineOption pushOption(
        QStringLiteral("push"),
        QStringLiteral("Hand a push message's payload (a JSON object) to the app, the running "
                       "one if there is one."),
        QStringLiteral("json"));
    parser.addOptions({grabOption, framesOption, sizeOption, waitOption, benchmarkOption,
                       idiomOption, pushOption});
    parser.addPositionalArgument(
        QStringLiteral("link"),
        QStringLiteral("A scene link (nubiglobe://?scene=...) to open, in the running app if "
                       "there is one."),
        QStringLiteral("[link]"));
    // Parsed before the QApplication, so that bad options are reported without a display.
    if (!parser.parse(arguments)) {
        fail(parser.errorText() + QStringLiteral(" (see --help)"));
        return 2;
    }
    if (parser.isSet(helpOption)) {
        QCoreApplication core(argc, argv);
        parser.showHelp(0);
    }
    bool framesOk = false;
    const int frames = parser.value(framesOption).toInt(&framesOk);
    QSize size;
    if (!framesOk || frames < 1) {
        fail(QStringLiteral("--frames needs a positive count."));
        return 2;
    }
    bool secondsOk = true;
    const double benchmarkSeconds =
        parser.isSet(benchmarkOption) ? parser.value(benchmarkOption).toDouble(&secondsOk) : 0.0;
    // The hang guard's timer takes the run's length in milliseconds as an int: a day at most.
    if (!secondsOk || !(benchmarkSeconds >= 0.0 && benchmarkSeconds <= kLongestBenchmarkSeconds)) {
        fail(QStringLiteral("--benchmark needs a number of seconds, a day at most."));
        return 2;
    }
    if (parser.isSet(sizeOption) && !parseSize(parser.value(sizeOption), &size)) {
        fail(QStringLiteral("--size needs WIDTHxHEIGHT, e.g. 640x480."));
        return 2;
    }
    app::HandOff handOff;
    if (!parser.positionalArguments().isEmpty())
        handOff.link = parser.positionalArguments().first();
    if (parser.isSet(pushOption)) {
        auto payload = app::readHandOffMessage(QByteArray("{\"push\":") +
                                               parser.value(pushOption).toUtf8() + '}');
        if (!payload) {
            fail(QStringLiteral("--push needs a JSON object."));
            return 2;
        }
        handOff.payload = payload->payload;
    }
    const std::optional<app::DeviceIdiom> idiom = app::DeviceTraits::idiomFor(
        parser.isSet(idiomOption) ? std::optional<QString>(parser.value(idiomOption))
                                  : std::nullopt,
        qEnvironmentVariable(app::kIdiomEnvironment));
    if (!idiom) {
        fail(QStringLiteral("--idiom needs phone or tablet."));
        return 2;
    }
    if (const std::string problem = app::displayProblem(); !problem.empty()) {
        std::fprintf(stderr,
                     "nubiglobe needs a display, but %s\n"
                     "Run it inside a desktop session, or under Xvfb: xvfb-run -a scripts/run\n",
                     problem.c_str());
        return 1;
    }

    const std::unique_ptr<QApplication> application = app::createApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nubiglobe"));
    app::quitOnTerminationSignals(*application, app::NubiglobeAppDelegate::kQuitLimitSeconds);

    // A second start hands its link or payload (or, with neither, only itself) to the running
    // app, which comes forward, and ends. A start to grab or measure frames needs a window of
    // its own: it is refused by the running app's lock.
    const std::string dataFolder = platform::paths::applicationDataDirectory();
    const bool handsOver =
        !parser.isSet(grabOption) && !parser.isSet(benchmarkOption) && !parser.isSet(waitOption);
    app::StartClaim claim = app::claimDataFolder(
        dataFolder, handsOver ? std::optional<app::HandOff>(handOff) : std::nullopt,
        app::secondStartLimits(),
        [](const std::string& line) { fail(QString::fromStdString(line)); },
        app::waitUnlessTerminationAsked);
    if (claim.outcome == app::StartClaim::Outcome::HandedOver) return 0;
    if (claim.outcome == app::StartClaim::Outcome::Ended) return 1;
    if (claim.outcome == app::StartClaim::Outcome::Refused) {
        fail(QString::fromStdString(claim.refusal.problem));
        // A folder that cannot be used, or a running app that does not answer, is told in a
        // window to whoever started the app, also from the desktop's menu. A start that grabs
        // or measures frames is a script's, which reads standard error and must not wait for a
        // click.
        if (handsOver) app::showStartFailure(claim.refusal.message);
        return 1;
    }
    const std::unique_ptr<app::DataFolderLock> dataFolderLock = std::move(claim.lock);
    app::removeLockFileAtExit(dataFolderLock->fileName());
    // Every way out (the window closed or destroyed, Ctrl+Q, a signal) saves and then ends
    // within a bound, also when work that no longer matters would hold the process. Connected
    // before the save's own handler, so that it counts from the quit's start.
    QObject::connect(application.get(), &QCoreApplication::aboutToQuit,
                     [] { app::endProcessWithin(app::NubiglobeAppDelegate::kQuitLimitSeconds); });
    // Links and payloads of later starts. A quitting app takes none (its window goes): from
    // the quit's start, before the save's handler, later starts wait for its end and start
    // themselves.
    app::LinkHandOff handOffs;
    QObject::connect(application.get(), &QCoreApplication::aboutToQuit, &handOffs,
                     &app::LinkHandOff::stopListening);

    if (const std::string problem = app::openGLProblem(); !problem.empty()) {
        fail(QStringLiteral("cannot draw: ") + QString::fromStdString(problem));
        return 1;
    }

    // The screens by identifier, and the device the screens are laid out for.
    app::Storyboard storyboard;
    app::DeviceTraits traits(*idiom);
    storyboard.setTraits(&traits);
    screens::registerScreens(storyboard);

    // What links, push messages and web pages act on: the root screen, once it exists.
    std::unique_ptr<app::RootLinkTarget> linkTarget;
    app::NubiglobeAppDelegate::Environment environment;
    environment.linkTarget = [&linkTarget]() -> app::LinkTarget* { return linkTarget.get(); };
    environment.makeRootViewController = [&storyboard, &traits] {
        app::NubiglobeViewController::Environment root;
        root.storyboard = &storyboard;
        root.traits = &traits;
        app::wireRootEnvironment(root);
        root.presentWebPage = [](app::NubiglobeViewController& window,
                                 const app::WebPageRequest& request) {
            screens::presentWebPageSheet(window, request);
        };
        return std::make_unique<app::NubiglobeViewController>(std::move(root));
    };
    app::NubiglobeAppDelegate delegate(std::move(environment));
    QVariantMap launchOptions;
    if (!handOff.payload.isEmpty())
        launchOptions.insert(QStringLiteral("UIApplicationLaunchOptionsRemoteNotificationKey"),
                             handOff.payload);
    delegate.applicationDidFinishLaunchingWithOptions(app::makeAppState, launchOptions);
    app::NubiglobeViewController& window = *delegate.window();
    linkTarget = std::make_unique<app::RootLinkTarget>(
        window, [](app::NubiglobeViewController& root, const app::WebPageRequest& request) {
            screens::presentWebPageSheet(root, request);
        });
    window.mapViewController().pickers().setPlaces(app::globePickerPlaces());
    app::quitWhenWindowDestroyed(window);
    // After the window: the globe saves its camera before the background save writes the
    // user defaults.
    delegate.attachToApplication();
    app::QtAlertPresenter alerts(&window);
    platform::AlertPresenter::setShared(&alerts);
    app::GlobeView* view = window.mapView();
    // Without a size: a tablet's landscape screen, or a phone's portrait one.
    if (size.isValid())
        window.setFixedSize(size);
    else if (traits.isPhone())
        window.resize(414, 736);
    else
        window.resize(1024, 768);
    QObject::connect(
        view, &app::GlobeView::glFailed, application.get(),
        [](const QString& reason) {
            fail(QStringLiteral("cannot draw: ") + reason);
            QCoreApplication::exit(1);
        },
        Qt::QueuedConnection);

    const bool waitForWeather = parser.isSet(waitOption) || parser.isSet(benchmarkOption);
    const QString grabPath = parser.value(grabOption);
    const bool benchmark = parser.isSet(benchmarkOption);
    // Frames that are measured or grabbed are drawn every tick, also behind a sheet (what's new
    // on a first start covers the globe).
    view->setDrawsEveryTick(benchmark || !grabPath.isEmpty() || waitForWeather);
    if (parser.isSet(grabOption) || waitForWeather) {
        struct Watch {
            int64_t countFrom = 0;                 // the frame the count starts after
            std::optional<qint64> firstWeatherMs;  // since launch
            bool done = false;
            QElapsedTimer benchmarkClock;
            int64_t benchmarkFrames = 0;
            double drawMs = 0.0;
            double cpuStartMs = 0.0;  // the process's CPU clock, all its threads
        };
        auto watch = std::make_shared<Watch>();
        QObject::connect(
            view, &app::GlobeView::frameDrawn, application.get(),
            [=, &sinceLaunch]() {
                if (watch->done) return;
                if (waitForWeather && !watch->firstWeatherMs) {
                    if (!view->showsWeather()) return;
                    watch->firstWeatherMs = sinceLaunch.elapsed();
                    watch->countFrom = view->frameCount();
                    std::printf("first weather frame after %.2f s\n",
                                *watch->firstWeatherMs / 1000.0);
                    std::fflush(stdout);
                    watch->benchmarkClock.start();
                    watch->cpuStartMs = processCpuMilliseconds();
                }
                if (benchmark) {
                    ++watch->benchmarkFrames;
                    watch->drawMs += view->lastFrameMilliseconds();
                    const double seconds = watch->benchmarkClock.elapsed() / 1000.0;
                    if (seconds < benchmarkSeconds) return;
                    watch->done = true;
                    const double frameCount = double(std::max<int64_t>(watch->benchmarkFrames, 1));
                    std::printf(
                        "%.1f frames per second at %dx%d over %.1f s; update and draw %.1f ms "
                        "a frame; CPU %.1f ms a frame\n",
                        watch->benchmarkFrames / std::max(seconds, 1e-9),
                        int(view->width() * view->devicePixelRatioF()),
                        int(view->height() * view->devicePixelRatioF()), seconds,
                        watch->drawMs / frameCount,
                        (processCpuMilliseconds() - watch->cpuStartMs) / frameCount);
                    std::fflush(stdout);
                    if (grabPath.isEmpty()) {
                        QCoreApplication::exit(0);
                        return;
                    }
                    watch->done = false;  // the grab follows
                }
                if (grabPath.isEmpty()) return;
                if (view->frameCount() - watch->countFrom < frames) return;
                watch->done = true;
                if (view->grabFramebuffer().save(grabPath, "PNG")) {
                    QCoreApplication::exit(0);
                } else {
                    fail(QStringLiteral("cannot write ") + grabPath);
                    QCoreApplication::exit(1);
                }
            },
            Qt::QueuedConnection);
        // A window that is never shown draws nothing, and a service that never answers brings
        // no weather: say so rather than wait forever. Only a guard against a hang, far above
        // what a loaded machine takes (how long the first weather takes is what --benchmark
        // reports).
        QTimer::singleShot(
            int((kHangGuardSeconds + benchmarkSeconds) * 1000), application.get(),
            [frames, watch, waitForWeather] {
                if (waitForWeather && !watch->firstWeatherMs)
                    fail(
                        QStringLiteral("no weather was shown within %1 s.").arg(kHangGuardSeconds));
                else
                    fail(QStringLiteral("%1 frames were not drawn within %2 s.")
                             .arg(frames)
                             .arg(kHangGuardSeconds));
                QCoreApplication::exit(3);
            });
    }

    // Only now: an app that holds the folder but does not listen yet is waited for.
    if (!handOffs.listen(app::LinkHandOff::serverName(QString::fromStdString(dataFolder))))
        fail(QStringLiteral("later starts cannot hand links over: ") + handOffs.errorString());
    QObject::connect(&handOffs, &app::LinkHandOff::received, &delegate,
                     [&delegate, &window](const app::HandOff& received) {
                         app::raiseWindow(window);
                         delegate.handOffReceived(received);
                     });

    window.show();
    if (!handOff.link.isEmpty() &&
        !delegate.applicationOpenURLSourceApplicationAnnotation(QUrl(handOff.link)))
        fail(QStringLiteral("the link names no view of the globe that can be shown: ") +
             handOff.link);
    app::quitIfTerminationAsked();
    const int status = application->exec();
    // Saved: what is left is tearing down.
    app::endProcessWithin(app::NubiglobeAppDelegate::kQuitTeardownSeconds);
    return status != 0 ? status : app::endStatus();
}
