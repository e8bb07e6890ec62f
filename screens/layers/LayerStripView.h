#pragma once
// The strip of the layer panel: one cell per item (icon, title, the "!" badge, and in cells
// with options an options button) in a scroll area whose box layout runs across in portrait
// and down in landscape, faded out over 15 points at both ends. A press on a cell highlights
// it; a release on it is a tap; a swipe (up in portrait, left in landscape) asks for the
// item's options; a drag along the strip scrolls it. It only shows and reports; the rules are
// the panel model's.
#include <QImage>
#include <QRectF>
#include <QString>
#include <vector>

#include "screens/StripView.h"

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

class LayerStripView : public StripView {
    Q_OBJECT
public:
    explicit LayerStripView(QWidget* parent = nullptr);

    // A new set of `count` cells, showing the first.
    void reloadData(int count);
    int count() const { return int(cells_.size()); }
    void setCell(int index, const LayerCellState& state);
    const LayerCellState& cellState(int index) const;
    // The cell's frame in the strip's coordinates; null for an index without a cell.
    QRect cellRect(int index) const;
    QWidget* cell(int index) const;

    // Where a cell of `size` draws its icon, and its title under it.
    static QRectF iconRect(QSize size);
    static QRectF titleRect(QSize size);
    // The title's largest and smallest pixel sizes in a cell of `size`.
    static int titlePixelSize(QSize size);
    static int smallestTitlePixelSize(QSize size);

    // Pixels a press must travel across the strip to be a swipe.
    static constexpr int kSwipeDistance = 24;

signals:
    void swiped(int index);
    void optionsPressed(int index);

private:
    std::vector<LayerCell*> cells_;
};

}  // namespace screens
