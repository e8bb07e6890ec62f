/*
 * Drives the mini picker's bubble through showing, dragging, popping in and out and its per-frame
 * update, over a fake flat globe whose view points double as longitude and latitude. The fixture
 * shows the picker in a plain widget and sends it mouse events synchronously, so a test can check
 * the result right after the call. Animations are moved along by setting their time instead of
 * waiting for the clock. The picker turns its centre into a place through the fake globe, and
 * pickerUpdate turns that place back into a centre and asks the globe for the reading. The globe's
 * public fields are how a test picks depth, data and layers before an update.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPropertyAnimation>
#include <functional>
#include <memory>

#include "screens/minipicker/NGPickerViewController.h"
#include "screens/minipicker/PickerGlobe.h"
#include "screens/minipicker/PickerUpdate.h"
#include "screens/minipicker/PopEffect.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

using namespace screens;

// A flat globe: view x and y are longitude and latitude, and space begins at x = 300.
class FakePickerGlobe : public PickerGlobe {
public:
    app::GeoPoint geoCoordinateForViewLocation(app::ViewPoint p) const override {
        ++conversions;
        // Both coordinates carry the off-globe mark, which PickerGlobe::isOffGlobe recognises
        // after a drop at, say, x = 350.
        if (p.x >= 300) return {kOffGlobe, kOffGlobe};
        return {p.x, p.y};
    }
    // The inverse of the conversion above, with the same border at 300, so a place taken at (100,
    // 100) comes back as (100, 100). The depth does not follow from the place: a test sets z
    // itself to put the picker near the rim.
    GlobeViewPoint isGeoCoordinateOnScreen(app::GeoPoint place) const override {
        return {place.longitude < 300, {place.longitude, place.latitude}, z};
    }
    // Answers with the same data for any place and type; the questions are recorded so that a test
    // can tell which layer was read, or that none was.
    HVPointData dataAtCoord(float longitude, float latitude, int dataType) override {
        asked.push_back({longitude, latitude, dataType});
        return data;
    }
    MainLayers mainLayers() const override { return layers; }

    struct Ask {
        float longitude, latitude;
        int dataType;
    };
    mutable int conversions = 0;
    float z = 0.5f;
    HVPointData data;
    MainLayers layers;
    std::vector<Ask> asked;
};

// Members are destroyed in reverse order: the picker goes first, while the globe it points to and
// the widget it may sit in still exist. Keep that order when adding members.
class NGPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        globeView.resize(400, 300);
        // Must come before the first setPosition, which needs the globe to find the place under
        // the centre.
        picker.setMapViewController(&globe);
    }

    // Shows the picker with its centre at `centre`, as the tool bar's button does.
    void show(QPointF centre) {
        picker.addToSuperview(&globeView);
        picker.setPosition(centre);
        picker.popIn();
        // Setting the time to the full duration ends the animation at once, so a shown picker is
        // at full scale and no event loop has to run.
        picker.popInAnimation()->setCurrentTime(NGPickerViewController::kPopInMs);
    }

    // A pointer event at a point of the picker's view.
    void mouse(QEvent::Type type, QPointF inView) {
        // Qt reports the buttons held after the event, so the release of the one pressed button
        // carries none.
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        // The second point is the position in the window. The globe's view is the top-level widget
        // here, and mapTo needs it to be an ancestor of the picker's view, so show() has to come
        // first.
        QMouseEvent event(type, inView, picker.view()->mapTo(&globeView, inView),
                          picker.view()->mapToGlobal(inView), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(picker.view(), &event);
    }
    // Press at `grab` in the view, move to each superview point, let go at the last one.
    void drag(QPointF grab, std::initializer_list<QPointF> path) {
        mouse(QEvent::MouseButtonPress, grab);
        QPointF last;
        for (QPointF p : path) {
            // Mapped afresh for each point because the view moves with the drag. For a 64 by 64
            // view centred at (100, 100), the superview point (200, 100) is (132, 32) in the view;
            // after that move (350, 100) is (182, 32).
            mouse(QEvent::MouseMove, picker.view()->mapFrom(&globeView, p));
            last = p;
        }
        // The view has moved since the last move event, so the same superview point is mapped once
        // more. The path needs at least one point, or the release would land at the superview's
        // origin.
        mouse(QEvent::MouseButtonRelease, picker.view()->mapFrom(&globeView, last));
    }

    QApplication& app = screenstest::widgetsApp();  // before any widget
    QWidget globeView;
    FakePickerGlobe globe;
    NGPickerViewController picker;
};

TEST_F(NGPickerTest, StartsAtTheOriginAndTakesThePlaceUnderItsPosition) {
    EXPECT_EQ(picker.geoCoordinate().longitude, 0.0f);
    EXPECT_EQ(picker.geoCoordinate().latitude, 0.0f);
    EXPECT_FALSE(picker.isVisible());
    show({120, 80});
    EXPECT_TRUE(picker.isVisible());
    EXPECT_EQ(picker.geoCoordinate().longitude, 120.0f);
    EXPECT_EQ(picker.geoCoordinate().latitude, 80.0f);
    EXPECT_EQ(QRectF(picker.view()->geometry()).center(), QPointF(120, 80));
    EXPECT_EQ(picker.view()->parentWidget(), &globeView);
}

TEST_F(NGPickerTest, DroppedOverSpaceItGoesAtOnce) {
    show({100, 100});
    // Grabbed at the middle of the bubble, so its centre goes where the pointer goes and ends at x
    // = 350, past the border at 300.
    drag({32, 32}, {{200, 100}, {350, 100}});
    EXPECT_FALSE(picker.isVisible());
    EXPECT_TRUE(PickerGlobe::isOffGlobe(picker.geoCoordinate()));
    EXPECT_FALSE(picker.isAnimating());  // no fading out
    EXPECT_EQ(picker.view()->parentWidget(), nullptr);
}

TEST_F(NGPickerTest, DraggedOverSpaceAndBackItStays) {
    show({100, 100});
    // The place at the release decides: passing x = 350 on the way does not remove the picker.
    drag({32, 32}, {{350, 100}, {120, 140}});
    EXPECT_TRUE(picker.isVisible());
    EXPECT_EQ(picker.geoCoordinate().longitude, 120.0f);
    EXPECT_EQ(picker.geoCoordinate().latitude, 140.0f);
}

TEST_F(NGPickerTest, TheGrabPointStaysUnderThePointer) {
    show({100, 100});
    const QPointF edge(3, 40);  // near the bubble's left edge
    drag(edge, {{180, 150}, {220, 170}});
    EXPECT_EQ(picker.view()->mapTo(&globeView, edge), QPointF(220, 170));
    // The place is the one under the centre, not under the pointer.
    const QPointF centre = QRectF(picker.view()->geometry()).center();
    EXPECT_NEAR(picker.geoCoordinate().longitude, centre.x(), 1.0);
    EXPECT_NEAR(picker.geoCoordinate().latitude, centre.y(), 1.0);
    // Pointer minus grab point plus half the size: 220 - 3 + 32 = 249 and 170 - 40 + 32 = 162.
    EXPECT_EQ(NGPickerModel::dragCentre({220, 170}, {64, 64}, edge), QPointF(249, 162));
}

TEST_F(NGPickerTest, TheSameUnitTextDoesNotResizeTheLabel) {
    picker.setUnitLabelText("°C");
    QLabel* label = picker.unitLabel();
    EXPECT_EQ(label->text(), "°C");
    EXPECT_EQ(label->width(), label->sizeHint().width() + 1);
    // A width the setter would not choose serves as a marker: it survives the same text and is
    // replaced when the text changes.
    label->resize(50, label->height());
    picker.setUnitLabelText("°C");
    EXPECT_EQ(label->width(), 50);
    picker.setUnitLabelText("km/h");
    EXPECT_EQ(label->width(), label->sizeHint().width() + 1);
    // The box around it follows.
    EXPECT_GT(picker.unitLabelContainer()->width(), label->width());
}

TEST_F(NGPickerTest, PoppingOutItIsVisibleButNotOnScreenThenGone) {
    show({100, 100});
    picker.setOnScreen(true);
    EXPECT_TRUE(picker.isOnScreen());
    picker.popOut();
    EXPECT_TRUE(picker.isVisible());
    // Visible lasts until the fade ends, while on screen stops as soon as it starts.
    EXPECT_FALSE(picker.isOnScreen());
    QPropertyAnimation* fade = picker.popOutAnimation();
    ASSERT_TRUE(fade);
    fade->setCurrentTime(150);
    EXPECT_NEAR(picker.view()->effect()->opacity(), 0.5, 1e-9);
    picker.popOut();  // again while fading: the same fade goes on
    EXPECT_EQ(picker.popOutAnimation(), fade);
    // The end of the fade hides the picker and also restores the opacity; otherwise the next
    // showing would start transparent.
    fade->setCurrentTime(NGPickerViewController::kPopOutMs);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.alpha(), 1.0);  // opaque for the next showing
    EXPECT_EQ(picker.view()->effect()->opacity(), 1.0);
    EXPECT_FALSE(picker.isAnimating());

    // Shown again, it pops in as before.
    show({50, 60});
    EXPECT_TRUE(picker.isOnScreen());
}

TEST_F(NGPickerTest, PoppingInBouncesTheScale) {
    picker.addToSuperview(&globeView);
    // A leftover opacity, which popIn has to reset to 1.
    picker.setAlpha(0.2);
    picker.popIn();
    EXPECT_EQ(picker.alpha(), 1.0);
    QPropertyAnimation* pop = picker.popInAnimation();
    ASSERT_TRUE(pop);
    EXPECT_EQ(pop->duration(), 250);
    // The scale runs from 0.5 up to 1.1 at a third, down to 0.9 at two thirds and back to 1. At
    // 125 ms it is midway between 1.1 and 0.9, hence 1.0. The thirds are cut to whole milliseconds
    // (83 and 166), which the tolerance allows for.
    const struct {
        int ms;
        double scale;
    } steps[] = {{0, 0.5}, {125, 1.0}, {250 / 3, 1.1}, {500 / 3, 0.9}};
    for (const auto& s : steps) {
        pop->setCurrentTime(s.ms);
        EXPECT_NEAR(picker.view()->effect()->scale(), s.scale, 0.01) << s.ms;
    }
    pop->setCurrentTime(250);
    EXPECT_EQ(picker.view()->effect()->scale(), 1.0);
    EXPECT_FALSE(picker.isAnimating());
}

// The bubble's width as drawn: the span of its light rim along the row through its centre.
int drawnWidth(QWidget& globeView, int row) {
    const QImage image = screenstest::renderedRgba(globeView);
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, row);
        // The test's backdrop has a red of 40, far below the limit, so it is not taken for the
        // rim. Just the outermost bright pixels count; whatever is drawn between them does not
        // matter.
        if (c.red() > 180 && c.green() > 180) {
            if (first < 0) first = x;
            last = x;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

TEST_F(NGPickerTest, ThePopIsDrawnScaledAndFaded) {
    globeView.setAutoFillBackground(true);
    QPalette palette = globeView.palette();
    palette.setColor(QPalette::Window, QColor(40, 90, 160));
    globeView.setPalette(palette);
    show({100, 100});
    const int full = drawnWidth(globeView, 100);
    EXPECT_NEAR(full, NGPickerView::kDiameter, 2);
    picker.popIn();
    picker.popInAnimation()->setCurrentTime(0);
    EXPECT_NEAR(drawnWidth(globeView, 100), full * 0.5, 3);
    picker.popInAnimation()->setCurrentTime(250 / 3);
    EXPECT_NEAR(drawnWidth(globeView, 100), full * 1.1, 3);
    picker.popInAnimation()->setCurrentTime(250);
    picker.popOut();
    // Stops just short of the end, so the empty row comes from the opacity and not from the picker
    // having been removed.
    picker.popOutAnimation()->setCurrentTime(299);
    EXPECT_EQ(drawnWidth(globeView, 100), 0);  // all but faded: no light rim left
}

TEST_F(NGPickerTest, EachFrameFollowsThePlaceAndReadsTheFirstLayer) {
    show({100, 100});
    globe.layers.wind = true;
    globe.layers.clouds = true;
    globe.data.ff = 10.0f;
    globe.z = 0.05f;
    // Moves the view without touching the place, so the update has to bring the centre back from
    // (10, 10) to (100, 100).
    picker.setCentre({10, 10});  // the globe turned; the place did not move
    EXPECT_TRUE(pickerUpdate(picker, globe, {0, 1, 0, 0}, screenstest::appStrings()));
    EXPECT_EQ(QRectF(picker.view()->geometry()).center(), QPointF(100, 100));
    // onScreen() tells that the place is in view; isOnScreen() is stricter and is false here,
    // where the depth of 0.05 has halved the opacity.
    EXPECT_TRUE(picker.onScreen());
    EXPECT_NEAR(picker.alpha(), 0.5, 1e-6);  // near the rim
    EXPECT_FALSE(picker.isOnScreen());
    ASSERT_EQ(globe.asked.size(), 1u);
    EXPECT_EQ(globe.asked[0].dataType, 1);  // wind before clouds
    EXPECT_EQ(globe.asked[0].longitude, 100.0f);
    EXPECT_EQ(picker.pickerLabel()->text(), "10");
    EXPECT_EQ(picker.unitLabel()->text(), "kn");

    // While a pop runs its opacity is left alone.
    picker.popIn();
    // popIn has just set the opacity to 1, and an update with another depth must not overwrite it
    // while the pop runs.
    globe.z = -1;
    pickerUpdate(picker, globe, {}, screenstest::appStrings());
    EXPECT_EQ(picker.alpha(), 1.0);
}

TEST_F(NGPickerTest, WithoutAMainLayerThePickerPopsOut) {
    show({100, 100});
    // With no layer set the update answers false, starts the fade and asks for no data.
    EXPECT_FALSE(pickerUpdate(picker, globe, {}, screenstest::appStrings()));
    EXPECT_TRUE(picker.popOutAnimation());
    EXPECT_TRUE(globe.asked.empty());
    picker.popOutAnimation()->setCurrentTime(NGPickerViewController::kPopOutMs);
    EXPECT_FALSE(picker.isVisible());
    // Not visible, nothing happens.
    globe.layers.temperature = true;
    // True does not mean that a reading was made: a hidden picker gives it too, without asking the
    // globe.
    EXPECT_TRUE(pickerUpdate(picker, globe, {}, screenstest::appStrings()));
    EXPECT_TRUE(globe.asked.empty());
}

TEST_F(NGPickerTest, TheViewGoesWithASuperviewThatGoes) {
    auto* view = new QWidget;
    {
        NGPickerViewController local;
        local.addToSuperview(view);
        // Qt deletes child widgets with their parent, so the picker's view goes although its
        // controller lives on. The controller must notice this, and its destructor at the end of
        // the block must not delete the view again.
        delete view;
        EXPECT_EQ(local.view(), nullptr);
        EXPECT_FALSE(local.isVisible());
        local.popOut();  // harmless without a view
    }
    // Out of a superview, its own view goes with it.
    auto detached = std::make_unique<NGPickerViewController>();
    // A QPointer turns null when its widget is deleted, which shows that the controller took its
    // view along.
    const QPointer<NGPickerView> own = detached->view();
    detached.reset();
    EXPECT_TRUE(own.isNull());
}

}  // namespace
