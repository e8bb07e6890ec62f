// nubiglobe: the weather on a 3-D globe.
#include <QApplication>
#include <QCommandLineParser>
#include <QImage>
#include <QTimer>
#include <cstdio>

#include "app/AppWiring.h"
#include "app/GlobeView.h"
#include "app/MainWindow.h"
#include "app/NubiglobeAppDelegate.h"
#include "app/QtAlertPresenter.h"
#include "app/Startup.h"
#include "platform/UserDefaults.h"

namespace {

void fail(const QString& message) { std::fprintf(stderr, "nubiglobe: %s\n", qPrintable(message)); }

bool parseSize(const QString& text, QSize* size) {
    const QStringList parts = text.split('x');
    bool okW = false, okH = false;
    if (parts.size() == 2) *size = QSize(parts[0].toInt(&okW), parts[1].toInt(&okH));
    return okW && okH && size->width() > 0 && size->height() > 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The GL integration and surface format must be settled before the QApplication exists.
    app::configureOpenGL();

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
                                        QStringLiteral("Size of the globe view, e.g. 640x480."),
                                        QStringLiteral("WxH"));
    parser.addOptions({grabOption, framesOption, sizeOption});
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
    if (parser.isSet(sizeOption) && !parseSize(parser.value(sizeOption), &size)) {
        fail(QStringLiteral("--size needs WIDTHxHEIGHT, e.g. 640x480."));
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

    if (const std::string problem = app::openGLProblem(); !problem.empty()) {
        fail(QStringLiteral("cannot draw: ") + QString::fromStdString(problem));
        return 1;
    }

    app::NubiglobeAppDelegate delegate({});
    delegate.applicationDidFinishLaunchingWithOptions(app::makeAppState);
    delegate.attachToApplication();

    app::MainWindow window(platform::UserDefaults::standardUserDefaults());
    app::QtAlertPresenter alerts(&window);
    platform::AlertPresenter::setShared(&alerts);
    app::GlobeView* view = window.globeView();
    view->setStreamingFactory(app::makeStreamingService);
    if (size.isValid()) view->setFixedSize(size);
    QObject::connect(
        view, &app::GlobeView::glFailed, application.get(),
        [](const QString& reason) {
            fail(QStringLiteral("cannot draw: ") + reason);
            QCoreApplication::exit(1);
        },
        Qt::QueuedConnection);

    if (parser.isSet(grabOption)) {
        const QString path = parser.value(grabOption);
        QObject::connect(
            view, &app::GlobeView::frameDrawn, application.get(),
            [view, frames, path, grabbed = false]() mutable {
                if (grabbed || view->frameCount() < frames) return;
                grabbed = true;
                if (view->grabFramebuffer().save(path, "PNG")) {
                    QCoreApplication::exit(0);
                } else {
                    fail(QStringLiteral("cannot write ") + path);
                    QCoreApplication::exit(1);
                }
            },
            Qt::QueuedConnection);
        // A window that is never shown draws nothing: say so rather than wait forever.
        QTimer::singleShot(30000, application.get(), [frames] {
            fail(QStringLiteral("%1 frames were not drawn within 30 s.").arg(frames));
            QCoreApplication::exit(3);
        });
    }

    window.show();
    return application->exec();
}
