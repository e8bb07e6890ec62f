// The globe screen's camera over a fake engine whose view rectangle follows every render as
// the engine maps the camera: transitions are flown frame by frame and the engine's view is
// checked against the scene manager's rectangle of each frame.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <limits>

#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/globe/MapKeys.h"
#include "app/globe/MapViewController.h"
#include "app/links/IncomingLinks.h"
#include "app/links/LinkTarget.h"
#include "app/scenes/PluviSceneManager.h"
#include "app/scenes/SceneArchive.h"
#include "engine/SphereView.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"
#include "tests/support/HangGuard.h"

namespace {

using app::GlobeCamera;
using app::MapPoint;
using app::MapViewController;
using app::PluviSceneManager;
using app::ViewRect;
using testsupport::FakeGlobeEngine;
namespace keys = app::mapkeys;

constexpr int kW = 400, kH = 200;
constexpr float kFrame = 1.0f / 30;

// A rectangle of the given size centred on a place.
ViewRect centred(float longitude, float latitude, float width, float height) {
    return {longitude - width / 2, latitude - height / 2, width, height};
}

// The east-west distance from a to b, the short way round.
float eastwards(float a, float b) { return app::wrappedLongitudeDelta(b - a); }

class Camera : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
    }

    // A screen over a fake engine; the 3-D globe unless `flat`.
    MapViewController& load(bool flat = false) {
        auto engine = std::make_unique<FakeGlobeEngine>();
        engine->viewRectFollowsRender = true;
        engine_ = engine.get();
        map_ = std::make_unique<MapViewController>(*defaults_, [this] { return clock_; });
        map_->viewDidLoad(std::move(engine));
        engine_->setIs3DEnabled(!flat);
        return *map_;
    }
    GlobeCamera& camera() { return map_->camera(); }
    ViewRect view() const { return ViewRect::fromGeoRect(engine_->viewRect); }

    // One frame of the screen, at 30 frames per second.
    void frame(MapViewController* screen = nullptr) {
        clock_ += kFrame;
        MapViewController& s = screen ? *screen : *map_;
        s.update();
        s.glkViewDrawInRect(0, kW, kH);
    }
    // Frames enough for the smoothed frame time to settle near a thirtieth of a second.
    void settle() {
        for (int i = 0; i < 60; ++i) frame();
    }
    // The view's centre at a place and zoom, drawn.
    void placeView(float longitude, float latitude, float scale) {
        const float perDegree = kH / 180.0f;
        camera().setCurrentScale(scale);
        camera().setCurrentOffset({perDegree * (-longitude - 180.0f + 90.0f * kW / (scale * kH)),
                                   perDegree * (latitude + 90.0f - 90.0f / scale)});
        frame();
    }
    // Frames until the transition ends; the number of frames, or -1.
    int flyToTheEnd(int maxFrames = 2000) {
        for (int n = 1; n <= maxFrames; ++n) {
            frame();
            if (!camera().isViewRectAnimated()) return n;
        }
        return -1;
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    double clock_ = 100.0;
    FakeGlobeEngine* engine_ = nullptr;
    std::unique_ptr<MapViewController> map_;
};

TEST_F(Camera, StartsWhereTheUserLeftIt) {
    const float nan = std::nanf("");
    struct Case {
        std::optional<float> scale, x, y;
        float expectedScale;
        MapPoint expectedOffset;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 1.0f, {}},  // first start
        {3.0f, 40.0f, std::nullopt, 3.0f, {}},                 // half an offset is none
        {3.0f, std::nullopt, -7.0f, 3.0f, {}},
        {2.0f, 40.0f, -7.0f, 2.0f, {40.0f, -7.0f}},
        // A damaged settings file: a camera that can draw.
        {0.0f, nan, 5.0f, 1.0f, {}},
        {nan, 1.0f, 2.0f, 1.0f, {1.0f, 2.0f}},
        {-2.0f, 1.0f, 2.0f, 1.0f, {1.0f, 2.0f}},
        {1e9f, 1.0f, 2.0f, 64.0f, {1.0f, 2.0f}},
    };
    MapViewController screen(*defaults_);
    GlobeCamera& camera = screen.camera();
    for (const Case& c : cases) {
        for (const char* key : {keys::kMapZoomScale, keys::kMapOffsetX, keys::kMapOffsetY})
            defaults_->removeObjectForKey(key);
        if (c.scale) defaults_->setFloat(*c.scale, keys::kMapZoomScale);
        if (c.x) defaults_->setFloat(*c.x, keys::kMapOffsetX);
        if (c.y) defaults_->setFloat(*c.y, keys::kMapOffsetY);
        camera.setPanVelocity({5, 5});
        camera.setMinScale(3);
        camera.setIsViewRectAnimated(true);
        camera.loadFromDefaults(*defaults_);
        EXPECT_EQ(camera.currentScale(), c.expectedScale);
        EXPECT_EQ(camera.currentOffset(), c.expectedOffset);
        EXPECT_EQ(camera.panVelocity(), MapPoint{});
        EXPECT_EQ(camera.minScale(), 1.0f);
        EXPECT_EQ(camera.maxScale(), 64.0f);
        EXPECT_FALSE(camera.isViewRectAnimated());
    }
}

TEST_F(Camera, SavesItselfForTheNextStart) {
    MapViewController screen(*defaults_);
    screen.camera().setCurrentScale(2.5f);
    screen.camera().setCurrentOffset({1.0f, 2.0f});
    screen.camera().saveToDefaults(*defaults_);
    MapViewController next(*defaults_);
    next.camera().loadFromDefaults(*defaults_);
    EXPECT_EQ(next.currentScale(), 2.5f);
    EXPECT_EQ(next.currentOffset(), (MapPoint{1.0f, 2.0f}));
}

TEST_F(Camera, ResizeKeepsTheCentre) {
    MapViewController screen(*defaults_);
    GlobeCamera& camera = screen.camera();
    camera.setCurrentScale(2.0f);
    camera.setCurrentOffset({100, -50});
    camera.reloadViewForNewSize(400, 300, 300, 400);
    const float f = 300.0f / 400;
    EXPECT_FLOAT_EQ(camera.currentOffset().x, f * (100 - 300 / 4.0f) + 400 / 4.0f);
    EXPECT_FLOAT_EQ(camera.currentOffset().y, f * (-50 + 400 / 4.0f) - 300 / 4.0f);
    EXPECT_EQ(camera.viewBounds().width, 400.0f);
    // A view without height yet leaves the camera alone.
    camera.reloadViewForNewSize(400, 300, 400, 0);
    EXPECT_FLOAT_EQ(camera.currentOffset().x, f * (100 - 300 / 4.0f) + 400 / 4.0f);
}

// Far apart, the flight zooms out by 0.03 per degree between the centres (at least to twice,
// at most to six times the view's size, within the zoom limits) halfway between them; views
// that overlap, also across the date line, fly straight.
TEST_F(Camera, IntermediateRectangle) {
    struct Case {
        const char* name;
        ViewRect view, target;
        bool straight;
        ViewRect expected;
    } cases[] = {
        {"Europe to Japan", centred(10, 50, 60, -30), centred(138, 36, 60, -30), false,
         centred(74, 43, 360, -180)},
        {"near", centred(0, 0, 10, -10), centred(20, 0, 10, -10), false,
         centred(10, 0, 12, -12)},  // 0.03 x 20 = 0.6
        {"at least twice", centred(0, 0, 10, -10), centred(11, 0, 10, -10), false,
         centred(5.5f, 0, 10, -10)},
        {"no closer than the largest zoom", centred(0, 0, 4, -2), centred(5, 0, 4, -2), false,
         centred(2.5f, 0, 5.625f, -2.8125f)},
        {"no further than the whole map", centred(0, 0, 120, -60), centred(150, 0, 100, -60), false,
         centred(75, 0, 360, -180)},
        {"across the date line", centred(170, 0, 12, -6), centred(-170, 0, 12, -6), false,
         centred(180, 0, 14.4f, -7.2f)},
        {"overlapping", centred(0, 0, 40, -20), centred(30, 5, 40, -20), true, {}},
        {"overlapping across the date line",
         centred(170, 0, 60, -30),
         centred(-170, 0, 60, -30),
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewRect i = GlobeCamera::intermediateViewRect(c.view, c.target, 64);
        EXPECT_EQ(GlobeCamera::viewRectsIntersect(c.view, c.target), c.straight);
        if (c.straight) {
            EXPECT_TRUE(i.isNull());
            continue;
        }
        EXPECT_NEAR(i.centerX(), c.expected.centerX(), 1e-3);
        EXPECT_NEAR(i.centerY(), c.expected.centerY(), 1e-3);
        EXPECT_NEAR(i.width, c.expected.width, 1e-3);
        EXPECT_NEAR(i.height, c.expected.height, 1e-3);
    }
}

// --- The saved camera at another size -------------------------------------------------------

// A view's size in points.
struct SizePts {
    int w, h;
};

// The place in the centre of a view for a camera, as the engine's view record maps it on the
// flat map and on the globe; degrees.
app::GeoPoint centreAsTheEngineMaps(SizePts size, float scale, MapPoint offset, bool globe) {
    SphereView v{};
    SphereViewSetup(&v, 10, 100, size.w, size.h, scale, offset.x, offset.y, globe ? 1.0f : 0.0f, 0,
                    0.5f);
    float longitude = 0, latitude = 0;
    EXPECT_TRUE(SphereViewScreenToGeo(&v, size.w / 2.0f, size.h / 2.0f, &longitude, &latitude));
    return {longitude * 180 / kEnginePi, latitude * 180 / kEnginePi};
}

// The offset that puts a place in the centre of a view of w x h points at a scale.
MapPoint offsetCentredOn(float longitude, float latitude, float scale, SizePts size) {
    const float perDegree = size.h / 180.0f;
    return {perDegree * (-longitude - 180.0f + 90.0f * size.w / (scale * size.h)),
            perDegree * (latitude + 90.0f - 90.0f / scale)};
}

constexpr app::GeoPoint kBerlin{13.4f, 52.5f};

// Runs of the app over one settings file: each starts at one size, is resized (the maximise,
// or a phone's window made taller) and quits; the place the user left is in the centre of the
// next start, whatever the sizes.
class CameraAcrossRuns : public Camera {
protected:
    struct Case {
        const char* name;
        SizePts start, resized;
        bool globe;
    };
    static constexpr Case kCases[] = {
        {"tablet maximised", {1024, 768}, {1600, 1000}, true},
        {"tablet from maximised", {1600, 1000}, {1024, 768}, true},
        {"phone made taller", {414, 736}, {450, 900}, true},
        {"phone back", {450, 900}, {414, 736}, true},
        {"phone upright to lying", {414, 736}, {736, 414}, true},
        {"tablet on the flat map", {1024, 768}, {1600, 1000}, false},
    };

    // A start at `size`: set-up and the first frame.
    void start(SizePts size, bool globe) {
        startWithoutFrame(globe);
        drawAt(size);
    }
    // The set-up alone: the camera as loaded, before it knows the view's size.
    void startWithoutFrame(bool globe) {
        auto engine = std::make_unique<FakeGlobeEngine>();
        engine->viewRectFollowsRender = true;
        engine_ = engine.get();
        map_ = std::make_unique<MapViewController>(*defaults_, [this] { return clock_; });
        map_->viewDidLoad(std::move(engine));
        engine_->setIs3DEnabled(globe);
    }
    void drawAt(SizePts size) {
        clock_ += kFrame;
        map_->update();
        map_->glkViewDrawInRect(0, float(size.w), float(size.h));
    }
    void resize(SizePts from, SizePts to) {
        map_->reloadViewForNewSize(float(to.w), float(to.h), float(from.w), float(from.h));
        drawAt(to);
    }
    void quit() { map_->applicationWillResignActive(); }
    void forgetCamera() {
        for (const char* key : {keys::kMapZoomScale, keys::kMapOffsetX, keys::kMapOffsetY,
                                keys::kMapViewWidth, keys::kMapViewHeight})
            defaults_->removeObjectForKey(key);
    }

    // The place in the centre as drawn now: by the engine's view record, and by the
    // engine's view rectangle of the frame.
    void expectCentre(app::GeoPoint place, SizePts size, bool globe) {
        const app::GeoPoint c =
            centreAsTheEngineMaps(size, camera().currentScale(), camera().currentOffset(), globe);
        EXPECT_NEAR(eastwards(place.longitude, c.longitude), 0, 2e-3);
        EXPECT_NEAR(c.latitude, place.latitude, 2e-3);
        EXPECT_NEAR(eastwards(place.longitude, view().centerX()), 0, 2e-3);
        EXPECT_NEAR(view().centerY(), place.latitude, 2e-3);
    }
};

TEST_F(CameraAcrossRuns, TheNextStartShowsThePlaceLeft) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        forgetCamera();
        start(c.start, c.globe);
        camera().setCurrentScale(3);
        camera().setCurrentOffset(offsetCentredOn(kBerlin.longitude, kBerlin.latitude, 3, c.start));
        drawAt(c.start);
        expectCentre(kBerlin, c.start, c.globe);
        resize(c.start, c.resized);
        expectCentre(kBerlin, c.resized, c.globe);
        quit();

        start(c.start, c.globe);
        EXPECT_EQ(camera().currentScale(), 3.0f);
        expectCentre(kBerlin, c.start, c.globe);
    }
}

// Run after run at the same two sizes: the same place and the same numbers at every start.
TEST_F(CameraAcrossRuns, NoDriftRunAfterRun) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        forgetCamera();
        start(c.start, c.globe);
        camera().setCurrentScale(2.5f);
        camera().setCurrentOffset(
            offsetCentredOn(kBerlin.longitude, kBerlin.latitude, 2.5f, c.start));
        drawAt(c.start);
        const MapPoint first = camera().currentOffset();
        for (int run = 1; run <= 6; ++run) {
            SCOPED_TRACE(run);
            resize(c.start, c.resized);
            quit();
            start(c.start, c.globe);
            expectCentre(kBerlin, c.start, c.globe);
            EXPECT_NEAR(camera().currentOffset().x, first.x, 0.05f);
            EXPECT_NEAR(camera().currentOffset().y, first.y, 0.05f);
        }
    }
}

// A camera of an older build has no size: it is read as saved at the size of this start,
// the numbers as they were; its next save records the size. A size that cannot be one counts
// as none.
TEST_F(CameraAcrossRuns, AnOffsetWithoutItsSizeIsReadAsItWas) {
    const SizePts tablet{1024, 768}, maximised{1600, 1000};
    const MapPoint berlin = offsetCentredOn(kBerlin.longitude, kBerlin.latitude, 3, tablet);
    const float nan = std::nanf("");
    struct SizeKeys {
        std::optional<float> w, h;
    } broken[] = {{std::nullopt, std::nullopt},
                  {1600.0f, std::nullopt},
                  {std::nullopt, 1000.0f},
                  {0.0f, 1000.0f},
                  {1600.0f, -5.0f},
                  {nan, 1000.0f},
                  {1600.0f, nan}};
    for (const SizeKeys& k : broken) {
        SCOPED_TRACE(testing::Message() << k.w.value_or(-1) << " x " << k.h.value_or(-1));
        forgetCamera();
        defaults_->setFloat(3, keys::kMapZoomScale);
        defaults_->setFloat(berlin.x, keys::kMapOffsetX);
        defaults_->setFloat(berlin.y, keys::kMapOffsetY);
        if (k.w) defaults_->setFloat(*k.w, keys::kMapViewWidth);
        if (k.h) defaults_->setFloat(*k.h, keys::kMapViewHeight);
        start(tablet, true);
        EXPECT_EQ(camera().currentOffset(), berlin);
        expectCentre(kBerlin, tablet, true);
        resize(tablet, maximised);
        quit();
        EXPECT_EQ(defaults_->floatIfPresent(keys::kMapViewWidth), 1600.0f);
        EXPECT_EQ(defaults_->floatIfPresent(keys::kMapViewHeight), 1000.0f);
        start(tablet, true);
        expectCentre(kBerlin, tablet, true);
    }
}

// A settings file with far-off numbers (hand-edited, or a flipped bit): every start draws a view
// of the globe. An offset that names no place gives the first start's camera; a zoom the
// camera never leaves is the first start's or its closest; a size no window has counts as
// none (the offset as saved at this start's size, as by an older build). What the start saves
// then reads back as it was.
TEST_F(CameraAcrossRuns, FarOffSavedNumbersStartAViewThatDraws) {
    const SizePts tablet{1024, 768};
    const MapPoint berlin = offsetCentredOn(kBerlin.longitude, kBerlin.latitude, 3, tablet);
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    const MapPoint first{};
    struct Case {
        const char* what;
        std::optional<float> scale, x, y, w, h;
        float expectedScale;
        MapPoint expectedOffset;
    } cases[] = {
        {"as saved", 3, berlin.x, berlin.y, 1024, 768, 3, berlin},
        {"offset far off east", 3, 1e20f, berlin.y, 1024, 768, 1, first},
        {"offset far off south", 3, berlin.x, -1e20f, 1024, 768, 1, first},
        {"offset far off, no size", 3, 1e20f, berlin.y, {}, {}, 1, first},
        {"offset beyond any view of its size", 3, 64 * 1024 + 1, berlin.y, 1024, 768, 1, first},
        {"offset not a number", 3, nan, berlin.y, 1024, 768, 1, first},
        {"offset infinite", 3, berlin.x, inf, 1024, 768, 1, first},
        {"size of a speck", 3, berlin.x, berlin.y, 1e-15f, 1e-15f, 3, berlin},
        {"size of a speck in height", 3, berlin.x, berlin.y, 1024, 1e-15f, 3, berlin},
        {"size larger than any screen", 3, berlin.x, berlin.y, 1e10f, 1e10f, 3, berlin},
        {"zoom of a speck", 1e-30f, berlin.x, berlin.y, 1024, 768, 1, berlin},
        {"zoom infinite", inf, berlin.x, berlin.y, 1024, 768, 1, berlin},
        {"zoom far closer than the camera goes", 1e9f, berlin.x, berlin.y, 1024, 768, 64, berlin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetCamera();
        const std::pair<std::optional<float>, const char*> stored[] = {
            {c.scale, keys::kMapZoomScale},
            {c.x, keys::kMapOffsetX},
            {c.y, keys::kMapOffsetY},
            {c.w, keys::kMapViewWidth},
            {c.h, keys::kMapViewHeight}};
        for (const auto& [value, key] : stored)
            if (value) defaults_->setFloat(*value, key);
        testsupport::HangGuard guard(c.what);
        startWithoutFrame(true);
        EXPECT_EQ(camera().currentScale(), c.expectedScale);
        EXPECT_EQ(camera().currentOffset(), c.expectedOffset);
        for (int n = 0; n < 30; ++n) drawAt(tablet);
        const ViewRect shown = view();
        ASSERT_TRUE(shown.isFinite());
        EXPECT_LE(std::fabs(shown.centerX()), 360.0f);
        EXPECT_LE(std::fabs(shown.centerY()), 90.5f);
        // Saved at this size, or counted so: Berlin in the centre.
        if (c.expectedScale == 3) expectCentre(kBerlin, tablet, true);
        // The next start shows what this one left.
        const float scale = camera().currentScale();
        const MapPoint offset = camera().currentOffset();
        quit();
        start(tablet, true);
        EXPECT_EQ(camera().currentScale(), scale);
        EXPECT_NEAR(camera().currentOffset().x, offset.x, 1e-3f);
        EXPECT_NEAR(camera().currentOffset().y, offset.y, 1e-3f);
    }
}

// The size the saved offset belongs to until a start has drawn: a quit before the first frame
// keeps it, and a size change before the first frame converts from it (not from the size the
// view had before).
TEST_F(CameraAcrossRuns, BeforeTheFirstFrame) {
    const SizePts phone{414, 736}, taller{450, 900}, other{300, 500};
    const MapPoint saved = offsetCentredOn(kBerlin.longitude, kBerlin.latitude, 2, taller);
    const auto savedAtTaller = [&] {
        defaults_->setFloat(2, keys::kMapZoomScale);
        defaults_->setFloat(saved.x, keys::kMapOffsetX);
        defaults_->setFloat(saved.y, keys::kMapOffsetY);
        defaults_->setFloat(450, keys::kMapViewWidth);
        defaults_->setFloat(900, keys::kMapViewHeight);
    };
    const auto loaded = [&] {
        auto engine = std::make_unique<FakeGlobeEngine>();
        engine->viewRectFollowsRender = true;
        engine_ = engine.get();
        map_ = std::make_unique<MapViewController>(*defaults_, [this] { return clock_; });
        map_->viewDidLoad(std::move(engine));
    };

    savedAtTaller();
    loaded();
    quit();
    EXPECT_EQ(defaults_->floatIfPresent(keys::kMapViewWidth), 450.0f);
    EXPECT_EQ(defaults_->floatIfPresent(keys::kMapViewHeight), 900.0f);
    EXPECT_EQ(defaults_->floatIfPresent(keys::kMapOffsetX), saved.x);
    start(phone, true);
    expectCentre(kBerlin, phone, true);

    savedAtTaller();
    loaded();
    resize(other, phone);
    expectCentre(kBerlin, phone, true);
}

// From Europe to Japan: the engine's view is the scene manager's rectangle in every frame,
// passes the whole-map intermediate, and ends on Japan at the same zoom. On the flat map the
// whole map is also the smallest zoom: the flight passes it without stopping there.
class CameraFlight : public Camera, public testing::WithParamInterface<bool> {};

TEST_P(CameraFlight, EuropeToJapanThroughTheIntermediate) {
    MapViewController& map = load(GetParam());
    settle();
    placeView(10, 50, 6);
    EXPECT_NEAR(view().centerX(), 10, 1e-3);
    EXPECT_NEAR(view().height, -30, 1e-3);

    const ViewRect japan = centred(138, 36, 60, -30);
    map.startAnimationToViewRect(japan);
    ASSERT_TRUE(camera().isViewRectAnimated());
    const PluviSceneManager& manager = *map.sceneMgr();
    const ViewRect intermediate = manager.animViewRectIntermediate();
    ASSERT_FALSE(intermediate.isNull());
    EXPECT_NEAR(intermediate.height, -180, 1e-3);

    float widest = 0;
    int frames = 0;
    while (camera().isViewRectAnimated() && frames < 2000) {
        frame();
        ++frames;
        const ViewRect expected = PluviSceneManager::transitionViewRect(
            manager.animViewRectSrc(), intermediate, manager.animViewRectDst(),
            manager.animViewRectProgress());
        const ViewRect v = view();
        ASSERT_NEAR(eastwards(expected.centerX(), v.centerX()), 0, 1e-2) << "frame " << frames;
        // The flat map pulls the view back between the poles; the globe turns over them.
        if (!GetParam()) {
            ASSERT_NEAR(v.centerY(), expected.centerY(), 1e-2) << "frame " << frames;
        }
        ASSERT_NEAR(v.height / expected.height, 1, 1e-4) << "frame " << frames;
        widest = std::max(widest, -v.height);
    }
    ASSERT_FALSE(camera().isViewRectAnimated());
    EXPECT_GT(widest, 170.0f);  // frames fall near, not on, the widest point
    EXPECT_NEAR(view().centerX(), 138, 0.1);
    EXPECT_NEAR(view().centerY(), 36, 0.1);
    EXPECT_NEAR(view().height, -30, 0.01);
    EXPECT_NEAR(map.currentScale(), 6, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(FlatAndGlobe, CameraFlight, testing::Bool());

// From 170 degrees east to 170 degrees west the view travels 20 degrees eastwards across the
// date line in every frame, never back round the world; with and without an intermediate.
TEST_F(Camera, AcrossTheDateLineEastwards) {
    for (const float width : {12.0f, 60.0f}) {
        SCOPED_TRACE(width);
        MapViewController& map = load();
        settle();
        placeView(170, 0, 180 * kW / (width * kH));
        ASSERT_NEAR(view().width, width, 1e-3);
        map.startAnimationToViewRect(centred(-170, 0, width, -width / 2));
        EXPECT_EQ(map.sceneMgr()->animViewRectIntermediate().isNull(), width == 60.0f);
        float previous = view().centerX(), total = 0;
        for (int n = 0; n < 2000 && camera().isViewRectAnimated(); ++n) {
            frame();
            const float step = eastwards(previous, view().centerX());
            ASSERT_GE(step, -1e-3f) << "frame " << n;
            total += step;
            previous = view().centerX();
        }
        EXPECT_FALSE(camera().isViewRectAnimated());
        EXPECT_NEAR(total, 20, 0.1);
        EXPECT_NEAR(eastwards(-170, view().centerX()), 0, 0.1);
    }
}

// A target smaller than the largest zoom allows stops the flight at the largest zoom.
TEST_F(Camera, TransitionStopsAtTheLargestZoom) {
    MapViewController& map = load();
    settle();
    placeView(0, 0, 32);
    map.startAnimationToViewRect(centred(0.5f, 0.2f, 1, -0.5f));
    ASSERT_GT(flyToTheEnd(), 0);
    EXPECT_EQ(map.currentScale(), 64.0f);
    EXPECT_FALSE(camera().isViewRectAnimated());
}

// A double tap at the largest zoom flies to the place at that zoom.
TEST_F(Camera, DoubleTapAtTheLargestZoomReCentres) {
    MapViewController& map = load();
    settle();
    placeView(0, 0, 64);
    // The fake engine's place under a view point: one pixel per degree from (-180, 90).
    map.gestures().doubleTapAction({{190, 80}});
    ASSERT_TRUE(camera().isViewRectAnimated());
    float largest = 0;
    for (int n = 0; n < 2000 && camera().isViewRectAnimated(); ++n) {
        frame();
        largest = std::max(largest, map.currentScale());
    }
    EXPECT_FALSE(camera().isViewRectAnimated());
    EXPECT_EQ(largest, 64.0f);
    EXPECT_NEAR(view().centerX(), 10, 0.05);
    EXPECT_NEAR(view().centerY(), 10, 0.05);
    EXPECT_NEAR(view().height, -180.0f / 64, 1e-4);
}

// Every flight from outside goes through the camera's input check: a scene's view rectangle,
// a place to centre on (favourites, search results, storms, webcams, the device's position, a
// push message's place and zoom). One that names no view on the globe leaves the view where
// it is; one a little out of range flies to the place it names, within the camera's zooms.
TEST_F(Camera, FlightsFromOutsideGoOnlyWhereTheGlobeIs) {
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    using Fly = std::function<void(MapViewController&)>;
    auto toRect = [](ViewRect r) -> Fly {
        return [r](MapViewController& m) { m.startAnimationToViewRect(r); };
    };
    auto toPlace = [](float lon, float lat, float p) -> Fly {
        return [=](MapViewController& m) { m.centerOnCoordinateLong(lon, lat, p); };
    };
    auto toPosition = [](double lat, double lon) -> Fly {
        return [=](MapViewController& m) {
            m.centerOnCoordinate(model::LocationCoordinate2D{lat, lon}, 0.08f);
        };
    };
    struct Case {
        const char* what;
        Fly fly;
        std::optional<app::GeoPoint> centre;  // none: refused, the view stays
        float height = 0;                     // of the view at the end
    } cases[] = {
        {"rectangle far off east", toRect({1e20f, 50, 50, -35}), {}},
        {"rectangle far off south", toRect({0, -1e20f, 50, -35}), {}},
        {"rectangle of zero size", toRect({0, 0, 0, 0}), {}},
        {"rectangle of negative width", toRect({10, 60, -50, -35}), {}},
        {"rectangle upside down", toRect({10, 20, 50, 35}), {}},
        {"rectangle not a number", toRect({nan, 20, 50, -35}), {}},
        {"rectangle infinitely wide", toRect({0, 20, inf, -35}), {}},
        {"rectangle centred far past the pole", toRect({0, 205, 10, -10}), {}},
        {"rectangle centred past the date line", toRect({185, 5, 10, -10}), app::GeoPoint{-170, 0},
         -10},
        {"rectangle of a speck", toRect({10, 50, 1e-30f, -1e-30f}), app::GeoPoint{10, 50},
         -180.0f / 64},
        {"rectangle taller than the smallest zoom shows", toRect({-1e30f, 1e30f, 2e30f, -2e30f}),
         app::GeoPoint{0, 0}, -180.0f / GlobeCamera::kMinScale3D},
        {"rectangle of the smallest zoom in a wide window, centred two turns east",
         toRect({13.38f, 524.68f, 1440, -900}), app::GeoPoint{13.38f, 74.68f},
         -180.0f / GlobeCamera::kMinScale3D},
        {"place far off east", toPlace(1e20f, 10, 0.5f), {}},
        {"place far off north", toPlace(10, 1e20f, 0.5f), {}},
        {"place past the pole", toPlace(10, 91, 0.5f), {}},
        {"place not a number", toPlace(nan, 10, 0.5f), {}},
        {"place past the date line", toPlace(200, 10, 0.08f), app::GeoPoint{-160, 10}, -35.15625f},
        {"place at a zoom closer than the largest", toPlace(20, 10, 1e30f), app::GeoPoint{20, 10},
         -180.0f / 64},
        {"place at an infinite zoom", toPlace(20, 10, inf), app::GeoPoint{20, 10}, -180.0f / 64},
        {"place at a zoom that is no number", toPlace(20, 10, nan), app::GeoPoint{20, 10}, -90},
        {"position far off", toPosition(10, 1e20), {}},
        {"position past the pole", toPosition(-90.5, 10), {}},
        {"position", toPosition(-33.9, 151.2), app::GeoPoint{151.2f, -33.9f}, -35.15625f},
    };
    MapViewController& map = load();
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        placeView(0, 0, 2);  // 180 x 90 degrees
        const ViewRect before = view();
        testsupport::HangGuard guard(c.what);
        c.fly(map);
        if (!c.centre) {
            EXPECT_FALSE(camera().isViewRectAnimated());
            for (int n = 0; n < 10; ++n) frame();
            EXPECT_EQ(view(), before);
            EXPECT_EQ(map.currentScale(), 2.0f);
            continue;
        }
        EXPECT_TRUE(camera().isViewRectAnimated());
        ASSERT_GT(flyToTheEnd(), 0);
        EXPECT_NEAR(eastwards(c.centre->longitude, view().centerX()), 0, 0.05);
        EXPECT_NEAR(view().centerY(), c.centre->latitude, 0.05);
        EXPECT_NEAR(view().height, c.height, 0.01);
    }
}

// Past the vertical bounds the view springs back by min(1, 10 dt) of the way each frame, and
// snaps to the bound during a transition.
TEST_F(Camera, ElasticVerticalBounds) {
    struct Case {
        bool flat, animated;
        float startY, expectedY;
    } cases[] = {
        // Flat map at scale 2 in a 400 x 200 view with no bars: 0 <= y <= 100.
        {true, false, 150, 150 + (100 - 150) / 3.0f},
        {true, true, 150, 100},
        {true, false, -30, -30 + 30 / 3.0f},
        {true, true, -30, 0},
        // The globe at scale 2: -50 <= y <= 150.
        {false, false, 180, 180 - 30 / 3.0f},
        {false, true, -80, -50},
        {false, false, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flat << c.animated << c.startY);
        MapViewController& map = load(c.flat);
        camera().setCurrentScale(2);
        frame();
        if (c.animated) map.startAnimationToViewRect(view());  // a flight that stays put
        camera().setCurrentOffset({0, c.startY});
        camera().updateOffsetsWithDeltaTime(kFrame, kW, kH);
        EXPECT_NEAR(map.currentOffset().y, c.expectedY, 1e-3);
    }
}

// An offset past a full turn (twice the view's height) either way comes back by whole turns,
// in one step however far it went: an offset so large that adding a turn leaves it unchanged
// too (the old repeated subtraction never ended on it).
TEST_F(Camera, HorizontalWrap) {
    struct Case {
        float x, expected;
    } cases[] = {{2 * kH + 1, 1},      {-2 * kH - 1, -1}, {2 * kH, 2 * kH},
                 {5 * kH + 3, kH + 3}, {4 * kH, 2 * kH},  {-4 * kH, -2 * kH}};
    MapViewController& map = load();
    for (const Case& c : cases) {
        camera().setCurrentScale(1);
        camera().setCurrentOffset({c.x, 0});
        {
            testsupport::HangGuard guard("the wrap of an offset of " + std::to_string(c.x));
            camera().updateOffsetsWithDeltaTime(0, kW, kH);
        }
        EXPECT_FLOAT_EQ(map.currentOffset().x, c.expected) << c.x;
    }
    for (const float far : {1e20f, -1e20f, 3e38f, -3e38f}) {
        camera().setCurrentOffset({far, 0});
        {
            testsupport::HangGuard guard("the wrap of an offset of " + std::to_string(far));
            camera().updateOffsetsWithDeltaTime(0, kW, kH);
        }
        EXPECT_LE(std::fabs(map.currentOffset().x), 2.0f * kH) << far;
    }
}

// A fling of 1000 points per second keeps 0.9 of its speed per thirtieth of a second: 900
// after a frame, above 5 after 50 frames and stopped after 51.
TEST_F(Camera, FlingDecaysAndStops) {
    MapViewController& map = load();
    camera().setCurrentScale(2);
    camera().setCurrentOffset({0, 50});  // mid-height of the globe: no faster pan
    camera().setPanVelocity({1000, 0});
    camera().updateOffsetsWithDeltaTime(kFrame, kW, kH);
    EXPECT_EQ(camera().scrollFactor3D(), 1.0f);
    EXPECT_NEAR(map.camera().panVelocity().x, 900, 1e-2);
    EXPECT_NEAR(map.currentOffset().x, 1000 * kFrame / 2, 1e-3);
    EXPECT_EQ(map.camera().panVelocity().y, 0);
    for (int n = 2; n <= 50; ++n) camera().updateOffsetsWithDeltaTime(kFrame, kW, kH);
    EXPECT_GT(camera().panVelocity().x, 5);
    camera().updateOffsetsWithDeltaTime(kFrame, kW, kH);
    EXPECT_EQ(camera().panVelocity().x, 0);
}

// Panning sideways goes faster towards the poles of the globe, at most five times.
TEST_F(Camera, ScrollFactorOfTheGlobe) {
    struct Case {
        bool flat;
        float y, expected;
    } cases[] = {{false, 0, 1},
                 {false, 50, std::sqrt(2.0f)},
                 {false, 95, 5},
                 {false, -95, 5},
                 {true, 95, 1}};
    for (const Case& c : cases) {
        load(c.flat);
        camera().setCurrentScale(1);  // the globe's bounds: -100 <= y <= 100
        camera().setCurrentOffset({0, c.y});
        camera().updateOffsetsWithDeltaTime(0, kW, kH);
        EXPECT_NEAR(camera().scrollFactor3D(), c.expected, 1e-4) << c.y;
    }
}

// Below the smallest zoom (the flat map between the bars, a fifth on the globe) the zoom
// springs back about the view's horizontal centre.
TEST_F(Camera, SmallestZoomSpringsBack) {
    MapViewController& map = load(true);
    map.setTopBorderHeight(20);
    map.setBottomBorderHeight(30);
    camera().setCurrentScale(0.5f);
    camera().setCurrentOffset({10, 0});
    camera().updateOffsetsWithDeltaTime(kFrame, kW, kH);
    EXPECT_FLOAT_EQ(camera().minScale(), 0.75f);
    const float s1 = 0.5f + (0.75f - 0.5f) / 3;
    EXPECT_FLOAT_EQ(map.currentScale(), s1);
    EXPECT_FLOAT_EQ(map.currentOffset().x, 10 + 200 * (0.5f - s1) / (0.5f * s1));

    engine_->setIs3DEnabled(true);
    camera().updateOffsetsWithDeltaTime(kFrame, kW, kH);
    EXPECT_FLOAT_EQ(camera().minScale(), 0.2f);
    EXPECT_FLOAT_EQ(map.currentScale(), s1);  // above the globe's smallest zoom
}

// Centring keeps the view's size, or zooms to a part of the largest zoom: p = 0.08 shows
// 180 / (0.08 x 64) = 35.15625 degrees of latitude.
TEST_F(Camera, CentringOnAPlace) {
    MapViewController& map = load();
    settle();
    placeView(0, 0, 2);  // 180 x 90 degrees
    const PluviSceneManager& manager = *map.sceneMgr();
    map.centerOnCoordinateLong(20, 10, 0.08f);
    ViewRect target = manager.animViewRectDst();
    EXPECT_FLOAT_EQ(target.height, -35.15625f);
    EXPECT_FLOAT_EQ(target.width, 70.3125f);
    EXPECT_FLOAT_EQ(target.centerX(), 20);
    EXPECT_FLOAT_EQ(target.centerY(), 10);

    map.centerOnCoordinateLong(-30, 5, 0);
    target = manager.animViewRectDst();
    EXPECT_NEAR(target.width, 180, 1e-3);
    EXPECT_NEAR(target.height, -90, 1e-3);
    EXPECT_NEAR(target.centerX(), -30, 1e-3);

    map.centerOnCoordinate(std::nullopt, 0);
    EXPECT_NEAR(manager.animViewRectDst().centerX(), 0, 1e-3);
    map.centerOnCoordinate(model::LocationCoordinate2D{48.2, 16.4}, 0);
    EXPECT_NEAR(manager.animViewRectDst().centerX(), 16.4, 1e-3);
    EXPECT_NEAR(manager.animViewRectDst().centerY(), 48.2, 1e-3);
}

// Asked before the engine has drawn a view, the flight starts with the first view (a flight
// from no view would start from a zero rectangle and stop at once at the largest zoom).
TEST_F(Camera, CentringBeforeTheFirstFrame) {
    MapViewController& map = load();
    map.centerOnCoordinateLong(30, 20, 0.2f);
    EXPECT_TRUE(camera().isViewRectAnimated());
    ASSERT_GT(flyToTheEnd(), 0);
    EXPECT_NEAR(view().centerX(), 30, 0.1);
    EXPECT_NEAR(view().centerY(), 20, 0.1);
    EXPECT_NEAR(view().height, -180.0 / (0.2 * 64), 1e-2);

    // A touch before the first frame ends the waiting flight too.
    load();
    map_->centerOnCoordinateLong(30, 20, 0.2f);
    camera().setIsViewRectAnimated(false);
    frame();
    frame();
    EXPECT_FALSE(camera().isViewRectAnimated());
    EXPECT_EQ(map_->currentScale(), 1.0f);
}

TEST_F(Camera, ViewPointsAndPlaces) {
    MapViewController bare(*defaults_);
    EXPECT_EQ(bare.geoCoordinateForViewLocation({10, 10}).longitude, 0);
    app::ViewPoint shown{-1, -1};
    EXPECT_FALSE(bare.isGeoCoordinateOnScreen({0, 0}, &shown));
    EXPECT_EQ(shown.x, -1);

    MapViewController& map = load();
    map.setScreenScale(2);
    frame();
    // The fake engine's pixels: one per degree from (-180, 90).
    const app::GeoPoint place = map.geoCoordinateForViewLocation({10, 20});
    EXPECT_FLOAT_EQ(place.longitude, -160);
    EXPECT_FLOAT_EQ(place.latitude, 50);
    float z = 0;
    EXPECT_TRUE(map.isGeoCoordinateOnScreen({-160, 50}, &shown, &z));
    EXPECT_EQ(shown, (app::ViewPoint{10, 20}));
    EXPECT_EQ(z, 1);
    engine_->viewWidth = 2000;  // 170 degrees east lies at 972 points, right of the view
    EXPECT_FALSE(map.isGeoCoordinateOnScreen({170, 0}, &shown));
    EXPECT_NEAR(shown.x, (350 * 2000 / 360.0f) / 2, 1e-2);
    EXPECT_TRUE(map.isGeoCoordinateOnScreen({-170, 0}, nullptr));
}

TEST_F(Camera, SavedScenesBySlot) {
    MapViewController& map = load();
    settle();
    const int mask = app::scenetype::kTemperature | app::scenetype::k3D;
    map.sceneMgr()->createSceneAtViewRect(centred(10, 45, 40, -20), "Alps", mask, {});
    for (const int index : {-1, 1, 7}) {
        map.sceneWithIndexWasSelected(index);
        map.sceneWithIndexWasSelectedMoveToRegionOnly(index);
        EXPECT_FALSE(camera().isViewRectAnimated()) << index;
    }
    map.sceneWithIndexWasSelectedMoveToRegionOnly(0);
    EXPECT_TRUE(camera().isViewRectAnimated());
    EXPECT_EQ(camera().layersToEnableAfterViewRectAnimFinished(), 0);
    EXPECT_FALSE(camera().resetAfterViewRectAnimation());
    map.sceneWithIndexWasSelected(0);
    EXPECT_EQ(map.sceneMgr()->animViewRectDst(), centred(10, 45, 40, -20));
    EXPECT_EQ(camera().layersToEnableAfterViewRectAnimFinished(), mask);
    EXPECT_TRUE(camera().resetAfterViewRectAnimation());
}

// A saved scene whose view is damaged in the stored list: choosing it switches its layers at
// once and leaves the view where it is; the scenes beside it fly as ever.
TEST_F(Camera, ASavedSceneWithADamagedViewSwitchesItsLayersWhereTheViewIs) {
    app::registerSceneArchiveClasses();
    const int mask = app::scenetype::kTemperature | app::scenetype::k3D;
    auto stored = app::archivedSceneListData(
        {std::make_shared<app::PluviScene>(QStringLiteral("Damaged"), mask,
                                           ViewRect{1e20f, 50, 50, -35}),
         std::make_shared<app::PluviScene>(QStringLiteral("Alps"), mask,
                                           centred(10, 45, 40, -20))});
    ASSERT_TRUE(stored);
    defaults_->setData(*stored, app::scenemanagerkeys::kPluviSceneManagerScenes);
    MapViewController& map = load();
    settle();
    placeView(0, 0, 2);
    ASSERT_EQ(map.sceneMgr()->scenes().size(), 2u);
    const ViewRect before = view();
    EXPECT_FALSE(engine_->isTemperatureEnabled());

    map.sceneWithIndexWasSelectedMoveToRegionOnly(0);
    EXPECT_FALSE(camera().isViewRectAnimated());
    map.sceneWithIndexWasSelected(0);
    EXPECT_FALSE(camera().isViewRectAnimated());
    EXPECT_TRUE(engine_->isTemperatureEnabled());
    EXPECT_EQ(camera().layersToEnableAfterViewRectAnimFinished(), 0);
    EXPECT_FALSE(camera().resetAfterViewRectAnimation());
    for (int n = 0; n < 10; ++n) frame();
    EXPECT_EQ(view(), before);

    map.sceneWithIndexWasSelected(1);
    ASSERT_GT(flyToTheEnd(), 0);
    EXPECT_NEAR(view().centerX(), 10, 0.05);
    EXPECT_NEAR(view().centerY(), 45, 0.05);
}

// Mirrored screens: every flight starts on both; the second screen is handed the camera while
// it does not fly on its own, mapped to its size.
TEST_F(Camera, TheMirroredScreenFollows) {
    MapViewController& map = load();
    auto partner = std::make_unique<MapViewController>(*defaults_, [this] { return clock_; });
    partner->setSceneMgr(map.sceneMgr());
    auto theirs = std::make_unique<FakeGlobeEngine>();
    theirs->viewRectFollowsRender = true;
    partner->viewDidLoad(std::move(theirs));
    partner->glkViewDrawInRect(0, 800, 600);
    map.setMirrored(partner.get());

    camera().setCurrentScale(2);
    camera().setCurrentOffset({30, 40});
    camera().updateOffsetsWithDeltaTime(0, kW, kH);
    const float f = 600.0f / kH;
    EXPECT_FLOAT_EQ(partner->currentOffset().x, f * (30 - kW / 4.0f) + 800 / 4.0f);
    EXPECT_FLOAT_EQ(partner->currentOffset().y, f * (40 + kH / 4.0f) - 600 / 4.0f);
    EXPECT_EQ(partner->currentScale(), 2.0f);

    frame();
    map.startAnimationToViewRect(centred(50, 10, 20, -10));
    EXPECT_TRUE(partner->camera().isViewRectAnimated());
    partner->camera().setCurrentOffset({1, 2});
    camera().updateOffsetsWithDeltaTime(kFrame, kW, kH);
    EXPECT_EQ(partner->currentOffset(), (MapPoint{1, 2}));  // it flies on its own
}

// Two screens step the shared flight in every frame; it flies as fast as on one screen.
TEST_F(Camera, AMirroredFlightAdvancesOncePerFrame) {
    float alone = 0;
    for (const bool mirrored : {false, true}) {
        MapViewController& map = load();
        std::unique_ptr<MapViewController> partner;
        if (mirrored) {
            partner = std::make_unique<MapViewController>(*defaults_, [this] { return clock_; });
            partner->setSceneMgr(map.sceneMgr());
            partner->viewDidLoad(std::make_unique<FakeGlobeEngine>());
            map.setMirrored(partner.get());
        }
        settle();
        placeView(0, 0, 4);
        map.startAnimationToViewRect(centred(20, 10, 20, -10));
        for (int n = 0; n < 20; ++n) {
            // The partner draws before and after the primary, as their timers fall.
            if (partner) partner->glkViewDrawInRect(0, 320, 240);
            frame();
            if (partner) partner->glkViewDrawInRect(0, 320, 240);
        }
        const float progress = map.sceneMgr()->animViewRectProgress();
        if (!mirrored)
            alone = progress;
        else
            EXPECT_FLOAT_EQ(progress, alone);
        EXPECT_GT(progress, 0.1f);
    }
}

}  // namespace

// --- What the app writes, it flies back to ---------------------------------------------------

// A root screen for links that shows a linked scene on the globe, as the app's does.
class GlobeLinkTarget : public app::LinkTarget {
public:
    explicit GlobeLinkTarget(MapViewController*& map) : map_(map) {}
    void setSceneForDeferredRendering(app::PluviScenePtr scene) override {
        map_->layerSwitches().setScene(*scene);
    }
    void centerOnCoordinate(model::LocationCoordinate2D, float) override {}
    void setLayersForPluviSceneDataType(app::PluviSceneDataType) override {}
    void setWindEnabled(bool) override {}
    void presentWebPage(const app::WebPageRequest&) override {}
    void dismissWebPage() override {}

private:
    MapViewController*& map_;
};

// Every view a user can reach (window sizes from the phone's to a wide desktop's, zooms from the
// globe's smallest to the largest, centres all round the globe), as the engine names it, comes
// back: saved as a scene, stored and chosen again; made into a link and opened; and handed to a
// second screen of another size, as the mirrored screen's set-up does. Zoomed far out in a wide
// window, the engine's rectangle is several turns wide and its centre lies turns away from its
// western edge.
class CameraRoundTrip : public CameraAcrossRuns {
protected:
    struct View {
        float longitude, latitude, scale;
    };
    // The view shown now: the centre of the engine's rectangle, and the zoom.
    View shown() {
        const ViewRect v = view();
        return {eastwards(0, v.centerX()), v.centerY(), camera().currentScale()};
    }
    void expectView(const View& expected, const char* way) {
        SCOPED_TRACE(way);
        const View v = shown();
        EXPECT_NEAR(eastwards(expected.longitude, v.longitude), 0, 0.15);
        EXPECT_NEAR(v.latitude, expected.latitude, 0.15);
        EXPECT_NEAR(v.scale / expected.scale, 1, 0.01);
    }
    // Flies until the flight ends, drawing at `size`; whether it ended. The view travels the
    // short way round, never a turn more.
    bool flyAt(SizePts size, MapViewController& screen) {
        const auto centre = [&screen] { return screen.camera().viewRectGeoCoords().centerX(); };
        const float from = centre();
        float travelled = 0;
        for (int n = 0; n < 2000; ++n) {
            const float before = centre();
            clock_ += kFrame;
            screen.update();
            screen.glkViewDrawInRect(0, float(size.w), float(size.h));
            travelled += eastwards(before, centre());
            if (!screen.camera().isViewRectAnimated()) {
                EXPECT_LE(std::fabs(travelled), std::fabs(eastwards(from, centre())) + 1)
                    << "the way round";
                return true;
            }
        }
        return false;
    }
    // Somewhere else, zoomed in.
    void elsewhere(SizePts size, const View& from) {
        const float longitude = eastwards(0, from.longitude + 100), latitude = -20, scale = 8;
        camera().setCurrentScale(scale);
        camera().setCurrentOffset(offsetCentredOn(longitude, latitude, scale, size));
        drawAt(size);
    }
};

TEST_F(CameraRoundTrip, EveryViewTheEngineNamesFliesBack) {
    app::registerSceneArchiveClasses();
    const SizePts sizes[] = {{450, 900}, {1024, 768}, {1280, 800}, {1920, 1080}, {2560, 1080}};
    const float scales[] = {GlobeCamera::kMinScale3D, 0.25f, 0.33f, 0.44f, 1, 4, 16, 64};
    const float latitudes[] = {0, 60, -75};

    MapViewController* shownMap = nullptr;
    GlobeLinkTarget target(shownMap);
    app::NubiglobeAppDelegate::Environment env;
    env.defaults = defaults_.get();
    env.linkTarget = [&target] { return &target; };
    env.schedule = [](int, std::function<void()> action) { action(); };
    app::NubiglobeAppDelegate delegate(std::move(env));

    for (const SizePts size : sizes) {
        // Seconds in the sanitizer build on a loaded machine: the bound only catches a hang.
        testsupport::HangGuard guard("the round trips of a window's views",
                                     std::chrono::minutes(5));
        forgetCamera();
        start(size, true);
        shownMap = map_.get();
        // The second screen: another shape, as a television beside a tablet.
        const SizePts other = size.w > 1600 ? SizePts{1024, 768} : SizePts{1920, 1080};
        auto partnerEngine = std::make_unique<FakeGlobeEngine>();
        partnerEngine->viewRectFollowsRender = true;
        FakeGlobeEngine* theirs = partnerEngine.get();
        MapViewController partner(*defaults_, [this] { return clock_; });
        partner.setSceneMgr(map_->sceneMgr());
        partner.viewDidLoad(std::move(partnerEngine));
        theirs->setIs3DEnabled(true);

        for (const float scale : scales) {
            for (float longitude = -180; longitude < 180; longitude += 45) {
                for (const float latitude : latitudes) {
                    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " zoom " << scale
                                                    << " at " << longitude << ", " << latitude);
                    camera().setCurrentScale(scale);
                    camera().setCurrentOffset(offsetCentredOn(longitude, latitude, scale, size));
                    drawAt(size);
                    const View want = shown();
                    ASSERT_NEAR(eastwards(longitude, want.longitude), 0, 0.01);
                    ASSERT_NEAR(want.latitude, latitude, 0.01);
                    const ViewRect named = view();

                    // "+" in the scene strip: the scene of the view as drawn, stored.
                    map_->sceneMgr()->setScenes({});
                    map_->captureSceneWithTitle(QStringLiteral("View #1"), nullptr);
                    drawAt(size);
                    ASSERT_EQ(map_->sceneMgr()->scenes().size(), 1u);
                    EXPECT_EQ(map_->sceneMgr()->scenes()[0]->viewRect(), named);
                    ASSERT_TRUE(map_->sceneMgr()->save().ok());
                    // Read back as the next start reads it, and chosen.
                    PluviSceneManager stored(*defaults_);
                    ASSERT_EQ(stored.scenes().size(), 1u);
                    map_->sceneMgr()->setScenes(stored.scenes());
                    elsewhere(size, want);
                    map_->sceneWithIndexWasSelected(0);
                    ASSERT_TRUE(camera().isViewRectAnimated());
                    ASSERT_TRUE(flyAt(size, *map_));
                    expectView(want, "the scene chosen");

                    // Its link, opened.
                    const auto link = app::linkForScene(stored.scenes()[0]);
                    ASSERT_TRUE(link.ok());
                    elsewhere(size, want);
                    ASSERT_TRUE(delegate.applicationOpenURLSourceApplicationAnnotation(QUrl(*link),
                                                                                       {}, {}));
                    ASSERT_TRUE(camera().isViewRectAnimated());
                    ASSERT_TRUE(flyAt(size, *map_));
                    expectView(want, "the link opened");

                    // From there to a place, as a favourite is flown to.
                    const float east = eastwards(0, want.longitude + 20);
                    map_->centerOnCoordinateLong(east, 10, 0.2f);
                    ASSERT_TRUE(flyAt(size, *map_));
                    expectView({east, 10, 0.2f * GlobeCamera::kMaxScale}, "a place from there");

                    // The second screen flies to the view as named.
                    partner.camera().setCurrentScale(8);
                    partner.camera().setCurrentOffset(offsetCentredOn(0, 0, 8, other));
                    partner.glkViewDrawInRect(0, float(other.w), float(other.h));
                    partner.startAnimationToViewRect(named);
                    ASSERT_TRUE(partner.camera().isViewRectAnimated());
                    ASSERT_TRUE(flyAt(other, partner));
                    const ViewRect theirView = ViewRect::fromGeoRect(theirs->viewRect);
                    EXPECT_NEAR(eastwards(want.longitude, theirView.centerX()), 0, 0.15);
                    EXPECT_NEAR(theirView.centerY(), want.latitude, 0.15);
                    EXPECT_NEAR(partner.currentScale() / scale, 1, 0.01);
                    if (HasFailure()) return;
                }
            }
        }
        partner.shutdown();
    }
}
