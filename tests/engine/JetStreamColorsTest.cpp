/*
 * Checks the colour side of the engine: how a list of stops becomes one packed colour, how the
 * tables built from such ramps look once an engine exists, and which table a legend request hands
 * back. The ramp test calls its function directly and needs no engine. The other tests share a
 * fixture that creates an engine inside a small GL context, then read the tables straight from the
 * engine's internal struct. No data maps are delivered, so the tables must be complete as soon as
 * creation returns.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/JetStream.h"
#include "engine/JetStreamInternal.h"
#include "tests/engine/JetStreamScene.h"
#include "tests/support/GlContext.h"

namespace {

using Rgba = std::array<int, 4>;

// Red sits in the lowest byte and alpha in the highest, so 0xff000064 unpacks to {100, 0, 0, 255}.
// The input is unsigned, which keeps an alpha of 128 or more from turning negative in the shift.
Rgba unpack(uint32_t c) {
    return {int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff), int(c >> 24)};
}

class JetStreamColors : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs, with js at its
        // initial null.
        ASSERT_TRUE(gl.ok()) << gl.error();
        const JetStreamDescriptor d = jetstreamtest::descriptor(2, 1);
        js = JetStreamCreate(&d);
    }
    void TearDown() override { JetStreamDestroy(&js); }

    // Being a member, the context exists before SetUp creates the engine and outlives its
    // destruction in TearDown.
    testsupport::GlContext gl{16, 16};
    _JetStreamGL* js = nullptr;
};

}  // namespace

TEST(JetStreamRampColor, StopsAndTheValuesBetweenThem) {
    // Five floats make a stop: the value, then red, green, blue and alpha. The count passed below
    // is in floats, so 15 means three stops. At 12.5, a quarter of the way from 10 to 20, blue is
    // 50 - 12.5 = 37.5, cut to 37.
    const float stops[] = {0, 0, 0, 0, 0, 10, 100, 200, 50, 255, 20, 200, 0, 0, 255};
    struct Case {
        float value;
        Rgba expected;
    } cases[] = {
        {-5, {0, 0, 0, 0}},         // below the first stop: the first stop
        {0, {0, 0, 0, 0}},          // on a stop: that stop
        {5, {50, 100, 25, 127}},    // halfway, cut to integers
        {10, {100, 200, 50, 255}},  // on an inner stop
        {12.5f, {125, 150, 37, 255}},
        {20, {200, 0, 0, 255}},    // on the last stop
        {1e6f, {200, 0, 0, 255}},  // above it
    };
    for (const Case& c : cases)
        EXPECT_EQ(unpack(JetStreamRampColor(c.value, stops, 15)), c.expected) << c.value;
    // With no stops the result is 0, fully transparent, whatever the value.
    EXPECT_EQ(JetStreamRampColor(3, stops, 0), 0u);
}

TEST_F(JetStreamColors, TablesHoldTheirStops) {
    // Entries are 128/255, about 0.502 C, apart. The parentheses around Rgba{...} are needed:
    // without them the preprocessor would split the macro's arguments at the commas inside the
    // braces.
    EXPECT_EQ(unpack(js->temperatureTable[0]), (Rgba{102, 51, 153, 255}));  // -64 C
    EXPECT_EQ(unpack(js->temperatureTable[255]), (Rgba{0, 0, 0, 255}));     // +64 C
    // 0 C lies between entries 127 (-0.25 C) and 128 (+0.25 C).
    EXPECT_EQ(unpack(js->temperatureTable[127]), (Rgba{0, 99, 179, 255}));
    EXPECT_EQ(unpack(js->temperatureTable[128]), (Rgba{0, 100, 172, 255}));

    // 1011 to 1014 hPa are white; from 1050 hPa on the last stop's colour.
    int white = 0;
    for (int i = 0; i < 256; ++i) {
        // Neighbouring entries are about 0.778 hPa apart, and entry 255 lands near 1078.4.
        const float hPa = float(i) * 255.0f * 0.0030518044f + 880.0f;
        if (hPa >= 1011.0f && hPa <= 1014.0f) {
            EXPECT_EQ(unpack(js->pressureTable[i]), (Rgba{255, 255, 255, 255})) << hPa;
            ++white;
        }
        if (hPa >= 1050.0f) {
            EXPECT_EQ(unpack(js->pressureTable[i]), (Rgba{100, 20, 0, 255})) << hPa;
        }
    }
    // Entries 169 to 172 fall in the white range; the count also proves that the check inside the
    // loop ran.
    EXPECT_EQ(white, 4);

    EXPECT_EQ(unpack(js->windTable[0]), (Rgba{0, 119, 216, 255}));
    EXPECT_EQ(unpack(js->windTable[255]), (Rgba{200, 0, 200, 255}));  // 127 m/s, past 100
    for (int i = 0; i < 256; ++i) EXPECT_EQ(js->whiteTable[i], 0xffffffffu);

    // Precipitation amount: entry 255 stands for 63.5, just short of the last stop (64);
    // snow has no colour below 1.
    EXPECT_EQ(unpack(js->precipitationTable[255]), (Rgba{168, 9, 144, 255}));
    EXPECT_EQ(unpack(js->precipitationTable[256 + 255]), (Rgba{212, 32, 28, 255}));
    EXPECT_EQ(unpack(js->precipitationTable[512 + 2])[3], 0);
    EXPECT_EQ(unpack(js->precipitationTable[512 + 255]), (Rgba{0, 0, 0, 255}));

    // Climate: days to 31, amount to 1530 mm (past the last stop of 1500), sunshine to 24 h.
    EXPECT_EQ(unpack(js->climateTable[0][255]), (Rgba{183, 7, 106, 255}));
    // Entry 255 stands for 1530, so one entry covers 6 mm.
    EXPECT_EQ(unpack(js->climateTable[1][255]), (Rgba{50, 0, 0, 255}));
    EXPECT_EQ(unpack(js->climateTable[2][255]), (Rgba{163, 7, 36, 255}));
    EXPECT_EQ(unpack(js->climateTable[2][0]), (Rgba{252, 255, 0, 0}));
}

// Each row has 256 entries. Variant A carries rows 0 and 1, variant B row 2, and each is zero
// elsewhere, so no coloured entry appears in both: index 600 (row 2, entry 88) is filled from the
// base in B alone.
TEST_F(JetStreamColors, PrecipitationVariantsSplitTheRows) {
    const uint32_t* base = js->precipitationTable;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(base[768 + i], 0u);  // row 3 stays empty
        EXPECT_EQ(js->precipitationTableA[i], base[i]);
        EXPECT_EQ(js->precipitationTableA[256 + i], base[256 + i]);
        EXPECT_EQ(js->precipitationTableA[512 + i], 0u);
        EXPECT_EQ(js->precipitationTableA[768 + i], 0u);
        EXPECT_EQ(js->precipitationTableB[i], 0u);
        EXPECT_EQ(js->precipitationTableB[256 + i], 0u);
        EXPECT_EQ(js->precipitationTableB[512 + i], base[512 + i]);
        EXPECT_EQ(js->precipitationTableB[768 + i], 0u);
    }
    // 16-byte aligned blocks for the vector paths that read them.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(js->temperatureTable) % 16, 0u);
}

TEST_F(JetStreamColors, LegendForEachDataTypeBit) {
    struct Case {
        int bit;
        const uint32_t* table;
        int entries;
        // The precipitation legend spans 768 entries, the three coloured rows without the empty
        // fourth.
        float min, max;
    } cases[] = {
        {1, js->windTable, 256, 0, 127},          {2, js->windTable, 256, 0, 127},
        {4, js->temperatureTable, 256, -64, 64},  {8, js->pressureTable, 256, 880, 1080},
        {16, js->precipitationTable, 768, 0, 64}, {256, js->climateTable[0], 256, 0, 31},
    };
    for (const Case& c : cases) {
        const uint32_t* table = nullptr;
        int32_t entries = 0;
        // No expected bound is -1, so a bound the call failed to write shows up as a mismatch.
        float lo = -1, hi = -1;
        ASSERT_EQ(JetStreamLegendImage(js, c.bit, &table, &entries, &lo, &hi), 1) << c.bit;
        EXPECT_EQ(table, c.table) << c.bit;
        EXPECT_EQ(entries, c.entries) << c.bit;
        EXPECT_FLOAT_EQ(lo, c.min) << c.bit;
        EXPECT_FLOAT_EQ(hi, c.max) << c.bit;
    }
    // The climate legend follows the climate type of the layer settings.
    JetStreamLayerSettings s{};
    s.climateDataType = 1;
    JetStreamSetLayerSettings(js, &s);
    const uint32_t* table = nullptr;
    int32_t entries = 0;
    float lo = 0, hi = 0;
    ASSERT_EQ(JetStreamLegendImage(js, 256, &table, &entries, &lo, &hi), 1);
    EXPECT_EQ(table, js->climateTable[1]);
    EXPECT_FLOAT_EQ(hi, 1530.0f);
    // The value 3 combines bits 1 and 2, which have a legend singly but not together.
    for (int bit : {0, 32, 64, 128, 512, 3})
        EXPECT_EQ(JetStreamLegendImage(js, bit, &table, &entries, &lo, &hi), 0) << bit;
}
