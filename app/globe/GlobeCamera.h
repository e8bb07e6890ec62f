#pragma once
// The globe screen's camera: zoom scale, pan offset and inertia with their limits, read from
// the user defaults at set-up and saved when the app goes inactive. The frame loop hands the
// scale and offset to the engine every draw; gestures and view-rectangle transitions move them.
// A plain class: tests drive it without a view.
#include "platform/UserDefaults.h"

namespace app {

// A point or vector in view points.
struct MapPoint {
    float x = 0.0f, y = 0.0f;
    bool operator==(const MapPoint&) const = default;
};

class GlobeCamera {
public:
    static constexpr float kMinScale = 1.0f;
    static constexpr float kMaxScale = 64.0f;

    // Set-up: the limits, the scale and offset the user left ("mapZoomScale", 1 when absent;
    // "mapOffsetX" and "mapOffsetY", taken only as a pair), no motion.
    void loadFromDefaults(const platform::UserDefaults& defaults);
    // Going inactive: the scale and offset for the next start.
    void saveToDefaults(platform::UserDefaults& defaults) const;

    // Keeps the view's centre through a size change from (oldWidth, oldHeight) points.
    void reloadViewForNewSize(float newWidth, float newHeight, float oldWidth, float oldHeight);

    // Zoom: 1 shows the whole height of the map, up to `maxScale`.
    float currentScale() const { return currentScale_; }
    void setCurrentScale(float scale) { currentScale_ = scale; }
    // Pan offset in points at scale 1.
    MapPoint currentOffset() const { return currentOffset_; }
    void setCurrentOffset(MapPoint offset) { currentOffset_ = offset; }
    // Inertia in points per second.
    MapPoint panVelocity() const { return panVelocity_; }
    void setPanVelocity(MapPoint velocity) { panVelocity_ = velocity; }
    // The pan translation seen at the previous pan step.
    MapPoint lastPanOffset() const { return lastPanOffset_; }
    void setLastPanOffset(MapPoint offset) { lastPanOffset_ = offset; }
    // The scale when the pinch began, and before the current pinch step.
    float lastScale() const { return lastScale_; }
    void setLastScale(float scale) { lastScale_ = scale; }
    float previousFrameScale() const { return previousFrameScale_; }
    void setPreviousFrameScale(float scale) { previousFrameScale_ = scale; }
    float minScale() const { return minScale_; }
    void setMinScale(float scale) { minScale_ = scale; }
    float maxScale() const { return maxScale_; }
    void setMaxScale(float scale) { maxScale_ = scale; }
    // Horizontal pan factor of the 3-D globe; 1 in the flat view.
    float scrollFactor3D() const { return scrollFactor3D_; }
    void setScrollFactor3D(float factor) { scrollFactor3D_ = factor; }

private:
    float currentScale_ = 1.0f;
    MapPoint currentOffset_;
    MapPoint panVelocity_;
    MapPoint lastPanOffset_;
    float lastScale_ = 1.0f;
    float previousFrameScale_ = 1.0f;
    float minScale_ = kMinScale, maxScale_ = kMaxScale;
    float scrollFactor3D_ = 1.0f;
};

}  // namespace app
