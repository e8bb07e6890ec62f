#include "app/delegate/QtAlertPresenter.h"

#include <QMessageBox>

namespace app {

void QtAlertPresenter::showAlert(const QString& title, const QString& message,
                                 const QString& cancelButtonTitle) {
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::NoButton, parent_.data());
    box->addButton(cancelButtonTitle, QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace app
