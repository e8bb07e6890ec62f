/*
 * Arranges equal-sized cells as a grid inside a scroll area and turns mouse input on a cell into a
 * highlight, a tap or scrolling. Changes of item size, spacing, insets, direction or view size run
 * relayout, which takes the frames from stripGrid and sizes the content widget; the ranges of the
 * hidden scroll bars follow from that. A cell keeps the state of its press itself, but reports
 * through its strip's signals and scrolls through scrollAlong, so it needs a living strip.
 */
#include "screens/StripView.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "screens/ScrollIndicator.h"

namespace screens {

// Works in "along" and "across" terms so one computation serves both directions. Five 40x60 cells
// in a horizontal strip with spacing 8, no insets and 130 across give (130 + 8) / 68 = 2 lines, 3
// rows and a content of 136x128.
StripGrid stripGrid(int count, QSize item, int spacing, const QMargins& insets, bool vertical,
                    int across) {
    StripGrid grid;
    const int itemAcross = vertical ? item.width() : item.height();
    const int itemAlong = vertical ? item.height() : item.width();
    const int room =
        across - (vertical ? insets.left() + insets.right() : insets.top() + insets.bottom());
    // A row of n cells has only n - 1 gaps, so one spacing is added to the room before dividing.
    // The inner max prevents a division by zero, the outer one keeps a line when the room is too
    // small.
    grid.lines = std::max(1, (room + spacing) / std::max(1, itemAcross + spacing));
    count = std::max(0, count);
    // Fewer cells than fit shrink the content to the lines in use, which lets it be centred. The
    // count is raised to 1 here because lines is a divisor below.
    grid.lines = std::min(grid.lines, std::max(1, count));
    const int rows = (count + grid.lines - 1) / grid.lines;
    const int alongStart = vertical ? insets.top() : insets.left();
    const int acrossStart = vertical ? insets.left() : insets.top();
    for (int i = 0; i < count; ++i) {
        const int along = alongStart + (i / grid.lines) * (itemAlong + spacing);
        const int acrossAt = acrossStart + (i % grid.lines) * (itemAcross + spacing);
        grid.cells.push_back(vertical ? QRect(QPoint(acrossAt, along), item)
                                      : QRect(QPoint(along, acrossAt), item));
    }
    // The last row has no gap after it; the max stops an empty strip from getting a negative
    // length.
    const int alongLength = alongStart + std::max(0, rows * (itemAlong + spacing) - spacing) +
                            (vertical ? insets.bottom() : insets.right());
    const int acrossLength = acrossStart + grid.lines * (itemAcross + spacing) - spacing +
                             (vertical ? insets.right() : insets.bottom());
    grid.content = vertical ? QSize(acrossLength, alongLength) : QSize(alongLength, acrossLength);
    return grid;
}

StripView::StripView(QSize itemSize, QWidget* parent)
    : QScrollArea(parent),
      content_(new QWidget),
      fade_(new QGraphicsOpacityEffect(this)),
      itemSize_(itemSize) {
    setFrameShape(QFrame::NoFrame);
    // The bars are hidden but still hold range and value, which scrollAlong and overflows rely on.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // The scroll area takes ownership of content_, which was created without a parent.
    setWidget(content_);
    updateAlignment();
    // The panel's own background shows through (setting the widget made it fill its own).
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    fade_->setOpacity(1.0);  // the effect's default would dim the whole strip
    setGraphicsEffect(fade_);
    // Horizontal has to match the initial vertical_, because setVertical returns early when the
    // direction is unchanged.
    indicator_ = new ScrollIndicator(*this, Qt::Horizontal);
}

void StripView::setVertical(bool vertical) {
    if (vertical == vertical_) return;
    vertical_ = vertical;
    indicator_->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    updateAlignment();
    relayout();
    updateFade();
}

void StripView::setCentredAcross(bool centred) {
    centredAcross_ = centred;
    updateAlignment();
}

// Alignment shows only where the content is smaller than the viewport, so centring is requested
// across the strip and never along it.
void StripView::updateAlignment() {
    const Qt::Alignment along = Qt::AlignLeft | Qt::AlignTop;
    if (!centredAcross_)
        setAlignment(along);
    else
        setAlignment(vertical_ ? Qt::AlignHCenter | Qt::AlignTop
                               : Qt::AlignLeft | Qt::AlignVCenter);
}

void StripView::relayout() {
    // Cells deleted elsewhere leave null pointers; dropping them first closes the gaps and makes
    // the dereference below valid.
    std::erase_if(cells_, [](const QPointer<QWidget>& cell) { return cell.isNull(); });
    const QSize room = viewport()->size();
    const StripGrid grid = stripGrid(int(cells_.size()), itemSize_, spacing_, insets_, vertical_,
                                     vertical_ ? room.width() : room.height());
    for (size_t i = 0; i < cells_.size(); ++i) cells_[i]->setGeometry(grid.cells[i]);
    content_->setFixedSize(grid.content);
}

bool StripView::overflows() const {
    return horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0;
}

void StripView::setItemSize(QSize size) {
    // Kept for later addCell calls too; the null check is needed because deleted cells stay listed
    // until relayout runs.
    itemSize_ = size;
    for (QWidget* cell : cells_)
        if (cell) cell->setFixedSize(size);
    relayout();
}

void StripView::setSpacing(int spacing) {
    spacing_ = spacing;
    relayout();
}

// The indicator has one inset for both directions, so it gets the larger of left and top, at least
// 0.
void StripView::setContentInsets(const QMargins& insets) {
    if (insets_ == insets) return;
    insets_ = insets;
    // The indicator keeps clear of the faded ends.
    indicator_->setEndInset(std::max({insets.left(), insets.top(), 0}));
    relayout();
}

void StripView::setFadeStops(const std::array<double, 4>& stops) {
    fadeStops_ = stops;
    updateFade();
}

// The mask is tied to the strip's current rectangle and direction, so a resize, a turn or new
// stops must rebuild it. A second stop of 0.1 on a strip 400 long reaches full opacity 40 pixels
// in.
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

// Appends without placing: the new cell gets its frame, and the content its new size, at the next
// relayout. Qt parenting owns the cell, cells_ merely watches it.
void StripView::addCell(QWidget* cell) {
    cell->setParent(content_);
    cell->setFixedSize(itemSize_);
    // Changing the parent hides a widget, so it must be shown again.
    cell->show();
    cells_.emplace_back(cell);
}

QRect StripView::frameOf(const QWidget* cell) const {
    return QRect(cell->mapTo(this, QPoint(0, 0)), cell->size());
}

void StripView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // The lines across follow the room across.
    relayout();
    updateFade();
}

void StripView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // The larger axis wins, so a plain vertical wheel also moves a horizontal strip. A delta of
    // 120 scrolls 30 pixels towards the start.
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
    // The bar clamps the value to its range, so overshooting an end is harmless.
    bar->setValue(bar->value() + delta);
}

// MARK: cells

StripCell::StripCell(StripView& strip, int index, QWidget* parent)
    : QWidget(parent), strip_(strip), index_(index) {}

void StripCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Global positions are used because the cell itself moves under the pointer while the strip
    // scrolls.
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
    // A true answer means the subclass has already called release, so nothing more may be done
    // with this press.
    if (pressed_ && pressMoved(moved)) return;
    // Only travel along the strip counts; moving across it leaves the press a possible tap.
    if (pressed_ && std::abs(vertical ? moved.y() : moved.x()) >= StripView::kDragDistance) {
        release();
        dragging_ = true;
    }
    if (dragging_) {
        // The step runs from the previous move, not from the press: moves to 5 and then 9 pixels
        // scroll by 4.
        const QPoint step = at - lastAt_;
        strip_.scrollAlong(-(vertical ? step.y() : step.x()));
    }
    lastAt_ = at;
}

void StripCell::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    // A press that became a drag or a gesture has already been released, so it can't end as a tap.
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
