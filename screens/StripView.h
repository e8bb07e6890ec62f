#pragma once
// What the panels' strips share: cells of one size in a scroll area whose box layout runs
// across (portrait) or down (landscape), faded out at both ends, scrolled by the wheel and by
// a drag along it. A cell (StripCell) turns a press into a highlight, a release on it into a
// tap and a move along the strip into a drag. The strips say what a cell shows.
#include <QMargins>
#include <QScrollArea>
#include <QSize>
#include <array>

class QBoxLayout;
class QGraphicsOpacityEffect;

namespace screens {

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

    // Pixels a press must travel along the strip to become a drag.
    static constexpr int kDragDistance = 8;

signals:
    void highlighted(int index);
    void unhighlighted(int index);
    void tapped(int index);

protected:
    // Where cells go; `addCell` gives one the item size and puts it after the others.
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
    QBoxLayout* layout_;
    QGraphicsOpacityEffect* fade_;
    QSize itemSize_;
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
