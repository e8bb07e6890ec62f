#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/JetStream.h"
#include "engine/JetStreamInternal.h"
#include "engine/SphereTileCulling.h"
#include "engine/SphereView.h"
#include "tests/engine/JetStreamScene.h"

using namespace jetstreamtest;

namespace {

// An engine with cloud layers at levels 0, 1, 2 and a tile culling of four levels (the
// finest 16 x 8 tiles), ready to place billboards into the slot records.
class JetStreamClouds : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SphereTileCullingCreate(&culling, 4);
    }
    void TearDown() override {
        EngineTest::TearDown();
        SphereTileCullingDestroy(&culling);
    }

    void make(int steps = 8, int particles = 25000) {
        JetStreamDescriptor d = descriptor(steps, 3, 256);
        d.cloudLevelIndex[0] = 0, d.cloudLevelIndex[1] = 1, d.cloudLevelIndex[2] = 2;
        d.numCloudParticlesMax = particles;
        create(d);
        JetStreamCloudsInit(js, &culling);
        JetStreamCloudReset(js);
    }

    // The visible tiles as a flat view of the whole map at `numTilesY` rows would list them.
    void wholeMapTiles(int numTilesY) {
        JetStreamVisibleTiles& t = js->clouds.state.currentTiles;
        t.render3DContent = 0;
        t.numTilesX = 2 * numTilesY;
        t.numTilesY = numTilesY;
        t.count = 0;
        ASSERT_LE(2 * numTilesY * numTilesY, t.capacity);
        for (int r = 0; r < numTilesY; ++r)
            for (int u = 0; u < 2 * numTilesY; ++u) {
                t.tiles[2 * t.count] = float(u) / float(t.numTilesX);
                t.tiles[2 * t.count + 1] = float(r) / float(numTilesY);
                ++t.count;
            }
    }

    // Cloud cover and cloud-layer field of (layer, time slot k = step) as delivered maps.
    void cloudMaps(int layer, int step, int w, int h, const std::vector<uint8_t>& cover,
                   const std::vector<uint8_t>& field) {
        JetStreamAcquireMap(js, 6, layer, step);
        JetStreamAcquireMap(js, 3, layer, step);
        JetStreamSetCloudSimData(js, w, h, cover.data(), step, layer);
        JetStreamSetCloudLayerData(js, w, h, field.data(), step, layer);
        JetStreamCloudMaps& m = js->boundClouds[layer][step];
        m.sim = static_cast<JetStreamCloudSimMap*>(JetStreamSlotRecord(js, 6, layer, step));
        m.layer = static_cast<JetStreamMipMap*>(JetStreamSlotRecord(js, 3, layer, step));
    }

    // Uniform wind (m/s) for a layer at a time slot.
    void wind(int layer, int slot, int speed) {
        JetStreamAcquireMap(js, 1, layer, slot);
        std::vector<uint8_t> px(16 * 8, uint8_t(128 + speed));
        JetStreamSetWindData(js, 16, 8, px.data(), px.data(), slot, layer);
        auto* m = static_cast<JetStreamVectorMap*>(JetStreamSlotRecord(js, 1, layer, slot));
        // The stored map makes its first pixel calm; keep the field uniform.
        m->uPixels[0] = m->vPixels[0] = uint8_t(128 + speed);
        js->boundClouds[layer][slot].wind = m;
    }

    JetStreamCloudSlotLayer* place(int layer, int slot, int step) {
        JetStreamCloudSlotLayer* R = JetStreamCloudSlotRecord(js, step, layer);
        JetStreamCloudPlace(js, &flatView, R, layer, slot);
        return R;
    }

    // Billboards of a record that are not padding.
    static int realBillboards(const JetStreamCloudSlotLayer* R) {
        int n = 0;
        for (int i = 0; i < R->count; ++i) n += R->backX[i] >= 0.0f;
        return n;
    }

    SphereTileCullingInfo culling{};
    SphereView flatView = makeView(64, 1.0f, 0.0f, 0.0f, 0.0f);
    SphereView globeView = makeView(64, 1.0f, 1.0f, 0.0f, 0.0f);
};

std::vector<uint8_t> filled(int w, int h, uint8_t v) {
    return std::vector<uint8_t>(size_t(w) * size_t(h), v);
}

}  // namespace

TEST(JetStreamCloudBudget, SixthRoundedUpToFour) {
    struct Case {
        int particles, wide, expected;
    } cases[] = {
        {25000, 1, 4168},  {25000, 0, 4168},  {100000, 1, 16668}, {100000, 0, 16384},
        {98304, 0, 16384}, {98328, 0, 16384}, {24, 1, 4},         {6, 1, 4},
        {5, 1, 0},         {0, 1, 0},         {-6, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JetStreamCloudBudget(c.particles, c.wide), c.expected) << c.particles;
}

// Reference values of the placement noise, including arguments whose products pass 32 bits.
TEST(JetStreamCloudNoise, ReferenceValues) {
    struct Case {
        uint32_t n;
        double expected;
    } cases[] = {
        {0, -0.2817909838631749},         {1, -0.2263730512931943},
        {2, 0.29363288078457117},         {57, 0.20434398483484983},
        {1000, 0.9561058087274432},       {46341, 0.11453946214169264},
        {123456789, 0.16682599764317274}, {4294967295u, 0.9001262886449695},
    };
    for (const Case& c : cases) EXPECT_NEAR(JetStreamCloudNoise(c.n), c.expected, 1e-6) << c.n;
}

TEST(JetStreamFlash, FactorOfTheFrameTime) {
    struct Case {
        float frameSeconds, factor;
    } cases[] = {
        {0.0f, 0.9f},  {0.016f, 0.9f}, {0.0329f, 0.9f}, {0.0415f, 0.65f},
        {0.05f, 0.4f}, {0.051f, 0.4f}, {0.5f, 0.4f},    {10.0f, 0.4f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(JetStreamFlashFactor(c.frameSeconds), c.factor, 1e-5f) << c.frameSeconds;
    // The level: flash factor x (cos(1000 t) / 2 + 1/2)^0.2 x 1.5 + 0.1.
    const float peak = 2.0f * 3.14159265f / 1000.0f, trough = 3.14159265f / 1000.0f;
    EXPECT_NEAR(JetStreamFlashLevel(0.016f, peak), 0.9f * 1.5f + 0.1f, 1e-4f);
    EXPECT_NEAR(JetStreamFlashLevel(0.1f, peak), 0.4f * 1.5f + 0.1f, 1e-4f);
    EXPECT_NEAR(JetStreamFlashLevel(0.1f, trough), 0.1f, 0.02f);
}

TEST_F(JetStreamClouds, BudgetAndIndexWidthAtCreation) {
    make(8, 25000);
    EXPECT_EQ(js->clouds.cloudCount, 4168);
    EXPECT_EQ(js->clouds.cloudVertexCount, 4 * 4168);
    EXPECT_EQ(js->clouds.cloudIndexCount, 6 * 4168);
    EXPECT_EQ(js->clouds.indexType, GLenum(GL_UNSIGNED_SHORT));
    make(8, 100000);
    EXPECT_EQ(js->clouds.cloudCount, 16668);
    EXPECT_EQ(js->clouds.indexType, GLenum(GL_UNSIGNED_INT));
}

// A 16 x 8 map seen as two tiles of one row starts at its 2 x 1 level; cells split while the
// layer field reaches 255 >> level and stop at level 0; a cover of 9 or less places nothing.
TEST_F(JetStreamClouds, PlacementThroughTheChain) {
    make();
    struct Case {
        const char* name;
        uint8_t cover, field;
        int tilesY, billboards;
    } cases[] = {
        {"cover 9 never", 9, 255, 1, 0},
        {"cover 10, no split", 10, 0, 1, 2},
        {"split to level 1", 10, 100, 1, 32},   // 31 and 63 pass, 127 not
        {"split to level 0", 10, 255, 1, 128},  // every cell of 16 x 8, none below
        {"start at level 0", 10, 255, 8, 128},  // one cell a tile, never split
        {"start at level 0, cover 9", 9, 255, 8, 0},
    };
    for (const Case& c : cases) {
        cloudMaps(0, 0, 16, 8, filled(16, 8, c.cover), filled(16, 8, c.field));
        wholeMapTiles(c.tilesY);
        const JetStreamCloudSlotLayer* R = place(0, 0, 0);
        EXPECT_EQ(realBillboards(R), c.billboards) << c.name;
        EXPECT_EQ(R->count % 4, 0) << c.name;
        EXPECT_GE(R->count, c.billboards) << c.name;
        EXPECT_LT(R->count, c.billboards + 4) << c.name;
    }
}

// Where the cover alternates between 9 and 10 at full resolution, billboards stand only on the
// cells of 10, each inside its cell, sized 3 cells plus its jitter.
TEST_F(JetStreamClouds, OnlyCoverAboveNinePlaces) {
    make();
    std::vector<uint8_t> cover(16 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) cover[size_t(y) * 16 + size_t(x)] = (x + y) % 2 ? 10 : 9;
    cloudMaps(0, 0, 16, 8, cover, filled(16, 8, 255));
    wholeMapTiles(1);
    const JetStreamCloudSlotLayer* R = place(0, 0, 0);
    ASSERT_EQ(realBillboards(R), 64);
    for (int i = 0; i < 64; ++i) {
        const int x = std::min(int(R->backX[i] * 16.0f), 15), y = std::min(int(R->backY[i] * 8), 7);
        EXPECT_EQ((x + y) % 2, 1) << i;
        // Vertex 0's corner offset y is k x size; size = 3/16 + the x jitter (at most 1/32).
        const float ks = R->vertexData[size_t(i) * 24 + 1];
        EXPECT_NEAR(ks / 0.707107f, 3.0f / 16.0f, 1.0f / 32.0f + 1e-6f) << i;
    }
}

// Counts are padded to a multiple of 4 with billboards of size 0 at (-1, -1); the ahead copy
// starts as the placed positions.
TEST_F(JetStreamClouds, PaddingIsOffScreen) {
    make();
    std::vector<uint8_t> cover(16 * 8, 0);
    for (int x = 0; x < 5; ++x) cover[size_t(3) * 16 + size_t(x)] = 200;
    cloudMaps(0, 0, 16, 8, cover, filled(16, 8, 255));
    wholeMapTiles(1);
    const JetStreamCloudSlotLayer* R = place(0, 0, 0);
    ASSERT_EQ(R->count, 8);
    EXPECT_EQ(realBillboards(R), 5);
    for (int i = 5; i < 8; ++i) {
        EXPECT_EQ(R->backX[i], -1.0f);
        EXPECT_EQ(R->backY[i], -1.0f);
        for (int v = 0; v < 4; ++v) {
            const float* corner = R->vertexData + size_t(i) * 24 + size_t(v) * 6;
            EXPECT_EQ(corner[0], 0.0f);
            EXPECT_EQ(corner[1], 0.0f);
        }
    }
    EXPECT_EQ(std::memcmp(R->aheadX, R->backX, 8 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(R->aheadY, R->backY, 8 * sizeof(float)), 0);
    // Four corners of a placed billboard: offsets (+-a k s, +-k s), map coordinates around the
    // centre, the same thunderstorm value on each.
    const float* v = R->vertexData;
    const float ks = v[1], cx = R->backX[0], cy = R->backY[0];
    const float expected[24] = {flatView.aspectRatio * ks,  ks,  0, 0, cx + ks / 2, cy + ks,
                                flatView.aspectRatio * ks,  -ks, 1, 0, cx + ks / 2, cy - ks,
                                -flatView.aspectRatio * ks, ks,  0, 1, cx - ks / 2, cy + ks,
                                -flatView.aspectRatio * ks, -ks, 1, 1, cx - ks / 2, cy - ks};
    for (int k = 0; k < 24; ++k) EXPECT_FLOAT_EQ(v[k], expected[k]) << k;
}

// However dense the field, a small budget is never exceeded.
TEST_F(JetStreamClouds, SubdivisionKeepsToTheBudget) {
    make(8, 120);  // 20 billboards
    ASSERT_EQ(js->clouds.cloudCount, 20);
    cloudMaps(0, 0, 16, 8, filled(16, 8, 255), filled(16, 8, 255));
    wholeMapTiles(1);
    const JetStreamCloudSlotLayer* R = place(0, 0, 0);
    EXPECT_LE(R->count, 20);
    EXPECT_GE(realBillboards(R), 14);
}

// The thunderstorm value of a billboard: its index AND 255 over 65535 plus the field's byte
// under its centre over 255, on all four vertices; only the low layer has one.
TEST_F(JetStreamClouds, ThunderstormValues) {
    make();
    cloudMaps(0, 0, 16, 8, filled(16, 8, 200), filled(16, 8, 255));
    cloudMaps(1, 0, 16, 8, filled(16, 8, 200), filled(16, 8, 255));
    JetStreamAcquireMap(js, 8, 0, 0);
    std::vector<uint8_t> tsp(4 * 2, 0);
    tsp[1] = 51;  // column 1 of 4, row 0: longitudes 90 W to 0, the southern half
    JetStreamSetTSPData(js, 4, 2, tsp.data(), 0);
    js->boundThunderstorm[0] = static_cast<JetStreamByteMap*>(JetStreamSlotRecord(js, 8, 0, 0));
    wholeMapTiles(1);
    const JetStreamCloudSlotLayer* R = place(0, 0, 0);
    ASSERT_EQ(realBillboards(R), 128);
    int storms = 0;
    for (int i = 0; i < 128; ++i) {
        const bool storm = R->backX[i] >= 0.25f && R->backX[i] < 0.5f && R->backY[i] < 0.5f;
        storms += storm;
        const float value = float(i) / 65535.0f + (storm ? 0.2f : 0.0f);
        for (int v = 0; v < 4; ++v) EXPECT_FLOAT_EQ(R->tspData[i * 4 + v], value) << i;
    }
    EXPECT_EQ(storms, 16);
    EXPECT_EQ(place(1, 0, 0)->tspData, nullptr);
}

// Ten frames of pre-advection carry the ahead copy one time step forward: ten steps of 0.1
// with the wind mixed from the step's own to the next's; the back copy of the next step the
// same way back. Then they stop.
TEST_F(JetStreamClouds, PreAdvectionTakesTenFrames) {
    make();
    cloudMaps(0, 0, 16, 8, filled(16, 8, 200), filled(16, 8, 0));
    wind(0, 0, 10);
    wind(0, 1, 20);
    wholeMapTiles(1);
    JetStreamCloudSlotLayer* R = place(0, 0, 0);
    R->built = 1;
    ASSERT_EQ(R->count, 4);
    const std::vector<float> x0(R->backX, R->backX + 4), y0(R->backY, R->backY + 4);

    std::vector<float> x = x0, y = y0;
    float progress = -1.0f;
    for (int n = 0; n < 10; ++n) {
        JetStreamCloudAdvect(js, &globeView, 0.1f, 1, 0, progress + 1.0f, 0, x.data(), y.data(), 4);
        progress += 0.1f;
    }
    for (int frame = 0; frame < 12; ++frame) {
        EXPECT_EQ(R->aheadDone, frame >= 10 ? 1 : 0) << frame;
        JetStreamCloudPreAdvectAhead(js, &globeView, R, 0);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(R->aheadX[i], x[i]) << i;
        EXPECT_EQ(R->aheadY[i], y[i]) << i;
    }
    // Low clouds move at 0.004 x speed x 0.02 a step; the mixes 0, 0.1 .. 0.9 weigh the next
    // step's wind 4.5 times: north by 0.004 x (10 x 10 + 4.5 x 10) x 0.02.
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(R->aheadY[i] - y0[i], 0.0116f, 1e-5f) << i;
    // The back copy: mixes 1 .. 0.1 weigh the next step 5.5 times, southward.
    for (int frame = 0; frame < 12; ++frame) JetStreamCloudPreAdvectBack(js, &globeView, R, 0);
    EXPECT_EQ(R->backDone, 1);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(R->backY[i] - y0[i], -0.0124f, 1e-5f) << i;
    // On the globe x moves by u / cos(latitude) for the same distance.
    const float c = std::cos((y0[0] - 0.5f) * 3.14159f);
    EXPECT_NEAR((R->aheadX[0] - x0[0]) * c, 0.0116f, 2e-4f);
}

// On the flat map a cloud keeps its speed: the stretch of x by latitude is taken out again.
TEST_F(JetStreamClouds, FlatMapKeepsTheSpeed) {
    make();
    wind(0, 0, 50);
    wind(0, 1, 50);
    float x[4] = {0.5f, 0.5f, 0.5f, 0.5f}, y[4] = {0.5f, 0.8f, 0.9f, 0.95f};
    JetStreamCloudAdvect(js, &flatView, 1.0f, 1, 0, 0.5f, 0, x, y, 4);
    const float step = 0.004f * 50.0f * 0.2f;
    for (int i = 0; i < 4; ++i) {
        const float dx = x[i] - 0.5f, dy = y[i] - (i == 0   ? 0.5f
                                                   : i == 1 ? 0.8f
                                                   : i == 2 ? 0.9f
                                                            : 0.95f);
        EXPECT_NEAR(std::hypot(dx, dy), step * std::sqrt(2.0f), 1e-4f) << i;
    }
}

// Driving the per-frame step over a real culling record.
class JetStreamCloudFrames : public JetStreamClouds {
protected:
    void update(float time) {
        SphereTileCulling(&culling, &globeView, 256, 0.0f);
        JetStreamCloudsUpdate(js, time, 1.0f / 30.0f, &globeView, &culling);
    }
    static void expectHeader(const JetStreamCloudSet& s, int valid, int slot, int direction,
                             const char* name) {
        EXPECT_EQ(s.valid, valid) << name;
        EXPECT_EQ(s.slot, slot) << name;
        EXPECT_EQ(s.direction, direction) << name;
    }
};

// A jump of more than one step restarts both shown sets at the new step and the one after it;
// the step change of the same frame then finds the step unchanged and swaps nothing.
TEST_F(JetStreamCloudFrames, JumpRestartsTheShownSets) {
    struct Case {
        int steps, to, toSlot;
    } cases[] = {{8, 6, 7}, {7, 6, 0}};
    for (const Case& c : cases) {
        make(c.steps);
        JetStreamCloudState& st = js->clouds.state;
        update(3.0f);
        ASSERT_EQ(st.timeIndex, 3);
        expectHeader(st.nextFrom, 1, 3, 1, "next from");
        expectHeader(st.nextTo, 1, 4, 0, "next to");
        update(6.0f);
        EXPECT_EQ(st.timeIndex, 6);
        expectHeader(st.shownFrom, 1, 6, 1, "shown from");
        expectHeader(st.shownTo, 1, c.toSlot, 0, "shown to");
        EXPECT_EQ(st.shownFrom.dirty, 1);
        EXPECT_EQ(st.shownTo.dirty, 1);
        for (const JetStreamCloudSetLayer& l : st.shownFrom.layers) EXPECT_EQ(l.timePosition, 7.0f);
        // The pair being prepared for the view follows the jump too.
        expectHeader(st.nextFrom, 1, 6, 1, "next from after the jump");
        expectHeader(st.nextTo, 1, c.toSlot, 0, "next to after the jump");
    }
}

// One step forward: the set of the step after becomes the one before, and the other is
// refilled with the step after the new one; one step back the other way round.
TEST_F(JetStreamCloudFrames, StepChangeSwapsAndRefills) {
    make();
    JetStreamCloudState& st = js->clouds.state;
    update(3.0f);
    st.shownFrom.valid = st.shownTo.valid = 1;
    st.shownFrom.dirty = st.shownTo.dirty = 0;
    st.shownFrom.slot = 3, st.shownTo.slot = 4;
    st.shownTo.layers[0].alpha = 0.5f;
    update(4.0f);
    expectHeader(st.shownFrom, 1, 4, 0, "forward: from");
    EXPECT_EQ(st.shownFrom.dirty, 0);
    EXPECT_EQ(st.shownFrom.layers[0].alpha, 0.5f);
    expectHeader(st.shownTo, 1, 5, 0, "forward: to");
    EXPECT_EQ(st.shownTo.dirty, 1);
    EXPECT_EQ(st.shownTo.layers[0].timePosition, 4.0f);

    update(3.5f);
    expectHeader(st.shownFrom, 1, 3, 1, "back: from");
    EXPECT_EQ(st.shownFrom.dirty, 1);
    EXPECT_EQ(st.shownFrom.layers[0].timePosition, 4.0f);
    expectHeader(st.shownTo, 1, 4, 0, "back: to");
    EXPECT_FLOAT_EQ(st.timeFraction, 0.5f);
}

// Past the last step the clouds stay on it: no slot beyond the store, no blend toward a step
// that does not exist.
TEST_F(JetStreamCloudFrames, TimeBeyondTheLastStep) {
    make(4);
    JetStreamCloudState& st = js->clouds.state;
    update(20.5f);
    EXPECT_EQ(st.timeIndex, 3);
    EXPECT_EQ(st.timeFraction, 0.0f);
    EXPECT_EQ(st.nextFrom.slot, 3);
    EXPECT_EQ(st.nextTo.slot, 0);
    update(-3.0f);
    EXPECT_EQ(st.timeIndex, 0);
    EXPECT_EQ(st.timeFraction, 0.0f);
}

// At the last step the second time slot repeats it: the record of the step after the wrap is
// built from that step's own maps (the third slot), never from the last step's.
TEST_F(JetStreamCloudFrames, LastStepBuildsTheWrappedStepFromItsOwnMaps) {
    make(4);
    js->settings.cloud = 1;
    js->cloudsActive = js->windOrCloudsActive = 1;
    MapSource maps;
    maps.width = 16, maps.height = 8;
    // Cloud over the western hemisphere at step 0, the eastern one at the others.
    maps.cloud = [](int step, int) {
        return Field([step](float lon, float) { return (lon < 0) == (step == 0) ? 200.0f : 0.0f; });
    };
    maps.wind = [](int, int) { return Field([](float, float) { return 5.0f; }); };
    for (int n = 0; n < 4; ++n) {
        JetStreamBindMaps(js, 0.0f, 3.0f);
        maps.serve(js);
    }
    JetStreamBindMaps(js, 0.0f, 3.0f);
    for (int n = 0; n < 3; ++n) update(3.0f);
    const JetStreamCloudSlotLayer* last = JetStreamCloudSlotRecord(js, 3, 0);
    const JetStreamCloudSlotLayer* wrapped = JetStreamCloudSlotRecord(js, 0, 0);
    ASSERT_TRUE(last->built && wrapped->built);
    EXPECT_FALSE(JetStreamCloudSlotRecord(js, 1, 0)->built);
    ASSERT_GT(realBillboards(wrapped), 0);
    for (int i = 0; i < wrapped->count; ++i) {
        if (wrapped->backX[i] >= 0.0f) {
            EXPECT_LT(wrapped->backX[i], 0.5f) << i;
        }
    }
    for (int i = 0; i < last->count; ++i) {
        if (last->backX[i] >= 0.0f) {
            EXPECT_GT(last->backX[i], 0.5f) << i;
        }
    }
}

// The sets of a new view fade in while the shown ones fade out, and replace them once every
// layer of both is filled and opaque.
TEST_F(JetStreamCloudFrames, NewViewCrossFadesIn) {
    make();
    JetStreamCloudState& st = js->clouds.state;
    update(3.0f);
    st.shownFrom.valid = 1;
    st.shownFrom.slot = 3;
    for (int l = 0; l < 3; ++l) {
        st.shownFrom.layers[l].alpha = 1.0f;
        st.nextFrom.layers[l].filled = st.nextTo.layers[l].filled = 1;
        st.nextFrom.layers[l].alpha = st.nextTo.layers[l].alpha = 0.25f;
    }
    JetStreamCloudSwapSets(js);
    EXPECT_FLOAT_EQ(st.shownFrom.layers[0].alpha, 0.75f);
    EXPECT_EQ(st.nextFrom.valid, 1);
    for (int l = 0; l < 3; ++l) st.nextFrom.layers[l].alpha = st.nextTo.layers[l].alpha = 1.0f;
    const GLuint buffer = st.nextFrom.layers[0].positionBuffer;
    JetStreamCloudSwapSets(js);
    EXPECT_EQ(st.shownFrom.layers[0].positionBuffer, buffer);
    EXPECT_EQ(st.shownFrom.slot, 3);
    EXPECT_EQ(st.nextFrom.valid, 0);
    EXPECT_EQ(st.nextFrom.layers[0].filled, 0);
}

// The highest quality class has more billboards than 16-bit indices reach: billboards past
// 16384 must still draw their own vertices. Here only those are visible (the ones before are
// padding), a large disc in the middle of the map.
TEST_F(JetStreamClouds, HighestQualityDrawsWithoutIndexWrap) {
    make(8, 100000);
    JetStreamCloudSystem& c = js->clouds;
    ASSERT_EQ(c.cloudCount, 16668);
    JetStreamRebuildRenderTargets(js, 64, 64);
    cloudMaps(0, 0, 16, 8, filled(16, 8, 255), filled(16, 8, 0));
    js->settings.cloudLow = 1;

    JetStreamCloudSetLayer& sl = c.state.shownFrom.layers[0];
    const int n = c.cloudCount, first = 16384;
    std::vector<float> vertices(size_t(n) * 24, 0.0f);
    const float ks = 0.2f, ox = flatView.aspectRatio * ks;
    for (int i = 0; i < n; ++i) {
        const bool shown = i >= first;
        sl.positionX[i] = sl.positionY[i] = shown ? 0.5f : -1.0f;
        for (int k = 0; k < 4; ++k) {
            const float sx = (k & 2) ? -1.0f : 1.0f, sy = (k & 1) ? -1.0f : 1.0f;
            const float corner[6] = {shown ? sx * ox : 0.0f,
                                     shown ? sy * ks : 0.0f,
                                     float(k & 1),
                                     float(k >> 1),
                                     0.5f,
                                     0.5f};
            std::memcpy(vertices.data() + size_t(i) * 24 + size_t(k) * 6, corner, sizeof corner);
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, sl.attributeBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * sizeof(float)),
                    vertices.data());
    sl.count = n;
    sl.filled = 1;
    sl.alpha = 1.0f;
    JetStreamCloudUpload(&sl);

    JetStreamCloudsDraw(js, 1.0f / 30.0f, &flatView);
    const RenderTarget& t = js->targets[JetStreamH0];
    ASSERT_EQ(t.width, 32);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    std::vector<uint8_t> px(32 * 32 * 4);
    glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Red (the low layer) full in the middle, nothing in the corner, no other channel.
    const uint8_t* centre = px.data() + (16 * 32 + 16) * 4;
    EXPECT_GT(centre[0], 240);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(px[0], 0);
}
