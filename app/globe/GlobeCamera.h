#pragma once
// The globe screen's camera: the zoom scale and the pan offset that the draw step hands to the
// engine every frame, the fling that carries a pan on, the limits and the elastic bounds that
// pull the view back, and animated transitions to a geographic view rectangle (the scene
// manager computes the rectangle of each frame; the camera follows it). It also converts
// between view points and places on the globe, and answers the gestures as their camera.
//
// A plain class, part of its globe screen (MapViewController): it reaches the engine, the
// scene manager, the layer switches and the mirrored partner through the screen. Tests drive
// it through a screen over a fake engine. Main thread only.
#include <optional>

#include "app/gestures/GestureEvents.h"
#include "app/gestures/GlobeCameraControl.h"
#include "app/scenes/PluviSceneDataType.h"
#include "app/scenes/ViewRect.h"
#include "model/Location.h"
#include "platform/UserDefaults.h"

namespace app {

class MapViewController;

// A point or vector in view points.
using MapPoint = ViewPoint;

class GlobeCamera : public GlobeCameraControl {
public:
    static constexpr float kMinScale = 1.0f;
    static constexpr float kMaxScale = 64.0f;
    // The smallest zoom of the 3-D globe (the globe shrinks inside the view).
    static constexpr float kMinScale3D = 0.2f;
    // A fling component below this speed (points per second) stops.
    static constexpr float kRestSpeed = 5.0f;
    // A transition's zoom this close past a limit (a share of it) is the limit, not past it.
    static constexpr float kLimitRounding = 1e-3f;
    // A transition applies the layers of its scene once it is this far.
    static constexpr float kLayerProgress = 0.8f;

    explicit GlobeCamera(MapViewController& screen) : screen_(screen) {}
    GlobeCamera(const GlobeCamera&) = delete;
    GlobeCamera& operator=(const GlobeCamera&) = delete;

    // Set-up: the limits, the scale and offset the user left ("mapZoomScale", 1 when absent;
    // "mapOffsetX" and "mapOffsetY", taken only as a pair), no motion, no transition. An
    // offset saved with the view's size ("mapViewWidth", "mapViewHeight") is converted to the
    // view's size when the camera first learns it (its first step or size change), so that the
    // same place is in the centre; one saved without a size counts as saved at that size. A
    // saved number out of range (CameraInput.h) gives the first start's camera.
    void loadFromDefaults(const platform::UserDefaults& defaults);
    // Going inactive: the scale and offset for the next start, with the view's size they
    // belong to (none known: the size keys are removed).
    void saveToDefaults(platform::UserDefaults& defaults) const;

    // Keeps the view's centre through a size change from (oldWidth, oldHeight) points; a
    // loaded offset not yet converted goes from its saved size to the new one.
    void reloadViewForNewSize(float newWidth, float newHeight, float oldWidth, float oldHeight);

    // The camera step of a frame of `deltaTime` seconds in a view of targetResX by targetResY
    // points: a transition frame, the fling, the elastic bounds, the minimum scale, the
    // horizontal wrap, and the camera handed to the mirrored partner.
    void updateOffsetsWithDeltaTime(float deltaTime, int targetResX, int targetResY);

    // Flies to `target` (forwarded to the mirrored partner first), through a zoomed-out
    // rectangle halfway when the view and the target do not overlap. Before the first frame
    // has a view the transition starts with it. The target goes through the camera's input
    // check (CameraInput.h): one that cannot be shown leaves the view as it is.
    void startAnimationToViewRect(const ViewRect& target) override;
    // Flies to a rectangle of the current view's size centred on a place in degrees; with
    // `partOfMaxScale` above 0 (at most 1) its height is 180 / (partOfMaxScale x maxScale)
    // degrees. A place off the globe is not flown to.
    void centerOnCoordinateLong(float longitude, float latitude, float partOfMaxScale);
    // The same for a position; none centres on (0, 0).
    void centerOnCoordinate(const std::optional<model::LocationCoordinate2D>& coordinate,
                            float partOfMaxScale);
    // The saved scene at `index` of the scene manager, applied with its layers, or only its
    // region; an index outside the list does nothing.
    void sceneWithIndexWasSelected(int index);
    void sceneWithIndexWasSelectedMoveToRegionOnly(int index);

    // The place in degrees under a view point (the largest float as longitude off the globe;
    // (0, 0) without an engine).
    GeoPoint geoCoordinateForViewLocation(ViewPoint location) const override;
    // Whether a place lies inside the view; its view point goes to `viewPoint` and the depth
    // (above 0 on the visible side of the globe) to `z` when asked for. False without an
    // engine.
    bool isGeoCoordinateOnScreen(GeoPoint coordinate, ViewPoint* viewPoint,
                                 float* z = nullptr) const;

    // The engine's view rectangle of the last frame (null before the first).
    ViewRect viewRectGeoCoords() const override;

    // Zoom: 1 shows the whole height of the map, up to `maxScale`.
    float currentScale() const override { return currentScale_; }
    void setCurrentScale(float scale) override { currentScale_ = scale; }
    // Pan offset in points at scale 1; 2 x the view height is a full turn of longitude.
    MapPoint currentOffset() const override { return currentOffset_; }
    void setCurrentOffset(MapPoint offset) override { currentOffset_ = offset; }
    // The fling, in points per second.
    MapPoint panVelocity() const override { return panVelocity_; }
    void setPanVelocity(MapPoint velocity) override { panVelocity_ = velocity; }
    float minScale() const override { return minScale_; }
    void setMinScale(float scale) { minScale_ = scale; }
    float maxScale() const override { return maxScale_; }
    void setMaxScale(float scale) { maxScale_ = scale; }
    // Horizontal pan factor of the 3-D globe (faster towards the poles); 1 on the flat map.
    float scrollFactor3D() const override { return scrollFactor3D_; }
    void setScrollFactor3D(float factor) { scrollFactor3D_ = factor; }
    // The view's size in points, as of the last camera step or size change.
    ViewSize viewBounds() const override { return viewBounds_; }
    void setViewBounds(ViewSize bounds) { viewBounds_ = bounds; }

    // A transition runs; clearing it ends the transition where it is.
    bool isViewRectAnimated() const override { return isViewRectAnimated_; }
    void setIsViewRectAnimated(bool animated) override;
    // A scene was applied: its end (past 80 %) restarts playback from the first hour and
    // tells the layer panel.
    bool resetAfterViewRectAnimation() const { return resetAfterViewRectAnimation_; }
    void setResetAfterViewRectAnimation(bool reset) { resetAfterViewRectAnimation_ = reset; }
    // The scene mask applied once the transition is past 80 % (0: none).
    PluviSceneDataType layersToEnableAfterViewRectAnimFinished() const {
        return layersToEnableAfterViewRectAnimFinished_;
    }
    void setLayersToEnableAfterViewRectAnimFinished(PluviSceneDataType mask) {
        layersToEnableAfterViewRectAnimFinished_ = mask;
    }

    // The rules on their own.
    // The zoomed-out rectangle a transition from `view` to `target` passes halfway, or the
    // null rectangle when the two overlap (also across the date line).
    static ViewRect intermediateViewRect(const ViewRect& view, const ViewRect& target,
                                         float maxScale);
    // The two rectangles overlap, also with the first moved a full turn either way.
    static bool viewRectsIntersect(const ViewRect& a, const ViewRect& b);

    // Past 80 % of a transition, or at once for a scene that does not fly: the scene's layers,
    // playback from the start, the layer panel told.
    void transitionPassedLayerPoint();

private:
    // Follows this frame's transition rectangle.
    void stepTransition(float dt, float viewWidth, float viewHeight);
    void startTransitionFrom(const ViewRect& view, const ViewRect& target);
    void copyToMirrored(float viewWidth, float viewHeight) const;
    float pointsPerPixel() const;
    // The offset, kept at the view's centre, from a view of `from` to one of `to` points.
    void convertOffset(ViewSize from, ViewSize to);
    // The loaded offset to the view's size, the first time the camera learns it.
    void convertSavedOffset(ViewSize to);

    MapViewController& screen_;
    float currentScale_ = 1.0f;
    MapPoint currentOffset_;
    MapPoint panVelocity_;
    float minScale_ = kMinScale, maxScale_ = kMaxScale;
    float scrollFactor3D_ = 1.0f;
    ViewSize viewBounds_;
    bool isViewRectAnimated_ = false;
    bool resetAfterViewRectAnimation_ = false;
    PluviSceneDataType layersToEnableAfterViewRectAnimFinished_ = 0;
    // A transition asked for before the engine had drawn a view to start from.
    std::optional<ViewRect> pendingTarget_;
    // The view's size the loaded offset was saved at, until the camera knows the view's own.
    std::optional<ViewSize> savedViewSize_;
};

}  // namespace app
