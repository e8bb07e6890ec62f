#include "app/globe/GlobeCamera.h"

#include <algorithm>
#include <cmath>

#include "app/globe/CameraInput.h"
#include "app/globe/GlobeScreenLinks.h"
#include "app/globe/MapKeys.h"
#include "app/globe/MapViewController.h"
#include "app/scenes/PluviSceneManager.h"
#include "app/slider/HVSlider.h"

namespace app {

namespace {

// The fling keeps 0.9 of its speed per thirtieth of a second.
constexpr float kFlingDecay = 0.9f;
// The intermediate rectangle zooms out by this much per degree between the two centres, at
// least to half the view's size on each side (twice its size) and at most to three times.
constexpr float kZoomOutPerDegree = 0.03f;
constexpr float kMinZoomOut = 0.5f, kMaxZoomOut = 3.0f;

bool usable(const ViewRect& r) { return r.isFinite() && r.height != 0.0f; }

// An offset beyond a full turn either way, taken back by whole turns into [-turn, turn] (an
// offset of exactly a turn stays): one step for any finite offset, however far.
float wrappedOffset(float x, float turn) {
    if (!(turn > 0.0f) || !std::isfinite(x) || std::fabs(x) <= turn) return x;
    const float rest = std::fmod(x, turn);
    if (rest == 0.0f) return x > 0.0f ? turn : -turn;
    return rest;
}

}  // namespace

// MARK: set-up and saving

void GlobeCamera::loadFromDefaults(const platform::UserDefaults& d) {
    minScale_ = kMinScale;
    maxScale_ = kMaxScale;
    // A damaged settings file gives the first start's camera, not a view that cannot draw.
    const camerainput::SavedView view = camerainput::savedView(
        d.floatIfPresent(mapkeys::kMapZoomScale), d.floatIfPresent(mapkeys::kMapOffsetX),
        d.floatIfPresent(mapkeys::kMapOffsetY), d.floatIfPresent(mapkeys::kMapViewWidth),
        d.floatIfPresent(mapkeys::kMapViewHeight));
    currentScale_ = view.scale;
    currentOffset_ = view.offset;
    // The size it was saved at; a value of an older build has none and counts as saved at the
    // size of this start.
    savedViewSize_ = view.size;
    panVelocity_ = {};
    scrollFactor3D_ = 1.0f;
    isViewRectAnimated_ = false;
    pendingTarget_.reset();
    resetAfterViewRectAnimation_ = false;
    layersToEnableAfterViewRectAnimFinished_ = 0;
}

void GlobeCamera::saveToDefaults(platform::UserDefaults& d) const {
    d.setFloat(currentScale_, mapkeys::kMapZoomScale);
    d.setFloat(currentOffset_.x, mapkeys::kMapOffsetX);
    d.setFloat(currentOffset_.y, mapkeys::kMapOffsetY);
    // A loaded offset never shown is still in the terms of the size it came with.
    const ViewSize size = savedViewSize_.value_or(viewBounds_);
    if (std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0.0f &&
        size.height > 0.0f) {
        d.setFloat(size.width, mapkeys::kMapViewWidth);
        d.setFloat(size.height, mapkeys::kMapViewHeight);
    } else {
        d.removeObjectForKey(mapkeys::kMapViewWidth);
        d.removeObjectForKey(mapkeys::kMapViewHeight);
    }
}

void GlobeCamera::reloadViewForNewSize(float newWidth, float newHeight, float oldWidth,
                                       float oldHeight) {
    viewBounds_ = {newWidth, newHeight};
    // The loaded offset was never shown at the old size: it goes from its own.
    if (savedViewSize_) {
        convertSavedOffset(viewBounds_);
        return;
    }
    if (!(oldHeight > 0.0f)) return;
    convertOffset({oldWidth, oldHeight}, viewBounds_);
}

void GlobeCamera::convertOffset(ViewSize from, ViewSize to) {
    if (!(currentScale_ > 0.0f)) return;
    const float s = currentScale_;
    const float f = to.height / from.height;
    currentOffset_.x = f * (currentOffset_.x - from.width / (2 * s)) + to.width / (2 * s);
    currentOffset_.y = f * (currentOffset_.y + from.height / (2 * s)) - to.height / (2 * s);
}

void GlobeCamera::convertSavedOffset(ViewSize to) {
    if (!savedViewSize_ || !(to.width > 0.0f) || !(to.height > 0.0f)) return;
    const ViewSize from = *savedViewSize_;
    savedViewSize_.reset();
    convertOffset(from, to);
}

void GlobeCamera::setIsViewRectAnimated(bool animated) {
    isViewRectAnimated_ = animated;
    if (!animated) pendingTarget_.reset();
}

// MARK: the camera step

void GlobeCamera::updateOffsetsWithDeltaTime(float dt, int targetResX, int targetResY) {
    if (targetResX <= 0 || targetResY <= 0) return;
    if (!(dt >= 0.0f)) dt = 0.0f;
    const float W = float(targetResX), H = float(targetResY);
    convertSavedOffset({W, H});
    viewBounds_ = {W, H};
    const GlobeEngine* engine = screen_.earthController();
    const bool is3D = engine && engine->is3DEnabled();

    // 1. Vertical bounds, with the scale at the start of the step.
    const float s = currentScale_;
    const float lo = is3D ? -H / (2 * s) : -screen_.bottomBorderHeight() / s;
    const float up = is3D ? H - H / (2 * s) : H - (H - screen_.topBorderHeight()) / s;

    // 2. Panning sideways goes faster towards the poles of the globe, at most five times.
    if (is3D) {
        const float t = (currentOffset_.y - lo) / (up - lo);
        const float c = std::fabs(std::cos(float(M_PI) * (t - 0.5f)));
        scrollFactor3D_ = c < 0.2f ? 5.0f : 1.0f / c;
    } else {
        scrollFactor3D_ = 1.0f;
    }

    // 3. A transition frame.
    if (isViewRectAnimated_) stepTransition(dt, W, H);

    // 4. The fling, decaying by a factor per thirtieth of a second.
    currentOffset_.x += panVelocity_.x * dt / currentScale_ * scrollFactor3D_;
    currentOffset_.y += panVelocity_.y * dt / currentScale_;
    const float decay = std::pow(kFlingDecay, 30.0f * dt);
    bool stopped = false;
    for (float* v : {&panVelocity_.x, &panVelocity_.y}) {
        *v *= decay;
        if (*v != 0.0f && std::fabs(*v) < kRestSpeed) {
            *v = 0.0f;
            stopped = true;
        }
    }
    // 5. Come to rest: the point weather panel on a phone moves to the view's centre.
    if (stopped && std::fabs(panVelocity_.x) < kRestSpeed &&
        std::fabs(panVelocity_.y) < kRestSpeed) {
        GlobePickers& pickers = screen_.pickers();
        if (pickers.isMaxiPickerShownOnPhone())
            pickers.setMaxiPickerCoord(geoCoordinateForViewLocation({W / 2, H / 2}));
    }

    // 6. Elastic vertical bounds; a transition snaps to them.
    const float a = std::min(1.0f, 10.0f * dt);
    if (currentOffset_.y < lo)
        currentOffset_.y =
            isViewRectAnimated_ ? lo : currentOffset_.y + a * (lo - currentOffset_.y);
    else if (currentOffset_.y > up)
        currentOffset_.y =
            isViewRectAnimated_ ? up : currentOffset_.y + a * (up - currentOffset_.y);

    // 7. The smallest zoom: the globe inside the view, or the flat map between the bars.
    minScale_ =
        is3D ? kMinScale3D : (H - screen_.topBorderHeight() - screen_.bottomBorderHeight()) / H;

    // 8. Below it the zoom springs back about the view's horizontal centre.
    const float scale = currentScale_;
    if (scale < minScale_) {
        const float s1 = scale + a * (minScale_ - scale);
        currentOffset_.x += (W / 2) * (scale - s1) / (scale * s1);
        currentScale_ = s1;
    }

    // 9. An offset of twice the height is a full turn.
    currentOffset_.x = wrappedOffset(currentOffset_.x, 2 * H);

    // 10. The second screen shows the same place, unless it flies on its own.
    copyToMirrored(W, H);
}

void GlobeCamera::stepTransition(float dt, float W, float H) {
    const ViewRect view = viewRectGeoCoords();
    if (pendingTarget_) {
        // The engine has no view yet to start from: the transition waits for the first.
        if (!usable(view)) return;
        startTransitionFrom(view, *pendingTarget_);
    }
    PluviSceneManager* manager = screen_.sceneMgr().get();
    if (!manager) {
        isViewRectAnimated_ = false;
        return;
    }
    float progress = 0.0f;
    const ViewRect frame = manager->getUpdatedViewRect(dt, &progress, screen_.transitionFrameId());
    if (!usable(view) || !usable(frame)) return;

    const float s0 = currentScale_;
    const float ratio = view.height / frame.height;
    const float k = std::sqrt(ratio * ratio);
    float s1 = s0 * k;
    // A flight to the largest or the smallest zoom reaches it up to the rounding of the
    // engine's rectangle: that is the limit itself, and the flight goes on to its place.
    if (s1 > maxScale_ && s1 <= maxScale_ * (1.0f + kLimitRounding)) s1 = maxScale_;
    if (s1 < minScale_ && s1 >= minScale_ * (1.0f - kLimitRounding)) s1 = minScale_;
    if (!(s1 <= maxScale_) || !(s1 >= minScale_)) {
        // The limits end the transition; the place stays where it is in this frame.
        currentScale_ = s1 > maxScale_ ? maxScale_ : minScale_;
        isViewRectAnimated_ = false;
    } else {
        const float dx = wrappedLongitudeDelta(frame.centerX() - view.centerX());
        const float dy = frame.centerY() - view.centerY();
        // Degrees become offset units: a full turn (360 degrees) is twice the view's height.
        const float perDegree = H / 180.0f;
        currentOffset_.x -= dx * perDegree;
        currentOffset_.y += dy * perDegree;
        // The view's centre stays put through the zoom.
        const float z = (s0 - s1) / (s0 * s1);
        currentOffset_.x += z * W / 2;
        currentOffset_.y -= z * H / 2;
        currentScale_ = s1;
        if (progress > 0.99f && k > 0.99f && k < 1.01f && dx * dx + dy * dy < 0.01f)
            isViewRectAnimated_ = false;
    }
    if (progress > kLayerProgress) transitionPassedLayerPoint();
}

void GlobeCamera::transitionPassedLayerPoint() {
    if (const PluviSceneDataType mask = layersToEnableAfterViewRectAnimFinished_) {
        layersToEnableAfterViewRectAnimFinished_ = 0;
        screen_.layerSwitches().setLayersForPluviSceneDataType(mask);
    }
    if (resetAfterViewRectAnimation_) {
        resetAfterViewRectAnimation_ = false;
        if (screen_.isTimeIndexRunning())
            if (HVSlider* slider = screen_.timeSlider()) slider->setValue(0.0f);
        if (GlobeLayerPanel* panel = screen_.layerViewController()) panel->selectedDataChanged();
    }
}

void GlobeCamera::copyToMirrored(float W, float H) const {
    MapViewController* partner = screen_.mirrored();
    if (!partner) return;
    GlobeCamera& other = partner->camera();
    const ViewSize bounds = other.viewBounds();
    if (other.isViewRectAnimated() || !(bounds.height > 0.0f)) return;
    const float s = currentScale_;
    const float f = bounds.height / H;
    other.currentOffset_ = {f * (currentOffset_.x - W / (2 * s)) + bounds.width / (2 * s),
                            f * (currentOffset_.y + H / (2 * s)) - bounds.height / (2 * s)};
    other.currentScale_ = s;
    other.savedViewSize_.reset();  // its own saved offset is gone
}

// MARK: transitions

bool GlobeCamera::viewRectsIntersect(const ViewRect& a, const ViewRect& b) {
    const GeoRect other = b.toGeoRect();
    for (const float shift : {0.0f, 360.0f, -360.0f}) {
        const ViewRect moved{a.x + shift, a.y, a.width, a.height};
        if (!moved.toGeoRect().intersection(other).isNull()) return true;
    }
    return false;
}

ViewRect GlobeCamera::intermediateViewRect(const ViewRect& view, const ViewRect& target,
                                           float maxScale) {
    if (viewRectsIntersect(view, target)) return ViewRect::null();
    const float dx = wrappedLongitudeDelta(target.centerX() - view.centerX());
    const float dy = target.centerY() - view.centerY();
    const float zoomOut =
        std::clamp(kZoomOutPerDegree * std::sqrt(dx * dx + dy * dy), kMinZoomOut, kMaxZoomOut);
    float width = 2 * zoomOut * view.width, height = 2 * zoomOut * view.height;
    // Heights are negative: no closer than the largest zoom, no further than the whole map.
    const float closest = -180.0f / maxScale;
    const float limit = height > closest ? closest : height < -180.0f ? -180.0f : height;
    if (limit != height) {
        width *= limit / height;
        height = limit;
    }
    const float cx = view.centerX() + dx / 2, cy = view.centerY() + dy / 2;
    return {cx - width / 2, cy - height / 2, width, height};
}

void GlobeCamera::startAnimationToViewRect(const ViewRect& target) {
    screen_.forwardToMirrored(
        [&](MapViewController& partner) { partner.camera().startAnimationToViewRect(target); });
    // Nowhere to fly to: the view stays as it is.
    const std::optional<ViewRect> to = camerainput::viewRect(target, maxScale_);
    if (!to) return;
    const ViewRect view = viewRectGeoCoords();
    if (!usable(view)) {
        pendingTarget_ = *to;
        isViewRectAnimated_ = true;
        return;
    }
    startTransitionFrom(view, *to);
}

void GlobeCamera::startTransitionFrom(const ViewRect& view, const ViewRect& target) {
    pendingTarget_.reset();
    PluviSceneManager* manager = screen_.sceneMgr().get();
    if (!manager) return;
    manager->startSmoothViewTransitionFromViewRect(view, target,
                                                   intermediateViewRect(view, target, maxScale_));
    isViewRectAnimated_ = true;
}

void GlobeCamera::centerOnCoordinateLong(float longitude, float latitude, float p) {
    // A place off the globe is not flown to.
    const std::optional<GeoPoint> place = camerainput::place(longitude, latitude);
    if (!place) return;
    p = camerainput::partOfMaxScale(p);
    ViewRect view = viewRectGeoCoords();
    if (!usable(view)) {
        // Before the first frame: the whole height of the map in the view's shape.
        const float aspect =
            viewBounds_.height > 0.0f ? viewBounds_.width / viewBounds_.height : 2.0f;
        view = {0.0f, 0.0f, 180.0f * aspect, -180.0f};
    }
    float width = view.width, height = view.height;
    if (p > 0.0f) {
        height = -180.0f / (p * maxScale_);
        width = height * (view.width / view.height);
    }
    startAnimationToViewRect(
        {place->longitude - width / 2, place->latitude - height / 2, width, height});
}

void GlobeCamera::centerOnCoordinate(const std::optional<model::LocationCoordinate2D>& coordinate,
                                     float p) {
    const model::LocationCoordinate2D c = coordinate.value_or(model::LocationCoordinate2D{});
    centerOnCoordinateLong(float(c.longitude), float(c.latitude), p);
}

void GlobeCamera::sceneWithIndexWasSelected(int index) {
    const std::shared_ptr<PluviSceneManager>& manager = screen_.sceneMgr();
    if (!manager || index < 0 || size_t(index) >= manager->scenes().size()) return;
    const PluviScenePtr scene = manager->scenes()[size_t(index)];
    screen_.layerSwitches().setScene(*scene);
}

void GlobeCamera::sceneWithIndexWasSelectedMoveToRegionOnly(int index) {
    const std::shared_ptr<PluviSceneManager>& manager = screen_.sceneMgr();
    if (!manager || index < 0 || size_t(index) >= manager->scenes().size()) return;
    startAnimationToViewRect(manager->scenes()[size_t(index)]->viewRect());
}

// MARK: view points and places

float GlobeCamera::pointsPerPixel() const {
    const float scale = screen_.screenScale();
    return scale > 0.0f ? 1.0f / scale : 1.0f;
}

ViewRect GlobeCamera::viewRectGeoCoords() const {
    const GlobeEngine* engine = screen_.earthController();
    return engine ? ViewRect::fromGeoRect(engine->viewRectGeoCoords()) : ViewRect::null();
}

GeoPoint GlobeCamera::geoCoordinateForViewLocation(ViewPoint location) const {
    const GlobeEngine* engine = screen_.earthController();
    if (!engine) return {};
    const float scale = screen_.screenScale();
    const auto [longitude, latitude] =
        engine->geoCoordinatesForPoint(location.x * scale, location.y * scale);
    return {longitude, latitude};
}

bool GlobeCamera::isGeoCoordinateOnScreen(GeoPoint coordinate, ViewPoint* viewPoint,
                                          float* z) const {
    const GlobeEngine* engine = screen_.earthController();
    if (!engine) return false;
    const auto [x, y] =
        engine->screenCoordinatesForGeoCoord(coordinate.longitude, coordinate.latitude, z);
    const float toPoints = pointsPerPixel();
    const ViewPoint point{x * toPoints, y * toPoints};
    if (viewPoint) *viewPoint = point;
    return point.x >= 0.0f && point.x <= viewBounds_.width && point.y >= 0.0f &&
           point.y <= viewBounds_.height;
}

}  // namespace app
