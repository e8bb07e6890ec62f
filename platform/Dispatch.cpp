#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace platform {

void dispatchMain(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;  // no event loop: nothing could ever run it
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void dispatchMainAfter(double seconds, std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Clamped: Qt timers take an int of milliseconds, and NaN or negative means now.
    const double limit = double(std::numeric_limits<int>::max());
    const int ms = seconds > 0 ? int(std::min(seconds * 1000.0 + 0.5, limit)) : 0;
    // QTimer::singleShot needs the thread of its context object: hop there first.
    dispatchMain([ms, work = std::move(work)]() mutable {
        QTimer::singleShot(ms, QCoreApplication::instance(), std::move(work));
    });
}

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void dispatchGlobal(std::function<void()> work) {
    QThreadPool::globalInstance()->start(std::move(work));
}

bool runMainLoopUntil(const std::function<bool()>& done, double timeoutSeconds) {
    QElapsedTimer timer;
    timer.start();
    const qint64 limit = qint64(timeoutSeconds * 1000.0);
    while (!done()) {
        if (timer.elapsed() >= limit) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        // Outside exec() Qt leaves deleteLater() objects alone unless asked explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!done()) QThread::msleep(1);
    }
    return true;
}

void runMainLoopFor(double seconds) {
    runMainLoopUntil([] { return false; }, seconds);
}

}  // namespace platform
