#pragma once
// A view rectangle: a geographic rectangle in degrees as the engine's view rectangle gives it,
// origin at the north-west corner (x the western longitude, y the northern latitude), width
// positive and height negative (it runs south). A height of -180 shows every latitude. Scenes
// keep it in single precision; the null rectangle (origin at infinity) stands for "none".
#include <cmath>
#include <limits>

#include "engine/GeoRect.h"

namespace app {

struct ViewRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    static ViewRect null() {
        const float inf = std::numeric_limits<float>::infinity();
        return {inf, inf, 0.0f, 0.0f};
    }
    bool isNull() const { return std::isinf(x) || std::isinf(y); }
    bool isFinite() const {
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) &&
               std::isfinite(height);
    }
    float centerX() const { return x + width / 2.0f; }
    float centerY() const { return y + height / 2.0f; }

    static ViewRect fromGeoRect(const GeoRect& r) {
        if (r.isNull()) return null();
        return {float(r.x), float(r.y), float(r.width), float(r.height)};
    }
    GeoRect toGeoRect() const {
        if (isNull()) return GeoRect::null();
        return {x, y, width, height};
    }

    bool operator==(const ViewRect&) const = default;
};

// A longitude difference brought into [-180, 180]: the short way round the date line, also
// from a centre more than a turn away (a wide view zoomed far out).
inline float wrappedLongitudeDelta(float dx) {
    if (dx >= -180.0f && dx <= 180.0f) return dx;
    return std::remainder(dx, 360.0f);
}

}  // namespace app
