/*
 * Keeps at most one tip: showing a new one first dismisses the old, and the tag on the label tells
 * which text is up. Delayed hiding goes through later, whose work carries the tag and checks it
 * again when it runs, so an old timer leaves a newer tip with another text alone.
 */
#include "app/root/RootTips.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLabel>

#include "app/presentation/PopoverHost.h"
#include "platform/Dispatch.h"

namespace app {
namespace {

constexpr char kTagProperty[] = "tag";

double tipSeconds() {
    // Started on the first call and kept from then on, so readings count from that call.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

}  // namespace

RootTips::RootTips(QWidget* host, Clock clock, After after)
    : host_(host),
      clock_(clock ? std::move(clock) : Clock(tipSeconds)),
      after_(after ? std::move(after) : After(platform::dispatchMainAfter)),
      self_(std::make_shared<RootTips*>(this)) {}

RootTips::~RootTips() {
    *self_ = nullptr;
    // A QPointer turns null when its object is destroyed, so a popover already gone is not deleted
    // twice.
    delete popover_.data();
}

int RootTips::tagForText(const QString& text) { return int(qHash(text)); }

QLabel* RootTips::createTipLabelForText(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(kFontPixelSize);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    // Must follow the font and the text, as it measures both. A text measuring 80 by 17 gives a
    // label of 90 by 32.
    label->adjustSize();
    label->resize(label->width() + kExtraWidth, label->height() + kExtraHeight);
    label->setProperty(kTagProperty, tagForText(text));
    return label;
}

// Shown, even while the root itself is not on screen.
bool RootTips::isShowing() const { return popover_ && !popover_->isHidden(); }

bool RootTips::shows(int tag) const {
    return isShowing() && label_ && label_->property(kTagProperty).toInt() == tag;
}

void RootTips::showTipText(const QString& text, QWidget* targetView, QRect targetFrame, int arrows,
                           double duration) {
    const int tag = tagForText(text);
    // Asking again for the tip that shows also leaves tipTime_ and its running timer as they were.
    if (shows(tag) || !host_) return;
    dismiss();
    QLabel* label = createTipLabelForText(text);
    auto* popover = new PopoverHost(host_);
    popover->setPopoverContentSize(label->size());
    popover->setContentViewController(label);
    popover->setPassthroughViews({host_.data()});
    // A tip only tells: a click where it lies reaches what lies under it.
    popover->setAttribute(Qt::WA_TransparentForMouseEvents);
    popover_ = popover;
    label_ = label;
    // The popover wants host coordinates. mapTo needs the host to be an ancestor of the target;
    // with no target, or the host itself, the frame is taken as already in them.
    const QRect frame =
        targetView && targetView != host_
            ? QRect(targetView->mapTo(host_.data(), targetFrame.topLeft()), targetFrame.size())
            : targetFrame;
    popover->presentPopoverFromRect(frame, arrows);
    popover->raise();
    tipTime_ = clock_();
    if (duration > 0)
        later(duration, [tag](RootTips& tips) {
            if (tips.shows(tag)) tips.dismiss();
        });
}

void RootTips::hideTipText(const QString& text) {
    if (!isShowing()) return;
    const double shown = clock_() - tipTime_;
    if (shown > kMinimumShowTime) {
        dismiss();
        return;
    }
    // Waits out the rest of the minimum: a tip shown for 0.2 s is hidden 0.3 s from now, unless
    // another has replaced it.
    later(kMinimumShowTime - shown, [tag = tagForText(text)](RootTips& tips) {
        if (tips.shows(tag)) tips.dismiss();
    });
}

void RootTips::dismiss() {
    if (popover_) {
        popover_->dismissPopover();
        // Deletion waits for the event loop, while clearing the pointers below makes isShowing
        // answer false at once.
        popover_->deleteLater();
    }
    popover_ = nullptr;
    label_ = nullptr;
}

void RootTips::later(double seconds, std::function<void(RootTips&)> work) {
    after_(seconds, [self = std::weak_ptr<RootTips*>(self_), work = std::move(work)] {
        if (auto tips = self.lock(); tips && *tips) work(**tips);
    });
}

}  // namespace app
