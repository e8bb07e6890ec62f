/*
 * Carries out the recognized gestures on the camera and the screens around the globe. Pinch and
 * pan read the camera's scale and offset, change them and write them back, using the base values
 * that their Began stored in lastScale_ and lastPanOffset_; a Changed without a Began would work
 * from stale ones. Taps and the long press turn a view point into a label, a pin or a coordinate
 * and hand the result to the host or to a camera animation. The recognizer's question about a
 * single tap is also what stops a moving globe.
 */
#include "app/gestures/GlobeGestures.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/HVPOIRenderer.h"
#include "model/PluviMapping.h"

namespace app {

namespace {

// Below this drift (points per second) in one direction the globe counts as still in it.
constexpr float kDiagonalDrift = 0.1f;

}  // namespace

// Both objects are held by reference and must outlive this one.
GlobeGestures::GlobeGestures(GlobeCameraControl& camera, GlobeGestureHost& host)
    : camera_(camera), host_(host) {}

bool GlobeGestures::isOnGlobe(GeoPoint coordinate) {
    // FLT_MAX is tested on its own because it is a finite number and would pass isfinite().
    return coordinate.longitude != FLT_MAX && std::isfinite(coordinate.longitude) &&
           std::isfinite(coordinate.latitude);
}

void GlobeGestures::followViewCentre() {
    if (!host_.isMaxiPickerShownOnPhone()) return;
    const ViewSize bounds = camera_.viewBounds();
    host_.setMaxiPickerCoord(
        camera_.geoCoordinateForViewLocation({bounds.width / 2.0f, bounds.height / 2.0f}));
}

void GlobeGestures::pinchAction(const PinchGesture& gesture) {
    if (gesture.state == GestureState::Began) {
        // The scale that comes with Began is not applied; the first Changed brings it in, as
        // scales are relative to the start of the pinch.
        lastScale_ = camera_.currentScale();
    } else if (gesture.state == GestureState::Changed) {
        const float previous = camera_.currentScale();
        float scale = std::min(lastScale_ * gesture.scale, camera_.maxScale());
        // Suppose the pinch began at 2 with a minimum of 1. A gesture scale of 0.25 asks for 0.5,
        // so the base becomes 1 / 0.25 = 4, and opening to 0.3 gives 1.2 at once instead of 0.6.
        // The negated test also catches NaN.
        if (!(scale >= camera_.minScale())) {
            // Re-based, so that pinching back out answers at once.
            if (gesture.scale > 0.0f) lastScale_ = camera_.minScale() / gesture.scale;
            scale = camera_.minScale();
        }
        camera_.setCurrentScale(scale);
        // The place under the fingers stays under them.
        const float k = (previous - scale) / (scale * previous);
        // k equals 1 / scale - 1 / previous, as offsets are in points divided by the scale. Going
        // from 1 to 2 at x = 100 gives k = -0.5 and moves the offset by -50. For y the distance is
        // taken from the bottom edge and the sign is reversed.
        const ViewPoint p = gesture.location;
        ViewPoint offset = camera_.currentOffset();
        offset.x += k * p.x;
        offset.y -= k * (camera_.viewBounds().height - p.y);
        camera_.setCurrentOffset(offset);
    }
    followViewCentre();
}

void GlobeGestures::panAction(const PanGesture& gesture) {
    const ViewPoint t = gesture.translation;
    switch (gesture.state) {
        case GestureState::Began:
            camera_.setPanVelocity({});
            // Taking the first translation as the base leaves out the slop: with Began at 12 and
            // Changed at 15, the globe moves by 3 points, which at scale 2 is an offset of 1.5.
            lastPanOffset_ = t;
            break;
        case GestureState::Changed: {
            const float scale = camera_.currentScale();
            ViewPoint offset = camera_.currentOffset();
            offset.x += (t.x - lastPanOffset_.x) / scale * camera_.scrollFactor3D();
            offset.y += (t.y - lastPanOffset_.y) / scale;
            camera_.setCurrentOffset(offset);
            lastPanOffset_ = t;
            break;
        }
        case GestureState::Ended:
            camera_.setPanVelocity(gesture.velocity);
            break;
        // The globe stays where the drag left it, without a fling, since Began cleared the
        // velocity.
        case GestureState::Cancelled:
            break;
    }
    followViewCentre();
}

void GlobeGestures::doubleTapAction(const TapGesture& gesture) {
    const GeoPoint place = camera_.geoCoordinateForViewLocation(gesture.location);
    const ViewRect view = camera_.viewRectGeoCoords();
    // The code below relies on a negative height: y is the upper edge and y + height the lower
    // one. A zero height would also break the division by it.
    if (!isOnGlobe(place) || !view.isFinite() || !(view.height < 0.0f)) return;
    float width = view.width / 2.0f, height = view.height / 2.0f;
    // Heights are negative: above -180 / maxScale the target would be closer than the
    // largest zoom allows.
    const float closest = -180.0f / camera_.maxScale();
    // With a maxScale of 18 the limit is -10. A view of 40 by -16 would halve to -8, so the height
    // becomes -10 and the width -10 * (40 / -16) = 25, which keeps the proportions.
    if (height > closest) {
        width = closest * (view.width / view.height);
        height = closest;
    }
    // Half the size is taken off the tapped place to centre it: latitude 50 with a height of -20
    // puts the upper edge at 60.
    camera_.startAnimationToViewRect(
        {place.longitude - width / 2.0f, place.latitude - height / 2.0f, width, height});
}

void GlobeGestures::doubleTouchTapAction(const TapGesture&) {
    const ViewRect v = camera_.viewRectGeoCoords();
    if (!v.isFinite()) return;
    // Doubles the view about its centre: x = 0 with width 40 becomes x = -20 with width 80, and
    // the middle stays at 20.
    camera_.startAnimationToViewRect(
        {v.x - v.width / 2.0f, v.y - v.height / 2.0f, 2.0f * v.width, 2.0f * v.height});
}

void GlobeGestures::singleTapAction(const TapGesture& gesture) {
    // A label wins over a webcam pin at the same point. Its position is in radians, while the
    // panel takes degrees.
    if (auto label = host_.favouriteLabelForPoint(gesture.location)) {
        host_.showMaxiPickerForPOITitle(QString::fromStdString(label->name),
                                        model::RadiansToDegrees(label->geoX),
                                        model::RadiansToDegrees(label->geoY), label->lid);
        return;
    }
    // A pin whose webcam cannot be found still uses up the tap, so neither the panel nor the bars
    // change.
    if (auto pin = host_.webCamPinForPoint(gesture.location)) {
        if (auto webcam = host_.getWebCamForId(*pin))
            host_.showMaxiPickerForPOITitle(QString(""), webcam->longitude, webcam->latitude,
                                            webcam->webcamId, true);
        return;
    }
    // Nothing under the tap: a panel showing a named point (or a webcam) closes first, and
    // only a tap with no titled point in the panel shows or hides the bars.
    if (!host_.currentPOITitle()) host_.toggleHUDBar();
    host_.dismissMaxiPickerAnimated(true);
}

void GlobeGestures::longPressAction(const LongPressGesture& gesture) {
    // The panel opens while the finger is still down; the later Ended or Cancelled changes
    // nothing.
    if (gesture.state != GestureState::Began) return;
    if (auto label = host_.favouriteLabelForPoint(gesture.location)) {
        host_.showMaxiPickerForPOITitle(QString::fromStdString(label->name),
                                        model::RadiansToDegrees(label->geoX),
                                        model::RadiansToDegrees(label->geoY), label->lid);
        return;
    }
    // Off the globe there is no point to ask about.
    const GeoPoint place = camera_.geoCoordinateForViewLocation(gesture.location);
    if (!isOnGlobe(place)) return;
    // No title and an id of 0 mark a bare point, unlike the empty title given for a webcam.
    host_.showMaxiPickerForPOITitle(std::nullopt, place.longitude, place.latitude, 0);
}

bool GlobeGestures::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
    GestureRecognizerKind recognizer, GestureRecognizerKind other) {
    return !isTapRecognizer(recognizer) && !isTapRecognizer(other);
}

bool GlobeGestures::gestureRecognizerShouldReceiveTouch(GestureRecognizerKind recognizer,
                                                        ViewPoint) {
    // The other recognizers get their yes without touching the camera, so the stop below hangs on
    // the single tap being asked about.
    if (recognizer != GestureRecognizerKind::SingleTap) return true;
    const ViewPoint v = camera_.panVelocity();
    // Both directions must move: a fling of (300, 0) is not drifting here, so a touch that stops
    // it can still be a single tap.
    const bool drifting = std::fabs(v.x) >= kDiagonalDrift && std::fabs(v.y) > kDiagonalDrift;
    const bool receive = !camera_.isViewRectAnimated() && !drifting;
    // The answer is worked out before the motion is cleared. Asked again for a second finger, this
    // would say yes, but the recognizer keeps the earlier refusal for the rest of the sequence.
    camera_.setPanVelocity({});
    camera_.setIsViewRectAnimated(false);
    return receive;
}

void GlobeGestures::touchesBegan(ViewPoint) { host_.notifyUserInteraction(); }

}  // namespace app
