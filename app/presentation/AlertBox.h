#pragma once
// A message box that stays inside the window it belongs to: the platform's box sizes itself by
// the screen (up to 500 points wide), which on a phone's narrow window puts half of it, buttons
// included, outside. This one, once shown, narrows to the window less a margin, its text
// wrapping (a long address inside itself where it has no room) and its buttons standing one
// above the other where a row of them has no room, and stands centred over the window (a box
// without a window: within and over the screen). Its text() is the message as given, shown as
// plain text.
#include <QMessageBox>

namespace app {

class WrappingLabel;

class AlertBox : public QMessageBox {
    Q_OBJECT
public:
    // The icon is given here: setting one later lays the platform's box out anew, without
    // this box's label.
    AlertBox(const QString& title, const QString& message, QWidget* parent,
             QMessageBox::Icon icon = QMessageBox::NoIcon);

    // Room left free between the box and the window's sides.
    static constexpr int kWindowMargin = 10;
    // The widest the box makes itself for a long text, as the platform's does.
    static constexpr int kNaturalWidth = 500;
    // The widest the box may be: the window's width less the margins (the screen's without a
    // window).
    int widthLimit() const;
    // The label that shows the message.
    WrappingLabel* messageLabel() const { return message_; }
    // The button the user chose: pressed, also by Escape or Return, or the cancel button when
    // the user closed the box by its own window (the window system's close). Set before the box
    // reports that it finished. None while open, and when the box closed for another reason:
    // the app closed it (a quit closes every window), or the window it stands over went. A
    // question closed so is unanswered.
    QAbstractButton* answer() const { return answer_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The platform's box takes its size anew on every layout request.
    bool event(QEvent* event) override;

private:
    void fitWithinWindow();
    // The button Escape presses: the one set as such, the only one, or the first that rejects.
    QAbstractButton* cancelButton() const;

    WrappingLabel* message_ = nullptr;
    QAbstractButton* answer_ = nullptr;
};

}  // namespace app
