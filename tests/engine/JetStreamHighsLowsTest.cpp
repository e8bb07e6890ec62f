#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engine/JetStream.h"
#include "engine/JetStreamInternal.h"
#include "tests/engine/JetStreamScene.h"

using namespace jetstreamtest;

namespace {

constexpr int kWidth = 512, kHeight = 256;

// A low of 30 hPa and a high of 25 hPa over a background of 1013 hPa (between the two search
// windows), each centred on a block of 32 x 32 map pixels.
constexpr float kLowLon = -33.75f, kLowLat = 33.75f;
constexpr float kHighLon = 56.25f, kHighLat = -33.75f;

float gaussian(float lon, float lat, float lon0, float lat0, float radius) {
    const float d2 = (lon - lon0) * (lon - lon0) + (lat - lat0) * (lat - lat0);
    return std::exp(-d2 / (radius * radius));
}

std::vector<uint16_t> systems() {
    return wordMap(kWidth, kHeight, [](float lon, float lat) {
        // Pixel centres lie half a pixel off the block corners: shift onto the corner.
        lon -= 0.5f * 360.0f / kWidth;
        lat -= 0.5f * 180.0f / kHeight;
        return pressureWord(1013.0f - 30.0f * gaussian(lon, lat, kLowLon, kLowLat, 15.0f) +
                            25.0f * gaussian(lon, lat, kHighLon, kHighLat, 15.0f));
    });
}

class JetStreamHighsLows : public EngineTest {
protected:
    // A pressure map in step 0, asking for its highs and lows.
    JetStreamWordMap* requested(const std::vector<uint16_t>& pixels) {
        create(descriptor(2, 1));
        JetStreamAcquireMap(js, 5, 0, 0);
        JetStreamSetPressureData(js, kWidth, kHeight, pixels.data(), 0);
        auto* m = static_cast<JetStreamWordMap*>(JetStreamSlotRecord(js, 5, 0, 0));
        EXPECT_EQ(m->loaded, 1);
        m->highsLowsRequested = 1;
        return m;
    }
};

float middle(float a, float b) { return 0.5f * (a + b); }

}  // namespace

// A synthetic low and high are found where they are: every centre of a kind lies within the
// system, and the block that stands for it on its own level is centred on its deepest pixel.
// A 512 x 256 map is searched on levels 14 to 6: blocks of 128 down to 8 pixels.
TEST_F(JetStreamHighsLows, FindsSyntheticCentres) {
    JetStreamWordMap* m = requested(systems());
    JetStreamFindHighsLows(js);
    EXPECT_EQ(m->highsLowsDone, 1);
    EXPECT_EQ(m->highsLowsRequested, 0);
    ASSERT_GT(m->highsLowsCount, 1);
    ASSERT_NE(js->highsLowsPyramid, nullptr);
    EXPECT_EQ(js->highsLowsPyramid->levelCount, 18);
    bool exactLow = false, exactHigh = false;
    std::set<float> widths;
    int lows = 0;
    for (int i = 0; i < m->highsLowsCount; ++i) {
        const JetStreamPressureCentre& c = m->highsLows[i];
        const bool low = c.kind == 1;
        lows += low;
        if (i > 0 && low) {
            EXPECT_EQ(m->highsLows[i - 1].kind, 1) << "lows come first";
        }
        const float lon = middle(c.west, c.east), lat = middle(c.south, c.north);
        const float lon0 = low ? kLowLon : kHighLon, lat0 = low ? kLowLat : kHighLat;
        EXPECT_LT(std::hypot(lon - lon0, lat - lat0), 15.0f) << c.kind << " " << lon << " " << lat;
        const bool exact = std::fabs(lon - lon0) < 1.0f && std::fabs(lat - lat0) < 1.0f;
        (low ? exactLow : exactHigh) |= exact;
        widths.insert(c.east - c.west);
        EXPECT_FLOAT_EQ(c.east - c.west, c.north - c.south) << "square blocks";
    }
    EXPECT_GT(lows, 0);
    EXPECT_LT(lows, m->highsLowsCount);
    EXPECT_TRUE(exactLow);
    EXPECT_TRUE(exactHigh);
    for (float w : widths) {
        const float pixels = w / 360.0f * kWidth;
        EXPECT_TRUE(pixels == 8 || pixels == 16 || pixels == 32 || pixels == 64 || pixels == 128)
            << pixels;
    }
    EXPECT_TRUE(widths.count(32.0f / kWidth * 360.0f));
    EXPECT_EQ(js->jobFlag.load(), 0);
    EXPECT_EQ(js->slotLock.load(), 0);

    // Searched once per request: the next job finds no work.
    const int count = m->highsLowsCount;
    JetStreamFindHighsLows(js);
    EXPECT_EQ(m->highsLowsCount, count);
}

// No sample inside either window: no centres, and the request is answered all the same. A map
// nobody asked about is not searched.
TEST_F(JetStreamHighsLows, NothingInTheWindowsStillDone) {
    std::vector<uint16_t> calm(size_t(kWidth) * kHeight, pressureWord(1013.0f));
    JetStreamWordMap* m = requested(calm);
    JetStreamFindHighsLows(js);
    EXPECT_EQ(m->highsLowsDone, 1);
    EXPECT_EQ(m->highsLowsRequested, 0);
    EXPECT_EQ(m->highsLowsCount, 0);

    m = requested(systems());
    m->highsLowsRequested = 0;
    JetStreamFindHighsLows(js);
    EXPECT_EQ(m->highsLowsDone, 0);
    EXPECT_EQ(m->highsLowsCount, 0);
    EXPECT_EQ(js->highsLowsPyramid, nullptr);
}

// Along a row only inner samples can stand out: an extreme in the first or last column of a
// level is never a candidate, one next to it is.
TEST(JetStreamHighsLowsSearch, EdgeSamplesAreNeverCandidates) {
    const JetStreamSearchDescriptor lows = {1, 655.35f, 0.0f, 43253.1f, -1, 0};  // level 0
    const JetStreamSearchDescriptor highs = {2, 655.35f, 43908.45f, 70000.0f, -1, 0};
    struct Case {
        int column;
        bool high;
        int expected;
    } cases[] = {{0, false, 0}, {7, false, 0}, {1, false, 1}, {6, false, 1},
                 {0, true, 0},  {7, true, 0},  {3, true, 1}};
    for (const Case& c : cases) {
        std::vector<uint16_t> map(8 * 4, pressureWord(1013.0f));
        map[8 + size_t(c.column)] = pressureWord(c.high ? 1030.0f : 990.0f);
        JetStreamPyramid* p = JetStreamPyramidCreate(8 * 4 * 2, 2);
        ASSERT_NE(p, nullptr);
        JetStreamCandidate* list;
        int count;
        JetStreamFindExtrema(p, map.data(), 8, c.high ? &highs : &lows, &list, &count);
        EXPECT_EQ(count, c.expected) << c.column << " " << c.high;
        if (count == 1) {
            EXPECT_EQ(list->kind, c.high ? 2 : 1);
            EXPECT_EQ(list->x0, c.column);
            EXPECT_EQ(list->x1, c.column);
            EXPECT_EQ(list->y0, 1);
            JetStreamPressureCentre centre;
            JetStreamLocateExtreme(map.data(), 8, 4, list, &centre);
            EXPECT_FLOAT_EQ(centre.west, (c.column - 0.5f) * 45.0f - 180.0f);
            EXPECT_FLOAT_EQ(centre.east, centre.west + 45.0f);
            EXPECT_FLOAT_EQ(centre.south, 0.5f * 45.0f - 90.0f);
            EXPECT_EQ(centre.kind, c.high ? 2 : 1);
        }
        JetStreamPyramidDestroy(p);
    }
}

// A map that runs out of rows long before columns is scanned on the levels it really has,
// never past them.
TEST(JetStreamHighsLowsSearch, WideMapStaysInsideItsLevels) {
    const int w = 2048, h = 2;
    std::vector<uint16_t> map(size_t(w) * h, pressureWord(1013.0f));
    for (int x = 960; x < 992; ++x) map[size_t(x)] = map[size_t(w + x)] = pressureWord(990.0f);
    JetStreamPyramid* p = JetStreamPyramidCreate(w * h * 2, 2);
    const JetStreamSearchDescriptor lows = {1, 655.35f, 0.0f, 43253.1f, 6, 14};
    JetStreamCandidate* list;
    int count;
    JetStreamFindExtrema(p, map.data(), w, &lows, &list, &count);
    ASSERT_GT(count, 0);
    for (const JetStreamCandidate* c = list; c; c = c->next) {
        EXPECT_LE(c->x0, 960);
        EXPECT_GE(c->x1, 991);
        EXPECT_LT(c->x1, w);
        EXPECT_LT(c->y1, h);
    }
    JetStreamPyramidDestroy(p);
}

// The search runs without the slot lock: while it works, the main thread's input functions go
// on. Centres of pixels the record no longer holds are dropped, the request stays, and the new
// pixels are searched by the next job. New pixels also drop the centres of the old ones.
TEST_F(JetStreamHighsLows, SearchRunsOutsideTheSlotLock) {
    JetStreamWordMap* m = requested(systems());
    JetStreamHighsLowsWork work;
    ASSERT_EQ(JetStreamHighsLowsBegin(js, &work), 1);
    EXPECT_EQ(js->slotLock.load(), 0);
    const std::vector<uint16_t> calm(size_t(kWidth) * kHeight, pressureWord(1013.0f));
    JetStreamSetPressureData(js, kWidth, kHeight, calm.data(), 0);  // the main thread goes on
    JetStreamHighsLowsSearch(js, &work);
    EXPECT_GT(work.count, 0);
    JetStreamHighsLowsFinish(js, &work);
    EXPECT_EQ(m->highsLowsCount, 0);
    EXPECT_EQ(m->highsLowsDone, 0);
    EXPECT_EQ(m->highsLowsRequested, 1);
    JetStreamFindHighsLows(js);
    EXPECT_EQ(m->highsLowsDone, 1);
    EXPECT_EQ(m->highsLowsCount, 0);

    // Centres found, then new pixels arrive: the centres go, the next request searches again.
    const auto again = systems();
    m->highsLowsRequested = 1;
    m->highsLowsDone = 0;
    JetStreamSetPressureData(js, kWidth, kHeight, again.data(), 0);
    JetStreamFindHighsLows(js);
    ASSERT_GT(m->highsLowsCount, 0);
    m->highsLowsRequested = 1;
    JetStreamSetPressureData(js, kWidth, kHeight, calm.data(), 0);
    EXPECT_EQ(m->highsLowsCount, 0);
    EXPECT_EQ(m->highsLows, nullptr);
    EXPECT_EQ(m->highsLowsDone, 0);
    EXPECT_EQ(m->highsLowsRequested, 1);

    // With the lock taken the job gives up at once and leaves both flags as they were.
    ASSERT_TRUE(JetStreamTryFlag(&js->slotLock));
    JetStreamFindHighsLows(js);
    EXPECT_EQ(m->highsLowsDone, 0);
    EXPECT_EQ(js->jobFlag.load(), 0);
    EXPECT_EQ(js->slotLock.load(), 1);
    JetStreamReleaseFlag(&js->slotLock);
}
