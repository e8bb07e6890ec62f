#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "engine/HVEarthController.h"
#include "platform/Paths.h"
#include "tests/support/GlContext.h"

namespace {

constexpr double kNow = 1700000000.0;  // 2023-11-14 22:13:20 UTC
constexpr double kDay = 86400.0;

// A streaming driver whose catalogue the test sets.
class FakeStreaming : public WorldMapStreaming {
public:
    int timeSteps[7] = {0, 0, 0, 0, 0, 0, 0};
    double windowStart = kNow, stepSeconds = 3600.0;
    std::vector<double> heights;
    int lods = 0;
    bool lost = false, issues = false, refused = false, needUpdate = false;
    int mapEngineSteps = 0;
    std::vector<int> mapEngineIndicesSet;
    int updates = 0, needUpdateAsked = 0;

    void updateStreamingForWorldMap(_WorldMapGL*, _JetStreamGL*) override { ++updates; }
    bool isConnectionLost() override { return lost; }
    bool hasConnectionIssues() override { return issues; }
    bool isCatalogueRefused() override { return refused; }
    bool needConnectionUpdate() override {
        ++needUpdateAsked;
        return needUpdate;
    }
    int GetNumTimeIndicesForDataType(int type) override {
        return type >= 1 && type <= 6 ? timeSteps[type] : 0;
    }
    double GetDateAtFloatingTimeIndex(double index, int) override {
        return windowStart + index * stepSeconds;
    }
    double GetHeightInMAtFloatingHeightLevelIndex(double index) override {
        return heights.at(size_t(index));
    }
    int numWorldMapLODs() override { return lods; }
    int numHeightLevels() override { return int(heights.size()); }
    int cloudLowHeightLevelIndex() override { return 2; }
    int cloudMediumHeightLevelIndex() override { return 5; }
    int cloudHighHeightLevelIndex() override { return 8; }
    int getNumTimeIndicesForCurrentMapEngineDataType() override { return mapEngineSteps; }
    double getCurrentMapEngineDateAtTimeIndex(int index) override {
        EXPECT_GE(index, 0);
        return windowStart + index * stepSeconds;
    }
    void setCurrentMapEngineTimeIndex(int index) override { mapEngineIndicesSet.push_back(index); }
    bool isCurrentMapEngineDataTypeTranslucent() override { return false; }
};

class HVEarthControllerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        // An empty bundle: every sky file is missing.
        platform::paths::setResourcesDirectory(testing::TempDir() + "/no-bundle");
        DeviceDetection::setMachineOverride("");
    }
    void TearDown() override {
        platform::paths::setResourcesDirectory("");
        DeviceDetection::setMachineOverride("");
    }

    std::unique_ptr<HVEarthController> make(FakeStreaming** fake = nullptr,
                                            float screenScale = 1.0f) {
        HVEarthView view;
        view.screenScale = screenScale;
        view.now = [this] { return clock; };
        view.willCreateJetStream = [this](const JetStreamDescriptor& d) {
            jetStreamsAsked.push_back(d);
        };
        if (fake) {
            view.makeStreamingService = [fake] {
                auto s = std::make_unique<FakeStreaming>();
                *fake = s.get();
                return s;
            };
        }
        return std::make_unique<HVEarthController>(std::move(view));
    }

    void frame(HVEarthController& c, float timeIndex = 0.0f, float dt = 1.0f / 30.0f) {
        c.updateWithTimeIndex(timeIndex, dt, 0.0f);
        c.renderEarthWithTimeIndex(timeIndex, dt, gl.width(), gl.height(), 1.0f, 0.0f, 0.0f, true,
                                   gl.framebuffer());
    }

    testsupport::GlContext gl{64, 48};
    double clock = kNow;
    std::vector<JetStreamDescriptor> jetStreamsAsked;  // weather-layer engines the facade made
};

}  // namespace

TEST(DeviceDetection, MachineStringsGiveTheirCodes) {
    struct Case {
        const char* machine;
        const char* model;
        unsigned code;
    } cases[] = {
        {"iPhone1,1", "", 7},
        {"iPhone1,2", "", 8},
        {"iPhone2,1", "", 9},
        {"iPhone3,1", "", 10},
        {"iPhone4,1", "", 11},
        {"iPhone5,2", "", 12},
        {"iPod1,1", "", 3},
        {"iPod2,1", "", 4},
        {"iPod3,1", "", 5},
        {"iPod4,1", "", 6},
        {"iPad1,1", "", 13},
        {"iPad2,5", "", 14},
        {"iPad3,4", "", 16},
        {"iPad3,6", "", 15},
        {"iPad3,1", "", 15},
        {"i386", "iPad Simulator", 2},
        {"i386", "iPhone Simulator", 1},
        {"x86_64", "", 0},
        {"iPhone1,10", "", 0},
        {"", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceDetection::detectDevice(c.machine, c.model), c.code) << c.machine;
}

TEST_F(HVEarthControllerTest, DefaultsAndTheHighClassOnThisMachine) {
    auto c = make();
    EXPECT_FLOAT_EQ(c->lerp2Dto3D(), 1.0f);
    EXPECT_FLOAT_EQ(c->screenSize(), 4.0f);
    EXPECT_FLOAT_EQ(c->poiFontSize(), 12.0f);
    EXPECT_EQ(c->dataServiceConnectionStatus(), 1);
    EXPECT_FLOAT_EQ(c->lastTimeIndex(), -1.0f);
    EXPECT_EQ(c->lastMapEngineTimeIndex(), -1);
    EXPECT_DOUBLE_EQ(c->dateTime(), kNow);
    EXPECT_DOUBLE_EQ(c->dateTimeEnd(), kNow);
    EXPECT_EQ(c->dataHeightInMetersEnd(), 9200);
    EXPECT_TRUE(c->isScreenshotBufferInitialized());
    // A Linux machine string is no phone's: the high class.
    EXPECT_EQ(c->NumWindParticlesMax(), 25000);
    EXPECT_EQ(c->NumCloudParticlesMax(), 25000);
    EXPECT_FLOAT_EQ(c->MaxNumDataMapsInMemoryFactor(), 3.0f);
    EXPECT_EQ(c->MaxNumWorldMapTexturesInMemory(), 64);
    EXPECT_TRUE(c->isSpecularEnabled());
    EXPECT_TRUE(c->hasElevationStreamer());
    for (const PVRTexture& t : c->skyTextures()) EXPECT_EQ(t.name, 0u);
}

TEST_F(HVEarthControllerTest, QualityClassFollowsTheDevice) {
    struct Case {
        const char* machine;
        const char* model;
        int wind, cloud, textures, tiles;
        float factor;
        bool shadows, elevation;
    } cases[] = {
        {"iPad3,4", "", 25000, 100000, 64, 50, 3.0f, true, true},
        {"iPad3,1", "", 25000, 25000, 64, 50, 3.0f, true, true},
        {"iPad2,1", "", 25000, 25000, 64, 50, 2.0f, true, true},
        {"iPhone4,1", "", 20000, 20000, 64, 50, 2.0f, true, true},
        {"i386", "", 15000, 15000, 32, 25, 1.0f, false, false},
        {"i386", "iPad Simulator", 25000, 25000, 64, 50, 3.0f, true, true},
        {"iPod4,1", "", 15000, 15000, 32, 25, 1.0f, false, false},
    };
    for (const Case& k : cases) {
        DeviceDetection::setMachineOverride(k.machine, k.model);
        auto c = make();
        EXPECT_EQ(c->NumWindParticlesMax(), k.wind) << k.machine;
        EXPECT_EQ(c->NumCloudParticlesMax(), k.cloud) << k.machine;
        EXPECT_EQ(c->MaxNumWorldMapTexturesInMemory(), k.textures) << k.machine;
        EXPECT_EQ(c->MaxNumCloudTilesPerLayer(), k.tiles) << k.machine;
        EXPECT_FLOAT_EQ(c->MaxNumDataMapsInMemoryFactor(), k.factor) << k.machine;
        EXPECT_EQ(c->EnableParticleShadows(), k.shadows) << k.machine;
        EXPECT_EQ(c->isSpecularEnabled(), k.shadows) << k.machine;
        EXPECT_EQ(c->hasElevationStreamer(), k.elevation) << k.machine;
    }
}

TEST_F(HVEarthControllerTest, FramesRunWithoutEnginesAndTheScreenshotMatchesTheFramebuffer) {
    auto c = make(nullptr, 1.0f);
    for (int i = 0; i < 3; ++i) frame(*c);
    EXPECT_FALSE(c->isWorldMapinitialized());
    EXPECT_FALSE(c->isJetStreamInitialized());
    EXPECT_FALSE(c->isWorldVisible());
    EXPECT_EQ(c->screenshotResX(), 64u);
    EXPECT_EQ(c->screenshotResY(), 48u);
    EXPECT_EQ(c->sv().targetResX, 64);
    EXPECT_EQ(c->sv().dpi, 100);

    // Fill the frame with a pattern, and keep the green channel through the frame's clear:
    // the read-back must hold the pattern's green, row for row.
    glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.2f, 0.8f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 64, 12);  // GL's bottom rows
    glClearColor(0.2f, 0.2f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);

    c->takeScreenshotNextFrameWithDetails(true);
    frame(*c);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    std::vector<uint8_t> direct(64 * 48 * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
    glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, direct.data());
    ASSERT_EQ(c->screenshotBuffer().size(), direct.size());
    EXPECT_EQ(c->screenshotBuffer(), direct);
    EXPECT_EQ(direct[1], 51);                   // bottom row: green 0.2
    EXPECT_EQ(direct[(47 * 64) * 4 + 1], 204);  // top row: green 0.8
    EXPECT_EQ(direct[(47 * 64) * 4 + 0], 0);    // red cleared by the frame
    EXPECT_EQ(direct[(47 * 64) * 4 + 3], 0);    // alpha cleared: transparent black

    // The read-back is armed for one frame only: later frames leave the buffer alone.
    const auto kept = c->screenshotBuffer();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    frame(*c);
    EXPECT_EQ(c->screenshotBuffer(), kept);

    // The image is top-down: its first row is GL's top row.
    const RgbaImage image = c->getLastScreenshotWithResX(64, 48);
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    EXPECT_EQ(image.pixels[1], 204);
    EXPECT_EQ(image.pixels[3], 255);
    EXPECT_EQ(image.pixels[(47 * 64) * 4 + 1], 51);
    // Without details the same frame reads back too (no engine draws details here).
    c->takeScreenshotNextFrameWithDetails(false);
    frame(*c);
    EXPECT_EQ(c->screenshotBuffer()[(47 * 64) * 4 + 1], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(HVEarthControllerTest, ScreenScaleSizesTheFrameAndTheBuffer) {
    auto c = make(nullptr, 2.0f);
    c->renderEarthWithTimeIndex(0, 0.03f, 32, 24, 1.0f, 0, 0, true, gl.framebuffer());
    EXPECT_EQ(c->screenshotResX(), 64u);
    EXPECT_EQ(c->screenshotResY(), 48u);
    EXPECT_EQ(c->screenshotBuffer().size(), 64u * 48u * 4u);
    EXPECT_EQ(c->sv().dpi, 200);
    c->setTargetScreenScale(1.0f);
    c->renderEarthWithTimeIndex(0, 0.03f, 32, 24, 1.0f, 0, 0, true, gl.framebuffer());
    EXPECT_EQ(c->screenshotBuffer().size(), 32u * 24u * 4u);
}

TEST_F(HVEarthControllerTest, PointsBesideTheGlobeGiveTheLargestFloat) {
    auto c = make();
    frame(*c);
    const auto off = c->geoCoordinatesForPoint(1.0f, 1.0f);
    EXPECT_EQ(off.first, 3.4028235e38f);
    EXPECT_EQ(off.second, FLT_MAX);
    const auto on = c->geoCoordinatesForPoint(32.0f, 24.0f);
    EXPECT_LE(std::fabs(on.first), 180.0f);
    float z = 0;
    const auto back = c->screenCoordinatesForGeoCoord(on.first, on.second, &z);
    EXPECT_NEAR(back.first, 32.0f, 0.01f);
    EXPECT_NEAR(back.second, 24.0f, 0.01f);
    EXPECT_GT(z, 0.0f);
}

TEST_F(HVEarthControllerTest, ScissorFollowsTheBarsUnlessAScreenshotIsArmed) {
    auto c = make();
    c->setTopUIBorder(4.0f);
    c->setBottomUIBorder(40.0f);
    frame(*c);
    EXPECT_EQ(c->sv().scissorRectY, 48 - 40 - 1);
    EXPECT_EQ(c->sv().scissorRectHeight, 38);
    EXPECT_EQ(c->sv().scissorRectWidth, 64);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    c->takeScreenshotNextFrameWithDetails(true);
    frame(*c);
    EXPECT_EQ(c->sv().scissorRectHeight, 0);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(HVEarthControllerTest, ShutdownWaitsForEveryBackgroundBlock) {
    auto c = make();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0}, finished{0};
    HVEarthController* raw = c.get();
    c->setAsyncWorkHook([&, released] {
        // The second block holds on; the first ends at once.
        if (calls.fetch_add(1) == 1) released.wait();
        // Reads the controller: freed memory here is a sanitizer report.
        (void)raw->isJetStreamInitialized();
        finished.fetch_add(1);
    });
    c->updateWithTimeIndex(0, 0.03f, 0);
    c->updateWithTimeIndex(0, 0.03f, 0);
    // The deadline only guards against a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (finished.load() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(finished.load(), 1);
    // One block done, one still running: the work is not over.
    EXPECT_TRUE(c->isPerformingAsyncWork());

    // Taken before the releaser starts: it releases no sooner than 300 ms after this, however
    // late either thread runs.
    const auto t0 = std::chrono::steady_clock::now();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        release.set_value();
    });
    c.reset();  // shutdown, then the memory goes
    const auto waited = std::chrono::steady_clock::now() - t0;
    releaser.join();
    EXPECT_EQ(finished.load(), 2);
    EXPECT_GE(waited, std::chrono::milliseconds(200));
}

TEST_F(HVEarthControllerTest, ShutdownTwiceAndDrawAfterShutdownDoNothing) {
    auto c = make();
    frame(*c);
    c->shutdown();
    EXPECT_FALSE(c->isScreenshotBufferInitialized());
    EXPECT_TRUE(c->screenshotBuffer().empty());
    c->renderEarthWithTimeIndex(0, 0.03f, 64, 48, 1.0f, 0, 0, true, gl.framebuffer());
    EXPECT_TRUE(c->screenshotBuffer().empty());
    c->shutdown();
}

TEST_F(HVEarthControllerTest, ForecastWindowBeforeAnyDataIsFiveDaysFromNow) {
    FakeStreaming* fake = nullptr;
    auto c = make(&fake);
    c->updateWithTimeIndex(0.5f, 0.03f, 0.0f);
    EXPECT_DOUBLE_EQ(c->dateTimeStart(), kNow);
    EXPECT_DOUBLE_EQ(c->dateTimeEnd(), kNow + 5 * kDay);
    EXPECT_DOUBLE_EQ(c->dateTime(), kNow + 2.5 * kDay);  // the slider moved: a jump
    EXPECT_EQ(fake->updates, 1);
    // The slider stands still while the window moves on: the date eases by 5 x dt.
    clock += 3600.0;
    c->updateWithTimeIndex(0.5f, 0.1f, 0.0f);
    EXPECT_NEAR(c->dateTime(), kNow + 2.5 * kDay + 0.5 * 3600.0, 1e-3);
}

TEST_F(HVEarthControllerTest, OneTimeStepGivesAFiniteInterval) {
    FakeStreaming* fake = nullptr;
    auto c = make(&fake);
    fake->timeSteps[1] = 1;
    fake->windowStart = kNow - 600.0;
    c->updateWithTimeIndex(0.7f, 0.03f, 0.0f);
    EXPECT_TRUE(std::isfinite(c->dateTimeInterval()));
    EXPECT_DOUBLE_EQ(c->dateTimeInterval(), 0.0);
    EXPECT_FLOAT_EQ(c->currentTimeIndex(), 0.0f);
    EXPECT_DOUBLE_EQ(c->dateTime(), kNow - 600.0);
}

TEST_F(HVEarthControllerTest, SliderZeroIsNowInsideTheWindow) {
    FakeStreaming* fake = nullptr;
    auto c = make(&fake);
    fake->timeSteps[1] = 25;  // hourly for a day, started 6 hours ago
    fake->windowStart = kNow - 6 * 3600.0;
    c->updateWithTimeIndex(0.0f, 0.03f, 0.0f);
    EXPECT_DOUBLE_EQ(c->dateTimeInterval(), 3600.0);
    EXPECT_DOUBLE_EQ(c->dateTimeStart(), kNow);
    EXPECT_DOUBLE_EQ(c->dateTimeEnd(), kNow + 18 * 3600.0);
    EXPECT_FLOAT_EQ(c->currentTimeIndex(), 6.0f);
    EXPECT_DOUBLE_EQ(c->dateTime(), kNow);
    c->updateWithTimeIndex(1.0f, 0.03f, 0.0f);
    EXPECT_FLOAT_EQ(c->currentTimeIndex(), 24.0f);
}

TEST_F(HVEarthControllerTest, OneDayLimitSpansNowToTomorrow) {
    FakeStreaming* fake = nullptr;
    auto c = make(&fake);
    c->setLimitDataToOneDay(true);
    c->setIsTemperatureEnabled(true);  // temperature drives the time axis
    fake->timeSteps[3] = 41;           // 6-hourly for 10 days, started 2 days ago
    fake->stepSeconds = 6 * 3600.0;
    fake->windowStart = kNow - 2 * kDay;
    c->updateWithTimeIndex(1.0f, 0.03f, 0.0f);
    EXPECT_DOUBLE_EQ(c->dateTimeStart(), kNow);
    EXPECT_DOUBLE_EQ(c->dateTimeEnd(), kNow + kDay);
    EXPECT_FLOAT_EQ(c->currentTimeIndex(), 12.0f);  // (1 day + 2 days) / 6 h
    // Before the window starts: the first day's steps.
    fake->windowStart = kNow + 3600.0;
    c->updateWithTimeIndex(1.0f, 0.03f, 0.0f);
    EXPECT_FLOAT_EQ(c->currentTimeIndex(), 4.0f);
    EXPECT_DOUBLE_EQ(c->dateTimeEnd(), kNow + 3600.0 + kDay);
}

TEST_F(HVEarthControllerTest, MapEngineModeNeverAsksForStepMinusOne) {
    FakeStreaming* fake = nullptr;
    auto c = make(&fake);
    c->setCurrentMapEngineDataTypes(std::vector<std::string>{"radar"});
    const double before = c->dateTime();
    c->updateWithTimeIndex(0.3f, 0.03f, 0.0f);
    EXPECT_TRUE(fake->mapEngineIndicesSet.empty());
    EXPECT_EQ(c->lastMapEngineTimeIndex(), -1);
    EXPECT_DOUBLE_EQ(c->dateTimeInterval(), 0.0);
    EXPECT_DOUBLE_EQ(c->dateTime(), before);

    fake->mapEngineSteps = 3;
    fake->stepSeconds = 2 * kDay;
    c->updateWithTimeIndex(0.5f, 0.03f, 0.0f);
    ASSERT_EQ(fake->mapEngineIndicesSet, std::vector<int>{1});
    EXPECT_EQ(c->lastMapEngineTimeIndex(), 1);
    EXPECT_DOUBLE_EQ(c->dateTimeInterval(), 4 * kDay / 3);
    EXPECT_DOUBLE_EQ(c->dateTime(), kNow + 2 * kDay);  // two steps of 1.3 days: a jump
    c->updateWithTimeIndex(0.5f, 0.03f, 0.0f);
    EXPECT_EQ(fake->mapEngineIndicesSet.size(), 1u);  // same step: nothing new asked
}

// With a map product shown, a slider move of less than a day of steps eases the date toward
// the new step (5 x dt of the way per update); a move of a day or more jumps there.
TEST_F(HVEarthControllerTest, MapEngineSliderEasesShortMovesAndJumpsLongOnes) {
    FakeStreaming* fake = nullptr;
    auto c = make(&fake);
    c->setCurrentMapEngineDataTypes(std::vector<std::string>{"radar"});
    fake->mapEngineSteps = 9;  // 6-hourly for two days: 48 h / 9 = 5 h 20 min a step
    fake->stepSeconds = 6 * 3600.0;
    const auto step = [&](int i) { return kNow + i * 6 * 3600.0; };
    c->updateWithTimeIndex(0.5f, 0.1f, 0.0f);  // from no step to step 4: a jump
    ASSERT_EQ(c->lastMapEngineTimeIndex(), 4);
    EXPECT_DOUBLE_EQ(c->dateTime(), step(4));
    c->updateWithTimeIndex(0.625f, 0.1f, 0.0f);  // one step on: eased half the way
    ASSERT_EQ(c->lastMapEngineTimeIndex(), 5);
    EXPECT_DOUBLE_EQ(c->dateTime(), step(4) + 3 * 3600.0);
    c->updateWithTimeIndex(0.625f, 0.1f, 0.0f);  // the slider rests: easing goes on
    EXPECT_DOUBLE_EQ(c->dateTime(), step(4) + 4.5 * 3600.0);
    c->updateWithTimeIndex(1.0f, 0.1f, 0.0f);  // three steps, 16 h: still eased
    ASSERT_EQ(c->lastMapEngineTimeIndex(), 8);
    EXPECT_DOUBLE_EQ(c->dateTime(), (step(4) + 4.5 * 3600.0 + step(8)) / 2);
    c->updateWithTimeIndex(0.0f, 0.1f, 0.0f);  // eight steps, 42 h 40 min: a jump
    EXPECT_DOUBLE_EQ(c->dateTime(), step(0));
}

TEST_F(HVEarthControllerTest, HeightLevelIndexFromTheAltitudeSlider) {
    FakeStreaming* fake = nullptr;
    auto c = make(&fake);
    fake->heights = {10, 500, 1500, 5500, 9100};
    EXPECT_FLOAT_EQ(c->computeHeightLevelIndexFromLinearAltitudeIndex(1.0f), 4.0f);
    EXPECT_EQ(c->dataHeightInMetersEnd(), 9200);
    EXPECT_EQ(c->dataHeightInMetersStart(), 10);
    EXPECT_NEAR(c->computeHeightLevelIndexFromLinearAltitudeIndex(0.5f), 2.0f + 3105.0f / 4000.0f,
                1e-5f);
    EXPECT_EQ(c->dataHeightInMeters(), 4605);
    EXPECT_FLOAT_EQ(c->computeHeightLevelIndexFromLinearAltitudeIndex(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(c->computeHeightLevelIndexFromLinearAltitudeIndex(-1.0f), 0.0f);
    fake->heights = {10};
    EXPECT_FLOAT_EQ(c->computeHeightLevelIndexFromLinearAltitudeIndex(0.7f), 0.0f);
}

TEST_F(HVEarthControllerTest, ClimateViewRunsFromJanuaryToDecember) {
    auto c = make();
    c->setClimateViewEnabled(true);
    c->updateWithTimeIndex(0.0f, 0.03f, 0.0f);
    EXPECT_DOUBLE_EQ(c->dateTimeStart(), 979516800.0);  // 2001-01-15 UTC
    EXPECT_DOUBLE_EQ(c->dateTimeEnd(), 1008374400.0);   // 2001-12-15 UTC
    EXPECT_DOUBLE_EQ(c->dateTime(), 979516800.0);
    c->updateWithTimeIndex(1.0f, 0.03f, 0.0f);
    EXPECT_FLOAT_EQ(c->currentTimeIndex(), 11.0f);
    EXPECT_DOUBLE_EQ(c->dateTime(), 1008374400.0);
}

TEST_F(HVEarthControllerTest, BlendEasesTowardTheFlatMap) {
    auto c = make();
    c->setIs3DEnabled(false);
    c->updateWithTimeIndex(0, 0.1f, 0);
    EXPECT_FLOAT_EQ(c->lerp2Dto3D(), 0.5f);
    c->updateWithTimeIndex(0, -0.1f, 0);
    EXPECT_FLOAT_EQ(c->lerp2Dto3D(), 0.5f);
    c->updateWithTimeIndex(0, 1.0f, 0);
    EXPECT_FLOAT_EQ(c->lerp2Dto3D(), 0.0f);
}

// The weather-layer engine is made once the height levels are known and any of the service's
// fields (every streamed type but the bundle's wind detail) has time steps: a field whose list
// has not come holds back none of the others. Each forecast slot type keeps its own field's
// steps; one whose field has none yet gets the most of the service's fields (what its list
// will most likely bring), never the wind detail's; the map budget counts the most of all.
TEST_F(HVEarthControllerTest, WeatherLayersComeWithAnyFieldAndTheLevels) {
    {
        FakeStreaming* fake = nullptr;
        auto c = make(&fake);
        for (int t = 1; t <= 6; ++t) fake->timeSteps[t] = 9;
        frame(*c);  // no levels
        fake->heights = {10, 500};
        for (int t = 1; t <= 6; ++t) fake->timeSteps[t] = t == 2 ? 13 : 0;
        frame(*c);  // the bundle's wind detail alone
        EXPECT_TRUE(jetStreamsAsked.empty());
        EXPECT_FALSE(c->isJetStreamInitialized());
        EXPECT_EQ(c->dataServiceConnectionStatus(), 1);
    }
    // Wind 9, wind detail 13, temperature 10, precipitation 11, clouds 12, pressure 8 steps;
    // one field (or none) has not had its list.
    for (int missing : {0, 1, 3, 4, 5, 6}) {
        SCOPED_TRACE("missing type " + std::to_string(missing));
        jetStreamsAsked.clear();
        FakeStreaming* fake = nullptr;
        auto c = make(&fake);
        const int counts[7] = {0, 9, 13, 10, 11, 12, 8};
        for (int t = 1; t <= 6; ++t) fake->timeSteps[t] = t == missing ? 0 : counts[t];
        fake->heights = {10, 500};
        frame(*c);
        ASSERT_EQ(jetStreamsAsked.size(), 1u);
        EXPECT_TRUE(c->isJetStreamInitialized());
        EXPECT_EQ(c->dataServiceConnectionStatus(), 4);
        const int unlisted = missing == 5 ? 11 : 12;  // the most of the fields that have steps
        // Each forecast slot keeps the steps of the streamed field that fills it, by what the
        // slot holds: the wind and its detail area come from the wind fields, temperature,
        // pressure and precipitation from their own, and the cloud-simulation product brings
        // the cloud cover, the cloud-layer fields and the single-level field beside them.
        enum Field { Wind = 1, WindDetail, Temperature, Precipitation, Clouds, Pressure };
        const struct {
            JetStreamDataMapType slot;
            const char* name;
            Field field;
        } filledBy[] = {
            {JetStreamDataMapTypeWind, "wind", Wind},
            {JetStreamDataMapTypeWindDetail, "wind detail", WindDetail},
            {JetStreamDataMapTypeCloudLayer, "cloud layer", Clouds},
            {JetStreamDataMapTypeTemperature, "temperature", Temperature},
            {JetStreamDataMapTypePressure, "pressure", Pressure},
            {JetStreamDataMapTypeCloudSim, "cloud cover", Clouds},
            {JetStreamDataMapTypePrecipitation, "precipitation", Precipitation},
            {JetStreamDataMapTypeThunderstorm, "single-level cloud field", Clouds},
        };
        for (const auto& expected : filledBy)
            EXPECT_EQ(jetStreamsAsked[0].numTimeSteps[expected.slot],
                      expected.field == missing ? unlisted : counts[expected.field])
                << expected.name;
        EXPECT_EQ(jetStreamsAsked[0].maxNumDataMapsInMemory,
                  c->jetStreamDescriptorWithMaxSteps(13).maxNumDataMapsInMemory);
        EXPECT_GT(c->jetStreamDescriptorWithMaxSteps(13).maxNumDataMapsInMemory,
                  c->jetStreamDescriptorWithMaxSteps(12).maxNumDataMapsInMemory);
        // The late list changes nothing of the engine made.
        fake->timeSteps[missing] = 7;
        frame(*c);
        EXPECT_EQ(jetStreamsAsked.size(), 1u);
    }
}

TEST_F(HVEarthControllerTest, EnginesWaitForTheCatalogue) {
    FakeStreaming* fake = nullptr;
    auto c = make(&fake);
    fake->heights = {10, 500};
    fake->lods = 7;
    fake->timeSteps[2] = 13;  // the bundle's wind detail; no field of the service yet
    frame(*c);
    EXPECT_EQ(c->dataServiceConnectionStatus(), 1);
    EXPECT_TRUE(jetStreamsAsked.empty());
    EXPECT_FALSE(c->isJetStreamInitialized());
    // Without a weather-layer engine nothing is validated.
    fake->needUpdate = true;
    EXPECT_TRUE(c->validateConnection());
    EXPECT_EQ(fake->needUpdateAsked, 0);

    // The service refusing the catalogue is its own status; a lost connection or issues, which
    // blame the network, come first.
    fake->refused = true;
    frame(*c);
    EXPECT_EQ(c->dataServiceConnectionStatus(), 5);
    fake->lost = true;
    frame(*c);
    EXPECT_EQ(c->dataServiceConnectionStatus(), 3);
    fake->lost = false;
    fake->issues = true;
    frame(*c);
    EXPECT_EQ(c->dataServiceConnectionStatus(), 2);
    fake->issues = false;
    frame(*c);
    EXPECT_EQ(c->dataServiceConnectionStatus(), 5);
    fake->refused = false;
    frame(*c);
    EXPECT_EQ(c->dataServiceConnectionStatus(), 4);
}

TEST_F(HVEarthControllerTest, DescriptorAndLayerSettingsCarryTheSwitches) {
    FakeStreaming* fake = nullptr;
    DeviceDetection::setMachineOverride("iPhone4,1");  // middle class: factor 2
    auto c = make(&fake);
    fake->heights = {10, 500, 1500};
    c->setLoadWindDetailData(true);
    const JetStreamDescriptor d = c->jetStreamDescriptorWithMaxSteps(17);
    EXPECT_EQ(d.numTimeSteps[0], 0);
    EXPECT_EQ(d.numLevels[0], 0);
    for (int t = 1; t <= 8; ++t) EXPECT_EQ(d.numTimeSteps[t], 17) << t;
    for (int t = 9; t <= 14; ++t) EXPECT_EQ(d.numTimeSteps[t], 12) << t;
    for (int t : {1, 3, 4, 6}) EXPECT_EQ(d.numLevels[t], 3) << t;
    for (int t : {2, 5, 7, 8, 9, 14}) EXPECT_EQ(d.numLevels[t], 1) << t;
    EXPECT_EQ(d.maxNumDataMapsInMemory, 4 * 17 * 2);
    EXPECT_EQ(d.numWindParticlesMax, 20000);
    EXPECT_EQ(d.enableParticleShadows, 1);
    EXPECT_EQ(d.cloudLevelIndex[0], 2);
    EXPECT_EQ(d.cloudLevelIndex[2], 8);
    EXPECT_EQ(d.numCloudParticlesMax, 20000);
    EXPECT_EQ(d.loadWindDetailData, 1);

    c->setIsWindEnabled(true);
    c->setIsCloudLayerMediumEnabled(false);
    c->setWindSpeedAbsoluteScale(2.5f);
    c->setClimateDataType(2);
    const JetStreamLayerSettings s = c->jetStreamLayerSettings();
    EXPECT_EQ(s.temperature, 0);
    EXPECT_EQ(s.wind, 1);
    EXPECT_EQ(s.cloudLow, 1);
    EXPECT_EQ(s.cloudMedium, 0);
    EXPECT_EQ(s.thunderstorm, 1);
    EXPECT_EQ(s.temperatureAtHeightLevel, 0);
    EXPECT_FLOAT_EQ(s.windSpeedAbsoluteScale, 2.5f);
    EXPECT_EQ(s.climateDataType, 2);
    EXPECT_EQ(c->GetCurrentRenderDataType(), 1);
}

TEST_F(HVEarthControllerTest, DeviceMotionMovesAQuarterOfTheWay) {
    auto c = make();
    c->handleDeviceMotion(std::nullopt);
    EXPECT_FLOAT_EQ(c->deviceOrientationAngles()[1], 0.0f);
    // A quarter turn about z: angle 1 = asin(2zw) = pi/2.
    platform::DeviceMotion m;
    m.attitude = platform::Attitude{0, 0, std::sqrt(0.5), std::sqrt(0.5)};
    c->handleDeviceMotion(m);
    EXPECT_NEAR(c->deviceOrientationAngles()[1], 0.25f * 1.5707963f, 1e-4f);
    c->handleDeviceMotion(platform::DeviceMotion{});  // no attitude: the zero quaternion
    EXPECT_NEAR(c->deviceOrientationAngles()[1], 0.75f * 0.25f * 1.5707963f, 1e-4f);
}

TEST(HVEarthControllerImages, CropKeepsTheCentreAndFlipsTheRows) {
    // 4 x 2 bottom-up rows: row 0 (bottom) red values 0..3, row 1 (top) 10..13.
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) bytes.insert(bytes.end(), {uint8_t(y * 10 + x), 7, 9, 0});
    const RgbaImage square =
        HVEarthController::createCroppedImageFormByteArray(bytes.data(), 4, 2, 1.0f);
    ASSERT_EQ(square.width, 2);
    ASSERT_EQ(square.height, 2);
    const uint8_t expected[] = {11, 7, 9, 255, 12, 7, 9, 255, 1, 7, 9, 255, 2, 7, 9, 255};
    EXPECT_EQ(std::vector<uint8_t>(square.pixels),
              std::vector<uint8_t>(std::begin(expected), std::end(expected)));

    const RgbaImage wide =
        HVEarthController::createCroppedImageFormByteArray(bytes.data(), 4, 2, 4.0f);
    EXPECT_EQ(wide.width, 4);
    EXPECT_EQ(wide.height, 1);
    EXPECT_EQ(wide.pixels[0], 0);  // the lower of the two rows by the centring

    const RgbaImage doubled = HVEarthController::imageWithImage(square, 4, 4);
    ASSERT_EQ(doubled.width, 4);
    EXPECT_EQ(doubled.pixels[0], 11);  // corner keeps its value
    EXPECT_EQ(doubled.pixels[(3 * 4 + 3) * 4], 2);
    EXPECT_EQ(doubled.pixels[(0 * 4 + 1) * 4], 11);  // 0.25 of the way: 11.25
    EXPECT_TRUE(HVEarthController::imageWithImage(square, 0, 4).pixels.empty());
}

TEST_F(HVEarthControllerTest, SkyTexturesComeFromTheBundleAndMissingOnesStayEmpty) {
    const std::string bundle =
        testing::TempDir() + "/sky-bundle-" + std::to_string(::getpid());  // one per test process
    std::filesystem::remove_all(bundle);
    auto write = [&](const std::string& name, std::vector<uint8_t> bytes) {
        std::filesystem::create_directories(
            std::filesystem::path(bundle + "/" + name).parent_path());
        std::ofstream(bundle + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    auto header = [](uint32_t w, uint32_t h, uint32_t flags, uint32_t length) {
        std::vector<uint8_t> f;
        for (uint32_t v : {52u, h, w, 0u, flags, length, 32u, 0u, 0u, 0u, 0u, 0x21525650u, 1u})
            for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
        return f;
    };
    auto moon = header(4, 2, 0x12, 32);
    moon.resize(moon.size() + 32, 0x80);
    write("moon/moon.pvr", moon);
    auto top = header(8, 8, 0x19, 32);  // PVRTC 4 bpp, 2 x 2 blocks
    top.resize(top.size() + 32, 0x00);
    write("skybox/top.pvr", top);
    auto flare = header(4, 4, 0x12, 64);
    flare.resize(flare.size() + 10);  // truncated
    write("sun/lensflare0.pvr", flare);
    platform::paths::setResourcesDirectory(bundle);

    auto c = make();
    const auto& t = c->skyTextures();
    EXPECT_EQ(t[0].name, 0u);  // truncated flare
    ASSERT_NE(t[1].name, 0u);
    EXPECT_EQ(t[1].width, 4);
    EXPECT_EQ(t[1].height, 2);
    EXPECT_EQ(t[2].name, 0u);  // front face missing
    ASSERT_NE(t[6].name, 0u);
    EXPECT_EQ(t[6].width, 8);
    const GLuint moonName = t[1].name;
    frame(*c);
    c->shutdown();
    // Textures no sky renderer took are freed with the controller.
    EXPECT_FALSE(glIsTexture(moonName));
    std::filesystem::remove_all(bundle);
}
