// One frame at 1280 x 800 of the lit globe with the three cloud layers on (the high quality
// class: 25000 cloud particles, 4168 billboards per layer and set), against the bare lit globe,
// in one run: with the time standing still and with the time moving inside a step (the sets
// are carried and uploaded every frame). Then the build of one time step's three slot
// records. Maps of 512 x 256 as the service sends them; every frame ends with glFinish. Heap
// allocations per frame are counted: all, and those of our own code, which must be none.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "bench/AllocationCount.h"
#include "engine/JetStream.h"
#include "engine/JetStreamInternal.h"
#include "engine/SphereTileCulling.h"
#include "engine/SphereView.h"
#include "engine/WorldMap.h"
#include "tests/engine/WorldMapFixtureTiles.h"
#include "tests/support/GlContext.h"

namespace {

constexpr int kWidth = 1280, kHeight = 800;
constexpr int kMapWidth = 512, kMapHeight = 256;
constexpr int kSteps = 8;
constexpr uint64_t kNoonUtc = 946728000;

class CloudGlobe {
public:
    explicit CloudGlobe(bool clouds) : gl_(kWidth, kHeight), clouds_(clouds) {
        if (!gl_.ok()) return;
        SphereTileCullingCreate(&culling_, 2);
        WorldMapCreate(&wm_, 64, nullptr);
        WorldMapSetLightingEnabled(wm_, 1);
        JetStreamDescriptor d{};
        for (int t = 1; t < kJetStreamNumDataMapTypes; ++t) {
            d.numTimeSteps[t] = t <= 8 ? kSteps : 12;
            d.numLevels[t] = (t == 1 || t == 3 || t == 6) ? 3 : 1;
        }
        d.cloudLevelIndex[0] = 0, d.cloudLevelIndex[1] = 1, d.cloudLevelIndex[2] = 2;
        d.numCloudParticlesMax = 25000;
        d.maxNumDataMapsInMemory = 256;
        js_ = JetStreamCreate(&d);
        settings_.cloud = settings_.cloudLow = settings_.cloudMedium = settings_.cloudHigh =
            clouds ? 1 : 0;
        // Europe and Africa by day, the globe filling the frame's height.
        const float scale = 2.0f, lon = 15.0f * kEnginePi / 180.0f,
                    lat = 30.0f * kEnginePi / 180.0f;
        const float sx = 2.0f * scale * float(kHeight) / float(kWidth), sy = 2.0f * scale;
        SphereViewSetup(
            &view_, 10.0f, 100, kWidth, kHeight, scale,
            (sx * (kEnginePi - lon) / kEnginePi + 1.0f) * float(kWidth) / (2.0f * scale),
            (-1.0f + sy * (lat + kEngineHalfPi) / kEnginePi) * float(kHeight) / (2.0f * scale),
            1.0f, kNoonUtc, 1.0f);
        for (int n = 0; n < 100; ++n) frame(2.5f, true);
    }
    ~CloudGlobe() {
        if (!gl_.ok()) return;
        JetStreamDestroy(&js_);
        WorldMapDestroy(&wm_);
        SphereTileCullingDestroy(&culling_);
    }
    bool ok() const { return gl_.ok() && WorldMapIsBaseReady(wm_); }
    // Every layer of both shown sets filled and faded in.
    bool cloudsShown() const {
        const JetStreamCloudState& st = js_->clouds.state;
        for (int l = 0; l < 3; ++l)
            if (st.shownFrom.layers[l].alpha < 1.0f || st.shownTo.layers[l].alpha < 1.0f)
                return false;
        return JetStreamHasData(js_) != 0;
    }
    _JetStreamGL* engine() { return js_; }
    const SphereView* view() const { return &view_; }

    void frame(float time, bool feed = false) {
        const float dt = 1.0f / 30.0f;
        glBindFramebuffer(GL_FRAMEBUFFER, gl_.framebuffer());
        glViewport(0, 0, kWidth, kHeight);
        JetStreamSetLayerSettings(js_, &settings_);
        const bool culled = WorldMapGetTileSize(wm_) != 0;
        if (culled) {
            SphereTileCulling(&culling_, &view_, WorldMapGetTileSize(wm_),
                              WorldMapGetSpecularFade(wm_));
            if (clouds_) JetStreamResize(js_, &view_);
        }
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        WorldMapRender(wm_, dt, &view_, &culling_);
        if (culled && clouds_) JetStreamRender(js_, 0.0f, time, dt, &view_, &culling_);
        glFinish();
        if (feed) feedTilesAndMaps();
    }

private:
    void feedTilesAndMaps() {
        FeedWorldMapFixtureTiles(wm_);
        int type, level, step;
        for (int n = 0; n < 48 && JetStreamGetNextDataMapToLoad(js_, &type, &level, &step, 0); ++n)
            deliver(type, level, step);
    }

    // Cloud bands that drift east with the step, thicker with height; a westerly wind.
    void deliver(int type, int level, int step) {
        std::vector<uint8_t> a(size_t(kMapWidth) * kMapHeight), b(a.size());
        for (int j = 0; j < kMapHeight; ++j)
            for (int i = 0; i < kMapWidth; ++i) {
                const float lon = float(i) / kMapWidth * 6.2831853f - 0.1f * float(step);
                const float lat = (float(j) / kMapHeight - 0.5f) * 3.1415927f;
                const float wave = std::sin(3.0f * lon + float(level)) * std::cos(4.0f * lat);
                const size_t k = size_t(j) * kMapWidth + size_t(i);
                a[k] = uint8_t(std::clamp(60.0f + 220.0f * wave, 0.0f, 255.0f));
                b[k] = uint8_t(128.0f + 15.0f * std::cos(lat) + 5.0f * wave);
            }
        if (type == 1)
            JetStreamSetWindData(js_, kMapWidth, kMapHeight, b.data(), b.data(), step, level);
        if (type == 3)
            JetStreamSetCloudLayerData(js_, kMapWidth, kMapHeight, a.data(), step, level);
        if (type == 6) JetStreamSetCloudSimData(js_, kMapWidth, kMapHeight, a.data(), step, level);
        if (type == 8) JetStreamSetTSPData(js_, kMapWidth, kMapHeight, a.data(), step);
    }

    testsupport::GlContext gl_;
    bool clouds_;
    SphereTileCullingInfo culling_{};
    _WorldMapGL* wm_ = nullptr;
    _JetStreamGL* js_ = nullptr;
    JetStreamLayerSettings settings_{};
    SphereView view_{};
};

void run(benchmark::State& state, bool clouds, bool moving) {
    CloudGlobe globe(clouds);
    if (!globe.ok()) {
        state.SkipWithError("no GL context or no world-map tiles");
        return;
    }
    if (clouds && !globe.cloudsShown()) {
        state.SkipWithError("cloud sets not shown");
        return;
    }
    int n = 0;
    const uint64_t before = allocationcount::start();
    // Moving: back and forth inside step 2, so that every frame carries and uploads the sets.
    for (auto _ : state) globe.frame(moving ? 2.1f + 0.02f * float(n++ % 40) : 2.5f);
    uint64_t all = 0;
    int ours = 0;
    allocationcount::stop(before, reinterpret_cast<void*>(&run), &all, &ours);
    const double frames = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["allocs/frame"] = double(all) / frames;
    state.counters["ours/frame"] = double(ours) / frames;
    if (clouds) {
        const JetStreamCloudState& st = globe.engine()->clouds.state;
        state.counters["billboards"] =
            double(st.shownFrom.layers[0].count + st.shownFrom.layers[1].count +
                   st.shownFrom.layers[2].count);
        state.counters["buildMs"] = globe.engine()->cloudBuildTime * 1000.0;
    }
}

void BareLitGlobe(benchmark::State& state) { run(state, false, false); }
void ThreeCloudLayers(benchmark::State& state) { run(state, true, false); }
void ThreeCloudLayersMoving(benchmark::State& state) { run(state, true, true); }

// Placing the billboards of one time step's three layers: the most a frame builds.
void CloudSetBuild(benchmark::State& state) {
    CloudGlobe globe(true);
    if (!globe.ok() || !globe.cloudsShown()) {
        state.SkipWithError("cloud sets not shown");
        return;
    }
    _JetStreamGL* js = globe.engine();
    const int step = js->clouds.state.timeIndex;
    for (auto _ : state)
        for (int l = 0; l < 3; ++l)
            JetStreamCloudPlace(js, globe.view(), JetStreamCloudSlotRecord(js, step, l), l, 0);
    int billboards = 0;
    for (int l = 0; l < 3; ++l) billboards += JetStreamCloudSlotRecord(js, step, l)->count;
    state.counters["billboards"] = billboards;
}

}  // namespace

BENCHMARK(BareLitGlobe)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(ThreeCloudLayers)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(ThreeCloudLayersMoving)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(CloudSetBuild)->Unit(benchmark::kMillisecond);
