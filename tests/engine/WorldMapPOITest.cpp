// The world map's point-of-interest sprites: records, declutter, fades, the hit test and the
// drawing at 1:1 pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/SphereView.h"
#include "engine/WorldMap.h"
#include "engine/WorldMapPOI.h"
#include "tests/engine/WorldMapTestSupport.h"
#include "tests/support/GlContext.h"

namespace {

constexpr int kSize = 128;
constexpr float kFrame = 0.1f;

class WorldMapPOIs : public ::testing::Test {
protected:
    testsupport::GlContext gl{kSize, kSize};
    _WorldMapGL* wm = nullptr;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        WorldMapCreate(&wm, 8, nullptr);
        ASSERT_EQ(WorldMapHasPOISprites(wm), 1);
    }
    void TearDown() override { WorldMapDestroy(&wm); }

    // An atlas of 16 x 16 whose texel (x, y) is (16 x, 16 y, 200, 255).
    void setGradientAtlas() {
        std::vector<uint8_t> px(16 * 16 * 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                uint8_t* p = &px[size_t(y * 16 + x) * 4];
                p[0] = uint8_t(16 * x);
                p[1] = uint8_t(16 * y);
                p[2] = 200;
                p[3] = 255;
            }
        WorldMapSetPOIAtlas(wm, px.data(), 16, 16, 0);
    }

    std::vector<uint8_t> render(const SphereView& v, int frames = 1, float opacity = 1.0f) {
        for (int i = 0; i < frames; ++i) {
            glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
            glViewport(0, 0, kSize, kSize);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            WorldMapRenderPOIs(wm, kFrame, &v, opacity);
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return gl.readPixels();
    }
};

const SphereView kFlat = worldmaptest::makeView(kSize, 1.0f, 0.0f, 0.0f, 0.0f);
const SphereView kGlobe = worldmaptest::makeView(kSize, 1.0f, 1.0f, 0.0f, 0.0f);

}  // namespace

TEST_F(WorldMapPOIs, RecordsResizeKeepingTheFirstOnes) {
    WorldMapSetNumPOIs(wm, 2);
    WorldMapSetPOI(wm, 0, 0, 0, 1, 0, 4, 4, 4, 2, 2, 1, 0.25f);
    WorldMapSetPOI(wm, 1, 0, 0, 1, 0, 4, 4, 4, 2, 2, 1, 0.5f);
    WorldMapSetPOI(wm, 2, 0, 0, 1, 0, 4, 4, 4, 2, 2, 1, 0.75f);  // outside: ignored
    WorldMapSetNumPOIs(wm, 3);
    EXPECT_EQ(WorldMapGetNumPOIs(wm), 3);
    EXPECT_EQ(WorldMapGetPOIFade(wm, 0), 0.25f);
    EXPECT_EQ(WorldMapGetPOIFade(wm, 1), 0.5f);
    EXPECT_EQ(WorldMapGetPOIFade(wm, 2), 0.0f);  // new and zeroed
    EXPECT_EQ(WorldMapGetPOIFade(wm, 3), 0.0f);
    EXPECT_EQ(WorldMapGetPOIFade(wm, -1), 0.0f);
    WorldMapSetNumPOIs(wm, 1);
    EXPECT_EQ(WorldMapGetPOIFade(wm, 0), 0.25f);
    EXPECT_EQ(WorldMapGetNumPOIs(wm), 1);
}

// One sprite pixel covers one pixel of the frame: a 5 x 3 cell of the atlas lands with its
// pivot on the projected point, texel for pixel.
TEST_F(WorldMapPOIs, SpriteIsDrawnAtItsProjectedPixelOneToOne) {
    setGradientAtlas();
    const float lon = 20.0f, lat = 10.0f;
    float sx, sy, sz;
    SphereViewGeoToScreen(&kFlat, lon * kEnginePi / 180.0f, lat * kEnginePi / 180.0f, &sx, &sy,
                          &sz);
    // A pivot that puts the sprite's corner on whole pixels.
    const float pivotX = 2.0f + (sx - std::floor(sx)), pivotY = 1.0f + (sy - std::floor(sy));
    const int left = int(std::lround(sx - pivotX)), top = int(std::lround(sy - pivotY));
    WorldMapSetNumPOIs(wm, 1);
    // The cell spans atlas columns 3..7 and rows 6..8 (bottom edge 9).
    WorldMapSetPOI(wm, 0, lon, lat, 1, 3, 9, 5, 3, pivotX, pivotY, 1, 1.0f);
    const auto px = render(kFlat);
    for (int y = top - 1; y <= top + 3; ++y)
        for (int x = left - 1; x <= left + 5; ++x) {
            const uint8_t* p = &px[size_t(y * kSize + x) * 4];
            const bool inside = x >= left && x < left + 5 && y >= top && y < top + 3;
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            if (inside) {
                EXPECT_EQ(p[0], 16 * (3 + x - left));
                EXPECT_EQ(p[1], 16 * (6 + y - top));
                EXPECT_EQ(p[2], 200);
            } else {
                EXPECT_EQ(p[2], 0);
            }
        }
}

// Webcam sprites never enter the grid, so they never hide each other; an occluder hides what
// comes after it nearby, in index order.
TEST_F(WorldMapPOIs, OccludersHideLaterSpritesWebcamsNever) {
    setGradientAtlas();
    struct Case {
        int firstOccludes, secondOccludes;
        bool secondShown;
    };
    const Case cases[] = {{0, 0, true}, {1, 1, false}, {1, 0, false}, {0, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstOccludes << c.secondOccludes);
        WorldMapSetNumPOIs(wm, 0);
        WorldMapSetNumPOIs(wm, 2);
        WorldMapSetPOI(wm, 0, 5, 5, 1, 0, 8, 8, 8, 4, 8, c.firstOccludes, 0);
        WorldMapSetPOI(wm, 1, 5.5f, 5, 1, 8, 8, 8, 8, 4, 8, c.secondOccludes, 0);
        render(kFlat, 5);
        EXPECT_NEAR(WorldMapGetPOIFade(wm, 0), 0.5f, 1e-5);
        EXPECT_NEAR(WorldMapGetPOIFade(wm, 1), c.secondShown ? 0.5f : 0.0f, 1e-5);
    }
    // Far apart, occluders leave each other alone.
    WorldMapSetNumPOIs(wm, 0);
    WorldMapSetNumPOIs(wm, 2);
    WorldMapSetPOI(wm, 0, 5, 5, 1, 0, 8, 8, 8, 4, 8, 1, 0);
    WorldMapSetPOI(wm, 1, 60, -30, 1, 8, 8, 8, 8, 4, 8, 1, 0);
    render(kFlat, 5);
    EXPECT_NEAR(WorldMapGetPOIFade(wm, 1), 0.5f, 1e-5);
}

// The hit test takes the first record whose box, as placed in the last frame, strictly holds
// the point; fade and visibility do not count.
TEST_F(WorldMapPOIs, HitTestIsTheStrictBoxOfTheLastFrame) {
    setGradientAtlas();
    EXPECT_EQ(WorldMapFindPOIAtPoint(wm, 64, 64), -1);  // no records
    WorldMapSetNumPOIs(wm, 3);
    WorldMapSetPOI(wm, 0, 0, 0, 0, 0, 8, 8, 6, 2, 5, 0, 0.0f);  // invisible, faded
    WorldMapSetPOI(wm, 1, 0, 0, 1, 0, 8, 8, 6, 2, 5, 0, 1.0f);  // the same box
    WorldMapSetPOI(wm, 2, 40, 0, 1, 0, 8, 8, 6, 2, 5, 0, 1.0f);
    render(kFlat);
    float sx, sy;
    ASSERT_EQ(WorldMapGetPOIScreenPosition(wm, 0, &sx, &sy, nullptr), 1);
    const float left = sx - 2, top = sy - 5;
    const float e = 0.01f;
    EXPECT_EQ(WorldMapFindPOIAtPoint(wm, left + e, top + e), 0);
    EXPECT_EQ(WorldMapFindPOIAtPoint(wm, left + 8 - e, top + 6 - e), 0);
    EXPECT_EQ(WorldMapFindPOIAtPoint(wm, left, top + 3), -1);
    EXPECT_EQ(WorldMapFindPOIAtPoint(wm, left + 8, top + 3), -1);
    EXPECT_EQ(WorldMapFindPOIAtPoint(wm, left + 4, top), -1);
    EXPECT_EQ(WorldMapFindPOIAtPoint(wm, left + 4, top + 6), -1);
    float x2, y2;
    WorldMapGetPOIScreenPosition(wm, 2, &x2, &y2, nullptr);
    EXPECT_EQ(WorldMapFindPOIAtPoint(wm, x2, y2 - 1), 2);
    WorldMapSetNumPOIs(wm, 0);
    EXPECT_EQ(WorldMapFindPOIAtPoint(wm, left + 4, top + 3), -1);
}

// Behind the globe a sprite fades out over a second and is then not drawn; toward the edge
// its alpha falls with the depth.
TEST_F(WorldMapPOIs, SpriteBehindTheGlobeFadesOutAndEdgeSpritesFade) {
    setGradientAtlas();
    WorldMapSetNumPOIs(wm, 2);
    WorldMapSetPOI(wm, 0, 150, 10, 1, 0, 16, 16, 16, 8, 8, 0, 1.0f);  // far side
    WorldMapSetPOI(wm, 1, 57, 0, 1, 0, 16, 16, 16, 8, 8, 0, 1.0f);    // near the rim
    auto px = render(kGlobe, 1);
    float depth;
    WorldMapGetPOIScreenPosition(wm, 0, nullptr, nullptr, &depth);
    EXPECT_LE(depth, 0.0f);
    EXPECT_NEAR(WorldMapGetPOIFade(wm, 0), 0.9f, 1e-5);
    px = render(kGlobe, 9);
    EXPECT_NEAR(WorldMapGetPOIFade(wm, 0), 0.0f, 1e-5);

    float x, y;
    WorldMapGetPOIScreenPosition(wm, 1, &x, &y, &depth);
    ASSERT_GT(depth, 0.0f);
    ASSERT_LT(10.0f * depth, 0.9f);
    EXPECT_EQ(WorldMapGetPOIFade(wm, 1), 1.0f);
    // The atlas is opaque and the frame black: the blue channel shows the alpha.
    const uint8_t* p = &px[size_t(int(y) * kSize + int(x)) * 4];
    EXPECT_NEAR(p[2], 200.0f * 10.0f * depth, 3.0f);
    // Nothing of the far-side sprite: the only lit pixels belong to the rim sprite.
    size_t lit = 0;
    for (size_t i = 0; i < px.size(); i += 4) lit += px[i + 2] != 0;
    EXPECT_LE(lit, 16u * 16u + 16u);
    EXPECT_GT(lit, 0u);
}

TEST_F(WorldMapPOIs, NothingMovesBelowTheOpacityThreshold) {
    setGradientAtlas();
    WorldMapSetNumPOIs(wm, 1);
    WorldMapSetPOI(wm, 0, 0, 0, 1, 0, 8, 8, 8, 4, 4, 0, 0.0f);
    const auto px = render(kFlat, 3, 0.01f);
    EXPECT_EQ(WorldMapGetPOIFade(wm, 0), 0.0f);
    for (size_t i = 0; i < px.size(); i += 4) ASSERT_EQ(px[i + 2], 0);
}

// A sprite marked invisible stays hidden: shown at first, it fades out and stays out frame
// after frame, draws nothing, and does not hide the sprite beside it although it occludes.
TEST_F(WorldMapPOIs, AnInvisibleSpriteStaysHidden) {
    setGradientAtlas();
    WorldMapSetNumPOIs(wm, 2);
    WorldMapSetPOI(wm, 0, 5, 5, 0, 0, 8, 8, 8, 4, 8, 1, 1.0f);  // invisible occluder, shown
    WorldMapSetPOI(wm, 1, 5.5f, 5, 1, 8, 8, 8, 8, 4, 8, 1, 0.0f);
    render(kFlat, 5);
    EXPECT_NEAR(WorldMapGetPOIFade(wm, 0), 0.5f, 1e-5);
    EXPECT_NEAR(WorldMapGetPOIFade(wm, 1), 0.5f, 1e-5);
    render(kFlat, 20);
    EXPECT_EQ(WorldMapGetPOIFade(wm, 0), 0.0f);
    EXPECT_EQ(WorldMapGetPOIFade(wm, 1), 1.0f);
    // Alone, it draws nothing at all.
    WorldMapSetPOI(wm, 1, 60, -30, 0, 8, 8, 8, 8, 4, 8, 1, 0.0f);
    render(kFlat, 20);
    const auto px = render(kFlat);
    EXPECT_EQ(WorldMapGetPOIFade(wm, 1), 0.0f);
    EXPECT_EQ(*std::max_element(px.begin(), px.end()), 0);
}
