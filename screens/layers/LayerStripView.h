#pragma once
// The strip of the layer panel: one cell per item (icon, title, the "!" badge, and in cells
// with options an options button) in a scroll area whose box layout runs across in portrait
// and down in landscape, faded out over 15 points at both ends. A press on a cell highlights
// it; a release on it is a tap; a swipe (up in portrait, left in landscape) asks for the
// item's options; a drag along the strip scrolls it. It only shows and reports; the rules are
// the panel model's.
#include <QImage>
#include <QMargins>
#include <QScrollArea>
#include <QSize>
#include <QString>
#include <array>
#include <vector>

class QBoxLayout;
class QGraphicsOpacityEffect;
class QToolButton;

namespace screens {

class LayerCell;

struct LayerCellState {
    QImage icon;
    QString title;
    bool badge = false;
    bool hasOptions = false;
    bool optionsShown = false;
    bool optionsSelected = false;
    QImage optionsImage;
};

class LayerStripView : public QScrollArea {
    Q_OBJECT
public:
    explicit LayerStripView(QWidget* parent = nullptr);

    // Across (portrait) or down (landscape).
    void setVertical(bool vertical);
    bool isVertical() const { return vertical_; }
    void setItemSize(QSize size);
    QSize itemSize() const { return itemSize_; }
    void setSpacing(int spacing);
    void setContentInsets(const QMargins& insets);
    // Where the strip reaches full opacity and leaves it, as shares of its length.
    void setFadeStops(const std::array<double, 4>& stops);

    // A new set of `count` cells, showing the first.
    void reloadData(int count);
    int count() const { return int(cells_.size()); }
    void setCell(int index, const LayerCellState& state);
    const LayerCellState& cellState(int index) const;
    // The cell's frame in the strip's coordinates; null for an index without a cell.
    QRect cellRect(int index) const;
    QWidget* cell(int index) const;
    void scrollToFirstItem();

    // Pixels a press must travel to be a swipe or a drag.
    static constexpr int kSwipeDistance = 24;
    static constexpr int kDragDistance = 8;

signals:
    void highlighted(int index);
    void unhighlighted(int index);
    void tapped(int index);
    void swiped(int index);
    void optionsPressed(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The wheel scrolls along the strip, whichever way it runs.
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class LayerCell;
    void updateFade();
    void relayout();
    void scrollBy(int delta);

    QWidget* content_;
    QBoxLayout* layout_;
    QGraphicsOpacityEffect* fade_;
    std::vector<LayerCell*> cells_;
    QSize itemSize_{80, 96};
    bool vertical_ = false;
    std::array<double, 4> fadeStops_{0.0, 0.0, 1.0, 1.0};
};

}  // namespace screens
