#include "app/globe/CameraInput.h"

#include <algorithm>
#include <cmath>

#include "app/globe/GlobeCamera.h"

namespace app::camerainput {

namespace {

bool within(float value, float lo, float hi) { return value >= lo && value <= hi; }

// Any finite longitude in [-180, 180), in one step.
double wrapped(double degrees) {
    double east = std::fmod(degrees + 180.0, 360.0);
    if (east < 0.0) east += 360.0;
    return east - 180.0;
}

}  // namespace

std::optional<double> longitude(double degrees) {
    if (!(std::fabs(degrees) <= kFarthestLongitude)) return std::nullopt;
    return wrapped(degrees);
}

std::optional<GeoPoint> place(double lon, double latitude) {
    const std::optional<double> east = longitude(lon);
    if (!east || !(std::fabs(latitude) <= 90.0)) return std::nullopt;
    return GeoPoint{float(*east), float(latitude)};
}

std::optional<ViewRect> viewRect(const ViewRect& rect, float maxScale) {
    if (!rect.isFinite() || !(rect.width > 0.0f) || !(rect.height < 0.0f)) return std::nullopt;
    // In double precision: the centre of two large floats may not fit in one.
    const double cx = double(rect.x) + double(rect.width) / 2.0;
    const double cy = double(rect.y) + double(rect.height) / 2.0;
    // A rectangle that reaches no nearer than the farthest longitude names no view.
    if (!(std::fabs(cx) <= kFarthestLongitude + double(rect.width) / 2.0) ||
        !(std::fabs(cy) <= kFarthestCentreLatitude))
        return std::nullopt;
    const double east = wrapped(cx);
    const double north = std::clamp(cy, -90.0, 90.0);
    // Heights are negative: no closer than the largest zoom, no further than the smallest.
    const double closest = maxScale > 0.0f ? -180.0 / double(maxScale) : -180.0;
    const double farthest = -180.0 / double(GlobeCamera::kMinScale3D);
    const double height = std::clamp(double(rect.height), farthest, closest);
    const double width = std::clamp(double(rect.width) * (height / double(rect.height)),
                                    -height / kLargestAspect, -height * kLargestAspect);
    return ViewRect{float(east - width / 2.0), float(north - height / 2.0), float(width),
                    float(height)};
}

float partOfMaxScale(float part) {
    if (!(part > 0.0f)) return 0.0f;
    return std::min(part, 1.0f);
}

SavedView savedView(std::optional<float> scale, std::optional<float> offsetX,
                    std::optional<float> offsetY, std::optional<float> width,
                    std::optional<float> height) {
    SavedView view;
    // A zoom that cannot be one is the first start's; one closer than the camera goes is its
    // closest.
    if (scale && std::isfinite(*scale) && *scale >= kSmallestSavedScale)
        view.scale = std::min(*scale, kLargestSavedScale);
    // Half an offset is no offset, and a size belongs to an offset.
    if (!offsetX || !offsetY) return view;
    float reach = kLargestViewSide;
    if (width && height && within(*width, kSmallestViewSide, kLargestViewSide) &&
        within(*height, kSmallestViewSide, kLargestViewSide)) {
        view.size = ViewSize{*width, *height};
        reach = std::max(*width, *height);
    }
    // An offset that names no place the camera could have left: the first start's view.
    const float farthest = kFarthestSavedOffset * reach;
    if (!within(*offsetX, -farthest, farthest) || !within(*offsetY, -farthest, farthest))
        return SavedView{};
    view.offset = {*offsetX, *offsetY};
    return view;
}

}  // namespace app::camerainput
