// The globe's gestures from synthetic event sequences: mouse, wheel and touch events go
// through the recognizer into the gesture rules, which move a fake camera and open a fake
// point weather panel.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <map>

#include "app/gestures/GlobeGestureRecognizer.h"
#include "app/gestures/GlobeGestures.h"
#include "engine/HVPOIRenderer.h"

using namespace app;

namespace {

// A globe of radius 100 points in the middle of a 400 x 300 view; half a degree per point.
class FakeCamera : public GlobeCameraControl {
public:
    float scale = 2.0f, minimum = 1.0f, maximum = 64.0f, scroll = 1.0f;
    ViewPoint offset, velocity;
    bool animated = false;
    ViewSize bounds{400, 300};
    ViewRect view{-40, 60, 80, -60};
    std::vector<ViewRect> transitions;

    float currentScale() const override { return scale; }
    void setCurrentScale(float s) override { scale = s; }
    ViewPoint currentOffset() const override { return offset; }
    void setCurrentOffset(ViewPoint o) override { offset = o; }
    ViewPoint panVelocity() const override { return velocity; }
    void setPanVelocity(ViewPoint v) override { velocity = v; }
    float minScale() const override { return minimum; }
    float maxScale() const override { return maximum; }
    float scrollFactor3D() const override { return scroll; }
    bool isViewRectAnimated() const override { return animated; }
    void setIsViewRectAnimated(bool a) override { animated = a; }
    ViewSize viewBounds() const override { return bounds; }
    ViewRect viewRectGeoCoords() const override { return view; }
    void startAnimationToViewRect(const ViewRect& target) override {
        transitions.push_back(target);
        animated = true;
    }
    GeoPoint geoCoordinateForViewLocation(ViewPoint p) const override {
        const float dx = p.x - 200, dy = p.y - 150;
        if (std::hypot(dx, dy) > 100) return {FLT_MAX, FLT_MAX};
        return {dx * 0.5f, -dy * 0.5f};
    }
};

class FakeHost : public GlobeGestureHost {
public:
    struct Panel {
        std::optional<QString> title;
        double longitude, latitude;
        uint64_t id;
        bool webcam;
    };
    std::shared_ptr<HVPOI> label;
    ViewPoint labelAt;
    std::optional<uint64_t> pin;
    ViewPoint pinAt;
    std::map<uint64_t, WebCamPlace> webcams;
    std::optional<Panel> panel;
    int panelsShown = 0, dismissals = 0, barToggles = 0, interactions = 0;
    bool phone = false;
    std::vector<GeoPoint> followed;

    static bool near(ViewPoint a, ViewPoint b) { return std::hypot(a.x - b.x, a.y - b.y) < 10; }
    std::shared_ptr<HVPOI> favouriteLabelForPoint(ViewPoint p) const override {
        return label && near(p, labelAt) ? label : nullptr;
    }
    std::optional<uint64_t> webCamPinForPoint(ViewPoint p) const override {
        return pin && near(p, pinAt) ? pin : std::nullopt;
    }
    std::optional<WebCamPlace> getWebCamForId(uint64_t id) const override {
        auto it = webcams.find(id);
        return it == webcams.end() ? std::nullopt : std::optional(it->second);
    }
    void showMaxiPickerForPOITitle(const std::optional<QString>& title, double longitude,
                                   double latitude, uint64_t id, bool webcam) override {
        panel = Panel{title, longitude, latitude, id, webcam};
        ++panelsShown;
    }
    void dismissMaxiPickerAnimated(bool) override {
        panel.reset();
        ++dismissals;
    }
    std::optional<QString> currentPOITitle() const override {
        return panel ? panel->title : std::nullopt;
    }
    bool isMaxiPickerShownOnPhone() const override { return phone && panel; }
    void setMaxiPickerCoord(GeoPoint p) override { followed.push_back(p); }
    void toggleHUDBar() override { ++barToggles; }
    void notifyUserInteraction() override { ++interactions; }
};

class Gestures : public ::testing::Test {
protected:
    FakeCamera camera;
    FakeHost host;
    GlobeGestures rules{camera, host};
    GlobeGestureRecognizer recognizer{rules, rules};
    double now = 10.0;

    void mouse(PointerEvent::Type type, float x, float y,
               PointerButton button = PointerButton::Left) {
        recognizer.handlePointerEvent({type, button, {x, y}, now});
    }
    void press(float x, float y) { mouse(PointerEvent::Type::Press, x, y); }
    void move(float x, float y) { mouse(PointerEvent::Type::Move, x, y); }
    void release(float x, float y) { mouse(PointerEvent::Type::Release, x, y); }
    void click(float x, float y) {
        press(x, y);
        now += 0.05;
        release(x, y);
    }
    // Waits, letting every deadline pass.
    void wait(double seconds) {
        now += seconds;
        recognizer.advanceTo(now);
    }
    void touches(std::vector<TouchPoint> points) {
        recognizer.handleTouchEvent({TouchEvent::Type::Update, std::move(points), now});
    }
    // Shows the panel for a favourite label by tapping it.
    void tapLabel() {
        host.label = std::make_shared<HVPOI>("Bern", 0.1300f, 0.8212f, 77);
        host.labelAt = {210, 140};
        click(210, 140);
        wait(1);
        host.label.reset();
    }
};

using S = TouchPoint::State;

}  // namespace

// A drag pans by its travel over the scale (faster horizontally by the 3-D scroll factor)
// once it leaves the slop, without a jump, and flings with the speed of its last moves.
TEST_F(Gestures, DragPansAndFlingsWithTheReleaseVelocity) {
    camera.scroll = 1.5f;
    press(100, 100);
    for (int i = 1; i <= 20; ++i) {
        now += 0.01;
        move(100 + 6.0f * i, 100 + 3.0f * i);
    }
    release(220, 160);
    // The pan began at (12, 6), beyond the 10-point slop.
    EXPECT_FLOAT_EQ(camera.offset.x, (120 - 12) / 2.0f * 1.5f);
    EXPECT_FLOAT_EQ(camera.offset.y, (60 - 6) / 2.0f);
    EXPECT_NEAR(camera.velocity.x, 600, 0.5);
    EXPECT_NEAR(camera.velocity.y, 300, 0.5);
    wait(1);
    EXPECT_EQ(host.barToggles, 0);
    EXPECT_TRUE(camera.transitions.empty());

    // Held still before the release: no fling.
    press(100, 100);
    for (int i = 1; i <= 5; ++i) {
        now += 0.01;
        move(100 + 10.0f * i, 100);
    }
    now += 0.3;
    release(150, 100);
    EXPECT_EQ(camera.velocity.x, 0);
    EXPECT_EQ(camera.velocity.y, 0);
}

// A wheel notch zooms by 1.25 about the pointer: the place under it stays under it.
TEST_F(Gestures, WheelZoomsAboutThePointer) {
    struct Case {
        float delta, scale;
    } cases[] = {{120, 2.5f}, {-120, 1.6f}, {240, 3.125f}};
    for (const Case& c : cases) {
        camera.scale = 2;
        camera.offset = {};
        recognizer.handleWheelEvent({{300, 100}, c.delta, now});
        EXPECT_FLOAT_EQ(camera.scale, c.scale) << c.delta;
        const float k = (2 - c.scale) / (2 * c.scale);
        EXPECT_FLOAT_EQ(camera.offset.x, k * 300) << c.delta;
        EXPECT_FLOAT_EQ(camera.offset.y, -k * (300 - 100)) << c.delta;
    }
    // Never past the largest zoom.
    camera.scale = 60;
    recognizer.handleWheelEvent({{300, 100}, 120, now});
    EXPECT_EQ(camera.scale, 64);
}

// Pinching below the minimum stays at the minimum, and pinching back out answers at once:
// the start scale was re-based (2 x 0.3 would still be below it).
TEST_F(Gestures, PinchBelowTheMinimumReBases) {
    touches({{1, S::Pressed, {150, 150}}, {2, S::Pressed, {250, 150}}});
    now += 0.02;
    touches({{1, S::Moved, {160, 150}}, {2, S::Moved, {240, 150}}});  // begins at 0.8
    EXPECT_EQ(camera.scale, 2);
    now += 0.02;
    touches({{1, S::Moved, {190, 150}}, {2, S::Moved, {210, 150}}});  // 0.2
    EXPECT_EQ(camera.scale, 1);
    now += 0.02;
    touches({{1, S::Moved, {185, 150}}, {2, S::Moved, {215, 150}}});  // 0.3
    EXPECT_FLOAT_EQ(camera.scale, 1.5f);
    now += 0.02;
    touches({{1, S::Released, {185, 150}}, {2, S::Released, {215, 150}}});
    wait(1);
    EXPECT_EQ(host.barToggles, 0);
    EXPECT_TRUE(camera.transitions.empty());
}

// Two fingers that drag together pan by their centre; lifting one does not make it jump.
TEST_F(Gestures, TwoFingerDragPansByTheCentre) {
    camera.scale = 1;
    touches({{1, S::Pressed, {100, 100}}, {2, S::Pressed, {200, 100}}});
    now += 0.02;
    touches({{1, S::Moved, {120, 100}}, {2, S::Moved, {220, 100}}});
    EXPECT_FLOAT_EQ(camera.offset.x, 0);  // the pan began here
    now += 0.02;
    touches({{1, S::Moved, {130, 100}}, {2, S::Moved, {230, 100}}});
    EXPECT_FLOAT_EQ(camera.offset.x, 10);
    now += 0.02;
    touches({{1, S::Released, {130, 100}}, {2, S::Stationary, {230, 100}}});
    EXPECT_FLOAT_EQ(camera.offset.x, 10);
    now += 0.02;
    touches({{2, S::Moved, {250, 100}}});
    EXPECT_FLOAT_EQ(camera.offset.x, 30);
    touches({{2, S::Released, {250, 100}}});
}

// A double click flies to half the view about the clicked place; the single tap it began as
// never fires.
TEST_F(Gestures, DoubleClickZoomsInOnThePlace) {
    click(220, 130);  // (10, 10) on the globe
    now += 0.1;
    click(221, 131);
    wait(1);
    ASSERT_EQ(camera.transitions.size(), 1u);
    EXPECT_EQ(camera.transitions[0], (ViewRect{10.5f - 20, 9.5f + 15, 40, -30}));
    EXPECT_EQ(host.barToggles, 0);
}

// At the largest zoom the height stays at -180 / 64 and the width keeps the view's shape:
// the double tap only re-centres.
TEST_F(Gestures, DoubleTapAtTheLargestZoomOnlyReCentres) {
    camera.view = {0, 10, 4, -2};
    click(220, 130);
    now += 0.1;
    click(220, 130);
    ASSERT_EQ(camera.transitions.size(), 1u);
    const ViewRect target = camera.transitions[0];
    EXPECT_FLOAT_EQ(target.height, -180.0f / 64);
    EXPECT_FLOAT_EQ(target.width, 180.0f / 64 * 2);
    EXPECT_FLOAT_EQ(target.centerX(), 10);
    EXPECT_FLOAT_EQ(target.centerY(), 10);
}

// Next to the globe a double tap and a long press find no place and do nothing.
TEST_F(Gestures, DoubleTapAndLongPressInSpaceDoNothing) {
    click(20, 20);
    now += 0.1;
    click(20, 20);
    wait(1);
    press(380, 280);
    wait(1);
    now += 0.1;
    release(380, 280);
    wait(1);
    EXPECT_TRUE(camera.transitions.empty());
    EXPECT_EQ(host.panelsShown, 0);
    EXPECT_EQ(host.barToggles, 0);
}

// A right click, or a tap of two fingers, flies out to twice the view about its centre.
TEST_F(Gestures, TwoFingerTapAndRightClickZoomOut) {
    mouse(PointerEvent::Type::Press, 100, 100, PointerButton::Right);
    now += 0.05;
    mouse(PointerEvent::Type::Release, 101, 100, PointerButton::Right);
    touches({{1, S::Pressed, {100, 100}}, {2, S::Pressed, {160, 100}}});
    now += 0.08;
    touches({{1, S::Released, {101, 100}}, {2, S::Released, {160, 101}}});
    // A right drag is no tap.
    mouse(PointerEvent::Type::Press, 100, 100, PointerButton::Right);
    mouse(PointerEvent::Type::Move, 150, 100, PointerButton::Right);
    mouse(PointerEvent::Type::Release, 150, 100, PointerButton::Right);
    wait(1);
    ASSERT_EQ(camera.transitions.size(), 2u);
    for (const ViewRect& target : camera.transitions)
        EXPECT_EQ(target, (ViewRect{-80, 90, 160, -120}));
    EXPECT_EQ(host.barToggles, 0);
    EXPECT_EQ(camera.offset, ViewPoint{});
}

// A click fires its single tap once the double-click time has passed, not before.
TEST_F(Gestures, SingleTapWaitsOutTheDoubleClickTime) {
    const double start = now;
    click(200, 150);
    ASSERT_TRUE(recognizer.nextDeadline());
    EXPECT_DOUBLE_EQ(*recognizer.nextDeadline(), start + 0.4);
    recognizer.advanceTo(start + 0.39);
    EXPECT_EQ(host.barToggles, 0);
    recognizer.advanceTo(start + 0.4);
    EXPECT_EQ(host.barToggles, 1);
    EXPECT_FALSE(recognizer.nextDeadline());
    // A second click far away is no double tap: the first fires as it comes down.
    now = start + 1;
    click(200, 150);
    now += 0.1;
    press(300, 150);
    EXPECT_EQ(host.barToggles, 2);
    release(300, 150);
    wait(1);
    EXPECT_EQ(host.barToggles, 3);
}

// A press held still opens the panel for that place, without a title and with location id
// 0; on a favourite label it opens the label's place. The release makes no tap.
TEST_F(Gestures, LongPressOpensThePointPanel) {
    press(220, 130);
    wait(0.49);
    EXPECT_EQ(host.panelsShown, 0);
    wait(0.01);
    ASSERT_TRUE(host.panel);
    EXPECT_FALSE(host.panel->title);
    EXPECT_FLOAT_EQ(host.panel->longitude, 10);
    EXPECT_FLOAT_EQ(host.panel->latitude, 10);
    EXPECT_EQ(host.panel->id, 0u);
    release(220, 130);
    wait(1);
    EXPECT_EQ(host.barToggles, 0);
    EXPECT_EQ(host.panelsShown, 1);

    host.label = std::make_shared<HVPOI>("Bern", 0.1300f, 0.8212f, 77);
    host.labelAt = {150, 150};
    press(150, 150);
    wait(0.6);
    release(150, 150);
    ASSERT_TRUE(host.panel);
    EXPECT_EQ(host.panel->title, QString("Bern"));
    EXPECT_NEAR(host.panel->longitude, 7.4485, 1e-3);
    EXPECT_NEAR(host.panel->latitude, 47.052, 1e-3);
    EXPECT_EQ(host.panel->id, 77u);
}

// On a busy machine the event loop hands input over late: a slow drag (pressed, 0.1 s still,
// 20 moves over 0.6 s, released) can reach the recognizer only after the long press's time has
// passed, its moves then carrying the time they were handled; or the long press's timer comes
// first, with the moves still queued and only the pointer itself (the probe) where it went. A
// press that moved beyond the slop never opens the point panel, whatever the delay; one that
// stayed within it still does. Where the pointer's position cannot be read (the probe knows
// nothing), the late moves alone must tell it.
TEST_F(Gestures, ALongPressNeverFiresForAPressThatMovedWhateverTheLoopsDelay) {
    struct Case {
        const char* name;
        bool touch;       // a finger rather than the mouse
        bool timerFirst;  // the deadline passes before the queued moves are handled
        float travel;     // how far the drag goes, in points
        bool opensPanel;
        bool readable = true;  // the probe can read where the pointer is
    } cases[] = {
        {"moves handled after the deadline", false, false, 120, false},
        {"timer before the queued moves", false, true, 120, false},
        {"finger moves handled after the deadline", true, false, 120, false},
        {"still within the slop, moves late", false, false, 6, true},
        {"still within the slop, timer first", false, true, 6, true},
        {"moves handled after the deadline, pointer unreadable", false, false, 120, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.panel.reset();
        host.panelsShown = 0;
        camera.offset = {};
        const double start = now;
        ViewPoint pointer{150, 150};
        recognizer.setPointerProbe([&]() -> std::optional<ViewPoint> {
            if (!c.readable) return std::nullopt;
            return pointer;
        });
        // The press is handled on time; then the loop is busy for 0.7 s.
        if (c.touch)
            touches({{1, S::Pressed, {150, 150}}});
        else
            press(150, 150);
        // Meanwhile the user drags: the pointer goes, its moves wait in the queue.
        std::vector<ViewPoint> queued;
        for (int i = 1; i <= 20; ++i) queued.push_back({150 + c.travel * i / 20, 150});
        pointer = queued.back();
        now = start + 0.7;
        if (c.timerFirst) recognizer.advanceTo(now);
        for (const ViewPoint& p : queued) {
            if (c.touch)
                touches({{1, S::Moved, p}});
            else
                move(p.x, p.y);
        }
        if (c.touch)
            touches({{1, S::Released, pointer}});
        else
            release(pointer.x, pointer.y);
        wait(1);
        EXPECT_EQ(host.panelsShown, c.opensPanel ? 1 : 0);
        // A drag pans.
        if (!c.opensPanel) {
            EXPECT_GT(camera.offset.x, 0);
        }
    }
    // The same drag with the loop on time: it pans and opens nothing.
    host.panelsShown = 0;
    press(150, 150);
    now += 0.1;
    recognizer.advanceTo(now);
    for (int i = 1; i <= 20; ++i) {
        now += 0.03;
        recognizer.advanceTo(now);
        move(150 + 6.0f * i, 150);
    }
    release(270, 150);
    wait(1);
    EXPECT_EQ(host.panelsShown, 0);
}

// A touch stops a fling and a transition. It still makes a tap when the globe drifted in one
// direction only; a diagonal drift or a transition refuses the tap.
TEST_F(Gestures, ATapStopsAFlingAndADiagonalDriftRefusesIt) {
    struct Case {
        ViewPoint velocity;
        bool animated;
        bool taps;
    } cases[] = {{{300, 0}, false, true},      {{0, -300}, false, true},
                 {{0.05f, 300}, false, true},  {{300, 200}, false, false},
                 {{0.1f, 0.2f}, false, false}, {{0, 0}, true, false},
                 {{0, 0}, false, true}};
    for (const Case& c : cases) {
        camera.velocity = c.velocity;
        camera.animated = c.animated;
        const int toggles = host.barToggles;
        press(200, 150);
        EXPECT_EQ(camera.velocity, ViewPoint{});
        EXPECT_FALSE(camera.animated);
        now += 0.05;
        release(200, 150);
        wait(1);
        EXPECT_EQ(host.barToggles - toggles, c.taps ? 1 : 0)
            << c.velocity.x << ", " << c.velocity.y << ", " << c.animated;
    }
    // A wheel turn stops them as well.
    camera.velocity = {300, 200};
    camera.animated = true;
    recognizer.handleWheelEvent({{200, 150}, 120, now});
    EXPECT_EQ(camera.velocity, ViewPoint{});
    EXPECT_FALSE(camera.animated);
}

// A tap on empty globe first closes a panel that shows a named point or a webcam, and only a
// second tap shows or hides the bars; a panel without a title (from a long press) closes and
// toggles the bars with one tap.
TEST_F(Gestures, PanelThenBarsTapSequence) {
    tapLabel();
    ASSERT_TRUE(host.panel);
    EXPECT_EQ(host.panel->title, QString("Bern"));
    click(200, 150);
    wait(1);
    EXPECT_FALSE(host.panel);
    EXPECT_EQ(host.barToggles, 0);
    click(200, 150);
    wait(1);
    EXPECT_EQ(host.barToggles, 1);

    host.pin = 9001;
    host.pinAt = {250, 150};
    host.webcams[9001] = {9001, 8.5, 47.25};
    click(250, 150);
    wait(1);
    ASSERT_TRUE(host.panel);
    EXPECT_EQ(host.panel->title, QString(""));
    EXPECT_TRUE(host.panel->webcam);
    EXPECT_EQ(host.panel->id, 9001u);
    EXPECT_DOUBLE_EQ(host.panel->longitude, 8.5);
    click(200, 150);
    wait(1);
    EXPECT_FALSE(host.panel);
    EXPECT_EQ(host.barToggles, 1);

    press(220, 130);
    wait(0.6);
    release(220, 130);
    ASSERT_TRUE(host.panel);
    click(200, 150);
    wait(1);
    EXPECT_FALSE(host.panel);
    EXPECT_EQ(host.barToggles, 2);

    // A pin whose webcam the client does not know does nothing at all.
    host.webcams.clear();
    const int dismissals = host.dismissals;
    click(250, 150);
    wait(1);
    EXPECT_EQ(host.barToggles, 2);
    EXPECT_EQ(host.dismissals, dismissals);
}

// On a phone the shown panel follows the view's centre while zooming and while panning, at
// every step of the gesture; on a tablet it stays on its point.
TEST_F(Gestures, PinchAndPanMoveThePanelToTheCentreOnAPhone) {
    struct Case {
        const char* name;
        std::function<void()> gesture;
        size_t steps;  // the gesture's states: began, changed..., ended
    } cases[] = {
        {"pinch",
         [&] {
             recognizer.handleWheelEvent({{300, 100}, 120, now});
         },
         3},
        {"pan",
         [&] {
             press(120, 200);
             for (int i = 1; i <= 4; ++i) {
                 now += 0.02;
                 move(120 + 8.0f * i, 200);  // pans from the second move on
             }
             release(152, 200);
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tapLabel();
        ASSERT_TRUE(host.panel);
        host.phone = true;
        host.followed.clear();
        c.gesture();
        ASSERT_EQ(host.followed.size(), c.steps);
        for (const GeoPoint& p : host.followed) {
            EXPECT_FLOAT_EQ(p.longitude, 0);  // the view's centre, (200, 150)
            EXPECT_FLOAT_EQ(p.latitude, 0);
        }
        host.phone = false;
        host.followed.clear();
        c.gesture();
        EXPECT_TRUE(host.followed.empty());
        wait(1);
        host.panel.reset();
    }
}

// Every touch tells the scene panel; pinch and pan run together, taps with nothing.
TEST_F(Gestures, DelegateAnswers) {
    click(200, 150);
    touches({{1, S::Pressed, {100, 100}}, {2, S::Pressed, {160, 100}}});
    touches({{1, S::Released, {100, 100}}, {2, S::Released, {160, 100}}});
    EXPECT_EQ(host.interactions, 3);
    using K = GestureRecognizerKind;
    const K kinds[] = {K::Pinch,          K::Pan,       K::DoubleTap,
                       K::DoubleTouchTap, K::SingleTap, K::LongPress};
    for (K a : kinds)
        for (K b : kinds)
            EXPECT_EQ(
                rules.gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(a, b),
                !isTapRecognizer(a) && !isTapRecognizer(b));
}
