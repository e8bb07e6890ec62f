// One storm of the stand-in's feed drawn by the globe screen over the real engine (headless
// GL, the world map of the fixture tiles, no lighting so that the hour does not show): the
// observed track, the cone with its outline, the forecast track and the marker at the
// advisory's time. Here the drawing is the behaviour, so it is compared with a golden image
// at a loose tolerance.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>

#include "app/globe/MapViewController.h"
#include "engine/HVEarthController.h"
#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/engine/WorldMapTestSupport.h"
#include "tests/support/GlContext.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/StormTestSupport.h"

namespace {

// The world map from the fixture tiles, the storm feed as downloaded, one fixed moment.
class FeedStreaming : public WorldMapStreaming {
public:
    FeedStreaming(std::vector<uint8_t> feed, double date) : feed_(std::move(feed)), date_(date) {}

    void updateStreamingForWorldMap(_WorldMapGL* wm, _JetStreamGL*) override {
        if (wm) worldmaptest::handInFixtureTiles(wm);
    }
    const std::optional<std::vector<uint8_t>>& tropicalStormData() override { return feed_; }
    bool isConnectionLost() override { return false; }
    bool hasConnectionIssues() override { return false; }
    bool needConnectionUpdate() override { return false; }
    int GetNumTimeIndicesForDataType(int) override { return 0; }
    double GetDateAtFloatingTimeIndex(double, int) override { return date_; }
    double GetHeightInMAtFloatingHeightLevelIndex(double) override { return 0.0; }
    int numWorldMapLODs() override { return 2; }
    int numHeightLevels() override { return 0; }
    int cloudLowHeightLevelIndex() override { return 0; }
    int cloudMediumHeightLevelIndex() override { return 0; }
    int cloudHighHeightLevelIndex() override { return 0; }
    int getNumTimeIndicesForCurrentMapEngineDataType() override { return 0; }
    double getCurrentMapEngineDateAtTimeIndex(int) override { return date_; }
    void setCurrentMapEngineTimeIndex(int) override {}
    bool isCurrentMapEngineDataTypeTranslucent() override { return false; }

private:
    std::optional<std::vector<uint8_t>> feed_;
    double date_;
};

// The globe screen over the real engine, fed `feed` at `date`, drawn into `gl` frame by frame.
class StormGlobe {
public:
    StormGlobe(testsupport::GlContext& gl, std::vector<uint8_t> feed, double date)
        : gl_(gl), feed_(std::move(feed)), map(defaults_, [this] { return clock_; }) {
        EXPECT_TRUE(dir_.isValid());
        HVEarthView view;
        view.now = [date] { return date; };
        view.makeStreamingService = [this, date] {
            return std::make_unique<FeedStreaming>(feed_, date);
        };
        map.viewDidLoad(
            app::makeGlobeEngine(std::make_unique<HVEarthController>(std::move(view)), 1));
        map.earthController()->setIsLightingEnabled(false);
        map.storms().setStormReader(reader);
    }
    ~StormGlobe() { map.shutdown(); }

    void frame() {
        clock_ += 1.0 / 30;
        map.update();
        map.glkViewDrawInRect(gl_.framebuffer(), float(gl_.width()), float(gl_.height()));
    }
    // The first frame, and the feed read.
    bool load() {
        frame();
        return platform::runMainLoopUntil([&] { return reader->isLoaded(); }, 10.0);
    }
    // Flies to the place and lets the world map's tiles and fades settle; whether the flight
    // ended.
    bool flyTo(float longitude, float latitude, float zoom) {
        map.centerOnCoordinateLong(longitude, latitude, zoom);
        for (int i = 0; i < 400 && map.camera().isViewRectAnimated(); ++i) frame();
        const bool arrived = !map.camera().isViewRectAnimated();
        for (int i = 0; i < 30; ++i) frame();
        return arrived;
    }
    // As the screen shows it: over black (the engine clears to transparent black and blends
    // over it, so the colours are those over black already).
    std::vector<uint8_t> pixelsOverBlack() {
        std::vector<uint8_t> pixels = gl_.readPixels();
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
        return pixels;
    }

private:
    testsupport::GlContext& gl_;
    const std::vector<uint8_t> feed_;
    QTemporaryDir dir_;
    platform::UserDefaults defaults_{dir_.filePath("defaults.plist").toStdString()};
    double clock_ = 10.0;

public:
    app::MapViewController map;
    const std::shared_ptr<app::HVStormReader> reader = std::make_shared<app::HVStormReader>();
};

TEST(GlobeStormsRender, OneStormOfTheStandinsFeedOverTheGlobe) {
    apptest::widgetsApp();
    testsupport::GlContext gl(320, 240);
    ASSERT_TRUE(gl.ok()) << gl.error();
    // No sky, no borders: the globe and the storm alone.
    platform::paths::setResourcesDirectory(testing::TempDir() + "/no-bundle");

    std::vector<uint8_t> feed;
    {
        testsupport::StandinProcess standin;
        const auto result = platform::httpGet(standin.url("/storms/tc.xml"));
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(result.response.status, 200);
        feed.assign(result.response.body.begin(), result.response.body.end());
    }
    // The advisory's moment, as the reader reads it.
    auto advisory = std::make_shared<app::HVStormReader>();
    ASSERT_TRUE(advisory
                    ->readStormData(
                        std::string_view(reinterpret_cast<const char*>(feed.data()), feed.size()),
                        QDateTime())
                    .ok());
    ASSERT_FALSE(advisory->storms().empty());
    ASSERT_EQ(advisory->storms().front().name(), "Sample");
    const double date = advisory->storms().front().validDateTime()->toSecsSinceEpoch();

    StormGlobe globe(gl, feed, date);
    ASSERT_TRUE(globe.load());
    const std::shared_ptr<app::HVStormReader>& reader = globe.reader;
    ASSERT_EQ(reader->storms().front().name(), "Sample");
    const app::HVStorm& storm = reader->storms().front();
    globe.map.storms().setStormEnabled(true, storm);
    // The whole storm: its tracks span about 11 by 11 degrees.
    EXPECT_TRUE(globe.flyTo(-103, 20.5f, 0.18f));

    // The marker at the advisory's time: the last observation.
    const VectorPoint& marker =
        globe.map.earthController()->vectorManager()->vectorForKey("Sample")->points()[0];
    EXPECT_NEAR(marker.longitude(), storm.obs().back().longitude(), 1e-3);
    EXPECT_NEAR(marker.latitude(), storm.obs().back().latitude(), 1e-3);

    const std::vector<uint8_t> pixels = globe.pixelsOverBlack();
    testsupport::GoldenOptions loose;
    loose.threshold = 24;
    loose.tolerance = 0.002;
    EXPECT_TRUE(testsupport::matchesGolden("app/storm-sample-globe", pixels, gl.width(),
                                           gl.height(), loose));
    platform::paths::setResourcesDirectory("");
}

// A storm feed drawn over the globe as the screen draws it, the whole Atlantic in view (0, 0
// and the storms), at `date`; the pixels over black.
std::vector<uint8_t> drawnFeed(testsupport::GlContext& gl, const std::string& text, double date) {
    StormGlobe globe(gl, std::vector<uint8_t>(text.begin(), text.end()), date);
    EXPECT_TRUE(globe.load());
    globe.map.storms().setStormEnabled(true);
    EXPECT_TRUE(globe.flyTo(-35, 10, 0.05f));
    return globe.pixelsOverBlack();
}

// Places in the feed that are no number or off the globe are not drawn: a storm whose first
// forecast point is "NaN", whose tracks hold points of 1e20, latitude 95 and longitude 1000,
// and a storm without any place on the globe draw exactly what the storm's points on the globe
// draw alone (before, a marker at 0, 0 and lines across the globe).
TEST(GlobeStormsRender, PlacesOffTheGlobeAreNotDrawn) {
    using stormtest::sampleXml;
    apptest::widgetsApp();
    testsupport::GlContext gl(320, 240);
    ASSERT_TRUE(gl.ok()) << gl.error();
    platform::paths::setResourcesDirectory(testing::TempDir() + "/no-bundle");

    // The storms are current (the screen leaves out those that have ended).
    QDateTime now = QDateTime::currentDateTimeUtc();
    now = now.addMSecs(-now.time().msec());
    const auto point = [&](const std::string& element, const std::string& lon,
                           const std::string& lat, qint64 hours) {
        return sampleXml(element, "<lon>" + lon + "</lon><lat>" + lat + "</lat><validtime>" +
                                      stormtest::timeText(now.addSecs(hours * 3600)) +
                                      "</validtime>");
    };
    const auto feed = [&](bool offTheGlobe) {
        const auto off = [&](const std::string& text) { return offTheGlobe ? text : ""; };
        const std::string forecast =
            off(point("fcst_hour", "NaN", "NaN", 0)) + point("fcst_hour", "-60", "20", 6) +
            off(point("fcst_hour", "1e20", "21", 9)) + off(point("fcst_hour", "-61", "95", 12)) +
            off(point("fcst_hour", "1000", "21", 15)) + point("fcst_hour", "-64", "26", 24) +
            point("fcst_hour", "-66", "30", 36);
        const std::string obs = "<obs_track>" + off(point("position", "-50", "1e20", -18)) +
                                point("position", "-54", "14", -12) +
                                off(point("position", "abc", "-95", -9)) +
                                point("position", "-57", "17", -6) + "</obs_track>";
        const std::string cone = "<cone_10>POLYGON((-61 18," + off("1e20 1e20,") + "-57 21," +
                                 off("-60 -95,") + "-64 33,-70 30,-61 18))</cone_10>";
        std::string storms = stormtest::stormXml("Ana", forecast, obs + cone);
        if (offTheGlobe)
            storms += stormtest::stormXml(
                "Bad", point("fcst_hour", "NaN", "0", 0) + point("fcst_hour", "0", "95", 6));
        return stormtest::feedXml(storms);
    };
    const double date = double(now.toSecsSinceEpoch());
    const std::vector<uint8_t> onGlobe = drawnFeed(gl, feed(false), date);
    const std::vector<uint8_t> withOff = drawnFeed(gl, feed(true), date);
    const std::vector<uint8_t> none = drawnFeed(gl, stormtest::feedXml(""), date);
    ASSERT_EQ(onGlobe.size(), withOff.size());
    ASSERT_EQ(onGlobe.size(), none.size());
    const auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(int(a[i + c]) - int(b[i + c])) > 24) {
                    ++n;
                    break;
                }
        return n;
    };
    EXPECT_GT(differing(onGlobe, none), 300u) << "the storm is in view";
    EXPECT_EQ(differing(onGlobe, withOff), 0u) << "of " << onGlobe.size() / 4 << " pixels";
    platform::paths::setResourcesDirectory("");
}

}  // namespace
