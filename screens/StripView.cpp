#include "screens/StripView.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace screens {

StripView::StripView(QSize itemSize, QWidget* parent)
    : QScrollArea(parent),
      content_(new QWidget),
      layout_(new QBoxLayout(QBoxLayout::LeftToRight, content_)),
      fade_(new QGraphicsOpacityEffect(this)),
      itemSize_(itemSize) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setAttribute(Qt::WA_TranslucentBackground);
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    layout_->setSpacing(8);
    setWidget(content_);
    updateAlignment();
    // The panel's own background shows through (setting the widget made it fill its own).
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    fade_->setOpacity(1.0);  // the effect's default would dim the whole strip
    setGraphicsEffect(fade_);
}

void StripView::setVertical(bool vertical) {
    if (vertical == vertical_) return;
    vertical_ = vertical;
    layout_->setDirection(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    updateAlignment();
    relayout();
    updateFade();
}

void StripView::setCentredAcross(bool centred) {
    centredAcross_ = centred;
    updateAlignment();
}

void StripView::updateAlignment() {
    const Qt::Alignment along = Qt::AlignLeft | Qt::AlignTop;
    if (!centredAcross_)
        setAlignment(along);
    else
        setAlignment(vertical_ ? Qt::AlignHCenter | Qt::AlignTop
                               : Qt::AlignLeft | Qt::AlignVCenter);
}

void StripView::relayout() {
    layout_->activate();
    content_->adjustSize();
}

void StripView::setItemSize(QSize size) {
    itemSize_ = size;
    for (int i = 0; i < layout_->count(); ++i)
        if (QWidget* cell = layout_->itemAt(i)->widget()) cell->setFixedSize(size);
    relayout();
}

void StripView::setSpacing(int spacing) {
    layout_->setSpacing(spacing);
    relayout();
}

void StripView::setContentInsets(const QMargins& insets) {
    if (layout_->contentsMargins() == insets) return;
    layout_->setContentsMargins(insets);
    relayout();
}

void StripView::setFadeStops(const std::array<double, 4>& stops) {
    fadeStops_ = stops;
    updateFade();
}

void StripView::updateFade() {
    const QRectF r = rect();
    QLinearGradient mask(r.topLeft(), vertical_ ? r.bottomLeft() : r.topRight());
    const QColor clear(0, 0, 0, 0), opaque(0, 0, 0, 255);
    mask.setColorAt(fadeStops_[0], clear);
    mask.setColorAt(fadeStops_[1], opaque);
    mask.setColorAt(fadeStops_[2], opaque);
    mask.setColorAt(fadeStops_[3], clear);
    fade_->setOpacityMask(mask);
}

void StripView::addCell(QWidget* cell) {
    cell->setFixedSize(itemSize_);
    layout_->addWidget(cell);
}

QRect StripView::frameOf(const QWidget* cell) const {
    return QRect(cell->mapTo(this, QPoint(0, 0)), cell->size());
}

void StripView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    updateFade();
}

void StripView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int steps = std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : delta.x();
    scrollAlong(-steps / 4);
    event->accept();
}

void StripView::scrollToFirstItem() {
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void StripView::scrollAlong(int delta) {
    QScrollBar* bar = vertical_ ? verticalScrollBar() : horizontalScrollBar();
    bar->setValue(bar->value() + delta);
}

// MARK: cells

StripCell::StripCell(StripView& strip, int index, QWidget* parent)
    : QWidget(parent), strip_(strip), index_(index) {}

void StripCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressAt_ = lastAt_ = event->globalPosition().toPoint();
    pressed_ = true;
    dragging_ = false;
    update();
    emit strip_.highlighted(index_);
}

void StripCell::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ && !dragging_) return;
    const QPoint at = event->globalPosition().toPoint();
    const QPoint moved = at - pressAt_;
    const bool vertical = strip_.isVertical();
    if (pressed_ && pressMoved(moved)) return;
    if (pressed_ && std::abs(vertical ? moved.y() : moved.x()) >= StripView::kDragDistance) {
        release();
        dragging_ = true;
    }
    if (dragging_) {
        const QPoint step = at - lastAt_;
        strip_.scrollAlong(-(vertical ? step.y() : step.x()));
    }
    lastAt_ = at;
}

void StripCell::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    if (!pressed_) return;
    release();
    if (rect().contains(event->position().toPoint())) emit strip_.tapped(index_);
}

void StripCell::release() {
    pressed_ = false;
    update();
    emit strip_.unhighlighted(index_);
}

}  // namespace screens
