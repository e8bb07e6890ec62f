#pragma once
// What the globe's gestures are made of and what they make: input records as the globe widget
// receives them (positions in view points, y downwards, times in seconds on one monotonic
// clock), and the gestures recognised from them, shaped like the platform's recognizers.
#include <vector>

namespace app {

struct ViewPoint {
    float x = 0.0f, y = 0.0f;
    bool operator==(const ViewPoint&) const = default;
};

struct ViewSize {
    float width = 0.0f, height = 0.0f;
};

// A point on the globe in degrees.
struct GeoPoint {
    float longitude = 0.0f, latitude = 0.0f;
};

// --- Input -----------------------------------------------------------------------------------

enum class PointerButton { Left, Right, Other };

struct PointerEvent {
    enum class Type { Press, Move, Release, Cancel };
    Type type = Type::Move;
    PointerButton button = PointerButton::Left;
    ViewPoint position;
    double time = 0.0;
};

struct WheelEvent {
    ViewPoint position;
    // Eighths of a degree, positive away from the user; a notch of a common wheel is 120.
    float angleDelta = 0.0f;
    double time = 0.0;
};

struct TouchPoint {
    enum class State { Pressed, Moved, Stationary, Released };
    int id = 0;
    State state = State::Pressed;
    ViewPoint position;
};

struct TouchEvent {
    // Cancel drops every touch (the system took them); the others carry each point's state.
    enum class Type { Update, Cancel };
    Type type = Type::Update;
    std::vector<TouchPoint> points;
    double time = 0.0;
};

// --- Recognised gestures ---------------------------------------------------------------------

enum class GestureRecognizerKind { Pinch, Pan, DoubleTap, DoubleTouchTap, SingleTap, LongPress };
inline constexpr int kGestureRecognizerKinds = 6;

inline bool isTapRecognizer(GestureRecognizerKind kind) {
    return kind == GestureRecognizerKind::DoubleTap ||
           kind == GestureRecognizerKind::DoubleTouchTap ||
           kind == GestureRecognizerKind::SingleTap;
}

enum class GestureState { Began, Changed, Ended, Cancelled };

struct PinchGesture {
    GestureState state = GestureState::Began;
    // The fingers' distance over their distance at the start.
    float scale = 1.0f;
    ViewPoint location;
};

struct PanGesture {
    GestureState state = GestureState::Began;
    // Travel since the gesture's touches came down, in view points.
    ViewPoint translation;
    // Points per second; given when the gesture ends.
    ViewPoint velocity;
};

// A recognised tap (single, double or two-finger).
struct TapGesture {
    ViewPoint location;
};

struct LongPressGesture {
    GestureState state = GestureState::Began;
    ViewPoint location;
};

}  // namespace app
