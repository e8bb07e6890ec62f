/*
 * Shows a content widget in a drawn chrome, as a child of the host, and closes it after a click
 * elsewhere in the window. place() takes the frame from PopoverGeometry and keeps the result in
 * placed_, which paintEvent() draws from. Content, margins and size set while hidden are only
 * stored, and count at the next showing. eventFilter() serves two filters: one on the host, set in
 * the constructor, and one on the application, in place from presenting until dismissal.
 */
#include "app/presentation/PopoverHost.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace app {

PopoverHost::PopoverHost(QWidget* host) : QWidget(host), host_(host) {
    setAttribute(Qt::WA_TranslucentBackground);
    // An explicit hide keeps the popover from appearing along with the host when that is shown.
    hide();
    host->installEventFilter(this);
}

void PopoverHost::setContentViewController(QWidget* content) {
    // Without this return, setting the same widget again would delete it and then use it. A
    // different one replaces the old content, which is deleted at once.
    if (content_ == content) return;
    delete content_;
    content_ = content;
    if (content) {
        content->setParent(this);
        // setParent() hides a widget, so it has to be shown again.
        content->show();
    }
    if (isVisible()) place();
}

void PopoverHost::setUseCustomBackground(bool custom) {
    customBackground_ = custom;
    update();
}

void PopoverHost::setPassthroughViews(const QList<QWidget*>& views) {
    passthrough_.clear();
    for (QWidget* view : views) passthrough_.append(view);
}

void PopoverHost::setPopoverLayoutMargins(QMargins margins) {
    margins_ = margins;
    if (isVisible()) place();
}

void PopoverHost::setPopoverContentSize(QSize size) {
    contentSize_ = size;
    if (isVisible()) place();
}

void PopoverHost::presentPopoverFromRect(QRect rect, int arrows) {
    // While visible, a new anchor only moves the popover: showings_ stays as it is, so a close
    // already queued still applies.
    if (isVisible()) {
        if (rect == anchor_ && arrows == arrows_) return;
        anchor_ = rect;
        arrows_ = arrows;
        place();
        return;
    }
    anchor_ = rect;
    arrows_ = arrows;
    ++showings_;
    place();
    show();
    raise();
    // On the application, as a press may land on any widget, not just on the host.
    qApp->installEventFilter(this);
}

void PopoverHost::dismissPopover() {
    // Forgets a press still waiting for its release, which would otherwise close the next showing.
    // popoverDidDismissByUser is not emitted here, only by the click path in eventFilter().
    closesOnRelease_ = false;
    qApp->removeEventFilter(this);
    hide();
}

void PopoverHost::place() {
    if (!host_) return;
    // A set size wins if neither side is negative; otherwise the content's size hint counts,
    // raised to its minimum size.
    const QSize wanted = contentSize_.isValid() ? contentSize_
                         : content_ ? content_->sizeHint().expandedTo(content_->minimumSize())
                                    : QSize();
    const PopoverGeometry placed =
        PopoverGeometry::place(wanted, anchor_, host_->rect(), arrows_, margins_);
    // Compared before placed_ is overwritten. The arrow's position counts too: near an edge of the
    // host the arrow can move while the frame keeps its size.
    const bool reshaped = placed.frame.size() != placed_.frame.size() ||
                          placed.arrowDirection != placed_.arrowDirection ||
                          placed.arrowPosition != placed_.arrowPosition;
    placed_ = placed;
    setGeometry(placed_.frame);
    if (content_) content_->setGeometry(placed_.contentRect);
    // A move alone needs no new chrome.
    if (reshaped) update();
}

bool PopoverHost::isPassthrough(QPoint globalPosition) const {
    for (const QPointer<QWidget>& view : passthrough_)
        if (view && view->isVisible() &&
            QRect(view->mapToGlobal(QPoint(0, 0)), view->size()).contains(globalPosition))
            return true;
    return false;
}

bool PopoverHost::eventFilter(QObject* watched, QEvent* event) {
    // While shown, the host's events arrive through both filters. A second place() finds nothing
    // reshaped, and the release branch clears its flag first, so one click queues one close.
    if (watched == host_ && event->type() == QEvent::Resize && isVisible()) {
        place();
    } else if (isVisible() && event->type() == QEvent::MouseButtonPress &&
               watched->isWidgetType()) {
        // Where the press is, not which widget it reaches: an unhandled press travels up to
        // the host.
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        const bool inside = QRect(mapToGlobal(QPoint(0, 0)), size()).contains(at);
        // A press in another top-level window, such as a drop-down list opened from the content,
        // does not count as outside.
        if (host_ && static_cast<QWidget*>(watched)->window() == host_->window() && !inside &&
            !isPassthrough(at))
            closesOnRelease_ = true;
    } else if (closesOnRelease_ && event->type() == QEvent::MouseButtonRelease &&
               watched->isWidgetType()) {
        // The click acts where it lands, then closes the popover: once its release has been
        // handled, so that a click on the button that opened it (which closes it) or on
        // another (which replaces it) is not undone.
        // A showing anew that the click itself opened (its owner closed the popover and
        // presented it again for what was clicked) stays.
        closesOnRelease_ = false;
        QMetaObject::invokeMethod(
            this,
            [this, showing = showings_] {
                // If showing 3 was clicked away and the click's handler presented showing 4, the
                // numbers differ and the new one stays.
                if (!isVisible() || showings_ != showing) return;
                dismissPopover();
                emit popoverDidDismissByUser();
            },
            Qt::QueuedConnection);
    }
    // The base filter lets the event through, so the clicked widget still receives its press and
    // release.
    return QWidget::eventFilter(watched, event);
}

void PopoverHost::paintEvent(QPaintEvent*) {
    const PopoverGeometry& g = placed_;
    // Starts as the whole widget; the switch cuts the arrow's strip off the side the arrow is on.
    QRectF body = rect();
    const double arrow = PopoverGeometry::kArrowHeight;
    const double half = PopoverGeometry::kArrowHalfWidth;
    QPolygonF tip;
    const double at = g.arrowPosition;
    switch (g.arrowDirection) {
        case kPopoverArrowDirectionUp:
            body.setTop(arrow);
            // The base reaches one unit into the body so that the two shapes overlap. With the
            // arrow at 100 it runs from 88 to 112 at y 13, while the body starts at 12.
            tip << QPointF(at - half, arrow + 1) << QPointF(at, 0) << QPointF(at + half, arrow + 1);
            break;
        case kPopoverArrowDirectionDown:
            body.setBottom(height() - arrow);
            tip << QPointF(at - half, height() - arrow - 1) << QPointF(at, height())
                << QPointF(at + half, height() - arrow - 1);
            break;
        case kPopoverArrowDirectionLeft:
            body.setLeft(arrow);
            tip << QPointF(arrow + 1, at - half) << QPointF(0, at) << QPointF(arrow + 1, at + half);
            break;
        default:
            body.setRight(width() - arrow);
            tip << QPointF(width() - arrow - 1, at - half) << QPointF(width(), at)
                << QPointF(width() - arrow - 1, at + half);
            break;
    }
    QPainterPath chrome;
    chrome.addRoundedRect(body, PopoverGeometry::kCornerRadius, PopoverGeometry::kCornerRadius);
    QPainterPath arrowPath;
    arrowPath.addPolygon(tip);
    // One united path, so the outline does not run across the arrow's base.
    chrome = chrome.united(arrowPath);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (customBackground_) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(kCustomBackgroundGray, kCustomBackgroundGray, kCustomBackgroundGray,
                          kCustomBackgroundAlpha));
    } else {
        p.setPen(QPen(QColor(0, 0, 0, 60), 1));
        p.setBrush(QColor(247, 247, 247));
    }
    p.drawPath(chrome);
}

}  // namespace app
