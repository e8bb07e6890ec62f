#pragma once
// A geographic rectangle in degrees: x the western longitude, y the northern latitude, the
// height negative (southward). Rectangles compare and intersect like the platform's: the null
// rectangle (origin at infinity) stands for "none".
#include <algorithm>
#include <cmath>
#include <limits>

struct GeoRect {
    double x = 0, y = 0, width = 0, height = 0;

    static GeoRect null() {
        const double inf = std::numeric_limits<double>::infinity();
        return {inf, inf, 0, 0};
    }
    bool isNull() const { return std::isinf(x) || std::isinf(y); }
    double minX() const { return std::min(x, x + width); }
    double maxX() const { return std::max(x, x + width); }
    double minY() const { return std::min(y, y + height); }
    double maxY() const { return std::max(y, y + height); }
    double area() const { return std::fabs(width * height); }

    // The common part, with positive size; null when the two do not overlap.
    GeoRect intersection(const GeoRect& o) const {
        if (isNull() || o.isNull()) return null();
        const double x0 = std::max(minX(), o.minX()), x1 = std::min(maxX(), o.maxX());
        const double y0 = std::max(minY(), o.minY()), y1 = std::min(maxY(), o.maxY());
        if (!(x0 < x1) || !(y0 < y1)) return null();
        return {x0, y0, x1 - x0, y1 - y0};
    }
};
