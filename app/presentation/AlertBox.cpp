#include "app/presentation/AlertBox.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <algorithm>

namespace app {

AlertBox::AlertBox(const QString& title, const QString& message, QWidget* parent)
    : QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::NoButton, parent) {}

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

bool AlertBox::event(QEvent* event) {
    const bool handled = QMessageBox::event(event);
    if (event->type() == QEvent::LayoutRequest && isVisible()) fitWithinWindow();
    return handled;
}

void AlertBox::fitWithinWindow() {
    const int limit = widthLimit();
    if (width() <= limit) return;
    QLayout* column = layout();
    if (!column) return;
    if (column->totalMinimumSize().width() > limit)
        if (auto* buttons = findChild<QDialogButtonBox*>()) buttons->setOrientation(Qt::Vertical);
    column->activate();
    const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(limit)
                                                   : column->totalMinimumSize().height();
    setFixedSize(limit, height);
    if (const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect over = window->geometry();
        move(over.x() + (over.width() - limit) / 2,
             over.y() + std::max(0, (over.height() - height) / 2));
    }
}

}  // namespace app
