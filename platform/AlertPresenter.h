#pragma once
// Shows a simple alert (title, message, one button that closes it) to the user, or a question
// with more buttons whose answer comes back. The app installs a presenter that shows them with
// Qt; without one, alerts go to the log and questions stay unanswered.
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual void showAlert(const QString& title, const QString& message,
                           const QString& cancelButtonTitle) = 0;
    // A question: the cancel button is index 0, the others follow from 1. `didDismiss` gets
    // the index of the button pressed, once; never when the question is not shown, nor when
    // it goes unanswered with the app's quit.
    using DidDismiss = std::function<void(int buttonIndex)>;
    virtual void showQuestion(const QString& title, const QString& message,
                              const QString& cancelButtonTitle,
                              const QStringList& otherButtonTitles, DidDismiss didDismiss);
    // An alert the user must see before the app goes (a quit that cannot save): shown at once,
    // in place of a shown alert of the same title, and waited for until it is closed or
    // `timeoutSeconds` pass (a quit must end however long nobody answers). Answers whether it
    // was closed. Without a presenter of its own kind it is shown as showAlert shows it.
    virtual bool showAlertAndWait(const QString& title, const QString& message,
                                  const QString& cancelButtonTitle, double timeoutSeconds);

    // The installed presenter, or null. Installed and used on the main thread.
    static AlertPresenter* shared();
    static void setShared(AlertPresenter* presenter);
    // Through the installed presenter, or to the log when there is none.
    static void present(const QString& title, const QString& message,
                        const QString& cancelButtonTitle);
    // The same for showAlertAndWait; alerts of the title that wait to be shown are dropped,
    // this one says it all. Answers false without a presenter.
    static bool presentAndWait(const QString& title, const QString& message,
                               const QString& cancelButtonTitle, double timeoutSeconds);
    static void ask(const QString& title, const QString& message,
                    const QString& cancelButtonTitle, const QStringList& otherButtonTitles,
                    DidDismiss didDismiss);
    // For what the user must see even when it happens before any window exists (a stored file
    // found unreadable at start): logged at once, then shown from the main loop by the
    // installed presenter, or by the next one installed. Messages waiting under one title are
    // shown as one alert. Any thread.
    static void presentWhenShown(const QString& title, const QString& message,
                                 const QString& cancelButtonTitle);
    // Drops what waits for a presenter (tests).
    static void discardWaitingAlerts();
};

}  // namespace platform
