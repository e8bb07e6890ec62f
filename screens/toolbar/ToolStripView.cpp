/*
 * Draws a strip of icon cells and keeps each cell's look in a ToolCellState. reloadData() builds
 * the cells, setCell() stores a new state in one of them and asks for a repaint, and
 * ToolCell::paintEvent() turns the state into pixels. The lookups by index accept any number and
 * answer an out-of-range one with a default state, a null widget or a null rectangle.
 */
#include "screens/toolbar/ToolStripView.h"

#include <QPainter>
#include <algorithm>

namespace screens {

class ToolCell : public StripCell {
public:
    using StripCell::StripCell;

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
        // The icon keeps 2 units clear of the plate on each side and is never enlarged. On a 60 by
        // 60 plate a 112-unit square icon gets 56 / 112 = 0.5, while a 32-unit one stays at 1.0.
        const double scale =
            std::min({1.0, (plate.width() - 4) / own.width(), (plate.height() - 4) / own.height()});
        QRectF icon(QPointF(0, 0), own * scale);
        icon.moveCenter(plate.center());
        p.drawImage(icon, state_.icon);
    }

private:
    ToolCellState state_;
};

ToolStripView::ToolStripView(QWidget* parent) : StripView(QSize(64, 64), parent) {
    setCentredAcross(true);
}

void ToolStripView::reloadData(int count) {
    // The old cells are destroyed here, so pointers from cell() and references from cellState() do
    // not outlive a reload.
    qDeleteAll(cells_);
    cells_.clear();
    for (int i = 0; i < count; ++i) {
        auto* cell = new ToolCell(*this, i, content());
        addCell(cell);
        cells_.push_back(cell);
    }
    relayout();
    scrollToFirstItem();
}

void ToolStripView::setCell(int index, const ToolCellState& state) {
    if (index >= 0 && index < count()) cells_[size_t(index)]->setState(state);
}

const ToolCellState& ToolStripView::cellState(int index) const {
    // Static, because the function returns a reference that must outlive the call.
    static const ToolCellState none;
    return index >= 0 && index < count() ? cells_[size_t(index)]->state() : none;
}

QWidget* ToolStripView::cell(int index) const {
    return index >= 0 && index < count() ? cells_[size_t(index)] : nullptr;
}

QRect ToolStripView::visibleCellRect(int index) const {
    const QWidget* c = cell(index);
    if (!c) return {};
    const QRect frame = frameOf(c);
    return frame.intersects(viewport()->geometry()) ? frame : QRect();
}

}  // namespace screens
