#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/ElevationStreamer.h"
#include "engine/JetStream.h"
#include "engine/JetStreamInternal.h"
#include "tests/engine/JetStreamScene.h"

using namespace jetstreamtest;

namespace {

constexpr float kRad = kEnginePi / 180.0f;
constexpr float kUnset = -9999.0f;

using JetStreamQuery = EngineTest;

// Asks, lets the next binding want the maps, hands in what the source has and binds again:
// what the app does over the frames that follow a first question.
void bindAfterQuestion(_JetStreamGL* js, MapSource& maps) {
    JetStreamBindMaps(js, 0.0f, 0.0f);
    maps.serve(js);
    JetStreamBindMaps(js, 0.0f, 0.0f);
}

}  // namespace

// Bilinear samples between pixel corners; the last column and row repeat at u or v = 1 and
// nothing wraps across the date line; positions outside the map read its edge.
TEST(JetStreamSamplers, EdgesAndBlends) {
    const uint8_t bytes[8] = {10, 20, 30, 40, 50, 60, 70, 80};  // 4 x 2, row 0 south
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float u, v, expected;
    } cases[] = {
        {0.0f, 0.0f, 10.0f},   {1.0f, 0.0f, 40.0f}, {1.0f, 1.0f, 80.0f},
        {0.125f, 0.0f, 15.0f},  // halfway between the first two columns
        {0.0f, 0.25f, 30.0f},   // halfway between the rows
        {0.875f, 0.0f, 40.0f},  // the last column blends with itself, not with column 0
        {-3.0f, 0.0f, 10.0f},  {7.0f, 2.0f, 80.0f}, {nan, nan, 10.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(JetStreamSampleByte(bytes, 4, 2, c.u, c.v), c.expected)
            << c.u << " " << c.v;

    const uint16_t words[4] = {0xC000 | 291, 0xC000 | 291, 1000, 3000};  // 2 x 2
    EXPECT_FLOAT_EQ(JetStreamSampleWordMasked(words, 2, 2, 0.0f, 0.0f, 0x3FFF), 291.0f);
    EXPECT_FLOAT_EQ(JetStreamSampleWordMasked(words, 2, 2, 0.0f, 0.0f, 0xC000), 49152.0f);
    EXPECT_FLOAT_EQ(JetStreamSampleWord(words, 2, 2, 0.25f, 1.0f), 2000.0f);
    // Pixel positions, as the relief tiles are read; outside the tile its edge.
    EXPECT_FLOAT_EQ(JetStreamSampleWordAt(words, 2, 2, 0.5f, 1.0f), 2000.0f);
    EXPECT_FLOAT_EQ(JetStreamSampleWordAt(words, 2, 2, -5.0f, 9.0f), 1000.0f);
}

// Longitude pi reads the last column and latitude -pi/2 the first row; every data type with
// its scale and offset. Each type answers 0 (and leaves the value) while its maps are not
// bound, even with its layer off, and its value once the next binding has them.
TEST_F(JetStreamQuery, EveryTypeAfterTheNextBinding) {
    create(descriptor(2, 1));
    MapSource maps;
    maps.width = 16;
    maps.height = 8;
    // Temperature rises eastward; pressure northward.
    maps.temperature = [](int, int) { return Field([](float lon, float) { return lon / 10; }); };
    maps.pressure = [](int) { return Field([](float, float lat) { return 1000.0f + lat / 10; }); };
    maps.precipitation = [](int) { return Field([](float, float) { return 291.0f / 256.0f; }); };
    maps.precipitationType = [](int) { return Field([](float, float) { return 3.0f; }); };
    maps.wind = [](int, int) { return Field([](float, float) { return -12.0f; }); };
    maps.cloud = [](int, int) { return Field([](float, float) { return 100.0f; }); };
    maps.climate = [](int) { return Field([](float, float) { return 200.0f; }); };
    js->settings.climateDataType = 1;  // precipitation amount: v x 6

    const float lastColumn = 168.75f / 10, firstColumn = -168.75f / 10;
    const float southRow = 1000.0f + (-78.75f / 10), northRow = 1000.0f + 78.75f / 10;
    struct Case {
        int bit;
        float lon, lat;  // radians
        float expected, tolerance;
    } cases[] = {
        {4, kEnginePi, 0.0f, lastColumn, 0.3f},
        {4, -kEnginePi, 0.0f, firstColumn, 0.3f},
        {8, 0.0f, -kEnginePi / 2, southRow, 0.01f},
        {8, 0.0f, kEnginePi / 2, northRow, 0.01f},
        {16, 0.3f, 0.2f, 291 * 4 * 0.0009765774f, 1e-4f},
        {32, 0.3f, 0.2f, 3.0f, 0.0f},
        {1, 0.3f, 0.2f, -12.0f, 0.0f},
        {2, 0.3f, 0.2f, -12.0f, 0.0f},
        {64, 0.3f, 0.2f, 200.0f / 255.0f, 1e-5f},  // low plus medium layer
        {128, 0.3f, 0.2f, 100.0f / 255.0f, 1e-5f},
        {256, 0.3f, 0.2f, 200.0f * 6.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float value = kUnset;
        EXPECT_EQ(JetStreamDataAtCoord(js, c.lon, c.lat, c.bit, &value), 0) << c.bit;
        EXPECT_EQ(value, kUnset) << c.bit;
    }
    bindAfterQuestion(js, maps);
    for (const Case& c : cases) {
        float value = kUnset;
        ASSERT_EQ(JetStreamDataAtCoord(js, c.lon, c.lat, c.bit, &value), 1) << c.bit;
        EXPECT_NEAR(value, c.expected, c.tolerance) << c.bit;
    }
    float value = kUnset;
    EXPECT_EQ(JetStreamDataAtCoord(js, 0.0f, 0.0f, 512, &value), 0);
    EXPECT_EQ(JetStreamDataAtCoord(js, 0.0f, 0.0f, 3, &value), 0);
    EXPECT_EQ(value, kUnset);
}

// A lone question for the precipitation type or the thunderstorm field binds their maps too.
TEST_F(JetStreamQuery, LoneTypeQuestionsBindTheirMaps) {
    for (int bit : {32, 128}) {
        create(descriptor(2, 1));
        MapSource maps;
        maps.precipitation = [](int) { return Field([](float, float) { return 2.0f; }); };
        maps.precipitationType = [](int) { return Field([](float, float) { return 2.0f; }); };
        maps.cloud = [](int, int) { return Field([](float, float) { return 51.0f; }); };
        maps.wind = [](int, int) { return Field([](float, float) { return 0.0f; }); };
        float value = kUnset;
        EXPECT_EQ(JetStreamDataAtCoord(js, 0.1f, 0.1f, bit, &value), 0);
        bindAfterQuestion(js, maps);
        ASSERT_EQ(JetStreamDataAtCoord(js, 0.1f, 0.1f, bit, &value), 1) << bit;
        EXPECT_NEAR(value, bit == 32 ? 2.0f : 0.2f, 1e-5f);
    }
}

// Only the calm-wind stand-in bound: no value rather than a made-up calm. With detail maps, a
// point inside the detail area waits for them while the global wind answers elsewhere, and
// once they are there they answer inside.
TEST_F(JetStreamQuery, NoMadeUpCalm) {
    JetStreamDescriptor d = descriptor(2, 1);
    d.loadWindDetailData = 1;
    create(d);
    float value = kUnset;
    js->preloadMask = 1;
    JetStreamBindMaps(js, 0.0f, 0.0f);
    EXPECT_EQ(js->boundWind[0], &js->calmWindMap);
    EXPECT_EQ(JetStreamDataAtCoord(js, 0.2f, 0.3f, 1, &value), 0);
    EXPECT_EQ(value, kUnset);

    JetStreamSetWindDetailBounds(js, 0.0f, 40.0f, 20.0f, 60.0f);
    MapSource global;
    global.wind = [](int, int) { return Field([](float, float) { return 7.0f; }); };
    // Only the global wind arrives.
    for (int step = 0; step < 2; ++step) ASSERT_TRUE(global.deliver(js, 1, 0, step));
    JetStreamBindMaps(js, 0.0f, 0.0f);
    EXPECT_EQ(js->boundWindDetail[0], &js->calmWindMap);
    EXPECT_EQ(JetStreamDataAtCoord(js, 10 * kRad, 50 * kRad, 1, &value), 0);
    ASSERT_EQ(JetStreamDataAtCoord(js, -60 * kRad, 50 * kRad, 2, &value), 1);
    EXPECT_FLOAT_EQ(value, 7.0f);

    MapSource detail;
    detail.width = 20;  // detail maps need not be powers of two
    detail.height = 10;
    detail.wind = [](int, int) { return Field([](float, float) { return -3.0f; }); };
    for (int step = 0; step < 2; ++step) ASSERT_TRUE(detail.deliver(js, 2, 0, step));
    JetStreamBindMaps(js, 0.0f, 0.0f);
    ASSERT_EQ(JetStreamDataAtCoord(js, 10 * kRad, 50 * kRad, 1, &value), 1);
    EXPECT_FLOAT_EQ(value, -3.0f);
    ASSERT_EQ(JetStreamDataAtCoord(js, -60 * kRad, 50 * kRad, 1, &value), 1);
    EXPECT_FLOAT_EQ(value, 7.0f);
}

// Climate series: a month not yet loaded answers 0 and becomes wanted; once it is there each
// kind answers in its unit.
TEST_F(JetStreamQuery, ClimateSeries) {
    create(descriptor(2, 1));
    MapSource maps;
    maps.monthlyTemperature = [](int type, int month) {
        return Field([=](float, float) { return float(type * 2 + month); });
    };
    maps.climate = [](int month) { return Field([=](float, float) { return 100.0f + month; }); };
    struct Case {
        int kind, month;
        float expected, tolerance;
    } cases[] = {
        {0, 3, 21.0f, 0.3f},  // sea-surface temperature, slot type 9
        {1, 0, 20.0f, 0.3f},  // monthly minimum, 10
        {2, 11, 33.0f, 0.3f},
        {3, 5, 105.0f * 31.0f / 255.0f, 1e-4f},  // precipitation days
        {4, 5, 105.0f * 6.0f, 1e-3f},            // precipitation amount
        {5, 7, 107.0f * 24.0f / 255.0f, 1e-4f},  // sunshine hours
    };
    const int types[6] = {9, 10, 11, 12, 13, 14};
    for (const Case& c : cases) {
        float value = kUnset;
        EXPECT_EQ(JetStreamDataSeriesAtCoord(js, 0.5f, 0.5f, c.month, c.kind, &value), 0);
        EXPECT_EQ(value, kUnset);
        EXPECT_TRUE(JetStreamIsMapWanted(js, types[c.kind], 0, c.month)) << c.kind;
    }
    maps.serve(js);
    for (const Case& c : cases) {
        float value = kUnset;
        ASSERT_EQ(JetStreamDataSeriesAtCoord(js, 0.5f, 0.5f, c.month, c.kind, &value), 1) << c.kind;
        EXPECT_NEAR(value, c.expected, c.tolerance) << c.kind;
    }
    float value = kUnset;
    EXPECT_EQ(JetStreamDataSeriesAtCoord(js, 0.5f, 0.5f, 12, 3, &value), 0);
    EXPECT_EQ(JetStreamDataSeriesAtCoord(js, 0.5f, 0.5f, -1, 0, &value), 0);
    EXPECT_EQ(JetStreamDataSeriesAtCoord(js, 0.5f, 0.5f, 2, 6, &value), 0);
    EXPECT_EQ(value, kUnset);
}

// With relief, the temperature is corrected by 0.0065 degrees per metre of reference minus
// detailed height: 20 C on a 2000 m plateau the forecast's relief lacks is 7 C. Without relief
// tiles for the point there is no value.
TEST(JetStreamQueryScene, TemperatureCorrectedForHeight) {
    Scene scene(96, descriptor(2, 1));
    ASSERT_TRUE(scene.gl.ok()) << scene.gl.error();
    ElevationStreamer streamer{};
    ElevationStreamerCreate(&streamer, 16, 8);
    ASSERT_TRUE(loadReliefFixtures(&streamer));
    JetStreamSetElevationStreamer(scene.js, &streamer);
    scene.settings.temperature = 1;
    scene.maps.temperature = [](int, int) { return Field([](float, float) { return 20.0f; }); };
    const SphereView view = makeView(96, 2.5f, 1.0f, 15.0f, 5.0f);
    for (int n = 0; n < 3; ++n) scene.frame(view, 1.0f / 30.0f);
    float value = kUnset;
    EXPECT_EQ(JetStreamDataAtCoord(scene.js, 15 * kRad, 5 * kRad, 4, &value), 0);
    EXPECT_EQ(value, kUnset);

    scene.afterFrame = [&] {
        ElevationStreamerUpload(&streamer);
        ElevationStreamerUpdateAsync(&streamer);
    };
    for (int n = 0; n < 40; ++n) scene.frame(view, 1.0f / 30.0f);
    ASSERT_EQ(JetStreamDataAtCoord(scene.js, 15 * kRad, 5 * kRad, 4, &value), 1);
    EXPECT_NEAR(value, 20.0f - 2000.0f * 0.0065f, 0.6f);
    ASSERT_EQ(JetStreamDataAtCoord(scene.js, -10 * kRad, 20 * kRad, 4, &value), 1);
    EXPECT_NEAR(value, 20.0f, 0.6f);
    JetStreamSetElevationStreamer(scene.js, nullptr);
    ElevationStreamerDestroy(&streamer);
}

// Between time steps and between levels the answers blend as the layers do: each map is
// weighted by how near the position is to its step and level. Steps and levels of unequal
// values, at positions that are neither 0 nor whole, so that a swapped weight or a level taken
// for a step shows.
TEST_F(JetStreamQuery, ValuesBlendBetweenStepsAndLevels) {
    create(descriptor(4, 3));
    MapSource maps;
    maps.width = 16;
    maps.height = 8;
    // Celsius by step and level: steps 7 degrees apart, levels 20 apart and not in order.
    const float levelBase[3] = {-30.0f, 10.0f, -10.0f};
    auto celsius = [&](int step, int level) { return levelBase[level] + 7.0f * float(step); };
    maps.temperature = [&](int step, int level) {
        const float c = celsius(step, level);
        return Field([c](float, float) { return c; });
    };
    // Wind in m/s the same way, and pressure by step alone.
    maps.wind = [](int step, int level) {
        return Field([step, level](float, float) { return float(3 * step - 11 * level); });
    };
    maps.pressure = [](int step) {
        return Field([step](float, float) { return 990.0f + 9.0f * float(step); });
    };
    // The temperature at the height level, as the engine can draw it (the app asks for the
    // ground level only, which the level fraction then mixes with itself).
    js->settings.temperatureAtHeightLevel = 1;
    const float height = 1.25f, time = 2.5f;
    JetStreamBindMaps(js, height, time);
    float value = kUnset;
    JetStreamDataAtCoord(js, 0.2f, 0.3f, 4, &value);
    JetStreamDataAtCoord(js, 0.2f, 0.3f, 1, &value);
    JetStreamDataAtCoord(js, 0.2f, 0.3f, 8, &value);
    JetStreamBindMaps(js, height, time);
    maps.serve(js);
    JetStreamBindMaps(js, height, time);

    auto blend = [&](auto f) {
        const float lower = 0.5f * f(2, 1) + 0.5f * f(3, 1);
        const float upper = 0.5f * f(2, 2) + 0.5f * f(3, 2);
        return 0.75f * lower + 0.25f * upper;
    };
    ASSERT_EQ(JetStreamDataAtCoord(js, 0.2f, 0.3f, 4, &value), 1);
    EXPECT_NEAR(value, blend(celsius), 0.5f);
    ASSERT_EQ(JetStreamDataAtCoord(js, 0.2f, 0.3f, 1, &value), 1);
    EXPECT_NEAR(value, blend([](int s, int l) { return float(3 * s - 11 * l); }), 0.01f);
    ASSERT_EQ(JetStreamDataAtCoord(js, 0.2f, 0.3f, 8, &value), 1);
    EXPECT_NEAR(value, 990.0f + 9.0f * 2.5f, 0.01f);

    js->settings.temperatureAtHeightLevel = 0;
    JetStreamBindMaps(js, height, time);
    maps.serve(js);
    JetStreamBindMaps(js, height, time);
    ASSERT_EQ(JetStreamDataAtCoord(js, 0.2f, 0.3f, 4, &value), 1);
    EXPECT_NEAR(value, 0.5f * celsius(2, 0) + 0.5f * celsius(3, 0), 0.5f);
}

// The precipitation type between two steps of different types is the type of the nearer
// step, never a type of neither.
TEST_F(JetStreamQuery, PrecipitationTypeBetweenStepsIsTheNearerOne) {
    create(descriptor(3, 1));
    MapSource maps;
    maps.width = 16;
    maps.height = 8;
    maps.precipitation = [](int) { return Field([](float, float) { return 1.0f; }); };
    const int types[3] = {1, 2, 3};
    maps.precipitationType = [&](int step) {
        const float t = float(types[step]);
        return Field([t](float, float) { return t; });
    };
    const struct {
        float time, type;
    } cases[] = {{0.25f, 1}, {0.75f, 2}, {1.4f, 2}, {1.6f, 3}, {2.0f, 3}};
    for (const auto& c : cases) {
        float value = kUnset;
        JetStreamDataAtCoord(js, 0.1f, 0.1f, 32, &value);
        JetStreamBindMaps(js, 0.0f, c.time);
        maps.serve(js);
        JetStreamBindMaps(js, 0.0f, c.time);
        ASSERT_EQ(JetStreamDataAtCoord(js, 0.1f, 0.1f, 32, &value), 1) << c.time;
        EXPECT_EQ(value, c.type) << c.time;
    }
}

// In the climate view the monthly temperatures take their month from their own twelve steps,
// not from the forecast's step count: with nine forecast steps, November and December are
// theirs, in the bound maps and in the point query.
TEST_F(JetStreamQuery, MonthlyTemperaturesUseTheirOwnMonths) {
    create(descriptor(9, 1));
    MapSource maps;
    maps.width = 16;
    maps.height = 8;
    maps.monthlyTemperature = [](int type, int month) {
        const float c = float(month) * 3.0f - (type == 9 ? 0.0f : 10.0f);
        return Field([c](float, float) { return c; });
    };
    js->settings.temperature = 1;
    js->temperatureActive = 1;
    for (int view : {4, 1}) {  // sea surface, monthly minimum
        js->settings.temperatureViewType = view;
        const int type = view == 4 ? 9 : 10;
        const float time = 10.5f;  // between November and December
        JetStreamBindMaps(js, 0.0f, time);
        maps.serve(js);
        JetStreamBindMaps(js, 0.0f, time);
        ASSERT_EQ(js->temperatureMissing, 0) << view;
        EXPECT_EQ(js->boundTemperature[0], JetStreamSlotRecord(js, type, 0, 10)) << view;
        EXPECT_EQ(js->boundTemperature[1], JetStreamSlotRecord(js, type, 0, 11)) << view;
        float value = kUnset;
        ASSERT_EQ(JetStreamDataAtCoord(js, 0.1f, 0.1f, 4, &value), 1) << view;
        EXPECT_NEAR(value, 31.5f - (type == 9 ? 0.0f : 10.0f), 0.5f) << view;
    }
}

// A full climate series (six kinds by twelve months) fits the map budget beside the frame's
// maps even at the smallest budget the controller gives: asked for month by month, with the
// forecast layers bound, every answer arrives and none evicts another.
TEST_F(JetStreamQuery, AFullClimateSeriesFitsTheBudget) {
    create(descriptor(9, 4, 1));
    js->settings.temperature = js->settings.isobar = 1;
    js->temperatureActive = js->isobarActive = 1;
    MapSource maps;
    maps.width = 16;
    maps.height = 8;
    maps.temperature = [](int, int) { return Field([](float, float) { return 10.0f; }); };
    maps.pressure = [](int) { return Field([](float, float) { return 1000.0f; }); };
    maps.monthlyTemperature = [](int type, int month) {
        return Field([=](float, float) { return float(type + month); });
    };
    maps.climate = [](int month) { return Field([=](float, float) { return 100.0f + month; }); };
    auto answered = [&] {
        int count = 0;
        for (int kind = 0; kind < 6; ++kind)
            for (int month = 0; month < 12; ++month) {
                float value = kUnset;
                count += JetStreamDataSeriesAtCoord(js, 0.5f, 0.5f, month, kind, &value);
            }
        return count;
    };
    int count = 0;
    for (int pass = 0; pass < 4 && count < 72; ++pass) {
        count = answered();
        JetStreamBindMaps(js, 1.0f, 2.0f);
        maps.serve(js);
    }
    EXPECT_EQ(answered(), 72);
    JetStreamBindMaps(js, 1.0f, 2.0f);
    EXPECT_EQ(js->temperatureMissing, 0);
    EXPECT_EQ(js->pressureMissing, 0);
    EXPECT_EQ(answered(), 72);
}
