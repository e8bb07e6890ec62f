#include "app/delegate/Startup.h"

#include <semaphore.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <thread>

#include "app/presentation/AlertBox.h"
#include "app/strings/LocalizedStrings.h"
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

void raiseWindow(QWidget& window) {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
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
// How long the process may take from a termination signal to its end (the quit's bound).
std::atomic<std::int64_t> signalQuitBoundMs{0};
// Whether the quit has begun (the application is about to quit): further signals only wait.
bool quitBegun = false;
// Whether a signal asked for the quit (main thread).
bool terminationAsked = false;

// The file endProcessWithin and the exit remove; empty for none. Plain storage: it is read at
// exit, when other objects may be gone.
char lockFilePath[4096] = {};
std::atomic<std::int64_t> exitDeadlineMs{std::numeric_limits<std::int64_t>::max()};
std::atomic<int> endStatusValue{0};
std::once_flag exitWatchStarted;
// Wakes the watch of the deadline when one is set (sem_post is safe in a signal handler).
sem_t exitWatchWake;

// clock_gettime, unlike the chrono clocks by the letter, may be called in a signal handler.
std::int64_t steadyMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Async-signal-safe: atomics and sem_post only.
void moveExitDeadlineNearer(std::int64_t deadline) {
    std::int64_t current = exitDeadlineMs.load();
    while (deadline < current && !exitDeadlineMs.compare_exchange_weak(current, deadline)) {
    }
    ::sem_post(&exitWatchWake);
}

void onTerminationSignal(int signal) {
    const int savedErrno = errno;
    // The quit is bounded from the first signal on, even if the main thread never reads it.
    moveExitDeadlineNearer(steadyMs() + signalQuitBoundMs.load());
    // A closed terminal takes the pipe readers of the output with it: a write there must not
    // end the save.
    ::signal(SIGPIPE, SIG_IGN);
    // Only async-signal-safe calls here: the event loop reads the byte. Every signal, also a
    // second one during the save, quits the normal way within the bound.
    const char byte = char(signal);
    (void)!::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// QLockFile's file begins with the process id of its holder.
void removeOwnLockFile() {
    if (!lockFilePath[0]) return;
    FILE* file = std::fopen(lockFilePath, "r");
    if (!file) return;
    long long pid = 0;
    const int read = std::fscanf(file, "%lld", &pid);
    std::fclose(file);
    if (read == 1 && pid == ::getpid()) ::unlink(lockFilePath);
}

// Destroy notices of the X server for a window of the app.
class WindowDestroyedFilter : public QAbstractNativeEventFilter {
public:
    explicit WindowDestroyedFilter(QWidget& window) : window_(&window) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !window_) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY) return false;
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        // Qt's own destruction of a window it replaced or closed comes after it forgot the id.
        if (destroyed->window != xcb_window_t(window_->internalWinId())) return false;
        std::fprintf(stderr, "nubiglobe: the window was destroyed; quitting\n");
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> window_;
};

}  // namespace

void quitWhenWindowDestroyed(QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* filter = new WindowDestroyedFilter(window);
    qApp->installNativeEventFilter(filter);
    QObject::connect(&window, &QObject::destroyed, qApp, [filter] {
        qApp->removeNativeEventFilter(filter);
        delete filter;
    });
}

void removeLockFileAtExit(const std::string& lockPath) {
    if (lockPath.size() >= sizeof lockFilePath) return;
    std::memcpy(lockFilePath, lockPath.c_str(), lockPath.size() + 1);
    static const bool registered = std::atexit(removeOwnLockFile) == 0;
    (void)registered;
}

namespace {

// Ends the process once the deadline passes; it waits without waking until one is set.
void startExitWatch() {
    std::call_once(exitWatchStarted, [] {
        ::sem_init(&exitWatchWake, 0, 0);
        std::thread([] {
            while (exitDeadlineMs.load() == std::numeric_limits<std::int64_t>::max())
                (void)::sem_wait(&exitWatchWake);
            while (steadyMs() < exitDeadlineMs.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            static const char message[] = "nubiglobe: the quit did not end in time; ending now\n";
            (void)!::write(STDERR_FILENO, message, sizeof message - 1);
            removeOwnLockFile();
            std::_Exit(endStatusValue.load());
        }).detach();
    });
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

}  // namespace

void setEndStatus(int status) { endStatusValue = status; }

int endStatus() { return endStatusValue.load(); }

void endProcessWithin(double seconds) {
    startExitWatch();
    moveExitDeadlineNearer(steadyMs() + std::int64_t(seconds * 1000.0));
}

void quitOnTerminationSignals(QApplication& application, double quitBoundSeconds) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    signalQuitBoundMs = std::int64_t(quitBoundSeconds * 1000.0);
    startExitWatch();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application,
                     [] { quitBegun = true; });
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [quitBoundSeconds] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) != 1) return;
        if (quitBegun) {
            std::fprintf(stderr, "nubiglobe: %s: already quitting; the save ends within %.0f s\n",
                         signalName(byte), quitBoundSeconds);
            return;
        }
        std::fprintf(stderr, "nubiglobe: %s: saving and quitting\n", signalName(byte));
        terminationAsked = true;
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

QString startFailureTitle() { return localizedString("nubiglobe cannot start"); }

void showStartFailure(const QString& message) {
    // Also when a signal or the exit watch ends the process first.
    setEndStatus(1);
    // A plain box: it needs neither the data folder nor the app's window. Within the screen,
    // however narrow (a long path wraps), and the path is shown as it is, never as markup.
    AlertBox box(startFailureTitle(), message, nullptr, QMessageBox::Critical);
    box.addButton(localizedString("OK"), QMessageBox::AcceptRole);
    box.open();
    // Until it is closed, or a termination signal comes (a quit asked for before the app's
    // event loop runs would be lost): the session that ends would wait for it.
    while (box.isVisible() && !terminationAsked)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool waitUnlessTerminationAsked(int ms) {
    if (!terminationAsked) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !terminationAsked;
}

void quitIfTerminationAsked() {
    if (terminationAsked)
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace app
