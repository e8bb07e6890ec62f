#pragma once
// The rules of the globe's six gestures and the answers to the recognizers: pinch and pan
// move the camera, taps fly it to a view rectangle or pick what lies under them, a long press
// asks for the weather of a point. The camera and the screens around the globe are reached
// through interfaces, so tests drive the rules with fakes and synthetic event sequences.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/gestures/GlobeCameraControl.h"
#include "app/gestures/GlobeGestureRecognizer.h"

class HVPOI;

namespace app {

// A webcam as the point weather panel needs it.
struct WebCamPlace {
    uint64_t webcamId = 0;
    double longitude = 0.0, latitude = 0.0;
};

// The globe screen's parts that taps and presses reach.
class GlobeGestureHost {
public:
    virtual ~GlobeGestureHost() = default;

    // The favourite label shown under a view point (its position in radians), if any.
    virtual std::shared_ptr<HVPOI> favouriteLabelForPoint(ViewPoint location) const = 0;
    // The id of the webcam pin under a view point, if any.
    virtual std::optional<uint64_t> webCamPinForPoint(ViewPoint location) const = 0;
    virtual std::optional<WebCamPlace> getWebCamForId(uint64_t webcamId) const = 0;

    // The point weather panel. A point without a title (nothing) differs from a webcam's
    // empty title.
    virtual void showMaxiPickerForPOITitle(const std::optional<QString>& title, double longitude,
                                           double latitude, uint64_t poiId,
                                           bool isWebcam = false) = 0;
    virtual void dismissMaxiPickerAnimated(bool animated) = 0;
    // The title of the point the panel shows; nothing when it shows none or a point without
    // a title.
    virtual std::optional<QString> currentPOITitle() const = 0;
    // The panel is shown on a phone, where it follows the view's centre while zooming and
    // panning.
    virtual bool isMaxiPickerShownOnPhone() const = 0;
    // Moves the shown panel to a place (and forgets its location).
    virtual void setMaxiPickerCoord(GeoPoint coordinate) = 0;

    // Shows or hides the bars around the globe.
    virtual void toggleHUDBar() = 0;
    // Tells the scene panel, which stops its slide show.
    virtual void notifyUserInteraction() = 0;
};

class GlobeGestures : public GlobeGestureTarget, public GlobeGestureDelegate {
public:
    GlobeGestures(GlobeCameraControl& camera, GlobeGestureHost& host);

    void pinchAction(const PinchGesture& gesture) override;
    void panAction(const PanGesture& gesture) override;
    void doubleTapAction(const TapGesture& gesture) override;
    void doubleTouchTapAction(const TapGesture& gesture) override;
    void singleTapAction(const TapGesture& gesture) override;
    void longPressAction(const LongPressGesture& gesture) override;

    // Pinch and pan run together; taps run with nothing.
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        GestureRecognizerKind recognizer, GestureRecognizerKind other) override;
    // Every touch stops the globe (fling and transition); it can become a single tap only when
    // the globe was neither in a transition nor drifting in both directions.
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizerKind recognizer,
                                             ViewPoint location) override;
    void touchesBegan(ViewPoint location) override;

private:
    // Whether a coordinate from the camera lies on the globe.
    static bool isOnGlobe(GeoPoint coordinate);
    void followViewCentre();

    GlobeCameraControl& camera_;
    GlobeGestureHost& host_;
    float lastScale_ = 1.0f;
    ViewPoint lastPanOffset_;
};

}  // namespace app
