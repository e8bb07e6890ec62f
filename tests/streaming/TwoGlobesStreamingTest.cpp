// Two globes at once, each with its own engines and streaming driver, as while a second screen
// mirrors the device's globe: with the real driver against the stand-in service, a globe that
// starts while the other one is still connecting gets its weather-layer engine too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/HVEarthController.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "streaming/WorldMapStreamingService.h"
#include "tests/support/GlContext.h"
#include "tests/support/QtApp.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TestDates.h"

namespace {

using namespace streaming;
namespace fs = std::filesystem;

using testsupport::systemSeconds;

TEST(TwoGlobes, AGlobeStartedWhileTheOtherConnectsLeavesStartingToo) {
    testsupport::GlContext gl{64, 64};
    ASSERT_TRUE(gl.ok()) << gl.error();
    testsupport::ensureQtApp();
    const fs::path caches =
        fs::path(testing::TempDir()) / ("nubi_two_globes_" + std::to_string(::getpid()));
    fs::remove_all(caches);
    fs::create_directories(caches);
    platform::paths::setCachesDirectory(caches.string());
    platform::paths::setResourcesDirectory(std::string(NUBI_SOURCE_DIR) + "/resources");
    auto standin = std::make_unique<testsupport::StandinProcess>();

    // The data services' clock stands still: the catalogue's give-up deadline (after which a
    // globe asks for everything again) never comes, so only answers can make a globe ready.
    const double now = systemSeconds();
    auto makeGlobe = [&] {
        HVEarthView view;
        view.makeStreamingService = [&] {
            auto data = WorldMapDataService::create(
                nullptr, [now] { return now; }, standin->base());
            return std::make_unique<WorldMapStreamingService>(createSharedEGLTextureUploader(),
                                                              std::move(data));
        };
        return std::make_unique<HVEarthController>(std::move(view));
    };
    auto frame = [&](HVEarthController& globe) {
        globe.updateWithTimeIndex(0.0f, 1.0f / 30, 0.0f);
        globe.renderEarthWithTimeIndex(0.0f, 1.0f / 30, gl.width(), gl.height(), 1.0f, 0.0f, 0.0f,
                                       true, gl.framebuffer());
    };

    // The device's globe asks for the catalogue; the mirror's starts before any answer.
    auto device = makeGlobe();
    frame(*device);
    auto mirror = makeGlobe();
    ASSERT_EQ(device->dataServiceConnectionStatus(), 1);
    const bool ready = platform::runMainLoopUntil(
        [&] {
            frame(*device);
            frame(*mirror);
            return device->dataServiceConnectionStatus() == 4 &&
                   mirror->dataServiceConnectionStatus() == 4;
        },
        60.0);
    EXPECT_TRUE(ready) << "device " << device->dataServiceConnectionStatus() << ", mirror "
                       << mirror->dataServiceConnectionStatus() << "\n"
                       << standin->log();

    device.reset();
    mirror.reset();
    standin.reset();
    platform::paths::setResourcesDirectory("");
    platform::paths::setCachesDirectory("");
    fs::remove_all(caches);
}

}  // namespace
