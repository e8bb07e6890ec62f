#include "app/delegate/Startup.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QOpenGLContext>
#include <QSocketNotifier>
#include <QString>
#include <QSurfaceFormat>
#include <QtGlobal>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "engine/SystemUtils.h"

namespace app {

void configureOpenGL() {
    RetainFreedHeap();
    // GLX: with the software GL its buffer swap goes to the X server through shared memory. The
    // EGL integration sends the frame through the socket and waits for the server at every
    // swap: on a busy machine a window that draws nothing falls to 9 frames a second.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("xcb_glx"));
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGLES);
    format.setVersion(2, 0);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
    // Every context shares with every other: a GL view moved into another window then keeps
    // its context, and the engine with its textures and streamed data stays.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

std::string displayProblem() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform.startsWith("xcb") && !x11) return "DISPLAY is not set.";
    if (platform.startsWith("wayland") && !wayland) return "WAYLAND_DISPLAY is not set.";
    if (platform.isEmpty() && !x11 && !wayland)
        return "neither DISPLAY nor WAYLAND_DISPLAY is set.";
    return {};
}

std::unique_ptr<QLockFile> lockDataFolder(const std::string& folder, std::string* problem) {
    const QString dir = QString::fromStdString(folder);
    if (!QDir().mkpath(dir)) {
        *problem = "cannot make the data folder " + folder + ".";
        return nullptr;
    }
    auto lock = std::make_unique<QLockFile>(dir + QStringLiteral("/nubiglobe.lock"));
    // Held for the whole run, however long: never stale by age, only when its process ended.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) return lock;
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString application, host;
        if (lock->getLockInfo(&pid, &application, &host))
            *problem = "nubiglobe is already running as process " + std::to_string(pid) +
                       (host.isEmpty() ? std::string() : " on " + host.toStdString()) +
                       ", with the same data folder (" + folder + "); quit it first.";
        else
            *problem = "another nubiglobe holds the data folder " + folder + "; quit it first.";
    } else {
        *problem = "cannot lock the data folder " + folder + " (" +
                   (lock->error() == QLockFile::PermissionError ? "no permission" : "an error") +
                   ").";
    }
    return nullptr;
}

std::string openGLProblem() {
    QOpenGLContext probe;
    if (!probe.create())
        return "the window system (Qt platform \"" + QApplication::platformName().toStdString() +
               "\") cannot make an OpenGL context.";
    if (!probe.isOpenGLES())
        return "the window system gave a desktop OpenGL context, but nubiglobe needs OpenGL ES "
               "2.0 (try QT_XCB_GL_INTEGRATION=xcb_egl).";
    if (probe.format().majorVersion() < 2)
        return "the OpenGL ES context is older than version 2.0.";
    return {};
}

namespace {

QtMessageHandler previousHandler = nullptr;

void startupHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (previousHandler) previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr,
                 "nubiglobe cannot open the display \"%s\": is a display server running there?\n"
                 "(Qt: %s)\n",
                 qPrintable(qEnvironmentVariable("DISPLAY")),
                 qPrintable(message.section(QLatin1Char('\n'), 0, 0)));
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

std::unique_ptr<QApplication> createApplication(int& argc, char** argv) {
    previousHandler = qInstallMessageHandler(startupHandler);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previousHandler);
    return application;
}

}  // namespace app

namespace app {
namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int signal) {
    const char byte = char(signal);
    // Only async-signal-safe calls here: the event loop reads the byte.
    if (::write(signalPipe[1], &byte, 1) != 1) std::_Exit(128 + signal);
    std::signal(signal, SIG_DFL);  // a second one ends the app at once
}

}  // namespace

void quitOnTerminationSignals(QApplication& application) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [notifier] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1) {
            notifier->setEnabled(false);
            QCoreApplication::quit();
        }
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace app
