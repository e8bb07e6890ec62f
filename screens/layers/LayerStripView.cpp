#include "screens/layers/LayerStripView.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace screens {

// One item: icon with its badge above the title; the options button at the top right.
class LayerCell : public QWidget {
public:
    LayerCell(LayerStripView& strip, int index, QWidget* parent)
        : QWidget(parent), strip_(strip), index_(index), options_(new QToolButton(this)) {
        options_->setAutoRaise(true);
        options_->setCheckable(true);
        options_->setFocusPolicy(Qt::NoFocus);
        options_->hide();
        QObject::connect(options_, &QToolButton::clicked, this, [this] {
            options_->setChecked(state_.optionsSelected);  // the model decides
            emit strip_.optionsPressed(index_);
        });
        setAttribute(Qt::WA_Hover);
    }

    const LayerCellState& state() const { return state_; }
    void setState(const LayerCellState& state) {
        state_ = state;
        options_->setVisible(state.hasOptions && state.optionsShown);
        options_->setChecked(state.optionsSelected);
        options_->setIcon(QIcon(QPixmap::fromImage(state.optionsImage)));
        setToolTip(state.title);
        layoutOptions();
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutOptions(); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(pressed_ ? 0.5 : 1.0);
        const QRectF icon = iconRect();
        if (!state_.icon.isNull()) p.drawImage(icon, state_.icon);
        if (state_.badge) paintBadge(p, icon);
        QFont font = p.font();
        font.setPixelSize(height() >= 80 ? 11 : 9);
        p.setFont(font);
        p.setPen(Qt::white);
        const QRectF text(0, icon.bottom() + 2, width(), height() - icon.bottom() - 2);
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetrics(font).elidedText(state_.title, Qt::ElideRight, width()));
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        pressAt_ = lastAt_ = event->globalPosition().toPoint();
        pressed_ = true;
        dragging_ = false;
        update();
        emit strip_.highlighted(index_);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressed_ && !dragging_) return;
        const QPoint at = event->globalPosition().toPoint();
        const QPoint moved = at - pressAt_;
        const bool vertical = strip_.isVertical();
        const int along = vertical ? moved.y() : moved.x();
        // The swipe leaves the strip towards the globe: up from a strip along the bottom,
        // left from one along the right edge.
        const int swipe = vertical ? -moved.x() : -moved.y();
        if (pressed_ && swipe >= LayerStripView::kSwipeDistance && swipe > std::abs(along)) {
            release();
            emit strip_.swiped(index_);
            return;
        }
        if (pressed_ && std::abs(along) >= LayerStripView::kDragDistance) {
            release();
            dragging_ = true;
        }
        if (dragging_) {
            const QPoint step = at - lastAt_;
            strip_.scrollBy(-(vertical ? step.y() : step.x()));
        }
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
        update();
        emit strip_.unhighlighted(index_);
    }

    QRectF iconRect() const {
        const double side = std::round(std::min(width() * 0.6, height() * 0.58));
        return {(width() - side) / 2.0, height() >= 80 ? 8.0 : 3.0, side, side};
    }

    void layoutOptions() {
        const int side = height() >= 80 ? 24 : 18;
        options_->setGeometry(width() - side, 0, side, side);
        options_->setIconSize(QSize(side - 4, side - 4));
    }

    // A red disc with a white "!" at the icon's top right.
    static void paintBadge(QPainter& p, const QRectF& icon) {
        const double d = std::max(14.0, icon.width() * 0.38);
        const QRectF disc(icon.right() - d, icon.top(), d, d);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(QColor(220, 30, 30));
        p.drawEllipse(disc);
        QFont font = p.font();
        font.setPixelSize(int(d * 0.75));
        font.setBold(true);
        p.setFont(font);
        p.drawText(disc, Qt::AlignCenter, QStringLiteral("!"));
    }

    LayerStripView& strip_;
    const int index_;
    QToolButton* options_;
    LayerCellState state_;
    QPoint pressAt_, lastAt_;
    bool pressed_ = false, dragging_ = false;
};

LayerStripView::LayerStripView(QWidget* parent)
    : QScrollArea(parent),
      content_(new QWidget),
      layout_(new QBoxLayout(QBoxLayout::LeftToRight, content_)),
      fade_(new QGraphicsOpacityEffect(this)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setAttribute(Qt::WA_TranslucentBackground);
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    layout_->setSpacing(8);
    setWidget(content_);
    // The panel's own background shows through (setting the widget made it fill its own).
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    fade_->setOpacity(1.0);
    setGraphicsEffect(fade_);
}

void LayerStripView::setVertical(bool vertical) {
    if (vertical == vertical_) return;
    vertical_ = vertical;
    layout_->setDirection(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    relayout();
    updateFade();
}

void LayerStripView::relayout() {
    // At once: the root anchors popovers at the cells right after a turn.
    layout_->activate();
    content_->adjustSize();
}

void LayerStripView::setItemSize(QSize size) {
    itemSize_ = size;
    for (LayerCell* cell : cells_) cell->setFixedSize(size);
    relayout();
}

void LayerStripView::setSpacing(int spacing) { layout_->setSpacing(spacing); }

void LayerStripView::setContentInsets(const QMargins& insets) {
    if (layout_->contentsMargins() == insets) return;
    layout_->setContentsMargins(insets);
    relayout();
}

void LayerStripView::setFadeStops(const std::array<double, 4>& stops) {
    fadeStops_ = stops;
    updateFade();
}

void LayerStripView::updateFade() {
    const QRectF r = rect();
    QLinearGradient mask(r.topLeft(), vertical_ ? r.bottomLeft() : r.topRight());
    const QColor clear(0, 0, 0, 0), opaque(0, 0, 0, 255);
    mask.setColorAt(fadeStops_[0], clear);
    mask.setColorAt(fadeStops_[1], opaque);
    mask.setColorAt(fadeStops_[2], opaque);
    mask.setColorAt(fadeStops_[3], clear);
    fade_->setOpacityMask(mask);
}

void LayerStripView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    updateFade();
}

void LayerStripView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int steps = std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : delta.x();
    scrollBy(-steps / 4);
    event->accept();
}

void LayerStripView::reloadData(int count) {
    for (LayerCell* cell : cells_) delete cell;
    cells_.clear();
    for (int i = 0; i < count; ++i) {
        auto* cell = new LayerCell(*this, i, content_);
        cell->setFixedSize(itemSize_);
        layout_->addWidget(cell);
        cells_.push_back(cell);
    }
    relayout();
    scrollToFirstItem();
}

void LayerStripView::setCell(int index, const LayerCellState& state) {
    if (index >= 0 && index < count()) cells_[size_t(index)]->setState(state);
}

const LayerCellState& LayerStripView::cellState(int index) const {
    static const LayerCellState none;
    return index >= 0 && index < count() ? cells_[size_t(index)]->state() : none;
}

QRect LayerStripView::cellRect(int index) const {
    if (index < 0 || index >= count()) return {};
    const LayerCell* cell = cells_[size_t(index)];
    return QRect(cell->mapTo(this, QPoint(0, 0)), cell->size());
}

QWidget* LayerStripView::cell(int index) const {
    return index >= 0 && index < count() ? cells_[size_t(index)] : nullptr;
}

void LayerStripView::scrollToFirstItem() {
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void LayerStripView::scrollBy(int delta) {
    QScrollBar* bar = vertical_ ? verticalScrollBar() : horizontalScrollBar();
    bar->setValue(bar->value() + delta);
}

}  // namespace screens
