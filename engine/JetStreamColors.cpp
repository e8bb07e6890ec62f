// Colour tables of the weather layers: 256-entry RGBA tables built once from short stop lists,
// used as textures by the colour passes, by the wind particles and for the legend strips.
#include <cstring>

#include "engine/JetStreamInternal.h"
#include "engine/SystemUtils.h"

namespace {

// {value, R, G, B, A}, ordered by value.
const float kTemperatureStops[] = {
    -64, 102, 51,  153, 255, -54, 204, 102, 255, 255, -44, 252, 169, 252, 255, -34, 255, 255,
    255, 255, -30, 238, 238, 238, 255, -20, 0,   230, 230, 255, -10, 0,   140, 255, 255, -5,
    0,   119, 216, 255, 0,   0,   98,  178, 255, 3,   0,   127, 116, 255, 6,   0,   154, 77,
    255, 9,   0,   170, 0,   255, 12,  111, 191, 0,   255, 16,  191, 229, 0,   255, 20,  229,
    229, 0,   255, 24,  255, 212, 0,   255, 28,  255, 148, 0,   255, 32,  229, 76,  0,   255,
    36,  204, 16,  0,   255, 43,  84,  0,   0,   255, 64,  0,   0,   0,   255,
};
// The equal white stops at 1011 and 1014 keep that whole band plain white, because interpolating
// between equal colours changes nothing. The table built from this list starts at 880, so entries
// below 980 repeat the first colour.
const float kPressureStops[] = {
    980, 0,   119,  216, 255, 1000, 0,   191,  255, 255, 1011, 255, 255,  255, 255, 1014, 255, 255,
    255, 255, 1016, 200, 150, 100,  255, 1030, 229, 76,  0,    255, 1050, 100, 20,  0,    255,
};
const float kWindStops[] = {
    0,     0,   119, 216, 255, 5.5f, 0,   98, 178, 255, 10.8f, 191, 229, 0,   255,
    17.5f, 229, 76,  0,   255, 50,   100, 20, 0,   255, 100,   200, 0,   200, 255,
};
// Up to 2 the colour stays the same and only alpha climbs, from 0 to 204, so light amounts fade in
// instead of starting with a hard edge.
const float kRainStops[] = {
    0,   0,   191, 255, 0,   0.2f, 0,   191, 255, 51,  0.5f, 0,   191, 255, 102, 1,   0,   191, 255,
    153, 2,   0,   191, 255, 204,  6,   0,   113, 219, 255,  15,  0,   96,  193, 255, 24,  0,   43,
    130, 255, 35,  0,   0,   100,  255, 41,  54,  0,   91,   255, 64,  171, 10,  146, 255,
};
const float kMixedStops[] = {
    0,     255, 255, 172, 0,   0.2f, 255, 255, 160, 51,  0.5f, 255, 254, 150, 102,
    1,     255, 253, 130, 153, 2,    255, 252, 120, 204, 6,    255, 252, 113, 255,
    11,    244, 226, 79,  255, 17,   221, 197, 61,  255, 24,   207, 154, 29,  255,
    27.5f, 181, 126, 0,   255, 37,   87,  3,   3,   255, 64,   215, 33,  29,  255,
};
// Alpha stays 0 up to 0.8 and reaches 255 at 1. Table entries lie about 0.249 apart, so entry 3
// (0.747) is fully transparent and entry 4 (0.996) is already almost opaque.
const float kSnowStops[] = {
    0,  0,   0,   0,   0,   0.5f, 51,  51,  51,  0,   0.8f, 102, 102, 102, 0,
    1,  255, 255, 255, 255, 2,    195, 195, 195, 255, 5,    175, 175, 175, 255,
    10, 155, 155, 155, 255, 15,   135, 135, 135, 255, 19,   100, 100, 100, 255,
    23, 60,  60,  60,  255, 28,   30,  30,  30,  255, 35,   0,   0,   0,   255,
};
const float kPrecipitationDaysStops[] = {
    0,   182, 237, 255, 0,  6,   0,   191, 217, 255, 15,  0,   112,
    217, 255, 24,  0,   43, 131, 255, 30,  183, 7,   106, 255,
};
const float kPrecipitationAmountStops[] = {
    0,   182, 237, 255, 0,  10,  182, 237, 255, 255, 50,  0,   191,  217, 255, 150, 0,   112,
    217, 255, 400, 0,   43, 131, 255, 600, 183, 7,   106, 255, 1500, 50,  0,   0,   255,
};
const float kSunshineStops[] = {
    0, 252, 255, 0,   0,  5,  252, 255, 0,   255, 12, 255, 139,
    2, 255, 18,  224, 57, 61, 255, 24,  163, 7,   36, 255,
};

// Counts floats, not stops: JetStreamRampColor divides by 5 itself. Taking the array by reference
// makes the compiler reject a plain pointer, whose length would be unknown.
template <size_t N>
constexpr int32_t floatCount(const float (&)[N]) {
    return int32_t(N);
}

// The caller owns the table and must release it with AlignedFree. Zero filling matters because
// some precipitation rows are never written and have to read as transparent.
uint32_t* newTable(int32_t rows) {
    auto* t = static_cast<uint32_t*>(AlignedAlloc(size_t(rows) * 256 * 4, 16));
    std::memset(t, 0, size_t(rows) * 256 * 4);
    return t;
}

// Needs a current GL context and leaves no 2D texture bound. GL copies the pixels, so the texture
// does not depend on the table afterwards.
GLuint tableTexture(const uint32_t* table, int32_t rows) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, table);
    // Linear filtering also blends between rows, so a lookup in a four-row table gets one row's
    // pure colour only at that row's centre, (row + 0.5) / 4.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

}  // namespace

// Finds the first stop above the value and blends from the stop before it. The stops must ascend.
// With the temperature stops, -2.5 lies halfway between -5 and 0, giving (0, 108, 197, 255),
// packed as 0xffc56c00.
uint32_t JetStreamRampColor(float value, const float* stops, int32_t count) {
    const int32_t n = count / 5;
    if (n <= 0) return 0;
    // Starting with both ends on the last stop and f at 0 means that a value at or past the last
    // stop, for which the loop finds nothing, takes the last colour unchanged.
    const float* lower = stops + 5 * (n - 1);
    const float* upper = lower;
    float f = 0.0f;
    for (int32_t i = 1; i < n; ++i) {
        // The strict comparison makes a value equal to a stop the lower end of its interval, so f
        // is 0 and the stop's exact colour results.
        if (stops[5 * i] > value) {
            lower = stops + 5 * (i - 1);
            upper = stops + 5 * i;
            f = (value - lower[0]) / (upper[0] - lower[0]);
            // A value below the first stop gives a negative fraction here; clamping it to 0 yields
            // the first colour instead of extrapolating.
            if (f < 0.0f) f = 0.0f;
            if (f > 1.0f) f = 1.0f;
            break;
        }
    }
    uint32_t packed = 0;
    for (int32_t c = 0; c < 4; ++c) {
        // The fraction is cut off, not rounded: 108.5 becomes 108.
        const uint32_t component =
            uint32_t(int32_t(lower[1 + c] + f * (upper[1 + c] - lower[1 + c])));
        // Red goes into the lowest byte, so on a little-endian machine the bytes lie in memory as
        // R, G, B, A, the order tableTexture hands to GL.
        packed |= (component & 0xff) << (8 * c);
    }
    return packed;
}

void JetStreamBuildColorTables(_JetStreamGL* js) {
    // Units per byte step, so the three climate tables span 0 to 31, 0 to 1530 and 0 to 24. Scales
    // and offsets must be set before the fill loop below, which reads them, and the legend derives
    // its range from them too.
    js->climateScale[0] = 31.0f / 255.0f;
    js->climateScale[1] = 6.0f;
    js->climateScale[2] = 24.0f / 255.0f;
    for (int32_t k = 0; k < 3; ++k) {
        js->climateOffset[k] = 0.0f;
        // Relies on the three climate map types having consecutive values; JetStreamSetClimateData
        // turns its index into a slot type through this array.
        js->climateSlotType[k] = JetStreamDataMapTypePrecipitationDays + k;
    }

    js->temperatureTable = newTable(1);
    js->precipitationTable = newTable(4);
    js->precipitationTableA = newTable(4);
    js->precipitationTableB = newTable(4);
    js->pressureTable = newTable(1);
    js->windTable = newTable(1);
    js->whiteTable = newTable(1);
    for (int32_t k = 0; k < 3; ++k) js->climateTable[k] = newTable(1);

    // The order here fixes the table rows: 0 rain, 1 mixed, 2 snow.
    const float* precipitationStops[3] = {kRainStops, kMixedStops, kSnowStops};
    const int32_t precipitationCounts[3] = {floatCount(kRainStops), floatCount(kMixedStops),
                                            floatCount(kSnowStops)};
    // Must stay in the same order as climateScale and climateOffset, since one index k selects
    // from all of them.
    const float* climateStops[3] = {kPrecipitationDaysStops, kPrecipitationAmountStops,
                                    kSunshineStops};
    const int32_t climateCounts[3] = {floatCount(kPrecipitationDaysStops),
                                      floatCount(kPrecipitationAmountStops),
                                      floatCount(kSunshineStops)};
    for (int32_t i = 0; i < 256; ++i) {
        const float fi = float(i);
        // Maps 0..255 onto -64..64, so entry 128 stands for about 0.25.
        js->temperatureTable[i] = JetStreamRampColor(fi * 0.5019608f - 64.0f, kTemperatureStops,
                                                     floatCount(kTemperatureStops));
        // Runs from 0 to about 63.5, just short of the last stops of rain and mixed at 64. Snow
        // ends at 35, so its higher entries all repeat the last colour.
        const float amount = fi * 255.0f * 0.0009765774f;
        // Only three of the four rows are filled; the last keeps its zeros.
        for (int32_t r = 0; r < 3; ++r)
            js->precipitationTable[256 * r + i] =
                JetStreamRampColor(amount, precipitationStops[r], precipitationCounts[r]);
        js->pressureTable[i] = JetStreamRampColor(fi * 255.0f * 0.0030518044f + 880.0f,
                                                  kPressureStops, floatCount(kPressureStops));
        // Entries run from 0 to 127 while the stops end at 100, so entries from 201 on share the
        // last colour.
        js->windTable[i] =
            JetStreamRampColor(fi * 127.0f / 255.0f, kWindStops, floatCount(kWindStops));
        js->whiteTable[i] = 0xffffffffu;
        for (int32_t k = 0; k < 3; ++k)
            js->climateTable[k][i] = JetStreamRampColor(
                js->climateOffset[k] + js->climateScale[k] * fi, climateStops[k], climateCounts[k]);
    }
    // Variant A draws rain and mixed precipitation, variant B snow, each in its own pass.
    std::memcpy(js->precipitationTableA, js->precipitationTable, 2 * 256 * 4);
    // Snow stays in row 2 instead of moving to the top, so the same row coordinate works with
    // either variant. Rows belonging to the other variant remain transparent.
    std::memcpy(js->precipitationTableB + 2 * 256, js->precipitationTable + 2 * 256, 256 * 4);
}

// Call after JetStreamBuildColorTables, with the GL context current. The wind, white and combined
// precipitation tables get no texture here.
void JetStreamCreateColorTextures(_JetStreamGL* js) {
    js->pressureTableTexture = tableTexture(js->pressureTable, 1);
    js->temperatureTableTexture = tableTexture(js->temperatureTable, 1);
    js->precipitationTableTexture[0] = tableTexture(js->precipitationTableA, 4);
    js->precipitationTableTexture[1] = tableTexture(js->precipitationTableB, 4);
    for (int32_t k = 0; k < 3; ++k)
        js->climateTableTexture[k] = tableTexture(js->climateTable[k], 1);
}

void JetStreamDestroyColorTables(_JetStreamGL* js) {
    GLuint textures[] = {js->climateTableTexture[0],       js->climateTableTexture[1],
                         js->climateTableTexture[2],       js->precipitationTableTexture[0],
                         js->precipitationTableTexture[1], js->pressureTableTexture,
                         js->temperatureTableTexture};
    // GL ignores zero names, so a texture field that is still 0 does no harm.
    glDeleteTextures(GLsizei(sizeof textures / sizeof textures[0]), textures);
    uint32_t* tables[] = {js->temperatureTable,    js->precipitationTable, js->precipitationTableA,
                          js->precipitationTableB, js->pressureTable,      js->windTable,
                          js->whiteTable,          js->climateTable[0],    js->climateTable[1],
                          js->climateTable[2]};
    for (uint32_t* t : tables) AlignedFree(t);
}

// The table pointer is lent, not copied: it stays valid until JetStreamDestroyColorTables. The
// result is 1 when the outputs were set.
int32_t JetStreamLegendImage(const _JetStreamGL* js, int32_t bit, const uint32_t** table,
                             int32_t* entryCount, float* minValue, float* maxValue) {
    switch (bit) {
        case 1:
        case 2:
            *table = js->windTable, *entryCount = 256, *minValue = 0, *maxValue = 127;
            return 1;
        case 4:
            *table = js->temperatureTable, *entryCount = 256, *minValue = -64, *maxValue = 64;
            return 1;
        case 8:
            *table = js->pressureTable, *entryCount = 256, *minValue = 880, *maxValue = 1080;
            return 1;
        // The 768 entries are the rain, mixed and snow rows one after another, without the empty
        // fourth row. The value range applies to each row of 256, not to the whole run.
        case 16:
            *table = js->precipitationTable, *entryCount = 768, *minValue = 0, *maxValue = 64;
            return 1;
        case 256: {
            int32_t k = js->settings.climateDataType;
            // An unknown climate type falls back to the first table.
            if (k < 0 || k > 2) k = 0;
            *table = js->climateTable[k];
            *entryCount = 256;
            *minValue = js->climateOffset[k];
            *maxValue = js->climateOffset[k] + js->climateScale[k] * 255.0f;
            return 1;
        }
        // The outputs are left untouched here, so callers must check the result before reading
        // them.
        default:
            return 0;
    }
}
