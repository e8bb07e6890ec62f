#include "app/globe/CameraInput.h"

#include <algorithm>
#include <cmath>

#include "app/globe/GlobeCamera.h"

namespace app::camerainput {

namespace {

bool within(float value, float lo, float hi) { return value >= lo && value <= hi; }

}  // namespace

std::optional<double> longitude(double degrees) {
    if (!(std::fabs(degrees) <= kFarthestLongitude)) return std::nullopt;
    double wrapped = std::fmod(degrees + 180.0, 360.0);
    if (wrapped < 0.0) wrapped += 360.0;
    return wrapped - 180.0;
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
    const std::optional<double> east = longitude(cx);
    if (!east || !(std::fabs(cy) <= kFarthestCentreLatitude)) return std::nullopt;
    const double north = std::clamp(cy, -90.0, 90.0);
    // Heights are negative: no closer than the largest zoom, no further than the smallest.
    const double closest = maxScale > 0.0f ? -180.0 / double(maxScale) : -180.0;
    const double farthest = -180.0 / double(GlobeCamera::kMinScale3D);
    const double height = std::clamp(double(rect.height), farthest, closest);
    const double width = std::clamp(double(rect.width) * (height / double(rect.height)),
                                    -height / kLargestAspect, -height * kLargestAspect);
    return ViewRect{float(*east - width / 2.0), float(north - height / 2.0), float(width),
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
