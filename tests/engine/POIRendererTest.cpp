// The atlas renderer's hand-over to the world map: builds on the global queue, uploads on the
// renderer's own context, fades carried by id, taps answered from the drawn list, and a
// rebuild while the main thread taps.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "engine/POIRenderer.h"
#include "engine/SphereView.h"
#include "engine/WorldMap.h"
#include "engine/WorldMapPOI.h"
#include "tests/engine/POITestSupport.h"
#include "tests/engine/WorldMapTestSupport.h"
#include "tests/support/GlContext.h"

namespace {

constexpr int kSize = 128;
const SphereView kFlat = worldmaptest::makeView(kSize, 1.0f, 0.0f, 0.0f, 0.0f);

using poitest::pin;

class POIRendering : public ::testing::Test {
protected:
    testsupport::GlContext gl{kSize, kSize};
    _WorldMapGL* wm = nullptr;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        WorldMapCreate(&wm, 8, nullptr);
    }
    void TearDown() override { WorldMapDestroy(&wm); }

    // Draw steps until `done` holds (at most a minute: a guard against a hang).
    bool pump(POIRenderer& r, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            r.update(wm);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool drawn(POIRenderer& r, const std::vector<std::shared_ptr<POI>>& list) {
        return pump(r, [&] { return r.pois() == list; });
    }
    std::vector<uint8_t> frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) {
            glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
            glViewport(0, 0, kSize, kSize);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            WorldMapRenderPOIs(wm, dt, &kFlat, 1.0f);
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return gl.readPixels();
    }
    // The pixel just above the location of `poi`, which its pin covers.
    const uint8_t* pinPixel(const std::vector<uint8_t>& px, const POI& poi) {
        float x, y, z;
        SphereViewGeoToScreen(&kFlat, poi.longitude * kEnginePi / 180.0f,
                              poi.latitude * kEnginePi / 180.0f, &x, &y, &z);
        return &px[size_t(int(y) - 3) * kSize * 4 + size_t(int(x)) * 4];
    }
};

}  // namespace

// The atlas is drawn in the background, uploaded on the renderer's own context and drawn by
// the main one once handed over.
TEST_F(POIRendering, HandsTheAtlasToTheWorldMap) {
    POIRenderer r;
    EXPECT_TRUE(r.hasConcurrentContext());
    EXPECT_EQ(r.textureWidth(), 1024);
    const std::vector<std::shared_ptr<POI>> list = {pin(11, -40, 10, 250), pin(12, 30, -20, 120)};
    r.setPOIs(list);
    ASSERT_TRUE(drawn(r, list));
    EXPECT_EQ(WorldMapGetNumPOIs(wm), 2);
    const auto px = frames(12);
    for (const auto& poi : list) {
        const uint8_t* p = pinPixel(px, *poi);
        EXPECT_EQ(p[0], poi->image->pixels[0]);
        EXPECT_EQ(p[1], 40);
        EXPECT_EQ(p[2], 90);
    }
    EXPECT_EQ(r.getIndexForPOI(*list[1]), 1);
    EXPECT_EQ(r.getPOIAtIndex(0), list[0]);
    EXPECT_EQ(r.getPOIAtIndex(2), nullptr);
}

// Without a context of its own (none was current where it was made) the renderer hands the
// pixels over and the engine uploads them on the main thread.
TEST_F(POIRendering, WithoutItsOwnContextTheEngineUploads) {
    std::unique_ptr<POIRenderer> r;
    std::thread([&] { r = std::make_unique<POIRenderer>(); }).join();
    EXPECT_FALSE(r->hasConcurrentContext());
    const std::vector<std::shared_ptr<POI>> list = {pin(5, 10, 10, 200)};
    r->setPOIs(list);
    ASSERT_TRUE(drawn(*r, list));
    const auto px = frames(12);
    EXPECT_EQ(pinPixel(px, *list[0])[0], 200);
}

// A sprite that stays in the list keeps its fade across a rebuild; a new one starts at 0.
TEST_F(POIRendering, FadesCarryAcrossRebuildsById) {
    POIRenderer r;
    const std::vector<std::shared_ptr<POI>> first = {pin(1, -60, 0, 100), pin(2, 60, 0, 100)};
    r.setPOIs(first);
    ASSERT_TRUE(drawn(r, first));
    frames(5);  // half faded in
    ASSERT_NEAR(WorldMapGetPOIFade(wm, 0), 0.5f, 1e-5);
    // New objects for the same webcams, in another order, and one more.
    const std::vector<std::shared_ptr<POI>> second = {pin(3, 0, 40, 100), pin(2, 60, 0, 100),
                                                      pin(1, -60, 0, 100)};
    r.setPOIs(second);
    ASSERT_TRUE(drawn(r, second));
    EXPECT_EQ(WorldMapGetPOIFade(wm, 0), 0.0f);
    EXPECT_NEAR(WorldMapGetPOIFade(wm, 1), 0.5f, 1e-5);
    EXPECT_NEAR(WorldMapGetPOIFade(wm, 2), 0.5f, 1e-5);
}

TEST_F(POIRendering, AnEmptyListHandsOverAnEmptyAtlas) {
    POIRenderer r;
    const std::vector<std::shared_ptr<POI>> list = {pin(1, 0, 0, 100)};
    r.setPOIs(list);
    ASSERT_TRUE(drawn(r, list));
    frames(1);
    float x, y;
    WorldMapGetPOIScreenPosition(wm, 0, &x, &y, nullptr);
    ASSERT_EQ(WorldMapFindPOIAtPoint(wm, x, y - 2), 0);
    r.setPOIs({});
    ASSERT_TRUE(pump(r, [&] { return r.pois().empty(); }));
    EXPECT_EQ(WorldMapGetNumPOIs(wm), 0);
    frames(1);
    EXPECT_EQ(WorldMapFindPOIAtPoint(wm, x, y - 2), -1);
    EXPECT_EQ(r.getPOIAtIndex(0), nullptr);
    EXPECT_EQ(r.getIndexForPOI(*list[0]), -1);
}

// Draws images as the base does, but holds the build it was told to hold inside `begin` until
// released: the test decides when a build is under way, not the scheduler.
class HeldRaster : public POIAtlasRaster {
public:
    void holdNext() {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    // Waits until a build is held drawing.
    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        hold_ = held_ = false;
        changed_.notify_all();
    }
    void begin(uint8_t* pixels, int width, int height) override {
        POIAtlasRaster::begin(pixels, width, height);
        std::unique_lock lock(mutex_);
        if (!hold_) return;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !hold_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool hold_ = false, held_ = false;
};

// Until the next atlas is handed over, a tap answers from the list the drawn atlas was made
// from: the sprite under the finger is the point it shows. The new list's build is held while
// it draws, so that it cannot be handed over before the tap.
TEST_F(POIRendering, TapsAnswerFromTheDrawnListDuringARebuild) {
    auto held = std::make_unique<HeldRaster>();
    HeldRaster& raster = *held;
    POIRenderer r(1.0f, std::move(held));
    const std::vector<std::shared_ptr<POI>> first = {pin(1, -30, 0, 100), pin(2, 30, 0, 100)};
    r.setPOIs(first);
    ASSERT_TRUE(drawn(r, first));
    frames(1);
    const std::vector<std::shared_ptr<POI>> second = {pin(2, 30, 0, 100), pin(3, 80, 0, 100)};
    r.setPOIs(second);
    raster.holdNext();
    r.update(wm);  // the build starts; the drawn atlas stays
    raster.waitUntilHeld();
    float x, y;
    WorldMapGetPOIScreenPosition(wm, 0, &x, &y, nullptr);
    EXPECT_EQ(r.getPOIAtIndex(WorldMapFindPOIAtPoint(wm, x, y - 2)), first[0]);
    raster.release();
    ASSERT_TRUE(drawn(r, second));
    frames(1);
    WorldMapGetPOIScreenPosition(wm, 0, &x, &y, nullptr);
    EXPECT_EQ(r.getPOIAtIndex(WorldMapFindPOIAtPoint(wm, x, y - 2)), second[0]);
}

// New lists arrive while the main thread draws and taps: every tap names the point whose
// sprite it hit, a list replaced while its build draws is never handed over, and nothing races
// (run under the sanitizer presets).
TEST_F(POIRendering, RebuildWhileTheMainThreadTaps) {
    auto held = std::make_unique<HeldRaster>();
    HeldRaster& raster = *held;
    auto r = std::make_unique<POIRenderer>(1.0f, std::move(held));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> lon(-170, 170), lat(-70, 70);
    int taps = 0;
    auto tapEverySprite = [&] {
        for (int i = 0; i < WorldMapGetNumPOIs(wm); ++i) {
            float x, y, depth;
            WorldMapGetPOIScreenPosition(wm, i, &x, &y, &depth);
            const int hit = WorldMapFindPOIAtPoint(wm, x, y - 2);
            const std::shared_ptr<POI> poi = r->getPOIAtIndex(hit);
            if (!poi) {
                ADD_FAILURE() << "a tap on sprite " << i << " names no point";
                return;
            }
            float px, py, pz;
            SphereViewGeoToScreen(&kFlat, poi->longitude * kEnginePi / 180.0f,
                                  poi->latitude * kEnginePi / 180.0f, &px, &py, &pz);
            WorldMapGetPOIScreenPosition(wm, hit, &x, &y, &depth);
            EXPECT_EQ(px, x);
            EXPECT_EQ(py, y);
            ++taps;
        }
    };
    // Seven lists: the even ones are drawn; each odd one is replaced while its build draws,
    // so that build is dropped midway.
    int drawnLists = 0, round = 0;
    std::vector<std::shared_ptr<POI>> dropped;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (drawnLists < 4 && std::chrono::steady_clock::now() < end && !HasFailure()) {
        std::vector<std::shared_ptr<POI>> list;
        for (int i = 0; i < 6; ++i)
            list.push_back(pin(uint64_t(round * 10 + i), lon(random), lat(random), 100));
        r->setPOIs(list);
        raster.release();  // a held build goes on, for a list no longer wanted
        if (round++ % 2 == 1) {
            raster.holdNext();
            r->update(wm);           // the build starts
            raster.waitUntilHeld();  // and is drawing
            frames(1, 0.05f);
            tapEverySprite();
            dropped = list;
            continue;
        }
        while (r->pois() != list && std::chrono::steady_clock::now() < end && !HasFailure()) {
            r->update(wm);
            frames(1, 0.05f);
            tapEverySprite();
            EXPECT_FALSE(!dropped.empty() && r->pois() == dropped);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (r->pois() == list) ++drawnLists;
    }
    EXPECT_EQ(drawnLists, 4);
    EXPECT_GT(taps, 0);
    EXPECT_EQ(r->updateVersionCount(), 7);  // one build a list, the dropped ones included
    raster.release();
    r.reset();
}
