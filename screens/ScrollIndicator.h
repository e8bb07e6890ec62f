#pragma once
// A thin scroll bar along the edge of a strip or list whose content does not fit: it shows that
// more lies beyond the ends and where the view is, and a press or drag on it scrolls there. It
// shows only while the content overflows. The thumb's place is a pure function, tested
// without widgets.
#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
class QScrollBar;

namespace screens {

// The thumb along a track `track` long for a scroll bar at `value` of 0 to `maximum` that shows
// `page` of the content at once: its start and length (at least `minimum` long). No thumb
// (length 0) when nothing is out of sight.
struct ScrollThumb {
    int start = 0, length = 0;
};
ScrollThumb scrollIndicatorThumb(int track, int value, int maximum, int page, int minimum = 16);
// The value that puts the thumb's middle at `at` along the track.
int scrollIndicatorValue(int track, int at, int maximum, int page, int minimum = 16);

class ScrollIndicator : public QWidget {
    Q_OBJECT
public:
    // Lies inside `area`, along its right edge (vertical) or its bottom edge.
    ScrollIndicator(QAbstractScrollArea& area, Qt::Orientation orientation);

    void setOrientation(Qt::Orientation orientation);
    Qt::Orientation orientation() const { return orientation_; }
    // Room kept free at both ends of the track (the strip's faded ends).
    void setEndInset(int inset);
    ScrollThumb thumb() const;

    static constexpr int kThickness = 6;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QScrollBar* bar() const;
    int track() const;
    void scrollTo(int along);
    void place();

    QPointer<QAbstractScrollArea> area_;
    // The filter compares against this: while the area is being destroyed it
    // is only a QWidget, and reading area_ then would be a bad downcast.
    const QObject* areaObject_;
    Qt::Orientation orientation_;
    int endInset_ = 0;
};

}  // namespace screens
