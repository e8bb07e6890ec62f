// The root screen's animations, driven without the clock: they are ended by hand.
#include <gtest/gtest.h>

#include <QWidget>

#include "app/root/RootAnimator.h"
#include "tests/app/AppTestSupport.h"

namespace {

using app::RootAnimator;

// Checks what a caller sees of an animated widget property from the request to the end of the
// slide. While it runs, the widget keeps its old value and finalValue already gives the target;
// finishAll then applies the target and runs the completion. A later request on the same property
// either replaces the slide and drops its completion, or moves its end and keeps it.
TEST(RootAnimator, AnAnimatedPropertyAnswersItsEndAndTheCompletionRunsAtTheEnd) {
    apptest::widgetsApp();
    QWidget widget;
    widget.setGeometry(0, 0, 10, 10);
    RootAnimator animator;
    int done = 0;
    animator.animate(&widget, "geometry", QRect(50, 0, 10, 10), [&] { ++done; });
    EXPECT_TRUE(animator.isAnimating(&widget, "geometry"));
    // No event loop runs in between, so x is still 0 here although the end is 50.
    EXPECT_EQ(widget.geometry(), QRect(0, 0, 10, 10));
    EXPECT_EQ(animator.finalValue(&widget, "geometry").toRect(), QRect(50, 0, 10, 10));
    EXPECT_EQ(done, 0);
    animator.finishAll();
    EXPECT_FALSE(animator.isAnimating(&widget, "geometry"));
    EXPECT_EQ(widget.geometry(), QRect(50, 0, 10, 10));
    EXPECT_EQ(done, 1);
}

// A panel shown again while it slides out must not be hidden by the slide's end.
TEST(RootAnimator, AReplacedAnimationNeverRunsItsCompletion) {
    apptest::widgetsApp();
    QWidget widget;
    RootAnimator animator;
    int slidOut = 0, slidIn = 0;
    animator.animate(&widget, "geometry", QRect(-60, 0, 60, 10), [&] { ++slidOut; });
    animator.animate(&widget, "geometry", QRect(0, 0, 60, 10), [&] { ++slidIn; });
    // Only the second slide is left to end: x goes to 0, not -60.
    animator.finishAll();
    EXPECT_EQ(slidOut, 0);
    EXPECT_EQ(slidIn, 1);
    EXPECT_EQ(widget.geometry(), QRect(0, 0, 60, 10));

    // Setting the property at once replaces a running animation too.
    animator.animate(&widget, "geometry", QRect(-60, 0, 60, 10), [&] { ++slidOut; });
    // The pending completion is dropped with its slide, so slidOut stays 0 after finishAll.
    animator.set(&widget, "geometry", QRect(5, 5, 60, 10));
    animator.finishAll();
    EXPECT_EQ(slidOut, 0);
    EXPECT_EQ(widget.geometry(), QRect(5, 5, 60, 10));
}

TEST(RootAnimator, PlacingMovesARunningAnimationsEndOrSetsAtOnce) {
    apptest::widgetsApp();
    QWidget widget;
    RootAnimator animator;
    animator.place(&widget, "geometry", QRect(1, 2, 3, 4));
    EXPECT_EQ(widget.geometry(), QRect(1, 2, 3, 4));
    int done = 0;
    animator.animate(&widget, "geometry", QRect(0, 100, 3, 4), [&] { ++done; });
    // Unlike a second animate, this keeps the completion: the end moves from y 100 to 200 and done
    // still reaches 1.
    animator.place(&widget, "geometry", QRect(0, 200, 3, 4));
    EXPECT_TRUE(animator.isAnimating(&widget, "geometry"));
    animator.finishAll();
    EXPECT_EQ(widget.geometry(), QRect(0, 200, 3, 4));
    EXPECT_EQ(done, 1);
}

TEST(RootAnimator, WithoutDurationEverythingHappensAtOnce) {
    apptest::widgetsApp();
    QWidget widget;
    RootAnimator animator;
    animator.setDuration(0);
    int done = 0;
    // No finishAll is needed: the completion has run by the time this returns.
    animator.animate(&widget, "geometry", QRect(7, 7, 7, 7), [&] { ++done; });
    EXPECT_FALSE(animator.isAnimating(&widget, "geometry"));
    EXPECT_EQ(widget.geometry(), QRect(7, 7, 7, 7));
    EXPECT_EQ(done, 1);
}

}  // namespace
