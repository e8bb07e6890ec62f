#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/ElevationStreamer.h"
#include "engine/HVEarthController.h"
#include "platform/Paths.h"
#include "tests/support/GlContext.h"

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> fixture(const char* name) {
    return readFile(std::string(NUBI_SOURCE_DIR) + "/tests/fixtures/relief/" + name);
}

// The fixtures' heights: a plane, so that reduced decodes keep the samples at even positions.
int plane(int x, int y) { return 1000 + 7 * x + 300 * y; }

int sampleAt(const ElevationTile* tile, int x, int y) {
    const uint8_t* p = tile->pixels + (size_t(y) * size_t(tile->width) + size_t(x)) * 2;
    return p[0] | p[1] << 8;
}

// --- Tile pool -------------------------------------------------------------------------------

int released = 0;
void countRelease(ElevationTile* tile) {
    ++released;
    delete tile;
}

class TilePool : public testing::Test {
protected:
    SphereTileDataPool pool{};
    void SetUp() override {
        released = 0;
        TileDataPoolInit(&pool, 5, 20, countRelease);
        TileDataPoolPin(&pool, 0, 0, 0);
        TileDataPoolPin(&pool, 0, 1, 0);
    }
    void TearDown() override { TileDataPoolDestroy(&pool); }

    void lookups(int level, int x, int y, int n) {
        for (int i = 0; i < n; ++i) TileDataPoolLookup(&pool, level, x, y, 1);
    }
    bool isCandidate(int level, int x, int y) {
        for (int n = 0;; ++n) {
            const int i = TileDataPoolFindDecodeCandidate(&pool, n);
            if (i < 0) return false;
            const SphereTileData& s = pool.slots[i];
            if (s.level == level && s.x == x && s.y == y) return true;
        }
    }
    void store(int level, int x, int y) {
        const uint16_t bytes[4] = {1, 2, 3, 4};
        TileDataPoolStore(&pool, bytes, sizeof bytes, level, x, y,
                          new ElevationTile{nullptr, 0, 2, 2, 0, level, x, y, 0, 0, 0, 0});
    }
};

TEST_F(TilePool, PinnedLevelZeroTilesAreDecodedFirstWithoutWaiting) {
    int level, x, y;
    ASSERT_TRUE(TileDataPoolNextToDecode(&pool, &level, &x, &y));
    EXPECT_EQ(level, 0);
    EXPECT_EQ(x, 0);
    lookups(3, 5, 2, 20);  // hot at once, but behind the pinned tiles
    EXPECT_EQ(TileDataPoolFindDecodeCandidate(&pool, 0), 0);
    EXPECT_EQ(TileDataPoolFindDecodeCandidate(&pool, 1), 1);
    EXPECT_EQ(pool.slots[TileDataPoolFindDecodeCandidate(&pool, 2)].level, 3);
    store(0, 0, 0);
    ASSERT_TRUE(TileDataPoolNextToDecode(&pool, &level, &x, &y));
    EXPECT_EQ(x, 1);
    // Aging never touches the pinned slots.
    for (int i = 0; i < 5; ++i) TileDataPoolAge(&pool);
    EXPECT_EQ(pool.slots[0].age, 0);
    EXPECT_EQ(pool.slots[1].age, 0);
}

TEST_F(TilePool, AMissingTileBecomesACandidateAfterTwentyLookupsSinceTheLastAging) {
    lookups(2, 3, 1, 19);  // 1 at the request, 18 more
    EXPECT_FALSE(isCandidate(2, 3, 1));
    lookups(2, 3, 1, 1);
    EXPECT_TRUE(isCandidate(2, 3, 1));
    TileDataPoolAge(&pool);  // not wanted since the aging step
    EXPECT_FALSE(isCandidate(2, 3, 1));
    lookups(2, 3, 1, 1);
    EXPECT_TRUE(isCandidate(2, 3, 1));
    EXPECT_EQ(TileDataPoolLookup(&pool, 2, 3, 1, 1), nullptr);  // still no data
    store(2, 3, 1);
    EXPECT_FALSE(isCandidate(2, 3, 1));
    SphereTileData* s = TileDataPoolLookup(&pool, 2, 3, 1, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->data) % 16, 0u);
    EXPECT_EQ(s->dataSize, 8);
}

// Which unpinned slot a request takes, by the slots' ages (-1 empty) and data.
TEST_F(TilePool, ARequestTakesAFreeSlotElseTheOldestUnusedForTwoAgings) {
    struct Case {
        const char* what;
        int ages[3];
        bool hot[3];   // no data and wanted: waiting for its decode
        int expected;  // slot index taken, -1 dropped
    } cases[] = {
        {"free slot first, even before an old one", {5, -1, 9}, {false, false, false}, 3},
        {"all used within the last aging step", {0, 1, 1}, {false, false, false}, -1},
        {"the oldest", {2, 4, 3}, {false, false, false}, 3},
        {"first of equal ages", {3, 1, 3}, {false, false, false}, 2},
        {"a wanted tile not looked up for two agings is replaced",
         {3, 0, 2},
         {true, true, false},
         2},
    };
    for (const Case& c : cases) {
        TileDataPoolDestroy(&pool);
        SetUp();
        for (int i = 0; i < 3; ++i) {
            SphereTileData& s = pool.slots[2 + i];
            if (c.ages[i] < 0) continue;
            TileDataPoolResetSlot(&pool, &s, 5, i, 0, c.hot[i] ? 20 : 1);
            s.age = c.ages[i];
            if (!c.hot[i]) store(5, i, 0);
        }
        TileDataPoolRequest(&pool, 7, 7, 7);
        EXPECT_EQ(TileDataPoolFind(&pool, 7, 7, 7), c.expected) << c.what;
        if (c.expected >= 0) {
            EXPECT_EQ(pool.slots[c.expected].hits, 1) << c.what;
        }
    }
}

TEST_F(TilePool, AllPresentIsClearWhileAWantedTileWaits) {
    TileDataPoolAge(&pool);
    EXPECT_EQ(pool.allPresent, 0u);  // the pinned tiles are not there yet
    store(0, 0, 0);
    store(0, 1, 0);
    TileDataPoolAge(&pool);
    EXPECT_EQ(pool.allPresent, 1u);
    lookups(1, 0, 0, 20);
    TileDataPoolAge(&pool);
    EXPECT_EQ(pool.allPresent, 0u);
    lookups(1, 0, 0, 1);
    store(1, 0, 0);
    TileDataPoolAge(&pool);
    EXPECT_EQ(pool.allPresent, 1u);
}

TEST_F(TilePool, ATileDecodedForASlotThatWasReplacedIsReleased) {
    lookups(4, 1, 1, 1);
    for (int i = 0; i < 3; ++i) TileDataPoolAge(&pool);
    lookups(4, 2, 2, 1);  // takes a free slot
    lookups(4, 3, 3, 1);  // takes the last free slot
    lookups(4, 4, 4, 1);  // replaces (4, 1, 1), unused for three agings
    EXPECT_EQ(TileDataPoolFind(&pool, 4, 1, 1), -1);
    store(4, 1, 1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(TileDataPoolFind(&pool, 4, 1, 1), -1);
}

// --- Streamer over the relief fixtures ---------------------------------------------------------

class Streamer : public testing::Test {
protected:
    testsupport::GlContext gl{16, 16};
    std::unique_ptr<ElevationStreamer> e = std::make_unique<ElevationStreamer>();

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        ElevationStreamerCreate(e.get(), 16, 8);
    }
    void TearDown() override {
        if (e) ElevationStreamerDestroy(e.get());
    }
    void setSource(int stream, const std::vector<uint8_t>& bytes) {
        ElevationStreamerSetSource(e.get(), stream, bytes.data(), bytes.size());
    }
    // Update steps as the app runs them: the upload on this thread, the decode on a worker.
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            ElevationStreamerUpload(e.get());
            std::thread worker([&] { ElevationStreamerUpdateAsync(e.get()); });
            worker.join();
        }
        ElevationStreamerUpload(e.get());
    }
    // Looks the tile up as often as the weather layers would over `n` frames.
    ElevationTile* want(int stream, int level, int x, int y, int n = 20) {
        ElevationTile* t = nullptr;
        for (int i = 0; i < n; ++i) t = ElevationStreamerTileTexture(e.get(), stream, level, x, y);
        return t;
    }
};

TEST_F(Streamer, RefusesRastersItCannotServe) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int tileSize;
        const char* message;  // null: refused without a message of its own
    } cases[] = {
        {"lower than one tile", fixture("relief128x64.jp2"), 512, "lower than one tile"},
        {"8-bit samples", readFile(std::string(NUBI_SOURCE_DIR) + "/tests/fixtures/jp2/grey8.jp2"),
         16, "one component of 16 bits"},
        {"not JPEG 2000", {'n', 'o', 't', ' ', 'j', 'p', '2'}, 16, nullptr},
        {"empty", {}, 16, nullptr},
    };
    for (const Case& c : cases) {
        ElevationStreamerDestroy(e.get());
        e = std::make_unique<ElevationStreamer>();
        ElevationStreamerCreate(e.get(), c.tileSize, 8);
        testing::internal::CaptureStderr();
        setSource(0, c.bytes);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.message) {
            EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": said once: " << err;
        }
        EXPECT_EQ(e->streams[0].raster.data, nullptr) << c.what;
        EXPECT_EQ(e->streams[0].height, 0) << c.what;
        steps(2);
        EXPECT_EQ(ElevationStreamerTileTexture(e.get(), 0, 0, 0, 0), nullptr) << c.what;
        // Nothing to wait for on a stream without relief.
        EXPECT_EQ(ElevationStreamerIsReady(e.get()), 1) << c.what;
    }
}

TEST_F(Streamer, DecodesThePinnedTilesOnAWorkerAndUploadsThemAsLuminanceAlpha) {
    setSource(0, fixture("relief128x64.jp2"));
    setSource(1, fixture("relief128x64.jp2"));
    EXPECT_EQ(e->streams[0].finestLevel, 2);
    EXPECT_EQ(e->streams[0].maxReduce, 2);
    // The GL thread never decodes: without the background step nothing arrives.
    for (int i = 0; i < 5; ++i) ElevationStreamerUpload(e.get());
    EXPECT_EQ(ElevationStreamerTileTexture(e.get(), 0, 0, 0, 0), nullptr);
    EXPECT_EQ(ElevationStreamerIsReady(e.get()), 0);
    steps(2);
    EXPECT_EQ(ElevationStreamerIsReady(e.get()), 1);
    for (int stream = 0; stream < 2; ++stream)
        for (int x = 0; x < 2; ++x) {
            ElevationTile* t = ElevationStreamerTileTexture(e.get(), stream, 0, x, 0);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->streamIndex, stream);
            EXPECT_EQ(t->level, 0);
            EXPECT_EQ(t->x, x);
            // 64 raster pixels per side at a quarter of the resolution.
            EXPECT_EQ(t->width, 16);
            EXPECT_EQ(t->height, 16);
            EXPECT_EQ(t->marginRight, 0);
            EXPECT_EQ(sampleAt(t, 5, 6), plane(64 * x + 20, 24));
            ASSERT_NE(t->texture, 0u);
            EXPECT_TRUE(glIsTexture(t->texture));
        }
    // The texture holds the low byte in luminance and the high byte in alpha: draw it.
    ElevationTile* t = ElevationStreamerTileTexture(e.get(), 0, 0, 1, 0);
    GLuint fbo = 0, target = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // A luminance-alpha texture cannot be a colour attachment: read it through a draw instead.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    const char* vs =
        "attribute vec2 p; varying vec2 uv; void main() { uv = p * 0.5 + 0.5; "
        "gl_Position = vec4(p, 0.0, 1.0); }";
    const char* fs =
        "precision mediump float; varying vec2 uv; uniform sampler2D t; "
        "void main() { gl_FragColor = texture2D(t, uv); }";
    auto shader = [](GLenum type, const char* src) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint program = glCreateProgram();
    glAttachShader(program, shader(GL_VERTEX_SHADER, vs));
    glAttachShader(program, shader(GL_FRAGMENT_SHADER, fs));
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    glUseProgram(program);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glEnableVertexAttribArray(0);
    glViewport(0, 0, 16, 16);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t->texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    uint8_t px[4];
    glReadPixels(5, 6, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);  // texel (5, 6): row 6 from the top
    const int h = plane(64 + 20, 24);
    EXPECT_EQ(px[0], h & 0xff);
    EXPECT_EQ(px[1], h & 0xff);
    EXPECT_EQ(px[3], h >> 8);
    glDeleteProgram(program);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
    glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Streamer, AFinerLevelThanTheRasterHoldsGetsTheCoveringTileOfTheFinestLevel) {
    setSource(0, fixture("relief128x64.jp2"));
    steps(2);
    // Level 4 tile (13, 6) lies in level 2 tile (3, 1). Until that arrives, level 0 stands in.
    ElevationTile* t = ElevationStreamerTileTexture(e.get(), 0, 4, 13, 6);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->level, 0);
    EXPECT_EQ(t->x, 0);
    EXPECT_EQ(ElevationStreamerIsReady(e.get()), 1);
    want(0, 4, 13, 6, 19);
    ElevationStreamerUpload(e.get());  // names it for decoding and finds it missing
    EXPECT_EQ(ElevationStreamerIsReady(e.get()), 0);
    steps(1);
    t = ElevationStreamerTileTexture(e.get(), 0, 4, 13, 6);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->level, 2);
    EXPECT_EQ(t->x, 3);
    EXPECT_EQ(t->y, 1);
    EXPECT_EQ(t->width, 16);  // full resolution: 16 raster pixels per side
    EXPECT_EQ(sampleAt(t, 0, 0), plane(48, 16));
    EXPECT_EQ(sampleAt(t, 15, 15), plane(63, 31));
    ElevationStreamerUpload(e.get());
    EXPECT_EQ(ElevationStreamerIsReady(e.get()), 1);
}

TEST_F(Streamer, TilesPastTheRasterEdgeKeepTheirMarginsAndDoNotHoldUpOthers) {
    setSource(0, fixture("relief100x64.jp2"));
    steps(2);
    // Level 0, column 1: raster columns 64 to 128 of which 64 to 100 exist, at a quarter.
    ElevationTile* t = ElevationStreamerTileTexture(e.get(), 0, 0, 1, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 9);
    EXPECT_EQ(t->marginLeft, 0);
    EXPECT_EQ(t->marginRight, -7);
    EXPECT_EQ(t->marginBottom, 0);
    EXPECT_EQ(t->width - t->marginRight, 16);
    EXPECT_EQ(sampleAt(t, 2, 3), plane(64 + 8, 12));

    // Level 2: column 6 covers 96 to 112 (4 columns left), column 7 lies wholly outside.
    testing::internal::CaptureStderr();
    want(0, 2, 7, 0);
    want(0, 2, 6, 0);
    // Both are drawn every frame; column 7 is asked first and nothing comes out of it.
    for (int frame = 0; frame < 4; ++frame) {
        want(0, 2, 7, 0, 1);
        want(0, 2, 6, 0, 1);
        steps(1);
    }
    testing::internal::GetCapturedStderr();
    t = ElevationStreamerTileTexture(e.get(), 0, 2, 6, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->level, 2);
    EXPECT_EQ(t->width, 4);
    EXPECT_EQ(t->marginRight, -12);
    EXPECT_EQ(sampleAt(t, 3, 5), plane(99, 5));
    t = ElevationStreamerTileTexture(e.get(), 0, 2, 7, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->level, 0);  // the level-0 tile stands in
}

// A tile whose decode gives nothing waits like a new tile: it is decoded again only once it
// has been wanted as often as a new tile must be, and the tiles wanted meanwhile go first.
TEST_F(Streamer, ATileWhoseDecodeFailedWaitsLikeANewOne) {
    setSource(0, fixture("relief100x64.jp2"));
    steps(2);  // the pinned tiles
    const SphereTileDataPool& pool = e->streams[0].pool;
    auto candidate = [&](int level, int x, int y) {
        for (int n = 0;; ++n) {
            const int i = TileDataPoolFindDecodeCandidate(&pool, n);
            if (i < 0) return false;
            const SphereTileData& s = pool.slots[i];
            if (s.level == level && s.x == x && s.y == y) return true;
        }
    };
    // Level 2, column 7 lies wholly outside the raster: nothing comes out of it.
    testing::internal::CaptureStderr();
    want(0, 2, 7, 0);
    ASSERT_TRUE(candidate(2, 7, 0));
    steps(1);
    testing::internal::GetCapturedStderr();
    const int32_t failed = TileDataPoolFind(&pool, 2, 7, 0);
    ASSERT_GE(failed, 0);
    EXPECT_EQ(pool.slots[failed].data, nullptr);
    EXPECT_EQ(pool.slots[failed].hits, 1);
    want(0, 2, 7, 0, 18);
    EXPECT_FALSE(candidate(2, 7, 0));
    // Another tile wanted now is a candidate while the failed one is not yet.
    want(0, 2, 6, 0);
    EXPECT_TRUE(candidate(2, 6, 0));
    EXPECT_FALSE(candidate(2, 7, 0));
    want(0, 2, 7, 0, 1);
    EXPECT_TRUE(candidate(2, 7, 0));
}

TEST_F(Streamer, KeysOutsideTheGridGetNothing) {
    setSource(0, fixture("relief128x64.jp2"));
    steps(2);
    struct Case {
        int stream, level, x, y;
    } cases[] = {{2, 0, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 2, 0},
                 {0, 0, 0, 1}, {0, 1, -1, 0}, {0, 40, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ElevationStreamerTileTexture(e.get(), c.stream, c.level, c.x, c.y), nullptr)
            << c.stream << " " << c.level << " " << c.x << " " << c.y;
}

// The shipped rasters: a level-0 tile of the detail relief takes long enough to decode that
// destroy comes while it runs; it must wait for it (the sanitizer build sees a use after free
// otherwise).
TEST_F(Streamer, DestroyWaitsForADecodeInProgress) {
    ElevationStreamerDestroy(e.get());
    e = std::make_unique<ElevationStreamer>();
    ElevationStreamerCreate(e.get(), 512, 40);
    const auto srtm =
        readFile(std::string(NUBI_SOURCE_DIR) + "/resources/elevation/elevation_srtm.jp2");
    ASSERT_FALSE(srtm.empty());
    setSource(0, srtm);
    EXPECT_EQ(e->streams[0].finestLevel, 2);
    ElevationStreamerUpload(e.get());
    ASSERT_EQ(e->streams[0].streamingTile.decodeRequested.load(), 1u);
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        ElevationStreamerUpdateAsync(e.get());
        finished = true;
    });
    while (!finished && e->busy.load() == 0) std::this_thread::yield();
    const bool duringDecode = !finished;
    ElevationStreamerDestroy(e.get());
    EXPECT_TRUE(duringDecode) << "the decode ended before destroy began";
    // Destroy came back only after the decode had finished its work.
    EXPECT_EQ(e->streams[0].streamingTile.decodeDone.load(), 1u);
    EXPECT_EQ(e->streams[0].raster.data, nullptr);
    worker.join();
    // A background step after destroy finds the flag taken and does nothing.
    ElevationStreamerUpdateAsync(e.get());
    e.reset();
}

// --- The facade -------------------------------------------------------------------------------

TEST(ElevationFacade, StreamsTheShippedReliefInTheBackground) {
    testsupport::GlContext gl{32, 32};
    ASSERT_TRUE(gl.ok()) << gl.error();
    platform::paths::setResourcesDirectory(std::string(NUBI_SOURCE_DIR) + "/resources");
    {
        HVEarthController c{HVEarthView{}};
        ElevationStreamer* e = c.elevationStreamer();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->streams[0].width, 4096);
        EXPECT_EQ(e->streams[0].height, 2048);
        EXPECT_EQ(e->streams[1].width, 1024);
        EXPECT_EQ(e->streams[1].height, 512);
        EXPECT_EQ(e->streams[1].finestLevel, 0);
        for (int i = 0; i < 20 && !ElevationStreamerIsReady(e); ++i) {
            c.updateWithTimeIndex(0.0f, 1.0f / 30, 0.0f);
            while (c.isPerformingAsyncWork()) std::this_thread::yield();
        }
        EXPECT_EQ(ElevationStreamerIsReady(e), 1);
        // Mount Everest's tile of the detail relief, at its coarsest: higher than 5000 m.
        ElevationTile* t = ElevationStreamerTileTexture(e, 0, 0, 1, 0);
        ASSERT_NE(t, nullptr);
        int highest = 0;
        for (int y = 0; y < t->height; ++y)
            for (int x = 0; x < t->width; ++x) highest = std::max(highest, sampleAt(t, x, y));
        EXPECT_GT(highest, 5000);
        EXPECT_LT(highest, 8900);
        c.shutdown();
        EXPECT_EQ(c.elevationStreamer(), nullptr);
    }
    DeviceDetection::setMachineOverride("i386");  // the low class streams no relief
    {
        HVEarthController c{HVEarthView{}};
        EXPECT_EQ(c.elevationStreamer(), nullptr);
    }
    DeviceDetection::setMachineOverride("");
    platform::paths::setResourcesDirectory("");
}

}  // namespace
