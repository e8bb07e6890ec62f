#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/HVEarthController.h"
#include "engine/WorldMap.h"
#include "platform/Paths.h"
#include "tests/engine/POITestSupport.h"
#include "tests/engine/WorldMapTestSupport.h"
#include "tests/support/GlContext.h"
#include "tests/support/GoldenImage.h"

namespace {

constexpr double kNoonUtc = 946728000.0;  // 2000-01-01 12:00 UTC

// A streaming driver with a world-map catalogue of `lods` levels that hands the engine the
// tiles of tests/fixtures/worldmap as it asks for them.
class TileStreaming : public WorldMapStreaming {
public:
    explicit TileStreaming(int lods) : lods_(lods) {}
    int tilesHandedIn = 0;
    _WorldMapGL* worldMap = nullptr;
    bool acceptTypes = false;
    std::vector<std::optional<std::vector<std::string>>> typesAsked;

    void updateStreamingForWorldMap(_WorldMapGL* wm, _JetStreamGL*) override {
        worldMap = wm;
        if (wm) tilesHandedIn += worldmaptest::handInFixtureTiles(wm);
    }
    bool setMapEngineDataTypes(const std::optional<std::vector<std::string>>& types) override {
        typesAsked.push_back(types);
        return acceptTypes;
    }
    bool isConnectionLost() override { return false; }
    bool hasConnectionIssues() override { return false; }
    bool needConnectionUpdate() override { return false; }
    int GetNumTimeIndicesForDataType(int) override { return 0; }
    double GetDateAtFloatingTimeIndex(double, int) override { return kNoonUtc; }
    double GetHeightInMAtFloatingHeightLevelIndex(double) override { return 0.0; }
    int numWorldMapLODs() override { return lods_; }
    int numHeightLevels() override { return 0; }
    int cloudLowHeightLevelIndex() override { return 0; }
    int cloudMediumHeightLevelIndex() override { return 0; }
    int cloudHighHeightLevelIndex() override { return 0; }
    int getNumTimeIndicesForCurrentMapEngineDataType() override { return 0; }
    double getCurrentMapEngineDateAtTimeIndex(int) override { return kNoonUtc; }
    void setCurrentMapEngineTimeIndex(int) override {}
    bool isCurrentMapEngineDataTypeTranslucent() override { return false; }

private:
    int lods_;
};

class FacadeWorldMap : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        platform::paths::setResourcesDirectory(testing::TempDir() + "/no-bundle");
    }
    void TearDown() override { platform::paths::setResourcesDirectory(""); }

    std::unique_ptr<HVEarthController> make(int lods, TileStreaming** streaming) {
        HVEarthView view;
        view.now = [] { return kNoonUtc; };
        view.makeStreamingService = [lods, streaming] {
            auto s = std::make_unique<TileStreaming>(lods);
            *streaming = s.get();
            return s;
        };
        return std::make_unique<HVEarthController>(std::move(view));
    }
    void frames(HVEarthController& c, int n) {
        for (int i = 0; i < n; ++i) {
            c.updateWithTimeIndex(0.0f, 1.0f / 30, 0.0f);
            c.renderEarthWithTimeIndex(0.0f, 1.0f / 30, gl.width(), gl.height(), 1.0f, 0.0f, 0.0f,
                                       true, gl.framebuffer());
        }
    }

    // Frames until `done` holds, for at most `bound`; false when it never did. The short pause
    // between frames lets the background jobs run when the test has a single core.
    template <typename Done>
    bool framesUntil(HVEarthController& c, Done done,
                     std::chrono::seconds bound = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            frames(c, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Whether the frame loop would stop drawing: every tile and its borders are in, nothing
    // fades and the last two frames matched.
    bool settled(const HVEarthController& c) {
        return !c.needsDrawWithTimeIndex(0.0f, gl.width(), gl.height(), 1.0f, 0.0f, 0.0f, true);
    }

    testsupport::GlContext gl{160, 120};
};

}  // namespace

TEST_F(FacadeWorldMap, DrawsTheGlobeFromTilesHandedToItsInput) {
    TileStreaming* streaming = nullptr;
    auto c = make(2, &streaming);
    frames(*c, 60);
    EXPECT_TRUE(c->isWorldMapinitialized());
    EXPECT_GE(streaming->tilesHandedIn, 2);
    const auto px = gl.readPixels();
    EXPECT_TRUE(testsupport::matchesGolden("engine/facade-globe", px, gl.width(), gl.height()));
    c->shutdown();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The level count comes from the server: a count past what the culling record takes leaves
// the world map uncreated, and the frames go on.
TEST_F(FacadeWorldMap, RefusesAnAbsurdLevelCount) {
    TileStreaming* streaming = nullptr;
    auto c = make(40, &streaming);
    testing::internal::CaptureStderr();
    frames(*c, 3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(c->isWorldMapinitialized());
    EXPECT_EQ(streaming->tilesHandedIn, 0);
    // Said once, not every frame.
    EXPECT_NE(err.find("refusing 40 levels"), std::string::npos) << err;
    EXPECT_EQ(err.find("refusing 40 levels"), err.rfind("refusing 40 levels")) << err;
}

// Webcam pins handed to the facade's point-of-interest renderer appear on the globe, a tap
// finds them, and a screenshot without details leaves them out.
TEST_F(FacadeWorldMap, DrawsPointsOfInterestAndFindsThemByTap) {
    TileStreaming* streaming = nullptr;
    auto c = make(2, &streaming);
    EXPECT_EQ(c->poiIndexForPoint(80, 60), -1);  // no world map yet
    frames(*c, 2);
    const auto [lon, lat] = c->geoCoordinatesForPoint(80, 70);
    ASSERT_LT(lon, 1000.0f);
    const auto poi = poitest::pin(77, lon, lat, 255, 8, 10);
    float z;
    const auto [x, y] = c->screenCoordinatesForGeoCoord(lon, lat, &z);
    ASSERT_GT(z, 0.0f);
    c->poiRenderer()->setPOIs({poi});
    // The atlas is built on a background queue: frames go on until it is handed over (a tap
    // then finds the pin), then long enough for the pin's fade-in to end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (c->poiIndexForPoint(x, y - 4) != 0 && std::chrono::steady_clock::now() < deadline) {
        frames(*c, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    frames(*c, 60);
    const int px = int(x), py = int(y) - 4;
    const auto image = gl.readPixels();
    const uint8_t* p = &image[size_t(py * gl.width() + px) * 4];
    EXPECT_GE(p[0], 245);
    EXPECT_NEAR(p[1], 40, 8);
    EXPECT_NEAR(p[2], 90, 8);
    EXPECT_EQ(c->poiIndexForPoint(x, y - 4), 0);
    EXPECT_EQ(c->poiRenderer()->poiForPoint(x, y - 4, 1.0f, *c), poi);
    EXPECT_EQ(c->poiRenderer()->poiForPoint(x, y + 4, 1.0f, *c), nullptr);

    // The read-back rows run bottom-up.
    const size_t shot = (size_t(gl.height() - 1 - py) * size_t(gl.width()) + size_t(px)) * 4;
    c->takeScreenshotNextFrameWithDetails(false);
    frames(*c, 1);
    EXPECT_LT(c->screenshotBuffer()[shot], 200);
    c->takeScreenshotNextFrameWithDetails(true);
    frames(*c, 1);
    EXPECT_GE(c->screenshotBuffer()[shot], 245);
}

// The favourite labels follow the globe: each is placed at its location's pixel (in points)
// and those in front fade in; shutdown drops them.
TEST_F(FacadeWorldMap, PlacesTheFavouriteLabels) {
    TileStreaming* streaming = nullptr;
    auto c = make(2, &streaming);
    HVPOIRenderer& labels = *c->uiPOIRenderer();
    EXPECT_EQ(labels.fontSize(), 12.0f);
    frames(*c, 2);
    // One label at the middle of the frame, one at its antipode.
    const auto [lon, lat] = c->geoCoordinatesForPoint(80, 60);
    ASSERT_LT(lon, 1000.0f);
    labels.setPOIsToDraw({HVPOILocation{"Front", lon, lat, 1},
                          HVPOILocation{"Back", lon > 0 ? lon - 180 : lon + 180, -lat, 2}});
    frames(*c, 60);
    ASSERT_EQ(labels.viewLabels().size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const HVPOI& poi = *labels.poisToDraw()[size_t(k)];
        float z;
        const auto [x, y] = c->screenCoordinatesForGeoCoord(poi.geoX * 180.0f / kEnginePi,
                                                            poi.geoY * 180.0f / kEnginePi, &z);
        EXPECT_NEAR(labels.poiLabels()[size_t(k)]->frame.x, x + 6.0f, 1e-3);
        EXPECT_FLOAT_EQ(poi.screenZ, z);
        if (k == 0) {
            EXPECT_GT(z, 0.1f);
            EXPECT_GT(labels.poiLabels()[0]->alpha, 0.9f);
        } else {
            EXPECT_LT(z, 0.0f);
            EXPECT_EQ(labels.poiLabels()[1]->alpha, 0.0f);
        }
    }
    c->shutdown();
    EXPECT_TRUE(labels.viewLabels().empty());
}

// Over the globe the facade draws the bundled borders and the vector shapes of its store; a
// screenshot without details leaves the borders out but keeps the shapes, and with the
// background layer off both are drawn over a clear frame.
TEST_F(FacadeWorldMap, BordersAndVectorShapesOverTheGlobe) {
    platform::paths::setResourcesDirectory(std::string(NUBI_SOURCE_DIR) + "/resources");
    TileStreaming* streaming = nullptr;
    auto c = make(2, &streaming);
    c->setStateBorderAlpha(1.0f);
    // The borders are read on a background job: frames go on until those of the view are in
    // and faded in.
    ASSERT_TRUE(framesUntil(*c, [&] { return c->isBackgroundDataAvailable() && settled(*c); }))
        << "the borders of the view never came in";
    // A track across the middle of the view.
    const auto [lon, lat] = c->geoCoordinatesForPoint(gl.width() / 2.0f, gl.height() / 2.0f);
    Vector* track = c->vectorManager()->createVectorForKey("track", 2, 1, 0);
    track->setNumPoints(3);
    track->setPointAtIndex(0, lon - 20, lat - 10, 1);
    track->setPointAtIndex(1, lon, lat + 5, 1);
    track->setPointAtIndex(2, lon + 20, lat - 10, 1);
    track->setColorR(1), track->setColorG(0), track->setColorB(0);
    track->setBorderWidth(0);
    ASSERT_TRUE(framesUntil(*c, [&] { return track->isValid() && settled(*c); }))
        << "the track never came in";

    auto shot = [&](bool details) {
        c->takeScreenshotNextFrameWithDetails(details);
        frames(*c, 1);
        return c->screenshotBuffer();
    };
    auto red = [](const std::vector<uint8_t>& px) {
        int n = 0;
        for (size_t i = 0; i + 3 < px.size(); i += 4)
            n += px[i] > 200 && px[i + 1] < 60 && px[i + 2] < 60;
        return n;
    };
    const auto plain = shot(false), detailed = shot(true);
    ASSERT_EQ(plain.size(), detailed.size());
    auto whitish = [](const uint8_t* p) { return p[0] > 180 && p[1] > 180 && p[2] > 180; };
    int lines = 0;  // white in the detailed shot only: the border lines
    for (size_t i = 0; i + 3 < plain.size(); i += 4)
        lines += whitish(&detailed[i]) && !whitish(&plain[i]);
    EXPECT_GT(lines, 100);
    EXPECT_GT(red(plain), 50);
    EXPECT_NEAR(red(plain), red(detailed), 10);

    c->setIsBackgroundLayerEnabled(false);
    frames(*c, 2);
    const auto px = gl.readPixels();
    int clear = 0, white = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        clear += px[i] + px[i + 1] + px[i + 2] == 0;
        white += px[i] > 200 && px[i + 1] > 200 && px[i + 2] > 200;
    }
    EXPECT_GT(clear, int(px.size() / 4) / 2);
    EXPECT_GT(white, 100);
    EXPECT_GT(red(px), 50);
    c->shutdown();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A new map-engine selection is kept only when the streaming driver accepts it as a change;
// then the world map drops its overlay tiles, refused ones included, and asks again.
TEST_F(FacadeWorldMap, MapEngineSelectionAcceptedByTheDriver) {
    TileStreaming* streaming = nullptr;
    auto c = make(2, &streaming);
    c->setMapEngineDataTypes(std::vector<std::string>{"radar"});  // before the world map
    frames(*c, 2);
    ASSERT_NE(streaming->worldMap, nullptr);
    _WorldMapGL* wm = streaming->worldMap;
    ASSERT_GE(WorldMapGetTileTexture(wm, 0, 0, 0, 0), 0);
    WorldMapSetTile(wm, 0, 0, nullptr, 0, 0, 0, 1, 0);  // the overlay of this tile is refused
    ASSERT_EQ(WorldMapGetTileTexture(wm, 0, 0, 0, WorldMapQueryOverlay), -1);

    c->setMapEngineDataTypes(std::vector<std::string>{"radar"});
    EXPECT_FALSE(c->currentMapEngineDataTypes().has_value());
    EXPECT_EQ(WorldMapGetTileTexture(wm, 0, 0, 0, WorldMapQueryOverlay), -1);

    streaming->acceptTypes = true;
    c->setMapEngineDataTypes(std::vector<std::string>{"radar", "lightning"});
    ASSERT_TRUE(c->currentMapEngineDataTypes().has_value());
    EXPECT_EQ(*c->currentMapEngineDataTypes(), (std::vector<std::string>{"radar", "lightning"}));
    EXPECT_EQ(WorldMapGetTileTexture(wm, 0, 0, 0, WorldMapQueryOverlay), 0);
    c->setMapEngineDataTypes(std::nullopt);
    EXPECT_FALSE(c->currentMapEngineDataTypes().has_value());
    ASSERT_EQ(streaming->typesAsked.size(), 4u);
    EXPECT_EQ(streaming->typesAsked[0], (std::vector<std::string>{"radar"}));
    EXPECT_FALSE(streaming->typesAsked[3].has_value());
}
