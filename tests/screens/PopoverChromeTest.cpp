/*
 * Checks the frame drawn round a popover: where its pieces lie, how each piece's layers are
 * shaped, and when the view redraws them. The geometry functions are pure and take a size, an
 * arrow direction and an offset from the middle of the arrow's side; the view applies the same
 * clamping. The view tests need a QApplication first and count image updates to prove that changes
 * are gathered until the event loop runs. The default tint is static and shared by all tests, so
 * those that set it also clear it.
 */
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>

#include "app/globe/MapViewController.h"
#include "platform/UserDefaults.h"
#include "screens/popover/PopoverChromeGeometry.h"
#include "screens/popover/PopoverChromePieces.h"
#include "screens/popover/R360PopoverBackgroundView.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"
#include "tests/support/GoldenImage.h"

namespace {

using namespace screens;
using V = PopoverChromeView;
namespace arrow = popoverarrow;

// The limit is half the side, less half the arrow (19) and the piece at that end. For a width of
// 320 that is 160 - 19 - 10 = 131 both ways. On a left or right side the top row is 24 high and
// the bottom one 10, so the range is lopsided: with a height of 400 it runs from -(200 - 19 - 24)
// = -157 to 200 - 19 - 10 = 171. Directions 0 and 3 leave the offset untouched.
TEST(PopoverChromeGeometry, TheArrowKeepsClearOfTheCornersAndTheTopRow) {
    struct Case {
        unsigned direction;
        QSizeF size;
        double offset, clamped;
    } cases[] = {
        {arrow::kUp, {320, 200}, 200, 131},
        {arrow::kUp, {320, 200}, -200, -131},
        {arrow::kDown, {320, 200}, 100, 100},
        {arrow::kDown, {320, 200}, -131.5, -131},
        {arrow::kLeft, {300, 400}, -250, -157},
        {arrow::kLeft, {300, 400}, 250, 171},
        {arrow::kRight, {300, 400}, 0, 0},
        {arrow::kRight, {300, 400}, -160, -157},
        {0, {320, 200}, 500, 500},
        {3, {320, 200}, -500, -500},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clampedArrowOffset(c.offset, c.direction, c.size), c.clamped)
            << "direction " << c.direction << " offset " << c.offset;
    }
}

TEST(PopoverChromeGeometry, AnUpArrowStandsOverTheTopRow) {
    // The up arrow's piece is 43 high and the top row 24, so the row and everything below it move
    // down by 43 - 24 = 19. The arrow's centre is at 160 + 40 = 200, and the piece spans 181 to
    // 219.
    const PopoverChromeFrames f = popoverChromeFrames({320, 200}, arrow::kUp, 40);
    EXPECT_EQ(f[size_t(V::TopLeftCorner)], QRectF(0, 19, 10, 24)) << "the top row starts at 19";
    EXPECT_EQ(f[size_t(V::TopArrow)], QRectF(160 + 40 - 19, 0, 38, 43));
    EXPECT_EQ(f[size_t(V::TopLeftEdge)], QRectF(10, 19, 181 - 10, 24));
    EXPECT_EQ(f[size_t(V::TopRightEdge)], QRectF(219, 19, 310 - 219, 24));
    EXPECT_EQ(f[size_t(V::TopRightCorner)], QRectF(310, 19, 10, 24));
    EXPECT_EQ(f[size_t(V::Fill)], QRectF(10, 43, 300, 190 - 43));
    // The side is split at the middle of the body without the arrow, (19 + 200) / 2 = 109.5, not
    // at the middle of the whole frame.
    EXPECT_EQ(f[size_t(V::UpperRightEdge)], QRectF(310, 43, 10, (19 + 200) / 2.0 - 43));
    EXPECT_EQ(f[size_t(V::BottomRightCorner)], QRectF(310, 190, 10, 10));
    EXPECT_EQ(f[size_t(V::BottomLeftEdge)], QRectF(10, 190, 150, 10));
    // Pieces for the other directions get empty frames, so one fixed array serves every direction.
    for (V other : {V::BottomArrow, V::LeftArrow, V::RightArrow})
        EXPECT_TRUE(f[size_t(other)].isEmpty()) << int(other);
    // The pieces tile the frame without gaps along the top: corner, edge, arrow, edge, corner.
    EXPECT_EQ(f[size_t(V::TopLeftEdge)].right(), f[size_t(V::TopArrow)].left());
    EXPECT_EQ(f[size_t(V::TopArrow)].right(), f[size_t(V::TopRightEdge)].left());
}

// These arrows are 29 deep where the plain side is 10, so they too push the body in by 19. With a
// down arrow the bottom row starts at 200 - 29 = 171 and the fill is 171 - 24 = 147 high; with a
// left or right arrow the fill is 320 - 29 - 10 = 281 wide.
TEST(PopoverChromeGeometry, EachDirectionMovesItsSideByTheArrowsHeight) {
    struct Case {
        unsigned direction;
        V arrowView;
        QRectF arrowFrame;
        QRectF fill;
    } cases[] = {
        {arrow::kDown, V::BottomArrow, QRectF(141, 171, 38, 29), QRectF(10, 24, 300, 147)},
        {arrow::kLeft, V::LeftArrow, QRectF(0, 81, 29, 38), QRectF(29, 24, 281, 166)},
        {arrow::kRight, V::RightArrow, QRectF(291, 81, 29, 38), QRectF(10, 24, 281, 166)},
    };
    for (const Case& c : cases) {
        const PopoverChromeFrames f = popoverChromeFrames({320, 200}, c.direction, 0);
        EXPECT_EQ(f[size_t(c.arrowView)], c.arrowFrame) << c.direction;
        EXPECT_EQ(f[size_t(V::Fill)], c.fill) << c.direction;
        EXPECT_TRUE(f[size_t(V::TopArrow)].isEmpty()) << c.direction;
        // The two functions must be inverses: a popover sized from its content has to give that
        // content back the same room.
        EXPECT_EQ(
            popoverChromeSize(popoverContentRect({320, 200}, c.direction).size(), c.direction),
            QSizeF(320, 200));
    }
    // The content sits 8 inside the body on each side, and the body starts at 19 under an up
    // arrow: 19 + 8 = 27, and 200 - 27 - 8 = 165.
    EXPECT_EQ(popoverContentRect({320, 200}, arrow::kUp), QRectF(8, 27, 304, 165));
    // The tip uses the clamped offset, so 500 becomes 131. For a right arrow it lies on the
    // frame's right side, 10 below the middle.
    EXPECT_EQ(popoverArrowTip({320, 200}, arrow::kUp, 500), QPointF(160 + 131, 0));
    EXPECT_EQ(popoverArrowTip({320, 200}, arrow::kRight, 10), QPointF(320, 110));
}

TEST(PopoverChromePieces, EachLayerMovesInwardsOnlyOnItsOuterSides) {
    using P = PopoverChromePiece;
    // A point just inside the outer side belongs to the glow only; a point on a side that
    // meets a neighbour belongs to all three layers.
    struct Case {
        P piece;
        QPointF glowOnly, allLayers;
    } cases[] = {
        {P::TopEdge, {0.5, 0.5}, {0.5, 23.5}},
        {P::RightEdge, {9.5, 0.5}, {0.5, 0.5}},
        {P::BottomEdge, {0.5, 9.5}, {0.5, 0.5}},
        {P::LeftEdge, {0.5, 0.5}, {9.5, 0.5}},
        {P::TopArrow, {19, 0.5}, {1, 42.5}},
        {P::BottomArrow, {19, 28.5}, {1, 0.5}},
        {P::LeftArrow, {0.5, 19}, {28.5, 1}},
        {P::RightArrow, {28.5, 19}, {0.5, 1}},
        {P::TopLeftCorner, {0.5, 20}, {9.5, 23.5}},
        {P::TopRightCorner, {9.5, 20}, {0.5, 23.5}},
        {P::BottomLeftCorner, {3.3, 6.7}, {9.5, 0.5}},
        {P::BottomRightCorner, {6.7, 6.7}, {0.5, 0.5}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(popoverPieceOutline(c.piece, 0).contains(c.glowOnly)) << int(c.piece);
        EXPECT_FALSE(popoverPieceOutline(c.piece, 1).contains(c.glowOnly)) << int(c.piece);
        for (double inset : {0.0, 1.0, 2.0})
            EXPECT_TRUE(popoverPieceOutline(c.piece, inset).contains(c.allLayers))
                << int(c.piece) << " inset " << inset;
    }
    EXPECT_EQ(popoverPieceSize(P::TopArrow), QSizeF(38, 43)) << "the largest piece";
}

class PopoverBackgroundTest : public ::testing::Test {
protected:
    // Qt requires a QApplication before any QWidget is created, and SetUp runs before each test's
    // body.
    void SetUp() override { screenstest::widgetsApp(); }
};

TEST_F(PopoverBackgroundTest, ColourChangesInOneTurnDrawOnce) {
    R360PopoverBackgroundView view;
    view.resize(200, 150);
    view.setArrowDirection(arrow::kUp);
    view.show();
    // Size and direction were set before the view was shown and cost no drawing of their own.
    EXPECT_EQ(view.imageUpdateCount(), 1) << "drawn when it enters the window";
    view.setTintColor(Qt::black);
    view.setBorderColor(Qt::darkGray);
    view.setGlowColor(Qt::white);
    EXPECT_EQ(view.imageUpdateCount(), 1) << "not before the turn ends";
    QApplication::processEvents();
    // Three setters lead to a single redraw, and the second pass through the event loop finds
    // nothing left over.
    EXPECT_EQ(view.imageUpdateCount(), 2);
    QApplication::processEvents();
    EXPECT_EQ(view.imageUpdateCount(), 2);
    const QImage& fill = view.imageOfView(V::Fill);
    EXPECT_EQ(fill.pixelColor(0, 0), QColor(Qt::black));
}

TEST_F(PopoverBackgroundTest, AViewWithoutAWindowDrawsNothingUntilShown) {
    R360PopoverBackgroundView view;
    view.setTintColor(Qt::black);
    // Even a full pass through the event loop draws nothing here; the request stays marked until
    // the view is shown, and then the drawing happens inside show() itself.
    QApplication::processEvents();
    EXPECT_EQ(view.imageUpdateCount(), 0);
    EXPECT_TRUE(view.needsImageUpdate());
    EXPECT_TRUE(view.imageOfView(V::TopArrow).isNull());
    view.show();
    EXPECT_EQ(view.imageUpdateCount(), 1);
    EXPECT_FALSE(view.needsImageUpdate());

    // A view that goes with a redraw pending takes the pending redraw with it.
    auto* doomed = new R360PopoverBackgroundView;
    doomed->show();
    doomed->setTintColor(Qt::red);
    // Deleted before the event loop runs, so the redraw asked for by the tint is still
    // outstanding. If it survived, the next call would run it on a destroyed view.
    delete doomed;
    QApplication::processEvents();
}

TEST_F(PopoverBackgroundTest, TheOffsetIsClampedForTheCurrentSizeAndDirection) {
    R360PopoverBackgroundView view;
    view.resize(320, 400);
    view.setArrowDirection(arrow::kUp);
    view.setArrowOffset(200);
    // With a width of 320 the limit is 131; the arrow's frame follows the clamped value, not the
    // 200 asked for.
    EXPECT_EQ(view.arrowOffset(), 131);
    EXPECT_EQ(view.frameOfView(V::TopArrow).left(), 160 + 131 - 19);
    view.setArrowDirection(arrow::kLeft);
    view.setArrowOffset(-250);
    EXPECT_EQ(view.arrowOffset(), -157);
    view.resize(320, 600);
    // The view keeps the offset as requested and clamps it anew for the current size. At a height
    // of 600 the upper limit is 300 - 19 - 24 = 257, so -250 fits. Had the clamped -157 been
    // stored, the arrow could not move back.
    EXPECT_EQ(view.arrowOffset(), -250) << "a taller view leaves room";
    EXPECT_EQ(view.frameOfView(V::LeftArrow), QRectF(0, 300 - 250 - 19, 29, 38));
}

// The appearance tint is read when a view is built. Clearing it afterwards leaves earlier views as
// they are, so tinted stays black while plain has no tint of its own and draws with the default
// colour.
TEST_F(PopoverBackgroundTest, TheAppearanceTintReachesNewViews) {
    R360PopoverBackgroundView::setAppearanceTintColor(QColor(Qt::black));
    R360PopoverBackgroundView tinted;
    R360PopoverBackgroundView::setAppearanceTintColor(std::nullopt);
    R360PopoverBackgroundView plain;
    EXPECT_EQ(tinted.tintColor(), QColor(Qt::black));
    EXPECT_EQ(plain.tintColor(), std::nullopt);
    EXPECT_EQ(plain.effectiveColors().tint, QColor::fromRgbF(0, 0.06f, 0.18f, 1));
}

// The globe screen's set-up tints the chrome black: every popover chrome made after it is.
TEST_F(PopoverBackgroundTest, TheGlobeScreensSetUpTintsEveryLaterChromeBlack) {
    // The tint is static, so the test clears it first and doesn't depend on what ran before.
    R360PopoverBackgroundView::setAppearanceTintColor(std::nullopt);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Declared after the directory and before the controller, so it is destroyed after the
    // controller and before its directory goes.
    platform::UserDefaults defaults(dir.filePath("defaults.plist").toStdString());
    app::MapViewController globe(defaults);
    // Built before viewDidLoad on purpose: together with the view built after it, it shows that
    // the set-up and not the controller's constructor changes the tint, and that existing views
    // are not recoloured.
    R360PopoverBackgroundView before;
    globe.viewDidLoad(std::make_unique<testsupport::FakeGlobeEngine>());
    R360PopoverBackgroundView after;
    EXPECT_EQ(before.tintColor(), std::nullopt);
    EXPECT_EQ(after.tintColor(), QColor(Qt::black));
    EXPECT_EQ(after.effectiveColors().tint, QColor(Qt::black));
    R360PopoverBackgroundView::setAppearanceTintColor(std::nullopt);
}

// Compares all four directions in one picture, in two rows of two. At 170 by 130 the offset 500 is
// cut to 85 - 19 - 10 = 56 and -500 to -(65 - 19 - 24) = -22, so the picture also covers arrows at
// their limits.
TEST_F(PopoverBackgroundTest, GoldenChromeWithEachArrowDirection) {
    QWidget sheet;
    // Without this a widget doesn't paint its palette's window colour by itself, and the chrome
    // would have no known background to blend with.
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, QColor(70, 110, 150));
    sheet.setPalette(palette);
    auto* grid = new QGridLayout(&sheet);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(6);
    const std::pair<unsigned, double> arrows[] = {
        {arrow::kUp, -40}, {arrow::kDown, 500}, {arrow::kLeft, 0}, {arrow::kRight, -500}};
    // Must come before the loop, because each view takes the tint when it is built.
    R360PopoverBackgroundView::setAppearanceTintColor(QColor(Qt::black));
    for (int i = 0; i < 4; ++i) {
        auto* view = new R360PopoverBackgroundView;
        view->setFixedSize(170, 130);
        view->setArrowDirection(arrows[i].first);
        view->setArrowOffset(arrows[i].second);
        // The layout belongs to the sheet, so adding a view makes the sheet its parent, and the
        // sheet deletes it.
        grid->addWidget(view, i / 2, i % 2);
    }
    R360PopoverBackgroundView::setAppearanceTintColor(std::nullopt);
    const QImage pixels = screenstest::renderedRgba(sheet);
    EXPECT_TRUE(testsupport::matchesGolden("screens/popover-chrome-arrows", pixels.constBits(),
                                           pixels.width(), pixels.height()));
}

}  // namespace
