// The tropical storms on the globe screen over a fake engine (its VectorManager holds the
// shapes the screen makes): the five keyed shapes and their looks, showing and hiding, the
// wind layer, moving and fading with the shown time, the storm list's date, focusing, a new
// read, a new engine and the mirrored partner.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "app/globe/MapViewController.h"
#include "app/scenes/PluviScene.h"
#include "app/scenes/PluviSceneManager.h"
#include "app/slider/HVSlider.h"
#include "engine/VectorManager.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"
#include "tests/support/StormTestSupport.h"

namespace {

using app::GlobeStorms;
using app::HVStorm;
using app::HVStormReader;
using app::MapViewController;
using testsupport::FakeGlobeEngine;
using namespace stormtest;

// The feed's times are whole seconds.
QDateTime now() {
    const QDateTime t = QDateTime::currentDateTimeUtc();
    return t.addMSecs(-t.time().msec());
}
double seconds(const QDateTime& t) { return t.toMSecsSinceEpoch() / 1000.0; }

std::string observedAt(double lon, double lat, const QDateTime& t) {
    return sampleXml("position", "<lon>" + std::to_string(lon) + "</lon><lat>" +
                                     std::to_string(lat) + "</lat><validtime>" + timeText(t) +
                                     "</validtime>");
}

std::string cone(const std::string& wkt) { return "<cone_10>" + wkt + "</cone_10>"; }

struct Panel : app::GlobeLayerPanel {
    int selected = 0;
    void selectedDataChanged() override { ++selected; }
    void updateLayers() override {}
    void clearMultiSelectionIfNecessary() override {}
};

// A storm list that records the dates it is given.
class FakeStormList : public app::StormListScreen {
public:
    const std::shared_ptr<HVStormReader>& stormReader() const override { return reader; }
    void setStormReader(std::shared_ptr<HVStormReader> r) override { reader = std::move(r); }
    const QDateTime& dateTime() const override { return date; }
    void setDateTime(const QDateTime& d) override {
        date = d;
        ++dates;
    }
    std::shared_ptr<HVStormReader> reader;
    QDateTime date;
    int dates = 0;
};

class Storms : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        t0_ = now();
        slider_ = std::make_unique<app::HVSlider>();
    }

    // A screen over a fake engine that has `feed`, sharing one reader; the engine's switches
    // all off.
    MapViewController& load(const std::string& feed, std::unique_ptr<MapViewController>& map,
                            FakeGlobeEngine*& engine) {
        auto e = std::make_unique<FakeGlobeEngine>();
        engine = e.get();
        engine->stormData = bytes(feed);
        engine->date = seconds(t0_);
        engine->viewRectFollowsRender = true;  // a view to fly from after the first frame
        map = std::make_unique<MapViewController>(*defaults_, [this] { return clock_; });
        map->setTimeSlider(slider_.get());
        map->setLayerViewController(&panel_);
        map->viewDidLoad(std::move(e));
        engine->switches.clear();
        engine->switchCalls.clear();
        map->storms().setStormReader(reader_);
        reader_->setEvents(map->storms().eventDelegate());
        return *map;
    }
    MapViewController& load(const std::string& feed) { return load(feed, map_, engine_); }
    static std::vector<uint8_t> bytes(const std::string& text) {
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    GlobeStorms& storms() { return map_->storms(); }
    void frame(MapViewController* screen = nullptr) {
        clock_ += 1.0 / 30;
        MapViewController& s = screen ? *screen : *map_;
        s.update();
        // The feed is parsed on a worker: here the read ends within the frame that starts it.
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !s.storms().isReading(); }, 10.0));
        s.glkViewDrawInRect(0, 400, 200);
    }
    // Frames enough for the smoothed frame time to come near a thirtieth of a second.
    void settle() {
        for (int i = 0; i < 60; ++i) frame();
    }
    const Vector* shape(const std::string& key, FakeGlobeEngine* engine = nullptr) const {
        return (engine ? engine : engine_)->vectors.vectorForKey(key);
    }
    std::vector<std::string> keys(FakeGlobeEngine* engine = nullptr) const {
        std::vector<std::string> all;
        for (const auto& [key, v] : (engine ? engine : engine_)->vectors.vectors())
            all.push_back(key);
        return all;
    }
    const HVStorm& first() const { return reader_->storms().front(); }
    QDateTime at(double hours) const { return t0_.addSecs(qint64(hours * 3600)); }

    // "Ana": observed at -60 and -58 (-12 h, -6 h), forecast at -56, -54, -52 (0, 12, 24 h)
    // along 20 N, a three-point cone.
    std::string anaFeed() const {
        return feedXml(stormXml(
            "Ana",
            forecastAt(-56, 20, at(0)) + forecastAt(-54, 21, at(12)) + forecastAt(-52, 22, at(24)),
            "<obs_track>" + observedAt(-60, 18, at(-12)) + observedAt(-58, 19, at(-6)) +
                "</obs_track>" + cone("POLYGON((-56 19,-50 20,-52 24,-56 19))")));
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    QDateTime t0_;
    double clock_ = 100.0;
    std::unique_ptr<app::HVSlider> slider_;
    Panel panel_;
    std::shared_ptr<HVStormReader> reader_ = std::make_shared<HVStormReader>();
    FakeGlobeEngine* engine_ = nullptr;
    std::unique_ptr<MapViewController> map_;
};

// The first update step reads the engine's feed (without storms that have ended); later
// steps leave the reader alone.
TEST_F(Storms, TheUpdateStepReadsTheFeedOnce) {
    const std::string feed = feedXml(stormXml("Ana", forecastAt(-56, 20, at(1))) +
                                     stormXml("Old", forecastAt(10, 10, at(-1))));
    load(feed);
    engine_->stormData.reset();
    frame();
    EXPECT_FALSE(reader_->isLoaded()) << "no feed yet";
    engine_->stormData = bytes(feed);
    frame();
    ASSERT_TRUE(reader_->isLoaded());
    ASSERT_EQ(reader_->storms().size(), 1u);
    EXPECT_EQ(first().name(), "Ana");
    const uint64_t read = reader_->generation();
    frame();
    EXPECT_EQ(reader_->generation(), read);
    EXPECT_FALSE(storms().isStormEnabled()) << "read, not shown";
}

// The feed is parsed on a worker and taken on the main thread: a read that a reset (a renewed
// data service) overtook is dropped and the next step reads the new feed; an answer for a
// screen that has gone is dropped too.
TEST_F(Storms, AReadOvertakenByAResetIsDropped) {
    load(anaFeed());
    map_->update();
    ASSERT_TRUE(storms().isReading());
    EXPECT_FALSE(reader_->isLoaded()) << "taken on the main thread, not before";
    reader_->reset();
    engine_->stormData =
        bytes(feedXml(stormXml("Cy", forecastAt(100, 15, at(1)) + forecastAt(101, 16, at(3)))));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !storms().isReading(); }, 10.0));
    EXPECT_FALSE(reader_->isLoaded()) << "the old feed's storms were taken";
    frame();
    ASSERT_TRUE(reader_->isLoaded());
    ASSERT_EQ(reader_->storms().size(), 1u);
    EXPECT_EQ(first().name(), "Cy");

    reader_->reset();
    map_->update();
    ASSERT_TRUE(storms().isReading());
    map_.reset();
    platform::runMainLoopFor(0.3);
    EXPECT_FALSE(reader_->isLoaded());
}

TEST_F(Storms, FiveKeyedShapesWithTheirLooks) {
    load(anaFeed());
    map_->setScreenScale(2);
    frame();
    storms().setStormEnabled(true);
    ASSERT_TRUE(storms().isStormEnabled());
    EXPECT_EQ(storms().vectorNamesForStorm(first()),
              (GlobeStorms::VectorNames{"Ana", "Ana_obs", "Ana_fcstC", "Ana_fcstCB", "Ana_fcstS"}));
    using P = std::vector<std::pair<float, float>>;
    struct Case {
        std::string key;
        int order, type, shapeType, scaleType;
        float width, borderWidth;
        std::array<float, 4> fill, border;
        P points;
    } cases[] = {
        {"Ana_obs",
         0,
         2,
         1,
         0,
         10,
         2,
         {0.5f, 0.5f, 0.5f, 1},
         {0.5f, 0.5f, 0.5f, 1},
         P{{-60, 18}, {-58, 19}}},
        {"Ana_fcstC",
         1,
         3,
         1,
         1,
         1,
         1,
         {0, 0, 0, 0.2f},
         {0, 0, 0, 0.2f},
         P{{-56, 19}, {-50, 20}, {-52, 24}}},
        {"Ana_fcstCB",
         2,
         1,
         0,
         0,
         4,
         0,
         {1, 1, 1, 0.5f},
         {1, 1, 1, 0.5f},
         P{{-56, 19}, {-50, 20}, {-52, 24}, {-56, 19}}},
        {"Ana_fcstS",
         3,
         2,
         1,
         0,
         8,
         2,
         {0, 0, 0.5f, 1},
         {1, 1, 1, 1},
         P{{-56, 20}, {-54, 21}, {-52, 22}}},
        {"Ana", 4, 0, 1, 0, 60, 2, {1, 1, 1, 0.3f}, {0, 0, 0, 1}, P{{-56, 20}}},
    };
    EXPECT_EQ(engine_->vectors.vectors().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Vector* v = shape(c.key);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->index(), c.order);
        EXPECT_EQ(v->type(), c.type);
        EXPECT_EQ(v->shapeType(), c.shapeType);
        EXPECT_EQ(v->scaleType(), c.scaleType);
        EXPECT_EQ(v->width(), c.width);
        EXPECT_EQ(v->borderWidth(), c.borderWidth);
        EXPECT_EQ((std::array{v->colorR(), v->colorG(), v->colorB(), v->colorA()}), c.fill);
        EXPECT_EQ((std::array{v->colorBorderR(), v->colorBorderG(), v->colorBorderB(),
                              v->colorBorderA()}),
                  c.border);
        EXPECT_EQ(v->alpha(), 1.0f);
        P points;
        for (const VectorPoint& p : v->points()) {
            points.emplace_back(p.longitude(), p.latitude());
            EXPECT_EQ(p.scale(), 1.0f);
        }
        EXPECT_EQ(points, c.points);
    }
    EXPECT_EQ(map_->getDataColorImages().back().prm, app::kLegendStorm);

    storms().setStormEnabled(false);
    EXPECT_TRUE(keys().empty());
    EXPECT_FALSE(storms().isStormEnabled());
    EXPECT_TRUE(map_->getDataColorImages().empty());
}

TEST_F(Storms, AStormWithoutConeGetsEmptyConeShapes) {
    for (const std::string& more : {std::string(), cone("POLYGON"), cone("POLYGON(())")}) {
        SCOPED_TRACE(more);
        reader_->reset();
        load(feedXml(stormXml("Bo", forecastAt(10, 10, at(1)) + forecastAt(12, 12, at(2)), more)));
        frame();
        storms().setStormEnabled(true);
        ASSERT_NE(shape("Bo_fcstC"), nullptr);
        ASSERT_NE(shape("Bo_fcstCB"), nullptr);
        EXPECT_TRUE(shape("Bo_fcstC")->points().empty());
        EXPECT_TRUE(shape("Bo_fcstCB")->points().empty());
        EXPECT_EQ(shape("Bo_fcstS")->points().size(), 2u);
    }
}

// Showing storms while no main layer is on switches the wind on and tells the layer panel;
// with any main layer on nothing else changes.
TEST_F(Storms, WindComesOnOnlyWhenNoMainLayerIs) {
    for (const char* layer : {"", "isTemperatureEnabled", "isPrecipitationEnabled", "isWindEnabled",
                              "isCloudEnabled", "isIsobareEnabled"}) {
        SCOPED_TRACE(layer);
        reader_->reset();
        load(anaFeed());
        frame();
        engine_->switchCalls.clear();
        if (*layer) engine_->switches[layer] = true;
        panel_.selected = 0;
        storms().setStormEnabled(true);
        ASSERT_TRUE(storms().isStormEnabled());
        if (*layer) {
            EXPECT_TRUE(engine_->switchCalls.empty());
            EXPECT_EQ(panel_.selected, 0);
        } else {
            EXPECT_EQ(engine_->switchCalls, std::vector<std::string>{"setIsWindEnabled(1)"});
            EXPECT_EQ(panel_.selected, 1);
        }
    }
}

// Showing shown storms builds nothing; showing one shown storm builds its shapes anew.
TEST_F(Storms, ShowingTwiceBuildsOnce) {
    load(anaFeed());
    frame();
    storms().setStormEnabled(true);
    const Vector* marker = shape("Ana");
    storms().setStormEnabled(true);
    EXPECT_EQ(shape("Ana"), marker);
    EXPECT_EQ(keys().size(), 5u);

    engine_->vectors.vectorForKey("Ana_obs")->setAlpha(0.5f);
    storms().setStormEnabled(true, first());
    EXPECT_EQ(keys().size(), 5u);
    EXPECT_EQ(shape("Ana_obs")->alpha(), 1.0f) << "built anew";
    EXPECT_EQ(shape("Ana_obs")->index(), 0);
    EXPECT_EQ(shape("Ana")->index(), 4);
    storms().setStormEnabled(false, first());
    EXPECT_TRUE(keys().empty());
}

// The marker follows the tracks to the shown time: from the last observation to the first
// forecast and between forecasts.
TEST_F(Storms, TheMarkerMovesWithTheShownTime) {
    load(anaFeed());
    frame();
    storms().setStormEnabled(true);
    struct Case {
        double hours;
        float lon, lat;
    } cases[] = {{-9, -59, 18.5f}, {-3, -57, 19.5f}, {6, -55, 20.5f}, {30, -52, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hours);
        engine_->date = seconds(at(c.hours));
        frame();
        const VectorPoint& p = shape("Ana")->points().front();
        EXPECT_NEAR(p.longitude(), c.lon, 1e-4);
        EXPECT_NEAR(p.latitude(), c.lat, 1e-4);
        EXPECT_EQ(p.scale(), 1.0f);
    }
}

// A storm whose data end before the shown time fades to 0.3 while the slider is away from
// the present, and comes back when it returns to 0.
TEST_F(Storms, AStormWithoutDataForTheShownTimeFades) {
    load(anaFeed());
    settle();
    storms().setStormEnabled(true);
    slider_->setValue(0.5f);
    engine_->date = seconds(at(30));
    float previous = 1.0f;
    for (int i = 0; i < 60; ++i) {
        frame();
        const float alpha = shape("Ana_fcstS")->alpha();
        EXPECT_LE(alpha, previous);
        previous = alpha;
    }
    for (const std::string& key : storms().vectorNamesForStorm(first()))
        EXPECT_NEAR(shape(key)->alpha(), GlobeStorms::kPastAlpha, 0.01) << key;

    engine_->date = seconds(at(20));  // data again
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_NEAR(shape("Ana")->alpha(), 1.0f, 0.01);

    engine_->date = seconds(at(30));
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_NEAR(shape("Ana")->alpha(), GlobeStorms::kPastAlpha, 0.01);
    slider_->setValue(0.0f);
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_NEAR(shape("Ana")->alpha(), 1.0f, 0.01);
}

TEST_F(Storms, AlphaRules) {
    const QDateTime shown = at(0);
    EXPECT_EQ(GlobeStorms::targetAlpha(0.0f, at(-1), shown), 1.0f);
    EXPECT_EQ(GlobeStorms::targetAlpha(0.5f, at(-1), shown), 0.3f);
    EXPECT_EQ(GlobeStorms::targetAlpha(0.5f, shown, shown), 1.0f);
    EXPECT_EQ(GlobeStorms::targetAlpha(0.5f, std::nullopt, shown), 1.0f);
    EXPECT_FLOAT_EQ(GlobeStorms::easedAlpha(1.0f, 0.3f, 0.1f), 0.65f);
    EXPECT_FLOAT_EQ(GlobeStorms::easedAlpha(1.0f, 0.3f, 0.5f), 0.3f);  // at most all the way
}

// While storms are shown, the storm list gets the globe's date whenever it moved by more
// than a minute.
TEST_F(Storms, TheStormListFollowsTheGlobesDate) {
    load(anaFeed());
    FakeStormList list;
    storms().setStormListViewController(&list);
    engine_->date = seconds(at(1));
    frame();
    EXPECT_EQ(list.dates, 0) << "storms not shown";
    storms().setStormEnabled(true);
    engine_->date = seconds(at(2));
    frame();
    EXPECT_EQ(list.dates, 1);
    EXPECT_EQ(list.date, at(2));
    engine_->date += 30;
    frame();
    EXPECT_EQ(list.dates, 1) << "half a minute";
    {
        FakeStormList gone;
        storms().setStormListViewController(&gone);
    }
    engine_->date += 3600;
    frame();
    EXPECT_EQ(storms().stormListViewController(), nullptr);
}

TEST_F(Storms, FocusLatitude) {
    struct Case {
        float top, bottom, expected;
    } cases[] = {{500, 1000, 10},
                 {0, 400, 10},
                 {300, 600, 10 + 5.2734375f},
                 {100, 900, 10 - 35.15625f * 0.1f / 2}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GlobeStorms::focusLatitude(10, c.top, c.bottom, 1000, 64), c.expected)
            << c.top << ".." << c.bottom;
}

// A storm picked in the list flies the globe to it at 8 % of the largest zoom, shifted so
// that the storm is clear of the list.
TEST_F(Storms, APickFromTheListFliesClearOfIt) {
    load(anaFeed());
    frame();
    QWidget window;
    window.resize(800, 1000);
    auto* globe = new QWidget(&window);
    globe->setGeometry(0, 0, 800, 1000);
    map_->setView(globe);
    auto* list = new QWidget(&window);
    list->setGeometry(100, 300, 300, 300);
    reader_->events().lock()->focusStorm(first(), list);
    const app::ViewRect target = map_->sceneMgr()->animViewRectDst();
    EXPECT_NEAR(target.centerX(), -56, 1e-4);
    EXPECT_NEAR(target.centerY(), 20 + 5.2734375, 1e-4);
    EXPECT_NEAR(target.height, -35.15625, 1e-4);

    storms().focusStorm(first(), nullptr);
    EXPECT_NEAR(map_->sceneMgr()->animViewRectDst().centerY(), 20, 1e-4);

    const std::weak_ptr<app::StormEventDelegate> events = reader_->events();
    map_.reset();
    EXPECT_TRUE(events.expired()) << "the reader's link goes with the screen";
}

// Storms with an empty or repeated name, or a name that is another's key, get keys of their
// own.
TEST_F(Storms, EveryStormHasKeysOfItsOwn) {
    const auto f = forecastAt(10, 10, at(1));
    load(feedXml(stormXml("Ana", f) + stormXml("Ana", f) + stormXml("", f) + stormXml("", f) +
                 stormXml("Ana_obs", f) + stormXml("Ana #2", f)));
    frame();
    ASSERT_EQ(reader_->storms().size(), 6u);
    storms().setStormEnabled(true);
    EXPECT_EQ(keys().size(), 30u);
    std::vector<std::string> markers;
    for (const HVStorm& storm : reader_->storms()) {
        EXPECT_TRUE(storms().isStormEnabled(storm));
        markers.push_back(storms().vectorNamesForStorm(storm)[GlobeStorms::kMarker]);
    }
    EXPECT_EQ(markers,
              (std::vector<std::string>{"Ana", "Ana #2", "", " #2", "Ana_obs #2", "Ana #2 #2"}));
    storms().setStormEnabled(false);
    EXPECT_TRUE(keys().empty());
}

// Shapes are continuous in longitude: a track across 180 degrees and a cone of two polygons
// near 0 degrees (whose longitudes the feed reader moves below 0) do not tear.
TEST_F(Storms, ShapesDoNotTearAcrossTheDateLineOrZero) {
    load(
        feedXml(stormXml("East", forecastAt(178, 20, at(0)) + forecastAt(-179, 21, at(12)),
                         cone("MULTIPOLYGON(((176 19,180 19,180 23,176 19)),((-180 19,-178 20,-180 "
                              "23,-180 19)))")) +
                stormXml("Zero", forecastAt(-3, 10, at(0)) + forecastAt(3, 11, at(12)),
                         cone("MULTIPOLYGON(((-4 9,-1 9,-1 12,-4 9)),((1 9,4 9,4 12,1 9)))"))));
    frame();
    storms().setStormEnabled(true);
    for (const std::string& key : keys()) {
        SCOPED_TRACE(key);
        const std::vector<VectorPoint>& points = shape(key)->points();
        if (points.empty()) continue;  // no observations
        EXPECT_GE(points.front().longitude(), -180);
        EXPECT_LE(points.front().longitude(), 180);
        for (size_t i = 1; i < points.size(); ++i)
            EXPECT_LT(std::abs(points[i].longitude() - points[i - 1].longitude()), 20);
    }
    EXPECT_FLOAT_EQ(shape("Zero_fcstC")->points()[1].longitude(), 1) << "not -359";
    // The marker crosses from east to west.
    for (double hours : {0.0, 6.0, 12.0}) {
        engine_->date = seconds(at(hours));
        frame();
        const float lon = shape("East")->points().front().longitude();
        EXPECT_NEAR(std::abs(std::remainder(lon - 179.5, 360.0)), std::abs(hours - 6) / 12 * 3,
                    1e-3)
            << hours;
        EXPECT_LE(std::abs(lon), 180.0f);
    }
}

// Places in the feed that are no number or off the globe are neither drawn nor flown to:
// "Ana", whose first forecast point is "NaN", shows and is flown to at its first point on the
// globe (not at 0, 0); points of 1e20, of latitude 95 or of longitude 1000 draw no line across
// the globe; "Bad", without any place, is not shown at all.
TEST_F(Storms, PlacesOffTheGlobeAreNeitherDrawnNorFlownTo) {
    const auto point = [this](const std::string& element, const std::string& lon,
                              const std::string& lat, double hours) {
        return sampleXml(element, "<lon>" + lon + "</lon><lat>" + lat + "</lat><validtime>" +
                                      timeText(at(hours)) + "</validtime>");
    };
    const std::string ana =
        point("fcst_hour", "NaN", "NaN", 0) + point("fcst_hour", "-60", "20", 6) +
        point("fcst_hour", "1e20", "21", 9) + point("fcst_hour", "-61", "95", 12) +
        point("fcst_hour", "1000", "21", 15) + point("fcst_hour", "-62", "22", 24);
    const std::string obs = "<obs_track>" + point("position", "-58", "1e20", -12) +
                            point("position", "abc", "-95", -9) +
                            point("position", "-59", "19", -6) + "</obs_track>";
    const std::string bad = point("fcst_hour", "NaN", "10", 0) + point("fcst_hour", "10", "95", 6);
    load(feedXml(stormXml("Ana", ana,
                          obs + cone("POLYGON((-61 19,1e20 1e20,-59 20,-60 23,-60 -95,-61 19))")) +
                 stormXml("Bad", bad)));
    frame();
    storms().setStormEnabled(true);
    EXPECT_EQ(keys(),
              (std::vector<std::string>{"Ana", "Ana_fcstC", "Ana_fcstCB", "Ana_fcstS", "Ana_obs"}));
    using P = std::vector<std::pair<float, float>>;
    const auto points = [&](const std::string& key) {
        P out;
        for (const VectorPoint& p : shape(key)->points())
            out.emplace_back(p.longitude(), p.latitude());
        return out;
    };
    EXPECT_EQ(points("Ana_fcstS"), (P{{-60, 20}, {-62, 22}}));
    EXPECT_EQ(points("Ana_obs"), (P{{-59, 19}}));
    EXPECT_EQ(points("Ana_fcstC"), (P{{-61, 19}, {-59, 20}, {-60, 23}}));
    // At the present, halfway from the last observation to the first forecast on the globe.
    frame();
    EXPECT_EQ(points("Ana"), (P{{-59.5f, 19.5f}}));

    storms().focusStorm(first(), nullptr);
    const app::ViewRect target = map_->sceneMgr()->animViewRectDst();
    EXPECT_NEAR(target.centerX(), -60, 1e-4);
    EXPECT_NEAR(target.centerY(), 20, 1e-4);
}

// A long feed shows what the reader keeps: at most kMaxStorms storms, each track of at most
// kMaxTrackSamples points.
TEST_F(Storms, ALongFeedShowsABoundedNumberOfStormsAndPoints) {
    std::string track;
    for (size_t i = 0; i < 2 * HVStormReader::kMaxTrackSamples; ++i)
        track += forecastAt(-80 + 0.01 * double(i), 10, at(double(i) / 60));
    std::string feed = stormXml("Long", track);
    for (int i = 0; i < 200; ++i)
        feed += stormXml("S" + std::to_string(i), forecastAt(i % 360 - 180, 0, at(1)));
    load(feedXml(feed));
    frame();
    storms().setStormEnabled(true);
    EXPECT_EQ(reader_->storms().size(), HVStormReader::kMaxStorms);
    EXPECT_EQ(keys().size(), 5 * HVStormReader::kMaxStorms);
    EXPECT_EQ(shape("Long_fcstS")->points().size(), HVStormReader::kMaxTrackSamples);
    // The first storms of the feed: "Long", then S0 onwards.
    EXPECT_NE(shape("S" + std::to_string(HVStormReader::kMaxStorms - 2)), nullptr);
    EXPECT_EQ(shape("S" + std::to_string(HVStormReader::kMaxStorms - 1)), nullptr);
}

// A new read replaces the shown storms: those no longer in the feed go, new ones come, all
// from the new read. A read after a reset shows its storms once more, unless they were
// hidden in between.
TEST_F(Storms, ANewReadIsShownWhenStormsWere) {
    load(anaFeed());
    frame();
    storms().setStormEnabled(true);
    ASSERT_EQ(keys().size(), 5u);

    engine_->switchCalls.clear();
    engine_->validations = 0;
    engine_->connectionValid = false;
    map_->applicationDidBecomeActive();
    engine_->stormData.reset();  // the renewed service has no feed yet
    frame();
    EXPECT_EQ(engine_->validations, 1);
    EXPECT_FALSE(reader_->isLoaded());
    EXPECT_TRUE(keys().empty()) << "the old storms went with the reset";
    EXPECT_FALSE(storms().isStormEnabled());

    engine_->stormData =
        bytes(feedXml(stormXml("Cy", forecastAt(100, 15, at(1)) + forecastAt(101, 16, at(3)))));
    frame();
    EXPECT_TRUE(storms().isStormEnabled());
    EXPECT_EQ(keys(),
              (std::vector<std::string>{"Cy", "Cy_fcstC", "Cy_fcstCB", "Cy_fcstS", "Cy_obs"}));
    EXPECT_EQ(shape("Cy_fcstS")->points().size(), 2u);
    EXPECT_EQ(
        std::count(engine_->switchCalls.begin(), engine_->switchCalls.end(), "setIsWindEnabled(1)"),
        0)
        << "layers are not switched again";

    // Hidden while the reader is empty: the next read stays hidden.
    reader_->reset();
    frame();
    reader_->reset();
    storms().setStormEnabled(false);
    engine_->stormData.reset();
    frame();
    engine_->stormData = bytes(anaFeed());
    frame();
    ASSERT_TRUE(reader_->isLoaded());
    EXPECT_TRUE(keys().empty());
}

// Storms asked for while their feed is not there (its service down at the start) show with
// the first feed that comes, asked by the user, a scene or a push alike; the weather layers
// stay as they were asked, and the panel shows the storms. A scene saved meanwhile keeps them.
TEST_F(Storms, StormsAskedForBeforeTheirFeedShowWhenItComes) {
    namespace t = app::scenetype;
    const struct {
        const char* name;
        std::function<void(MapViewController&)> ask;
    } cases[] = {
        {"the user", [](MapViewController& map) { map.storms().setStormEnabled(true); }},
        {"a scene or a push's data type",
         [](MapViewController& map) {
             map.layerSwitches().setLayersForPluviSceneDataType(t::kTemperature | t::kStorms);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reader_ = std::make_shared<HVStormReader>();
        load(anaFeed());
        engine_->stormData.reset();  // the feed's service is down
        frame();
        c.ask(*map_);
        const auto weather = [&] {
            const FakeGlobeEngine& e = *engine_;
            return std::vector<bool>{e.isTemperatureEnabled(), e.isPrecipitationEnabled(),
                                     e.isWindEnabled(), e.isCloudEnabled(), e.isIsobareEnabled()};
        };
        const std::vector<bool> asked = weather();
        for (int i = 0; i < 5; ++i) frame();
        EXPECT_TRUE(keys().empty());
        EXPECT_EQ(map_->layerSwitches().currentPluviSceneDataType() & t::kStorms, t::kStorms);
        const int told = panel_.selected;

        engine_->stormData = bytes(anaFeed());
        frame();
        EXPECT_TRUE(storms().isStormEnabled());
        EXPECT_EQ(keys().size(), 5u);
        EXPECT_EQ(weather(), asked) << "no layer switched";
        EXPECT_EQ(panel_.selected, told + 1);
        frame();
        EXPECT_EQ(panel_.selected, told + 1);
    }

    // Hidden again before the feed comes: it comes hidden.
    reader_ = std::make_shared<HVStormReader>();
    load(anaFeed());
    engine_->stormData.reset();
    frame();
    storms().setStormEnabled(true);
    map_->layerSwitches().setScene(
        app::PluviScene(QString("No storms"), t::kWind, {0, 10, 20, -10}));
    EXPECT_EQ(map_->layerSwitches().currentPluviSceneDataType() & t::kStorms, 0);
    engine_->stormData = bytes(anaFeed());
    frame();
    EXPECT_TRUE(keys().empty());
}

// A new feed from the engine (one asked again after a failure, or renewed) is read again
// without a reset: the shown storms stay until the new list replaces them. The same revision
// is not read again.
TEST_F(Storms, ANewFeedIsReadAgainAndShownInPlaceOfTheOld) {
    load(anaFeed());
    frame();
    storms().setStormEnabled(true);
    ASSERT_EQ(keys().size(), 5u);
    const uint64_t read = reader_->generation();
    frame();
    EXPECT_EQ(reader_->generation(), read);

    engine_->stormData =
        bytes(feedXml(stormXml("Cy", forecastAt(100, 15, at(1)) + forecastAt(101, 16, at(3)))));
    ++engine_->stormDataRevision;
    map_->update();
    EXPECT_TRUE(storms().isReading());
    EXPECT_EQ(keys().size(), 5u) << "the old storms show while the new feed is read";
    EXPECT_EQ(keys().front(), "Ana");
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !storms().isReading(); }, 10.0));
    frame();
    ASSERT_EQ(reader_->storms().size(), 1u);
    EXPECT_EQ(first().name(), "Cy");
    EXPECT_EQ(keys(),
              (std::vector<std::string>{"Cy", "Cy_fcstC", "Cy_fcstCB", "Cy_fcstS", "Cy_obs"}));
    const uint64_t again = reader_->generation();
    frame();
    EXPECT_EQ(reader_->generation(), again);
}

// A feed from the engine that cannot be read (cut short, or content of the wrong kind) leaves
// the shown storms as they are and is told to the engine, once, by its revision; the feed the
// engine has again after that is read and shown.
TEST_F(Storms, AnUnreadableFeedKeepsTheShownStorms) {
    load(anaFeed());
    frame();
    storms().setStormEnabled(true);
    ASSERT_EQ(keys().size(), 5u);
    const std::string unreadable[] = {
        anaFeed().substr(0, anaFeed().size() / 2),
        feedXml(stormXml("Bad", sampleXml("fcst_hour", "<lon><deg>1</deg></lon>")))};
    for (const std::string& feed : unreadable) {
        SCOPED_TRACE(feed.substr(0, 60));
        engine_->stormData = bytes(feed);
        ++engine_->stormDataRevision;
        engine_->unreadableStormData.clear();
        frame();
        frame();
        EXPECT_EQ(engine_->unreadableStormData, std::vector<uint64_t>{engine_->stormDataRevision});
        ASSERT_EQ(reader_->storms().size(), 1u);
        EXPECT_EQ(first().name(), "Ana");
        EXPECT_EQ(keys().size(), 5u);
        EXPECT_TRUE(storms().isStormEnabled());
    }
    // The engine has a readable feed again.
    engine_->stormData =
        bytes(feedXml(stormXml("Cy", forecastAt(100, 15, at(1)) + forecastAt(101, 16, at(3)))));
    ++engine_->stormDataRevision;
    frame();
    frame();
    EXPECT_EQ(first().name(), "Cy");
    EXPECT_EQ(keys().front(), "Cy");
    EXPECT_EQ(engine_->unreadableStormData.size(), 1u);
}

// A screen whose engine is made anew (a new GL context) shows the same storms.
TEST_F(Storms, ANewEngineGetsTheShownStorms) {
    load(anaFeed());
    frame();
    storms().setStormEnabled(true);
    auto engine = std::make_unique<FakeGlobeEngine>();
    engine->stormData = engine_->stormData;
    map_->contextWillBeDestroyed();  // the old engine goes
    engine_ = engine.get();
    map_->viewDidLoad(std::move(engine));
    EXPECT_EQ(keys().size(), 5u);
    EXPECT_TRUE(storms().isStormEnabled());
}

// Showing and hiding go to the mirrored partner first; the partner, sharing the reader,
// builds the shapes in its own engine.
TEST_F(Storms, ThePartnerShowsTheSameStorms) {
    load(anaFeed());
    std::unique_ptr<MapViewController> partner;
    FakeGlobeEngine* partnerEngine = nullptr;
    load(anaFeed(), partner, partnerEngine);
    reader_->setEvents(map_->storms().eventDelegate());
    map_->setMirrored(partner.get());
    frame();
    frame(partner.get());
    partnerEngine->switchCalls.clear();
    storms().setStormEnabled(true);
    EXPECT_EQ(keys(partnerEngine).size(), 5u);
    EXPECT_TRUE(partner->storms().isStormEnabled());
    EXPECT_EQ(partnerEngine->switchCalls, std::vector<std::string>{"setIsWindEnabled(1)"});
    storms().setStormEnabled(false, first());
    EXPECT_TRUE(keys(partnerEngine).empty());
    storms().setStormEnabled(true, first());
    storms().setStormEnabled(false);
    EXPECT_TRUE(keys(partnerEngine).empty());
    EXPECT_TRUE(keys().empty());
}

}  // namespace
