/*
 * Paints the strip's layer items and turns clicks on their options buttons and swipes across them
 * into the strip's signals. reloadData makes the cells blank, then setCell hands each one the
 * state it keeps and paints from; a click or swipe changes none of that state, it only goes out
 * with the cell's index. Icon and title places are worked out from the cell's size alone, with a
 * height of 80 as the border between the roomy and the tight measures.
 */
#include "screens/layers/LayerStripView.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/presentation/LightOnDark.h"
#include "screens/FittedTitle.h"

namespace screens {

// One item: icon with its badge above the title; the options button at the top right.
class LayerCell : public StripCell {
public:
    LayerCell(LayerStripView& strip, int index, QWidget* parent)
        : StripCell(strip, index, parent), strip_(strip), options_(new QToolButton(this)) {
        options_->setAutoRaise(true);
        app::setLightOnDark(options_);
        options_->setCheckable(true);
        options_->setFocusPolicy(Qt::NoFocus);
        options_->hide();
        // A checkable button flips itself before clicked is sent; setting it back keeps it on the
        // last state received until setState brings another.
        QObject::connect(options_, &QToolButton::clicked, this, [this] {
            options_->setChecked(state_.optionsSelected);  // the model decides
            emit strip_.optionsPressed(this->index());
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
        // Set before anything is drawn, so a pressed cell dims icon, badge and title together.
        p.setOpacity(isPressed() ? 0.5 : 1.0);
        const QRectF icon = LayerStripView::iconRect(size());
        if (!state_.icon.isNull()) p.drawImage(icon, state_.icon);
        if (state_.badge) paintBadge(p, icon);
        const QRectF text = LayerStripView::titleRect(size());
        const FittedTitle fitted =
            fitTitle(state_.title, p.font(), LayerStripView::titlePixelSize(size()),
                     LayerStripView::smallestTitlePixelSize(size()), text.size().toSize());
        QFont font = p.font();
        font.setPixelSize(fitted.pixelSize);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, fitted.lines.join(u'\n'));
    }

    // The swipe leaves the strip towards the globe: up from a strip along the bottom, left
    // from one along the right edge.
    bool pressMoved(QPoint moved) override {
        const bool vertical = strip_.isVertical();
        const int along = vertical ? moved.y() : moved.x();
        // Towards the globe counts as positive: on a horizontal strip a move of (10, -40) gives
        // swipe 40 against 10 along. It has to outweigh the movement along the strip, so an exact
        // diagonal is no swipe.
        const int swipe = vertical ? -moved.x() : -moved.y();
        if (swipe < LayerStripView::kSwipeDistance || swipe <= std::abs(along)) return false;
        release();
        emit strip_.swiped(index());
        return true;
    }

private:
    void layoutOptions() {
        const int side = height() >= 80 ? 24 : 18;
        options_->setGeometry(width() - side, 0, side, side);
        options_->setIconSize(QSize(side - 4, side - 4));
    }

    // A red disc with a white "!" at the icon's top right.
    static void paintBadge(QPainter& p, const QRectF& icon) {
        // An icon 48 wide gets a disc of 18.24; at 30 wide the share would give 11.4, so the floor
        // of 14 applies.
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
    QToolButton* options_;
    LayerCellState state_;
};

QRectF LayerStripView::iconRect(QSize size) {
    // Room under the icon for a title of two lines.
    const double side = std::round(std::min(size.width() * 0.6, size.height() * 0.52));
    // In a cell of 80 by 96 the side is the smaller of 48 and 49.92, so the icon is 48 square at
    // (16, 8).
    return {(size.width() - side) / 2.0, size.height() >= 80 ? 8.0 : 3.0, side, side};
}

QRectF LayerStripView::titleRect(QSize size) {
    // For a cell of 80 by 96 the title starts at 8 + 48 + 2 = 58 and has 38 left below.
    const double top = iconRect(size).bottom() + 2;
    return {0, top, double(size.width()), size.height() - top};
}

int LayerStripView::titlePixelSize(QSize size) { return size.height() >= 80 ? 11 : 9; }

int LayerStripView::smallestTitlePixelSize(QSize size) { return size.height() >= 80 ? 9 : 7; }

LayerStripView::LayerStripView(QWidget* parent) : StripView(QSize(80, 96), parent) {}

void LayerStripView::reloadData(int count) {
    // Pointers from cell() and references from cellState() end here, and the new cells hold an
    // empty state until setCell fills them.
    for (LayerCell* cell : cells_) delete cell;
    cells_.clear();
    for (int i = 0; i < count; ++i) {
        auto* cell = new LayerCell(*this, i, content());
        addCell(cell);
        cells_.push_back(cell);
    }
    relayout();
    scrollToFirstItem();
}

void LayerStripView::setCell(int index, const LayerCellState& state) {
    if (index >= 0 && index < count()) cells_[size_t(index)]->setState(state);
}

const LayerCellState& LayerStripView::cellState(int index) const {
    // Static, so that the reference returned for an index out of range stays valid after the call.
    static const LayerCellState none;
    return index >= 0 && index < count() ? cells_[size_t(index)]->state() : none;
}

QRect LayerStripView::cellRect(int index) const {
    if (index < 0 || index >= count()) return {};
    return frameOf(cells_[size_t(index)]);
}

QWidget* LayerStripView::cell(int index) const {
    return index >= 0 && index < count() ? cells_[size_t(index)] : nullptr;
}

}  // namespace screens
