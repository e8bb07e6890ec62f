// The streaming driver against the local stand-in service (started on a free port):
//  - FirstCompleteWeatherFrame: from the first frame of a new globe (empty caches) to the first
//    frame that draws the temperature of the current step, catalogue connection included;
//  - StreamingUpdateIdle: the driver's per-frame step once nothing is missing (it runs in every
//    frame), against
//  - BareGlobeFrame: one whole frame (update and draw, glFinish) of the globe at 1280 x 800
//    without weather layers.
// Run by hand: bench_StreamingDriver (MESA_GLES_VERSION_OVERRIDE=2.0).
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/HVEarthController.h"
#include "engine/JetStreamInternal.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "streaming/WorldMapStreamingService.h"
#include "tests/support/GlContext.h"
#include "tests/support/StandinProcess.h"

namespace {

using namespace streaming;
namespace fs = std::filesystem;

constexpr int kWidth = 1280, kHeight = 800;
constexpr double kNoon = 946728000.0;  // before every step of the sample data
constexpr int kTemperatureSlot = 4;

double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The stand-in built with this benchmark, unless the environment names another.
std::unique_ptr<testsupport::StandinProcess> startStandin() {
    setenv("NUBI_STANDIN_EXE", NUBI_STANDIN_EXE_PATH, 0);
    return std::make_unique<testsupport::StandinProcess>();
}

class ObservedStreaming : public WorldMapStreamingService {
public:
    using WorldMapStreamingService::WorldMapStreamingService;
    void updateStreamingForWorldMap(_WorldMapGL* worldMap, _JetStreamGL* jetStream) override {
        lastWorldMap = worldMap;
        lastJetStream = jetStream;
        WorldMapStreamingService::updateStreamingForWorldMap(worldMap, jetStream);
    }
    _WorldMapGL* lastWorldMap = nullptr;
    _JetStreamGL* lastJetStream = nullptr;
};

// A globe on the stand-in with empty caches, temperature on or off.
class StandinGlobe {
public:
    StandinGlobe(testsupport::StandinProcess& standin, bool temperature)
        : temperature_(temperature) {
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        caches_ =
            fs::temp_directory_path() / ("nubi_bench_streaming_" + std::to_string(::getpid()));
        fs::remove_all(caches_);
        fs::create_directories(caches_);
        platform::paths::setCachesDirectory(caches_.string());
        platform::paths::setResourcesDirectory(std::string(NUBI_SOURCE_DIR) + "/resources");
        HVEarthView view;
        view.now = [] { return kNoon; };
        view.makeStreamingService = [this, base = standin.base()] {
            auto s = std::make_unique<ObservedStreaming>(
                createSharedEGLTextureUploader(), WorldMapDataService::create(nullptr, {}, base));
            streaming = s.get();
            return s;
        };
        controller = std::make_unique<HVEarthController>(std::move(view));
        controller->setIsLightingEnabled(false);
        controller->setIsTemperatureEnabled(temperature);
    }
    ~StandinGlobe() {
        controller.reset();
        fs::remove_all(caches_);
    }
    void frame(GLuint framebuffer) {
        controller->updateWithTimeIndex(0.0f, 1.0f / 30, 0.0f);
        controller->renderEarthWithTimeIndex(0.0f, 1.0f / 30, kWidth, kHeight, 1.0f, 0.0f, 0.0f,
                                             true, framebuffer);
        glFinish();
        // The callbacks of the loads, as the app's event loop runs them between frames.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    bool temperatureDrawn() const {
        _JetStreamGL* js = streaming ? streaming->lastJetStream : nullptr;
        return controller->isWeatherDataAvailable() && js &&
               JetStreamRecordLoaded(JetStreamSlotRecord(js, kTemperatureSlot, 0, 0));
    }
    // Frames until nothing is queued or loading any more (at most `limit` seconds).
    bool settle(GLuint framebuffer, double limit) {
        const double end = seconds() + limit;
        int quiet = 0;
        while (seconds() < end && quiet < 30) {
            frame(framebuffer);
            platform::runMainLoopFor(0.005);
            quiet = streaming && streaming->textureMapsToLoad().empty() &&
                            controller->isBackgroundDataAvailable() &&
                            controller->isJetStreamInitialized() &&
                            (!temperature_ || temperatureDrawn())
                        ? quiet + 1
                        : 0;
        }
        return quiet >= 30;
    }

    std::unique_ptr<HVEarthController> controller;
    ObservedStreaming* streaming = nullptr;

private:
    bool temperature_;
    fs::path caches_;
};

void FirstCompleteWeatherFrame(benchmark::State& state) {
    testsupport::GlContext gl(kWidth, kHeight);
    if (!gl.ok()) return state.SkipWithError(gl.error());
    const auto standin = startStandin();
    for (auto _ : state) {
        state.PauseTiming();
        auto globe = std::make_unique<StandinGlobe>(*standin, true);
        state.ResumeTiming();
        const double end = seconds() + 120;
        int frames = 0;
        do {
            globe->frame(gl.framebuffer());
            ++frames;
        } while (!globe->temperatureDrawn() && seconds() < end);
        state.PauseTiming();
        const bool drawn = globe->temperatureDrawn();
        state.counters["frames"] = frames;
        if (!drawn)
            std::fprintf(stderr, "engine %d, weather %d, status %d, queued %zu\n",
                         globe->controller->isJetStreamInitialized(),
                         globe->controller->isWeatherDataAvailable(),
                         globe->controller->dataServiceConnectionStatus(),
                         globe->streaming ? globe->streaming->textureMapsToLoad().size() : 0);
        globe.reset();
        if (!drawn) {
            state.SkipWithError("no weather within 120 s");
            break;
        }
        state.ResumeTiming();
    }
}

// The globe settled with temperature at its step: nothing is missing.
struct Settled {
    testsupport::GlContext gl{kWidth, kHeight};
    std::unique_ptr<testsupport::StandinProcess> standin;
    std::unique_ptr<StandinGlobe> globe;
    bool ok = false;
    explicit Settled(bool temperature) {
        if (!gl.ok()) return;
        standin = startStandin();
        globe = std::make_unique<StandinGlobe>(*standin, temperature);
        ok = globe->settle(gl.framebuffer(), 120);
    }
};

void StreamingUpdateIdle(benchmark::State& state) {
    Settled s(true);
    if (!s.ok) return state.SkipWithError("the globe did not settle");
    ObservedStreaming* driver = s.globe->streaming;
    for (auto _ : state)
        driver->updateStreamingForWorldMap(driver->lastWorldMap, driver->lastJetStream);
    if (!driver->textureMapsToLoad().empty()) state.SkipWithError("a request was made");
}

void BareGlobeFrame(benchmark::State& state) {
    Settled s(false);
    if (!s.ok) return state.SkipWithError("the globe did not settle");
    for (auto _ : state) s.globe->frame(s.gl.framebuffer());
}

}  // namespace

BENCHMARK(FirstCompleteWeatherFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(StreamingUpdateIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareGlobeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
