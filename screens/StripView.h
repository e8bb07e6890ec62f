#pragma once
// What the panels' strips share: cells of one size in a scroll area that runs across
// (portrait) or down (landscape), faded out at both ends, scrolled by the wheel, by a drag along
// it and by its scroll indicator, which shows while the cells do not all fit. Like a flow
// layout, cells fill as many lines across the strip as fit before the next line along it. A
// cell (StripCell) turns a press into a highlight, a release on it into a tap and a move along
// the strip into a drag. The strips say what a cell shows.
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QSize>
#include <array>
#include <vector>

class QGraphicsOpacityEffect;

namespace screens {

class ScrollIndicator;

// The cells' frames in the strip's content, and the content's size: `count` cells of `item`
// with `spacing` between them and `insets` around them, in as many lines across as `across`
// (the strip's room across, insets included) holds, at least one.
struct StripGrid {
    std::vector<QRect> cells;
    QSize content;
    int lines = 1;
};
StripGrid stripGrid(int count, QSize item, int spacing, const QMargins& insets, bool vertical,
                    int across);

class StripView : public QScrollArea {
    Q_OBJECT
public:
    explicit StripView(QSize itemSize, QWidget* parent = nullptr);

    // Down (landscape) or across (portrait).
    void setVertical(bool vertical);
    bool isVertical() const { return vertical_; }
    // Cells in the middle across the strip (else at its top or left edge).
    void setCentredAcross(bool centred);
    void setItemSize(QSize size);
    QSize itemSize() const { return itemSize_; }
    void setSpacing(int spacing);
    void setContentInsets(const QMargins& insets);
    // Where the strip reaches full opacity and leaves it, as shares of its length.
    void setFadeStops(const std::array<double, 4>& stops);
    void scrollToFirstItem();
    // Scrolls along the strip by `delta` pixels.
    void scrollAlong(int delta);
    // Whether some cell lies (partly) out of sight, and the indicator that then shows.
    bool overflows() const;
    ScrollIndicator* scrollIndicator() const { return indicator_; }

    // Pixels a press must travel along the strip to become a drag.
    static constexpr int kDragDistance = 8;

signals:
    void highlighted(int index);
    void unhighlighted(int index);
    void tapped(int index);

protected:
    // Where cells go; `addCell` gives one the item size and puts it after the others (a cell
    // deleted leaves the strip).
    QWidget* content() const { return content_; }
    void addCell(QWidget* cell);
    // Lays the cells out at once: the root anchors popovers at them right after a turn.
    void relayout();
    // The cell's frame in the strip's coordinates.
    QRect frameOf(const QWidget* cell) const;

    void resizeEvent(QResizeEvent* event) override;
    // The wheel scrolls along the strip, whichever way it runs.
    void wheelEvent(QWheelEvent* event) override;

private:
    void updateAlignment();
    void updateFade();

    QWidget* content_;
    std::vector<QPointer<QWidget>> cells_;
    QGraphicsOpacityEffect* fade_;
    ScrollIndicator* indicator_ = nullptr;
    QSize itemSize_;
    QMargins insets_;
    int spacing_ = 8;
    bool vertical_ = false;
    bool centredAcross_ = false;
    std::array<double, 4> fadeStops_{0.0, 0.0, 1.0, 1.0};
};

// One cell of a strip; the strip's content holds it.
class StripCell : public QWidget {
public:
    StripCell(StripView& strip, int index, QWidget* parent);

    int index() const { return index_; }

protected:
    StripView& strip() const { return strip_; }
    bool isPressed() const { return pressed_; }
    // The press moved by `moved` without having become a drag: answers whether the cell took
    // it as a gesture of its own (having ended the press).
    virtual bool pressMoved(QPoint moved) { return false; }
    // Ends the press: the cell is no longer highlighted.
    void release();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    StripView& strip_;
    const int index_;
    QPoint pressAt_, lastAt_;
    bool pressed_ = false, dragging_ = false;
};

}  // namespace screens
