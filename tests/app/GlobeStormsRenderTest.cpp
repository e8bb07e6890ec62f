// One storm of the stand-in's feed drawn by the globe screen over the real engine (headless
// GL, the world map of the fixture tiles, no lighting so that the hour does not show): the
// observed track, the cone with its outline, the forecast track and the marker at the
// advisory's time. Here the drawing is the behaviour, so it is compared with a golden image
// at a loose tolerance.
#include <gtest/gtest.h>

#include <QTemporaryDir>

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

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    platform::UserDefaults defaults(dir.filePath("defaults.plist").toStdString());
    double clock = 10.0;
    app::MapViewController map(defaults, [&] { return clock; });
    HVEarthView view;
    view.now = [date] { return date; };
    view.makeStreamingService = [&feed, date] {
        return std::make_unique<FeedStreaming>(feed, date);
    };
    map.viewDidLoad(app::makeGlobeEngine(std::make_unique<HVEarthController>(std::move(view)), 1));
    map.earthController()->setIsLightingEnabled(false);
    auto reader = std::make_shared<app::HVStormReader>();
    map.storms().setStormReader(reader);
    const auto frame = [&] {
        clock += 1.0 / 30;
        map.update();
        map.glkViewDrawInRect(gl.framebuffer(), float(gl.width()), float(gl.height()));
    };
    frame();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return reader->isLoaded(); }, 10.0));
    ASSERT_EQ(reader->storms().front().name(), "Sample");
    const app::HVStorm& storm = reader->storms().front();
    map.storms().setStormEnabled(true, storm);
    // The whole storm: its tracks span about 11 by 11 degrees.
    map.centerOnCoordinateLong(-103, 20.5f, 0.18f);
    for (int i = 0; i < 400 && map.camera().isViewRectAnimated(); ++i) frame();
    EXPECT_FALSE(map.camera().isViewRectAnimated());
    for (int i = 0; i < 30; ++i) frame();  // the world map's tiles and fades settle

    // The marker at the advisory's time: the last observation.
    const VectorPoint& marker =
        map.earthController()->vectorManager()->vectorForKey("Sample")->points()[0];
    EXPECT_NEAR(marker.longitude(), storm.obs().back().longitude(), 1e-3);
    EXPECT_NEAR(marker.latitude(), storm.obs().back().latitude(), 1e-3);

    // As the screen shows it: over black (the engine clears to transparent black and blends
    // over it, so the colours are those over black already).
    std::vector<uint8_t> pixels = gl.readPixels();
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    testsupport::GoldenOptions loose;
    loose.threshold = 24;
    loose.tolerance = 0.002;
    EXPECT_TRUE(testsupport::matchesGolden("app/storm-sample-globe", pixels, gl.width(),
                                           gl.height(), loose));
    map.shutdown();
    platform::paths::setResourcesDirectory("");
}

}  // namespace
