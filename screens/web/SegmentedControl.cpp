/*
 * Builds one tool button per icon and turns its click into valueChanged() with the button's
 * position. Positions follow the order of the icon list, and callers use them to enable, query or
 * press a segment.
 */
#include "screens/web/SegmentedControl.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace screens {

SegmentedControl::SegmentedControl(const QList<QIcon>& icons, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (const QIcon& icon : icons) {
        auto* button = new QToolButton(this);
        button->setIcon(icon);
        button->setAutoRaise(true);
        // Taken before the append, so the first button gets 0, and captured by value for the click
        // handler.
        const int segment = int(buttons_.size());
        connect(button, &QToolButton::clicked, this,
                [this, segment] { emit valueChanged(segment); });
        layout->addWidget(button);
        buttons_.append(button);
    }
}

void SegmentedControl::setEnabledForSegment(bool enabled, int segment) {
    if (segment >= 0 && segment < buttons_.size()) buttons_[segment]->setEnabled(enabled);
}

bool SegmentedControl::isEnabledForSegment(int segment) const {
    // An unknown segment counts as disabled, which also keeps press() within the list.
    return segment >= 0 && segment < buttons_.size() && buttons_[segment]->isEnabled();
}

void SegmentedControl::press(int segment) {
    if (isEnabledForSegment(segment)) buttons_[segment]->click();
}

}  // namespace screens
