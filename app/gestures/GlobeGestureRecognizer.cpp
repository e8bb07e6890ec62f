/*
 * Maps mouse, wheel and finger input onto one list of touches and derives the gestures from it. A
 * handler first records late positions, then lets deadlines up to the event's time pass, and then
 * feeds the touches. A sequence runs from the first touch down to the last one lifted:
 * startSequence() resets its flags, moves and deadlines set them, and finishSequence() reads them
 * to decide whether it was a tap. pendingTap_ alone is meant to outlive a sequence, since a first
 * tap waits there for a second press. Target and delegate are called synchronously, so state is
 * updated before a call goes out.
 */
#include "app/gestures/GlobeGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

using Kind = GestureRecognizerKind;

// The mouse is one more finger, with an id no touch screen gives.
constexpr int kMouseTouchId = -1;

ViewPoint operator-(ViewPoint a, ViewPoint b) { return {a.x - b.x, a.y - b.y}; }
ViewPoint operator+(ViewPoint a, ViewPoint b) { return {a.x + b.x, a.y + b.y}; }
float length(ViewPoint p) { return std::hypot(p.x, p.y); }

}  // namespace

// The wait counts from the press but cannot end before the release. With an interval of 0.4, a
// press at 1.0 released at 1.1 waits until 1.4; released at 1.45 it has no wait left.
double GlobeGestureRecognizer::PendingTap::deadline(double interval) const {
    return std::max(releaseTime, pressTime + interval);
}

GlobeGestureRecognizer::GlobeGestureRecognizer(GlobeGestureTarget& target,
                                               GlobeGestureDelegate& delegate,
                                               GestureSettings settings)
    : target_(target), delegate_(delegate), settings_(settings) {
    // Room for the usual case, not a limit: both vectors still grow beyond it.
    touches_.reserve(10);
    samples_.reserve(64);
}

void GlobeGestureRecognizer::handlePointerEvent(const PointerEvent& event) {
    // A move seen late still happened before the long press's deadline may have passed; and
    // more may wait behind it: only the timer or the release decides on a long press.
    if (event.type == PointerEvent::Type::Move || event.type == PointerEvent::Type::Release)
        setPosition(kMouseTouchId, event.position);
    // The position is recorded first, so moved_ is already set when the long press is judged here.
    // In the other order, a release far from the press could still fire one.
    advance(event.time, event.type != PointerEvent::Type::Move);
    const bool right = event.button == PointerButton::Right;
    switch (event.type) {
        case PointerEvent::Type::Press:
            // A second button pressed during a sequence is ignored, and so is the mouse while
            // fingers are down.
            if (!active_ && event.button != PointerButton::Other)
                touchDown(kMouseTouchId, event.position, event.time, right);
            break;
        case PointerEvent::Type::Move:
            touchMove(kMouseTouchId, event.position, event.time);
            break;
        case PointerEvent::Type::Release:
            // The sequence ends with the button that began it. Other needs its own test because it
            // too compares as "not right" and would otherwise end a left press.
            if (active_ && right == rightButton_ && event.button != PointerButton::Other)
                touchUp(kMouseTouchId, event.position, event.time);
            break;
        case PointerEvent::Type::Cancel:
            cancelAll();
            break;
    }
}

void GlobeGestureRecognizer::handleWheelEvent(const WheelEvent& event) {
    advanceTo(event.time);
    // A wheel turn during a finger pinch is dropped, as its Began and Ended would fall inside the
    // running pinch.
    if (event.angleDelta == 0.0f || !std::isfinite(event.angleDelta) || pinching_) return;
    // A wheel turn is a pinch, and like the fingers of one it is a touch on the globe: asking
    // the single tap lets that stop a fling or a transition, as a touch does.
    delegate_.touchesBegan(event.position);
    const bool pinch = delegate_.gestureRecognizerShouldReceiveTouch(Kind::Pinch, event.position);
    delegate_.gestureRecognizerShouldReceiveTouch(Kind::SingleTap, event.position);
    // The refusal is acted on after both questions, so a wheel turn that may not zoom still has
    // the side effects of a touch.
    if (!pinch || !mayRunNow(Kind::Pinch)) return;
    // A delta of 120 gives 1.25 with the default settings, 240 gives 1.5625 and -120 gives 0.8, so
    // turning back undoes a turn exactly.
    const float scale = std::pow(settings_.wheelNotchScale, event.angleDelta / 120.0f);
    // The whole pinch is sent at once and pinching_ stays false, so no later event has to end it.
    target_.pinchAction({GestureState::Began, 1.0f, event.position});
    target_.pinchAction({GestureState::Changed, scale, event.position});
    target_.pinchAction({GestureState::Ended, scale, event.position});
}

void GlobeGestureRecognizer::handleTouchEvent(const TouchEvent& event) {
    if (event.type == TouchEvent::Type::Cancel) return cancelAll();
    // As with the mouse: moves seen late count before the long press's deadline, which only
    // the timer or a lifted finger decides.
    bool lifts = false;
    for (const TouchPoint& point : event.points) {
        if (point.state == TouchPoint::State::Moved || point.state == TouchPoint::State::Released)
            setPosition(point.id, point.position);
        lifts = lifts || point.state == TouchPoint::State::Released;
    }
    advance(event.time, lifts);
    // Fingers do not join a press of the mouse.
    if (findTouch(kMouseTouchId)) return;
    // New fingers join after the moves above were recorded, so touchDown() freezes the translation
    // at the current positions of the fingers already down.
    for (const TouchPoint& point : event.points)
        if (point.state == TouchPoint::State::Pressed)
            touchDown(point.id, point.position, event.time);
    // The fingers of one event move together: a pinch never sees one moved without the other.
    bool moved = false;
    // setPosition() stands first in the expression so that it runs for each point; with moved
    // first, the short circuit would skip the remaining fingers.
    for (const TouchPoint& point : event.points)
        if (point.state != TouchPoint::State::Pressed)
            moved = setPosition(point.id, point.position) || moved;
    if (moved) {
        sample(event.time);
        updateContinuous();
    }
    // Lifting comes last, so the final positions reach pinch and pan before either of them ends.
    for (const TouchPoint& point : event.points)
        if (point.state == TouchPoint::State::Released) liftTouch(point.id, event.time);
}

void GlobeGestureRecognizer::advanceTo(double now) { advance(now, true); }

void GlobeGestureRecognizer::advance(double now, bool mayLongPress) {
    // Once a second press is down, the tap no longer expires: that press decides between a double
    // tap and two separate ones.
    if (pendingTap_ && !secondTap_ && now >= pendingTap_->deadline(settings_.doubleClickInterval))
        firePendingTap();
    // The order of the tests matters. isLongPressDue() guarantees the one touch that
    // pointerLeftSlop() reads, and the probe, which can change state, is not asked before a long
    // press is due.
    if (mayLongPress && isLongPressDue(now) && !pointerLeftSlop() && mayRunNow(Kind::LongPress)) {
        longPressing_ = longPressed_ = true;
        // A first tap still waiting is delivered before the long press begins, so the target sees
        // them in the order they happened.
        tapsFail();
        longPressLocation_ = touches_.front().position;
        target_.longPressAction({GestureState::Began, longPressLocation_});
    }
}

bool GlobeGestureRecognizer::isLongPressDue(double now) const {
    return active_ && !rightButton_ && maxTouches_ == 1 && touches_.size() == 1 && !moved_ &&
           !longPressed_ && receives(Kind::LongPress) &&
           now >= startTime_ + settings_.longPressDuration;
}

// Without a probe, or for a finger, the answer is false and the events seen so far decide. Setting
// moved_ also removes the long press from nextDeadline().
bool GlobeGestureRecognizer::pointerLeftSlop() {
    const Touch& touch = touches_.front();
    if (touch.id != kMouseTouchId || !pointerProbe_) return false;
    const std::optional<ViewPoint> now = pointerProbe_();
    if (!now || !(length(*now - touch.start) > settings_.slop)) return false;
    // The moves that took it there are still on their way; they will pan.
    moved_ = true;
    tapsFail();
    return true;
}

// The time returned may already have passed: a move handled after the long press's deadline but
// within the slop leaves that deadline standing for the timer.
std::optional<double> GlobeGestureRecognizer::nextDeadline() const {
    std::optional<double> next;
    if (pendingTap_ && !secondTap_) next = pendingTap_->deadline(settings_.doubleClickInterval);
    if (active_ && !rightButton_ && maxTouches_ == 1 && !moved_ && !longPressed_ &&
        receives(Kind::LongPress)) {
        const double press = startTime_ + settings_.longPressDuration;
        next = next ? std::min(*next, press) : press;
    }
    return next;
}

void GlobeGestureRecognizer::touchDown(int id, ViewPoint position, double time, bool rightButton) {
    if (findTouch(id)) return;
    const bool first = touches_.empty();
    // The translation stays where it is when fingers come and go.
    if (!first) accumulated_ = translation();
    // The old translation is saved before the new touch changes the centroid, and origin_ is set
    // after. If one finger went from 0 to 30 and a second lands at 130, the centroid jumps to 80;
    // origin_ becomes 80 too, and the translation stays 30.
    touches_.push_back({id, position, position});
    if (first)
        startSequence(position, time, rightButton);
    else
        origin_ = centroid();
    maxTouches_ = std::max(maxTouches_, int(touches_.size()));
    // Must follow startSequence(), which sets all answers to true, and precede the double tap test
    // below, which needs the answer for this touch.
    askTouch(position);

    if (first && pendingTap_) {
        // A press soon after a tap and near it may make that tap a double tap; any other press
        // ends the wait for one.
        const bool near = length(position - pendingTap_->location) <= settings_.doubleTapDistance;
        // The interval runs from press to press: presses at 1.0 and 1.35 are 0.35 apart and
        // qualify under 0.4.
        if (!rightButton && receives(Kind::DoubleTap) && near &&
            time - pendingTap_->pressTime <= settings_.doubleClickInterval)
            secondTap_ = true;
        else
            firePendingTap();
    }
    if (touches_.size() >= 2) {
        tapsFail();
        // The first two touches make the pinch. Its base is not measured again while it runs, so a
        // third finger does not make the scale jump.
        if (!pinching_) pinchStartDistance_ = length(touches_[1].position - touches_[0].position);
    }
    sample(time);
}

// A move of an unknown touch, such as the mouse with no button down, stops here.
void GlobeGestureRecognizer::touchMove(int id, ViewPoint position, double time) {
    if (!setPosition(id, position)) return;
    sample(time);
    updateContinuous();
}

void GlobeGestureRecognizer::touchUp(int id, ViewPoint position, double time) {
    touchMove(id, position, time);
    liftTouch(id, time);
}

bool GlobeGestureRecognizer::setPosition(int id, ViewPoint position) {
    Touch* touch = findTouch(id);
    if (!touch) return false;
    touch->position = position;
    // Measured from where this touch came down, and kept for the whole sequence: a finger that
    // returns to its start is still no tap. Exactly the slop still counts as still.
    if (!moved_ && length(position - touch->start) > settings_.slop) {
        moved_ = true;
        tapsFail();
    }
    return true;
}

void GlobeGestureRecognizer::liftTouch(int id, double time) {
    Touch* touch = findTouch(id);
    if (!touch) return;
    // Both points are copied before the erase, which leaves the touch pointer invalid and shifts
    // the centroid. A pinch thus ends at the middle of its fingers, not at the one left.
    const ViewPoint position = touch->position;
    const ViewPoint location = centroid();
    accumulated_ = translation();
    touches_.erase(touches_.begin() + (touch - touches_.data()));
    if (!touches_.empty()) origin_ = centroid();

    if (pinching_ && touches_.size() < 2) {
        pinching_ = false;
        target_.pinchAction({GestureState::Ended, lastPinchScale_, location});
    }
    // With three fingers down, lifting one can change which two come first, so a pinch not yet
    // begun starts from the new pair's distance.
    if (touches_.size() >= 2 && !pinching_)
        pinchStartDistance_ = length(touches_[1].position - touches_[0].position);
    // A pan survives the lifting of single fingers and ends with the last one.
    if (!touches_.empty()) return;

    if (panning_) {
        panning_ = false;
        target_.panAction({GestureState::Ended, lastTranslation_, releaseVelocity(time)});
    }
    if (longPressing_) {
        longPressing_ = false;
        target_.longPressAction({GestureState::Ended, position});
    }
    finishSequence(location, time);
}

void GlobeGestureRecognizer::cancelAll() {
    // The calls come before touches_ is cleared because the centroid needs the touches. A tap
    // waiting without a second press survives a cancel; with one, both are dropped and no tap is
    // reported.
    if (pinching_) target_.pinchAction({GestureState::Cancelled, lastPinchScale_, centroid()});
    if (panning_) target_.panAction({GestureState::Cancelled, lastTranslation_, {}});
    if (longPressing_) target_.longPressAction({GestureState::Cancelled, longPressLocation_});
    pinching_ = panning_ = longPressing_ = false;
    touches_.clear();
    active_ = rightButton_ = false;
    if (secondTap_) {
        secondTap_ = false;
        pendingTap_.reset();
    }
}

void GlobeGestureRecognizer::startSequence(ViewPoint position, double time, bool rightButton) {
    active_ = true;
    rightButton_ = rightButton;
    startTime_ = time;
    maxTouches_ = 0;
    moved_ = secondTap_ = false;
    // askTouch() can only turn these off, so they must start out true. pendingTap_ is left alone,
    // as touchDown() still has to compare it with this press.
    receives_.fill(true);
    origin_ = position;
    accumulated_ = lastTranslation_ = {};
    samples_.clear();
    panned_ = pinched_ = longPressed_ = false;
}

void GlobeGestureRecognizer::finishSequence(ViewPoint location, double time) {
    active_ = false;
    const bool still = !moved_ && !panned_ && !pinched_ && !longPressed_;
    // A right click takes the path of a two-finger tap. Three or more fingers match neither this
    // nor the single-touch case and do nothing.
    const bool twoFingers = rightButton_ || maxTouches_ == 2;
    rightButton_ = false;
    if (!still) return;
    if (twoFingers) {
        if (receives(Kind::DoubleTouchTap)) target_.doubleTouchTapAction({location});
        return;
    }
    if (maxTouches_ != 1) return;
    if (secondTap_) {
        secondTap_ = false;
        pendingTap_.reset();
        target_.doubleTapAction({location});
        return;
    }
    // The single tap waits to see whether a double tap follows, unless none can.
    if (receives(Kind::DoubleTap)) {
        // The single tap's permission is stored with the tap, because the next press overwrites
        // receives_ before the tap may fire.
        pendingTap_ = PendingTap{location, startTime_, time, receives(Kind::SingleTap)};
        if (time >= pendingTap_->deadline(settings_.doubleClickInterval)) firePendingTap();
    } else if (receives(Kind::SingleTap))
        target_.singleTapAction({location});
}

void GlobeGestureRecognizer::askTouch(ViewPoint location) {
    delegate_.touchesBegan(location);
    // The delegate is asked before the old answer is combined, so it hears of each touch even for
    // a recognizer already refused. Kinds must be numbered from zero without gaps.
    for (int k = 0; k < kGestureRecognizerKinds; ++k)
        receives_[k] =
            delegate_.gestureRecognizerShouldReceiveTouch(Kind(k), location) && receives_[k];
}

bool GlobeGestureRecognizer::mayRunNow(Kind kind) {
    // The question goes one way: the gesture about to start is the recognizer, the running one the
    // other.
    const std::pair<Kind, bool> running[] = {
        {Kind::Pinch, pinching_}, {Kind::Pan, panning_}, {Kind::LongPress, longPressing_}};
    for (const auto& [other, on] : running)
        if (on && other != kind &&
            !delegate_.gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(kind,
                                                                                           other))
            return false;
    return true;
}

void GlobeGestureRecognizer::tapsFail() {
    // A second tap that fails as a double tap lets the first one count on its own.
    if (secondTap_) {
        secondTap_ = false;
        firePendingTap();
    }
}

void GlobeGestureRecognizer::firePendingTap() {
    if (!pendingTap_) return;
    // Copied and cleared before the call, so the tap cannot fire twice if the target calls back
    // in.
    const PendingTap tap = *pendingTap_;
    pendingTap_.reset();
    if (tap.singleTapAllowed) target_.singleTapAction({tap.location});
}

void GlobeGestureRecognizer::updateContinuous() {
    // Pinch goes before pan, so when one move starts both, the delegate is asked about the pan
    // with the pinch running.
    if (touches_.size() >= 2 && receives(Kind::Pinch) && !rightButton_) {
        const float distance = length(touches_[1].position - touches_[0].position);
        const float scale = pinchStartDistance_ > 0.0f ? distance / pinchStartDistance_ : 1.0f;
        if (!pinching_) {
            // With a start distance of 100 and a slop of 10, a distance of 112 begins the pinch at
            // scale 1.12. The scale is relative to the start distance, not to the last event; a
            // start distance of zero gives 1.
            if (std::fabs(distance - pinchStartDistance_) > settings_.slop &&
                mayRunNow(Kind::Pinch)) {
                pinching_ = pinched_ = true;
                lastPinchScale_ = scale;
                target_.pinchAction({GestureState::Began, scale, centroid()});
            }
        } else if (scale != lastPinchScale_) {
            lastPinchScale_ = scale;
            target_.pinchAction({GestureState::Changed, scale, centroid()});
        }
    }
    if (receives(Kind::Pan) && !rightButton_) {
        const ViewPoint t = translation();
        if (!panning_) {
            // The first translation reported already contains the slop, so a target that wants no
            // jump must take it as its base.
            if (length(t) > settings_.slop && mayRunNow(Kind::Pan)) {
                panning_ = panned_ = true;
                lastTranslation_ = t;
                target_.panAction({GestureState::Began, t, {}});
            }
        } else if (!(t == lastTranslation_)) {
            lastTranslation_ = t;
            target_.panAction({GestureState::Changed, t, {}});
        }
    }
}

// The pointer refers into touches_ and is no longer valid once a touch is added or erased.
GlobeGestureRecognizer::Touch* GlobeGestureRecognizer::findTouch(int id) {
    for (Touch& touch : touches_)
        if (touch.id == id) return &touch;
    return nullptr;
}

ViewPoint GlobeGestureRecognizer::centroid() const {
    if (touches_.empty()) return {};
    ViewPoint sum;
    for (const Touch& touch : touches_) sum = sum + touch.position;
    const float n = float(touches_.size());
    return {sum.x / n, sum.y / n};
}

ViewPoint GlobeGestureRecognizer::translation() const {
    return accumulated_ + (centroid() - origin_);
}

void GlobeGestureRecognizer::sample(double time) {
    // Keep one sample from before the window as the base of the release velocity.
    while (samples_.size() >= 2 && samples_[1].time < time - settings_.velocityWindow)
        samples_.erase(samples_.begin());
    samples_.push_back({time, translation()});
}

ViewPoint GlobeGestureRecognizer::releaseVelocity(double time) const {
    if (samples_.size() < 2) return {};
    const Sample& base = samples_.front();
    const Sample& last = samples_.back();
    const double dt = last.time - base.time;
    // Samples at nearly the same time give no velocity rather than a huge one. Otherwise 24 points
    // in 0.12 seconds give 200 points per second.
    if (!(dt > 1e-4)) return {};
    const ViewPoint d = last.translation - base.translation;
    return {float(d.x / dt), float(d.y / dt)};
}

}  // namespace app
