#pragma once
// On a phone the point weather panel lies at the top of the screen, away from its point: a
// ring marks the point on the globe and a pointer from the panel's lower edge leads to it.
// The shape is a pure function of the panel's frame and the point, tested without widgets;
// PointPanelPointer draws it beside the panel.
#include <QLineF>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QWidget>

namespace screens {

struct PointerShape {
    bool visible = false;  // not while the point lies under the panel or just below it
    QPolygonF pointer;     // the triangle on the panel's lower edge, towards the point
    QLineF lead;           // from the triangle's tip to the ring's edge (may be empty)
    QPointF ring;          // the point's centre
    double ringRadius = 0;
};

PointerShape pointPanelPointer(const QRect& panel, const QPointF& point);

// Lies over the panel's parent, under the panel, and lets every press through.
class PointPanelPointer : public QWidget {
public:
    PointPanelPointer(QWidget& panel, QColor fill);

    // The panel's frame or the point moved (both in the parent's coordinates).
    void setPoint(const QPointF& point);
    const PointerShape& shape() const { return shape_; }
    void follow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget& panel_;
    QColor fill_;
    QPointF point_;
    PointerShape shape_;
};

}  // namespace screens
