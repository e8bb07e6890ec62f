// A base-map tile whose JPEG planes carry a few flipped bits, along the globe's path: the map
// catalogue from the in-process server, the streaming driver asking for the world map's
// tiles, the tile store, the background decoding and the hand-over. Such a plane decodes only
// with libjpeg's "Corrupt JPEG data" warnings into a smeared picture: the tile is damaged. It
// reaches neither the world map nor the cache, and it is fetched again; one found in the cache
// (kept there before) is removed and fetched again at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/WorldMap.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "streaming/MapService.h"
#include "streaming/WorldMapStreamingService.h"
#include "tests/streaming/JP2TestSupport.h"
#include "tests/support/GlContext.h"
#include "tests/support/HttpServer.h"
#include "tests/support/QtApp.h"
#include "tests/support/TestDates.h"
#include "tools/hvgwrite/HVGWriter.h"

namespace {

using namespace streaming;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr double kStart = 1700000000.0;

using testsupport::systemSeconds;

// A base-map tile as the service sends it: four grey JPEG planes (red, green, blue, alpha).
std::string tileContainer(const Bytes& plane, const Bytes& bluePlane) {
    const Bytes bytes = hvgwrite::HVGWrite(
        {{1, 0, {plane}}, {1, 1, {plane}}, {1, 2, {bluePlane}}, {1, 3, {plane}}});
    return std::string(bytes.begin(), bytes.end());
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class DamagedTile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        testsupport::ensureQtApp();
        caches = fs::path(testing::TempDir()) / ("nubi_damaged_tile_" + std::to_string(::getpid()));
        fs::remove_all(caches);
        fs::create_directories(caches);
        platform::paths::setCachesDirectory(caches.string());
        const std::string base = server.url("");
        server.on("/api//MapService.php", [base](const testsupport::HttpServerRequest& r) {
            if (r.param("method") == "getParameters")
                return testsupport::HttpServerReply(
                    200,
                    "<MapMenu><Config version=\"1\" backgroundBaseURL=\"" + base +
                        "/earth\" ext=\".hvg\"/><MapGroup name=\"g\">"
                        "<MapParameterDescriptor id=\"clouds\" baseURL=\"" +
                        base +
                        "/clouds\" pattern=\"/$dtg/$lvl/$col/$row.png\"/>"
                        "</MapGroup></MapMenu>",
                    "text/xml");
            return testsupport::HttpServerReply(404, "");
        });
        data = WorldMapDataService::create(
            nullptr, [this] { return clock; }, server.url("/api"));
        driver = std::make_unique<WorldMapStreamingService>(nullptr, data);
        WorldMapCreate(&wm, 8, nullptr);
    }
    void TearDown() override {
        driver.reset();
        data.reset();
        platform::runMainLoopFor(0.01);
        if (wm) WorldMapDestroy(&wm);
        platform::paths::setCachesDirectory("");
        fs::remove_all(caches);
    }

    // Update steps until `done`; the bound only guards against a hang.
    bool stepsUntil(const std::function<bool()>& done) {
        const double end = systemSeconds() + 120;
        while (systemSeconds() < end) {
            driver->updateStreamingForWorldMap(wm, nullptr);
            platform::runMainLoopFor(0.005);
            if (done()) return true;
        }
        return false;
    }
    bool hasTile(int x) { return WorldMapGetTileTexture(wm, 0, x, 0, 0) > 0; }
    std::string cachedTile(int x) {
        return data->mapService()->getRootDirectory() + "/map/level0/" + std::to_string(x) +
               "/tile_0";
    }

    testsupport::GlContext gl{16, 16};
    fs::path caches;
    testsupport::HttpServer server;
    double clock = kStart;
    std::shared_ptr<WorldMapDataService> data;
    std::unique_ptr<WorldMapStreamingService> driver;
    _WorldMapGL* wm = nullptr;
};

}  // namespace

TEST_F(DamagedTile, ATileThatDecodesOnlyWithWarningsIsFetchedAgain) {
    const Bytes plane = jp2test::readFile(jp2test::fixture("tiles/plane.jpg"));
    const Bytes flipped = jp2test::readFile(jp2test::fixture("tiles/plane_flipped.jpg"));
    ASSERT_FALSE(plane.empty());
    ASSERT_FALSE(flipped.empty());
    const std::string good = tileContainer(plane, plane);
    const std::string damaged = tileContainer(plane, flipped);

    // Tile 0 comes damaged the first time. Tile 1 was kept damaged by an earlier start.
    const std::string path0 = "/earth/level0/0000/tile_0000.hvg";
    const std::string path1 = "/earth/level0/0001/tile_0000.hvg";
    int sent0 = 0;
    server.on(path0, [&](const testsupport::HttpServerRequest&) {
        return testsupport::HttpServerReply(200, sent0++ == 0 ? damaged : good);
    });
    server.on(path1, testsupport::HttpServerReply(200, good));
    fs::create_directories(fs::path(cachedTile(1)).parent_path());
    std::ofstream(cachedTile(1), std::ios::binary) << damaged;

    // The damaged tile 0 ends its load without reaching the world map, and is not kept. The
    // damaged copy of tile 1 goes, and the tile comes from the service at once.
    ASSERT_TRUE(stepsUntil([&] {
        return server.requestCount(path0) == 1 && hasTile(1) && driver->textureMapsToLoad().empty();
    }));
    EXPECT_FALSE(hasTile(0));
    EXPECT_FALSE(fs::exists(cachedTile(0)));
    EXPECT_EQ(server.requestCount(path1), 1);
    EXPECT_EQ(fileText(cachedTile(1)), good);

    // After the wait that follows a failed load, tile 0 is fetched again, sound this time.
    clock += 10;
    ASSERT_TRUE(stepsUntil([&] { return hasTile(0); }));
    EXPECT_EQ(server.requestCount(path0), 2);
    EXPECT_EQ(fileText(cachedTile(0)), good);
    EXPECT_EQ(server.requestCount(path1), 1);
}
