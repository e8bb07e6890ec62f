#include <gtest/gtest.h>

#include <vector>

#include "engine/SphereTileCulling.h"
#include "engine/SphereView.h"
#include "engine/WorldMap.h"
#include "tests/support/GlContext.h"

namespace {

struct Key {
    int level, x, y;
    bool operator==(const Key&) const = default;
};

class WorldMapTiles : public ::testing::Test {
protected:
    testsupport::GlContext gl{16, 16};
    _WorldMapGL* wm = nullptr;
    SphereView emptyView{};  // a zero-sized frame: the render step only maintains the slots
    SphereTileCullingInfo culling{};

    void create(int slots) {
        ASSERT_TRUE(gl.ok()) << gl.error();
        WorldMapCreate(&wm, slots, nullptr);
    }
    void TearDown() override {
        if (wm) WorldMapDestroy(&wm);
        EXPECT_EQ(wm, nullptr);
    }
    void frame() { WorldMapRender(wm, 1.0f / 30, &emptyView, &culling); }
    void want(int level, int x, int y) {
        WorldMapGetTileTexture(wm, level, x, y, WorldMapQueryWanted);
    }
    std::vector<Key> pending(int kind) {
        std::vector<Key> keys;
        Key k{};
        while (WorldMapGetNextTileToLoad(wm, &k.level, &k.x, &k.y, int(keys.size()), kind))
            keys.push_back(k);
        return keys;
    }
    GLuint texture() {
        const uint8_t px[4] = {10, 20, 30, 255};
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return t;
    }
};

}  // namespace

TEST_F(WorldMapTiles, TheTwoHemispheresAreRequestedFirst) {
    create(8);
    EXPECT_EQ(pending(0), (std::vector<Key>{{0, 0, 0}, {0, 1, 0}}));
    EXPECT_TRUE(pending(1).empty());  // overlay switched off
    WorldMapSetMapEngineDataEnabled(wm, 1);
    EXPECT_EQ(pending(1), (std::vector<Key>{{0, 0, 0}, {0, 1, 0}}));
    WorldMapSetDrawingDisabled(wm, 1);
    EXPECT_TRUE(pending(0).empty());
    EXPECT_TRUE(pending(1).empty());
}

TEST_F(WorldMapTiles, ANewTileWaitsForTwentyFramesOfUse) {
    create(8);
    const uint8_t rgba[4 * 4] = {};
    WorldMapSetTile(wm, 2, 2, rgba, 0, 0, 0, 0, 0);
    WorldMapSetTile(wm, 2, 2, rgba, 0, 1, 0, 0, 0);
    for (int n = 1; n <= 20; ++n) {
        want(3, 5, 2);
        const bool listed = pending(0) == std::vector<Key>{{3, 5, 2}};
        EXPECT_EQ(listed, n == 20) << "frame " << n;
        frame();
    }
    // A frame without use takes it off the list until it is wanted again.
    EXPECT_TRUE(pending(0).empty());
    want(3, 5, 2);
    EXPECT_EQ(pending(0), (std::vector<Key>{{3, 5, 2}}));
}

TEST_F(WorldMapTiles, BaseReadyAndTileSize) {
    create(8);
    const std::vector<uint8_t> big(64 * 64 * 4, 0), small(32 * 32 * 4, 0);
    frame();
    EXPECT_EQ(WorldMapIsBaseReady(wm), 0);
    EXPECT_EQ(WorldMapGetTileSize(wm), 0);
    WorldMapSetTile(wm, 64, 64, big.data(), 0, 0, 0, 0, 0);
    frame();
    EXPECT_EQ(WorldMapIsBaseReady(wm), 0);
    WorldMapSetTile(wm, 32, 32, small.data(), 0, 1, 0, 0, 0);
    frame();
    EXPECT_EQ(WorldMapIsBaseReady(wm), 1);
    EXPECT_EQ(WorldMapGetTileSize(wm), 64);
}

TEST_F(WorldMapTiles, ATileForAnEvictedKeyIsDiscarded) {
    create(8);
    GLuint t = texture();
    ASSERT_TRUE(glIsTexture(t));
    WorldMapSetTile(wm, 1, 1, nullptr, 4, 3, 3, 0, t);
    EXPECT_FALSE(glIsTexture(t));
    EXPECT_EQ(WorldMapGetTileTexture(wm, 4, 3, 3, 0), 0);
}

TEST_F(WorldMapTiles, RefusedOverlayUntilTheProductChanges) {
    create(8);
    WorldMapSetMapEngineDataEnabled(wm, 1);
    want(2, 1, 1);
    WorldMapSetTile(wm, 0, 0, nullptr, 2, 1, 1, 1, 0);
    EXPECT_EQ(WorldMapGetTileTexture(wm, 2, 1, 1, WorldMapQueryOverlay), -1);
    EXPECT_EQ(pending(1), (std::vector<Key>{{0, 0, 0}, {0, 1, 0}}));  // no longer pending
    WorldMapDataTimeChanged(wm);
    EXPECT_EQ(WorldMapGetTileTexture(wm, 2, 1, 1, WorldMapQueryOverlay), -1);
    WorldMapDataTypesChanged(wm);
    EXPECT_EQ(WorldMapGetTileTexture(wm, 2, 1, 1, WorldMapQueryOverlay), 0);
}

// The overlay changes time step on all tiles together: the old step stays until every wanted
// tile of the new one has arrived or been refused.
TEST_F(WorldMapTiles, OverlaySwapsAllTilesAtOnce) {
    create(8);
    WorldMapSetMapEngineDataEnabled(wm, 1);
    const Key a{2, 0, 0}, b{2, 1, 0};
    auto wantBoth = [&] {
        want(a.level, a.x, a.y);
        want(b.level, b.x, b.y);
        want(0, 0, 0);
        want(0, 1, 0);
    };
    auto overlay = [&](Key k) { return WorldMapGetTileTexture(wm, k.level, k.x, k.y, WorldMapQueryOverlay); };
    wantBoth();
    WorldMapSetTile(wm, 0, 0, nullptr, 0, 0, 0, 1, 0);  // the hemispheres have no data
    WorldMapSetTile(wm, 0, 0, nullptr, 0, 1, 0, 1, 0);
    const GLuint oldA = texture(), oldB = texture();
    WorldMapSetTile(wm, 1, 1, nullptr, a.level, a.x, a.y, 1, oldA);
    WorldMapSetTile(wm, 1, 1, nullptr, b.level, b.x, b.y, 1, oldB);
    frame();
    EXPECT_EQ(overlay(a), oldA);
    EXPECT_EQ(WorldMapGetMissingTileCount(wm), 0);

    WorldMapDataTimeChanged(wm);
    wantBoth();
    frame();
    EXPECT_EQ(overlay(a), oldA);
    EXPECT_EQ(WorldMapGetMissingTileCount(wm), 1);
    const GLuint newA = texture();
    WorldMapSetTile(wm, 1, 1, nullptr, a.level, a.x, a.y, 1, newA);
    wantBoth();
    frame();
    EXPECT_EQ(overlay(a), oldA) << "B of the new step is still missing";
    EXPECT_EQ(overlay(b), oldB);
    WorldMapSetTile(wm, 0, 0, nullptr, b.level, b.x, b.y, 1, 0);  // B refused
    wantBoth();
    frame();
    EXPECT_EQ(overlay(a), newA);
    EXPECT_EQ(overlay(b), -1);
    EXPECT_FALSE(glIsTexture(oldA));
    EXPECT_FALSE(glIsTexture(oldB));
}

TEST_F(WorldMapTiles, EvictionSparesRecentAndPinnedSlots) {
    create(4);  // slots 2 and 3 are free for other tiles
    want(1, 0, 0);
    want(1, 1, 0);
    frame();
    want(1, 1, 0);  // used again this frame
    want(1, 2, 0);  // no slot qualifies: (1,0,0) was used in the previous frame
    // A tile handed in now finds no slot for (1,2,0) and is dropped; (1,0,0) kept its slot.
    std::vector<uint8_t> px(4, 0);
    WorldMapSetTile(wm, 1, 1, px.data(), 1, 2, 0, 0, 0);
    WorldMapSetTile(wm, 1, 1, px.data(), 1, 0, 0, 0, 0);
    EXPECT_EQ(WorldMapGetTileTexture(wm, 1, 2, 0, 0), 0);
    EXPECT_GT(WorldMapGetTileTexture(wm, 1, 0, 0, 0), 0);
    frame();
    want(1, 1, 0);
    frame();
    // (1,0,0) is now two frames old; (1,1,0) was just used.
    want(1, 2, 0);
    want(1, 2, 0);
    frame();
    WorldMapSetTile(wm, 1, 1, px.data(), 1, 0, 0, 0, 0);  // evicted: ignored
    WorldMapSetTile(wm, 1, 1, px.data(), 1, 1, 0, 0, 0);
    WorldMapSetTile(wm, 1, 1, px.data(), 1, 2, 0, 0, 0);
    EXPECT_EQ(WorldMapGetTileTexture(wm, 1, 0, 0, 0), 0);
    EXPECT_GT(WorldMapGetTileTexture(wm, 1, 1, 0, 0), 0);
    EXPECT_GT(WorldMapGetTileTexture(wm, 1, 2, 0, 0), 0);
    // The pinned hemispheres are still there after many frames unused.
    for (int n = 0; n < 10; ++n) frame();
    EXPECT_EQ(pending(0).size(), 2u);
}

TEST_F(WorldMapTiles, OldestSlotLosesTiesToTheLowestIndex) {
    create(5);
    want(2, 0, 0);  // slot 2
    want(2, 1, 0);  // slot 3
    want(2, 2, 0);  // slot 4
    std::vector<uint8_t> px(4, 0);
    for (int x = 0; x < 3; ++x) WorldMapSetTile(wm, 1, 1, px.data(), 2, x, 0, 0, 0);
    frame();
    frame();
    frame();
    want(2, 3, 0);  // all three are equally old: slot 2's tile goes
    EXPECT_EQ(WorldMapGetTileTexture(wm, 2, 0, 0, 0), 0);
    EXPECT_GT(WorldMapGetTileTexture(wm, 2, 1, 0, 0), 0);
    EXPECT_GT(WorldMapGetTileTexture(wm, 2, 2, 0, 0), 0);
}
