/*
 * Routes alerts and questions to the one installed presenter, and keeps a process-wide list of
 * alerts that wait to be shown. Direct alerts go straight to the presenter or, without one, to the
 * log. presentWhenShown adds to the list and dispatches showWaitingAlerts to the main loop;
 * setShared dispatches the same function, so alerts queued early are picked up once a presenter is
 * installed. The list has its own mutex because alerts may be queued on other threads, while the
 * installed pointer has none and belongs to the main thread.
 */
#include "platform/AlertPresenter.h"

#include <QDebug>
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/Dispatch.h"

namespace platform {
namespace {
// Not owned: setShared only replaces the pointer, so a presenter must stay alive until another
// one, or null, is installed.
AlertPresenter* installed = nullptr;

struct WaitingAlert {
    QString title, message, cancelButtonTitle;
};

struct WaitingAlerts {
    std::mutex mutex;
    std::vector<WaitingAlert> alerts;
};

WaitingAlerts& waitingAlerts() {
    static auto* waiting = new WaitingAlerts();  // kept past exit: reports may come late
    return *waiting;
}

// Main thread, with a presenter installed: shows what waits, one alert per title.
void showWaitingAlerts() {
    // Without a presenter the alerts stay in the list, where the call dispatched by a later
    // setShared finds them.
    if (!installed) return;
    std::vector<WaitingAlert> alerts;
    {
        WaitingAlerts& waiting = waitingAlerts();
        std::lock_guard lock(waiting.mutex);
        // Emptying the list under the lock and showing the alerts after its release lets showAlert
        // queue or discard alerts without deadlocking on this mutex.
        alerts.swap(waiting.alerts);
    }
    std::vector<WaitingAlert> joined;
    // Alerts keep the order in which their titles first appear, and the first one's button title
    // is used. Waiting A "x", B "y", A "z" become A with "x", a blank line and "z", then B with
    // "y".
    for (WaitingAlert& alert : alerts) {
        auto same = std::find_if(joined.begin(), joined.end(),
                                 [&](const WaitingAlert& a) { return a.title == alert.title; });
        if (same == joined.end())
            joined.push_back(std::move(alert));
        else
            same->message += QStringLiteral("\n\n") + alert.message;
    }
    for (const WaitingAlert& alert : joined)
        installed->showAlert(alert.title, alert.message, alert.cancelButtonTitle);
}

}  // namespace

AlertPresenter* AlertPresenter::shared() { return installed; }

void AlertPresenter::setShared(AlertPresenter* presenter) {
    installed = presenter;
    // From the loop: a presenter installed for a moment (a test's) shows nothing of others.
    if (presenter) dispatchMain(showWaitingAlerts);
}

void AlertPresenter::present(const QString& title, const QString& message,
                             const QString& cancelButtonTitle) {
    if (installed) {
        installed->showAlert(title, message, cancelButtonTitle);
    } else {
        qWarning().noquote() << "Alert:" << title << "-" << message;
    }
}

bool AlertPresenter::presentAndWait(const QString& title, const QString& message,
                                    const QString& cancelButtonTitle, double timeoutSeconds) {
    {
        WaitingAlerts& waiting = waitingAlerts();
        std::lock_guard lock(waiting.mutex);
        waiting.alerts.erase(
            std::remove_if(waiting.alerts.begin(), waiting.alerts.end(),
                           [&](const WaitingAlert& alert) { return alert.title == title; }),
            waiting.alerts.end());
    }
    if (!installed) {
        qWarning().noquote() << "Alert:" << title << "-" << message;
        return false;
    }
    return installed->showAlertAndWait(title, message, cancelButtonTitle, timeoutSeconds);
}

void AlertPresenter::presentWhenShown(const QString& title, const QString& message,
                                      const QString& cancelButtonTitle) {
    qWarning().noquote() << "Alert:" << title << "-" << message;
    {
        WaitingAlerts& waiting = waitingAlerts();
        std::lock_guard lock(waiting.mutex);
        // Queued before the dispatch, so the posted call finds it. Of three calls posted together,
        // the first shows everything and the others find an empty list.
        waiting.alerts.push_back({title, message, cancelButtonTitle});
    }
    // Several reports of one start come together: they are shown from the loop, as one.
    dispatchMain(showWaitingAlerts);
}

void AlertPresenter::discardWaitingAlerts() {
    WaitingAlerts& waiting = waitingAlerts();
    std::lock_guard lock(waiting.mutex);
    waiting.alerts.clear();
}

// Fallback for a presenter that only implements showAlert: it does not wait, so the timeout is
// unused and false means the closing was not seen.
bool AlertPresenter::showAlertAndWait(const QString& title, const QString& message,
                                      const QString& cancelButtonTitle, double) {
    showAlert(title, message, cancelButtonTitle);
    return false;
}

// Drops the callback uncalled, so a caller must not depend on an answer to continue.
void AlertPresenter::showQuestion(const QString& title, const QString& message,
                                  const QString&, const QStringList&, DidDismiss) {
    qWarning().noquote() << "Question not shown:" << title << "-" << message;
}

void AlertPresenter::ask(const QString& title, const QString& message,
                         const QString& cancelButtonTitle, const QStringList& otherButtonTitles,
                         DidDismiss didDismiss) {
    if (installed)
        installed->showQuestion(title, message, cancelButtonTitle, otherButtonTitles,
                                std::move(didDismiss));
    else
        qWarning().noquote() << "Question not shown:" << title << "-" << message;
}

}  // namespace platform
