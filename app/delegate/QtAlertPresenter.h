#pragma once
// Alerts of the model layer as message boxes over the main window, never wider than it.
#include <QPointer>
#include <QWidget>

#include "platform/AlertPresenter.h"

namespace app {

class QtAlertPresenter : public platform::AlertPresenter {
public:
    explicit QtAlertPresenter(QWidget* parent) : parent_(parent) {}
    // Non-modal: the caller goes on, as with the phone platform's alerts.
    void showAlert(const QString& title, const QString& message,
                   const QString& cancelButtonTitle) override;
    void showQuestion(const QString& title, const QString& message,
                      const QString& cancelButtonTitle, const QStringList& otherButtonTitles,
                      DidDismiss didDismiss) override;
    // Modal over the whole app, the event loop running until it closes or the time is up.
    bool showAlertAndWait(const QString& title, const QString& message,
                          const QString& cancelButtonTitle, double timeoutSeconds) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace app
