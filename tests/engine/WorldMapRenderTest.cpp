#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/GLUtils.h"
#include "engine/SphereTileCulling.h"
#include "engine/SphereView.h"
#include "engine/WorldMap.h"
#include "tests/support/GlContext.h"
#include "tests/support/GoldenImage.h"

namespace {

constexpr int kSize = 192;
constexpr uint64_t kNoonUtc = 946728000;  // 2000-01-01 12:00 UTC: the sun over longitude 0

// The base-map tiles of tests/fixtures/worldmap (levels 0 and 1, 128 pixels).
bool loadTile(int level, int x, int y, QImage* image) {
    char path[512];
    std::snprintf(path, sizeof path, "%s/tests/fixtures/worldmap/level%d/%04d/tile_%04d.png",
                  NUBI_SOURCE_DIR, level, x, y);
    *image = QImage(path).convertToFormat(QImage::Format_RGBA8888);
    return !image->isNull();
}

// A view of a square frame of `size` pixels centred on (lon, lat) in degrees at zoom `scale`
// and blend `lerp`.
SphereView makeView(float scale, float lerp, float lonDeg, float latDeg, uint64_t time,
                    int size = kSize) {
    const float lon = lonDeg * kEnginePi / 180.0f, lat = latDeg * kEnginePi / 180.0f;
    const float scaleX = 2.0f * scale, scaleY = 2.0f * scale;  // square frame
    const float offsetX = scaleX * (kEnginePi - lon) / kEnginePi;
    const float offsetY = -scaleY * (lat + kEngineHalfPi) / kEnginePi;
    SphereView v{};
    SphereViewSetup(&v, 10.0f, 100, size, size, scale,
                    (offsetX + 1.0f) * float(size) / (2.0f * scale),
                    (-1.0f - offsetY) * float(size) / (2.0f * scale), lerp, time, 1.0f);
    return v;
}

class WorldMapDrawing : public ::testing::Test {
protected:
    testsupport::GlContext gl{kSize, kSize};
    _WorldMapGL* wm = nullptr;
    SphereTileCullingInfo culling{};

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        ASSERT_EQ(SphereTileCullingCreate(&culling, 2), 1);
        WorldMapCreate(&wm, 32, nullptr);
    }
    void TearDown() override {
        WorldMapDestroy(&wm);
        SphereTileCullingDestroy(&culling);
    }

    // Runs the frames a second and a half of the app would: cull, draw, then hand in the
    // tiles the engine asks for, as the streaming driver does.
    std::vector<uint8_t> draw(const SphereView& view, int frames = 45) {
        for (int n = 0; n < frames; ++n) {
            glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
            glViewport(0, 0, view.targetResX, view.targetResY);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            ApplyScissor(&view, view.targetResX, view.targetResY);  // as the app's frame does
            if (WorldMapGetTileSize(wm))
                SphereTileCulling(&culling, &view, WorldMapGetTileSize(wm),
                                  WorldMapGetSpecularFade(wm));
            WorldMapRender(wm, 1.0f / 30, &view, &culling);
            int level, x, y;
            for (int skip = 0; WorldMapGetNextTileToLoad(wm, &level, &x, &y, skip, 0); ++skip) {
                QImage tile;
                if (loadTile(level, x, y, &tile))
                    WorldMapSetTile(wm, tile.width(), tile.height(), tile.constBits(), level, x, y,
                                    0, 0);
            }
            glDisable(GL_SCISSOR_TEST);
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return gl.readPixels();
    }

    const uint8_t* pixel(const std::vector<uint8_t>& px, int x, int y) {
        return px.data() + (y * kSize + x) * 4;
    }
};

}  // namespace

// Golden images of the lit Earth: the day side at noon over Africa, the terminator, the
// night side with city lights, the flat map and a half blend, at two zoom levels.
TEST_F(WorldMapDrawing, Goldens) {
    struct Case {
        const char* name;
        float scale, lerp, lon, lat;
        uint64_t time;
    } cases[] = {
        {"worldmap-day", 2.5f, 1.0f, 15.0f, 5.0f, kNoonUtc},
        {"worldmap-terminator", 2.5f, 1.0f, 15.0f, 30.0f, kNoonUtc + 5 * 3600},
        {"worldmap-night", 2.5f, 1.0f, 10.0f, 45.0f, kNoonUtc + 12 * 3600},
        {"worldmap-flat-level0", 0.5f, 0.0f, 0.0f, 0.0f, kNoonUtc},
        {"worldmap-flat-level1", 1.0f, 0.0f, 10.0f, 20.0f, kNoonUtc},
        {"worldmap-half-blend", 1.5f, 0.5f, 10.0f, 20.0f, kNoonUtc},
    };
    for (const Case& c : cases) {
        SphereView view = makeView(c.scale, c.lerp, c.lon, c.lat, c.time);
        auto px = draw(view);
        EXPECT_TRUE(testsupport::matchesGolden(std::string("engine/") + c.name, px, kSize, kSize))
            << c.name;
    }
}

// Bars over the top and bottom of the frame (the scissor the app sets for them) cut what is
// drawn, not the lighting: zoomed over Germany on a December morning, about an hour after
// sunrise there, the land between the bars is lit exactly as in a frame without bars.
TEST_F(WorldMapDrawing, BarsCutTheFrameNotItsLighting) {
    constexpr uint64_t kMorningUtc = 1797321660;  // 2026-12-15 08:01 UTC
    constexpr int kTopBar = 24, kBottomBar = 40;  // rows covered, counted from the top
    const SphereView open = makeView(10.0f, 1.0f, 8.0f, 51.0f, kMorningUtc);
    SphereView barred = open;  // the rectangle the app's frame sets for its bars
    barred.scissorRectX = 0;
    barred.scissorRectY = kBottomBar - 1;
    barred.scissorRectWidth = kSize;
    barred.scissorRectHeight = kSize - kBottomBar - kTopBar + 2;

    // The evening first (night over Germany): the tiles arrive and the fades settle, and any
    // of its lighting image left under the bars would show as night.
    draw(makeView(10.0f, 1.0f, 8.0f, 51.0f, kMorningUtc + 10 * 3600));
    const auto withBars = draw(barred);
    EXPECT_TRUE(testsupport::matchesGolden("engine/worldmap-zoomed-morning-bars", withBars, kSize,
                                           kSize));
    const auto withoutBars = draw(open);
    int differing = 0;
    for (int y = kTopBar; y < kSize - kBottomBar; ++y)
        for (int x = 0; x < kSize; ++x)
            differing += !std::equal(pixel(withBars, x, y), pixel(withBars, x, y) + 3,
                                     pixel(withoutBars, x, y));
    EXPECT_EQ(differing, 0);
}

// The night side shows the city lights over Europe; the day side shows the surface.
TEST_F(WorldMapDrawing, CityLightsOnlyAtNight) {
    auto brightness = [&](const std::vector<uint8_t>& px) {
        double sum = 0;
        for (int y = kSize / 4; y < 3 * kSize / 4; ++y)
            for (int x = kSize / 4; x < 3 * kSize / 4; ++x) {
                const uint8_t* p = pixel(px, x, y);
                sum += p[0] + p[1] + p[2];
            }
        return sum / (kSize * kSize / 4) / 3;
    };
    auto warm = [&](const std::vector<uint8_t>& px) {
        int n = 0;  // city light is warm: red and green well above blue
        for (int i = 0; i < kSize * kSize; ++i)
            if (px[4 * i] > 120 && px[4 * i + 1] > 90 && px[4 * i + 2] < px[4 * i] - 40) ++n;
        return n;
    };
    auto night = draw(makeView(2.5f, 1.0f, 10.0f, 45.0f, kNoonUtc + 12 * 3600));
    auto day = draw(makeView(2.5f, 1.0f, 10.0f, 45.0f, kNoonUtc));
    EXPECT_GT(warm(night), 30);
    EXPECT_GT(brightness(day), 2.0 * brightness(night));
}

// The globe leaves the corners of the frame empty; the flat map covers the whole frame.
TEST_F(WorldMapDrawing, GlobeAndFlatCoverage) {
    auto globe = draw(makeView(1.0f, 1.0f, 0.0f, 0.0f, kNoonUtc));
    EXPECT_EQ(pixel(globe, 2, 2)[0] + pixel(globe, 2, 2)[1] + pixel(globe, 2, 2)[2], 0);
    const uint8_t* centre = pixel(globe, kSize / 2, kSize / 2);
    EXPECT_GT(centre[0] + centre[1] + centre[2], 60);
    auto flat = draw(makeView(1.0f, 0.0f, 0.0f, 0.0f, kNoonUtc));
    int black = 0;
    for (int i = 0; i < kSize * kSize; ++i)
        black += flat[4 * i] + flat[4 * i + 1] + flat[4 * i + 2] == 0;
    EXPECT_LT(black, kSize * kSize / 100);
}

// Nothing is drawn before both hemispheres arrived, nor into a zero-sized frame.
TEST_F(WorldMapDrawing, NothingWithoutBaseOrFrame) {
    SphereView view = makeView(1.0f, 1.0f, 0.0f, 0.0f, kNoonUtc);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    QImage tile;
    ASSERT_TRUE(loadTile(0, 0, 0, &tile));
    WorldMapSetTile(wm, tile.width(), tile.height(), tile.constBits(), 0, 0, 0, 0, 0);
    for (int n = 0; n < 30; ++n) {
        SphereTileCulling(&culling, &view, WorldMapGetTileSize(wm), 0.0f);
        WorldMapRender(wm, 1.0f / 30, &view, &culling);
    }
    EXPECT_EQ(WorldMapIsBaseReady(wm), 0);
    auto px = gl.readPixels();
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], 0) << i;
}

// The tiles the engine names for download follow the camera: those under the new view once
// they have been wanted for twenty frames, and none of the view it left.
TEST_F(WorldMapDrawing, TilesNamedForDownloadFollowTheCamera) {
    SphereTileCullingDestroy(&culling);
    ASSERT_EQ(SphereTileCullingCreate(&culling, 4), 1);  // the fixtures stop at level 1
    struct Key {
        int level, x, y;
        bool operator==(const Key&) const = default;
    };
    auto named = [&] {
        std::vector<Key> keys;
        Key k{};
        while (WorldMapGetNextTileToLoad(wm, &k.level, &k.x, &k.y, int(keys.size()), 0))
            keys.push_back(k);
        return keys;
    };
    auto contains = [](const std::vector<Key>& keys, Key k) {
        return std::find(keys.begin(), keys.end(), k) != keys.end();
    };
    // Level 3 has 16 x 8 tiles: Europe (10 E, 50 N) lies in column 8, row 1; the South
    // Pacific (150 W, 20 S) in column 1, row 4.
    draw(makeView(4.0f, 0.0f, 10.0f, 50.0f, kNoonUtc));
    ASSERT_EQ(culling.rtp.zoomLevel, 3);
    const auto europe = named();
    EXPECT_TRUE(contains(europe, {3, 8, 1}));
    for (const Key& k : europe) EXPECT_EQ(k.level, 3);
    EXPECT_LE(europe.size(), 16u);

    draw(makeView(4.0f, 0.0f, -150.0f, -20.0f, kNoonUtc), 10);
    EXPECT_TRUE(named().empty()) << "new tiles wait for twenty frames of use";
    draw(makeView(4.0f, 0.0f, -150.0f, -20.0f, kNoonUtc), 15);
    const auto pacific = named();
    EXPECT_TRUE(contains(pacific, {3, 1, 4}));
    for (const Key& k : europe) EXPECT_FALSE(contains(pacific, k)) << k.x << "," << k.y;
}

// A frame a few pixels across still gets its quarter-size lighting image (at least one
// pixel), so lit land shows its day-side surface instead of sampling a missing texture.
TEST_F(WorldMapDrawing, TinyFramesAreLitLikeLargeOnes) {
    const auto brightness = [&](const std::vector<uint8_t>& px, int x, int y) {
        const uint8_t* p = pixel(px, x, y);
        return p[0] + p[1] + p[2];
    };
    const auto large = draw(makeView(2.5f, 1.0f, 15.0f, 5.0f, kNoonUtc));
    const int daySide = brightness(large, kSize / 2, kSize / 2);
    ASSERT_GT(daySide, 90);
    for (int size : {3, 2, 1}) {
        const auto px = draw(makeView(2.5f, 1.0f, 15.0f, 5.0f, kNoonUtc, size), 10);
        // The frame fills GL's bottom rows, the image's last ones.
        EXPECT_GT(brightness(px, size / 2, kSize - size + size / 2), daySide / 2) << size;
    }
}

// Flat map frames over tiles of one colour each: the hemispheres red, the level-1 tiles
// blue. Lighting is off, so every tile shows its own colour.
class WorldMapBlending : public WorldMapDrawing {
protected:
    SphereView view = makeView(1.0f, 0.0f, 0.0f, 0.0f, kNoonUtc);

    void SetUp() override {
        WorldMapDrawing::SetUp();
        WorldMapSetLightingEnabled(wm, 0);
        WorldMapSetSpecularEnabled(wm, 0);
        for (int x = 0; x < 2; ++x) setTile(0, x, 0, kRed);
        // The world fades in over the first second; the level-1 tiles get their slots.
        for (int n = 0; n < 45; ++n) frame(1.0f / 30);
        ASSERT_EQ(culling.rtp.zoomLevel, 1);
    }
    void setTile(int level, int x, int y, const uint8_t* rgba, bool overlay = false) {
        const std::vector<uint8_t> px = solid(rgba);
        WorldMapSetTile(wm, 4, 4, px.data(), level, x, y, overlay, 0);
    }
    static std::vector<uint8_t> solid(const uint8_t* rgba) {
        std::vector<uint8_t> px;
        for (int i = 0; i < 16; ++i) px.insert(px.end(), rgba, rgba + 4);
        return px;
    }
    void frame(float dt) {
        glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        SphereTileCulling(&culling, &view, WorldMapGetTileSize(wm), WorldMapGetSpecularFade(wm));
        WorldMapRender(wm, dt, &view, &culling);
    }
    std::array<int, 3> centre() {
        const auto px = gl.readPixels();
        const uint8_t* p = pixel(px, kSize / 2 + 5, kSize / 2 + 5);
        return {p[0], p[1], p[2]};
    }

    static constexpr uint8_t kRed[4] = {255, 0, 0, 255};
    static constexpr uint8_t kBlue[4] = {0, 0, 255, 255};
};

MATCHER_P2(IsColour, expected, tolerance, "") {
    for (int i = 0; i < 3; ++i)
        if (std::abs(arg[i] - expected[i]) > tolerance) return false;
    return true;
}

// A tile that arrives while its parent is shown is drawn under the parent's image, which
// fades out over 0.2 s of frame time.
TEST_F(WorldMapBlending, ANewTileFadesInOverAFifthOfASecond) {
    EXPECT_THAT(centre(), IsColour(std::array{255, 0, 0}, 1));
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) setTile(1, x, y, kBlue);
    frame(0.05f);  // 0.05 s: the parent at 0.75
    EXPECT_THAT(centre(), IsColour(std::array{191, 0, 64}, 4));
    frame(0.05f);  // 0.10 s: half and half
    EXPECT_THAT(centre(), IsColour(std::array{128, 0, 128}, 4));
    frame(0.05f);
    frame(0.05f);  // 0.20 s: the tile alone
    EXPECT_THAT(centre(), IsColour(std::array{0, 0, 255}, 1));
}

// An overlay tile the data service refused shows as black at half strength: over blue land
// with a translucent overlay, half the blue.
TEST_F(WorldMapBlending, ARefusedOverlayTileIsBlackAtHalfStrength) {
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) setTile(1, x, y, kBlue);
    for (int n = 0; n < 10; ++n) frame(1.0f / 30);
    WorldMapSetMapEngineDataEnabled(wm, 1);
    WorldMapSetMapEngineDataTranslucent(wm, 1);
    frame(1.0f / 30);  // the overlay tiles are wanted now
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) WorldMapSetTile(wm, 0, 0, nullptr, 1, x, y, 1, 0);
    frame(1.0f / 30);
    EXPECT_THAT(centre(), IsColour(std::array{0, 0, 128}, 2));
    // An overlay tile that arrived replaces the land where it is opaque.
    const uint8_t green[4] = {0, 255, 0, 255};
    WorldMapDataTypesChanged(wm);
    frame(1.0f / 30);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) setTile(1, x, y, green, true);
    frame(1.0f / 30);
    frame(1.0f / 30);
    EXPECT_THAT(centre(), IsColour(std::array{0, 255, 0}, 1));
}
