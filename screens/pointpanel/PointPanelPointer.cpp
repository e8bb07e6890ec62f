/*
 * Works out and draws the link between a panel and its point. setPoint and follow recompute the
 * shape from the panel's current frame, and paintEvent draws the stored result. follow must
 * therefore run again whenever the panel moves, shows or hides.
 */
#include "screens/pointpanel/PointPanelPointer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace screens {

namespace {
constexpr double kRingRadius = 9;
constexpr double kPointerHalfBase = 11, kPointerLength = 12;
// The pointer's base keeps this far from the panel's corners.
constexpr double kCornerRoom = 14;
}  // namespace

PointerShape pointPanelPointer(const QRect& panel, const QPointF& point) {
    PointerShape shape;
    shape.ring = point;
    shape.ringRadius = kRingRadius;
    // The true lower edge; QRect::bottom() would be one less.
    const double bottom = panel.y() + panel.height();
    // Under the panel, or so close below it that the pointer would cover the ring.
    if (point.y() - kRingRadius < bottom + kPointerLength) return shape;
    shape.visible = true;
    // The base centre stays 25 from either side, so a panel 320 wide at 0 allows 25 to 295. Under
    // 50 wide the limits cross, which std::clamp does not allow, and the middle is used.
    const double left = panel.x() + kCornerRoom + kPointerHalfBase;
    const double right = panel.x() + panel.width() - kCornerRoom - kPointerHalfBase;
    const double baseX =
        left <= right ? std::clamp(point.x(), left, right) : panel.x() + panel.width() / 2.0;
    // The tip leans towards the point.
    const QPointF base(baseX, bottom);
    const QPointF towards = point - base;
    const double distance = std::hypot(towards.x(), towards.y());
    // The early return guarantees a distance of at least 21, so the division holds. From base
    // (100, 200) to point (130, 240) the distance is 50 and the tip lies at (107.2, 209.6).
    const QPointF tip = base + towards * (kPointerLength / distance);
    shape.pointer = QPolygonF({QPointF(baseX - kPointerHalfBase, bottom), tip,
                               QPointF(baseX + kPointerHalfBase, bottom)});
    const QPointF ringEdge = point - towards * (kRingRadius / distance);
    // At exactly 21 the tip touches the ring and the lead stays null.
    if (distance > kPointerLength + kRingRadius) shape.lead = QLineF(tip, ringEdge);
    return shape;
}

// The widget is a sibling of the panel, as stackUnder requires, and keeps a reference to it, so
// the panel must outlive its use here.
PointPanelPointer::PointPanelPointer(QWidget& panel, QColor fill)
    : QWidget(panel.parentWidget()), panel_(panel), fill_(fill) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    follow();
}

void PointPanelPointer::setPoint(const QPointF& point) {
    point_ = point;
    follow();
}

void PointPanelPointer::follow() {
    // Filling the parent makes the parent's coordinates also the painter's, so the shape needs no
    // translation.
    if (QWidget* parent = parentWidget()) setGeometry(parent->rect());
    shape_ = pointPanelPointer(panel_.geometry(), point_);
    setVisible(panel_.isVisible());
    stackUnder(&panel_);
    update();
}

void PointPanelPointer::paintEvent(QPaintEvent*) {
    if (!shape_.visible) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawPolygon(shape_.pointer);
    // White with a dark edge: in sight on any colour of the globe.
    for (const auto& [colour, width] :
         {std::pair{QColor(0, 0, 0, 160), 4.0}, {QColor(Qt::white), 2.0}}) {
        QPen pen(colour, width);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Just the lead is dashed; the solid pen is put back for the ring.
        if (!shape_.lead.isNull()) {
            QPen dashed = pen;
            dashed.setDashPattern({2, 3});
            p.setPen(dashed);
            p.drawLine(shape_.lead);
            p.setPen(pen);
        }
        p.drawEllipse(shape_.ring, shape_.ringRadius, shape_.ringRadius);
    }
}

}  // namespace screens
