// One frame at 1280 x 800 of the lit globe, bare and with the weather layers: temperature,
// pressure and precipitation; 25,000 wind particles (with their drop shadows, as the high
// quality class draws them); the three cloud layers (25,000 cloud particles: 4168 billboards per
// layer and set); and the full weather frame with all of them. Every case runs at two views: the
// app's starting view (scale 1, the smallest globe) and one where the globe covers the whole
// frame; the ratios against the bare globe of the same view are what counts. With the view,
// the time and the data still (as the app stands most of the time) the weather engine keeps the
// frame under its particles from frame to frame; the bare globe and the full weather frame also
// run with the globe turning a little at every frame, where nothing can be kept, and the clouds
// with the time moving inside a step, so that every frame carries and uploads the cloud sets. Maps
// of 512 x 256 as the service sends them; the world map's fixture tiles. The wind's streaks are
// first run on, undrawn, to the number a still view settles at. Each frame ends with glFinish, so
// the figures include the (software) GL's work. Heap allocations per frame are counted: all of
// them, and those made by our own code (the engines), which must be none. Then the advection of the
// 25,000 particles alone, four lanes against the scalar twin, and the build of one time step's
// three cloud layers.
//
// With NUBI_PASS_PROFILE=1 in the environment every frame case also prints, to standard error,
// where its frame goes: the GL work of each pass (program and target, closed by a glFinish at
// every change of either) and the engines' own work between GL calls. The profile runs the GL
// without its rasterizer threads (LP_NUM_THREADS=0) and reads the CPU clock of the one thread
// left, so that other work on the machine sways it little; the plain run gives the totals.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/JetStream.h"
#include "engine/JetStreamInternal.h"
#include "engine/SphereTileCulling.h"
#include "engine/SphereView.h"
#include "engine/SystemUtils.h"
#include "engine/WorldMap.h"
#pragma push_macro("slots")
#undef slots
#include "engine/WorldMapInternal.h"
#pragma pop_macro("slots")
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

// The pass profile: the engines' GL calls that start, feed or end a pass pass through here (the
// engines are linked in statically, so their calls bind to these), and while `profiling` each
// change of program or framebuffer waits for the GL to finish and books the time to the pass
// that ran: its submission (draw calls and uploads: vertex shading, triangle setup, binning) and
// its rasterization (the finish: fragment shading and blending).
namespace {
constexpr int kMaxPrograms = 512, kMaxFramebuffers = 64;
constexpr GLuint kClearing = 0;                // the program slot of glClear
constexpr GLuint kCopying = kMaxPrograms - 1;  // and of glCopyTexSubImage2D
enum Half { kSubmit, kRaster };
bool profiling = false;
// Seconds per half, program and framebuffer, and inside GL calls altogether.
double passSeconds[2][kMaxPrograms][kMaxFramebuffers];
double glSeconds = 0.0;
GLuint currentProgram = 0, currentFramebuffer = 0;

// The calling thread's CPU seconds.
double now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Before any GL context exists: the heap as the app keeps it, and the profile wants all of the
// GL's work on this thread.
const bool profileRequested = [] {
    RetainFreedHeap();
    if (!std::getenv("NUBI_PASS_PROFILE")) return false;
    setenv("LP_NUM_THREADS", "0", 1);
    return true;
}();

// CPU seconds of every thread of the process.
double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

template <typename F>
F real(const char* name) {
    static_assert(sizeof(F) == sizeof(void*));
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void book(Half half, GLuint program, double seconds) {
    passSeconds[half][std::min<GLuint>(program, kMaxPrograms - 1)]
               [std::min<GLuint>(currentFramebuffer, kMaxFramebuffers - 1)] += seconds;
    glSeconds += seconds;
}

// Waits for the GL and books the wait to a pass.
void finishInto(GLuint program) {
    static const auto finish = real<void (*)()>("glFinish");
    const double start = now();
    finish();
    book(kRaster, program, now() - start);
}

// Runs a GL call, booking its time (and, at a pass's end, the GL's finishing it) to the pass.
template <typename Call>
void timed(bool endsPass, GLuint program, Call call) {
    if (!profiling) return call();
    if (endsPass) finishInto(currentProgram);
    const double begin = now();
    call();
    book(kSubmit, program, now() - begin);
}
}  // namespace

extern "C" {
void glUseProgram(GLuint program) {
    static const auto f = real<void (*)(GLuint)>("glUseProgram");
    timed(program != currentProgram, currentProgram, [&] { f(program); });
    currentProgram = program;
}
void glBindFramebuffer(GLenum target, GLuint framebuffer) {
    static const auto f = real<void (*)(GLenum, GLuint)>("glBindFramebuffer");
    timed(framebuffer != currentFramebuffer, currentProgram, [&] { f(target, framebuffer); });
    currentFramebuffer = framebuffer;
}
void glFinish() {
    static const auto f = real<void (*)()>("glFinish");
    if (profiling)
        finishInto(currentProgram);
    else
        f();
}
void glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                         GLsizei width, GLsizei height) {
    static const auto f =
        real<void (*)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei)>(
            "glCopyTexSubImage2D");
    // The copy waits for the frame's drawing so far: a pass of its own.
    timed(true, kCopying, [&] { f(target, level, xoffset, yoffset, x, y, width, height); });
}
void glClear(GLbitfield mask) {
    static const auto f = real<void (*)(GLbitfield)>("glClear");
    // A clear is done at the next finish: a pass of its own.
    timed(true, kClearing, [&] { f(mask); });
    if (profiling) finishInto(kClearing);
}
void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    static const auto f = real<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    timed(false, currentProgram, [&] { f(mode, first, count); });
}
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    static const auto f = real<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    timed(false, currentProgram, [&] { f(mode, count, type, indices); });
}
void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    static const auto f = real<void (*)(GLenum, GLsizeiptr, const void*, GLenum)>("glBufferData");
    timed(false, currentProgram, [&] { f(target, size, data, usage); });
}
void glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    static const auto f =
        real<void (*)(GLenum, GLintptr, GLsizeiptr, const void*)>("glBufferSubData");
    timed(false, currentProgram, [&] { f(target, offset, size, data); });
}
void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels) {
    static const auto f =
        real<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>(
            "glTexImage2D");
    timed(false, currentProgram,
          [&] { f(target, level, internalFormat, width, height, border, format, type, pixels); });
}
void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, const void* pixels) {
    static const auto f =
        real<void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)>(
            "glTexSubImage2D");
    timed(false, currentProgram,
          [&] { f(target, level, x, y, width, height, format, type, pixels); });
}
}

namespace {

constexpr int kWidth = 1280, kHeight = 800;
constexpr int kMapWidth = 512, kMapHeight = 256;
constexpr uint64_t kNoonUtc = 946728000;

enum Layers : unsigned {
    kBare = 0,
    kFields = 1,
    kWind = 2,
    kClouds = 4,
    kFull = 7,
    kThunderstorms = 8,
    kEvery = 15
};
// The app's starting view shows the whole globe at scale 1, about 277 px across in a frame 800
// px high. The globe's radius on screen is 0.3464 x scale half-heights: at 5.5 its disc covers
// the whole frame, corners included.
enum class View { Start, Filling };
float scaleOf(View v) { return v == View::Start ? 1.0f : 5.5f; }

class Globe {
public:
    Globe(unsigned layers, View v) : gl_(kWidth, kHeight), weather_(layers != kBare) {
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
        const bool clouds = layers & kClouds;
        if (clouds) {
            // Clouds at levels 0, 1 and 2 of the wind, cloud-layer and cloud-cover maps.
            for (int t : {1, 3, 6}) d.numLevels[t] = 3;
            d.cloudLevelIndex[0] = 0, d.cloudLevelIndex[1] = 1, d.cloudLevelIndex[2] = 2;
            d.numCloudParticlesMax = 25000;
            d.maxNumDataMapsInMemory = 4 * 8 * 6;
        }
        js_ = JetStreamCreate(&d);
        const int fields = layers & kFields ? 1 : 0;
        settings_.temperature = settings_.isobar = settings_.precipitation = fields;
        settings_.wind = settings_.windSpeed = layers & kWind ? 1 : 0;
        settings_.cloud = settings_.cloudLow = settings_.cloudMedium = settings_.cloudHigh =
            clouds ? 1 : 0;
        settings_.thunderstorm = layers & kThunderstorms ? 1 : 0;
        // Europe and Africa by day.
        scale_ = scaleOf(v);
        look(15.0f);
        // The clouds need longer for their sets to be built, carried and faded in.
        for (int n = 0; n < (clouds ? 100 : 60); ++n) frame(2.5f, true);
        // Long frames let the fades settle, as seconds of a still view would.
        for (int n = 0; n < 3; ++n) frame(2.5f, false, 1.0f);
        for (int n = 0; n < 10; ++n) frame(2.5f);
        // The streaks as a still view holds them after a few minutes: births land only on the
        // globe's part of the frame and a missed birth leaves its particle where it was, so at
        // the starting view the near side fills up over some 4000 frames (from about 2,400
        // streaks after the frames above to some 12,300).
        if (layers & kWind)
            for (int n = 0; n < 5000; ++n) {
                JetStreamParticlesBirth(js_, 1.0f / 30.0f, &view_);
                JetStreamParticlesAdvect(js_, 1.0f / 30.0f, &view_);
            }
    }
    ~Globe() {
        if (!gl_.ok()) return;
        JetStreamDestroy(&js_);
        WorldMapDestroy(&wm_);
        SphereTileCullingDestroy(&culling_);
    }
    bool ok() const { return gl_.ok() && WorldMapIsBaseReady(wm_); }
    bool hasData() const { return JetStreamHasData(js_) != 0; }
    // Every layer of both shown cloud sets filled and faded in.
    bool cloudsShown() const {
        const JetStreamCloudState& st = js_->clouds.state;
        for (int l = 0; l < 3; ++l)
            if (st.shownFrom.layers[l].alpha < 1.0f || st.shownTo.layers[l].alpha < 1.0f)
                return false;
        return true;
    }
    _JetStreamGL* engine() { return js_; }
    const SphereView* view() const { return &view_; }

    // The view centred on (lonDeg, 30 N).
    void look(float lonDeg) {
        const float lon = lonDeg * kEnginePi / 180.0f, lat = 30.0f * kEnginePi / 180.0f;
        const float sx = 2.0f * scale_ * float(kHeight) / float(kWidth), sy = 2.0f * scale_;
        SphereViewSetup(
            &view_, 10.0f, 100, kWidth, kHeight, scale_,
            (sx * (kEnginePi - lon) / kEnginePi + 1.0f) * float(kWidth) / (2.0f * scale_),
            (-1.0f + sy * (lat + kEngineHalfPi) / kEnginePi) * float(kHeight) / (2.0f * scale_),
            1.0f, kNoonUtc, 1.0f);
    }

    void frame(float time, bool feed = false, float dt = 1.0f / 30.0f) {
        glBindFramebuffer(GL_FRAMEBUFFER, gl_.framebuffer());
        glViewport(0, 0, kWidth, kHeight);
        JetStreamSetLayerSettings(js_, &settings_);
        const bool culled = WorldMapGetTileSize(wm_) != 0;
        // As the app does: the world map is drawn unless the weather engine keeps the frame
        // under its particles, which it can while the world map stays the same.
        bool drawWorld = true;
        const uint32_t revision = WorldMapGetRevision(wm_);
        if (culled) {
            SphereTileCulling(&culling_, &view_, WorldMapGetTileSize(wm_),
                              WorldMapGetSpecularFade(wm_));
            if (weather_) {
                JetStreamResize(js_, &view_);
                drawWorld = JetStreamPrepareFrame(js_, 0.0f, time, dt, &view_, &culling_,
                                                  revision == worldRevision_
                                                      ? JetStreamBackgroundSameWithinContent
                                                      : JetStreamBackgroundChanged) != 0;
            }
        }
        worldRevision_ = revision;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        if (drawWorld) WorldMapRender(wm_, dt, &view_, &culling_);
        if (culled && weather_) JetStreamRender(js_, 0.0f, time, dt, &view_, &culling_);
        glFinish();
        if (feed) feedTilesAndMaps();
    }

    // The name of a pass: its program and its target.
    std::string passName(GLuint program, GLuint framebuffer) const {
        static const char* kPasses[] = {"copy",
                                        "masked",
                                        "darken",
                                        "lookup",
                                        "isolines",
                                        "cloud sum",
                                        "cloud combine",
                                        "box filter",
                                        "shadowed",
                                        "isoline layer",
                                        "kept frame + isolines",
                                        "kept frame + particles",
                                        "kept frame + particles + isolines"};
        static_assert(std::size(kPasses) == JetStreamPassCount);
        static const char* kData[] = {"temperature data",
                                      "pressure data",
                                      "precipitation data",
                                      "climate data",
                                      "temperature+height data",
                                      "pressure data (one step)",
                                      "precipitation data (two taps)"};
        std::string p = program == kClearing ? "clear" : "program " + std::to_string(program);
        if (program == kClearing) return p + " -> " + targetName(framebuffer);
        if (program == kCopying) return "copy of " + targetName(framebuffer) + " to a texture";
        for (int i = 0; i < JetStreamPassCount; ++i)
            if (js_->passPrograms[i].id == program) p = kPasses[i];
        for (int i = 0; i < JetStreamDataCount; ++i)
            if (js_->dataPrograms[i].id == program) p = kData[i];
        if (js_->clouds.cloudProgram.id == program) p = "cloud billboards";
        if (js_->clouds.thunderstormProgram.id == program) p = "thunderstorm billboards";
        if (js_->particles.program.id == program) p = "wind particles";
        for (const Program& l : wm_->land)
            if (l.id == program) p = "world map land";
        for (const Program& l : wm_->lighting)
            if (l.id == program) p = "world map lighting";
        for (const Program& l : wm_->atmosphere)
            if (l.id == program) p = "world map atmosphere";
        return p + " -> " + targetName(framebuffer);
    }
    std::string targetName(GLuint framebuffer) const {
        static const char* kTargets[] = {"T0", "T1", "T2", "H0", "H1", "H2", "H3",
                                         "H4", "Q0", "Q1", "Q2", "Q3", "Q4"};
        static_assert(std::size(kTargets) == JetStreamTargetCount);
        if (framebuffer == gl_.framebuffer()) return "frame";
        if (framebuffer == wm_->lightingTarget.framebuffer) return "lighting";
        for (int i = 0; i < JetStreamTargetCount; ++i)
            if (js_->targets[i].framebuffer == framebuffer) return kTargets[i];
        return "framebuffer " + std::to_string(framebuffer);
    }

private:
    void feedTilesAndMaps() {
        FeedWorldMapFixtureTiles(wm_);
        int type, level, step;
        for (int n = 0; n < 48 && JetStreamGetNextDataMapToLoad(js_, &type, &level, &step, 0); ++n)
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
                // Cloud bands, shifted with the level.
                const float band = std::sin(3.0f * lon + float(level)) * std::cos(4.0f * lat);
                if (type == 3 || type == 6 || type == 8)
                    bytes[k] = uint8_t(std::clamp(60.0f + 220.0f * band, 0.0f, 255.0f));
            }
        if (type == 4)
            JetStreamSetDataMap(js_, 4, kMapWidth, kMapHeight, bytes.data(), step, level);
        if (type == 5) JetStreamSetPressureData(js_, kMapWidth, kMapHeight, words.data(), step);
        if (type == 7)
            JetStreamSetPrecipitationData(js_, kMapWidth, kMapHeight, words.data(), step);
        if (type == 3)
            JetStreamSetCloudLayerData(js_, kMapWidth, kMapHeight, bytes.data(), step, level);
        if (type == 6)
            JetStreamSetCloudSimData(js_, kMapWidth, kMapHeight, bytes.data(), step, level);
        if (type == 8) JetStreamSetTSPData(js_, kMapWidth, kMapHeight, bytes.data(), step);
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
    uint32_t worldRevision_ = ~0u;
    float scale_ = 1.0f;
    SphereTileCullingInfo culling_{};
    _WorldMapGL* wm_ = nullptr;
    _JetStreamGL* js_ = nullptr;
    JetStreamLayerSettings settings_{};
    SphereView view_{};
};

// The frame of a case by pass, averaged over 30 frames, to standard error.
template <typename Time>
void profile(Globe& globe, const std::string& name, Time time) {
    constexpr int kFrames = 30;
    std::fill(&passSeconds[0][0][0], &passSeconds[0][0][0] + sizeof passSeconds / sizeof(double),
              0.0);
    glSeconds = 0.0;
    profiling = true;
    const double start = now();
    for (int i = 0; i < kFrames; ++i) globe.frame(time());
    const double total = now() - start;
    profiling = false;
    struct Row {
        double submit, raster;
        std::string pass;
    };
    std::vector<Row> rows;
    for (GLuint p = 0; p < kMaxPrograms; ++p)
        for (GLuint f = 0; f < kMaxFramebuffers; ++f)
            if (passSeconds[kSubmit][p][f] + passSeconds[kRaster][p][f] > 0.0)
                rows.push_back(
                    {passSeconds[kSubmit][p][f], passSeconds[kRaster][p][f], globe.passName(p, f)});
    rows.push_back({total - glSeconds, 0.0, "engines' CPU outside GL calls"});
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.submit + a.raster > b.submit + b.raster; });
    const double ms = 1000.0 / kFrames;
    std::fprintf(stderr, "\n%s: %.2f ms per profiled frame\n     total    submit    raster\n",
                 name.c_str(), total * ms);
    for (const Row& r : rows)
        if ((r.submit + r.raster) * ms >= 0.005)
            std::fprintf(stderr, "  %8.3f  %8.3f  %8.3f  %s\n", (r.submit + r.raster) * ms,
                         r.submit * ms, r.raster * ms, r.pass.c_str());
}

// Frames of one case, timed; with the pass profile on, a second round books them by pass.
// Still: the view, the time and the data stay; Time: the time moves inside a step; Turning:
// the globe turns by a tenth of a degree a frame.
enum class Motion { Still, Time, Turning };

void run(benchmark::State& state, const char* name, unsigned layers, View v,
         Motion motion = Motion::Still) {
    Globe globe(layers, v);
    if (!globe.ok()) {
        state.SkipWithError("no GL context or no world-map tiles");
        return;
    }
    if (layers != kBare && !globe.hasData()) {
        state.SkipWithError("weather maps missing");
        return;
    }
    if ((layers & kClouds) && !globe.cloudsShown()) {
        state.SkipWithError("cloud sets not shown");
        return;
    }
    // The time goes back and forth inside step 2, so that every frame carries the clouds; or
    // the globe turns (never more than the first tiles cover).
    int n = 0;
    auto time = [&] {
        ++n;
        if (motion == Motion::Turning) globe.look(15.0f + 0.1f * float(n % 40));
        return motion == Motion::Time ? 2.1f + 0.02f * float(n % 40) : 2.5f;
    };
    const uint64_t before = allocations.load();
    callerCount = 0;
    recording = true;
    const double cpuStart = processSeconds();
    for (auto _ : state) globe.frame(time());
    const double cpu = processSeconds() - cpuStart;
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
    // The CPU time of all the process's threads (the GL's included) per frame, in ms: less
    // swayed by other work on the machine than the wall-clock time.
    state.counters["cpuMs"] = 1000.0 * cpu / frames;
    if (layers & kClouds) state.counters["buildMs"] = globe.engine()->cloudBuildTime * 1000.0;
    if (profileRequested) profile(globe, name, time);
}

#define FRAME_CASES(name, layers)                           \
    void name##AtStart(benchmark::State& state) {           \
        run(state, #name "AtStart", layers, View::Start);   \
    }                                                       \
    void name##Filling(benchmark::State& state) {           \
        run(state, #name "Filling", layers, View::Filling); \
    }
FRAME_CASES(BareLitGlobe, kBare)
FRAME_CASES(TemperaturePressurePrecipitation, kFields)
FRAME_CASES(WindParticles, kWind)
FRAME_CASES(ThreeCloudLayers, kClouds)
FRAME_CASES(FullWeather, kFull)
// The full weather with the thunderstorms, whose flashes change at every frame.
FRAME_CASES(EveryLayer, kEvery)
#undef FRAME_CASES
void ThreeCloudLayersMoving(benchmark::State& state) {
    run(state, "ThreeCloudLayersMoving", kClouds, View::Start, Motion::Time);
}
#define TURNING_CASES(name, layers)                                                 \
    void name##TurningAtStart(benchmark::State& state) {                            \
        run(state, #name "TurningAtStart", layers, View::Start, Motion::Turning);   \
    }                                                                               \
    void name##TurningFilling(benchmark::State& state) {                            \
        run(state, #name "TurningFilling", layers, View::Filling, Motion::Turning); \
    }
TURNING_CASES(BareLitGlobe, kBare)
TURNING_CASES(FullWeather, kFull)
#undef TURNING_CASES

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

// Placing the billboards of one time step's three cloud layers: the most one frame builds.
void CloudSetBuild(benchmark::State& state) {
    Globe globe(kClouds, View::Start);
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

#define FRAME_BENCHMARKS(name)                                                \
    BENCHMARK(name##AtStart)->Unit(benchmark::kMillisecond)->Iterations(100); \
    BENCHMARK(name##Filling)->Unit(benchmark::kMillisecond)->Iterations(100)
FRAME_BENCHMARKS(BareLitGlobe);
FRAME_BENCHMARKS(TemperaturePressurePrecipitation);
FRAME_BENCHMARKS(WindParticles);
FRAME_BENCHMARKS(ThreeCloudLayers);
FRAME_BENCHMARKS(FullWeather);
FRAME_BENCHMARKS(EveryLayer);
BENCHMARK(ThreeCloudLayersMoving)->Unit(benchmark::kMillisecond)->Iterations(100);
FRAME_BENCHMARKS(BareLitGlobeTurning);
FRAME_BENCHMARKS(FullWeatherTurning);
BENCHMARK(AdvectVector)->Unit(benchmark::kMicrosecond);
BENCHMARK(AdvectScalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(CloudSetBuild)->Unit(benchmark::kMillisecond);
