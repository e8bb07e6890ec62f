#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/SphereTileCulling.h"
#include "engine/SphereView.h"
#include "engine/WorldMap.h"
#include "engine/WorldMapBorders.h"
#include "engine/WorldMapInternal.h"
#include "tests/engine/WorldMapTestSupport.h"
#include "tests/support/GlContext.h"
#include "tests/support/GoldenImage.h"
#include "tools/makeborders/PSGWriter.h"

// Qt's keyword macro would hide the engine's slot array.
#undef slots

namespace {

using namespace worldmaptest;
using psgwrite::PSGGridLevel;
using psgwrite::PSGWriterCell;
using psgwrite::PSGWriterLevel;

constexpr int kSize = 128;
constexpr float kDeg = 3.14159265f / 180.0f;

// One segment between two points in degrees.
PSGWriterCell segment(float lon0, float lat0, float lon1, float lat1) {
    return {{lon0 * kDeg, lat0 * kDeg, lon1 * kDeg, lat1 * kDeg}, {0, 1}};
}

// Levels 0 and 1 of a border file. Level 1 cells are 90 degrees: column 2 spans 0..90 E,
// row 0 the northern hemisphere.
struct BorderFile {
    PSGWriterLevel levels[2] = {PSGGridLevel(0), PSGGridLevel(1)};
    PSGWriterCell& cell(int level, int x, int y) {
        return levels[level].cells[size_t(y) * levels[level].width + size_t(x)];
    }
    std::vector<uint8_t> bytes() const { return psgwrite::PSGWrite({levels[0], levels[1]}); }
};

// inside: the meridian 10 E from 40 S to 40 N; outside: the parallel 20 N from 20 E to 60 E;
// admin1: the meridian 100 W from 30 N to 50 N. Everything else is empty.
std::vector<BorderFile> fixtureFiles() {
    std::vector<BorderFile> f(3);
    f[0].cell(0, 1, 0) = segment(10, -40, 10, 40);
    f[0].cell(1, 2, 0) = segment(10, 0, 10, 40);
    f[0].cell(1, 2, 1) = segment(10, -40, 10, 0);
    f[1].cell(0, 1, 0) = segment(20, 20, 60, 20);
    f[1].cell(1, 2, 0) = segment(20, 20, 60, 20);
    f[2].cell(0, 0, 0) = segment(-100, 30, -100, 50);
    f[2].cell(1, 0, 0) = segment(-100, 30, -100, 50);
    return f;
}

struct State {
    int32_t loaded;
    uint32_t vertices, indices;
    bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& os, const State& s) {
    return os << "{" << s.loaded << ", " << s.vertices << ", " << s.indices << "}";
}

class WorldMapBorders : public ::testing::Test {
protected:
    testsupport::GlContext gl{kSize, kSize};
    _WorldMapGL* wm = nullptr;
    SphereTileCullingInfo culling{};
    std::string dir;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        ASSERT_EQ(SphereTileCullingCreate(&culling, 2), 1);
        dir = testing::TempDir() + "/borders_" + std::to_string(::getpid()) + "_" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        if (wm) WorldMapDestroy(&wm);
        SphereTileCullingDestroy(&culling);
        std::filesystem::remove_all(dir);
    }

    void writeFiles(const std::vector<BorderFile>& files) {
        for (int i = 0; i < 3; ++i) {
            const auto bytes = files[size_t(i)].bytes();
            std::ofstream(dir + WorldMapBorderFileNames[i] + ".psg", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }
    // Creates the engine over the files in `dir`; returns what it printed.
    std::string create(const char* prefix) {
        testing::internal::CaptureStderr();
        WorldMapCreate(&wm, 16, prefix);
        return testing::internal::GetCapturedStderr();
    }

    // One frame of the app with the globe base hidden (the frame shows only the borders):
    // culling, the world map's per-frame maintenance, the borders.
    void frame(const SphereView& view, float dt = 1.0f / 30) {
        glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        SphereTileCulling(&culling, &view, 64, 0.0f);
        WorldMapSetDrawingDisabled(wm, 1);
        WorldMapRender(wm, dt, &view, &culling);
        WorldMapRenderOverlays(wm, dt, &view, &culling);
    }
    // Frames with the background step in between, until no border request is pending.
    // A frame's upload leaves no request behind until the next frame chooses one: the work is
    // done when two frames in a row end without one.
    void loadAll(const SphereView& view, int maxFrames = 200) {
        int idle = 0;
        for (int n = 0; n < maxFrames && idle < 2; ++n) {
            frame(view);
            int32_t level, x, y;
            idle = n > 20 && WorldMapGetBorderRequest(wm, &level, &x, &y) == 0 ? idle + 1 : 0;
            WorldMapUpdateAsync(wm);
        }
    }
    State state(int level, int x, int y) {
        State s{0, 0, 0};
        s.loaded = WorldMapGetTileBorders(wm, level, x, y, &s.vertices, &s.indices);
        return s;
    }
    // The brightest pixel of column `x` in the rows above `below`, and of row `y`.
    int brightestInColumn(const std::vector<uint8_t>& px, int x, int below = kSize) {
        int best = 0;
        for (int y = 0; y < below; ++y) best = std::max(best, int(px[size_t(y * kSize + x) * 4]));
        return best;
    }
    int brightestInRow(const std::vector<uint8_t>& px, int y) {
        int best = 0;
        for (int x = 0; x < kSize; ++x) best = std::max(best, int(px[size_t(y * kSize + x) * 4]));
        return best;
    }
};

// The flat map at level 1, centred on 10 E at the equator: the meridian 10 E runs down the
// middle column, the parallel 20 N lies a little above the middle row.
SphereView levelOneView() { return makeView(kSize, 1.0f, 0.0f, 10.0f, 0.0f); }

}  // namespace

// The main thread chooses a tile and uploads its lines; a worker thread reads them from the
// files meanwhile, as the app's background block does. Every visible tile ends up loaded
// with the cells of all three files.
TEST_F(WorldMapBorders, TilesLoadBetweenTheMainThreadAndAWorker) {
    writeFiles(fixtureFiles());
    EXPECT_EQ(create(dir.c_str()), "");
    std::atomic<bool> stop{false};
    std::atomic<int> runs{0};
    std::thread worker([&] {
        while (!stop) {
            WorldMapUpdateAsync(wm);
            ++runs;
            std::this_thread::yield();
        }
    });
    const SphereView view = levelOneView();
    int frames = 0;
    auto allLoaded = [&] {
        for (int x : {1, 2, 3})
            for (int y : {0, 1})
                if (state(1, x, y).loaded != 1) return false;
        return true;
    };
    while (!allLoaded() && frames < 300) {
        frame(view);
        ++frames;
        // Let the worker make a pass or two while the next frames run (on a busy machine a
        // new thread may wait long for its first turn).
        const int seen = runs.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (runs.load() < seen + 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    stop = true;
    worker.join();
    EXPECT_GT(runs.load(), 0);
    ASSERT_TRUE(allLoaded()) << "after " << frames << " frames";
    EXPECT_EQ(state(1, 2, 0), (State{1, 4, 4}));  // the meridian and the parallel
    EXPECT_EQ(state(1, 2, 1), (State{1, 2, 2}));  // the meridian alone
    EXPECT_EQ(state(1, 3, 1), (State{1, 0, 0}));  // nothing there
    EXPECT_EQ(state(0, 1, 0), (State{1, 4, 4}));  // the pinned hemispheres load too
    EXPECT_EQ(state(0, 0, 0), (State{1, 2, 2}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A file that is not a border file prints why; the other two still give their lines.
TEST_F(WorldMapBorders, AWrongMagicLeavesTheOtherFiles) {
    writeFiles(fixtureFiles());
    {
        std::fstream f(dir + "border_outside.psg", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(1);
        f.write("X", 1);
    }
    EXPECT_EQ(create(dir.c_str()), "File is not a valid Pluvi Shape Grid File.\n");
    loadAll(levelOneView());
    EXPECT_EQ(state(1, 2, 0), (State{1, 2, 2}));  // the meridian; the parallel's file is out
    EXPECT_EQ(state(0, 0, 0), (State{1, 2, 2}));  // the state line, from the third file
}

TEST_F(WorldMapBorders, MissingFilesLeaveEveryTileEmpty) {
    const std::string prefix = dir + "nothing-here/";
    EXPECT_EQ(create(prefix.c_str()),
              "failed to open " + prefix + "border_inside.psg for reading\n" + "failed to open " +
                  prefix + "border_outside.psg for reading\n" + "failed to open " + prefix +
                  "border_admin1.psg for reading\n");
    loadAll(levelOneView());
    EXPECT_EQ(state(1, 2, 0), (State{1, 0, 0}));
    EXPECT_EQ(WorldMapGetMissingTileCount(wm), 0);
}

// A tile without lines is loaded once, with nothing, and not asked for again.
TEST_F(WorldMapBorders, AnEmptyTileIsLoadedOnce) {
    writeFiles(fixtureFiles());
    create(dir.c_str());
    const SphereView view = levelOneView();
    loadAll(view);
    ASSERT_EQ(state(1, 3, 1), (State{1, 0, 0}));
    for (int n = 0; n < 40; ++n) {
        frame(view);
        WorldMapUpdateAsync(wm);
        int32_t level, x, y;
        ASSERT_EQ(WorldMapGetBorderRequest(wm, &level, &x, &y), 0) << "frame " << n;
    }
    EXPECT_EQ(WorldMapGetMissingTileCount(wm), 0);
}

// With the globe base hidden no land pass counts the tiles; the border lookups do, so the
// borders still load (the frames above all run that way). Below the smallest border alpha
// there are no lookups, so nothing loads and nothing is drawn.
TEST_F(WorldMapBorders, BordersLoadOnlyWhileTheyAreShown) {
    writeFiles(fixtureFiles());
    create(dir.c_str());
    const SphereView hidden = makeView(kSize, 1.0f, 0.0f, 10.0f, 0.0f, 0.005f);
    loadAll(hidden, 60);
    EXPECT_EQ(state(1, 2, 0).loaded, -1);  // never even given a slot
    const auto px = gl.readPixels();
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint8_t b) { return b == 0; }));

    loadAll(levelOneView());
    EXPECT_EQ(state(1, 2, 0), (State{1, 4, 4}));
}

// Newly loaded lines fade in over 0.2 s of frame time: the meridian of the first file and the
// parallel of the second (its indices moved past the first file's vertices) both show.
TEST_F(WorldMapBorders, LinesFadeInOverAFifthOfASecond) {
    writeFiles(fixtureFiles());
    create(dir.c_str());
    const SphereView view = levelOneView();
    // Load everything but the tiles in view: both are requested last, so count frames.
    int frames = 0;
    while (state(1, 2, 0).loaded != 1 && frames < 200) {
        frame(view, 0.05f);
        WorldMapUpdateAsync(wm);
        ++frames;
    }
    ASSERT_EQ(state(1, 2, 0).loaded, 1);
    // The parallel 20 N: the map is 2 x 2 frames tall over 180 degrees, so 20 degrees are
    // 20 / 90 of the half frame above the middle.
    const int row = kSize / 2 - int(std::lround(20.0 / 90.0 * kSize / 2));
    // The frame that uploaded the lines drew them at alpha 0; each further frame adds 0.05 s.
    // The tile holds the northern half of the meridian (its southern half came earlier).
    std::vector<int> meridian, parallel;
    for (int n = 0; n < 6; ++n) {
        frame(view, 0.05f);
        const auto px = gl.readPixels();
        meridian.push_back(std::max(brightestInColumn(px, kSize / 2 - 1, kSize / 2 - 2),
                                    brightestInColumn(px, kSize / 2, kSize / 2 - 2)));
        parallel.push_back(std::max(
            {brightestInRow(px, row - 1), brightestInRow(px, row), brightestInRow(px, row + 1)}));
    }
    const int expected[6] = {64, 128, 191, 255, 255, 255};
    for (int n = 0; n < 6; ++n) {
        EXPECT_NEAR(meridian[size_t(n)], expected[n], 3) << "frame " << n;
        EXPECT_NEAR(parallel[size_t(n)], expected[n], 3) << "frame " << n;
    }
}

// A tile that loses its borders (its slot is given to another tile) shows none at once, and
// when they come back they fade in again from nothing instead of appearing at full strength.
TEST_F(WorldMapBorders, ATileThatLosesItsBordersFadesInAgain) {
    writeFiles(fixtureFiles());
    create(dir.c_str());
    const SphereView view = levelOneView();
    loadAll(view);
    ASSERT_EQ(state(1, 2, 0).loaded, 1);
    auto meridian = [&] {
        const auto px = gl.readPixels();
        return std::max(brightestInColumn(px, kSize / 2 - 1, kSize / 2 - 2),
                        brightestInColumn(px, kSize / 2, kSize / 2 - 2));
    };
    for (int n = 0; n < 6; ++n) frame(view, 0.05f);
    ASSERT_NEAR(meridian(), 255, 3);

    const int32_t index = WorldMapFindSlot(wm, 1, 2, 0);
    ASSERT_GE(index, 0);
    WorldMapDeleteSlotBorders(wm->slots[size_t(index)]);
    frame(view, 0.05f);
    EXPECT_EQ(meridian(), 0);
    // Reloaded: the frame that uploads them draws at alpha 0, the next at a quarter.
    int frames = 0;
    while (state(1, 2, 0).loaded != 1 && frames++ < 200) {
        WorldMapUpdateAsync(wm);
        frame(view, 0.05f);
    }
    ASSERT_EQ(state(1, 2, 0).loaded, 1);
    frame(view, 0.05f);
    EXPECT_NEAR(meridian(), 64, 3);
}

// Without a border path nothing is ever read: the tiles stay missing.
TEST_F(WorldMapBorders, WithoutAPathNothingLoads) {
    create(nullptr);
    loadAll(levelOneView(), 60);
    EXPECT_EQ(state(0, 0, 0).loaded, 0);
    EXPECT_EQ(state(1, 2, 0).loaded, 0);
    EXPECT_EQ(WorldMapGetMissingTileCount(wm), 1);
}

// The bundled borders over the base map, as the app draws them: coasts, country and state
// lines on the globe over Europe (level 1) and on the flat map over central Europe (level 3,
// the land magnified from level 1).
TEST_F(WorldMapBorders, BundledBordersGoldens) {
    SphereTileCullingDestroy(&culling);
    ASSERT_EQ(SphereTileCullingCreate(&culling, 7), 1);
    const std::string prefix = std::string(NUBI_SOURCE_DIR) + "/resources/state_borders/";
    EXPECT_EQ(create(prefix.c_str()), "");
    struct Case {
        const char* name;
        SphereView view;
        int level;
    } cases[] = {
        {"borders-globe-europe", makeView(kSize, 2.5f, 1.0f, 15.0f, 48.0f), 1},
        {"borders-flat-central-europe", makeView(kSize, 8.0f, 0.0f, 12.0f, 48.0f), 3},
    };
    for (const Case& c : cases) {
        for (int n = 0; n < 75; ++n) {
            glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
            glViewport(0, 0, kSize, kSize);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            const int tileSize = WorldMapGetTileSize(wm);
            if (tileSize) SphereTileCulling(&culling, &c.view, tileSize, 0.0f);
            WorldMapRender(wm, 1.0f / 30, &c.view, &culling);
            if (tileSize) WorldMapRenderOverlays(wm, 1.0f / 30, &c.view, &culling);
            handInFixtureTiles(wm);
            WorldMapUpdateAsync(wm);
        }
        EXPECT_EQ(culling.rtp.zoomLevel, c.level) << c.name;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_TRUE(testsupport::matchesGolden(std::string("engine/") + c.name, gl.readPixels(),
                                               kSize, kSize))
            << c.name;
    }
}
