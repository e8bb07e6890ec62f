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

}  // namespace platform
