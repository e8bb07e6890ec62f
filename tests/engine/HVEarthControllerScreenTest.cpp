// The controller's operations for the globe screen that need no weather data: the visible
// rectangle, point queries without the engine and from a sampler, legends from colour tables
// and by layer, the climate view, the storm feed, and bundle pictures with their levels.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/HVEarthController.h"
#include "platform/Paths.h"
#include "tests/engine/JetStreamScene.h"
#include "tests/support/GlContext.h"

namespace {

constexpr double kNoon = 946728000.0;  // 2000-01-01 12:00 UTC

// A streaming driver with no catalogue: it only carries a storm feed.
class StormStreaming : public WorldMapStreaming {
public:
    std::optional<std::vector<uint8_t>> storms;
    bool overrideStorms = true;

    void updateStreamingForWorldMap(_WorldMapGL*, _JetStreamGL*) override {}
    bool isConnectionLost() override { return false; }
    bool hasConnectionIssues() override { return false; }
    bool needConnectionUpdate() override { return false; }
    int GetNumTimeIndicesForDataType(int) override { return 0; }
    double GetDateAtFloatingTimeIndex(double, int) override { return kNoon; }
    double GetHeightInMAtFloatingHeightLevelIndex(double) override { return 0.0; }
    int numWorldMapLODs() override { return 0; }
    int numHeightLevels() override { return 0; }
    int cloudLowHeightLevelIndex() override { return 0; }
    int cloudMediumHeightLevelIndex() override { return 0; }
    int cloudHighHeightLevelIndex() override { return 0; }
    int getNumTimeIndicesForCurrentMapEngineDataType() override { return 0; }
    double getCurrentMapEngineDateAtTimeIndex(int) override { return kNoon; }
    void setCurrentMapEngineTimeIndex(int) override {}
    bool isCurrentMapEngineDataTypeTranslucent() override { return false; }
    // Answers whether the selection changed, as the test says; records what it was given.
    bool setMapEngineDataTypes(const std::optional<std::vector<std::string>>& types) override {
        mapEngineTypesAsked.push_back(types);
        return mapEngineTypesChange;
    }
    bool mapEngineTypesChange = false;
    std::vector<std::optional<std::vector<std::string>>> mapEngineTypesAsked;
    const std::optional<std::vector<uint8_t>>& tropicalStormData() override {
        return overrideStorms ? storms : WorldMapStreaming::tropicalStormData();
    }
};

class FacadeScreen : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        platform::paths::setResourcesDirectory(testing::TempDir() + "/no-bundle");
    }
    void TearDown() override { platform::paths::setResourcesDirectory(""); }

    std::unique_ptr<HVEarthController> make(HVEarthView view = {}) {
        view.now = [] { return kNoon; };
        return std::make_unique<HVEarthController>(std::move(view));
    }
    // A facade over a driver of the test's, which `streaming` then points to.
    std::unique_ptr<HVEarthController> makeWith(StormStreaming** streaming) {
        HVEarthView view;
        view.makeStreamingService = [streaming] {
            auto s = std::make_unique<StormStreaming>();
            *streaming = s.get();
            return s;
        };
        return make(std::move(view));
    }
    // One frame of the flat map centred on (lon, lat) at zoom `scale`.
    void frame(HVEarthController& c, float lon, float lat, float scale) {
        float x, y;
        jetstreamtest::centreOffsets(gl.width(), scale, lon, lat, &x, &y);
        c.setIs3DEnabled(false);
        c.setLerp2Dto3D(0.0f);
        c.updateWithTimeIndex(0.0f, 0.0f, 0.0f);
        c.renderEarthWithTimeIndex(0.0f, 0.0f, gl.width(), gl.height(), scale, x, y, true,
                                   gl.framebuffer());
    }

    testsupport::GlContext gl{64, 64};
};

// A sampler of fixed answers by bit that records the order it was asked in.
struct FixedSampler {
    std::map<int, float> values;
    std::vector<int> asked;
    std::optional<float> operator()(int bit) {
        asked.push_back(bit);
        const auto it = values.find(bit);
        return it == values.end() ? std::nullopt : std::optional<float>(it->second);
    }
};

}  // namespace

// Wind speed in knots and the direction it comes from, from the u and v components; both must
// be there, and only the asked ones are given.
TEST(PointData, WindFromItsTwoComponents) {
    struct Case {
        std::optional<float> u, v;
        int mask;
        std::optional<float> ff, dd;
    } cases[] = {
        {0.0f, 10.0f, 3, 19.4384449f, 180.0f},   // from the south
        {10.0f, 0.0f, 3, 19.4384449f, 270.0f},   // from the west
        {-10.0f, 0.0f, 3, 19.4384449f, 90.0f},   // from the east
        {0.0f, -10.0f, 3, 19.4384449f, 360.0f},  // from the north (360, as weather reports name it)
        {3.0f, 4.0f, 1, 5.0f * 1.94384449f, std::nullopt},
        {0.0f, 10.0f, 2, std::nullopt, 180.0f},
        {5.0f, std::nullopt, 3, std::nullopt, std::nullopt},  // only u loaded
        {std::nullopt, 5.0f, 3, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        FixedSampler s;
        if (c.u) s.values[1] = *c.u;
        if (c.v) s.values[2] = *c.v;
        const HVPointData d = HVEarthController::pointDataWithSampler(kNoon, c.mask, std::ref(s));
        SCOPED_TRACE(testing::Message() << "u " << c.u.value_or(-1) << " v " << c.v.value_or(-1)
                                        << " mask " << c.mask);
        EXPECT_EQ(s.asked, (std::vector<int>{1, 2}));
        ASSERT_EQ(d.ff.has_value(), c.ff.has_value());
        ASSERT_EQ(d.dd.has_value(), c.dd.has_value());
        if (c.ff) {
            EXPECT_NEAR(*d.ff, *c.ff, 1e-5f);
        }
        if (c.dd) {
            EXPECT_NEAR(*d.dd, *c.dd, 1e-4f);
        }
    }
}

// Every value comes from its own bit, asked in the engine's order; a value the engine lacks is
// left out, and the date is always there.
TEST(PointData, AsksEachBitInOrderAndKeepsOnlyAnswers) {
    FixedSampler s;
    s.values = {{4, 21.5f}, {8, 1013.0f}, {16, 2.5f},   {32, 1.6f},
                {1, 0.0f},  {2, 10.0f},   {128, 0.25f}, {256, 7.0f}};
    const HVPointData d = HVEarthController::pointDataWithSampler(kNoon, 0x1FF, std::ref(s));
    EXPECT_EQ(s.asked, (std::vector<int>{4, 8, 16, 32, 64, 1, 2, 128, 256}));
    EXPECT_EQ(d.dtg, kNoon);
    EXPECT_EQ(d.tt, 21.5f);
    EXPECT_EQ(d.ppp, 1013.0f);
    EXPECT_EQ(d.rrr, 2.5f);
    EXPECT_EQ(d.rrrType, 2);
    EXPECT_FALSE(d.n.has_value());  // the engine had no cloud cover
    EXPECT_TRUE(d.ff && d.dd);
    EXPECT_EQ(d.tsp, 0.25f);
    EXPECT_EQ(d.cli, 7.0f);

    FixedSampler t = s;
    t.asked.clear();
    const HVPointData only = HVEarthController::pointDataWithSampler(kNoon, 4 | 256, std::ref(t));
    EXPECT_EQ(t.asked, (std::vector<int>{4, 256}));
    EXPECT_TRUE(only.tt && only.cli);
    EXPECT_FALSE(only.ppp || only.ff || only.dd || only.rrrType);
}

// Each asked measure of each month starts at the no-value mark and keeps whatever the engine
// leaves in it; measures not asked for are absent.
TEST(ClimateSeries, TwelveMonthsOfTheAskedMeasures) {
    std::vector<std::pair<int, int>> asked;
    const auto months = HVEarthController::climateMonthsWithSampler(
        1 | 4 | 32, [&](int month, int kind, float* value) {
            EXPECT_EQ(*value, kHVNoClimateValue);
            asked.emplace_back(month, kind);
            if (kind != 5) *value = float(month * 10 + kind);  // no sunshine here
        });
    ASSERT_EQ(months.size(), 12u);
    ASSERT_EQ(asked.size(), 36u);
    EXPECT_EQ(asked[0], std::make_pair(0, 1));  // tmin, sst, sunshine in turn
    EXPECT_EQ(asked[1], std::make_pair(0, 0));
    EXPECT_EQ(asked[2], std::make_pair(0, 5));
    EXPECT_EQ(asked[35], std::make_pair(11, 5));
    for (int m = 0; m < 12; ++m) {
        const HVClimateMonth& month = months[size_t(m)];
        EXPECT_EQ(month.tmin, float(m * 10 + 1));
        EXPECT_EQ(month.sst, float(m * 10));
        EXPECT_EQ(month.mds, kHVNoClimateValue);
        EXPECT_FALSE(month.tmax || month.prec_days || month.prec_amount);
    }
    const auto all = HVEarthController::climateMonthsWithSampler(63, [](int, int, float*) {});
    EXPECT_EQ(all[5].prec_days, kHVNoClimateValue);
    EXPECT_EQ(all[5].prec_amount, kHVNoClimateValue);
    EXPECT_EQ(all[5].tmax, kHVNoClimateValue);
}

// A colour table becomes a strip: up to 256 entries one row, longer tables 256 wide with 8
// rows to each run of 256, the first run at the bottom.
TEST(Legend, StripsFromColourTables) {
    std::vector<uint32_t> table(768);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = uint32_t(i % 256) | uint32_t(i / 256 * 100) << 8 | 0x80u << 24;
    struct Case {
        int count, width, height;
    } cases[] = {{768, 256, 24}, {256, 256, 1}, {100, 100, 1}, {300, 256, 16}};
    for (const Case& c : cases) {
        const HVLegendEntry e = HVEarthController::legendEntryWithColorTable("prec", table.data(),
                                                                             c.count, 0.0f, 64.0f);
        SCOPED_TRACE(c.count);
        EXPECT_EQ(e.prm, "prec");
        ASSERT_TRUE(e.img.has_value());
        EXPECT_EQ(e.img->width, c.width);
        EXPECT_EQ(e.img->height, c.height);
        EXPECT_EQ(e.min, 0.0f);
        EXPECT_EQ(e.max, 64.0f);
        auto at = [&](int x, int y) { return &e.img->pixels[size_t(y * c.width + x) * 4]; };
        // The bottom row is the first entry run; the picture is opaque.
        const uint8_t* p = at(c.width - 1, c.height - 1);
        EXPECT_EQ(p[0], c.width - 1);
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[3], 255);
    }
    const HVLegendEntry big =
        HVEarthController::legendEntryWithColorTable("prec", table.data(), 768, 0.0f, 64.0f);
    EXPECT_EQ(big.img->pixels[1], 200);                        // top row: the third run
    EXPECT_EQ(big.img->pixels[size_t(8 * 256 * 4) + 1], 100);  // rows 8 to 15: the second

    const HVLegendEntry none =
        HVEarthController::legendEntryWithColorTable("cc", nullptr, 0, 0.0f, 1.0f);
    EXPECT_EQ(none.prm, "cc");
    EXPECT_FALSE(none.img || none.min || none.max);
}

// Before the weather-layer engine exists the point data hold only the date and the series no
// months; each active layer still lists its key.
TEST_F(FacadeScreen, WithoutTheEngineOnlyTheDateAndTheKeys) {
    auto c = make();
    c->setDateTime(kNoon + 3600);
    const HVPointData d = c->dataAtCoord(10.0f, 50.0f, 0x1FF);
    EXPECT_EQ(d.dtg, kNoon + 3600);
    EXPECT_FALSE(d.tt || d.ppp || d.rrr || d.rrrType || d.n || d.ff || d.dd || d.tsp || d.cli);
    const HVClimateSeries s = c->dataSeriesAtCoord(10.0f, 50.0f, 63);
    EXPECT_EQ(s.dtg, kNoon + 3600);
    EXPECT_TRUE(s.measures.empty());

    c->setIsTemperatureEnabled(true);
    c->setIsCloudEnabled(true);
    const auto legends = c->getDataColorImages();
    ASSERT_EQ(legends.size(), 2u);
    EXPECT_EQ(legends[0].prm, "temp");
    EXPECT_EQ(legends[1].prm, "cc");
    EXPECT_FALSE(legends[0].img || legends[0].min);
}

// Which legends the active layers list, in the screen's order.
TEST_F(FacadeScreen, LegendKeysFollowTheLayers) {
    auto c = make();
    struct Case {
        std::function<void(HVEarthController&)> set;
        std::vector<std::string> keys;
    } cases[] = {
        {[](HVEarthController&) {}, {}},
        {[](HVEarthController& h) { h.setIsWindEnabled(true); }, {"wind"}},
        {[](HVEarthController& h) {  // wind coloured by temperature
             h.setIsWindEnabled(true);
             h.setIsWindTemperatureEnabled(true);
         },
         {"temp"}},
        {[](HVEarthController& h) {
             h.setIsTemperatureEnabled(true);
             h.setTemperatureViewType(4);
         },
         {"temp_ss"}},
        {[](HVEarthController& h) {
             h.setIsTemperatureEnabled(true);
             h.setTemperatureViewType(2);
             h.setIsWindEnabled(true);
         },
         {"temp_min_max", "wind"}},
        {[](HVEarthController& h) {
             h.setIsIsobareEnabled(true);
             h.setIsCloudEnabled(true);
             h.setIsPrecipitationEnabled(true);
         },
         {"prec", "cc", "pres"}},
        {[](HVEarthController& h) { h.setIsClimateDataEnabled(true); }, {"prec_days"}},
        {[](HVEarthController& h) {
             h.setIsClimateDataEnabled(true);
             h.setClimateDataType(1);
         },
         {"prec_amount"}},
        {[](HVEarthController& h) {
             h.setIsClimateDataEnabled(true);
             h.setClimateDataType(2);
         },
         {"sun_hours"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (auto set :
             {&HVEarthController::setIsTemperatureEnabled, &HVEarthController::setIsWindEnabled,
              &HVEarthController::setIsWindTemperatureEnabled,
              &HVEarthController::setIsPrecipitationEnabled, &HVEarthController::setIsCloudEnabled,
              &HVEarthController::setIsIsobareEnabled, &HVEarthController::setIsClimateDataEnabled})
            (c.get()->*set)(false);
        c->setTemperatureViewType(0);
        c->setClimateDataType(0);
        cases[i].set(*c);
        std::vector<std::string> keys;
        for (const HVLegendEntry& e : c->getDataColorImages()) keys.push_back(e.prm);
        EXPECT_EQ(keys, cases[i].keys) << "case " << i;
    }
}

// Switching the climate view either way turns the forecast layers off; setting the same value
// again changes nothing.
TEST_F(FacadeScreen, ClimateViewSwitchesTheForecastLayersOffOnlyOnAChange) {
    auto c = make();
    auto allOn = [&] {
        c->setIsTemperatureEnabled(true);
        c->setIsPrecipitationEnabled(true);
        c->setIsIsobareEnabled(true);
        c->setIsWindEnabled(true);
        c->setIsCloudEnabled(true);
        c->setIsClimateDataEnabled(true);
    };
    auto anyForecastOn = [&] {
        return c->isTemperatureEnabled() || c->isPrecipitationEnabled() || c->isIsobareEnabled() ||
               c->isWindEnabled() || c->isCloudEnabled();
    };
    allOn();
    c->setClimateViewEnabled(true);
    EXPECT_TRUE(c->isClimateViewEnabled());
    EXPECT_FALSE(anyForecastOn());
    EXPECT_TRUE(c->isClimateDataEnabled());
    allOn();
    c->setClimateViewEnabled(true);
    EXPECT_TRUE(c->isTemperatureEnabled() && c->isWindEnabled() && c->isCloudEnabled());
    c->setClimateViewEnabled(false);
    EXPECT_FALSE(c->isClimateViewEnabled());
    EXPECT_FALSE(anyForecastOn());
}

// The flat-map rectangle of the last draw: its western edge a longitude even when the view
// lies across the date line, its height negative.
TEST_F(FacadeScreen, ViewRectangleAcrossTheDateLine) {
    auto c = make();
    EXPECT_TRUE(c->viewRectGeoCoords().isNull());  // nothing drawn yet
    struct Case {
        float lon, lat, scale;
    } cases[] = {{0, 0, 1}, {20, 30, 2.5f}, {-175, -10, 2.5f}, {175, 10, 2.5f}, {179, 0, 4}};
    for (const Case& k : cases) {
        frame(*c, k.lon, k.lat, k.scale);
        const GeoRect r = c->viewRectGeoCoords();
        SCOPED_TRACE(k.lon);
        const double width = 180.0 / k.scale;
        EXPECT_NEAR(r.width, width, 1e-3);
        EXPECT_NEAR(r.height, -width, 1e-3);
        EXPECT_GE(r.x, -180.0);
        EXPECT_LE(r.x, 180.0);
        double west = k.lon - width / 2;
        if (west < -180) west += 360;
        EXPECT_NEAR(r.x, west, 0.05);
        EXPECT_NEAR(r.y, k.lat + width / 2, 0.05);
    }
}

// The storm feed passes through unchanged; without a driver, or from one without a feed,
// there is none.
TEST_F(FacadeScreen, StormFeedFromTheStreamingDriver) {
    EXPECT_FALSE(make()->tropicalStormData().has_value());
    StormStreaming* streaming = nullptr;
    auto c = makeWith(&streaming);
    streaming->storms = std::vector<uint8_t>{'<', 'x', '/', '>'};
    ASSERT_TRUE(c->tropicalStormData().has_value());
    EXPECT_EQ(*c->tropicalStormData(), *streaming->storms);
    streaming->overrideStorms = false;
    EXPECT_FALSE(c->tropicalStormData().has_value());
}

// A map-engine selection goes to the driver and is kept only when the driver says it changed.
TEST_F(FacadeScreen, MapEngineSelectionIsKeptWhenTheDriverTakesIt) {
    StormStreaming* streaming = nullptr;
    auto c = makeWith(&streaming);
    const std::vector<std::string> radar{"radar"}, satellite{"sat", "ir"};
    c->setMapEngineDataTypes(radar);
    EXPECT_FALSE(c->currentMapEngineDataTypes().has_value());  // the driver kept its own
    streaming->mapEngineTypesChange = true;
    c->setMapEngineDataTypes(satellite);
    EXPECT_EQ(c->currentMapEngineDataTypes(), satellite);
    streaming->mapEngineTypesChange = false;
    c->setMapEngineDataTypes(radar);
    EXPECT_EQ(c->currentMapEngineDataTypes(), satellite);
    ASSERT_EQ(streaming->mapEngineTypesAsked.size(), 3u);
    EXPECT_EQ(streaming->mapEngineTypesAsked[1], satellite);
    // Without a driver nothing is kept.
    auto alone = make();
    alone->setMapEngineDataTypes(radar);
    EXPECT_FALSE(alone->currentMapEngineDataTypes().has_value());
}

// A bundle picture and its levels: each level half the last (1 once a side is 3 or less),
// premultiplied, or gray; a picture that cannot be loaded has no levels.
TEST_F(FacadeScreen, BundlePicturesWithTheirLevels) {
    std::string loadedPath;
    HVEarthView view;
    view.loadImage = [&](const std::string& path) {
        loadedPath = path;
        RgbaImage image;
        if (path.find("missing") != std::string::npos) return image;
        image.width = 5;
        image.height = 3;
        for (int i = 0; i < 15; ++i) image.pixels.insert(image.pixels.end(), {200, 100, 50, 128});
        return image;
    };
    auto c = make(std::move(view));
    ImageDataRGBA image = c->loadTextureFromFile("symbols/dot.png", true, false);
    EXPECT_NE(loadedPath.find("symbols/dot.png"), std::string::npos);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    ASSERT_EQ(image.numLevels, 4);  // 1 + max(ceil(log2 5), ceil(log2 3))
    ASSERT_EQ(image.levels.size(), 4u);
    const size_t sizes[] = {5 * 3 * 4, 2 * 1 * 4, 1 * 1 * 4, 1 * 1 * 4};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(image.levels[i].size(), sizes[i]);
    for (const auto& level : image.levels) {
        EXPECT_EQ(level[0], 100);  // 200 x 128 / 255
        EXPECT_EQ(level[1], 50);
        EXPECT_EQ(level[2], 25);
        EXPECT_EQ(level[3], 128);
    }
    HVEarthController::shutdownImageDataRGBA(image);
    EXPECT_TRUE(image.levels.empty());
    EXPECT_EQ(image.numLevels, 0);

    const ImageDataRGBA gray = c->loadTextureFromFile("symbols/dot.png", false, true);
    ASSERT_EQ(gray.numLevels, 1);
    ASSERT_EQ(gray.levels[0].size(), 15u);
    EXPECT_EQ(gray.levels[0][0], 62);  // luma 124 x 128 / 255

    EXPECT_EQ(c->loadTextureFromFile("missing.png", true, false).numLevels, 0);
    EXPECT_EQ(make()->loadTextureFromFile("symbols/dot.png", true, false).numLevels, 0);
}
