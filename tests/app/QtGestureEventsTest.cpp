// The globe widget's Qt events become gesture input records: a double-click is one more press
// (the recognizer times double taps), mouse events Qt made up from touches are left out.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include "app/gestures/QtGestureEvents.h"
#include "tests/app/AppTestSupport.h"

using namespace app;

// Each row of the table goes through the same conversion, so a new kind of mouse event needs only
// a new row. The move carries no button and is expected as `Other`, not as a missing record.
TEST(QtGestureEvents, MouseEvents) {
    apptest::ensureApplication();
    struct Case {
        QEvent::Type type;
        Qt::MouseButton button;
        PointerEvent::Type expected;
        PointerButton expectedButton;
    } cases[] = {
        {QEvent::MouseButtonPress, Qt::LeftButton, PointerEvent::Type::Press, PointerButton::Left},
        {QEvent::MouseButtonDblClick, Qt::LeftButton, PointerEvent::Type::Press,
         PointerButton::Left},
        {QEvent::MouseMove, Qt::NoButton, PointerEvent::Type::Move, PointerButton::Other},
        {QEvent::MouseButtonRelease, Qt::RightButton, PointerEvent::Type::Release,
         PointerButton::Right},
    };
    for (const Case& c : cases) {
        // The local position (12.5, 40) and the global one (112.5, 140) lie 100 apart on both
        // axes, so a conversion that read the global position would fail the position check below.
        QMouseEvent event(c.type, QPointF(12.5, 40), QPointF(12.5, 40), QPointF(112.5, 140),
                          c.button, c.button, Qt::NoModifier);
        auto pointer = pointerEventFromQt(event, 3.25);
        // The result is tested before it is dereferenced; a failure here ends the whole test, so
        // later rows do not run.
        ASSERT_TRUE(pointer) << c.type;
        EXPECT_EQ(pointer->type, c.expected) << c.type;
        EXPECT_EQ(pointer->button, c.expectedButton) << c.type;
        EXPECT_EQ(pointer->position, (ViewPoint{12.5f, 40}));
        EXPECT_EQ(pointer->time, 3.25);
    }
    // A left press like the first row's but for its position and its source: the source is what
    // has to turn it away.
    QMouseEvent synthesised(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), QPointF(1, 1),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
                            Qt::MouseEventSynthesizedByQt);
    EXPECT_FALSE(pointerEventFromQt(synthesised, 0));
}

TEST(QtGestureEvents, WheelAndTouchEvents) {
    apptest::ensureApplication();
    // The pixel delta is null and the angle delta is vertical. Qt counts eighths of a degree, so
    // -240 is 30 degrees, and the record keeps the raw number with its sign.
    QWheelEvent wheel(QPointF(30, 20), QPointF(130, 120), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    auto record = wheelEventFromQt(wheel, 1.5);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->angleDelta, -240);
    EXPECT_EQ(record->position, (ViewPoint{30, 20}));
    // Purely horizontal turning (x 120, y 0) gives no record at all, rather than one with a delta
    // of 0.
    QWheelEvent sideways(QPointF(30, 20), QPointF(130, 120), QPoint(), QPoint(120, 0), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
    EXPECT_FALSE(wheelEventFromQt(sideways, 1.5));

    // One point for each of four states, with ids starting at 4 so that an id cannot be mistaken
    // for an index.
    const QList<QEventPoint> points{
        QEventPoint(4, QEventPoint::State::Pressed, QPointF(10, 20), QPointF(10, 20)),
        QEventPoint(5, QEventPoint::State::Updated, QPointF(30, 40), QPointF(30, 40)),
        QEventPoint(6, QEventPoint::State::Stationary, QPointF(50, 60), QPointF(50, 60)),
        QEventPoint(7, QEventPoint::State::Released, QPointF(70, 80), QPointF(70, 80))};
    // Qt gives the points their positions in the widget as it delivers them, which the public
    // API cannot do here: ids and states are checked.
    QTouchEvent touch(QEvent::TouchUpdate, QPointingDevice::primaryPointingDevice(), Qt::NoModifier,
                      points);
    const TouchEvent event = touchEventFromQt(touch, 2.0);
    EXPECT_EQ(event.type, TouchEvent::Type::Update);
    // Stops the test before the loop could index past the end of a shorter list.
    ASSERT_EQ(event.points.size(), 4u);
    // In the order of the points above; Qt's `Updated` becomes `Moved`. For i = 2 the loop expects
    // id 6 and `Stationary`, so the conversion must keep the order too.
    const TouchPoint::State states[] = {TouchPoint::State::Pressed, TouchPoint::State::Moved,
                                        TouchPoint::State::Stationary, TouchPoint::State::Released};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(event.points[i].id, int(4 + i));
        EXPECT_EQ(event.points[i].state, states[i]);
    }
    // A cancel is built without points, so its type is all there is to check.
    QTouchEvent cancel(QEvent::TouchCancel, QPointingDevice::primaryPointingDevice());
    EXPECT_EQ(touchEventFromQt(cancel, 2.0).type, TouchEvent::Type::Cancel);
}
