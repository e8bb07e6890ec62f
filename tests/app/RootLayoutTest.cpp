// Where the root screen's containers, arrows, date label and webcam button go.
#include <gtest/gtest.h>

#include "app/root/RootLayout.h"

namespace {

using namespace app;

struct Turn {
    const char* name;
    bool tablet, landscape;
    QSize view;
    int topBarMaxY, bottomBarMinY;
    QRect scene, layer;              // the containers
    QRect sceneHidden, layerHidden;  // where they slide out to
    QPoint sceneArrow, layerArrow;   // the arrows' origins (30 by 30 buttons)
    const char *sceneImage, *layerImage;
};

// A phone's bars: 48 on top, 48 at the bottom; a tablet's: 48 and 44.
// clang-format off
const Turn kTurns[] = {
    {"phone portrait", false, false, {414, 736}, 48, 688,
     {0, 48, 414, 60}, {0, 628, 414, 60},
     {0, -60, 414, 60}, {0, 736, 414, 60},
     {0, 48}, {0, 658}, "arrow_down", "arrow_up"},
    // Turned: the 60-point-high strips become 60-point-wide columns between the bars.
    {"phone landscape", false, true, {736, 414}, 48, 366,
     {0, 48, 60, 318}, {676, 48, 60, 318},
     {-60, 48, 60, 318}, {736, 48, 60, 318},
     {0, 48}, {706, 48}, "arrow_right", "arrow_left"},
    {"tablet portrait", true, false, {768, 1024}, 48, 980,
     {0, 48, 768, 120}, {0, 860, 768, 120},
     {0, -120, 768, 120}, {0, 1024, 768, 120},
     {0, 48}, {0, 950}, "arrow_down", "arrow_up"},
    {"tablet landscape", true, true, {1024, 768}, 48, 724,
     {0, 48, 140, 676}, {884, 48, 140, 676},
     {-140, 48, 140, 676}, {1024, 48, 140, 676},
     {0, 48}, {994, 48}, "arrow_right", "arrow_left"},
    // Full-screen mode: the bars are off screen, the containers take the window's height.
    {"tablet landscape, bars out", true, true, {1024, 768}, 0, 768,
     {0, 0, 140, 768}, {884, 0, 140, 768},
     {-140, 0, 140, 768}, {1024, 0, 140, 768},
     {0, 0}, {994, 0}, "arrow_right", "arrow_left"},
};
// clang-format on

TEST(RootLayout, ContainersAndArrowsByOrientationAndIdiom) {
    for (const Turn& t : kTurns) {
        SCOPED_TRACE(t.name);
        const RootLayoutGeometry g{t.view, t.topBarMaxY, t.bottomBarMinY, t.tablet};
        const int scene = sceneContainerPosition(t.landscape);
        const int layer = layerContainerPosition(t.landscape);
        EXPECT_EQ(containerFrame(scene, g), t.scene);
        EXPECT_EQ(containerFrame(layer, g), t.layer);
        EXPECT_EQ(hiddenContainerFrame(t.scene, scene, t.view), t.sceneHidden);
        EXPECT_EQ(hiddenContainerFrame(t.layer, layer, t.view), t.layerHidden);
        // Hiding a hidden container leaves it where it is.
        EXPECT_EQ(hiddenContainerFrame(t.sceneHidden, scene, t.view), t.sceneHidden);
        // Where a container shown or closed (or on its way there) belongs for the size.
        EXPECT_EQ(containerDestination(scene, g, false), t.scene);
        EXPECT_EQ(containerDestination(layer, g, false), t.layer);
        EXPECT_EQ(containerDestination(scene, g, true), t.sceneHidden);
        EXPECT_EQ(containerDestination(layer, g, true), t.layerHidden);
        // An arrow keeps its size wherever it was.
        const QRect button(123, 45, 30, 30);
        EXPECT_EQ(arrowButtonFrame(button, scene, g), QRect(t.sceneArrow, QSize(30, 30)));
        EXPECT_EQ(arrowButtonFrame(button, layer, g), QRect(t.layerArrow, QSize(30, 30)));
        EXPECT_EQ(arrowButtonImage(scene), t.sceneImage);
        EXPECT_EQ(arrowButtonImage(layer), t.layerImage);
    }
}

TEST(RootLayout, ArrowsSlideInAcrossTheirContainersEdge) {
    const QRect arrow(10, 20, 30, 40);
    EXPECT_EQ(arrowButtonSlideInFrame(arrow, kContainerPositionTop), QRect(10, -20, 30, 40));
    EXPECT_EQ(arrowButtonSlideInFrame(arrow, kContainerPositionLeft), QRect(-20, 20, 30, 40));
    EXPECT_EQ(arrowButtonSlideInFrame(arrow, kContainerPositionBottom), QRect(10, 60, 30, 40));
    EXPECT_EQ(arrowButtonSlideInFrame(arrow, kContainerPositionRight), QRect(40, 20, 30, 40));
}

// A view that is no container moves nowhere and keeps its image.
TEST(RootLayout, AnyOtherPositionMovesNothing) {
    const RootLayoutGeometry g{{800, 600}, 48, 556, true};
    const QRect frame(5, 6, 70, 80);
    for (const int position : {-1, 4, 99}) {
        SCOPED_TRACE(position);
        EXPECT_TRUE(containerFrame(position, g).isNull());
        EXPECT_EQ(hiddenContainerFrame(frame, position, g.view), frame);
        EXPECT_EQ(arrowButtonFrame(frame, position, g), frame);
        EXPECT_EQ(arrowButtonSlideInFrame(frame, position), frame);
        EXPECT_TRUE(arrowButtonImage(position).isEmpty());
    }
}

TEST(RootLayout, ThePhonesDateStandsOnTheVisibleLayerContainerElseOnTheBar) {
    struct Case {
        const char* name;
        bool landscape;
        std::optional<int> layerTop;
        int y;
    } cases[] = {
        {"portrait, layers shown", false, 628, 608},
        {"portrait, layers hidden", false, std::nullopt, 668},
        // Sliding out, the container's frame is already below the bar.
        {"portrait, layers going", false, 736, 668},
        // In landscape the layers lie at the right, beside the date.
        {"landscape, layers shown", true, 48, 668},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dateLabelY(c.landscape, 20, 688, c.layerTop), c.y);
    }
}

// Across the view but clear of the containers and arrows beside it: text over a button hides
// the button's own. The phone's bars and containers as in kTurns, a label 20 high.
TEST(RootLayout, ThePhonesDateKeepsClearOfTheContainersAndArrowsBesideIt) {
    struct Case {
        const char* name;
        QRect line;
        std::vector<QRect> shown;
        QRect expected;
    };
    // clang-format off
    const Case cases[] = {
        {"landscape, between the columns", {8, 346, 720, 20},
         {{0, 48, 60, 318}, {676, 48, 60, 318}}, {68, 346, 600, 20}},
        {"landscape, the scene column closed: its arrow at the top", {8, 346, 720, 20},
         {{0, 48, 30, 30}, {676, 48, 60, 318}}, {8, 346, 660, 20}},
        {"landscape, the layer column closed", {8, 346, 720, 20},
         {{0, 48, 60, 318}, {706, 48, 30, 30}}, {68, 346, 660, 20}},
        {"portrait, on the layer strip", {8, 608, 398, 20},
         {{0, 48, 414, 60}, {0, 628, 414, 60}}, {8, 608, 398, 20}},
        {"portrait, the layer strip closed: beside its arrow", {8, 668, 398, 20},
         {{0, 48, 414, 60}, {0, 658, 30, 30}}, {38, 668, 368, 20}},
        {"full screen, nothing shows", {8, 716, 398, 20}, {}, {8, 716, 398, 20}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = dateLabelFrame(c.line, c.shown, 8);
        EXPECT_EQ(frame, c.expected);
        EXPECT_TRUE(c.line.contains(frame));
        for (const QRect& item : c.shown) EXPECT_FALSE(frame.intersects(item));
    }
}

TEST(RootLayout, TheWebcamButtonStandsBesideOrUnderTheSceneContainer) {
    EXPECT_EQ(webcamButtonCenter(true, {44, 40}, {140, 676}, 48), QPoint(162, 68));
    EXPECT_EQ(webcamButtonCenter(false, {44, 40}, {768, 120}, 48), QPoint(22, 188));
}

}  // namespace

// The full-screen exit button stays in the top-right corner where nothing shows there, and
// moves clear of what does: under a phone's scene strip along the top, left of a landscape
// layer column or of an arrow button.
TEST(RootLayout, TheFullScreenExitButtonKeepsClearOfWhatShows) {
    struct Case {
        const char* name;
        QSize view;
        std::vector<QRect> shown;
        QRect expected;
    };
    const QSize button(36, 36);
    // clang-format off
    const Case cases[] = {
        {"nothing shows", {450, 900}, {}, {406, 8, 36, 36}},
        {"phone portrait, the scene strip along the top", {450, 900},
         {{0, 0, 450, 60}}, {406, 68, 36, 36}},
        {"phone portrait, the arrows", {450, 900},
         {{0, 0, 30, 30}, {0, 870, 30, 30}}, {406, 8, 36, 36}},
        {"tablet landscape, the layer column", {1280, 800},
         {{1140, 0, 140, 800}}, {1096, 8, 36, 36}},
        {"tablet landscape, the layer column's arrow", {1280, 800},
         {{1250, 0, 30, 30}}, {1206, 8, 36, 36}},
        {"both columns and the strip's arrow", {1280, 800},
         {{0, 0, 140, 800}, {1140, 0, 140, 800}, {1250, 0, 30, 30}}, {1096, 8, 36, 36}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = fullscreenButtonFrame(button, c.view, c.shown, 8);
        EXPECT_EQ(frame, c.expected);
        EXPECT_TRUE(QRect(QPoint(), c.view).contains(frame));
        for (const QRect& item : c.shown) EXPECT_FALSE(frame.intersects(item));
    }
}
