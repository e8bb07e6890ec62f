/*
 * Decides whether a point is inside a path or on its outline, using polygons and bounds worked out
 * when the path is built. The containment test runs from cheap to costly: bounds first, then Qt's
 * fill test, then a walk along the edges. Copies take over the prepared geometry, and the name
 * alone is guarded by a lock.
 */
#include "model/HVPath.h"

#include <algorithm>
#include <cmath>

namespace model {
namespace {

// Whether `p` lies on the segment a-b (within rounding of the path's coordinates).
bool onSegment(QPointF a, QPointF b, QPointF p) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // The cross product is 0 when the three points are in line; the tolerance grows with the
    // square of the longer side, as the product does. From (0,0) to (10,0), the point (12,0) also
    // gives 0 and is rejected only by the range check below.
    const double cross = dx * (p.y() - a.y()) - dy * (p.x() - a.x());
    const double scale = std::max({std::abs(dx), std::abs(dy), 1.0});
    if (std::abs(cross) > 1e-9 * scale * scale) return false;
    return p.x() >= std::min(a.x(), b.x()) - 1e-9 && p.x() <= std::max(a.x(), b.x()) + 1e-9 &&
           p.y() >= std::min(a.y(), b.y()) - 1e-9 && p.y() <= std::max(a.y(), b.y()) + 1e-9;
}

}  // namespace

HVPath::HVPath(const QPainterPath& path) : path_(path) { prepare(); }

HVPath::HVPath(float x, float y, float width, float height) {
    path_.addRect(QRectF(x, y, width, height));
    prepare();
}

HVPath::HVPath(const HVPath& other)
    : path_(other.path_), outline_(other.outline_), bounds_(other.bounds_), name_(other.name()) {}

HVPath& HVPath::operator=(const HVPath& other) {
    if (this != &other) {
        path_ = other.path_;
        outline_ = other.outline_;
        bounds_ = other.bounds_;
        // The two locks are taken one after the other, not nested, so two paths assigned to each
        // other at once cannot deadlock.
        setName(other.name());
    }
    return *this;
}

void HVPath::prepare() {
    path_.setFillRule(Qt::WindingFill);
    outline_ = path_.toSubpathPolygons();
    // The control points enclose every curve, so the early exit on these bounds loses no outline
    // point.
    bounds_ = path_.controlPointRect();
}

QString HVPath::name() const {
    std::lock_guard lock(nameMutex_);
    return name_;
}

void HVPath::setName(const QString& name) {
    std::lock_guard lock(nameMutex_);
    name_ = name;
}

bool HVPath::containsPoint(QPointF point) const {
    if (path_.isEmpty()) return false;
    if (point.x() < bounds_.left() || point.x() > bounds_.right() || point.y() < bounds_.top() ||
        point.y() > bounds_.bottom())
        return false;
    if (path_.contains(point)) return true;
    for (const QPolygonF& polygon : outline_) {
        for (qsizetype i = 0; i + 1 < polygon.size(); ++i)
            if (onSegment(polygon[i], polygon[i + 1], point)) return true;
        // An open subpath is closed by the fill, so its closing edge is outline as well.
        if (polygon.size() > 1 && onSegment(polygon.back(), polygon.front(), point)) return true;
    }
    return false;
}

}  // namespace model
