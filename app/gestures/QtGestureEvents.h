#pragma once
// The globe widget's Qt input events as gesture input records. Times come from the widget's
// own monotonic clock (the one its deadline timer uses), not from the events. Mouse events
// that Qt made up from touches give nothing: the touches themselves are handled (the widget
// accepts touch events).
#include <optional>

#include "app/gestures/GestureEvents.h"

class QMouseEvent;
class QTouchEvent;
class QWheelEvent;

namespace app {

// Presses, double-clicks (a press to the recognizer, which times double taps itself), moves
// and releases; nothing for other events and for synthesised ones.
std::optional<PointerEvent> pointerEventFromQt(const QMouseEvent& event, double time);
// Nothing for a turn without a vertical part.
std::optional<WheelEvent> wheelEventFromQt(const QWheelEvent& event, double time);
TouchEvent touchEventFromQt(const QTouchEvent& event, double time);

}  // namespace app
