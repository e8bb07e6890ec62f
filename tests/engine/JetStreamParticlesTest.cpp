#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/JetStream.h"
#include "engine/JetStreamInternal.h"
#include "engine/SystemUtils.h"
#include "tests/engine/JetStreamScene.h"
#include "tests/support/GoldenImage.h"

using namespace jetstreamtest;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class JetStreamParticles : public EngineTest {
protected:
    // An engine with wind on and its particle set made for a 64 x 64 view.
    void start(int particles, float lerp = 0.0f, int detail = 0) {
        JetStreamDescriptor d = descriptor(2, 1);
        d.numWindParticlesMax = particles;
        d.loadWindDetailData = detail;
        create(d);
        view = makeView(64, 1.0f, lerp, 0.0f, 0.0f);
        js->settings.wind = 1;
        JetStreamSetLayerSettings(js, &js->settings);
        JetStreamResize(js, &view);
        JetStreamParticlesBirth(js, 0.0f, &view);  // the first frame makes the set
        js->lastTargetWidth = view.targetResX;
        js->lastTargetHeight = view.targetResY;
    }

    // Uniform wind (u, v) in m/s at both steps, bound as the frame's binding does.
    void uniformWind(float u, float v, int width = 8, int height = 4) {
        std::vector<uint8_t> up(size_t(width) * height, uint8_t(u + 128.0f));
        std::vector<uint8_t> vp(size_t(width) * height, uint8_t(v + 128.0f));
        JetStreamBindMaps(js, 0.0f, 0.0f);
        for (int step = 0; step < 2; ++step)
            JetStreamSetWindData(js, width, height, up.data(), vp.data(), step, 0);
        JetStreamBindMaps(js, 0.0f, 0.0f);
        ASSERT_NE(js->boundWind[0], &js->calmWindMap);
    }

    // Every particle at (x, y) with velocity (u, v).
    void placeAll(float x, float y, float u, float v) {
        JetStreamParticleSystem& ps = js->particles;
        for (int i = 0; i < ps.particleCapacity; ++i) {
            ps.positionX[i] = x;
            ps.positionY[i] = y;
            ps.velocityX[i] = u;
            ps.velocityY[i] = v;
        }
    }

    SphereView view{};
};

// The particle arrays and vertex data, to compare two advections bit for bit.
struct Snapshot {
    std::vector<float> x, y, u, v, vertices;
    std::vector<uint32_t> colours, vertexColours;

    explicit Snapshot(const JetStreamParticleSystem& ps) {
        const size_t n = size_t(ps.particleCapacity);
        x.assign(ps.positionX, ps.positionX + n);
        y.assign(ps.positionY, ps.positionY + n);
        u.assign(ps.velocityX, ps.velocityX + n);
        v.assign(ps.velocityY, ps.velocityY + n);
        vertices.assign(ps.vertices, ps.vertices + n * 12);
        colours.assign(ps.particleColours, ps.particleColours + n);
        vertexColours.assign(ps.vertexColours, ps.vertexColours + n * 3);
    }
    void restore(JetStreamParticleSystem& ps) const {
        std::memcpy(ps.positionX, x.data(), x.size() * 4);
        std::memcpy(ps.positionY, y.data(), y.size() * 4);
        std::memcpy(ps.velocityX, u.data(), u.size() * 4);
        std::memcpy(ps.velocityY, v.data(), v.size() * 4);
        std::memcpy(ps.vertices, vertices.data(), vertices.size() * 4);
        std::memcpy(ps.particleColours, colours.data(), colours.size() * 4);
        std::memcpy(ps.vertexColours, vertexColours.data(), vertexColours.size() * 4);
    }
    bool operator==(const Snapshot& o) const {
        auto same = [](const auto& a, const auto& b) {
            return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 4) == 0;
        };
        return same(x, o.x) && same(y, o.y) && same(u, o.u) && same(v, o.v) &&
               same(vertices, o.vertices) && same(colours, o.colours) &&
               same(vertexColours, o.vertexColours);
    }
};

}  // namespace

// Columns per slice from the descriptor or the screen, in fours and within a batch's 16-bit
// indices; the set is made on the first frame with 16-byte aligned arrays.
TEST_F(JetStreamParticles, ColumnsFromTheDescriptorOrTheScreen) {
    struct Case {
        int particles, width, height, dpi, columns;
    } cases[] = {
        {25000, 64, 64, 100, 196},     // 195.3 per slice, rounded up to fours
        {0, 1280, 800, 100, 80},       // one particle per 100 pixels: 10240
        {0, 1280, 800, 200, 20},       // one per 400 pixels on a double-density screen
        {1, 64, 64, 100, 4},           // at least one, in a column of four
        {0, 64, 64, 0, 32},            // no density: one particle per pixel
        {10000000, 64, 64, 100, 512},  // 4 x 32 x 512 vertices fill the 16-bit indices
    };
    for (const Case& c : cases) {
        JetStreamDescriptor d = descriptor(2, 1);
        d.numWindParticlesMax = c.particles;
        create(d);
        SphereView v = makeView(64, 1.0f, 0.0f, 0.0f, 0.0f);
        v.targetResX = c.width;
        v.targetResY = c.height;
        v.dpi = c.dpi;
        EXPECT_EQ(JetStreamParticleColumns(js, &v), c.columns) << c.particles << " " << c.dpi;
    }
    start(25000);
    const JetStreamParticleSystem& ps = js->particles;
    EXPECT_EQ(ps.particleColumns, 196);
    EXPECT_EQ(ps.particleCapacity, 196 * 128);
    for (const void* p :
         {static_cast<const void*>(ps.positionX), static_cast<const void*>(ps.velocityY),
          static_cast<const void*>(ps.vertices), static_cast<const void*>(ps.particleColours)})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(ps.particleColours[7], 0xffffffffu);
    // Another frame of the same size keeps the set; a new size restarts it.
    ps.positionX[0] = 0.5f;
    JetStreamParticlesBirth(js, 0.0f, &view);
    EXPECT_EQ(ps.positionX[0], 0.5f);
    SphereView wide = view;
    wide.targetResX = 80;
    JetStreamParticlesBirth(js, 0.0f, &wide);
    EXPECT_EQ(ps.positionX[0], 0.0f);
    EXPECT_EQ(ps.particleCapacity, 196 * 128);
}

// Slices are reborn at 60 a second: one per frame of 1/60 s, two per frame of 1/30 s, one per
// two frames of 1/120 s. A reborn particle carries the newborn mark.
TEST_F(JetStreamParticles, SlicesPerFrame) {
    start(512);  // 4 columns
    JetStreamParticleSystem& ps = js->particles;
    struct Case {
        float dt;
        int cursor;
    } cases[] = {{kFrame, 1}, {1.0f / 30.0f, 3}, {1.0f / 120.0f, 3}, {1.0f / 120.0f, 4},
                 {0.0f, 4},   {-kFrame, 5},      {125.0f / 60.0f, 0}};
    for (const Case& c : cases) {
        const int before = ps.birthCursor;
        JetStreamParticlesBirth(js, c.dt, &view);
        EXPECT_EQ(ps.birthCursor, c.cursor) << c.dt;
        for (int slice = before; slice < c.cursor; ++slice)
            EXPECT_EQ(ps.velocityX[slice * ps.particleColumns], -100000.0f) << slice;
    }
    // The last frame owed more than a round: every slice up to the last was reborn.
    EXPECT_EQ(ps.velocityX[127 * 4 + 3], -100000.0f);
    // The window of a flat view at zoom 1 is the whole map and a margin: x wraps into 0..1.
    for (int i = 0; i < 5 * 4; ++i) {
        EXPECT_GE(ps.positionX[i], 0.0f);
        EXPECT_LE(ps.positionX[i], 1.0f);
        EXPECT_GE(ps.positionY[i], 0.0f);
        EXPECT_LE(ps.positionY[i], 1.0f);
    }
    EXPECT_EQ(js->aliveParticleCount, ps.particleCapacity);
}

// After slice 127 the cursor wraps: that frame rebirths the last slice and the cursor starts
// again at 0, whose slice the next frame rebirths; a frame past the end never rebirths slices
// beyond the last. Slices are marked as moving in between, so a rebirth shows.
TEST_F(JetStreamParticles, BirthCursorWrapsAfterTheLastSlice) {
    start(512);  // 4 columns
    JetStreamParticleSystem& ps = js->particles;
    const int columns = ps.particleColumns;
    auto mark = [&] {
        for (int i = 0; i < ps.particleCapacity; ++i) ps.velocityX[i] = 1.0f;
    };
    auto reborn = [&](int slice) {
        for (int c = 0; c < columns; ++c)
            if (ps.velocityX[slice * columns + c] != -100000.0f) return false;
        return true;
    };
    // One frame from the cursor owing `slices`, with every slice marked as moving before.
    auto frameFrom = [&](int cursor, float slices) {
        ps.birthCursor = cursor;
        ps.birthAccumulator = 0.0f;
        mark();
        JetStreamParticlesBirth(js, (slices + 0.01f) / 60.0f, &view);
    };
    const struct {
        int cursor;
        float slices;
        std::vector<int> reborn, kept;
        int next;
    } cases[] = {
        {127, 1, {127}, {0, 126}, 0},  // the last slice; the cursor starts again at 0
        {0, 1, {0}, {1, 127}, 1},      // whose slice the next frame rebirths
        {127, 2, {127}, {0, 1}, 0},    // two owed at the end: nothing past the last slice
        {126, 3, {126, 127}, {0}, 0},
    };
    for (const auto& c : cases) {
        frameFrom(c.cursor, c.slices);
        for (int slice : c.reborn) EXPECT_TRUE(reborn(slice)) << c.cursor << ": " << slice;
        for (int slice : c.kept) EXPECT_FALSE(reborn(slice)) << c.cursor << ": " << slice;
        EXPECT_EQ(ps.birthCursor, c.next) << c.cursor;
    }
}

// The same seed gives the same births; another seed other ones.
TEST_F(JetStreamParticles, SeededBirths) {
    auto births = [this](uint32_t seed) {
        start(512);
        JetStreamParticlesSeed(js, seed);
        JetStreamParticlesBirth(js, 10 * kFrame, &view);
        return std::vector<float>(js->particles.positionX, js->particles.positionX + 40);
    };
    EXPECT_EQ(births(7), births(7));
    EXPECT_NE(births(7), births(8));
}

// A newborn particle takes the sampled wind at once; one already moving keeps nine tenths of
// its own velocity.
TEST_F(JetStreamParticles, NewbornTakesTheSampledWind) {
    start(512);
    uniformWind(10.0f, -5.0f);
    JetStreamParticleSystem& ps = js->particles;
    placeAll(0.3f, 0.5f, 0.0f, 0.0f);
    JetStreamParticlesBirth(js, kFrame, &view);  // slice 0
    for (int i = 0; i < 4; ++i) ps.positionX[i] = 0.3f, ps.positionY[i] = 0.5f;
    JetStreamParticlesAdvect(js, kFrame, &view);
    EXPECT_EQ(ps.velocityX[0], 10.0f);
    EXPECT_EQ(ps.velocityY[3], -5.0f);
    EXPECT_FLOAT_EQ(ps.velocityX[4], 1.0f);
    EXPECT_FLOAT_EQ(ps.velocityY[4], -0.5f);
}

// A steady wind moves particles by step x wind: 0.004 x frame time / zoom, 1/cos(latitude)
// faster in longitude; with forecast-time motion 0.00052 x the time step, or the given pace
// while the time position stands still. Cases on the map and on the globe.
TEST_F(JetStreamParticles, SteadyWindMovesByTheExpectedDistance) {
    struct Case {
        float lerp;
        float y;  // map row: 0.5 equator, 0.8333 60 degrees north
        float u, v;
        int absolute;
        float time0, time1;  // time positions of the two frames
        float dx, dy;        // per frame
    } cases[] = {
        {0.0f, 0.5f, 10.0f, 0.0f, 0, 0, 0, 10 * 0.004f * kFrame / 2, 0},
        {0.0f, 0.5f, 0.0f, -8.0f, 0, 0, 0, 0, -8 * 0.004f * kFrame / 2},
        // On the globe longitudes close up: twice the east movement at 60 degrees.
        {1.0f, 5.0f / 6.0f, 10.0f, 0.0f, 0, 0, 0, 2 * 10 * 0.004f * kFrame / 2, 0},
        // On the map the speed is kept: (u k, v) scaled back to the length of (u, v).
        {0.0f, 5.0f / 6.0f, 6.0f, 8.0f, 0, 0, 0,
         2 * 6 * 0.004f * kFrame / 2 * 10 / std::sqrt(208.0f),
         8 * 0.004f * kFrame / 2 * 10 / std::sqrt(208.0f)},
        // Forecast time standing still: windSpeedAbsoluteScale (3) x frame time.
        {0.0f, 0.5f, 10.0f, 0.0f, 1, 1.5f, 1.5f, 10 * 0.00052f * 3 * kFrame, 0},
        // Forecast time moving by 0.2 steps a frame.
        {0.0f, 0.5f, 10.0f, 0.0f, 1, 1.5f, 1.7f, 10 * 0.00052f * 0.2f, 0},
    };
    for (const Case& c : cases) {
        start(512, c.lerp);
        js->settings.windSpeedAbsolute = c.absolute;
        js->settings.windSpeedAbsoluteScale = 3.0f;
        uniformWind(c.u, c.v);
        JetStreamParticleSystem& ps = js->particles;
        ps.lastTimePosition = c.time0;
        placeAll(0.25f, c.y, c.u, c.v);
        JetStreamParticlesUpdate(js, 0.0f, c.time1, kFrame, &view);
        const float tolerance = 2e-3f * (std::fabs(c.dx) + std::fabs(c.dy)) + 1e-7f;
        for (int i : {0, 255, 511}) {
            EXPECT_NEAR(ps.positionX[i] - 0.25f, c.dx, tolerance) << c.lerp << " " << c.u;
            EXPECT_NEAR(ps.positionY[i] - c.y, c.dy, tolerance) << c.lerp << " " << c.v;
        }
        // Each particle's three vertices carry (x, u, y, v): the last one here.
        EXPECT_EQ(ps.vertices[12 * 255 + 8], ps.positionX[255]);
        EXPECT_EQ(ps.vertices[12 * 255 + 11], ps.velocityY[255]);
    }
}

// The four-lane path and its scalar twin give the same particles, colours and vertices, bit
// for bit: on the map and the globe, coloured by speed, by temperature or white, inside and
// outside the wind-detail area, near the poles and past them.
TEST_F(JetStreamParticles, VectorAndScalarAgree) {
    struct Case {
        float lerp;
        int windTemperature, windSpeed, detail;
    } cases[] = {{0.0f, 0, 1, 0}, {1.0f, 1, 0, 0}, {0.0f, 0, 0, 1}, {0.7f, 1, 1, 1}};
    for (const Case& c : cases) {
        start(1000, c.lerp, c.detail);
        js->settings.windTemperature = c.windTemperature;
        js->settings.windSpeed = c.windSpeed;
        JetStreamSetWindDetailBounds(js, -30.0f, 20.0f, 40.0f, 70.0f);
        MapSource maps;
        maps.wind = [](int step, int) {
            return Field([step](float lon, float lat) {
                return 20.0f * std::sin(lon * 0.05f + float(step)) * std::cos(lat * 0.03f);
            });
        };
        maps.temperature = [](int step, int) {
            return Field([step](float lon, float lat) { return lat * 0.5f + lon * 0.1f + step; });
        };
        JetStreamBindMaps(js, 0.0f, 0.37f);
        if (c.detail) {
            // The detail maps: another size, not a power of two.
            maps.width = 24;
            maps.height = 12;
            for (int step = 0; step < 2; ++step) maps.deliver(js, 2, 0, step);
            maps.width = 128;
            maps.height = 64;
        }
        maps.serve(js);
        JetStreamBindMaps(js, 0.0f, 0.37f);
        ASSERT_NE(js->boundWind[0], &js->calmWindMap);
        if (c.detail) {
            ASSERT_NE(js->boundWindDetail[0], &js->calmWindMap);
        }
        if (c.windTemperature) {
            ASSERT_NE(js->boundParticleTemperature[0], &js->fullMap);
        }

        JetStreamParticleSystem& ps = js->particles;
        JetStreamParticlesSeed(js, 11);
        for (int i = 0; i < ps.particleCapacity; ++i) {
            ps.positionX[i] = JetStreamParticlesRandom(js);
            ps.positionY[i] = JetStreamParticlesRandom(js) * 1.2f - 0.1f;
            ps.velocityX[i] = i % 7 == 0 ? -100000.0f : 30.0f * JetStreamParticlesRandom(js) - 15;
            ps.velocityY[i] = 30.0f * JetStreamParticlesRandom(js) - 15.0f;
            ps.particleColours[i] = uint32_t(i) * 2654435761u;
        }
        const Snapshot start(ps);
        for (int n = 0; n < 3; ++n) JetStreamParticlesAdvectScalar(js, kFrame, &view);
        const Snapshot scalar(ps);
        start.restore(ps);
        for (int n = 0; n < 3; ++n) JetStreamParticlesAdvectVector(js, kFrame, &view);
        const Snapshot vector(ps);
        EXPECT_TRUE(scalar == vector) << c.lerp << " " << c.windTemperature << " " << c.detail;
        EXPECT_FALSE(scalar == start);
    }
}

// Coloured by temperature, particles of every speed take the same colour, from the temperature
// table even with the speed colouring off; coloured by speed they differ.
TEST_F(JetStreamParticles, TemperatureColouringIgnoresTheSpeed) {
    for (int byTemperature = 0; byTemperature < 2; ++byTemperature) {
        start(512);
        js->settings.windTemperature = byTemperature;
        js->settings.windSpeed = 1 - byTemperature;
        MapSource maps;
        maps.wind = [](int, int) { return Field([](float lon, float) { return lon / 8; }); };
        maps.temperature = [](int, int) { return Field([](float, float) { return 25.0f; }); };
        JetStreamBindMaps(js, 0.0f, 0.0f);
        maps.serve(js);
        JetStreamBindMaps(js, 0.0f, 0.0f);
        JetStreamParticleSystem& ps = js->particles;
        JetStreamParticlesSeed(js, 3);
        for (int i = 0; i < ps.particleCapacity; ++i) {
            ps.positionX[i] = JetStreamParticlesRandom(js);
            ps.positionY[i] = 0.3f + 0.4f * JetStreamParticlesRandom(js);
            ps.velocityX[i] = -100000.0f;
        }
        const int frames = 40;
        for (int n = 0; n < frames; ++n) JetStreamParticlesAdvect(js, kFrame, &view);
        // Each frame moves every byte an eighth of the way toward the table's colour.
        const uint32_t target = js->temperatureTable[temperatureByte(25.0f)];
        uint32_t expected = 0;
        for (int b = 0; b < 4; ++b) {
            int c = 255;
            const int t = int((target >> (8 * b)) & 0xff);
            for (int n = 0; n < frames; ++n) c = (c >> 1) + (c >> 2) + (c >> 3) + (t >> 3);
            expected |= uint32_t(c) << (8 * b);
        }
        int same = 0;
        for (int i = 0; i < ps.particleCapacity; ++i) same += ps.particleColours[i] == expected;
        if (byTemperature) {
            EXPECT_EQ(same, ps.particleCapacity);
            EXPECT_EQ(ps.vertexColours[3 * 100 + 2], expected);
        } else {
            EXPECT_LT(same, ps.particleCapacity / 10);
        }
    }
}

// A bound wind map evicted before the advection reads as calm instead of from freed pixels.
TEST_F(JetStreamParticles, EvictedWindReadsCalm) {
    start(512);
    uniformWind(10.0f, 10.0f);
    for (JetStreamVectorMap* m : js->boundWind) js->clearMap[1](m);
    placeAll(0.3f, 0.4f, -100000.0f, -100000.0f);
    JetStreamParticlesAdvect(js, kFrame, &view);
    EXPECT_EQ(js->particles.velocityX[0], 0.0f);
    EXPECT_EQ(js->particles.velocityY[511], 0.0f);
}

namespace {

constexpr int kSize = 192;

// Westerlies in the mid-latitudes, trade winds near the equator and a wave across them.
void windPlanes(int w, int h, std::vector<uint8_t>* u, std::vector<uint8_t>* v) {
    const float deg = kEnginePi / 180.0f;
    *u = byteMap(w, h, [&](float lon, float lat) {
        return uint8_t(128.0f - 18.0f * std::cos(3.0f * lat * deg));
    });
    *v = byteMap(w, h, [&](float lon, float lat) {
        return uint8_t(128.0f + 8.0f * std::sin(4.0f * lon * deg));
    });
}

// The scene with wind maps handed in whenever the engine wants them.
void windScene(Scene& scene) {
    scene.afterFrame = [&scene] {
        std::vector<uint8_t> u, v;
        windPlanes(64, 32, &u, &v);
        for (int step = 0; step < 2; ++step)
            if (!JetStreamRecordLoaded(JetStreamSlotRecord(scene.js, 1, 0, step)))
                JetStreamSetWindData(scene.js, 64, 32, u.data(), v.data(), step, 0);
    };
}

int differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(a[i + c] - b[i + c]) > 24) {
                ++n;
                break;
            }
    return n;
}

}  // namespace

// Streaks appear over the globe while the wind is on, coloured by speed; after it is switched
// off they are gone within 128 / 60 s and the globe looks as it does without them.
TEST(JetStreamParticlesScene, StreaksAppearAndVanish) {
    const SphereView view = makeView(kSize, 2.0f, 1.0f, -20.0f, 20.0f);
    Scene bare(kSize, descriptor(2, 1));
    ASSERT_TRUE(bare.gl.ok()) << bare.gl.error();
    for (int n = 0; n < 30; ++n) bare.frame(view, 1.0f / 30.0f);
    const auto globe = bare.gl.readPixels();

    JetStreamDescriptor d = descriptor(2, 1);
    d.numWindParticlesMax = 4000;
    Scene scene(kSize, d);
    windScene(scene);
    scene.settings.wind = 1;
    scene.settings.windSpeed = 1;
    for (int n = 0; n < 30; ++n) scene.frame(view, 1.0f / 30.0f);
    ASSERT_EQ(JetStreamHasData(scene.js), 1);
    const auto streaks = scene.gl.readPixels();
    EXPECT_TRUE(testsupport::matchesGolden("engine/jetstream-wind-globe", streaks, kSize, kSize));
    EXPECT_GT(differingPixels(streaks, globe), kSize * kSize / 40);

    // Frames of 1/30 s: two slices each.
    scene.settings.wind = 0;
    int frames = 0;
    while (scene.js->aliveParticleCount > 0 && frames < 100) {
        scene.frame(view, 1.0f / 30.0f);
        ++frames;
    }
    EXPECT_LE(frames, 64);
    scene.frame(view, 1.0f / 30.0f);
    EXPECT_EQ(scene.js->particlesActive, 0);
    EXPECT_LT(differingPixels(scene.gl.readPixels(), globe), kSize * kSize / 2000);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// On the flat map with drop shadows the streaks go through an offscreen target and are laid
// over the frame, white on a dark shadow.
TEST(JetStreamParticlesScene, FlatMapWithShadows) {
    JetStreamDescriptor d = descriptor(2, 1);
    d.numWindParticlesMax = 3000;
    d.enableParticleShadows = 1;
    Scene scene(kSize, d);
    ASSERT_TRUE(scene.gl.ok()) << scene.gl.error();
    windScene(scene);
    scene.settings.wind = 1;
    const SphereView view = makeView(kSize, 2.5f, 0.0f, -30.0f, 20.0f);
    for (int n = 0; n < 30; ++n) scene.frame(view, 1.0f / 30.0f);
    const auto px = scene.gl.readPixels();
    EXPECT_TRUE(testsupport::matchesGolden("engine/jetstream-wind-flat-shadows", px, kSize, kSize));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Wind switched to temperature colouring at a height whose temperature has not arrived keeps
// the speed's colours (which the wind legend then explains) instead of the empty slot's 64 C,
// which the temperature table draws black: no streak turns black, and the streaks still draw.
// Once the temperature of that height comes, the particles take its colours.
TEST(JetStreamParticlesScene, TemperatureColouringBeforeTheHeightsTemperatureIsNeverBlack) {
    const SphereView view = makeView(kSize, 2.0f, 1.0f, -20.0f, 20.0f);
    const float height = 2.0f;  // the third level, about 7 km up
    Scene bare(kSize, descriptor(2, 3));
    ASSERT_TRUE(bare.gl.ok()) << bare.gl.error();
    for (int n = 0; n < 30; ++n) bare.frame(view, 1.0f / 30.0f, height);
    const auto globe = bare.gl.readPixels();

    JetStreamDescriptor d = descriptor(2, 3);
    d.numWindParticlesMax = 4000;
    Scene scene(kSize, d);
    const float deg = kEnginePi / 180.0f;
    scene.maps.wind = [deg](int, int) {
        return Field([deg](float, float lat) { return -18.0f * std::cos(3.0f * lat * deg); });
    };
    scene.maps.windV = [deg](int, int) {
        return Field([deg](float lon, float) { return 8.0f * std::sin(4.0f * lon * deg); });
    };
    scene.settings.wind = 1;
    scene.settings.windSpeed = 1;
    for (int n = 0; n < 30; ++n) scene.frame(view, 1.0f / 30.0f, height);
    ASSERT_EQ(JetStreamHasData(scene.js), 1);

    // As the layer options switch it: by temperature on, by speed off.
    scene.settings.windTemperature = 1;
    scene.settings.windSpeed = 0;
    for (int n = 0; n < 40; ++n) scene.frame(view, 1.0f / 30.0f, height);
    ASSERT_FALSE(JetStreamRecordLoaded(JetStreamSlotRecord(scene.js, 4, 2, 0)));
    EXPECT_EQ(JetStreamGetParticleColouring(scene.js), JetStreamParticleColouringSpeed);
    const auto streaks = scene.gl.readPixels();
    EXPECT_GT(differingPixels(streaks, globe), kSize * kSize / 40);  // the streaks draw
    // A black streak darkens the lit globe under it to almost nothing.
    int black = 0;
    for (size_t i = 0; i < streaks.size(); i += 4) {
        const int under = std::max({globe[i], globe[i + 1], globe[i + 2]});
        const int drawn = std::max({streaks[i], streaks[i + 1], streaks[i + 2]});
        black += under >= 60 && drawn <= 40;
    }
    EXPECT_EQ(black, 0);

    scene.maps.temperature = [](int, int) { return Field([](float, float) { return 25.0f; }); };
    for (int n = 0; n < 5; ++n) scene.frame(view, 1.0f / 30.0f, height);
    EXPECT_TRUE(JetStreamRecordLoaded(JetStreamSlotRecord(scene.js, 4, 2, 0)));
    EXPECT_EQ(JetStreamGetParticleColouring(scene.js), JetStreamParticleColouringTemperature);
    EXPECT_EQ(JetStreamHasData(scene.js), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
