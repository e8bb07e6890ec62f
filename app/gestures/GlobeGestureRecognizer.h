#pragma once
// Turns the globe widget's mouse, wheel and touch events into the globe's six gestures:
//   drag (one or more fingers, or the left button)  -> pan, with the release velocity
//   two fingers apart or together, a wheel turn     -> pinch about the fingers or the pointer
//   two taps (or clicks) within the double-click time -> double tap
//   a tap with two fingers, or a right click        -> two-finger tap
//   a tap (or click) that waits out the double-click time -> single tap
//   a press held still                              -> long press
// The delegate decides which recognizer may take a touch and which may run together, as the
// platform's gesture delegate does. Taps never run with another gesture: any movement, a long
// press or a second finger makes them fail.
//
// Nothing here reads a clock: events carry their times, and advanceTo() lets the deadlines
// pass (the widget calls it from a timer set to nextDeadline()), so tests play sequences.
//
// A busy event loop delivers input late: the deadline of a long press may pass while the moves
// that ended the stillness still wait in the queue, and those moves then carry the time they
// were handled, not the time they happened. So a long press never fires for a press that moved
// beyond the slop, whenever the move is seen: a move handled after the deadline counts before
// the deadline does and fires nothing itself (more may wait behind it; the widget lets the
// queued input in before its timer acts), and when the timer passes the deadline the pointer
// probe says where the mouse is now. A release past the deadline within the slop still ends a
// long press, not a tap.
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "app/gestures/GestureEvents.h"

namespace app {

// The six actions.
class GlobeGestureTarget {
public:
    virtual ~GlobeGestureTarget() = default;
    virtual void pinchAction(const PinchGesture& gesture) = 0;
    virtual void panAction(const PanGesture& gesture) = 0;
    virtual void doubleTapAction(const TapGesture& gesture) = 0;
    virtual void doubleTouchTapAction(const TapGesture& gesture) = 0;
    virtual void singleTapAction(const TapGesture& gesture) = 0;
    virtual void longPressAction(const LongPressGesture& gesture) = 0;
};

class GlobeGestureDelegate {
public:
    virtual ~GlobeGestureDelegate() = default;
    // Whether `recognizer` may run while `other` runs (asked of pan, pinch and long press).
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        GestureRecognizerKind recognizer, GestureRecognizerKind other) {
        return true;
    }
    // Whether `recognizer` takes a touch that comes down at `location`; asked of every
    // recognizer for every new touch (a wheel turn counts as a touch for the pinch and the
    // single tap). A recognizer refused a touch sits the rest of that sequence out.
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizerKind recognizer,
                                                     ViewPoint location) {
        return true;
    }
    // A touch came down on the globe.
    virtual void touchesBegan(ViewPoint location) {}
};

struct GestureSettings {
    // The longest time from one press to the next that makes a double tap (the platform's
    // double-click time).
    double doubleClickInterval = 0.4;
    double longPressDuration = 0.5;
    // How far a touch may move and still be a tap or a long press, and how far a drag must
    // go (or the fingers' distance change) before it pans (pinches).
    float slop = 10.0f;
    // How far apart the two taps of a double tap may be.
    float doubleTapDistance = 40.0f;
    // The zoom of one wheel notch.
    float wheelNotchScale = 1.25f;
    // The release velocity is the motion over this last part of a drag.
    double velocityWindow = 0.1;
};

class GlobeGestureRecognizer {
public:
    GlobeGestureRecognizer(GlobeGestureTarget& target, GlobeGestureDelegate& delegate,
                           GestureSettings settings = {});

    void handlePointerEvent(const PointerEvent& event);
    void handleWheelEvent(const WheelEvent& event);
    void handleTouchEvent(const TouchEvent& event);
    // Fires what waited until `now`: a single tap whose double-click time has passed, a long
    // press. Every event first advances to its own time.
    void advanceTo(double now);
    // When advanceTo() next has something to do.
    std::optional<double> nextDeadline() const;

    // Where the mouse pointer is now, in view points (nothing when unknown); asked when a long
    // press of the mouse is due.
    using PointerProbe = std::function<std::optional<ViewPoint>()>;
    void setPointerProbe(PointerProbe probe) { pointerProbe_ = std::move(probe); }
    // A long press is due by `now`: its deadline passed and nothing made it fail yet.
    bool isLongPressDue(double now) const;

    const GestureSettings& settings() const { return settings_; }
    void setDoubleClickInterval(double seconds) { settings_.doubleClickInterval = seconds; }

private:
    struct Touch {
        int id;
        ViewPoint start, position;
    };
    struct Sample {
        double time;
        ViewPoint translation;
    };
    struct PendingTap {
        ViewPoint location;
        double pressTime, releaseTime;
        bool singleTapAllowed;
        double deadline(double interval) const;
    };

    // advanceTo, with the long press left to a later call when `mayLongPress` is false.
    void advance(double now, bool mayLongPress);
    void touchDown(int id, ViewPoint position, double time, bool rightButton = false);
    void touchMove(int id, ViewPoint position, double time);
    void touchUp(int id, ViewPoint position, double time);
    // Moves a touch (false for an unknown one); leaving the slop makes taps fail.
    bool setPosition(int id, ViewPoint position);
    // Whether the mouse, asked now, lies beyond the slop of its press (it then fails taps).
    bool pointerLeftSlop();
    void liftTouch(int id, double time);
    void cancelAll();
    void startSequence(ViewPoint position, double time, bool rightButton);
    void finishSequence(ViewPoint position, double time);
    void askTouch(ViewPoint location);
    bool receives(GestureRecognizerKind kind) const { return receives_[int(kind)]; }
    bool mayRunNow(GestureRecognizerKind kind);
    void tapsFail();
    void firePendingTap();
    void updateContinuous();

    Touch* findTouch(int id);
    ViewPoint centroid() const;
    ViewPoint translation() const;
    void sample(double time);
    ViewPoint releaseVelocity(double time) const;

    GlobeGestureTarget& target_;
    GlobeGestureDelegate& delegate_;
    GestureSettings settings_;
    PointerProbe pointerProbe_;

    std::vector<Touch> touches_;
    bool active_ = false;
    bool rightButton_ = false;
    double startTime_ = 0.0;
    int maxTouches_ = 0;
    bool moved_ = false;
    bool secondTap_ = false;
    std::array<bool, kGestureRecognizerKinds> receives_{};

    ViewPoint origin_, accumulated_;
    std::vector<Sample> samples_;
    bool panning_ = false, pinching_ = false, longPressing_ = false;
    bool panned_ = false, pinched_ = false, longPressed_ = false;
    ViewPoint lastTranslation_;
    float pinchStartDistance_ = 0.0f;
    float lastPinchScale_ = 1.0f;
    ViewPoint longPressLocation_;

    std::optional<PendingTap> pendingTap_;
};

}  // namespace app
