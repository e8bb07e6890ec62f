#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/SphereTileCulling.h"
#include "engine/SphereView.h"

namespace {

constexpr int kW = 800, kH = 600, kTile = 128;

// A view at zoom `scale` with the globe turned to `geoOffsetY` (radians of tilt: 0 centres
// the equator, pi/2 a pole) and blend `lerp`.
SphereView makeView(float scale, float tilt, float lerp, float panX = 0.0f) {
    SphereView v{};
    // The record's offsetY is -1 - 2 s offY / H; geoOffsetY = -pi (offsetY / scaleY + 1) + pi/2.
    const float recordOffsetY = (0.5f - tilt / kEnginePi) * 2.0f * scale - 2.0f * scale;
    const float offY = (-1.0f - recordOffsetY) * kH / (2.0f * scale);
    const float offX = (1.0f - scale * float(kH) / kW) * kW / (2.0f * scale) + panX;
    SphereViewSetup(&v, 10.0f, 100, kW, kH, scale, offX, offY, lerp, 946728000, 1.0f);
    return v;
}

struct Culling {
    SphereTileCullingInfo info{};
    explicit Culling(int levels) { EXPECT_EQ(SphereTileCullingCreate(&info, levels), 1); }
    ~Culling() { SphereTileCullingDestroy(&info); }
};

int flatLevel(float scale) {
    return int(std::ceil(std::log(2.0f * scale * kH * 0.5f / kTile) / std::log(2.0f)));
}

}  // namespace

TEST(SphereTileCulling, LevelCountFromTheCatalogueIsBounded) {
    SphereTileCullingInfo info{};
    for (int bad : {0, -3, SphereTileCullingMaxLevels + 1, 1 << 20}) {
        EXPECT_EQ(SphereTileCullingCreate(&info, bad), 0) << bad;
        EXPECT_EQ(info.tileInfo, nullptr);
        SphereTileCullingDestroy(&info);
    }
    ASSERT_EQ(SphereTileCullingCreate(&info, 4), 1);
    EXPECT_EQ(info.levelSizeX[3], 16);
    EXPECT_EQ(info.levelSizeY[3], 8);
    EXPECT_EQ(info.numTileCornersX, 17u);
    EXPECT_EQ(info.numTileCornersY, 9u);
    SphereTileCullingDestroy(&info);
}

TEST(SphereTileCulling, FlatViewTestsNoTile) {
    Culling c(8);
    SphereView v = makeView(4.0f, 0.0f, 0.05f);
    SphereTileCulling(&c.info, &v, kTile, 1.0f);
    EXPECT_EQ(c.info.rtp.render3DContent, 0u);
    EXPECT_EQ(c.info.rtp.zoomLevel, flatLevel(4.0f));
    const int z = c.info.rtp.zoomLevel;
    for (int i = 0; i < (2 << z) * (1 << z); ++i) ASSERT_EQ(c.info.tileInfo[z][i].visible, 0);
    EXPECT_EQ(c.info.rtp.computeSpecularVisibility, 1u);  // level >= 3 and fade > 0.02
}

// The globe lowers the level by one at the equator and by two at a pole, never below 1;
// a tiny scale gives level 0 on the flat map.
TEST(SphereTileCulling, LevelChoice) {
    struct Case {
        float scale, tilt, lerp;
        int expected;
    } cases[] = {
        {4.0f, 0.0f, 0.0f, flatLevel(4.0f)},
        {4.0f, 0.0f, 1.0f, flatLevel(4.0f) - 1},
        {4.0f, kEngineHalfPi, 1.0f, flatLevel(4.0f) - 2},
        {4.0f, -kEngineHalfPi, 1.0f, flatLevel(4.0f) - 2},
        {0.02f, 0.0f, 0.0f, 0},
        {0.02f, 0.0f, 1.0f, 1},
        {1000.0f, 0.0f, 0.0f, 7},  // capped at the last level
    };
    for (const Case& k : cases) {
        Culling c(8);
        SphereView v = makeView(k.scale, k.tilt, k.lerp);
        SphereTileCulling(&c.info, &v, kTile, 0.0f);
        EXPECT_EQ(c.info.rtp.zoomLevel, k.expected)
            << "scale " << k.scale << " tilt " << k.tilt << " lerp " << k.lerp;
        EXPECT_EQ(c.info.rtp.numTilesX, 2 << c.info.rtp.zoomLevel);
        EXPECT_EQ(c.info.rtp.numTilesY, 1 << c.info.rtp.zoomLevel);
        EXPECT_EQ(c.info.rtp.computeSpecularVisibility, 0u);  // no fade
    }
}

TEST(SphereTileCulling, GlintOnlyFromLevelThreeWithFade) {
    struct Case {
        float scale, fade;
        unsigned expected;
    } cases[] = {{8.0f, 0.5f, 1}, {8.0f, 0.02f, 0}, {8.0f, 0.021f, 1}, {0.3f, 1.0f, 0}};
    for (const Case& k : cases) {
        Culling c(8);
        SphereView v = makeView(k.scale, 0.3f, 1.0f);
        SphereTileCulling(&c.info, &v, kTile, k.fade);
        EXPECT_EQ(c.info.rtp.computeSpecularVisibility, k.expected)
            << "level " << c.info.rtp.zoomLevel << " fade " << k.fade;
        if (c.info.rtp.zoomLevel < 3) {
            EXPECT_EQ(k.expected, 0u);
        }
    }
}

// On the globe the window grows until its border holds no visible tile, but never past the
// grid; the visible tiles cover the point the globe faces and the far side stays culled.
TEST(SphereTileCulling, GlobeWindowStaysInsideTheGrid) {
    for (float scale : {0.5f, 1.0f, 2.0f, 6.0f}) {
        for (float tilt : {0.0f, 0.7f, kEngineHalfPi, -1.2f}) {
            for (float pan : {0.0f, 300.0f, -2000.0f}) {
                Culling c(7);
                SphereView v = makeView(scale, tilt, 1.0f, pan);
                SphereTileCulling(&c.info, &v, kTile, 1.0f);
                const RenderTileParameters& r = c.info.rtp;
                EXPECT_LE(r.numTilesXToDraw, r.numTilesX);
                EXPECT_GE(r.tileStartIndexY, 0);
                EXPECT_LE(r.tileStartIndexY + r.numTilesYToDraw, r.numTilesY);
                // The point under the frame centre is on a visible tile of the window.
                float lon, lat;
                ASSERT_EQ(SphereViewScreenToGeo(&v, kW / 2.0f, kH / 2.0f, &lon, &lat), 1);
                int column = int(std::floor((lon + kEnginePi) / (2 * kEnginePi) * r.numTilesX));
                int row = int(std::floor((kEngineHalfPi - lat) / kEnginePi * r.numTilesY));
                column = std::min(column, r.numTilesX - 1);
                row = std::min(std::max(row, 0), r.numTilesY - 1);
                EXPECT_EQ(SphereTileCullingTileInfo(&c.info, column, row)->visible, 1)
                    << "scale " << scale << " tilt " << tilt << " pan " << pan;
                // The antipode never is (on a close enough view to have several tiles).
                if (r.zoomLevel >= 2) {
                    int farColumn = (column + r.numTilesX / 2) % r.numTilesX;
                    int farRow = r.numTilesY - 1 - row;
                    float glint;
                    EXPECT_EQ(SphereTileVisibleScalar(&c.info, &v, farColumn, farRow, &glint), 0);
                    EXPECT_EQ(SphereTileCullingTileInfo(&c.info, farColumn, farRow)->visible, 0);
                }
            }
        }
    }
}

TEST(SphereTileCulling, ScalarAndVectorTestsAgree) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> scale(0.3f, 12.0f), tilt(-1.6f, 1.6f),
        pan(-3000.0f, 3000.0f), lerp(0.06f, 1.0f);
    int visible = 0, total = 0;
    for (int n = 0; n < 40; ++n) {
        Culling c(7);
        SphereView v = makeView(scale(rng), tilt(rng), lerp(rng), pan(rng));
        SphereTileCulling(&c.info, &v, kTile, 1.0f);
        const RenderTileParameters& r = c.info.rtp;
        for (int row = 0; row < r.numTilesY; ++row)
            for (int column = 0; column < r.numTilesX; ++column) {
                float s1 = -1, s2 = -1;
                const int a = SphereTileVisibleScalar(&c.info, &v, column, row, &s1);
                const int b = SphereTileVisibleVector(&c.info, &v, column, row, &s2);
                ASSERT_EQ(a, b) << n << ": " << column << "," << row;
                ASSERT_EQ(s1, s2) << n << ": " << column << "," << row;
                visible += a;
                ++total;
            }
    }
    // Both outcomes occur, so the comparison means something.
    EXPECT_GT(visible, 0);
    EXPECT_LT(visible, total);
}
