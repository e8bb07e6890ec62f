#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>

#include "engine/HVEarthController.h"
#include "engine/JetStream.h"
#include "engine/JetStreamInternal.h"
#include "engine/WorldMap.h"
#include "platform/Paths.h"
#include "tests/engine/AllocationCount.h"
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
        view.now = [this] { return clock; };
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
    // Climate maps of 10 everywhere in January up to 120 in December, and the first frame.
    void startWithMonthlyClimate() {
        streaming->maps.climate = [](int month) {
            return jetstreamtest::Field([month](float, float) { return float(10 + 10 * month); });
        };
        frames(1);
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
    double clock = kNoon;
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

// With nothing that moves by itself (no wind), once the maps are in and the fades settled the
// controller says a draw step would show nothing new, and the frame loop keeps only the update
// step. The camera, a setting, a new map, the wind, or a second without a draw step make it
// draw again.
TEST_F(FacadeJetStream, DrawStepIsSkippedWhileNothingCanChange) {
    controller->setIsTemperatureEnabled(true);
    streaming->maps.temperature = [](int, int) {
        return jetstreamtest::Field([](float, float lat) { return 30.0f - 0.9f * std::fabs(lat); });
    };
    float x, y;
    jetstreamtest::centreOffsets(gl.width(), 2.5f, 15.0f, 5.0f, &x, &y);
    auto needsDraw = [&](float scale = 2.5f) {
        return controller->needsDrawWithTimeIndex(0.0f, gl.width(), gl.height(), scale, x, y,
                                                  true);
    };
    auto settle = [&] {
        frames(40);
        frames(3, 1.0f);
        frames(4);
    };
    EXPECT_TRUE(needsDraw());  // nothing drawn yet
    settle();
    ASSERT_TRUE(controller->isWeatherDataAvailable());
    EXPECT_FALSE(needsDraw());
    controller->updateWithTimeIndex(0.0f, 1.0f / 30, 0.0f);
    EXPECT_FALSE(needsDraw()) << "the update step alone changes nothing";
    EXPECT_TRUE(needsDraw(2.6f)) << "the camera";

    controller->setIsIsobareEnabled(true);
    EXPECT_TRUE(needsDraw()) << "a setting";
    streaming->maps.pressure = [](int) {
        return jetstreamtest::Field([](float lon, float) { return 1000.0f + 0.1f * lon; });
    };
    settle();
    EXPECT_FALSE(needsDraw());

    // A map the engine did not have (here: a new temperature map of the bound step).
    const std::vector<uint8_t> warm(size_t(streaming->maps.width) * streaming->maps.height, 220);
    JetStreamSetDataMap(streaming->lastJetStream, 4, streaming->maps.width, streaming->maps.height,
                        warm.data(), 0, 0);
    EXPECT_TRUE(needsDraw()) << "a new map";
    settle();
    EXPECT_FALSE(needsDraw());

    clock += 1.0;
    EXPECT_TRUE(needsDraw()) << "a second without a draw";
    frames(1);
    EXPECT_FALSE(needsDraw());

    controller->setIsWindEnabled(true);
    streaming->maps.wind = [](int, int) {
        return jetstreamtest::Field([](float, float) { return 8.0f; });
    };
    for (int n = 0; n < 60; ++n) {
        frames(1);
        ASSERT_TRUE(needsDraw()) << "the wind's particles move, frame " << n;
    }
}

// What came since the last draw step, for a globe that draws only now and then (behind a
// screen): the wind's particles move in every frame, but only a new map, the camera, a setting
// or the time count as new.
TEST_F(FacadeJetStream, NewContentLeavesOutWhatOnlyMoves) {
    controller->setIsWindEnabled(true);
    streaming->maps.wind = [](int, int) {
        return jetstreamtest::Field([](float, float) { return 8.0f; });
    };
    float x, y;
    jetstreamtest::centreOffsets(gl.width(), 2.5f, 15.0f, 5.0f, &x, &y);
    auto newContent = [&](float scale = 2.5f, float timeIndex = 0.0f) {
        return controller->hasNewContentWithTimeIndex(timeIndex, gl.width(), gl.height(), scale,
                                                      x, y, true);
    };
    EXPECT_TRUE(newContent());  // nothing drawn yet
    frames(40);
    frames(3, 1.0f);
    frames(4);
    ASSERT_TRUE(controller->isWeatherDataAvailable());
    for (int n = 0; n < 10; ++n) {
        frames(1);
        ASSERT_TRUE(controller->needsDrawWithTimeIndex(0.0f, gl.width(), gl.height(), 2.5f, x, y,
                                                       true))
            << "the particles move, frame " << n;
        ASSERT_FALSE(newContent()) << "frame " << n;
    }
    controller->updateWithTimeIndex(0.0f, 1.0f / 30, 0.0f);
    EXPECT_FALSE(newContent()) << "the update step alone brings nothing";
    EXPECT_TRUE(newContent(2.6f)) << "the camera";
    EXPECT_TRUE(newContent(2.5f, 0.5f)) << "the time";
    controller->setIsLightingEnabled(!controller->isLightingEnabled());
    EXPECT_TRUE(newContent()) << "a setting";
    // Its fades are new in each frame until they end.
    frames(60);
    EXPECT_FALSE(newContent());
    const std::vector<uint8_t> calm(size_t(streaming->maps.width) * streaming->maps.height, 128);
    JetStreamSetWindData(streaming->lastJetStream, streaming->maps.width, streaming->maps.height,
                         calm.data(), calm.data(), 0, 0);
    EXPECT_TRUE(newContent()) << "a new map";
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

// With the engine the legends carry its colour strips and their value ranges; clouds have no
// colour table and list only their key.
TEST_F(FacadeJetStream, LegendsFromTheEngineColourTables) {
    frames(1);
    ASSERT_TRUE(controller->isJetStreamInitialized());
    controller->setIsTemperatureEnabled(true);
    controller->setIsPrecipitationEnabled(true);
    controller->setIsCloudEnabled(true);
    const auto legends = controller->getDataColorImages();
    ASSERT_EQ(legends.size(), 3u);
    EXPECT_EQ(legends[0].prm, "temp");
    ASSERT_TRUE(legends[0].img.has_value());
    EXPECT_EQ(legends[0].img->width, 256);
    EXPECT_EQ(legends[0].img->height, 1);
    EXPECT_EQ(legends[0].min, -64.0f);
    EXPECT_EQ(legends[0].max, 64.0f);
    // Cold and warm ends differ.
    const auto& px = legends[0].img->pixels;
    EXPECT_NE(std::vector<uint8_t>(px.begin(), px.begin() + 3),
              std::vector<uint8_t>(px.end() - 4, px.end() - 1));
    EXPECT_EQ(legends[1].prm, "prec");
    ASSERT_TRUE(legends[1].img.has_value());
    EXPECT_EQ(legends[1].img->width, 256);
    EXPECT_EQ(legends[1].img->height, 24);
    EXPECT_EQ(legends[2].prm, "cc");
    EXPECT_FALSE(legends[2].img || legends[2].min || legends[2].max);

    const HVLegendEntry wind = controller->getDataColorImageForJetStreamDataType(1, "wind");
    ASSERT_TRUE(wind.img.has_value());
    EXPECT_EQ(wind.img->width, 256);
}

// Wind coloured by temperature at a height whose temperature has not come is drawn in the
// speed's colours: the legend lists the wind's strip until the temperature arrives, then the
// temperature's.
TEST_F(FacadeJetStream, WindByTemperatureLegendFollowsTheColoursDrawn) {
    streaming->maps.wind = [](int, int) {
        return jetstreamtest::Field([](float lon, float) { return lon / 20; });
    };
    controller->setIsWindEnabled(true);
    controller->setIsWindTemperatureEnabled(true);
    frames(10);
    ASSERT_TRUE(controller->isJetStreamInitialized());
    auto keys = [&] {
        std::vector<std::string> k;
        for (const HVLegendEntry& e : controller->getDataColorImages()) k.push_back(e.prm);
        return k;
    };
    EXPECT_EQ(keys(), std::vector<std::string>{"wind"});
    streaming->maps.temperature = [](int, int) {
        return jetstreamtest::Field([](float, float) { return 12.0f; });
    };
    frames(3);
    ASSERT_TRUE(controller->isWeatherDataAvailable());
    EXPECT_EQ(keys(), std::vector<std::string>{"temp"});
}

// The point-weather panel's values come from the maps the engine holds: a wind blowing north
// at 10 m/s is 19.44 knots from the south, and the pressure is the map's.
TEST_F(FacadeJetStream, PointDataFromTheEngineMaps) {
    using jetstreamtest::Field;
    streaming->maps.wind = [](int, int) { return Field([](float, float) { return 0.0f; }); };
    streaming->maps.windV = [](int, int) { return Field([](float, float) { return 10.0f; }); };
    streaming->maps.pressure = [](int) { return Field([](float, float) { return 1013.0f; }); };
    frames(1);
    ASSERT_TRUE(controller->isJetStreamInitialized());
    const int mask = 1 | 2 | 8;
    HVPointData d = controller->dataAtCoord(15.0f, 5.0f, mask);
    EXPECT_FALSE(d.ff || d.ppp);  // the engine binds the asked maps from the next frame on
    for (int i = 0; i < 60 && !(d.ff && d.ppp); ++i) {
        frames(1, 1.0f);
        d = controller->dataAtCoord(15.0f, 5.0f, mask);
    }
    EXPECT_EQ(d.dtg, controller->dateTime());
    ASSERT_TRUE(d.ff && d.dd && d.ppp);
    EXPECT_NEAR(*d.ff, 19.4384449f, 1e-4f);
    EXPECT_NEAR(*d.dd, 180.0f, 1e-4f);
    EXPECT_NEAR(*d.ppp, 1013.0f, 0.01f);
    EXPECT_FALSE(d.rrr || d.tt || d.n || d.cli);  // not asked for
}

// A point's climate through the year: months the engine has not loaded yet hold the no-value
// mark and are asked for; once they are there each month has its own value.
TEST_F(FacadeJetStream, ClimateSeriesFromTheMonthlyMaps) {
    startWithMonthlyClimate();
    ASSERT_TRUE(controller->isJetStreamInitialized());
    HVClimateSeries s = controller->dataSeriesAtCoord(15.0f, 5.0f, 8);
    ASSERT_EQ(s.measures.size(), 12u);
    EXPECT_EQ(s.measures[0].prec_days, kHVNoClimateValue);
    EXPECT_FALSE(s.measures[0].tmin || s.measures[0].sst || s.measures[0].mds);
    auto complete = [&] {
        for (const HVClimateMonth& m : s.measures)
            if (m.prec_days == kHVNoClimateValue) return false;
        return true;
    };
    for (int i = 0; i < 30 && !complete(); ++i) {
        frames(1, 1.0f);
        s = controller->dataSeriesAtCoord(15.0f, 5.0f, 8);
    }
    EXPECT_EQ(s.dtg, controller->dateTime());
    ASSERT_TRUE(complete());
    for (int month = 0; month < 12; ++month)
        EXPECT_NEAR(*s.measures[size_t(month)].prec_days, float(10 + 10 * month) * 31.0f / 255.0f,
                    0.01f)
            << month;
}

// The point panel asks for its values every frame: once the maps are in, asking allocates
// nothing, whether for a point's climate through the year or for its weather.
TEST_F(FacadeJetStream, PointQueriesAllocateNothing) {
    startWithMonthlyClimate();
    ASSERT_TRUE(controller->isJetStreamInitialized());
    auto complete = [&] {
        for (const HVClimateMonth& m : controller->dataSeriesAtCoord(15.0f, 5.0f, 8).measures)
            if (m.prec_days == kHVNoClimateValue) return false;
        return true;
    };
    for (int i = 0; i < 30 && !complete(); ++i) frames(1, 1.0f);
    ASSERT_TRUE(complete());

    HVClimateSeries series;
    HVPointData point;
    long allocations = 0;
    {
        enginetest::AllocationCount count;
        for (int i = 0; i < 10; ++i) {
            series = controller->dataSeriesAtCoord(15.0f, 5.0f, 8 | 32);
            point = controller->dataAtCoord(15.0f, 5.0f, 0x1FF);
        }
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 0);
    ASSERT_EQ(series.measures.size(), 12u);
    EXPECT_TRUE(series.measures[11].prec_days && series.measures[11].mds);
    EXPECT_EQ(point.dtg, controller->dateTime());
}

// A phone goes full screen while its globe fills the frame: the bars slide out, so the top
// inset goes to 0 and the bottom one to the frame's height, as the screen hands them over
// mid-flight; then the user drags the globe. The temperature, masked by the world map under
// it, follows the globe: from the frame without insets on, every frame is the one a controller
// that never had insets draws (not cut off where the top bar was, not left where the globe
// was before the drag).
TEST_F(FacadeJetStream, PhoneInsetsGoneMidFlightThenADrag) {
    using jetstreamtest::Field;
    const auto temperature = [](int, int) {
        return Field(
            [](float lon, float lat) { return 30.0f - 0.9f * std::fabs(lat) + 0.2f * lon; });
    };
    // A second controller in the same context, without insets from the start.
    WeatherStreaming* plainStreaming = nullptr;
    HVEarthView view;
    view.now = [this] { return clock; };
    view.makeStreamingService = [&plainStreaming] {
        auto s = std::make_unique<WeatherStreaming>();
        plainStreaming = s.get();
        return s;
    };
    auto plain = std::make_unique<HVEarthController>(std::move(view));
    ASSERT_TRUE(streaming && plainStreaming);
    streaming->maps.temperature = plainStreaming->maps.temperature = temperature;
    for (HVEarthController* c : {controller.get(), plain.get()}) {
        c->setIsTemperatureEnabled(true);
        c->setTopUIBorder(0.0f);
        c->setBottomUIBorder(float(gl.height()));
    }
    // The bars: 16 px at the top and at the bottom, as the screen hands them over.
    controller->setTopUIBorder(16.0f);
    controller->setBottomUIBorder(float(gl.height() - 16));
    constexpr float kScale = 4.0f;
    int frame = 0;
    // One frame of each centred on (lon, 5 N); the largest difference of any channel.
    auto both = [&](float lon, float dt) {
        float x, y;
        jetstreamtest::centreOffsets(gl.width(), kScale, lon, 5.0f, &x, &y);
        std::vector<uint8_t> px[2];
        HVEarthController* controllers[2] = {controller.get(), plain.get()};
        for (int k = 0; k < 2; ++k) {
            controllers[k]->updateWithTimeIndex(0.0f, dt, 0.0f);
            controllers[k]->renderEarthWithTimeIndex(0.0f, dt, gl.width(), gl.height(), kScale, x,
                                                     y, true, gl.framebuffer());
            px[k] = gl.readPixels();
        }
        int largest = 0;
        for (size_t i = 0; i < px[0].size(); ++i)
            largest = std::max(largest, std::abs(int(px[0][i]) - int(px[1][i])));
        ++frame;
        return std::make_pair(largest, px[0]);
    };
    for (int n = 0; n < 40; ++n) both(15.0f, 1.0f / 30);
    for (int n = 0; n < 3; ++n) both(15.0f, 1.0f);
    ASSERT_TRUE(controller->isWeatherDataAvailable() && plain->isWeatherDataAvailable());
    // Full screen: the bars slide out.
    controller->setTopUIBorder(0.0f);
    controller->setBottomUIBorder(float(gl.height()));
    std::vector<uint8_t> last;
    for (int n = 0; n < 5; ++n) {
        const auto [largest, px] = both(15.0f, 1.0f / 30);
        ASSERT_LE(largest, 1) << "frame " << frame << ", the bars gone";
    }
    // A drag to the west, then the globe stands.
    for (int n = 1; n <= 10; ++n) {
        const auto [largest, px] = both(15.0f - 2.0f * float(n), 1.0f / 30);
        ASSERT_LE(largest, 1) << "frame " << frame << ", dragging";
    }
    for (int n = 0; n < 5; ++n) {
        const auto [largest, px] = both(-5.0f, 1.0f / 30);
        ASSERT_LE(largest, 1) << "frame " << frame << ", after the drag";
        last = px;
    }
    EXPECT_TRUE(testsupport::matchesGolden("engine/facade-phone-full-screen-drag", last, gl.width(),
                                           gl.height()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    plain.reset();
}
