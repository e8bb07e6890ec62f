#include "app/delegate/QtAlertPresenter.h"

#include <QPushButton>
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

void QtAlertPresenter::showQuestion(const QString& title, const QString& message,
                                    const QString& cancelButtonTitle,
                                    const QStringList& otherButtonTitles, DidDismiss didDismiss) {
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::NoButton, parent_.data());
    QList<QAbstractButton*> buttons;
    buttons.append(box->addButton(cancelButtonTitle, QMessageBox::RejectRole));
    for (const QString& other : otherButtonTitles)
        buttons.append(box->addButton(other, QMessageBox::AcceptRole));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the box by its window counts as the cancel button.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, buttons, didDismiss = std::move(didDismiss)] {
                         const int index = int(buttons.indexOf(box->clickedButton()));
                         if (didDismiss) didDismiss(index < 0 ? 0 : index);
                     });
    box->open();
}

}  // namespace app
