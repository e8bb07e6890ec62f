#include "platform/AlertPresenter.h"

#include <QDebug>

namespace platform {
namespace {
AlertPresenter* installed = nullptr;
}

AlertPresenter* AlertPresenter::shared() { return installed; }

void AlertPresenter::setShared(AlertPresenter* presenter) { installed = presenter; }

void AlertPresenter::present(const QString& title, const QString& message,
                             const QString& cancelButtonTitle) {
    if (installed) {
        installed->showAlert(title, message, cancelButtonTitle);
    } else {
        qWarning().noquote() << "Alert:" << title << "-" << message;
    }
}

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
