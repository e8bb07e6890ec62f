#include "app/globe/GlobeCamera.h"

#include "app/globe/MapKeys.h"

namespace app {

void GlobeCamera::loadFromDefaults(const platform::UserDefaults& d) {
    minScale_ = kMinScale;
    maxScale_ = kMaxScale;
    currentScale_ = d.floatIfPresent(mapkeys::kMapZoomScale).value_or(1.0f);
    // Half an offset is no offset: both coordinates or none.
    const std::optional<float> x = d.floatIfPresent(mapkeys::kMapOffsetX);
    const std::optional<float> y = d.floatIfPresent(mapkeys::kMapOffsetY);
    currentOffset_ = x && y ? MapPoint{*x, *y} : MapPoint{};
    lastScale_ = currentScale_;
    previousFrameScale_ = currentScale_;
    panVelocity_ = {};
    lastPanOffset_ = {};
    scrollFactor3D_ = 1.0f;
}

void GlobeCamera::saveToDefaults(platform::UserDefaults& d) const {
    d.setFloat(currentScale_, mapkeys::kMapZoomScale);
    d.setFloat(currentOffset_.x, mapkeys::kMapOffsetX);
    d.setFloat(currentOffset_.y, mapkeys::kMapOffsetY);
}

void GlobeCamera::reloadViewForNewSize(float newWidth, float newHeight, float oldWidth,
                                       float oldHeight) {
    if (!(oldHeight > 0.0f) || !(currentScale_ > 0.0f)) return;
    const float s = currentScale_;
    const float f = newHeight / oldHeight;
    currentOffset_.x = f * (currentOffset_.x - oldWidth / (2 * s)) + newWidth / (2 * s);
    currentOffset_.y = f * (currentOffset_.y + oldHeight / (2 * s)) - newHeight / (2 * s);
}

}  // namespace app
