#pragma once
// The tool bar's strip: one icon cell per item in a scroll area whose box layout runs across
// in portrait and down in landscape, faded out at both ends. A selected cell stands on a
// light plate; a cell's opacity is its content's (dimming) times its own (highlight). A press
// on a cell highlights it, a release on it is a tap, a drag along the strip scrolls it. It
// only shows and reports; the rules are the tool-bar model's.
#include <QImage>
#include <QMargins>
#include <QScrollArea>
#include <QSize>
#include <array>
#include <vector>

class QBoxLayout;
class QGraphicsOpacityEffect;

namespace screens {

class ToolCell;

struct ToolCellState {
    QImage icon;
    bool selected = false;
    double contentAlpha = 1.0;
    double cellAlpha = 1.0;
};

class ToolStripView : public QScrollArea {
    Q_OBJECT
public:
    explicit ToolStripView(QWidget* parent = nullptr);

    // Down (landscape) or across (portrait).
    void setVertical(bool vertical);
    bool isVertical() const { return vertical_; }
    void setItemSize(QSize size);
    void setSpacing(int spacing);
    void setContentInsets(const QMargins& insets);
    // Where the strip reaches full opacity and leaves it, as shares of its length.
    void setFadeStops(const std::array<double, 4>& stops);

    // A new set of `count` cells, scrolled to the first.
    void reloadData(int count);
    int count() const { return int(cells_.size()); }
    void setCell(int index, const ToolCellState& state);
    const ToolCellState& cellState(int index) const;
    QWidget* cell(int index) const;
    // The cell's frame in the strip's coordinates when any of it is in sight; null otherwise.
    QRect visibleCellRect(int index) const;

    // Pixels a press must travel along the strip to become a drag.
    static constexpr int kDragDistance = 8;

signals:
    void highlighted(int index);
    void unhighlighted(int index);
    void tapped(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The wheel scrolls along the strip, whichever way it runs.
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class ToolCell;
    void relayout();
    void updateFade();
    void scrollBy(int delta);

    QWidget* content_;
    QBoxLayout* layout_;
    QGraphicsOpacityEffect* fade_;
    std::vector<ToolCell*> cells_;
    QSize itemSize_{64, 64};
    bool vertical_ = false;
    std::array<double, 4> fadeStops_{0.0, 0.0, 1.0, 1.0};
};

}  // namespace screens
