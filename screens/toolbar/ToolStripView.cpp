#include "screens/toolbar/ToolStripView.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace screens {

class ToolCell : public QWidget {
public:
    ToolCell(ToolStripView& strip, int index, QWidget* parent)
        : QWidget(parent), strip_(strip), index_(index) {}

    const ToolCellState& state() const { return state_; }
    void setState(const ToolCellState& state) {
        state_ = state;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(state_.cellAlpha * state_.contentAlpha);
        const QRectF plate = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (state_.selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 46));
            p.drawRoundedRect(plate, 8, 8);
        }
        if (state_.icon.isNull()) return;
        // The icon at its own size when it fits, else scaled down into the plate.
        const QSizeF own = state_.icon.deviceIndependentSize();
        const double scale =
            std::min({1.0, (plate.width() - 4) / own.width(), (plate.height() - 4) / own.height()});
        QRectF icon(QPointF(0, 0), own * scale);
        icon.moveCenter(plate.center());
        p.drawImage(icon, state_.icon);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        pressAt_ = lastAt_ = event->globalPosition().toPoint();
        pressed_ = true;
        dragging_ = false;
        emit strip_.highlighted(index_);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = event->globalPosition().toPoint();
        const bool vertical = strip_.isVertical();
        if (pressed_) {
            const QPoint moved = at - pressAt_;
            if (std::abs(vertical ? moved.y() : moved.x()) < ToolStripView::kDragDistance) return;
            release();
            dragging_ = true;
        }
        if (!dragging_) return;
        const QPoint step = at - lastAt_;
        strip_.scrollBy(-(vertical ? step.y() : step.x()));
        lastAt_ = at;
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        dragging_ = false;
        if (!pressed_) return;
        release();
        if (rect().contains(event->position().toPoint())) emit strip_.tapped(index_);
    }

private:
    void release() {
        pressed_ = false;
        emit strip_.unhighlighted(index_);
    }

    ToolStripView& strip_;
    const int index_;
    ToolCellState state_;
    QPoint pressAt_, lastAt_;
    bool pressed_ = false, dragging_ = false;
};

ToolStripView::ToolStripView(QWidget* parent)
    : QScrollArea(parent),
      content_(new QWidget),
      layout_(new QBoxLayout(QBoxLayout::LeftToRight, content_)),
      fade_(new QGraphicsOpacityEffect(this)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_TranslucentBackground);
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    setWidget(content_);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The bar's own background shows through.
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    fade_->setOpacity(1.0);  // the effect's default dims everything
    setGraphicsEffect(fade_);
}

void ToolStripView::setVertical(bool vertical) {
    if (vertical == vertical_) return;
    vertical_ = vertical;
    layout_->setDirection(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // The cells stand in the middle across the strip, from its start along it.
    setAlignment(vertical ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
    relayout();
    updateFade();
}

void ToolStripView::relayout() {
    // At once: the root anchors popovers at the cells right after a turn.
    layout_->activate();
    content_->adjustSize();
}

void ToolStripView::setItemSize(QSize size) {
    itemSize_ = size;
    for (ToolCell* cell : cells_) cell->setFixedSize(size);
    relayout();
}

void ToolStripView::setSpacing(int spacing) {
    layout_->setSpacing(spacing);
    relayout();
}

void ToolStripView::setContentInsets(const QMargins& insets) {
    layout_->setContentsMargins(insets);
    relayout();
}

void ToolStripView::setFadeStops(const std::array<double, 4>& stops) {
    fadeStops_ = stops;
    updateFade();
}

void ToolStripView::updateFade() {
    const QRectF r = rect();
    QLinearGradient mask(r.topLeft(), vertical_ ? r.bottomLeft() : r.topRight());
    for (size_t i = 0; i < fadeStops_.size(); ++i)
        mask.setColorAt(fadeStops_[i], QColor(0, 0, 0, i == 0 || i == 3 ? 0 : 255));
    fade_->setOpacityMask(mask);
}

void ToolStripView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    updateFade();
}

void ToolStripView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    scrollBy(-(std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : delta.x()) / 4);
    event->accept();
}

void ToolStripView::scrollBy(int delta) {
    QScrollBar* bar = vertical_ ? verticalScrollBar() : horizontalScrollBar();
    bar->setValue(bar->value() + delta);
}

void ToolStripView::reloadData(int count) {
    qDeleteAll(cells_);
    cells_.clear();
    for (int i = 0; i < count; ++i) {
        auto* cell = new ToolCell(*this, i, content_);
        cell->setFixedSize(itemSize_);
        layout_->addWidget(cell);
        cells_.push_back(cell);
    }
    relayout();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void ToolStripView::setCell(int index, const ToolCellState& state) {
    if (QWidget* c = cell(index)) static_cast<ToolCell*>(c)->setState(state);
}

const ToolCellState& ToolStripView::cellState(int index) const {
    static const ToolCellState none;
    return cell(index) ? cells_[size_t(index)]->state() : none;
}

QWidget* ToolStripView::cell(int index) const {
    return index >= 0 && index < count() ? cells_[size_t(index)] : nullptr;
}

QRect ToolStripView::visibleCellRect(int index) const {
    const QWidget* c = cell(index);
    if (!c) return {};
    const QRect frame(c->mapTo(this, QPoint(0, 0)), c->size());
    return frame.intersects(viewport()->geometry()) ? frame : QRect();
}

}  // namespace screens
