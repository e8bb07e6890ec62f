/*
 * Shows message boxes over the parent window in three ways: a plain alert that returns at once, an
 * alert that blocks its caller up to a time limit, and a question whose answer arrives through a
 * callback. Each box deletes itself when closed, so no pointer to it may be relied on afterwards.
 * The outcome is taken from the box's finished signal.
 */
#include "app/delegate/QtAlertPresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "app/presentation/AlertBox.h"
#include "platform/Dispatch.h"

namespace app {

void QtAlertPresenter::showAlert(const QString& title, const QString& message,
                                 const QString& cancelButtonTitle) {
    auto* box = new AlertBox(title, message, parent_.data());
    box->addButton(cancelButtonTitle, QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool QtAlertPresenter::showAlertAndWait(const QString& title, const QString& message,
                                        const QString& cancelButtonTitle, double timeoutSeconds) {
    // What the shown alert of that title said is out of date.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<QMessageBox*>(widget);
            shown && shown->parentWidget() == parent_ && shown->windowTitle() == title)
            shown->close();
    // The guarded pointer turns null when the box deletes itself, which makes the checks after the
    // loop valid.
    QPointer<QMessageBox> box = new AlertBox(title, message, parent_.data());
    box->addButton(cancelButtonTitle, QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    bool closed = false;
    QObject::connect(box, &QMessageBox::finished, box, [&closed] { closed = true; });
    box->open();
    // The main loop keeps running here, so other events are handled during the wait. A box
    // destroyed without finishing, for instance with its parent, also ends the wait, but the
    // result is then false.
    platform::runMainLoopUntil([&] { return closed || !box; }, timeoutSeconds);
    if (box && !closed) {
        // The handler writes to the local `closed` by reference. Cutting it off first keeps the
        // timeout's own close from counting as the user's.
        QObject::disconnect(box, &QMessageBox::finished, nullptr, nullptr);
        box->close();
    }
    return closed;
}

void QtAlertPresenter::showQuestion(const QString& title, const QString& message,
                                    const QString& cancelButtonTitle,
                                    const QStringList& otherButtonTitles, DidDismiss didDismiss) {
    auto* box = new AlertBox(title, message, parent_.data());
    QList<QAbstractButton*> buttons;
    // Cancel is always index 0 and the other buttons follow from 1: with two others, the callback
    // receives 0, 1 or 2.
    buttons.append(box->addButton(cancelButtonTitle, QMessageBox::RejectRole));
    for (const QString& other : otherButtonTitles)
        buttons.append(box->addButton(other, QMessageBox::AcceptRole));
    // Names the cancel button explicitly, so that Escape does not depend on how the box would
    // choose among the button roles.
    box->setEscapeButton(buttons.front());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Escape, or closing the box by its window (the window system's close), is the cancel
    // button. A box the app closes (the quit's) or whose window goes was never answered: the
    // question stands for the next start.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, buttons, didDismiss = std::move(didDismiss)] {
                         QAbstractButton* chosen = box->answer();
                         if (!chosen || !didDismiss) return;
                         const int index = int(buttons.indexOf(chosen));
                         // A chosen button that is not in the list counts as cancel.
                         didDismiss(index < 0 ? 0 : index);
                     });
    box->open();
}

}  // namespace app
