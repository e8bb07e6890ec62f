#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>

namespace platform {
namespace {

// Main-queue work posted while no application object exists. It waits for one, as work on a
// main queue waits for its loop: running it (or dropping its captures) on the posting thread
// could destroy objects on their own worker threads.
struct PendingMainWork {
    std::mutex mutex;
    std::deque<std::function<void()>> work;
    bool warned = false;
};

PendingMainWork& pendingMainWork() {
    static auto* pending = new PendingMainWork();  // kept past exit: its work may hold anything
    return *pending;
}

// Hands the waiting work to the application's loop, oldest first; call with the lock held.
void postPendingLocked(PendingMainWork& pending, QCoreApplication* app) {
    while (!pending.work.empty()) {
        QMetaObject::invokeMethod(app, std::move(pending.work.front()), Qt::QueuedConnection);
        pending.work.pop_front();
    }
}

}  // namespace

void dispatchMain(std::function<void()> work) {
    PendingMainWork& pending = pendingMainWork();
    std::lock_guard lock(pending.mutex);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        if (!pending.warned)
            std::fputs("dispatchMain: no application object yet; main-queue work waits for one\n",
                       stderr);
        pending.warned = true;
        pending.work.push_back(std::move(work));
        return;
    }
    postPendingLocked(pending, app);
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void dispatchMainAfter(double seconds, std::function<void()> work) {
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
    if (QCoreApplication* app = QCoreApplication::instance()) {
        PendingMainWork& pending = pendingMainWork();
        std::lock_guard lock(pending.mutex);
        postPendingLocked(pending, app);
    }
    QElapsedTimer timer;
    timer.start();
    const qint64 limit = qint64(timeoutSeconds * 1000.0);
    // The events are processed at least once, however long the thread waited for a core
    // before the first look at the time.
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        // Outside exec() Qt leaves deleteLater() objects alone unless asked explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done()) break;
        if (timer.elapsed() >= limit) return false;
        QThread::msleep(1);
    }
    return true;
}

void runMainLoopFor(double seconds) {
    runMainLoopUntil([] { return false; }, seconds);
}

}  // namespace platform
