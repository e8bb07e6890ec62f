/*
 * Shows one screen at a time over the host, in a popover or in a navigation stack, and tells
 * listeners when it goes. A request first closes what shows through dismiss(); then one of the two
 * show functions notes the controller with remember() and hands its ownership to the popover or
 * the stack. Closing by code, by a press outside or by deletion ends in forget(), which clears the
 * shared pointers and sends the signals. Resizes of the host arrive through the event filter and
 * lay the stack out again.
 */
#include "app/presentation/Presenter.h"

#include <QEvent>
#include <QToolButton>

#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverHost.h"
#include "app/strings/LocalizedStrings.h"
#include "app/traits/DeviceTraits.h"

namespace app {
namespace {

// A form sheet on a tablet: this size at most, centred, with room around it.
constexpr QSize kSheetSize(540, 620);
constexpr int kSheetMargin = 20;

}  // namespace

Presenter::Presenter(QWidget* host, const DeviceTraits& traits)
    : QObject(host), host_(host), traits_(traits) {
    host->installEventFilter(this);
}

Presenter::~Presenter() = default;

// Two screens with empty identifiers count as the same one.
bool Presenter::isShowing(const QString& identifier) const {
    return presented_ && presented_->identifier() == identifier;
}

// The toggle compares identifiers, not objects: a second controller made under the shown
// identifier is destroyed on return, and the shown one goes.
bool Presenter::present(std::unique_ptr<ViewController> controller, QRect rect, int arrows,
                        const PresentOptions& options) {
    if (!controller) return false;
    if (isShowing(controller->identifier())) {
        dismiss();
        return false;
    }
    replace(std::move(controller), rect, arrows, options);
    return true;
}

void Presenter::replace(std::unique_ptr<ViewController> controller, QRect rect, int arrows,
                        const PresentOptions& options) {
    // Checked before dismiss(), so a null controller leaves what shows in place.
    if (!controller || !host_) return;
    dismiss();
    if (traits_.isTablet() || options.popoverOnEveryIdiom)
        showInPopover(std::move(controller), rect, arrows, options);
    else
        showInStack(std::move(controller), false);
}

void Presenter::presentModally(std::unique_ptr<ViewController> controller) {
    if (!controller || !host_) return;
    dismiss();
    showInStack(std::move(controller), traits_.isTablet());
}

void Presenter::showInPopover(std::unique_ptr<ViewController> controller, QRect rect, int arrows,
                              const PresentOptions& options) {
    auto* popover = new PopoverHost(host_);
    // Noted while the unique_ptr still holds the controller; the next line releases it to the
    // popover.
    remember(controller.get());
    popover->setContentViewController(controller.release());
    popover->setUseCustomBackground(options.useCustomBackground);
    popover->setPassthroughViews(options.passthroughViews);
    popover->setPopoverLayoutMargins(options.layoutMargins);
    popover_ = popover;
    connect(popover, &PopoverHost::popoverDidDismissByUser, this, [this, popover] {
        // A popover already replaced or dismissed is no longer popover_, so a late signal from it
        // is ignored.
        if (popover != popover_) return;
        // Read before forget() clears presented_. Listeners hear presentedViewControllerDidGoAway
        // first, from forget(), and the popover's own signal after it.
        const QString identifier = presented_ ? presented_->identifier() : QString();
        forget();
        popover->deleteLater();
        emit popoverControllerDidDismissPopover(identifier);
    });
    popover->presentPopoverFromRect(rect, arrows);
}

void Presenter::showInStack(std::unique_ptr<ViewController> controller, bool sheet) {
    // Done on the left of the screen's bar closes it.
    auto* done = new QToolButton(controller.get());
    done->setText(localizedString("Done"));
    done->setAutoRaise(true);
    connect(done, &QToolButton::clicked, this, [this] { dismiss(); });
    // Changing a copy keeps the screen's title and right item; the left item alone is replaced.
    NavigationItem item = controller->navigationItem();
    item.leftBarButtonItem = done;
    controller->setNavigationItem(item);

    // Window-modal: the stack, or the sheet with a dimmed window behind it, takes every press.
    if (sheet) {
        auto* dimming = new QWidget(host_);
        dimming->setAutoFillBackground(true);
        QPalette palette = dimming->palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 0, 128));
        dimming->setPalette(palette);
        dimming_ = dimming;
    }
    auto* stack = new NavigationStack(host_);
    connect(stack, &NavigationStack::contentLoadingChanged, this, [this, stack] {
        if (stack == stack_) setModalScreenLoading(stack->isLoadingContent());
    });
    remember(controller.get());
    stack->pushViewController(std::move(controller));
    stack_ = stack;
    stackIsSheet_ = sheet;
    // The stack's signal is ignored until stack_ is set, so a load that began during the push is
    // picked up here.
    setModalScreenLoading(stack->isLoadingContent());
    layoutStack();
    // Raised before the stack, which must end on top: the other order would dim the sheet and
    // cover it.
    if (dimming_) {
        dimming_->show();
        dimming_->raise();
    }
    stack->show();
    stack->raise();
    stack->setFocus();
    emit modalPresentationChanged(true);
}

void Presenter::layoutStack() {
    if (!host_) return;
    const QRect bounds = host_->rect();
    if (dimming_) dimming_->setGeometry(bounds);
    if (!stack_) return;
    if (!stackIsSheet_) {
        stack_->setGeometry(bounds);
        return;
    }
    // A 1024 by 768 host leaves 984 by 728, so the sheet gets its full 540 by 620; a 600 by 500
    // host leaves 560 by 460, so it gets 540 by 460. A host under 40 wide would give a negative
    // width, which becomes 0.
    const QSize size =
        kSheetSize.boundedTo(bounds.size() - QSize(2 * kSheetMargin, 2 * kSheetMargin))
            .expandedTo(QSize(0, 0));
    QRect sheet(QPoint(0, 0), size);
    sheet.moveCenter(bounds.center());
    stack_->setGeometry(sheet);
}

void Presenter::dismiss() {
    // Deleted later: the request may come from a button inside what is closed.
    if (popover_) {
        popover_->dismissPopover();
        popover_->deleteLater();
    }
    if (stack_) {
        stack_->hide();
        stack_->deleteLater();
    }
    if (dimming_) {
        dimming_->hide();
        dimming_->deleteLater();
    }
    // Clears shown_ now, so the screen's destruction later on is not reported a second time.
    forget();
}

void Presenter::setModalScreenLoading(bool loading) {
    if (loading == modalScreenLoading_) return;
    modalScreenLoading_ = loading;
    emit modalScreenLoadingChanged(loading);
}

void Presenter::remember(ViewController* controller) {
    presented_ = controller;
    // A bare address beside the QPointer: when destroyed is emitted the QPointer is already null,
    // and the address can still be compared.
    shown_ = controller;
    presentedIdentifier_ = controller->identifier();
    // Deleted by someone else (its popover or stack taken down with the host), it went too.
    connect(controller, &QObject::destroyed, this, [this](QObject* gone) {
        if (gone == shown_) forget();
    });
}

// The old state is copied and the pointers cleared before the first signal, so a slot that asks
// isPresenting() then gets false.
void Presenter::forget() {
    const bool wasPresenting = shown_ != nullptr;
    // isNull(): the stack may be in its destructor, no longer a NavigationStack.
    const bool wasModal = !stack_.isNull();
    const QString identifier = presentedIdentifier_;
    presented_ = nullptr;
    shown_ = nullptr;
    presentedIdentifier_.clear();
    popover_ = nullptr;
    stack_ = nullptr;
    dimming_ = nullptr;
    if (wasModal) emit modalPresentationChanged(false);
    setModalScreenLoading(false);
    if (wasPresenting) emit presentedViewControllerDidGoAway(identifier);
}

bool Presenter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) layoutStack();
    return QObject::eventFilter(watched, event);
}

}  // namespace app
