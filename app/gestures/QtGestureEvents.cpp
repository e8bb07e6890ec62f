/*
 * Each function turns one Qt event into a new record, stamped with the caller's time and with
 * positions narrowed to float. Nothing is kept between calls, so following a button or finger from
 * one event to the next is left to whoever takes the records.
 */
#include "app/gestures/QtGestureEvents.h"

#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>

namespace app {

namespace {

ViewPoint viewPoint(const QPointF& p) { return {float(p.x()), float(p.y())}; }

}  // namespace

std::optional<PointerEvent> pointerEventFromQt(const QMouseEvent& event, double time) {
    if (event.source() != Qt::MouseEventNotSynthesized) return std::nullopt;
    PointerEvent pointer;
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            pointer.type = PointerEvent::Type::Press;
            break;
        case QEvent::MouseMove:
            pointer.type = PointerEvent::Type::Move;
            break;
        case QEvent::MouseButtonRelease:
            pointer.type = PointerEvent::Type::Release;
            break;
        default:
            return std::nullopt;
    }
    // Qt gives NoButton for a move, whatever is held down, so a Move carries Other; the button of
    // a drag is known only from its Press.
    switch (event.button()) {
        case Qt::LeftButton:
            pointer.button = PointerButton::Left;
            break;
        case Qt::RightButton:
            pointer.button = PointerButton::Right;
            break;
        default:
            pointer.button = PointerButton::Other;
            break;
    }
    pointer.position = viewPoint(event.position());
    pointer.time = time;
    return pointer;
}

std::optional<WheelEvent> wheelEventFromQt(const QWheelEvent& event, double time) {
    // In eighths of a degree: one notch of a common wheel gives 120 or -120, and the sign is
    // passed on as it is.
    const int delta = event.angleDelta().y();
    if (delta == 0) return std::nullopt;
    return WheelEvent{viewPoint(event.position()), float(delta), time};
}

TouchEvent touchEventFromQt(const QTouchEvent& event, double time) {
    TouchEvent touch;
    touch.time = time;
    // A cancel ends the whole touch sequence, so its record goes out without points.
    if (event.type() == QEvent::TouchCancel) {
        touch.type = TouchEvent::Type::Cancel;
        return touch;
    }
    touch.points.reserve(size_t(event.points().size()));
    for (const QEventPoint& point : event.points()) {
        // Also kept for a state the switch does not name, so that no point of the event is
        // dropped.
        TouchPoint::State state = TouchPoint::State::Stationary;
        switch (point.state()) {
            case QEventPoint::State::Pressed:
                state = TouchPoint::State::Pressed;
                break;
            case QEventPoint::State::Updated:
                state = TouchPoint::State::Moved;
                break;
            case QEventPoint::State::Released:
                state = TouchPoint::State::Released;
                break;
            default:
                break;
        }
        // The id, not the place in the list, tells which finger this is from press to release.
        touch.points.push_back({point.id(), state, viewPoint(point.position())});
    }
    return touch;
}

}  // namespace app
