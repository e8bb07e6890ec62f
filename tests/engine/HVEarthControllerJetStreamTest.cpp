#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>

#include "engine/HVEarthController.h"
#include "engine/JetStream.h"
#include "engine/JetStreamInternal.h"
#include "engine/WorldMap.h"
#include "platform/Paths.h"
#include "tests/engine/JetStreamScene.h"
#include "tests/support/GlContext.h"
#include "tests/support/GoldenImage.h"

namespace {

constexpr double kNoon = 946728000.0;  // 2000-01-01 12:00 UTC

// A streaming driver with a complete catalogue: world-map tiles from tests/fixtures/worldmap
// and weather maps from a synthetic source, handed over as the engines ask for them.
class WeatherStreaming : public WorldMapStreaming {
public:
    jetstreamtest::MapSource maps;
    bool needUpdate = false;
    _JetStreamGL* lastJetStream = nullptr;

    void updateStreamingForWorldMap(_WorldMapGL* worldMap, _JetStreamGL* jetStream) override {
        lastJetStream = jetStream;
        if (worldMap) FeedWorldMapFixtureTiles(worldMap);
        if (jetStream) maps.serve(jetStream);
    }
    bool isConnectionLost() override { return false; }
    bool hasConnectionIssues() override { return false; }
    bool needConnectionUpdate() override { return needUpdate; }
    int GetNumTimeIndicesForDataType(int type) override { return type >= 1 && type <= 6 ? 4 : 0; }
    double GetDateAtFloatingTimeIndex(double index, int) override { return kNoon + index * 3600; }
    double GetHeightInMAtFloatingHeightLevelIndex(double index) override {
        return 10.0 + 1000.0 * index;
    }
    int numWorldMapLODs() override { return 2; }
    int numHeightLevels() override { return 3; }
    int cloudLowHeightLevelIndex() override { return 0; }
    int cloudMediumHeightLevelIndex() override { return 1; }
    int cloudHighHeightLevelIndex() override { return 2; }
    int getNumTimeIndicesForCurrentMapEngineDataType() override { return 0; }
    double getCurrentMapEngineDateAtTimeIndex(int) override { return kNoon; }
    void setCurrentMapEngineTimeIndex(int) override {}
    bool isCurrentMapEngineDataTypeTranslucent() override { return false; }
};

class FacadeJetStream : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        platform::paths::setResourcesDirectory(testing::TempDir() + "/no-bundle");
        HVEarthView view;
        view.now = [] { return kNoon; };
        view.makeStreamingService = [this] {
            auto s = std::make_unique<WeatherStreaming>();
            streaming = s.get();
            return s;
        };
        controller = std::make_unique<HVEarthController>(std::move(view));
    }
    void TearDown() override {
        controller.reset();
        platform::paths::setResourcesDirectory("");
    }
    // Frames over Africa in daylight.
    void frames(int n, float dt = 1.0f / 30) {
        float x, y;
        jetstreamtest::centreOffsets(gl.width(), 2.5f, 15.0f, 5.0f, &x, &y);
        for (int i = 0; i < n; ++i) {
            controller->updateWithTimeIndex(0.0f, dt, 0.0f);
            controller->renderEarthWithTimeIndex(0.0f, dt, gl.width(), gl.height(), 2.5f, x, y,
                                                 true, gl.framebuffer());
        }
    }

    testsupport::GlContext gl{128, 128};
    WeatherStreaming* streaming = nullptr;
    std::unique_ptr<HVEarthController> controller;
};

}  // namespace

// Once the catalogue is complete the controller creates the engine; temperature maps handed to
// it through the streaming driver are drawn over the lit globe.
TEST_F(FacadeJetStream, DrawsTemperatureFromMapsHandedToTheEngine) {
    controller->setIsTemperatureEnabled(true);
    streaming->maps.temperature = [](int, int) {
        return jetstreamtest::Field([](float, float lat) { return 30.0f - 0.9f * std::fabs(lat); });
    };
    frames(1);
    EXPECT_TRUE(controller->isJetStreamInitialized());
    EXPECT_EQ(controller->dataServiceConnectionStatus(), 4);
    frames(50);
    frames(3, 1.0f);
    EXPECT_TRUE(controller->isWeatherDataAvailable());
    EXPECT_GT(streaming->maps.delivered, 0);
    const auto px = gl.readPixels();
    EXPECT_TRUE(
        testsupport::matchesGolden("engine/facade-temperature", px, gl.width(), gl.height()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A stale catalogue drops the engine (after the background work that holds it) and the next
// draw step builds a new one; the streaming driver is never handed the dropped one again.
TEST_F(FacadeJetStream, StaleCatalogueRebuildsTheEngine) {
    frames(2);
    ASSERT_TRUE(controller->isJetStreamInitialized());
    EXPECT_TRUE(controller->validateConnection());
    streaming->needUpdate = true;
    EXPECT_FALSE(controller->validateConnection());
    EXPECT_FALSE(controller->isJetStreamInitialized());
    streaming->needUpdate = false;
    controller->updateWithTimeIndex(0.0f, 0.03f, 0.0f);
    EXPECT_EQ(streaming->lastJetStream, nullptr);
    frames(2);
    EXPECT_TRUE(controller->isJetStreamInitialized());
    EXPECT_NE(streaming->lastJetStream, nullptr);
    controller->shutdown();
    EXPECT_FALSE(controller->isJetStreamInitialized());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The layer switches reach the engine on the next draw step.
TEST_F(FacadeJetStream, LayerSwitchesReachTheEngine) {
    frames(2);  // the first draw step creates the engine, the next update hands it over
    ASSERT_NE(streaming->lastJetStream, nullptr);
    _JetStreamGL* js = streaming->lastJetStream;
    controller->setIsPrecipitationEnabled(true);
    controller->setClimateDataType(2);
    frames(1);
    EXPECT_EQ(js->settings.precipitation, 1);
    EXPECT_EQ(js->settings.climateDataType, 2);
    EXPECT_EQ(js->descriptor.numTimeSteps[4], 4);
    EXPECT_EQ(js->descriptor.numLevels[1], 3);
}
