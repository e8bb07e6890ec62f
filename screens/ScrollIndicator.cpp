/*
 * Draws a thin scroll thumb over a scroll area and turns presses and drags on it into scroll bar
 * values. The area's own scroll bars hold the position: their signals repaint or re-place this
 * widget, and scrollTo() writes back to them, so no position is stored here. Two free functions do
 * the arithmetic, one from value to thumb and one from pointer to value. place() must run after
 * any change of area size, range, orientation or inset.
 */
#include "screens/ScrollIndicator.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace screens {

// The thumb takes the page's share of the content. With track 200, maximum 300 and page 100 the
// content is 400 and the length 50; value 150 is half way, so the thumb starts at 75 of the 150
// left over.
ScrollThumb scrollIndicatorThumb(int track, int value, int maximum, int page, int minimum) {
    if (track <= 0 || maximum <= 0 || page <= 0) return {};
    const double content = double(maximum) + page;
    // The lower bound is cut to the track, since std::clamp needs its low bound not above its high
    // one.
    const int length =
        std::clamp(int(std::lround(track * page / content)), std::min(minimum, track), track);
    const double share = std::clamp(double(value) / maximum, 0.0, 1.0);
    return {int(std::lround((track - length) * share)), length};
}

// The reverse of the above, with the thumb centred on the pointer: at 100 on that same track gives
// (100 - 25) / 150, or half, so value 150.
int scrollIndicatorValue(int track, int at, int maximum, int page, int minimum) {
    // The thumb's length does not depend on the value, so 0 will do.
    const ScrollThumb thumb = scrollIndicatorThumb(track, 0, maximum, page, minimum);
    const int room = track - thumb.length;
    if (room <= 0 || maximum <= 0) return 0;
    const double share = std::clamp((at - thumb.length / 2.0) / room, 0.0, 1.0);
    return int(std::lround(share * maximum));
}

ScrollIndicator::ScrollIndicator(QAbstractScrollArea& area, Qt::Orientation orientation)
    : QWidget(&area), area_(&area), areaObject_(&area), orientation_(orientation) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
    area.installEventFilter(this);
    // Both bars are connected, so setOrientation() needs no reconnecting. A new value only moves
    // the thumb, but a new range can also show or hide the indicator.
    for (QScrollBar* b : {area.horizontalScrollBar(), area.verticalScrollBar()}) {
        connect(b, &QScrollBar::valueChanged, this, [this] { update(); });
        connect(b, &QScrollBar::rangeChanged, this, [this] { place(); });
    }
    place();
}

void ScrollIndicator::setOrientation(Qt::Orientation orientation) {
    orientation_ = orientation;
    place();
}

void ScrollIndicator::setEndInset(int inset) {
    endInset_ = std::max(0, inset);
    place();
}

QScrollBar* ScrollIndicator::bar() const {
    if (!area_) return nullptr;
    return orientation_ == Qt::Vertical ? area_->verticalScrollBar() : area_->horizontalScrollBar();
}

int ScrollIndicator::track() const { return orientation_ == Qt::Vertical ? height() : width(); }

ScrollThumb ScrollIndicator::thumb() const {
    const QScrollBar* b = bar();
    if (!b) return {};
    // The bar's minimum is taken off because the arithmetic counts from 0; scrollTo() adds it
    // back.
    return scrollIndicatorThumb(track(), b->value() - b->minimum(), b->maximum() - b->minimum(),
                                b->pageStep());
}

void ScrollIndicator::place() {
    if (!area_) return;
    const QRect r = area_->rect();
    // At most a quarter comes off each end, so half the side is left: an inset of 16 on a side of
    // 40 becomes 10.
    const int inset =
        std::min(endInset_, (orientation_ == Qt::Vertical ? r.height() : r.width()) / 4);
    // QRect's right() and bottom() are the last pixel inside, hence the + 1 to lie flush with the
    // edge.
    if (orientation_ == Qt::Vertical)
        setGeometry(r.right() + 1 - kThickness, r.top() + inset, kThickness,
                    r.height() - 2 * inset);
    else
        setGeometry(r.left() + inset, r.bottom() + 1 - kThickness, r.width() - 2 * inset,
                    kThickness);
    const QScrollBar* b = bar();
    setVisible(b && b->maximum() > b->minimum());
    raise();
    update();
}

bool ScrollIndicator::eventFilter(QObject* watched, QEvent* event) {
    // The filter only watches and never consumes the event, so the area still handles its own
    // resize.
    if (watched == areaObject_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return QWidget::eventFilter(watched, event);
}

void ScrollIndicator::paintEvent(QPaintEvent*) {
    const ScrollThumb t = thumb();
    if (t.length <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const bool vertical = orientation_ == Qt::Vertical;
    // The track, faint, so the bar reads as one even where the thumb is short.
    const QRectF along = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = (vertical ? along.width() : along.height()) / 2;
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRoundedRect(along, radius, radius);
    // The thumb's start and length are in whole-widget coordinates, matching the pointer
    // positions; only its thickness follows the inset track.
    const QRectF thumb = vertical ? QRectF(along.x(), t.start, along.width(), t.length)
                                  : QRectF(t.start, along.y(), t.length, along.height());
    p.setBrush(QColor(255, 255, 255, 190));
    p.drawRoundedRect(thumb, radius, radius);
}

void ScrollIndicator::scrollTo(int along) {
    QScrollBar* b = bar();
    if (!b) return;
    b->setValue(b->minimum() +
                scrollIndicatorValue(track(), along, b->maximum() - b->minimum(), b->pageStep()));
}

void ScrollIndicator::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    scrollTo(orientation_ == Qt::Vertical ? at.y() : at.x());
    event->accept();
}

void ScrollIndicator::mouseMoveEvent(QMouseEvent* event) {
    // Only a drag with the left button held scrolls; other moves are left unhandled.
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint at = event->position().toPoint();
    scrollTo(orientation_ == Qt::Vertical ? at.y() : at.x());
    event->accept();
}

}  // namespace screens
