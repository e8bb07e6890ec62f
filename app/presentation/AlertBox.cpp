#include "app/presentation/AlertBox.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <algorithm>

#include "app/presentation/WrappingLabel.h"

namespace app {

AlertBox::AlertBox(const QString& title, const QString& message, QWidget* parent,
                   QMessageBox::Icon icon)
    : QMessageBox(icon, title, message, QMessageBox::NoButton, parent) {
    // Emitted before the box closes.
    connect(this, &QMessageBox::buttonClicked, this,
            [this](QAbstractButton* button) { answer_ = button; });
    // The platform's label cannot break a word (an address) too long for a line: in its place,
    // with its font and place, one that can.
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* stock = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const int index = grid && stock ? grid->indexOf(stock) : -1;
    if (index < 0) return;
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    message_ = new WrappingLabel(this);
    message_->setText(message);
    message_->setFont(stock->font());
    message_->setAlignment(stock->alignment());
    message_->setContentsMargins(stock->contentsMargins());
    message_->setTextInteractionFlags(Qt::NoTextInteraction);
    stock->hide();
    grid->addWidget(message_, row, column, rows, columns);
}

int AlertBox::widthLimit() const {
    if (const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr)
        return std::max(1, window->width() - 2 * kWindowMargin);
    const QScreen* shown = screen();
    return shown ? shown->availableGeometry().width() - 2 * kWindowMargin : width();
}

void AlertBox::showEvent(QShowEvent* event) {
    // The platform's box takes its size here, by the screen's; this one then takes its own.
    QMessageBox::showEvent(event);
    fitWithinWindow();
}

void AlertBox::closeEvent(QCloseEvent* event) {
    // The window system closes the box on the user's behalf (its close button): that is the
    // cancel button's answer, as Escape's. It has to be in place before the platform's close
    // runs, as that rejects the box and so tells whoever waits for it that it finished. The
    // app's own close (the quit's, which is not spontaneous) is no answer.
    QAbstractButton* const before = answer_;
    if (event->spontaneous() && !answer_) answer_ = cancelButton();
    QMessageBox::closeEvent(event);
    if (!event->isAccepted()) answer_ = before;
}

QAbstractButton* AlertBox::cancelButton() const {
    // As the platform's box picks the button Escape presses.
    if (QAbstractButton* chosen = escapeButton()) return chosen;
    const QList<QAbstractButton*> all = buttons();
    if (all.size() == 1) return all.front();
    for (QMessageBox::ButtonRole role : {QMessageBox::RejectRole, QMessageBox::NoRole})
        for (QAbstractButton* button : all)
            if (buttonRole(button) == role) return button;
    return nullptr;
}

bool AlertBox::event(QEvent* event) {
    const bool handled = QMessageBox::event(event);
    if (event->type() == QEvent::LayoutRequest && isVisible()) fitWithinWindow();
    return handled;
}

void AlertBox::fitWithinWindow() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid || !message_) return;
    grid->activate();
    // As wide as the platform makes a box for its text on one line (at most 500 points) and
    // for its title, no wider than the window allows; its buttons one above the other where
    // their row has no room.
    const int chrome = std::max(0, width() - message_->width());
    int line = 0;
    for (const QString& paragraph : message_->text().split(u'\n'))
        line = std::max(line, message_->fontMetrics().horizontalAdvance(paragraph));
    const int title = QFontMetrics(font()).horizontalAdvance(windowTitle()) + 50;
    const int limit = widthLimit();
    auto* buttons = findChild<QDialogButtonBox*>();
    const int wanted = std::max({std::min(kNaturalWidth, line + chrome + 1), title,
                                 buttons ? buttons->minimumSizeHint().width() + chrome : 0});
    if (buttons && buttons->orientation() == Qt::Horizontal &&
        buttons->minimumSizeHint().width() + chrome > limit) {
        buttons->setOrientation(Qt::Vertical);
        grid->activate();
    }
    const int boxWidth = std::min(wanted, limit);
    const int height = grid->totalHeightForWidth(boxWidth);
    if (size() != QSize(boxWidth, height)) setFixedSize(boxWidth, height);
    // Centred over its window, or over the screen when it has none.
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* shown = screen();
    if (!window && !shown) return;
    const QRect over = window ? window->geometry() : shown->availableGeometry();
    move(over.x() + (over.width() - boxWidth) / 2,
         over.y() + std::max(0, (over.height() - height) / 2));
}

}  // namespace app
