// One frame at 1280 x 800 of the lit globe with the temperature, pressure and precipitation
// layers on, and one with 25,000 wind particles (with their drop shadows, as the high quality
// class draws them), against the bare lit globe, in one run. Maps of 512 x 256 as the service
// sends them; the world map's fixture tiles. Each frame ends with glFinish, so the figures
// include the (software) GL's work. Heap allocations per frame are counted: all of them, and
// those made by our own code (the engines), which must be none. Then the advection of the
// 25,000 particles alone, four lanes against the scalar twin.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <QImage>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/JetStream.h"
#include "engine/JetStreamInternal.h"
#include "engine/SphereTileCulling.h"
#include "engine/SphereView.h"
#include "engine/WorldMap.h"
#include "tests/engine/WorldMapFixtureTiles.h"
#include "tests/support/GlContext.h"

// Counts the heap allocations of the process and, while `recording`, keeps their callers, so
// that the ones made by our code can be told from the GL driver's.
namespace {
constexpr int kMaxCallers = 1 << 16;
std::atomic<uint64_t> allocations{0};
std::atomic<bool> recording{false};
std::atomic<int> callerCount{0};
void* callers[kMaxCallers];

inline void count(void* caller) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (!recording.load(std::memory_order_relaxed)) return;
    const int i = callerCount.fetch_add(1, std::memory_order_relaxed);
    if (i < kMaxCallers) callers[i] = caller;
}
}  // namespace
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* malloc(size_t size) {
    count(__builtin_return_address(0));
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    count(__builtin_return_address(0));
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    count(__builtin_return_address(0));
    return __libc_realloc(p, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    count(__builtin_return_address(0));
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : 12;  // ENOMEM
}
}

namespace {

constexpr int kWidth = 1280, kHeight = 800;
constexpr int kMapWidth = 512, kMapHeight = 256;
constexpr uint64_t kNoonUtc = 946728000;

enum class Layers { None, Fields, Wind };

class Globe {
public:
    explicit Globe(Layers layers) : gl_(kWidth, kHeight), weather_(layers != Layers::None) {
        if (!gl_.ok()) return;
        SphereTileCullingCreate(&culling_, 2);
        WorldMapCreate(&wm_, 64, nullptr);
        WorldMapSetLightingEnabled(wm_, 1);
        WorldMapSetTemperatureSurfaces(wm_, 1, 1);
        JetStreamDescriptor d{};
        for (int t = 1; t < kJetStreamNumDataMapTypes; ++t) {
            d.numTimeSteps[t] = t <= 8 ? 8 : 12;
            d.numLevels[t] = 1;
        }
        d.maxNumDataMapsInMemory = 4 * 8 * 3;
        d.numWindParticlesMax = 25000;
        d.enableParticleShadows = 1;
        js_ = JetStreamCreate(&d);
        const int fields = layers == Layers::Fields ? 1 : 0;
        settings_.temperature = settings_.isobar = settings_.precipitation = fields;
        settings_.wind = settings_.windSpeed = layers == Layers::Wind ? 1 : 0;
        // Europe and Africa by day, the globe filling the frame's height.
        const float scale = 2.0f, lon = 15.0f * kEnginePi / 180.0f,
                    lat = 30.0f * kEnginePi / 180.0f;
        const float sx = 2.0f * scale * float(kHeight) / float(kWidth), sy = 2.0f * scale;
        SphereViewSetup(
            &view_, 10.0f, 100, kWidth, kHeight, scale,
            (sx * (kEnginePi - lon) / kEnginePi + 1.0f) * float(kWidth) / (2.0f * scale),
            (-1.0f + sy * (lat + kEngineHalfPi) / kEnginePi) * float(kHeight) / (2.0f * scale),
            1.0f, kNoonUtc, 1.0f);
        for (int n = 0; n < 60; ++n) frame(true);
    }
    ~Globe() {
        if (!gl_.ok()) return;
        JetStreamDestroy(&js_);
        WorldMapDestroy(&wm_);
        SphereTileCullingDestroy(&culling_);
    }
    bool ok() const { return gl_.ok() && WorldMapIsBaseReady(wm_); }
    bool hasData() const { return JetStreamHasData(js_) != 0; }

    void frame(bool feed = false) {
        const float dt = 1.0f / 30.0f;
        glBindFramebuffer(GL_FRAMEBUFFER, gl_.framebuffer());
        glViewport(0, 0, kWidth, kHeight);
        JetStreamSetLayerSettings(js_, &settings_);
        const bool culled = WorldMapGetTileSize(wm_) != 0;
        if (culled) {
            SphereTileCulling(&culling_, &view_, WorldMapGetTileSize(wm_),
                              WorldMapGetSpecularFade(wm_));
            if (weather_) JetStreamResize(js_, &view_);
        }
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        WorldMapRender(wm_, dt, &view_, &culling_);
        if (culled && weather_) JetStreamRender(js_, 0.0f, 2.5f, dt, &view_, &culling_);
        glFinish();
        if (feed) feedTilesAndMaps();
    }

private:
    void feedTilesAndMaps() {
        FeedWorldMapFixtureTiles(wm_);
        int type, level, step;
        for (int n = 0; n < 32 && JetStreamGetNextDataMapToLoad(js_, &type, &level, &step, 0); ++n)
            deliver(type, level, step);
    }

    // Smooth synthetic fields that move with the time step.
    void deliver(int type, int level, int step) {
        std::vector<uint8_t> bytes(size_t(kMapWidth) * kMapHeight);
        std::vector<uint16_t> words(size_t(kMapWidth) * kMapHeight);
        for (int j = 0; j < kMapHeight; ++j)
            for (int i = 0; i < kMapWidth; ++i) {
                const float lon = float(i) / kMapWidth * 6.2831853f + 0.3f * float(step);
                const float lat = (float(j) / kMapHeight - 0.5f) * 3.1415927f;
                const float wave = std::sin(3.0f * lon) * std::cos(2.0f * lat);
                const size_t k = size_t(j) * kMapWidth + size_t(i);
                bytes[k] = uint8_t(128.0f + 70.0f * std::cos(lat) - 40.0f + 20.0f * wave);
                if (type == 5) words[k] = uint16_t(32768.0f + 9000.0f * wave);
                if (type == 7)
                    words[k] = uint16_t(std::max(0.0f, wave) * 30.0f * 256.0f) |
                               uint16_t((j > kMapHeight * 3 / 4 ? 2 : 0) << 14);
            }
        if (type == 4)
            JetStreamSetDataMap(js_, 4, kMapWidth, kMapHeight, bytes.data(), step, level);
        if (type == 5) JetStreamSetPressureData(js_, kMapWidth, kMapHeight, words.data(), step);
        if (type == 7)
            JetStreamSetPrecipitationData(js_, kMapWidth, kMapHeight, words.data(), step);
        if (type == 1) {
            // Westerlies and trade winds with a wave across them, in m/s + 128.
            std::vector<uint8_t> u(bytes.size()), v(bytes.size());
            for (int j = 0; j < kMapHeight; ++j)
                for (int i = 0; i < kMapWidth; ++i) {
                    const float lon = float(i) / kMapWidth * 6.2831853f + 0.3f * float(step);
                    const float lat = (float(j) / kMapHeight - 0.5f) * 3.1415927f;
                    const size_t k = size_t(j) * kMapWidth + size_t(i);
                    u[k] = uint8_t(128.0f - 18.0f * std::cos(3.0f * lat));
                    v[k] = uint8_t(128.0f + 8.0f * std::sin(4.0f * lon));
                }
            JetStreamSetWindData(js_, kMapWidth, kMapHeight, u.data(), v.data(), step, level);
        }
    }

    testsupport::GlContext gl_;
    bool weather_;
    SphereTileCullingInfo culling_{};
    _WorldMapGL* wm_ = nullptr;
    _JetStreamGL* js_ = nullptr;
    JetStreamLayerSettings settings_{};
    SphereView view_{};
};

void run(benchmark::State& state, Layers layers) {
    Globe globe(layers);
    const bool weather = layers != Layers::None;
    if (!globe.ok()) {
        state.SkipWithError("no GL context or no world-map tiles");
        return;
    }
    if (weather && !globe.hasData()) {
        state.SkipWithError("weather maps missing");
        return;
    }
    const uint64_t before = allocations.load();
    callerCount = 0;
    recording = true;
    for (auto _ : state) globe.frame();
    recording = false;
    const double frames = double(std::max<int64_t>(state.iterations(), 1));
    // Allocations whose caller lies in this program (the engine is linked in statically) rather
    // than in a shared library such as the GL driver.
    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&run), &self);
    int ours = 0;
    for (int i = 0; i < std::min(callerCount.load(), kMaxCallers); ++i) {
        Dl_info info{};
        if (dladdr(callers[i], &info) && info.dli_fbase == self.dli_fbase) ++ours;
    }
    state.counters["allocs/frame"] = double(allocations.load() - before) / frames;
    state.counters["ours/frame"] = double(ours) / frames;
}

void BareLitGlobe(benchmark::State& state) { run(state, Layers::None); }
void TemperaturePressurePrecipitation(benchmark::State& state) { run(state, Layers::Fields); }
void WindParticles(benchmark::State& state) { run(state, Layers::Wind); }

// 25,000 particles (196 columns of 128 slices) in a steady field of 512 x 256 wind maps on the
// flat map, moved once per iteration by one path or the other.
void advect(benchmark::State& state, bool vector) {
    testsupport::GlContext gl(16, 16);
    if (!gl.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    JetStreamDescriptor d{};
    for (int t = 1; t < kJetStreamNumDataMapTypes; ++t) {
        d.numTimeSteps[t] = 2;
        d.numLevels[t] = 1;
    }
    d.maxNumDataMapsInMemory = 64;
    d.numWindParticlesMax = 25000;
    _JetStreamGL* js = JetStreamCreate(&d);
    SphereView view{};
    SphereViewSetup(&view, 10.0f, 100, kWidth, kHeight, 1.0f, 0.0f, 0.0f, 0.0f, kNoonUtc, 1.0f);
    js->settings.wind = js->settings.windSpeed = 1;
    JetStreamResize(js, &view);
    JetStreamParticlesBirth(js, 0.0f, &view);
    JetStreamBindMaps(js, 0.0f, 0.5f);
    std::vector<uint8_t> u(size_t(kMapWidth) * kMapHeight), v(u.size());
    for (size_t k = 0; k < u.size(); ++k) {
        u[k] = uint8_t(100 + k % 61);
        v[k] = uint8_t(110 + k % 37);
    }
    for (int step = 0; step < 2; ++step)
        JetStreamSetWindData(js, kMapWidth, kMapHeight, u.data(), v.data(), step, 0);
    JetStreamBindMaps(js, 0.0f, 0.5f);
    // Every slice born at once, spread over the map.
    JetStreamParticlesBirth(js, 128.0f / 60.0f, &view);
    JetStreamParticleSystem& ps = js->particles;
    for (int i = 0; i < ps.particleCapacity; ++i) {
        ps.positionX[i] = float(i % 997) / 997.0f;
        ps.positionY[i] = 0.1f + 0.8f * float(i % 499) / 499.0f;
    }
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        if (vector)
            JetStreamParticlesAdvectVector(js, 1.0f / 30.0f, &view);
        else
            JetStreamParticlesAdvectScalar(js, 1.0f / 30.0f, &view);
        benchmark::DoNotOptimize(ps.positionX[ps.particleCapacity - 1]);
    }
    state.counters["particles"] = double(ps.particleCapacity);
    state.counters["allocs/frame"] =
        double(allocations.load() - before) / double(std::max<int64_t>(state.iterations(), 1));
    JetStreamDestroy(&js);
}

void AdvectVector(benchmark::State& state) { advect(state, true); }
void AdvectScalar(benchmark::State& state) { advect(state, false); }

}  // namespace

BENCHMARK(BareLitGlobe)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(TemperaturePressurePrecipitation)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(WindParticles)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(AdvectVector)->Unit(benchmark::kMicrosecond);
BENCHMARK(AdvectScalar)->Unit(benchmark::kMicrosecond);
