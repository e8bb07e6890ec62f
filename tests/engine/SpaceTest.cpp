#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/HVEarthController.h"
#include "engine/PVRTexture.h"
#include "engine/Space.h"
#include "engine/SphereTileCulling.h"
#include "engine/SphereView.h"
#include "engine/WorldMap.h"
#include "platform/Paths.h"
#include "tests/support/GlContext.h"
#include "tests/support/GoldenImage.h"

namespace {

constexpr int kSize = 96;
constexpr uint64_t kNoonUtc = 946728000;  // 2000-01-01 12:00 UTC

// A globe view of a square frame at zoom `scale`, turned by `turn` and tilted by `tilt`
// (radians), at `time`.
SphereView globeView(float scale, uint64_t time, float turn = 0.0f, float tilt = 0.0f,
                     float lerp = 1.0f, int size = kSize) {
    // SphereViewSetup's offsets in pixels for the wanted geoOffsetX and geoOffsetY.
    const float s = 2.0f * scale;
    const float offsetX = ((turn + kEngineHalfPi) / kEnginePi - 1.0f) * s;
    const float offsetY = -((kEngineHalfPi - tilt) / kEnginePi - 1.0f) * s - s;
    SphereView v{};
    SphereViewSetup(&v, 10.0f, 100, size, size, scale, (offsetX + 1.0f) * size / (2.0f * scale),
                    (-1.0f - offsetY) * size / (2.0f * scale), lerp, time, 1.0f);
    return v;
}

const uint8_t kFaceColours[6][4] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                    {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};

class Sky : public testing::Test {
protected:
    testsupport::GlContext gl{kSize, kSize};
    _SpaceGL* space = nullptr;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        ASSERT_EQ(SpaceCreate(&space), 1);
    }
    void TearDown() override {
        SpaceDestroy(&space);
        EXPECT_EQ(space, nullptr);
    }
    static std::vector<uint8_t> solid(const uint8_t rgba[4], int w = 2, int h = 2) {
        std::vector<uint8_t> px;
        for (int i = 0; i < w * h; ++i) px.insert(px.end(), rgba, rgba + 4);
        return px;
    }
    // Faces in their own colours (or all black), the flare and moon in the given colours.
    void paint(bool colouredFaces, const uint8_t flare[4], const uint8_t moon[4]) {
        const uint8_t black[4] = {0, 0, 0, 255};
        for (int f = 0; f < 6; ++f)
            SpaceSetSkyboxTexture(space, f, 2, 2,
                                  solid(colouredFaces ? kFaceColours[f] : black).data(), 0);
        SpaceSetSunFlareTexture(space, 2, 2, solid(flare).data(), 0);
        SpaceSetMoonTexture(space, 4, 2, solid(moon, 4, 2).data(), 0);
    }
    std::vector<uint8_t> draw(const SphereView& v, float alpha, float dt = 1.0f / 30) {
        glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
        glViewport(0, 0, gl.width(), gl.height());
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        SpaceRender(space, dt, &v, alpha);
        SpaceRenderForeground(space, dt, &v, alpha);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return gl.readPixels();
    }
    static const uint8_t* at(const std::vector<uint8_t>& px, int x, int y, int size = kSize) {
        return px.data() + (size_t(y) * size_t(size) + size_t(x)) * 4;
    }
    static int brightest(const std::vector<uint8_t>& px) {
        int m = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            m = std::max({m, int(px[i]), int(px[i + 1]), int(px[i + 2])});
        return m;
    }
    // Pixel of a point in normalised device units (x right, y up).
    static std::pair<int, int> pixelOf(float x, float y, int size = kSize) {
        return {int((x * 0.5f + 0.5f) * float(size)), int((0.5f - y * 0.5f) * float(size))};
    }
};

// The first whole hour from `start` at which `wanted` holds for a view made by `view`.
template <typename View, typename Wanted>
uint64_t findTime(uint64_t start, View view, Wanted wanted) {
    for (uint64_t t = start; t < start + 60 * 86400; t += 3600)
        if (wanted(view(t))) return t;
    ADD_FAILURE() << "no such time";
    return start;
}

float moonDepth(const SphereView& v) {
    float x, y, z;
    SphereViewRotateBySpace(&v, v.moonDirX, v.moonDirY, v.moonDirZ, &x, &y, &z);
    return z;
}

// The moon in front, within `limit` of the frame's centre, and lit on the side it turns to the
// eye (near full).
bool litMoonInView(const SphereView& v, float limit) {
    float x, y, z;
    SphereViewRotateBySpace(&v, v.moonDirX, v.moonDirY, v.moonDirZ, &x, &y, &z);
    const float c = v.scaleZ3D * z;
    return z > 0 && std::fabs(v.aspectRatio * x / c) < limit && std::fabs(y / c) < limit &&
           v.moonLightDirZ < -0.5f;
}

TEST_F(Sky, TheFlatViewDrawsNothingAndKeepsTheSunState) {
    const uint8_t white[4] = {255, 255, 255, 255};
    paint(true, white, white);
    space->sunOcclusion = 0.4f;
    space->flareAlpha = 0.7f;
    space->sunFlareX = 0.25f;
    for (float lerp : {0.0f, 0.049f}) {
        const SphereView v = globeView(1.0f, kNoonUtc, 0.3f, 0.2f, lerp);
        const auto px = draw(v, 1.0f);
        EXPECT_EQ(brightest(px), 0) << lerp;
        EXPECT_EQ(space->sunOcclusion, 0.4f);
        EXPECT_EQ(space->flareAlpha, 0.7f);
        EXPECT_EQ(space->sunFlareX, 0.25f);
    }
    // From a blend of 0.05 on the sky is there.
    const auto px = draw(globeView(1.0f, kNoonUtc, 0.3f, 0.2f, 0.05f), 1.0f);
    EXPECT_GT(brightest(px), 200);
}

// The centre of the frame looks along the view's +z axis; the face of the cube there is the
// one the sky frame's direction (row 2 of spaceMatrix) points at.
TEST_F(Sky, TheFaceColourAppearsWhereTheViewLooks) {
    const uint8_t black[4] = {0, 0, 0, 255};
    paint(true, black, black);
    int seen[6] = {};
    for (int hour = 0; hour < 24; hour += 2)
        for (float tilt : {-1.2f, -0.4f, 0.0f, 0.5f, 1.3f}) {
            const SphereView v = globeView(0.3f, kNoonUtc + uint64_t(hour) * 3600, 0.0f, tilt);
            const float d[3] = {v.spaceMatrix[2], v.spaceMatrix[5], v.spaceMatrix[8]};
            int axis = 0;
            for (int i = 1; i < 3; ++i)
                if (std::fabs(d[i]) > std::fabs(d[axis])) axis = i;
            if (std::fabs(d[axis]) < 0.75f) continue;  // near an edge of the cube
            // Faces: 0 z+, 1 z-, 2 x-, 3 x+, 4 y+, 5 y-.
            const int face = axis == 2   ? (d[2] > 0 ? 0 : 1)
                             : axis == 0 ? (d[0] > 0 ? 3 : 2)
                                         : (d[1] > 0 ? 4 : 5);
            for (float alpha : {1.0f, 0.5f}) {
                const auto px = draw(v, alpha);
                const uint8_t* c = at(px, kSize / 2, kSize / 2);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(c[k], kFaceColours[face][k] * alpha, 2)
                        << "hour " << hour << " tilt " << tilt << " face " << face;
            }
            ++seen[face];
        }
    for (int f = 0; f < 6; ++f) EXPECT_GT(seen[f], 0) << "face " << f << " never in view";
    // Below an alpha of 0.02 no sky is drawn.
    EXPECT_EQ(brightest(draw(globeView(0.3f, kNoonUtc), 0.01f)), 0);
}

TEST_F(Sky, TheMoonIsDrawnOnlyWhenItStandsInFront) {
    const uint8_t black[4] = {0, 0, 0, 255}, grey[4] = {200, 200, 200, 255};
    paint(false, black, grey);
    auto view = [](uint64_t t) { return globeView(2.0f, t, 0.0f, 0.1f); };
    // In front and on the frame: a lit disc around its screen position.
    const uint64_t front =
        findTime(kNoonUtc, view, [](const SphereView& v) { return litMoonInView(v, 0.5f); });
    auto px = draw(view(front), 1.0f);
    const auto [mx, my] = pixelOf(space->moonPosition[0], space->moonPosition[1]);
    EXPECT_GT(space->moonPosition[2], 0.0f);
    // The disc is about 2 x 0.15 x 2 x 0.27 of the frame's half height across.
    int lit = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) lit += at(px, mx + dx, my + dy)[0] > 20;
    EXPECT_GT(lit, 10) << "moon at " << mx << ", " << my;
    EXPECT_GT(brightest(px), 60);

    // Behind the eye: nothing.
    const uint64_t behind =
        findTime(kNoonUtc, view, [](const SphereView& v) { return moonDepth(v) < -0.2f; });
    px = draw(view(behind), 1.0f);
    EXPECT_EQ(brightest(px), 0);
    EXPECT_LT(space->moonPosition[2], 0.0f);
}

TEST_F(Sky, AFlareAlphaBelowTwoHundredthsDrawsNoFlare) {
    const uint8_t black[4] = {0, 0, 0, 255}, white[4] = {255, 255, 255, 255};
    paint(false, white, black);
    auto view = [](uint64_t t) { return globeView(0.2f, t, 0.0f, 0.0f); };
    // The sun in front, clear of the globe, not behind the moon.
    const uint64_t t = findTime(kNoonUtc, view, [this](const SphereView& v) {
        draw(v, 0.0f);
        return space->sunDepth > 0 && space->sunOcclusion == 0.0f && !space->sunBehindMoon &&
               std::fabs(space->sunFlareX) < 0.6f && std::fabs(space->sunFlareY) < 0.6f;
    });
    const SphereView v = view(t);
    struct Case {
        const char* what;
        float flareAlpha, alpha, dt;
        bool drawn;
    } cases[] = {
        {"lighting faded out", 1.0f, 0.0f, 1.0f / 30, false},
        {"lighting nearly out", 1.0f, 0.015f, 1.0f / 30, false},
        {"fading in from nothing, no time", 0.0f, 1.0f, 0.0f, false},
        {"just below", 0.019f, 1.0f, 0.0f, false},
        {"at the threshold", 0.02f, 1.0f, 0.0f, true},
        {"fading in", 0.0f, 1.0f, 1.0f / 30, true},
    };
    for (const Case& c : cases) {
        space->flareAlpha = c.flareAlpha;
        glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        SpaceRender(space, c.dt, &v, c.alpha);  // alpha below 0.02: no sky box either
        glClear(GL_COLOR_BUFFER_BIT);
        SpaceRenderForeground(space, c.dt, &v, c.alpha);
        const auto px = gl.readPixels();
        const auto [fx, fy] = pixelOf(space->sunFlareX, space->sunFlareY);
        EXPECT_EQ(at(px, fx, fy)[0] > 0, c.drawn) << c.what << " flare alpha " << space->flareAlpha;
    }
}

// On the globe, the share of a segment over the globe against a fine walk along it.
TEST_F(Sky, OcclusionNearTheLimbIsTheCoveredShare) {
    const SphereView v = globeView(1.0f, kNoonUtc);
    auto onGlobe = [&](float u, float w) {
        float lon, lat;
        return SphereViewScreenToGeo(&v, float(v.targetResX) * (u * 0.5f + 0.5f),
                                     float(v.targetResY) * (-w * 0.5f + 0.5f), &lon, &lat) != 0;
    };
    // The limb on the x axis, from a fine walk outwards.
    float limb = 0.0f;
    while (onGlobe(limb, 0.0f)) limb += 0.0001f;
    ASSERT_GT(limb, 0.2f);
    struct Case {
        const char* what;
        float ax, ay, bx, by;
        int depth;
        float expected;  // < 0: measured by walking the segment
    } cases[] = {
        {"inside", 0.0f, 0.0f, 0.05f, 0.05f, 16, 1.0f},
        {"outside", 0.9f, 0.9f, 0.95f, 0.95f, 16, 0.0f},
        {"a third over the globe", limb - 0.05f / 3, 0.0f, limb + 0.1f / 3, 0.0f, 16, -1.0f},
        {"most over the globe", limb - 0.045f, 0.0f, limb + 0.005f, 0.0f, 16, -1.0f},
        {"leaving the globe upwards", 0.0f, 0.0f, 0.0f, 0.9f, 16, -1.0f},
        {"across the limb at depth 0", limb - 0.01f, 0.0f, limb + 0.04f, 0.0f, 0, 1.0f},
        {"across the limb at depth 1", limb - 0.01f, 0.0f, limb + 0.04f, 0.0f, 1, 0.5f},
    };
    for (const Case& c : cases) {
        float expected = c.expected;
        if (expected < 0) {
            int over = 0;
            const int n = 20000;
            for (int i = 0; i < n; ++i) {
                const float t = (float(i) + 0.5f) / n;
                over += onGlobe(c.ax + t * (c.bx - c.ax), c.ay + t * (c.by - c.ay));
            }
            expected = float(over) / n;
        }
        EXPECT_NEAR(SpaceSunOcclusion(&v, c.ax, c.ay, c.bx, c.by, c.depth), expected, 0.002f)
            << c.what;
    }
}

// The sun just behind the limb: the flare shrinks with the covered share (its half size is
// 0.75 x (1 - occlusion)), and above an occlusion of 0.3 it fades out frame by frame.
TEST_F(Sky, TheFlareShrinksNearTheLimbBeforeItFades) {
    const uint8_t black[4] = {0, 0, 0, 255}, white[4] = {255, 255, 255, 255};
    paint(false, white, black);
    // Tilted to the sun's declination in January, so that the globe passes in front of it.
    auto view = [](uint64_t t) { return globeView(1.5f, t, 0.0f, -0.3f); };
    uint64_t t = kNoonUtc;
    for (; t < kNoonUtc + 86400; t += 20) {
        draw(view(t), 0.0f);
        if (space->sunDepth > 0 && space->sunOcclusion > 0.35f && space->sunOcclusion < 0.9f &&
            !space->sunBehindMoon)
            break;
    }
    ASSERT_LT(t, kNoonUtc + 86400) << "no frame with the sun at the limb";
    const float occlusion = space->sunOcclusion;
    space->flareAlpha = 1.0f;
    const auto px = draw(view(t), 1.0f, 0.0f);  // no time passes: the alpha stays 1
    // The lit columns of the flare's row against the sprite's width, clipped to the frame.
    const float k = 0.75f * (1.0f - occlusion);
    const auto [fx, fy] = pixelOf(space->sunFlareX, space->sunFlareY);
    ASSERT_GE(fy, 0);
    ASSERT_LT(fy, kSize);
    int lit = 0, expected = 0;
    for (int x = 0; x < kSize; ++x) {
        lit += at(px, x, fy)[0] > 128;
        const float u = (float(x) + 0.5f) / kSize * 2 - 1;
        expected += std::fabs(u - space->sunFlareX) < k;
    }
    EXPECT_NEAR(lit, expected, 2) << "occlusion " << occlusion;
    EXPECT_LT(expected, int(0.75f * kSize) - 4);  // smaller than the clear sun's flare
    // Covered beyond 0.3: five frames of 1/30 s take 5 x 5/30 off the alpha.
    for (int i = 0; i < 5; ++i) draw(view(t), 1.0f);
    EXPECT_NEAR(space->flareAlpha, 1.0f - 25.0f / 30, 1e-4);
    // Behind the moon (as the last moon pass found it) the flare goes before the moon and keeps
    // fading in though the globe covers it; the foreground pass then leaves it alone.
    const SphereView v = view(t);
    space->flareAlpha = 0.5f;
    space->sunBehindMoon = 1;
    SpaceRender(space, 1.0f / 30, &v, 1.0f);
    EXPECT_NEAR(space->flareAlpha, 0.5f + 5.0f / 30, 1e-4);
    space->sunBehindMoon = 1;
    SpaceRenderForeground(space, 1.0f / 30, &v, 1.0f);
    EXPECT_NEAR(space->flareAlpha, 0.5f + 5.0f / 30, 1e-4);
}

TEST_F(Sky, TheMoonSamplesItsColourUnderTrilinearFiltering) {
    const uint8_t black[4] = {0, 0, 0, 255}, orange[4] = {240, 120, 40, 255};
    auto view = [](uint64_t t) { return globeView(1.0f, t, 0.0f, 0.0f); };
    const uint64_t t =
        findTime(kNoonUtc, view, [](const SphereView& v) { return litMoonInView(v, 0.6f); });
    auto check = [&](const char* what) {
        const auto px = draw(view(t), 1.0f);
        const auto [mx, my] = pixelOf(space->moonPosition[0], space->moonPosition[1]);
        int best = 0;
        const uint8_t* c = nullptr;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const uint8_t* p = at(px, mx + dx, my + dy);
                if (p[0] > best) best = p[0], c = p;
            }
        ASSERT_NE(c, nullptr) << what;
        EXPECT_GT(c[0], 60) << what << ": black";
        // The texel's hue: red over green over blue as 240 : 120 : 40.
        EXPECT_NEAR(double(c[1]) / c[0], 0.5, 0.08) << what;
        EXPECT_NEAR(double(c[2]) / c[0], 1.0 / 6, 0.08) << what;
    };
    // A texture made from pixels gets its whole chain.
    paint(false, black, orange);
    check("made from pixels");
    // A loaded file whose chain stops at 2 x 2 (8, 4, 2): the sky completes it.
    PVRImage image{PVRPixelFormat::RGBA8888, true, {}};
    for (int s = 8; s >= 2; s /= 2) image.levels.push_back({s, s, solid(orange, s, s)});
    const PVRTexture loaded = PVRTextureCreate(image);
    ASSERT_NE(loaded.name, 0u);
    SpaceSetMoonTexture(space, loaded.width, loaded.height, nullptr, loaded.name);
    EXPECT_EQ(space->moonTexture, loaded.name);
    check("loaded with a short chain");
}

TEST(SkyMipChain, EveryLevelDownToOneByOneAveragesItsBlock) {
    struct Case {
        int w, h;
        std::vector<std::pair<int, int>> sizes;
    } cases[] = {
        {8, 8, {{4, 4}, {2, 2}, {1, 1}}},
        {4, 1, {{2, 1}, {1, 1}}},
        {2, 4, {{1, 2}, {1, 1}}},
        {1, 1, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> px(size_t(c.w * c.h * 4));
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i / 4) * 16 + i % 4);
        const auto levels = SpaceBuildMipChain(c.w, c.h, px.data());
        ASSERT_EQ(levels.size(), c.sizes.size()) << c.w << "x" << c.h;
        for (size_t i = 0; i < levels.size(); ++i)
            EXPECT_EQ(levels[i].size(), size_t(c.sizes[i].first * c.sizes[i].second * 4));
    }
    // 4 x 1: texels 0..3 of values 0, 16, 32, 48 (red): the level 2 x 1 averages pairs with
    // the single row repeated, the last level all four.
    std::vector<uint8_t> row = {0, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0, 48, 0, 0, 0};
    const auto levels = SpaceBuildMipChain(4, 1, row.data());
    EXPECT_EQ(levels[0][0], 8);
    EXPECT_EQ(levels[0][4], 40);
    EXPECT_EQ(levels[1][0], 24);
}

// --- The sky from the shipped files, with the globe ----------------------------------------------

TEST(SkyGolden, TheGlobeInTheStarrySkyWithSunAndMoon) {
    constexpr int size = 160;
    testsupport::GlContext gl{size, size};
    ASSERT_TRUE(gl.ok()) << gl.error();
    const std::string bundle = std::string(NUBI_SOURCE_DIR) + "/resources/";
    _SpaceGL* space = nullptr;
    ASSERT_EQ(SpaceCreate(&space), 1);
    auto load = [&](const char* name) {
        const PVRTexture t = PVRTextureLoad(bundle + name);
        EXPECT_NE(t.name, 0u) << name;
        return t;
    };
    PVRTexture t = load("sun/lensflare0.pvr");
    SpaceSetSunFlareTexture(space, t.width, t.height, nullptr, t.name);
    t = load("moon/moon.pvr");
    EXPECT_EQ(t.numLevels, 10);  // 512 x 256 down to 1 x 1
    SpaceSetMoonTexture(space, t.width, t.height, nullptr, t.name);
    const char* faces[6] = {"front", "back", "left", "right", "top", "bottom"};
    for (int f = 0; f < 6; ++f) {
        t = load((std::string("skybox/") + faces[f] + ".pvr").c_str());
        SpaceSetSkyboxTexture(space, f, t.width, t.height, nullptr, t.name);
    }
    SphereTileCullingInfo culling{};
    ASSERT_EQ(SphereTileCullingCreate(&culling, 2), 1);
    _WorldMapGL* wm = nullptr;
    WorldMapCreate(&wm, 32, nullptr);

    // The sun low to the left of the globe, the young moon high to its right, lit from the sun.
    const uint64_t time = 946915200;  // 2000-01-03 16:00 UTC
    const SphereView v = globeView(1.2f, time, 3.0f, -0.3f, 1.0f, size);
    for (int frame = 0; frame < 30; ++frame) {
        glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
        glViewport(0, 0, size, size);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        SpaceRender(space, 1.0f / 30, &v, 1.0f);
        if (WorldMapGetTileSize(wm))
            SphereTileCulling(&culling, &v, WorldMapGetTileSize(wm), WorldMapGetSpecularFade(wm));
        WorldMapRender(wm, 1.0f / 30, &v, &culling);
        SpaceRenderForeground(space, 1.0f / 30, &v, 1.0f);
        int level, x, y;
        for (int skip = 0; WorldMapGetNextTileToLoad(wm, &level, &x, &y, skip, 0); ++skip) {
            char path[512];
            std::snprintf(path, sizeof path,
                          "%s/tests/fixtures/worldmap/level%d/%04d/tile_%04d.png", NUBI_SOURCE_DIR,
                          level, x, y);
            QImage tile = QImage(path).convertToFormat(QImage::Format_RGBA8888);
            if (!tile.isNull())
                WorldMapSetTile(wm, tile.width(), tile.height(), tile.constBits(), level, x, y, 0,
                                0);
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_GT(space->sunDepth, 0.0f);
    EXPECT_GT(space->moonPosition[2], 0.0f);
    EXPECT_TRUE(
        testsupport::matchesGolden("engine/sky-globe-sun-moon", gl.readPixels(), size, size));
    WorldMapDestroy(&wm);
    SphereTileCullingDestroy(&culling);
    SpaceDestroy(&space);
}

// The facade hands the loaded textures to the sky, which frees them at shutdown.
TEST(SkyFacade, TheSkyTakesTheShippedTexturesAndFreesThemAtShutdown) {
    testsupport::GlContext gl{32, 32};
    ASSERT_TRUE(gl.ok()) << gl.error();
    platform::paths::setResourcesDirectory(std::string(NUBI_SOURCE_DIR) + "/resources");
    {
        HVEarthController c{HVEarthView{}};
        std::vector<GLuint> names;
        for (const PVRTexture& t : c.skyTextures()) {
            EXPECT_NE(t.name, 0u);
            names.push_back(t.name);
        }
        c.updateWithTimeIndex(0.0f, 1.0f / 30, 0.0f);
        c.renderEarthWithTimeIndex(0.0f, 1.0f / 30, 32, 32, 1.0f, 0.0f, 0.0f, true,
                                   gl.framebuffer());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        c.shutdown();
        for (GLuint n : names) EXPECT_FALSE(glIsTexture(n)) << n;
    }
    platform::paths::setResourcesDirectory("");
}

}  // namespace

// The sun stands behind the moon when the flare lies within the moon's disc on screen; in a
// frame wider than high the horizontal distance counts in the frame's height units, as the
// disc is drawn.
TEST(SkyGeometry, TheSunIsBehindTheMoonInsideItsDisc) {
    for (const auto& [width, height] : {std::pair{96, 96}, std::pair{192, 96}}) {
        SphereView v{};
        SphereViewSetup(&v, 10.0f, 100, width, height, 2.0f, float(width) / 2, float(height) / 2,
                        1.0f, kNoonUtc, 1.0f);
        const float radius = std::hypot(v.scaleX3D * 0.272499f, v.scaleY3D * 0.272499f);
        const float squeeze = v.aspectRatio < 1.0f ? v.aspectRatio : 1.0f;
        const float mx = 0.2f, my = -0.1f;
        const struct {
            float dx, dy;
            bool behind;
        } cases[] = {
            {0.0f, 0.0f, true},
            {0.9f * radius * squeeze, 0.0f, true},
            {-1.1f * radius * squeeze, 0.0f, false},
            {0.0f, -0.9f * radius, true},
            {0.0f, 1.1f * radius, false},
            {0.6f * radius * squeeze, 0.6f * radius, true},     // 0.85 of the radius away
            {0.75f * radius * squeeze, 0.75f * radius, false},  // 1.06 of it
        };
        for (const auto& c : cases)
            EXPECT_EQ(SpaceSunBehindMoon(&v, mx + c.dx, my + c.dy, mx, my) != 0, c.behind)
                << width << "x" << height << " at " << c.dx << ", " << c.dy;
        if (squeeze < 1.0f) {
            // Unsqueezed, this offset would be inside; on the wide frame it is not.
            EXPECT_FALSE(SpaceSunBehindMoon(&v, mx + 0.9f * radius, my, mx, my));
        }
    }
}
