#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "engine/JetStream.h"
#include "engine/JetStreamInternal.h"
#include "engine/SystemUtils.h"
#include "tests/engine/JetStreamScene.h"
#include "tests/support/GlContext.h"

using namespace jetstreamtest;

namespace {

using JetStreamFrame = EngineTest;

}  // namespace

TEST_F(JetStreamFrame, StepIndicesAndFractions) {
    JetStreamDescriptor d = descriptor(4, 3);
    create(d);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float height, time;
        int clouds;
        JetStreamIndices expected;
        float levelFraction, timeFraction;
    } cases[] = {
        {2.0f, 0.0f, 0, {2, 2, 0, 0}, 0.0f, 0.0f},    // the last level: one level, no fraction
        {1.5f, 0.0f, 0, {1, 2, 0, 0}, 0.5f, 0.0f},    // between levels 1 and 2
        {0.0f, 1.0f, 0, {0, 0, 1, 1}, 0.0f, 0.0f},    // on a step: bound twice
        {0.0f, 1.0f, 1, {0, 0, 1, 2}, 0.0f, 0.0f},    // ... unless clouds want the next one
        {0.0f, 2.25f, 0, {0, 0, 2, 3}, 0.0f, 0.25f},  // between steps
        {0.0f, 3.0f, 1, {0, 0, 3, 3}, 0.0f, 0.0f},    // the last step has no next
        {9.0f, 77.0f, 0, {2, 2, 3, 3}, 0.0f, 0.0f},   // past the end
        {-0.5f, -2.0f, 0, {0, 0, 0, 0}, 0.0f, 0.0f},  // before the start
        {nan, nan, 0, {0, 0, 0, 0}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        js->cloudsActive = c.clouds;
        const JetStreamIndices i = JetStreamStepIndices(js, 4, c.height, c.time);
        EXPECT_EQ(i.l0, c.expected.l0) << c.height << " " << c.time;
        EXPECT_EQ(i.l1, c.expected.l1) << c.height << " " << c.time;
        EXPECT_EQ(i.t0, c.expected.t0) << c.height << " " << c.time;
        EXPECT_EQ(i.t1, c.expected.t1) << c.height << " " << c.time;
        EXPECT_FLOAT_EQ(js->levelFraction[4], c.levelFraction) << c.height;
        EXPECT_FLOAT_EQ(js->timeFraction[4], c.timeFraction) << c.time;
    }
    // A slot type with one level and twelve months.
    const JetStreamIndices m = JetStreamStepIndices(js, 12, 1.7f, 10.5f);
    EXPECT_EQ(m.l0, 0);
    EXPECT_EQ(m.l1, 0);
    EXPECT_EQ(m.t0, 10);
    EXPECT_EQ(m.t1, 11);
    EXPECT_FLOAT_EQ(js->timeFraction[12], 0.5f);
}

// Fades ease toward their targets by min(1, 2 x frame time); a zero or negative frame time
// leaves them where they are; a layer whose maps are missing fades out.
TEST_F(JetStreamFrame, FadesWithZeroAndNegativeFrameTime) {
    create(descriptor(2, 1));
    js->settings.temperature = js->settings.isobar = js->settings.cloud = 1;
    js->temperatureMissing = 0;
    js->pressureMissing = 1;  // isobars fade toward 0
    js->temperatureFade = 0.2f;
    js->isobarFade = 0.6f;
    js->cloudFade = 0.2f;
    struct Case {
        float dt, temperature, isobar;
    } cases[] = {
        {0.0f, 0.2f, 0.6f},  {-0.5f, 0.2f, 0.6f},
        {-1e9f, 0.2f, 0.6f}, {0.25f, 0.6f, 0.3f},  // half the way
        {0.5f, 1.0f, 0.0f},                        // all the way
        {3.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        JetStreamUpdateFades(js, c.dt);
        EXPECT_FLOAT_EQ(js->temperatureFade, c.temperature) << c.dt;
        EXPECT_FLOAT_EQ(js->isobarFade, c.isobar) << c.dt;
    }
    EXPECT_FLOAT_EQ(js->cloudFade, 1.0f);
    EXPECT_FLOAT_EQ(js->precipitationFade, 0.0f);
}

// Switching temperature on without data keeps its fade at 0 and hasData at 0; once the maps
// arrive both come up.
TEST(JetStreamFrameScene, TemperatureWithoutDataStaysHidden) {
    Scene scene(96, descriptor(2, 1));
    ASSERT_TRUE(scene.gl.ok());
    scene.settings.temperature = 1;
    const SphereView view = makeView(96, 1.0f, 1.0f, 0.0f, 0.0f);
    for (int n = 0; n < 40; ++n) scene.frame(view, 1.0f / 30.0f);
    EXPECT_EQ(JetStreamHasData(scene.js), 0);
    EXPECT_EQ(scene.js->temperatureFade, 0.0f);
    EXPECT_EQ(scene.js->temperatureMissing, 1);

    scene.maps.temperature = [](int, int) { return Field([](float, float) { return 20.0f; }); };
    for (int n = 0; n < 3; ++n) scene.frame(view, 1.0f / 30.0f);
    EXPECT_EQ(JetStreamHasData(scene.js), 1);
    EXPECT_EQ(scene.js->temperatureMissing, 0);
    EXPECT_GT(scene.js->temperatureFade, 0.0f);
}

// The minimum-and-maximum view packs the monthly minimum and maximum in the two channels and
// mixes them by the level fraction of the temperature slot type.
TEST(JetStreamFrameScene, MinimumAndMaximumMixByTheLevelFraction) {
    auto centre = [](float height) {
        Scene scene(96, descriptor(2, 2));
        EXPECT_TRUE(scene.gl.ok());
        scene.settings.temperature = 1;
        scene.settings.temperatureViewType = 3;
        // Slot type 10 (minimum) -20 C, slot type 11 (maximum) +30 C.
        scene.maps.monthlyTemperature = [](int type, int) {
            return Field([type](float, float) { return type == 10 ? -20.0f : 30.0f; });
        };
        WorldMapSetTemperatureSurfaces(scene.wm, 1, 1);
        // Land under the centre: the world map lets the field show fully there.
        const SphereView view = makeView(96, 2.5f, 1.0f, 20.0f, 15.0f);
        for (int n = 0; n < 43; ++n) scene.frame(view, n < 40 ? 1.0f / 30.0f : 1.0f, height, 0.0f);
        EXPECT_EQ(scene.js->boundTemperature[0], JetStreamSlotRecord(scene.js, 10, 0, 0));
        EXPECT_EQ(scene.js->boundTemperature[2], JetStreamSlotRecord(scene.js, 11, 0, 0));
        const auto px = scene.gl.readPixels();
        const uint8_t* p = scene.pixel(px, 48, 48);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Level fraction 0: the minimum, -20 C (0, 230, 230); 0.5: +5 C, between the stops of
    // 3 C (0, 127, 116) and 6 C (0, 154, 77).
    const auto minimum = centre(0.0f);
    EXPECT_NEAR(minimum[0], 0, 8);
    EXPECT_NEAR(minimum[1], 230, 10);
    EXPECT_NEAR(minimum[2], 230, 10);
    const auto mixed = centre(0.5f);
    EXPECT_NEAR(mixed[0], 0, 8);
    EXPECT_NEAR(mixed[1], 145, 10);
    EXPECT_NEAR(mixed[2], 90, 12);
}

// The monthly temperature types have twelve steps: a forecast position past them binds the
// last month instead of reading past the slots.
TEST_F(JetStreamFrame, MonthlyTemperatureStaysInsideItsMonths) {
    create(descriptor(50, 1));
    js->settings.temperature = 1;
    js->settings.temperatureViewType = 4;  // sea-surface temperature
    js->temperatureActive = 1;
    JetStreamBindMaps(js, 0.0f, 40.5f);
    bool sawLastMonth = false;
    for (int i = 0; i < js->mapUseCount; ++i) {
        const JetStreamMapUse& e = js->mapUse[i];
        if (e.type == 9) {
            EXPECT_LT(e.timeStep, 12);
        }
        sawLastMonth = sawLastMonth || (e.type == 9 && e.timeStep == 11);
    }
    EXPECT_TRUE(sawLastMonth);
    EXPECT_EQ(js->temperatureMissing, 1);
}

// A pressure pair evicted after it was bound is unbound at the next binding, and the frame
// that follows skips the isobars instead of drawing from cleared records.
TEST(JetStreamFrameScene, EvictedPressureIsUnbound) {
    // More steps than a frame binds, so that other wants can outnumber the budget.
    Scene scene(96, descriptor(12, 1, 1));
    ASSERT_TRUE(scene.gl.ok());
    scene.settings.isobar = 1;
    scene.maps.pressure = [](int) {
        return Field([](float lon, float) { return 1000.0f + lon / 10; });
    };
    const SphereView view = makeView(96, 1.0f, 1.0f, 0.0f, 0.0f);
    for (int n = 0; n < 43; ++n) scene.frame(view, n < 40 ? 1.0f / 30.0f : 1.0f);
    _JetStreamGL* js = scene.js;
    ASSERT_NE(js->boundPressure[0], nullptr);
    ASSERT_EQ(js->pressureMissing, 0);
    // Other wants fill the table and push the pressure maps out.
    uint64_t stamp = GetTimeTicks() + 1000;
    for (int type = 1; type < kJetStreamNumDataMapTypes; ++type)
        for (int step = 0; type != 5 && step < js->descriptor.numTimeSteps[type]; ++step)
            JetStreamStampMap(js, type, 0, step, ++stamp);
    ASSERT_FALSE(js->boundPressure[0]->loaded && js->boundPressure[1]->loaded);
    scene.maps.pressure = nullptr;  // nothing arrives any more
    scene.frame(view, 1.0f / 30.0f);
    EXPECT_EQ(js->boundPressure[0], nullptr);
    EXPECT_EQ(js->boundPressure[1], nullptr);
    EXPECT_EQ(js->pressureMissing, 1);
    EXPECT_EQ(JetStreamHasData(js), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The render targets are made on the first frame and again only when the view's size
// changes: an unchanged size keeps their contents.
TEST_F(JetStreamFrame, RenderTargetsFollowTheViewSize) {
    create(descriptor(2, 1));
    SphereTileCullingInfo culling{};
    SphereView view = makeView(64, 1.0f, 1.0f, 0.0f, 0.0f);
    JetStreamResize(js, &view);
    const RenderTarget* t = js->targets;
    EXPECT_EQ(t[JetStreamT0].width, 64);
    EXPECT_EQ(t[JetStreamH3].width, 32);
    EXPECT_EQ(t[JetStreamQ0].height, 16);
    for (int i = 0; i < JetStreamTargetCount; ++i) EXPECT_NE(t[i].framebuffer, 0u) << i;
    JetStreamRender(js, 0, 0, 0.03f, &view, &culling);

    // Mark T1, then a frame of the same size.
    RenderTargetBind(&t[JetStreamT1]);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    JetStreamResize(js, &view);
    JetStreamRender(js, 0, 0, 0.03f, &view, &culling);
    RenderTargetBind(&t[JetStreamT1]);
    uint8_t px[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[1], 255);

    SphereView wide = makeView(64, 1.0f, 1.0f, 0.0f, 0.0f);
    wide.targetResX = 80;
    wide.targetResY = 40;
    JetStreamResize(js, &wide);
    EXPECT_EQ(t[JetStreamT2].width, 80);
    EXPECT_EQ(t[JetStreamH0].height, 20);
    EXPECT_EQ(t[JetStreamQ3].width, 20);
    EXPECT_EQ(t[JetStreamQ3].height, 10);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Destruction waits for a background job that still holds a flag (the job goes on reading
// the engine) instead of freeing the engine under it after a bounded number of tries.
TEST_F(JetStreamFrame, DestroyWaitsForTheJobHoldingAFlag) {
    for (int which = 0; which < 2; ++which) {
        create(descriptor(2, 1));
        std::atomic<int64_t>* flag = which == 0 ? &js->jobFlag : &js->slotLock;
        ASSERT_TRUE(JetStreamTryFlag(flag));
        std::atomic<bool> released{false};
        _JetStreamGL* engine = js;
        std::thread job([engine, flag, &released] {
            // Reads the engine for a while: freed memory here is a sanitizer report.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
            int64_t sum = 0;
            while (std::chrono::steady_clock::now() < until) sum += engine->mapUseCount;
            (void)sum;
            released = true;
            JetStreamReleaseFlag(flag);
        });
        // The background job does nothing while the flag is taken.
        JetStreamFindHighsLows(js);
        EXPECT_EQ(flag->load(), 1);
        const auto t0 = std::chrono::steady_clock::now();
        JetStreamDestroy(&js);
        const auto waited = std::chrono::steady_clock::now() - t0;
        EXPECT_TRUE(released.load());
        EXPECT_GE(waited, std::chrono::milliseconds(150));
        EXPECT_EQ(js, nullptr);
        job.join();
    }
}

// With its flags free the background job leaves them free.
TEST_F(JetStreamFrame, BackgroundJobReleasesItsFlags) {
    create(descriptor(2, 1));
    JetStreamFindHighsLows(js);
    EXPECT_EQ(js->jobFlag.load(), 0);
    EXPECT_EQ(js->slotLock.load(), 0);
}

// The minimum-and-maximum view packs two maps into one texture: maps of two sizes are taken as
// missing instead of being read past the smaller one.
TEST_F(JetStreamFrame, TemperatureMapsOfTwoSizesAreMissing) {
    create(descriptor(2, 1));
    js->settings.temperature = 1;
    js->settings.temperatureViewType = 3;
    js->temperatureActive = 1;
    MapSource maps;
    maps.monthlyTemperature = [](int, int) { return Field([](float, float) { return 5.0f; }); };
    JetStreamBindMaps(js, 0.0f, 0.0f);
    maps.width = 64, maps.height = 32;
    maps.deliver(js, 10, 0, 0);
    maps.deliver(js, 10, 0, 1);
    maps.width = 128, maps.height = 64;
    maps.deliver(js, 11, 0, 0);
    maps.deliver(js, 11, 0, 1);
    JetStreamBindMaps(js, 0.0f, 0.0f);
    EXPECT_EQ(js->temperatureMissing, 1);
    EXPECT_EQ(js->boundTemperature[0], &js->fullMap);
    maps.width = 64, maps.height = 32;
    maps.deliver(js, 11, 0, 0);
    maps.deliver(js, 11, 0, 1);
    JetStreamBindMaps(js, 0.0f, 0.0f);
    EXPECT_EQ(js->temperatureMissing, 0);
}

// New pixels delivered into the buffer a bound map already has are uploaded again: the
// texture follows the map, not the buffer's address.
TEST(JetStreamFrameScene, NewPixelsInTheSameBufferAreDrawn) {
    Scene scene(96, descriptor(2, 1));
    ASSERT_TRUE(scene.gl.ok());
    scene.settings.temperature = 1;
    float celsius = -20.0f;
    scene.maps.temperature = [&celsius](int, int) {
        return Field([&celsius](float, float) { return celsius; });
    };
    WorldMapSetTemperatureSurfaces(scene.wm, 1, 1);
    const SphereView view = makeView(96, 2.5f, 1.0f, 20.0f, 15.0f);
    auto centre = [&] {
        const auto px = scene.settle(view);
        const uint8_t* p = scene.pixel(px, 48, 48);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto cold = centre();
    const auto* m = static_cast<JetStreamByteMap*>(JetStreamSlotRecord(scene.js, 4, 0, 0));
    const uint8_t* buffer = m->pixels;
    celsius = 30.0f;
    scene.maps.deliver(scene.js, 4, 0, 0);
    scene.maps.deliver(scene.js, 4, 0, 1);
    ASSERT_EQ(m->pixels, buffer);
    const auto warm = centre();
    EXPECT_NEAR(cold[1], 230, 12);  // -20 C: (0, 230, 230)
    EXPECT_GT(warm[0], 200);        // +30 C: (242, 112, 0)
    EXPECT_LT(warm[2], 20);
}
