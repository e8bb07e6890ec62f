// The streaming driver between real engines (headless GL) and a catalogue client that the test
// answers: which requests a step makes, and how every kind of request reaches its engine or is
// dropped (wind pairs matched by type, time and level; lone halves, ended loads, missing
// engines, failed conversions, taken-back overlay tiles).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "engine/JetStream.h"
#include "engine/JetStreamInternal.h"
#include "engine/SystemUtils.h"
#include "engine/WorldMap.h"
#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/Paths.h"
#include "streaming/GRIBMessage.h"
#include "streaming/HVGReader.h"
#include "streaming/StreamedImage.h"
#include "streaming/WorldMapStreamingService.h"
#include "tests/streaming/JP2TestSupport.h"
#include "tests/streaming/WeatherDataTestSupport.h"
#include "tests/support/GlContext.h"
#include "tests/support/HttpServer.h"
#include "tests/support/ImageBytes.h"
#include "tools/hvgwrite/HVGWriter.h"

using namespace weatherdata_test;

namespace {

QImage grey(uint8_t value, int w = 256, int h = 128) {
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(QColor(value, value, value));
    return image;
}

QImage rgba(int w = 8, int h = 4) {
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(QColor(10, 120, 200, 255));
    return image;
}

class StreamingDriverTest : public WeatherDataFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        WeatherDataFixture::SetUp();
        JetStreamDescriptor d{};
        for (int type = 1; type < kJetStreamNumDataMapTypes; ++type) {
            d.numTimeSteps[type] = type <= 8 ? 4 : 12;
            d.numLevels[type] = type == 1 || type == 3 || type == 4 || type == 6 ? 4 : 1;
        }
        d.maxNumDataMapsInMemory = 64;
        js = JetStreamCreate(&d);
        WorldMapCreate(&wm, 8, nullptr);
        driver = std::make_unique<WorldMapStreamingService>(nullptr, data);
    }
    void TearDown() override {
        driver.reset();
        platform::runMainLoopFor(0.01);
        if (js) JetStreamDestroy(&js);
        if (wm) WorldMapDestroy(&wm);
        WeatherDataFixture::TearDown();
    }

    // The catalogues of the stand-in's shape: "t" and "u", "v" with levels 10, 850, 500, 300.
    void catalogue() {
        const std::vector<std::string> levels = {"10", "850", "500", "300"};
        loadCatalogues({product("t", levels), product("u", levels), product("v", levels),
                        product("msl", {"0"})});
        ASSERT_TRUE(data->isGRIBServiceInfoLoaded());
    }
    // One update step; then the conversions it started are waited for.
    void step(_WorldMapGL* worldMap, _JetStreamGL* jetStream) {
        driver->updateStreamingForWorldMap(worldMap, jetStream);
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] {
                for (const auto& r : driver->textureMapsToLoad())
                    if (r->isAsyncConverting() && !r->isAsyncConvertingComplete()) return false;
                return true;
            },
            10));
    }
    void step() { step(wm, js); }
    // The store's report of a finished load.
    void finish(const std::shared_ptr<NGImageDescriptor>& d, QImage image) {
        d->setImage(std::move(image));
        data->didLoadImageForImageDescriptor(d);
    }
    void fail(const std::shared_ptr<NGImageDescriptor>& d) {
        d->setDownloadFailedCount(1);
        data->serviceDidFailLoadForImageDescriptor(*fake, d);
        data->didLoadImageForImageDescriptor(d);
    }
    std::shared_ptr<NGImageDescriptor> loadOf(const std::string& parameter, int step, int level) {
        const std::string name = parameter + std::to_string(level) + "_" + std::to_string(step);
        // The latest load of that file.
        for (auto it = fake->loads.rbegin(); it != fake->loads.rend(); ++it)
            if ((*it)->parameter() == parameter && (*it)->filename() == name) return *it;
        return nullptr;
    }
    // The engine gives the missing maps it skips in table order and then the most urgent of
    // the rest: each want here is less urgent than the one before, so that a step is given
    // them in the order they were wanted.
    void want(int type, int level, int timeStep) {
        JetStreamStampMap(js, type, level, timeStep, --wants);
    }
    // More urgent than every want before.
    void wantFirst(int type, int level, int timeStep) {
        JetStreamStampMap(js, type, level, timeStep, ++urgent);
    }
    // The slot record of a map when it is loaded; unlike an acquire, this wants nothing.
    void* peek(int type, int level, int timeStep) const {
        void* record = JetStreamSlotRecord(js, type, level, timeStep);
        return JetStreamRecordLoaded(record) ? record : nullptr;
    }
    // The overlay product "clouds" from the given zoom level to 3.
    static std::shared_ptr<MapParameterDescriptor> overlay(const char* minZoom) {
        auto p = product("clouds");
        auto area = std::make_shared<MapArea>();
        area->setMinZoom(minZoom);
        area->setMaxZoom("3");
        p->setMapArea(area);
        return p;
    }
    std::vector<int> queuedTypes() const {
        std::vector<int> types;
        for (const auto& r : driver->textureMapsToLoad()) types.push_back(r->type());
        return types;
    }

    testsupport::GlContext gl{16, 16};
    _JetStreamGL* js = nullptr;
    _WorldMapGL* wm = nullptr;
    std::unique_ptr<WorldMapStreamingService> driver;
    uint64_t wants = 1000000, urgent = 2000000;
};

}  // namespace

// Before the catalogue the step asks the engines nothing; with neither engine it only keeps
// the connection alive and copies the counts.
TEST_F(StreamingDriverTest, NothingIsAskedBeforeTheCatalogue) {
    step();
    EXPECT_TRUE(driver->textureMapsToLoad().empty());
    EXPECT_TRUE(fake->loads.empty());
    EXPECT_EQ(fake->menuRequests, 1);
    EXPECT_EQ(driver->numWorldMapLODs(), 0);

    catalogue();
    want(4, 0, 0);
    step(nullptr, nullptr);
    EXPECT_TRUE(driver->textureMapsToLoad().empty());
    EXPECT_EQ(driver->numWorldMapLODs(), 7);
    EXPECT_EQ(driver->numHeightLevels(), 4);
    EXPECT_EQ(driver->cloudLowHeightLevelIndex(), 1);
    EXPECT_EQ(driver->cloudMediumHeightLevelIndex(), 2);
    EXPECT_EQ(driver->cloudHighHeightLevelIndex(), 3);
    EXPECT_EQ(driver->GetNumTimeIndicesForDataType(3), 4);
    EXPECT_EQ(driver->GetNumTimeIndicesForDataType(0), 0);
    EXPECT_EQ(driver->GetNumTimeIndicesForDataType(7), 0);
    EXPECT_DOUBLE_EQ(driver->GetDateAtFloatingTimeIndex(1.5, 3), kStart + 16200);
    EXPECT_DOUBLE_EQ(driver->GetPressureInhPaAtFloatingHeightLevelIndex(1.5), 675);
    EXPECT_TRUE(fake->loads.empty());
}

// The two level-0 tiles of the world map are asked for first and handed to it as textures.
TEST_F(StreamingDriverTest, BaseTilesReachTheWorldMap) {
    catalogue();
    step();
    ASSERT_EQ(queuedTypes(), (std::vector<int>{1, 1}));
    ASSERT_EQ(fake->loads.size(), 2u);
    EXPECT_EQ(fake->loads[1]->col(), 1);
    for (auto& d : fake->loads) finish(d, rgba());
    step();  // conversions
    step();  // hand-over
    EXPECT_TRUE(driver->textureMapsToLoad().empty());
    EXPECT_GT(WorldMapGetTileTexture(wm, 0, 0, 0, 0), 0);
    EXPECT_GT(WorldMapGetTileTexture(wm, 0, 1, 0, 0), 0);
    EXPECT_EQ(WorldMapGetTileSize(wm), 8);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Fewer than three requests start new ones, a wind pair may pass the limit by one, and a
// request equal to a queued one is not queued twice.
TEST_F(StreamingDriverTest, QueueLimitAndDuplicates) {
    catalogue();
    for (int t = 0; t < 4; ++t) want(4, 0, t);
    step(nullptr, js);
    EXPECT_EQ(queuedTypes(), (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(driver->textureMapsToLoad()[2]->timeIndex(), 2);  // the fourth waits
    EXPECT_TRUE(driver->startDownload(ImageDownloadData::initGRIBDataType(3, 2, 0)));
    EXPECT_EQ(driver->textureMapsToLoad().size(), 3u);
    const size_t loads = fake->loads.size();
    step(nullptr, js);
    EXPECT_EQ(fake->loads.size(), loads);

    // The pair stands side by side and takes the queue to four.
    fail(fake->loads[0]);
    wantFirst(1, 1, 2);
    step(nullptr, js);
    EXPECT_EQ(queuedTypes(), (std::vector<int>{3, 3}));
    step(nullptr, js);
    EXPECT_EQ(queuedTypes(), (std::vector<int>{3, 3, 4, 5}));
}

// The halves of wind pairs are matched by type, time step and level, whatever their places in
// the queue: with the first half of the later pair failed, that pair's second half (which
// stands right after the earlier pair's second half) is dropped, and the earlier pair reaches
// the engine with u and v in their places.
TEST_F(StreamingDriverTest, WindPairsMatchedByTypeTimeAndLevel) {
    catalogue();
    want(1, 1, 2);
    want(1, 1, 3);
    step(nullptr, js);
    ASSERT_EQ(queuedTypes(), (std::vector<int>{4, 5, 4, 5}));
    EXPECT_EQ(driver->textureMapsToLoad()[0]->timeIndex(), 2);
    EXPECT_EQ(driver->textureMapsToLoad()[3]->timeIndex(), 3);
    auto u2 = loadOf("u", 2, 850), v2 = loadOf("v", 2, 850);
    auto u3 = loadOf("u", 3, 850), v3 = loadOf("v", 3, 850);
    ASSERT_TRUE(u2 && v2 && u3 && v3);
    finish(v2, grey(200));
    finish(v3, grey(210));
    fail(u3);
    step(nullptr, js);
    EXPECT_EQ(queuedTypes(), (std::vector<int>{4, 5, 5}));
    step(nullptr, js);  // v2 waits for its first half; v3 has lost its own
    EXPECT_EQ(queuedTypes(), (std::vector<int>{4, 5}));
    finish(u2, grey(100));
    step(nullptr, js);
    step(nullptr, js);
    EXPECT_TRUE(driver->textureMapsToLoad().empty());

    auto* map = static_cast<JetStreamVectorMap*>(peek(1, 1, 2));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->width, 256);
    EXPECT_EQ(map->uPixels[1], 100);
    EXPECT_EQ(map->vPixels[1], 200);
    EXPECT_EQ(peek(1, 1, 3), nullptr);
}

// A first half whose second half failed is dropped once converted instead of holding its
// queue slot for ever; while the second half waits out its failure, neither is asked for.
TEST_F(StreamingDriverTest, LoneFirstHalfIsDropped) {
    catalogue();
    want(1, 2, 1);
    step(nullptr, js);
    fail(loadOf("v", 1, 500));
    step(nullptr, js);
    EXPECT_EQ(queuedTypes(), (std::vector<int>{4}));
    const size_t loads = fake->loads.size();
    finish(loadOf("u", 1, 500), grey(90));
    step(nullptr, js);
    step(nullptr, js);
    EXPECT_TRUE(driver->textureMapsToLoad().empty());
    EXPECT_EQ(peek(1, 2, 1), nullptr);
    step(nullptr, js);
    EXPECT_TRUE(driver->textureMapsToLoad().empty());
    EXPECT_EQ(fake->loads.size(), loads);
    clock += 10;
    step(nullptr, js);
    EXPECT_EQ(queuedTypes(), (std::vector<int>{4, 5}));
}

// A load that ended without bytes and without a failure frees its slot; a map whose engine is
// gone (being rebuilt) is dropped, not handed to a null engine.
TEST_F(StreamingDriverTest, EndedLoadsAndMissingEnginesFreeTheirSlots) {
    catalogue();
    want(4, 0, 1);
    want(5, 0, 2);
    step(nullptr, js);
    ASSERT_EQ(queuedTypes(), (std::vector<int>{3, 9}));
    data->didLoadImageForImageDescriptor(loadOf("msl", 2, 0));
    finish(loadOf("t", 1, 10), grey(128));
    step(nullptr, nullptr);  // the ended load leaves; the map converts
    const auto types = queuedTypes();
    EXPECT_EQ(std::count(types.begin(), types.end(), 9), 0);
    step(nullptr, nullptr);
    EXPECT_TRUE(driver->textureMapsToLoad().empty());
    EXPECT_EQ(peek(4, 0, 1), nullptr);

    // With the engine the same map arrives.
    step(nullptr, js);
    finish(loadOf("t", 1, 10), grey(128));
    step(nullptr, js);
    step(nullptr, js);
    auto* map = static_cast<JetStreamByteMap*>(peek(4, 0, 1));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->pixels[5], 128);
}

// A file that does not convert is dropped and not loaded again within 10 s, so that a broken
// file in the cache is not read in every step.
TEST_F(StreamingDriverTest, ConversionFailureBacksOff) {
    catalogue();
    want(4, 0, 0);
    step(nullptr, js);
    finish(loadOf("t", 0, 10), rgba());  // a colour image where a grey field belongs
    step(nullptr, js);
    step(nullptr, js);
    EXPECT_TRUE(driver->textureMapsToLoad().empty());
    // The service answered: a file that does not convert is no connection issue.
    EXPECT_FALSE(data->hasConnectionIssues());
    const size_t loads = fake->loads.size();
    step(nullptr, js);
    EXPECT_EQ(fake->loads.size(), loads);
    clock += 10;
    step(nullptr, js);
    EXPECT_EQ(fake->loads.size(), loads + 1);
}

// A base-map tile whose bytes do not convert (a damaged picture) has lost its type by the next
// step, whose requests come before the hand-over that drops it: its file is not loaded a second
// time then, and after the hand-over it waits 10 s like a failed load.
TEST_F(StreamingDriverTest, BaseTileThatDoesNotConvertIsNotLoadedTwice) {
    catalogue();
    step();
    ASSERT_EQ(queuedTypes(), (std::vector<int>{1, 1}));
    auto broken = fake->loads[0];
    broken->setImageData(std::vector<uint8_t>{' ', 'H', 'V', 'G'});
    data->didLoadImageForImageDescriptor(broken);
    finish(fake->loads[1], rgba());
    // Both convert and the broken one fails; when the conversions end after a step's requests
    // (as they mostly do), its tile is asked for again before the hand-over drops it.
    for (int i = 0; i < 4 && !driver->textureMapsToLoad().empty(); ++i) {
        step();
        EXPECT_EQ(fake->loads.size(), 2u) << "step " << i;
    }
    EXPECT_TRUE(driver->textureMapsToLoad().empty());
    EXPECT_GT(WorldMapGetTileTexture(wm, 0, 1, 0, 0), 0);
    step();
    EXPECT_EQ(fake->loads.size(), 2u);
    clock += 10;
    step();
    ASSERT_EQ(fake->loads.size(), 3u);
    EXPECT_EQ(fake->loads[2]->col(), 0);
}

// Overlay tiles: none is asked for while the products have no time stamps; tiles in flight
// when the step changes never reach the world map, their textures are freed, and the tiles of
// the new step are asked for at once.
TEST_F(StreamingDriverTest, OverlayTilesTakenBack) {
    std::shared_ptr<TextureUploader> uploader = createSharedEGLTextureUploader();
    ASSERT_TRUE(uploader);
    driver = std::make_unique<WorldMapStreamingService>(uploader, data);
    catalogue();
    auto clouds = overlay("0");
    EXPECT_TRUE(driver->setMapEngineDataTypes(std::vector{clouds}));
    WorldMapSetMapEngineDataEnabled(wm, 1);
    step();
    EXPECT_EQ(queuedTypes(), (std::vector<int>{1, 1}));  // base tiles only
    for (auto& d : fake->loads) finish(d, rgba());
    step();
    step();
    ASSERT_TRUE(driver->textureMapsToLoad().empty());

    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(2, kStart, kStart),
                                                               "clouds");
    step();
    ASSERT_EQ(queuedTypes(), (std::vector<int>{2, 2}));
    // Converted (textures made) before the step changes: as the background would between
    // two steps, but here for certain.
    for (auto& r : driver->textureMapsToLoad()) {
        finish(r->imageDesc(), rgba());
        r->setIsAsyncConverting(true);
        driver->convert(*r);
    }
    std::vector<GLuint> textures;
    for (auto& r : driver->textureMapsToLoad())
        if (r->numImages() > 0) textures.push_back(r->images()[0].texture);
    ASSERT_EQ(textures.size(), 2u);
    for (GLuint t : textures) EXPECT_TRUE(glIsTexture(t));
    driver->setCurrentMapEngineTimeIndex(1);
    step();  // one new tile fits beside the two taken back, which then leave
    EXPECT_EQ(queuedTypes(), (std::vector<int>{2}));
    EXPECT_EQ(WorldMapGetTileTexture(wm, 0, 0, 0, WorldMapQueryOverlay), 0);
    for (GLuint t : textures) EXPECT_FALSE(glIsTexture(t));
    step();
    ASSERT_EQ(queuedTypes(), (std::vector<int>{2, 2}));
    for (auto& r : driver->textureMapsToLoad())
        EXPECT_EQ(r->imageDesc()->dtg(), date(kStart + 10800));
    EXPECT_FALSE(data->hasConnectionIssues());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A tile the overlay product does not cover is closed in the world map at once.
TEST_F(StreamingDriverTest, OverlayTileOutsideTheProductIsClosed) {
    catalogue();
    EXPECT_TRUE(driver->setMapEngineDataTypes(std::vector{overlay("2")}));
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(2, kStart, kStart),
                                                               "clouds");
    WorldMapSetMapEngineDataEnabled(wm, 1);
    step();
    EXPECT_EQ(queuedTypes(), (std::vector<int>{1, 1}));
    EXPECT_EQ(WorldMapGetTileTexture(wm, 0, 0, 0, WorldMapQueryOverlay), -1);
    EXPECT_EQ(WorldMapGetTileTexture(wm, 0, 1, 0, WorldMapQueryOverlay), -1);
}

// The cloud layers, the thunderstorms and the cloud simulation of a step come in one container
// of the catalogue's one cloud level: a wish for any of them, at any of the engine's cloud
// levels, loads that step's container once.
TEST_F(StreamingDriverTest, CloudWishesLoadTheirStepsContainer) {
    const std::vector<std::string> levels = {"10", "850", "500", "300"};
    loadCatalogues({product("u", levels), product("v", levels), product("cloudsimc", {"0"})});
    want(8, 0, 2);  // thunderstorms
    want(3, 2, 2);  // the medium cloud layer of the same step
    want(3, 1, 1);  // the low cloud layer
    want(6, 3, 0);  // the high cloud simulation
    step(nullptr, js);
    EXPECT_EQ(queuedTypes(), (std::vector<int>{12, 12, 12}));
    std::vector<int> steps;
    for (const auto& r : driver->textureMapsToLoad()) {
        steps.push_back(r->timeIndex());
        EXPECT_EQ(r->heightLevelIndex(), 0);
    }
    EXPECT_EQ(steps, (std::vector<int>{2, 1, 0}));
    ASSERT_EQ(fake->loads.size(), 3u);
    for (int t = 0; t < 3; ++t) EXPECT_TRUE(loadOf("cloudsimc", t, 0)) << "step " << t;
}

// A cloud-simulation container fills the low, medium and high levels by its entries' pressure
// levels (any other level is the low one), and hands a v entry over with the u entry after
// it, never with an entry of another size or kind.
TEST_F(StreamingDriverTest, CloudSimulationLevels) {
    catalogue();
    step(nullptr, nullptr);  // the cloud level indices
    const struct {
        int32_t type, level;
        uint8_t value;
        int w;
    } entries[] = {{12, 850, 11, 64}, {12, 500, 12, 64}, {12, 300, 13, 64}, {8, 700, 14, 64},
                   {5, 500, 15, 64},  {4, 500, 16, 64},  {5, 300, 17, 64},  {4, 300, 18, 32},
                   {11, 0, 19, 64},   {9, 850, 20, 64}};
    for (int level = 0; level < 4; ++level) {
        want(6, level, 1);
        want(3, level, 1);
        want(1, level, 1);
    }
    want(8, 0, 1);
    auto request = ImageDownloadData::initGRIBDataType(12, 1, 3);
    ImageDataMipmapped* records = request->createNumImages(10);
    for (int i = 0; i < 10; ++i) {
        records[i].type = entries[i].type;
        records[i].level = entries[i].level;
        records[i].width = entries[i].w;
        records[i].height = entries[i].w / 2;
        records[i].numMipmaps = 1;
        records[i].mipmaps = static_cast<uint8_t**>(std::calloc(1, sizeof(uint8_t*)));
        records[i].mipmaps[0] = static_cast<uint8_t*>(std::malloc(size_t(entries[i].w) * 32));
        std::memset(records[i].mipmaps[0], entries[i].value, size_t(entries[i].w) * 32);
    }
    driver->ApplyCloudSimData(*request, js);
    auto sim = [&](int level) {
        auto* m = static_cast<JetStreamCloudSimMap*>(peek(6, level, 1));
        return m && m->loaded ? m->levels[0].pixels[0] : -1;
    };
    EXPECT_EQ(sim(1), 11);
    EXPECT_EQ(sim(2), 12);
    EXPECT_EQ(sim(3), 13);
    auto* layer = static_cast<JetStreamMipMap*>(peek(3, 1, 1));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->levels[0].pixels[0], 14);  // 700 hPa goes to the low level
    auto* wind = static_cast<JetStreamVectorMap*>(peek(1, 2, 1));
    ASSERT_TRUE(wind);
    EXPECT_EQ(wind->uPixels[1], 16);
    EXPECT_EQ(wind->vPixels[1], 15);
    EXPECT_EQ(peek(1, 3, 1), nullptr);  // its u entry is of another size
    auto* tsp = static_cast<JetStreamByteMap*>(peek(8, 0, 1));
    ASSERT_TRUE(tsp);
    EXPECT_EQ(tsp->pixels[0], 19);
}

namespace {

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Every kind of data map reaches the engine slot of its type, at its own time step: pressure
// and precipitation (16-bit fields from the service), the six monthly climate maps and the
// wind detail (from the bundle), whose bounds go to the engine in west, south, east, north
// order before its data.
TEST_F(StreamingDriverTest, EveryKindOfMapReachesItsSlot) {
    platform::paths::setResourcesDirectory(std::string(NUBI_SOURCE_DIR) + "/resources");
    const std::vector<std::string> levels = {"10", "850", "500", "300"};
    loadCatalogues({product("t", levels), product("u", levels), product("v", levels),
                    product("msl", {"0"}), product("preca", {"0"})});
    ASSERT_TRUE(data->isGRIBServiceInfoLoaded());
    const struct {
        int slot, timeStep;
    } wanted[] = {{5, 1}, {7, 2}, {9, 3}, {10, 4}, {11, 5}, {12, 6}, {13, 7}, {14, 11}, {2, 3}};
    for (const auto& w : wanted) want(w.slot, 0, w.timeStep);
    const auto pressure =
        fileBytes(std::string(NUBI_SOURCE_DIR) + "/tests/fixtures/jp2/grey16.jp2");
    const auto precipitation =
        fileBytes(std::string(NUBI_SOURCE_DIR) + "/tests/fixtures/hvg/preca.hvg");
    auto allLoaded = [&] {
        for (const auto& w : wanted)
            if (!peek(w.slot, 0, w.timeStep)) return false;
        return true;
    };
    // Steps until every map is in; the bound only guards against a hang (the bundle's maps
    // load in the background).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!allLoaded() && std::chrono::steady_clock::now() < end) {
        step(nullptr, js);
        for (const auto& d : fake->loads)
            if (!d->hasResult()) {
                d->setImageData(d->parameter() == "msl" ? pressure : precipitation);
                data->didLoadImageForImageDescriptor(d);
            }
        platform::runMainLoopFor(0.005);  // the bundle loads
    }
    for (const auto& w : wanted) EXPECT_TRUE(peek(w.slot, 0, w.timeStep)) << w.slot;
    EXPECT_EQ(loadOf("msl", 1, 0)->dtg(), date(kStart + 10800));
    EXPECT_EQ(loadOf("preca", 2, 0)->dtg(), date(kStart + 2 * 10800));

    auto* word = static_cast<JetStreamWordMap*>(peek(5, 0, 1));
    ASSERT_TRUE(word);
    const jp2test::Pnm reference = jp2test::readPnm(jp2test::fixture("jp2/grey16.pgm"));
    EXPECT_EQ(std::memcmp(word->pixels, reference.samples.data(), 64), 0);
    auto* rain = static_cast<JetStreamWordMap*>(peek(7, 0, 2));
    ASSERT_TRUE(rain);
    EXPECT_EQ(rain->width, 256);
    // Each climate map is the month's file of its own kind.
    for (int slot = 9; slot <= 14; ++slot) {
        const int month = slot == 14 ? 11 : slot - 6;
        const char* ids[] = {"sst", "tmin", "tmax", "prec_days", "prec_amount", "mds"};
        char name[64];
        std::snprintf(name, sizeof name, "/resources/climate/%s/%s_%02d.jp2", ids[slot - 9],
                      ids[slot - 9], month + 1);
        const QImage file = decodeStreamedImageFile(std::string(NUBI_SOURCE_DIR) + name);
        ASSERT_FALSE(file.isNull()) << name;
        // Rows are stored from the south: compare the first stored row with the file's last.
        const uint8_t* stored = nullptr;
        if (slot <= 11) {
            auto* m = static_cast<JetStreamByteMap*>(peek(slot, 0, month));
            ASSERT_TRUE(m);
            stored = m->pixels;
        } else {
            auto* m = static_cast<JetStreamClimateMap*>(peek(slot, 0, month));
            ASSERT_TRUE(m);
            stored = m->pixels;
        }
        const uchar* lastRow = file.constScanLine(file.height() - 1);
        const uchar* firstRow = file.constScanLine(0);
        EXPECT_TRUE(std::memcmp(stored, lastRow, 16) == 0 || std::memcmp(stored, firstRow, 16) == 0)
            << name;
    }
    // The detail area is the GRIB file's own.
    const auto grib =
        fileBytes(std::string(NUBI_SOURCE_DIR) + "/resources/wrf/wind/20130808_1200_3_10u.grb");
    GRIBMessage<uint8_t> message{};
    ASSERT_EQ(ReadGRIBMessage(grib.data(), grib.size(), &message, 1.0, 127.5, 0.0, 255.0), 0);
    std::free(message.data);
    EXPECT_FLOAT_EQ(js->detailWest, message.Lo1);
    EXPECT_FLOAT_EQ(js->detailSouth, message.La1);
    EXPECT_FLOAT_EQ(js->detailEast, message.Lo2);
    EXPECT_FLOAT_EQ(js->detailNorth, message.La2);
    EXPECT_LT(js->detailWest, js->detailEast);
    EXPECT_LT(js->detailSouth, js->detailNorth);
    platform::paths::setResourcesDirectory("");
}

// The Mercator tile service is off by default. When attached, the world map gets three more
// levels, base tiles of those levels come from it (never from the catalogue), and a tile that
// failed waits out the back-off like any other load.
TEST_F(StreamingDriverTest, MercatorTilesBeyondTheCatalogueLevels) {
    catalogue();
    EXPECT_FALSE(driver->worldMapMercatorService());
    step(nullptr, nullptr);
    EXPECT_EQ(driver->numWorldMapLODs(), 7);

    testsupport::HttpServer server;
    QImage tile(256, 256, QImage::Format_RGB888);
    tile.fill(QColor(20, 90, 160));
    QByteArray png;
    QBuffer buffer(&png);
    tile.save(&buffer, "PNG");
    server.on("/m", testsupport::HttpServerReply(404));
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 4; ++y)
            server.on("/m/9/" + std::to_string(x) + "/" + std::to_string(y) + ".png",
                      testsupport::HttpServerReply(200, png.toStdString(), "image/png"));
    driver->setWorldMapMercatorService(
        std::make_shared<WorldMapMercatorService>(server.url("/m/{z}/{x}/{y}.png")));
    step(nullptr, nullptr);
    EXPECT_EQ(driver->numWorldMapLODs(), 10);

    const size_t loads = fake->loads.size();
    EXPECT_TRUE(driver->startDownload(ImageDownloadData::initWithLevel(7, 0, 0)));
    ASSERT_EQ(driver->textureMapsToLoad().size(), 1u);
    const auto descriptor = driver->textureMapsToLoad()[0]->imageDesc();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !descriptor->isLoading(); }, 10));
    EXPECT_TRUE(descriptor->hasImage());
    EXPECT_EQ(descriptor->image().width(), 512);
    const MercatorTileRange range = MercatorTileRangeForTile({}, 0, 0, 7);
    EXPECT_EQ(range.zoom, 9);
    EXPECT_EQ(server.totalRequestCount(), range.columns() * range.rows());
    EXPECT_EQ(fake->loads.size(), loads);  // nothing went to the catalogue's store
    EXPECT_TRUE(driver->startDownload(ImageDownloadData::initWithLevel(6, 0, 0)));
    EXPECT_EQ(fake->loads.size(), loads + 1);

    // A tile without its Mercator tiles fails, and is not asked for within the back-off.
    EXPECT_TRUE(driver->startDownload(ImageDownloadData::initWithLevel(7, 3, 1)));
    step(nullptr, nullptr);
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            step(nullptr, nullptr);
            for (const auto& r : driver->textureMapsToLoad())
                if (r->level() == 7 && r->x() == 3) return false;
            return true;
        },
        10));
    const int requests = server.totalRequestCount();
    EXPECT_TRUE(driver->startDownload(ImageDownloadData::initWithLevel(7, 3, 1)));
    for (const auto& r : driver->textureMapsToLoad()) EXPECT_FALSE(r->level() == 7 && r->x() == 3);
    EXPECT_TRUE(data->hasConnectionIssues());
    clock += 10;
    step(nullptr, nullptr);
    EXPECT_TRUE(driver->startDownload(ImageDownloadData::initWithLevel(7, 3, 1)));
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return server.totalRequestCount() > requests; }, 10));
}

// A new run of the service: the engine keeps the maps it has, so those handed over from files
// the new lists no longer name are loaded again from the new files, wind as a pair, and
// replace them in their slots; maps whose files stay are not loaded again, nor is a map loaded
// again once replaced. A map that cannot be loaded again keeps its slot after three tries.
TEST_F(StreamingDriverTest, MapsOfANewRunReplaceTheHandedOverOnes) {
    catalogue();
    want(4, 0, 1);
    want(4, 1, 1);
    want(1, 1, 2);
    step(nullptr, js);
    ASSERT_EQ(queuedTypes(), (std::vector<int>{3, 3, 4, 5}));
    finish(loadOf("t", 1, 10), grey(100));
    finish(loadOf("t", 1, 850), grey(110));
    finish(loadOf("u", 2, 850), grey(101));
    finish(loadOf("v", 2, 850), grey(102));
    step(nullptr, js);
    step(nullptr, js);
    ASSERT_TRUE(driver->textureMapsToLoad().empty());
    ASSERT_TRUE(peek(4, 0, 1));
    ASSERT_TRUE(peek(4, 1, 1));
    ASSERT_TRUE(peek(1, 1, 2));
    const size_t loads = fake->loads.size();

    // New lists for the temperature at level 10 and both wind components at 850; the
    // temperature at 850 keeps its list.
    const double run = kStart + 3600;
    for (const char* key : {"t10", "u850", "v850"})
        data->serviceDidFinishProductionDownloadWithDictsParameter(
            *fake, files(4, run, run, std::string(key) + "_"), key);
    step(nullptr, js);
    // In the order the maps were handed over, which the decoding threads decide.
    std::vector<int> types = queuedTypes();
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int>{3, 4, 5}));
    ASSERT_EQ(fake->loads.size(), loads + 3);
    for (size_t i = loads; i < fake->loads.size(); ++i) {
        const bool temperature = fake->loads[i]->parameter() == "t";
        EXPECT_EQ(fake->loads[i]->dtg(), date(run + (temperature ? 1 : 2) * 10800.0))
            << fake->loads[i]->parameter();
    }
    finish(loadOf("t", 1, 10), grey(150));
    finish(loadOf("u", 2, 850), grey(151));
    finish(loadOf("v", 2, 850), grey(152));
    step(nullptr, js);
    step(nullptr, js);
    step(nullptr, js);
    EXPECT_TRUE(driver->textureMapsToLoad().empty());
    EXPECT_EQ(static_cast<JetStreamByteMap*>(peek(4, 0, 1))->pixels[3], 150);
    EXPECT_EQ(static_cast<JetStreamByteMap*>(peek(4, 1, 1))->pixels[3], 110);
    auto* wind = static_cast<JetStreamVectorMap*>(peek(1, 1, 2));
    ASSERT_TRUE(wind);
    EXPECT_EQ(wind->uPixels[3], 151);
    EXPECT_EQ(wind->vPixels[3], 152);
    step(nullptr, js);
    EXPECT_EQ(fake->loads.size(), loads + 3);

    // Another run whose file keeps failing: tried three times, then the old map stays.
    const double later = run + 3600;
    data->serviceDidFinishProductionDownloadWithDictsParameter(
        *fake, files(4, later, later, "t10_"), "t10");
    for (int attempt = 0; attempt < 5; ++attempt) {
        step(nullptr, js);
        const auto d = loadOf("t", 1, 10);
        if (d && d->dtg() == date(later + 10800) && !d->downloadFailedCount()) fail(d);
        step(nullptr, js);
        clock += 10;
    }
    EXPECT_EQ(fake->loads.size(), loads + 6);
    EXPECT_EQ(static_cast<JetStreamByteMap*>(peek(4, 0, 1))->pixels[3], 150);
}

namespace {

// The temperature layer shown at a height and time, bound as a frame binds it, and what the
// driver then says of the maps it lacks.
WeatherDataState shownTemperature(_JetStreamGL* js, WorldMapStreamingService& driver, float height,
                                  float time) {
    js->settings = JetStreamLayerSettings{};
    js->settings.temperature = 1;
    js->settings.temperatureAtHeightLevel = 1;
    js->temperatureActive = 1;
    js->preloadMask = 0;
    JetStreamBindMaps(js, height, time);
    return driver.stateOfMissingWeatherData(js);
}

// Only the temperature shown at a height and time, or only the wind, bound as a frame binds it.
void showTemperatureAlone(_JetStreamGL* js, WorldMapStreamingService& driver, float height,
                          float time) {
    js->particlesActive = js->windOrCloudsActive = 0;
    shownTemperature(js, driver, height, time);
}
void showWindAlone(_JetStreamGL* js, int height, int time) {
    js->settings = JetStreamLayerSettings{};
    js->settings.wind = 1;
    js->particlesActive = js->windOrCloudsActive = 1;
    JetStreamBindMaps(js, float(height), float(time));
}

// The loads among `loads` that were closed.
template <class Loads>
std::set<NGImageDescriptor*> closedLoads(const Loads& loads) {
    std::set<NGImageDescriptor*> closed;
    for (const auto& load : loads)
        if (load->isLoadCancelled()) closed.insert(load.get());
    return closed;
}

}  // namespace

// The shown layer's missing maps are on their way while they are asked for and unanswered,
// however long (a slow answer); missing once their load failed or their bytes did not
// convert, while they wait out the pause before they are asked again; on their way again once
// asked again; there once handed over.
TEST_F(StreamingDriverTest, ShownMapsAreLoadingWhileAskedAndMissingWhileTheirLoadFailed) {
    using State = WeatherDataState;
    EXPECT_EQ(shownTemperature(js, *driver, 1, 1), State::Loading);  // no catalogue yet
    catalogue();
    step(nullptr, js);
    ASSERT_TRUE(loadOf("t", 1, 850));
    for (int i = 0; i < 12; ++i) {
        clock += 10;
        step(nullptr, js);
        ASSERT_EQ(shownTemperature(js, *driver, 1, 1), State::Loading) << i;
    }
    finish(loadOf("t", 1, 850), grey(128));
    step(nullptr, js);
    step(nullptr, js);
    EXPECT_EQ(shownTemperature(js, *driver, 1, 1), State::Available);

    const struct {
        const char* name;
        std::function<void(const std::shared_ptr<NGImageDescriptor>&)> end;
    } endings[] = {{"an error answer", [this](const auto& d) { fail(d); }},
                   {"bytes that do not convert", [this](const auto& d) { finish(d, rgba()); }}};
    int timeStep = 2;
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        EXPECT_EQ(shownTemperature(js, *driver, 1, float(timeStep)), State::Loading);
        step(nullptr, js);
        const auto first = loadOf("t", timeStep, 850);
        ASSERT_TRUE(first);
        ending.end(first);
        step(nullptr, js);
        step(nullptr, js);
        EXPECT_EQ(shownTemperature(js, *driver, 1, float(timeStep)), State::Missing);
        clock += 9;  // the pause, longer than the wait of a map about to be asked
        step(nullptr, js);
        EXPECT_EQ(loadOf("t", timeStep, 850), first);
        EXPECT_EQ(shownTemperature(js, *driver, 1, float(timeStep)), State::Missing);
        // Asked for again after the pause: on its way; the same ending makes it missing again.
        clock += 1;
        step(nullptr, js);
        const auto retry = loadOf("t", timeStep, 850);
        ASSERT_NE(retry, first);
        EXPECT_EQ(shownTemperature(js, *driver, 1, float(timeStep)), State::Loading);
        ending.end(retry);
        step(nullptr, js);
        step(nullptr, js);
        EXPECT_EQ(shownTemperature(js, *driver, 1, float(timeStep)), State::Missing);
        clock += 10;
        step(nullptr, js);
        const auto last = loadOf("t", timeStep, 850);
        ASSERT_NE(last, retry);
        EXPECT_EQ(shownTemperature(js, *driver, 1, float(timeStep)), State::Loading);
        finish(last, grey(100));
        step(nullptr, js);
        step(nullptr, js);
        EXPECT_EQ(shownTemperature(js, *driver, 1, float(timeStep)), State::Available);
        ++timeStep;
    }

    // A point query's preload that lacks its map is no shown layer's.
    js->settings = JetStreamLayerSettings{};
    js->temperatureActive = 0;
    js->preloadMask = 8;  // pressure
    JetStreamBindMaps(js, 0, 0);
    EXPECT_EQ(JetStreamHasData(js), 0);
    EXPECT_EQ(driver->stateOfMissingWeatherData(js), State::Available);
}

// Every level's time-step list fails (an error page, or no answer) while the data catalogue and
// the storm feed it names come: the weather of the shown time is missing, not loading, for as
// long as no list comes, with or without the weather-layer engine (which is made only once a
// field has time steps). Each list is asked again 10 s after its own failure; neither the data
// catalogue nor the storm feed is asked again with them, and the storms held stay. Once one list
// comes, its field's maps are on their way.
TEST_F(StreamingDriverTest, EveryListFailingIsMissingWeatherUntilOneComes) {
    testsupport::HttpServer server;
    server.on("/tc.xml", testsupport::HttpServerReply(200, "<storms/>"));
    auto storms = product("tc");
    storms->setBaseURL(server.url("/"));
    storms->setPattern("tc.xml");
    const MapMenu menu =
        gribMenu({product("t", {"850", "500"}), product("msl", {"0"}), std::move(storms)});
    const struct {
        const char* name;
        platform::Error error;
    } failures[] = {
        {"an error page", {platform::kXMLParserErrorDomain, 5, "not XML"}},
        {"no answer", {platform::kURLErrorDomain, platform::URLErrorTimedOut, "timed out"}},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        data = WorldMapDataService::create(
            fake, [this] { return clock; }, "http://weather.test");
        driver = std::make_unique<WorldMapStreamingService>(nullptr, data);
        server.resetCounts();
        fake->productionRequests.clear();
        const int menus = fake->gribMenuRequests + 1;
        // A catalogue request is answered at once, as the client's fresh copy answers it.
        auto update = [&] {
            const int before = fake->gribMenuRequests;
            step(nullptr, js);
            if (fake->gribMenuRequests > before)
                data->serviceDidFinishGribMenuDownloadWithResult(*fake, menu);
        };
        data->checkConnectionHealth();
        data->serviceDidFinishDownloadWithResult(*fake, {});
        update();
        ASSERT_EQ(fake->gribMenuRequests, menus);
        ASSERT_EQ(fake->productionRequests.size(), 3u);
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return data->tropicalStormData().has_value(); }, 5));
        const uint64_t held = data->tropicalStormDataRevision();
        // The lists fail one second apart.
        const double failed = clock;
        for (const char* list : {"t850", "t500", "msl0"}) {
            data->serviceDidFailGribProductionDownloadWithErrorParameter(*fake, failure.error,
                                                                         list);
            clock += 1;
        }
        update();
        EXPECT_EQ(driver->stateOfMissingWeatherData(nullptr), WeatherDataState::Missing);
        EXPECT_EQ(shownTemperature(js, *driver, 0, 1), WeatherDataState::Missing);
        EXPECT_EQ(driver->GetNumTimeIndicesForDataType(3), 0);

        // Three rounds of retries, each list 10 s after its own failure, failing again.
        for (int round = 1; round <= 3; ++round) {
            const double start = failed + 10.0 * round;
            const struct {
                const char* key;
                std::pair<std::string, int32_t> asked;
            } lists[] = {{"t850", {"t", 850}}, {"t500", {"t", 500}}, {"msl0", {"msl", 0}}};
            for (size_t i = 0; i < 3; ++i) {
                SCOPED_TRACE(std::string(lists[i].key) + " round " + std::to_string(round));
                clock = start + double(i) - 0.1;
                update();
                EXPECT_EQ(fake->productionRequests.size(), 3u * round + i);
                clock = start + double(i);
                update();
                update();  // once until its answer
                ASSERT_EQ(fake->productionRequests.size(), 3u * round + i + 1);
                EXPECT_EQ(fake->productionRequests.back(), lists[i].asked);
                data->serviceDidFailGribProductionDownloadWithErrorParameter(*fake, failure.error,
                                                                             lists[i].key);
                update();
                EXPECT_EQ(driver->stateOfMissingWeatherData(nullptr), WeatherDataState::Missing);
                EXPECT_EQ(shownTemperature(js, *driver, 0, 1), WeatherDataState::Missing);
            }
        }
        platform::runMainLoopFor(0.2);  // a storm feed request would have been sent by now
        EXPECT_EQ(fake->gribMenuRequests, menus);
        EXPECT_EQ(server.requestCount("/tc.xml"), 1);
        EXPECT_TRUE(data->tropicalStormData());
        EXPECT_EQ(data->tropicalStormDataRevision(), held);

        // The temperature's list at 850 hPa comes: its maps are asked for.
        data->serviceDidFinishProductionDownloadWithDictsParameter(
            *fake, files(4, kStart, kStart, "t850_"), "t850");
        EXPECT_EQ(driver->stateOfMissingWeatherData(nullptr), WeatherDataState::Loading);
        EXPECT_EQ(driver->GetNumTimeIndicesForDataType(3), 4);
        EXPECT_EQ(shownTemperature(js, *driver, 0, 1), WeatherDataState::Loading);
        update();
        EXPECT_TRUE(loadOf("t", 1, 850));
        EXPECT_EQ(shownTemperature(js, *driver, 0, 1), WeatherDataState::Loading);
    }
}

// The slider leaves a time whose temperature loads are open: the shown map of the new time is
// asked for at once, whether they were just asked (they would take the three places) or hang
// (they would stall the field), and it is loading, however long it takes, never missing.
TEST_F(StreamingDriverTest, AShownMapIsAskedAtOnceWhileTheLoadsOfTheTimeLeftHang) {
    using State = WeatherDataState;
    catalogue();
    shownTemperature(js, *driver, 1, 0.5f);
    step(nullptr, js);
    ASSERT_TRUE(loadOf("t", 0, 850) && loadOf("t", 1, 850) && loadOf("t", 2, 850));
    clock += 0.25;
    EXPECT_EQ(shownTemperature(js, *driver, 1, 3), State::Loading);
    step(nullptr, js);
    EXPECT_TRUE(loadOf("t", 3, 850));

    clock += WorldMapStreamingService::kStalledLoadSeconds;
    shownTemperature(js, *driver, 0, 0.5f);
    step(nullptr, js);
    ASSERT_TRUE(loadOf("t", 0, 10) && loadOf("t", 1, 10) && loadOf("t", 2, 10));
    clock += WorldMapStreamingService::kStalledLoadSeconds;
    step(nullptr, js);
    const size_t loads = fake->loads.size();
    EXPECT_EQ(shownTemperature(js, *driver, 0, 3), State::Loading);
    step(nullptr, js);
    ASSERT_EQ(fake->loads.size(), loads + 1);
    EXPECT_TRUE(loadOf("t", 3, 10));
    for (int i = 0; i < 40; ++i) {
        clock += 1;
        step(nullptr, js);
        ASSERT_EQ(shownTemperature(js, *driver, 0, 3), State::Loading) << i;
    }
    finish(loadOf("t", 3, 10), grey(128));
    step(nullptr, js);
    step(nullptr, js);
    EXPECT_EQ(shownTemperature(js, *driver, 0, 3), State::Available);
}

// A time the service's lists do not cover at the shown height is missing at once: nothing
// will come for it, and nothing is asked for.
TEST_F(StreamingDriverTest, AStepTheListsDoNotCoverIsMissing) {
    const std::vector<std::string> levels = {"10", "850", "500", "300"};
    loadCatalogues({product("t", levels)}, 2);
    ASSERT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeT), 2);
    EXPECT_EQ(shownTemperature(js, *driver, 1, 1), WeatherDataState::Loading);
    EXPECT_EQ(shownTemperature(js, *driver, 1, 3), WeatherDataState::Missing);
    step(nullptr, js);
    EXPECT_EQ(loadOf("t", 3, 850), nullptr);
}

namespace {

// A layer of the globe as the frame's binding sees it: its switches and the activity the
// engine's resize step derives from them.
struct ShownLayer {
    const char* name;
    void (*show)(_JetStreamGL* js);
};

const ShownLayer kShownLayers[] = {
    {"wind",
     [](_JetStreamGL* js) {
         js->settings.wind = 1;
         js->particlesActive = js->windOrCloudsActive = 1;
     }},
    {"wind coloured by temperature",
     [](_JetStreamGL* js) {
         js->settings.wind = js->settings.windTemperature = 1;
         js->particlesActive = js->windOrCloudsActive = 1;
     }},
    {"temperature",
     [](_JetStreamGL* js) {
         js->settings.temperature = 1;
         js->temperatureActive = 1;
     }},
    {"pressure", [](_JetStreamGL* js) { js->settings.isobar = 1; }},
    {"precipitation", [](_JetStreamGL* js) { js->settings.precipitation = 1; }},
    {"clouds",
     [](_JetStreamGL* js) {
         js->settings.cloud = js->settings.cloudLow = js->settings.cloudMedium = 1;
         js->settings.cloudHigh = js->settings.thunderstorm = 1;
         js->cloudsActive = js->windOrCloudsActive = 1;
     }},
};

}  // namespace

// Every map the shown layer needs for the shown time and the step after it is asked for and
// arrives, for every layer and height, at every time of the forecast: its first step, its
// first, a middle and its last interval, and its very end. The engine counts each type's
// steps as the globe does (its own field's), and also as every type with the largest count
// (the bundle's wind detail has more steps than the service's fields): then, near the end,
// the engine wants a step after the field's last, which nothing brings and which must not
// keep the shown maps from being asked.
TEST_F(StreamingDriverTest, EveryNeededMapArrivesAtEveryTimeAndHeight) {
    const std::vector<std::string> levels = {"10", "850", "500", "300"};
    const int fieldSteps = 9;
    loadCatalogues({product("t", levels), product("u", levels), product("v", levels),
                    product("msl", {"0"}), product("preca", {"0"}), product("cloudsimc", {"0"})},
                   fieldSteps);
    step(nullptr, nullptr);  // the level counts
    int largest = 0;
    for (int type = 1; type <= 6; ++type)
        largest = std::max(largest, driver->GetNumTimeIndicesForDataType(type));
    ASSERT_GT(largest, fieldSteps);
    const std::string source = NUBI_SOURCE_DIR;
    const auto pressure = fileBytes(source + "/tests/fixtures/jp2/grey16.jp2");
    const auto precipitation = fileBytes(source + "/tests/fixtures/hvg/preca.hvg");
    const auto clouds =
        fileBytes(source + "/tools/standin/sample/grib/cloudsimc/0/cloudsimc_0_000.hvg");
    ASSERT_FALSE(pressure.empty() || precipitation.empty() || clouds.empty());
    // The service answers every load at once.
    auto answer = [&] {
        for (const auto& d : fake->loads) {
            if (d->hasResult() || d->downloadFailedCount() > 0) continue;
            if (d->parameter() == "msl")
                d->setImageData(pressure);
            else if (d->parameter() == "preca")
                d->setImageData(precipitation);
            else if (d->parameter() == "cloudsimc")
                d->setImageData(clouds);
            else
                d->setImage(grey(120));
            data->didLoadImageForImageDescriptor(d);
        }
    };
    // The streamed data type that fills each forecast slot type.
    const int streamedTypeOfSlot[9] = {0, 1, 2, 5, 3, 6, 5, 4, 5};
    auto descriptor = [&](bool ownSteps) {
        JetStreamDescriptor d{};
        for (int type = 1; type < kJetStreamNumDataMapTypes; ++type) {
            d.numTimeSteps[type] =
                type > 8   ? 12
                : ownSteps ? driver->GetNumTimeIndicesForDataType(streamedTypeOfSlot[type])
                           : largest;
            const bool leveled = type == 1 || type == 3 || type == 4 || type == 6;
            d.numLevels[type] = leveled ? driver->numHeightLevels() : 1;
        }
        d.maxNumDataMapsInMemory = 2 * 4 * largest;
        d.cloudLevelIndex[0] = driver->cloudLowHeightLevelIndex();
        d.cloudLevelIndex[1] = driver->cloudMediumHeightLevelIndex();
        d.cloudLevelIndex[2] = driver->cloudHighHeightLevelIndex();
        d.numCloudParticlesMax = 64;
        return d;
    };

    const float last = float(fieldSteps - 1);
    for (const bool ownSteps : {true, false})
        for (const ShownLayer& layer : kShownLayers)
            for (const float time : {0.0f, 0.5f, last / 2 + 0.5f, last - 0.5f, last})
                for (const float height : {0.0f, 1.5f, 2.6f}) {
                    SCOPED_TRACE(std::string(layer.name) + " at step " + std::to_string(time) +
                                 ", height " + std::to_string(height) +
                                 (ownSteps ? ", each type's steps" : ", the largest count"));
                    const JetStreamDescriptor d = descriptor(ownSteps);
                    _JetStreamGL* engine = JetStreamCreate(&d);
                    ASSERT_TRUE(engine);
                    // The wanted maps still missing that the service has files for (with the
                    // largest count the engine also wants the step after the field's last).
                    auto lacking = [&] {
                        std::string list;
                        for (int i = 0; i < engine->mapUseCount; ++i) {
                            const JetStreamMapUse& e = engine->mapUse[i];
                            const void* record =
                                JetStreamSlotRecord(engine, e.type, e.level, e.timeStep);
                            if (e.timeStep < fieldSteps && !JetStreamRecordLoaded(record))
                                list += " " + std::to_string(e.type) + "/" +
                                        std::to_string(e.level) + "/" + std::to_string(e.timeStep);
                        }
                        return list;
                    };
                    std::string missing;
                    for (int frame = 0; frame < 100; ++frame) {
                        engine->settings = JetStreamLayerSettings{};
                        layer.show(engine);
                        JetStreamBindMaps(engine, height, time);
                        missing = lacking();
                        if (missing.empty()) break;
                        step(nullptr, engine);
                        answer();
                    }
                    EXPECT_EQ(missing, "");
                    // With its own steps every map the layer binds is there.
                    if (ownSteps) {
                        EXPECT_TRUE(JetStreamHasData(engine));
                    }
                    step(nullptr, nullptr);  // what is still queued goes
                    JetStreamDestroy(&engine);
                }
}

// Wind coloured by temperature between two heights, with the temperature failing (an error
// answer at every try) or hanging (no answer at all): the wind is asked for and arrives all the
// same, within a few seconds, while the temperature is tried again after each pause.
TEST_F(StreamingDriverTest, AFailingOrHangingFieldDoesNotHoldBackTheOthers) {
    catalogue();
    const struct {
        const char* name;
        bool hang;
    } faults[] = {{"an error answer", false}, {"no answer", true}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        JetStreamDescriptor d{};
        for (int type = 1; type < kJetStreamNumDataMapTypes; ++type) {
            d.numTimeSteps[type] = type <= 8 ? 4 : 12;
            d.numLevels[type] = type == 1 || type == 3 || type == 4 || type == 6 ? 4 : 1;
        }
        d.maxNumDataMapsInMemory = 64;
        _JetStreamGL* engine = JetStreamCreate(&d);
        ASSERT_TRUE(engine);
        auto windArrived = [&] {
            for (int level : {2, 3})
                for (int t : {1, 2})
                    if (!JetStreamRecordLoaded(JetStreamSlotRecord(engine, 1, level, t)))
                        return false;
            return true;
        };
        std::set<const NGImageDescriptor*> temperatureTries;
        const double start = clock;
        double windTook = -1;
        while (clock - start < 10) {
            if (windTook < 0 && windArrived()) windTook = clock - start;
            engine->settings = JetStreamLayerSettings{};
            engine->settings.wind = engine->settings.windTemperature = 1;
            engine->particlesActive = engine->windOrCloudsActive = 1;
            JetStreamBindMaps(engine, 2.5f, 1.5f);
            step(nullptr, engine);
            for (const auto& load : fake->loads) {
                if (load->hasResult() || load->downloadFailedCount() > 0) continue;
                if (load->parameter() != "t") {
                    finish(load, grey(140));
                } else {
                    temperatureTries.insert(load.get());
                    if (!fault.hang) fail(load);
                }
            }
            clock += 0.25;
        }
        EXPECT_GE(windTook, 0) << "the wind did not come within 10 s";
        EXPECT_FALSE(JetStreamRecordLoaded(JetStreamSlotRecord(engine, 4, 2, 1)));
        EXPECT_GE(temperatureTries.size(), 3u);
        // The failing field is tried again after its pause.
        if (!fault.hang) {
            const size_t tries = temperatureTries.size();
            for (int i = 0; i < 48; ++i) {
                JetStreamBindMaps(engine, 2.5f, 1.5f);
                step(nullptr, engine);
                for (const auto& load : fake->loads)
                    if (load->parameter() == "t" && !load->hasResult() &&
                        load->downloadFailedCount() == 0) {
                        temperatureTries.insert(load.get());
                        fail(load);
                    }
                clock += 0.25;
            }
            EXPECT_GT(temperatureTries.size(), tries);
        }
        // What hangs ends (the loader's deadline) before the next case.
        for (const auto& load : fake->loads)
            if (!load->hasResult() && load->downloadFailedCount() == 0) fail(load);
        clock += 60;
        step(nullptr, engine);
        step(nullptr, engine);
        JetStreamDestroy(&engine);
    }
}

// The slider moves over the forecast while the temperature hangs: each time passed wants its
// temperature, but a field whose load hangs holds a few loads, never all that may be open, so
// that the wind of the time the slider stops at is asked for and arrives at once.
TEST_F(StreamingDriverTest, AHangingFieldHoldsAFewLoadsWhileTheSliderMoves) {
    const std::vector<std::string> levels = {"10", "850", "500", "300"};
    const int steps = 9;
    loadCatalogues({product("t", levels), product("u", levels), product("v", levels)}, steps);
    JetStreamDescriptor d{};
    for (int type = 1; type < kJetStreamNumDataMapTypes; ++type) {
        d.numTimeSteps[type] = type <= 8 ? steps : 12;
        d.numLevels[type] = type == 1 || type == 3 || type == 4 || type == 6 ? 4 : 1;
    }
    d.maxNumDataMapsInMemory = 96;
    _JetStreamGL* engine = JetStreamCreate(&d);
    ASSERT_TRUE(engine);
    auto show = [&](float time) {
        engine->settings = JetStreamLayerSettings{};
        engine->settings.wind = engine->settings.windTemperature = 1;
        engine->particlesActive = engine->windOrCloudsActive = 1;
        JetStreamBindMaps(engine, 1.5f, time);
    };
    auto answerAllButTemperature = [&] {
        for (const auto& load : fake->loads)
            if (load->parameter() != "t" && !load->hasResult() && load->downloadFailedCount() == 0)
                finish(load, grey(140));
    };
    auto openTemperatureLoads = [&] {
        return std::count_if(driver->textureMapsToLoad().begin(), driver->textureMapsToLoad().end(),
                             [](const auto& r) { return r->type() == 3; });
    };
    // Over the whole forecast, a step a second: far more temperature maps are wanted than
    // loads may be open.
    for (float time = 0; time <= float(steps - 2); time += 0.5f) {
        show(time);
        step(nullptr, engine);
        answerAllButTemperature();
        clock += 1;
        EXPECT_LE(openTemperatureLoads(), 8) << time;  // a few a field
    }
    const double stopped = clock;
    const int shown = steps - 2;
    auto windArrived = [&] {
        for (int level : {1, 2})
            for (int t : {shown, shown + 1})
                if (!JetStreamRecordLoaded(JetStreamSlotRecord(engine, 1, level, t))) return false;
        return true;
    };
    while (!windArrived() && clock - stopped < 5) {
        show(float(shown) + 0.5f);
        step(nullptr, engine);
        answerAllButTemperature();
        clock += 0.25;
    }
    EXPECT_TRUE(windArrived()) << clock - stopped << " s";
    EXPECT_LE(driver->textureMapsToLoad().size(), size_t(WorldMapStreamingService::kMaxOpenLoads));
    for (const auto& load : fake->loads)
        if (!load->hasResult() && load->downloadFailedCount() == 0) fail(load);
    step(nullptr, engine);
    JetStreamDestroy(&engine);
}

// A field (a parameter at a height) with two loads open past the stall time gets no more
// loads, while another field gets its own; once only one of them hangs, it gets them again.
TEST_F(StreamingDriverTest, AFieldWithTwoHangingLoadsIsAskedNoMore) {
    catalogue();
    for (int t = 0; t < 4; ++t) want(4, 1, t);  // the temperature at 850 hPa
    want(4, 2, 0);                              // and at 500 hPa
    step(nullptr, js);
    ASSERT_TRUE(loadOf("t", 0, 850) && loadOf("t", 1, 850) && loadOf("t", 2, 850));
    ASSERT_FALSE(loadOf("t", 0, 500));  // the three places are taken
    clock += WorldMapStreamingService::kStalledLoadSeconds;
    step(nullptr, js);
    EXPECT_TRUE(loadOf("t", 0, 500));
    EXPECT_FALSE(loadOf("t", 3, 850));
    // One of the three ends: two still hang.
    finish(loadOf("t", 0, 850), grey(128));
    step(nullptr, js);
    step(nullptr, js);
    ASSERT_TRUE(peek(4, 1, 0));
    EXPECT_FALSE(loadOf("t", 3, 850));
    // Another ends: one hangs, and the field is asked again.
    finish(loadOf("t", 1, 850), grey(128));
    step(nullptr, js);
    step(nullptr, js);
    ASSERT_TRUE(peek(4, 1, 1));
    EXPECT_TRUE(loadOf("t", 3, 850));
}

// Every time and height the user passes hangs: no byte comes. A shown map is asked for at once
// beside the loads of maps no longer shown, which go on loading: what the user passes over is
// asked once, and scrubbing back finds it on its way. Only with 24 open does a shown map close
// one of them, the youngest that has heard nothing for the pause of asking again, so that no
// file is asked twice within that pause; with none such, it waits. A load whose answer is
// coming, a wind pair with a half coming, a shown map's load and a tile are never closed; a
// wind pair is closed whole; a map closed is asked for again at once when shown again.
TEST_F(StreamingDriverTest, LoadsTheUserLeftGoOnBesideTheShownOnes) {
    const std::vector<std::string> levels = {"10", "850", "500", "300"};
    const int steps = 13;
    loadCatalogues({product("t", levels), product("u", levels), product("v", levels)}, steps);
    JetStreamDescriptor d{};
    for (int type = 1; type < kJetStreamNumDataMapTypes; ++type) {
        d.numTimeSteps[type] = type <= 8 ? steps : 12;
        d.numLevels[type] = type == 1 || type == 3 || type == 4 || type == 6 ? 4 : 1;
    }
    d.maxNumDataMapsInMemory = 128;
    _JetStreamGL* engine = JetStreamCreate(&d);
    ASSERT_TRUE(engine);
    const int most = WorldMapStreamingService::kMaxOpenLoadsForShown;
    const double pause = MapService::kAskAgainSeconds;
    auto open = [&] {
        return std::count_if(fake->loads.begin(), fake->loads.end(), [](const auto& load) {
            return !load->hasResult() && load->downloadFailedCount() == 0 &&
                   !load->isLoadCancelled();
        });
    };
    auto closed = [&] { return closedLoads(fake->loads); };
    auto showTemperature = [&](float height, float time) {
        showTemperatureAlone(engine, *driver, height, time);
    };
    auto showWind = [&](int height, int time) { showWindAlone(engine, height, time); };
    // The temperature at each height and time in turn, a frame each, and twice the wind.
    std::vector<std::pair<int, int>> passed;
    for (int h = 0; h < 4 && open() < most; ++h)
        for (int t = 0; t < steps && open() < most; ++t) {
            const int level = std::stoi(levels[h]);
            if (open() == most - 5) {
                // Two times far apart, a pair each (the step after each is only wanted ahead).
                for (const int shown : {t, t + 3}) {
                    showWind(h, shown);
                    step(wm, engine);
                    ASSERT_TRUE(loadOf("u", shown, level) && loadOf("v", shown, level)) << shown;
                    clock += 0.1;
                }
            } else {
                showTemperature(float(h), float(t));
                step(wm, engine);
                ASSERT_TRUE(loadOf("t", t, level)) << "the shown map waits behind loads left";
                passed.emplace_back(h, t);
            }
            clock += 0.1;
            ASSERT_LE(open(), most);
            ASSERT_TRUE(closed().empty()) << "a load closed before the pause";
        }
    ASSERT_EQ(open(), most);
    ASSERT_GE(passed.size(), size_t(WorldMapStreamingService::kMaxOpenLoads));
    const auto tiles = std::count_if(fake->loads.begin(), fake->loads.end(),
                                     [](const auto& load) { return load->parameter().empty(); });
    EXPECT_GT(tiles, 0);
    // The order asked: ..., temperature, the two wind pairs, temperature (the youngest).
    auto tempLoad = [&](size_t fromEnd) {
        const auto [h, t] = passed[passed.size() - 1 - fromEnd];
        return loadOf("t", t, std::stoi(levels[h]));
    };
    const auto youngest = tempLoad(0), between = tempLoad(1), older = tempLoad(2);
    ASSERT_TRUE(youngest && between && older);
    std::vector<std::shared_ptr<NGImageDescriptor>> pair1, pair2;
    for (const auto& load : fake->loads)
        if (load->parameter() == "u" || load->parameter() == "v")
            (pair1.size() < 2 ? pair1 : pair2).push_back(load);
    ASSERT_EQ(pair1[0]->parameter(), "u");
    ASSERT_EQ(pair2.size(), 2u);

    // Another map shown while every load is younger than the pause: it waits, nothing closed.
    auto showNew = [&](int& h, int& t) {
        do {
            if (++t == steps) t = 0, ++h;
        } while (loadOf("t", t, std::stoi(levels[h])));
        showTemperature(float(h), float(t));
        step(wm, engine);
        return loadOf("t", t, std::stoi(levels[h]));
    };
    int h = passed.back().first, t = passed.back().second;
    EXPECT_FALSE(showNew(h, t)) << "a load younger than the pause was closed";
    EXPECT_TRUE(closed().empty());

    // The pause on: the youngest's answer and the first pair's u are coming; the second pair
    // goes whole, and the shown map is asked for at once.
    youngest->answerHeardFlag() = true;
    pair1[0]->answerHeardFlag() = true;
    clock += pause;
    const auto first = showNew(h, t);
    ASSERT_TRUE(first) << "no room was made for the shown map";
    EXPECT_EQ(closed(), (std::set<NGImageDescriptor*>{pair2[0].get(), pair2[1].get()}));
    // One place free: the next shown map closes nothing; the one after closes the youngest that
    // may be closed, past the shown ones just asked, the coming answer and the first pair.
    clock += 0.1;
    const auto second = showNew(h, t);
    ASSERT_TRUE(second);
    EXPECT_EQ(closed().size(), 2u);
    clock += 0.1;
    ASSERT_TRUE(showNew(h, t));
    EXPECT_EQ(closed().size(), 3u);
    EXPECT_TRUE(between->isLoadCancelled());
    for (const auto& kept : {youngest, first, second, pair1[0], pair1[1], older})
        EXPECT_FALSE(kept->isLoadCancelled()) << kept->name();
    for (const auto& load : fake->loads)
        if (load->parameter().empty()) EXPECT_FALSE(load->isLoadCancelled()) << "a tile";
    EXPECT_LE(open(), most);

    // A closed load is no failure: its map, shown again, is asked for again at once.
    data->didLoadImageForImageDescriptor(between);  // the store's report of its end
    const auto [bh, bt] = passed[passed.size() - 2];
    showTemperature(float(bh), float(bt));
    step(wm, engine);
    const auto again = loadOf("t", bt, std::stoi(levels[bh]));
    ASSERT_TRUE(again);
    EXPECT_NE(again, between);
    EXPECT_LE(open(), most);
    for (const auto& load : fake->loads)
        if (!load->hasResult() && load->downloadFailedCount() == 0) fail(load);
    step(wm, engine);
    JetStreamDestroy(&engine);
}

// Which load a shown map closes when 24 are open: the youngest of the loads left (maps no
// longer shown) that have heard nothing for the pause of asking again. Every load younger than
// that one is kept by one rule alone, and is older than the pause itself: a tile, the loads of
// the maps the view shows, a load whose answer is coming and a wind pair with its u coming;
// only the loads after those are within the pause. So each of them would be closed in its
// place were its own rule undone.
TEST_F(StreamingDriverTest, AShownMapClosesOnlyALeftLoadSilentForThePause) {
    const std::vector<std::string> levels = {"10", "850", "500", "300"};
    catalogue();
    const size_t most = WorldMapStreamingService::kMaxOpenLoadsForShown;
    const double stall = WorldMapStreamingService::kStalledLoadSeconds;
    auto open = [&] { return driver->textureMapsToLoad().size(); };
    auto closed = [&] { return closedLoads(fake->loads); };
    auto showTemperature = [&](float height, float time) {
        showTemperatureAlone(js, *driver, height, time);
    };
    auto showWind = [&](int height, int time) { showWindAlone(js, height, time); };

    // The oldest: wind the user left, at three heights (each pair with the pair after it).
    for (const auto& [h, t] : {std::pair{0, 0}, {1, 0}, {2, 3}}) {
        showWind(h, t);
        step(nullptr, js);
        clock += stall;
    }
    ASSERT_EQ(open(), 10u);
    // The load that is to be closed, then a tile: the last room for maps not shown.
    showTemperature(0, 3);
    step(wm, js);
    const auto left = loadOf("t", 3, 10);
    ASSERT_TRUE(left);
    ASSERT_EQ(open(), 12u);
    ASSERT_EQ(driver->textureMapsToLoad().back()->type(), ImageDownloadDataTypeWorldMapTile);
    const auto tile = driver->textureMapsToLoad().back()->imageDesc();
    clock += stall;
    // Three of the four maps of the view the user ends at (between 850 and 500 hPa, between
    // the first two steps), each shown on its own first.
    for (const auto& [h, t] : {std::pair{1, 0}, {1, 1}, {2, 0}}) {
        showTemperature(float(h), float(t));
        step(nullptr, js);
        clock += 0.1;
    }
    const auto shown1 = loadOf("t", 0, 850), shown2 = loadOf("t", 1, 850),
               shown3 = loadOf("t", 0, 500);
    ASSERT_TRUE(shown1 && shown2 && shown3);
    // A load whose answer is coming, and a wind pair whose u is coming.
    showTemperature(3, 0);
    step(nullptr, js);
    const auto coming = loadOf("t", 0, 300);
    ASSERT_TRUE(coming);
    coming->answerHeardFlag() = true;
    clock += 0.1;
    showWind(3, 3);
    step(nullptr, js);
    const auto u = loadOf("u", 3, 300), v = loadOf("v", 3, 300);
    ASSERT_TRUE(u && v);
    u->answerHeardFlag() = true;
    ASSERT_EQ(open(), 18u);

    // The pause goes by; then loads within it fill the queue.
    clock += MapService::kAskAgainSeconds;
    for (const auto& [h, t] : {std::pair{0, 0}, {0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 2}}) {
        showTemperature(float(h), float(t));
        step(nullptr, js);
        clock += 0.1;
    }
    ASSERT_EQ(open(), most);
    ASSERT_TRUE(closed().empty());
    ASSERT_FALSE(loadOf("t", 1, 500));

    // The view the user ends at: its fourth map is asked for, in the place of the left load.
    showTemperature(1.5f, 0.5f);
    step(nullptr, js);
    EXPECT_TRUE(loadOf("t", 1, 500)) << "no room was made";
    EXPECT_EQ(closed(), std::set<NGImageDescriptor*>{left.get()});
    for (const auto& kept : {tile, shown1, shown2, shown3, coming, u, v})
        EXPECT_FALSE(kept->isLoadCancelled()) << kept->description();
    EXPECT_EQ(open(), most);
}

// Maps that are not shown (steps ahead, and whatever else the engine wants) are asked for while
// fewer than 12 loads are open, however many of them hang and however long: a wind pair may
// take the queue one past. Only the shown maps are asked for beside them, up to 24.
TEST_F(StreamingDriverTest, MapsNotShownFindTwelveLoadsOpenAtMost) {
    catalogue();
    const size_t limit = WorldMapStreamingService::kMaxOpenLoads;
    // The shown temperature at the last step, which has no step ahead; then the engine wants
    // the other temperature maps (but one, shown later) and every wind map, none of them shown.
    shownTemperature(js, *driver, 0, 3);
    for (int level = 0; level < 4; ++level)
        for (int t = 0; t < 4; ++t) {
            if (t != 3 || (level != 0 && level != 3)) want(4, level, t);
            want(1, level, t);
        }
    ASSERT_FALSE(JetStreamIsMapShown(js, 4, 1, 0));
    size_t most = 0;
    for (int i = 0; i < 20; ++i) {
        step(nullptr, js);
        most = std::max(most, driver->textureMapsToLoad().size());
        ASSERT_LE(driver->textureMapsToLoad().size(), limit + 1) << i;
        clock += WorldMapStreamingService::kStalledLoadSeconds;
    }
    EXPECT_GE(most, limit);
    // A map shown now is asked for at once beside them.
    ASSERT_FALSE(loadOf("t", 3, 300));
    shownTemperature(js, *driver, 3, 3);
    step(nullptr, js);
    EXPECT_TRUE(loadOf("t", 3, 300));
}

// With the weather-layer engine running, the data catalogue is asked anew for its age. A map the
// engine lacks is on its way while the catalogue is asked, whatever failed before; missing from
// the moment that request fails, also while it is asked again after its pause, until a
// catalogue comes.
TEST_F(StreamingDriverTest, WhileTheEngineRunsAFailedCatalogueLeavesTheMapsItLacksMissing) {
    using State = WeatherDataState;
    const platform::Error errorPage{"MapParserDomain", 1, "an error page"};
    const std::vector<std::string> levels = {"10", "850", "500", "300"};
    catalogue();
    shownTemperature(js, *driver, 1, 1);
    step(nullptr, js);
    finish(loadOf("t", 1, 850), grey(128));
    step(nullptr, js);
    step(nullptr, js);
    ASSERT_EQ(shownTemperature(js, *driver, 1, 1), State::Available);
    // Another feed fails while the catalogue is in (an overlay product's list): the weather
    // shown is there all the same.
    data->downloadFailedForService(*fake, errorPage);
    EXPECT_EQ(shownTemperature(js, *driver, 1, 1), State::Available);

    // Half a day on, the data catalogue is asked anew: a time the engine lacks is on its way.
    clock += 43201;
    ASSERT_TRUE(driver->needConnectionUpdate());
    EXPECT_EQ(shownTemperature(js, *driver, 1, 2), State::Loading);
    const int asked = fake->gribMenuRequests;
    step(nullptr, js);
    ASSERT_EQ(fake->gribMenuRequests, asked + 1);
    EXPECT_EQ(shownTemperature(js, *driver, 1, 2), State::Loading);
    // The request fails: missing, also while it is asked again after its pause.
    data->downloadFailedForService(*fake, errorPage);
    EXPECT_EQ(shownTemperature(js, *driver, 1, 2), State::Missing);
    clock = data->nextPermissibleServiceConnectionTime();
    step(nullptr, js);
    ASSERT_EQ(fake->gribMenuRequests, asked + 2);
    EXPECT_EQ(shownTemperature(js, *driver, 1, 2), State::Missing);

    // The catalogue and its lists come: the map is asked for and comes.
    const size_t lists = fake->productionRequests.size();
    data->serviceDidFinishGribMenuDownloadWithResult(
        *fake, gribMenu({product("t", levels), product("u", levels), product("v", levels),
                         product("msl", {"0"})}));
    for (size_t i = lists; i < fake->productionRequests.size(); ++i) {
        const auto& [id, level] = fake->productionRequests[i];
        data->serviceDidFinishProductionDownloadWithDictsParameter(
            *fake, files(4, kStart, clock, id + std::to_string(level) + "_"),
            id + std::to_string(level));
    }
    ASSERT_TRUE(data->isGRIBServiceInfoLoaded());
    EXPECT_EQ(shownTemperature(js, *driver, 1, 2), State::Loading);
    step(nullptr, js);
    ASSERT_TRUE(loadOf("t", 2, 850));
    finish(loadOf("t", 2, 850), grey(128));
    step(nullptr, js);
    step(nullptr, js);
    EXPECT_EQ(shownTemperature(js, *driver, 1, 2), State::Available);
}

namespace {

// The files of the maps a layer shows at a height and time: the current step and the one
// after it (which the shader blends; the clouds always bind it), at the heights blended. The
// temperature layer is the surface's, as the globe shows it; the clouds move with the wind of
// their levels (850, 500 and 300 hPa).
std::set<std::string> shownFiles(const std::string& layer, float height, float time, int steps) {
    static const char* const kLevels[] = {"10", "850", "500", "300"};
    const int l0 = int(height), l1 = height > float(l0) ? l0 + 1 : l0;
    const int t0 = int(time);
    const int t1 = time > float(t0) || layer == "clouds" ? std::min(t0 + 1, steps - 1) : t0;
    std::set<std::string> files;
    auto add = [&](const std::string& parameter, const std::string& level) {
        for (const int t : {t0, t1}) files.insert(parameter + level + "_" + std::to_string(t));
    };
    if (layer == "wind" || layer == "wind coloured by temperature") {
        for (const int l : {l0, l1}) {
            add("u", kLevels[l]);
            add("v", kLevels[l]);
            if (layer != "wind") add("t", kLevels[l]);
        }
    } else if (layer == "temperature") {
        add("t", "10");
    } else if (layer == "pressure") {
        add("msl", "0");
    } else if (layer == "precipitation") {
        add("preca", "0");
    } else if (layer == "clouds") {
        add("cloudsimc", "0");
        for (const int l : {1, 2, 3}) {
            add("u", kLevels[l]);
            add("v", kLevels[l]);
        }
    }
    return files;
}

const char* stateName(WeatherDataState state) {
    switch (state) {
        case WeatherDataState::Available:
            return "there";
        case WeatherDataState::Loading:
            return "loading";
        case WeatherDataState::Missing:
            return "no weather data";
    }
    return "?";
}

}  // namespace

// Each layer through a start, a slider move, a height change, and a fault that clears, with
// the files of its own fields answered slowly (15 s, as a busy server) and the others at once.
// At each change the maps of the shown time (its step and the next, at the heights shown) are
// asked for before any step ahead or other height, while the steps ahead asked before still
// hang; they come within their slow answer and the few seconds the driver's places take, and
// meanwhile the weather line says loading, never that there is no weather. Under the fault
// (error answers) it says there is none; the user meanwhile leaves a time whose maps failed;
// once the fault clears, the shown maps come within the retry pause and their (now quick)
// load, asked first, and the maps of the time left are not tried again.
TEST_F(StreamingDriverTest, TheShownTimeComesFirstWhileTheServiceIsSlow) {
    using State = WeatherDataState;
    const std::vector<std::string> levels = {"10", "850", "500", "300"};
    const int fieldSteps = 13;
    loadCatalogues({product("t", levels), product("u", levels), product("v", levels),
                    product("msl", {"0"}), product("preca", {"0"}), product("cloudsimc", {"0"})},
                   fieldSteps);
    step(nullptr, nullptr);  // the level counts
    const std::string source = NUBI_SOURCE_DIR;
    const auto pressure = fileBytes(source + "/tests/fixtures/jp2/grey16.jp2");
    const auto precipitation = fileBytes(source + "/tests/fixtures/hvg/preca.hvg");
    const auto clouds =
        fileBytes(source + "/tools/standin/sample/grib/cloudsimc/0/cloudsimc_0_000.hvg");
    ASSERT_FALSE(pressure.empty() || precipitation.empty() || clouds.empty());
    JetStreamDescriptor d{};
    const int streamedTypeOfSlot[9] = {0, 1, 2, 5, 3, 6, 5, 4, 5};
    for (int type = 1; type < kJetStreamNumDataMapTypes; ++type) {
        d.numTimeSteps[type] =
            type > 8 ? 12 : driver->GetNumTimeIndicesForDataType(streamedTypeOfSlot[type]);
        const bool leveled = type == 1 || type == 3 || type == 4 || type == 6;
        d.numLevels[type] = leveled ? driver->numHeightLevels() : 1;
    }
    d.maxNumDataMapsInMemory = 8 * fieldSteps;
    d.cloudLevelIndex[0] = driver->cloudLowHeightLevelIndex();
    d.cloudLevelIndex[1] = driver->cloudMediumHeightLevelIndex();
    d.cloudLevelIndex[2] = driver->cloudHighHeightLevelIndex();
    d.numCloudParticlesMax = 64;

    const double slow = 15, quick = 1, frameSeconds = 0.25;
    const double pause = data->downloadRetryTimeInterval();
    enum class Service { Slow, Failing, Cleared };
    const State loading = State::Loading, missing = State::Missing, there = State::Available;
    const struct Phase {
        const char* name;
        float height, time;
        Service service;
        double dwell;  // seconds before the next phase; 0: until the weather is there
        // The weather line's states, one after the other (each for one frame or more).
        std::vector<State> line;
    } phases[] = {
        {"start", 1.0f, 0.5f, Service::Slow, 0, {loading, there}},
        {"slider move", 1.0f, 4.5f, Service::Slow, 0, {loading, there}},
        {"height change", 2.5f, 4.5f, Service::Slow, 0, {loading, there}},
        {"fault", 2.5f, 7.5f, Service::Failing, 2, {loading, missing}},
        {"fault, another time", 0.5f, 11.5f, Service::Failing, 3, {loading, missing}},
        {"cleared", 0.5f, 11.5f, Service::Cleared, 0, {missing, loading, there}},
    };
    const struct {
        const ShownLayer* layer;
        std::set<std::string> slowFields;
    } layers[] = {{&kShownLayers[0], {"u", "v"}}, {&kShownLayers[1], {"u", "v"}},
                  {&kShownLayers[2], {"t"}},      {&kShownLayers[3], {"msl"}},
                  {&kShownLayers[4], {"preca"}},  {&kShownLayers[5], {"cloudsimc"}}};

    for (const auto& [layer, slowFields] : layers) {
        SCOPED_TRACE(layer->name);
        _JetStreamGL* engine = JetStreamCreate(&d);
        ASSERT_TRUE(engine);
        struct Asked {
            double when;
            Service service;
        };
        std::map<const NGImageDescriptor*, Asked> asked;
        Service service = Service::Slow;
        auto answer = [&](const std::shared_ptr<NGImageDescriptor>& load) {
            if (load->parameter() == "msl")
                load->setImageData(pressure);
            else if (load->parameter() == "preca")
                load->setImageData(precipitation);
            else if (load->parameter() == "cloudsimc")
                load->setImageData(clouds);
            else
                load->setImage(grey(120));
            data->didLoadImageForImageDescriptor(load);
        };
        auto serve = [&] {
            for (const auto& load : fake->loads) {
                if (load->hasResult() || load->downloadFailedCount() > 0) continue;
                const Asked& a = asked.at(load.get());
                if (!slowFields.count(load->parameter()))
                    answer(load);
                else if (a.service == Service::Failing)
                    fail(load);
                else if (clock - a.when >= (a.service == Service::Cleared ? quick : slow))
                    answer(load);
            }
        };
        // One frame: the binding of the shown time, the line's state, the driver's step; the
        // service then answers what is due.
        auto frame = [&](float height, float time) {
            engine->settings = JetStreamLayerSettings{};
            layer->show(engine);
            JetStreamBindMaps(engine, height, time);
            const State state = driver->stateOfMissingWeatherData(engine);
            step(nullptr, engine);
            for (const auto& load : fake->loads)
                asked.try_emplace(load.get(), Asked{clock, service});
            serve();
            clock += frameSeconds;
            return state;
        };

        // The shown files of the phase before, and of the first time under the fault (which
        // the user leaves).
        std::set<std::string> previousShown, left;
        for (const Phase& phase : phases) {
            SCOPED_TRACE(phase.name);
            service = phase.service;
            const std::set<std::string> shown =
                shownFiles(layer->name, phase.height, phase.time, fieldSteps);
            const size_t firstLoad = fake->loads.size();
            const double changed = clock;
            std::vector<State> line;
            double took = -1;
            while (clock - changed < 60) {
                const State state = frame(phase.height, phase.time);
                if (line.empty() || line.back() != state) line.push_back(state);
                if (phase.dwell > 0 && clock - changed >= phase.dwell) break;
                if (phase.dwell == 0 && state == State::Available) {
                    took = clock - changed;
                    break;
                }
            }
            std::string seen;
            for (const State s : line) seen += std::string(" ") + stateName(s);
            std::string expected;
            for (const State s : phase.line) expected += std::string(" ") + stateName(s);
            // Without anything to load for it (a layer of one height), the weather stays.
            if (line == std::vector<State>{State::Available})
                EXPECT_TRUE(phase.service == Service::Slow && shown == previousShown) << seen;
            else
                EXPECT_EQ(seen, expected);

            // The files asked for in this phase, in order: none but the shown ones before the
            // last of those.
            std::vector<std::string> files;
            for (size_t i = firstLoad; i < fake->loads.size(); ++i)
                files.push_back(fake->loads[i]->filename());
            size_t lastShown = 0;
            for (size_t i = 0; i < files.size(); ++i)
                if (shown.count(files[i])) lastShown = i + 1;
            for (size_t i = 0; i < lastShown; ++i)
                EXPECT_TRUE(shown.count(files[i])) << files[i] << " asked before a shown map";
            if (phase.dwell == 0) {
                ASSERT_GE(took, 0) << "the shown weather did not come";
                const double bound = phase.service == Service::Cleared
                                         ? pause + quick + 1
                                         : slow + 2 * WorldMapStreamingService::kStalledLoadSeconds;
                EXPECT_LE(took, bound);
            }
            if (phase.service == Service::Cleared)
                for (const std::string& file : files)
                    EXPECT_TRUE(!left.count(file) || shown.count(file))
                        << file << " of a time left was tried again";
            if (phase.service == Service::Failing && left.empty()) left = shown;
            previousShown = shown;
        }

        // What still hangs ends before the next layer, and its pause passes.
        for (const auto& load : fake->loads)
            if (!load->hasResult() && load->downloadFailedCount() == 0) fail(load);
        step(nullptr, nullptr);
        clock += 30;
        step(nullptr, nullptr);
        JetStreamDestroy(&engine);
    }
}

namespace {

std::string asText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The driver with the real tile and file store, which fetches the files the catalogue names
// from a server of the test and keeps them in the cache folder, and reads the bundle's files
// from a folder of the test. Every file of the service answers well until a test spoils it.
class StreamingDriverStoreTest : public StreamingDriverTest {
protected:
    void SetUp() override {
        StreamingDriverTest::SetUp();
        if (HasFatalFailure()) return;
        fake->realStore = true;
        bundle = dir / "bundle";
        fs::create_directories(bundle / "climate" / "sst");
        platform::paths::setResourcesDirectory(bundle.string());
        const std::vector<std::string> levels = {"10", "850", "500", "300"};
        std::vector<std::shared_ptr<MapParameterDescriptor>> products = {
            product("t", levels), product("u", levels), product("v", levels),
            product("cloudsimc", {"0"})};
        for (const auto& p : products) {
            p->setBaseURL(server.url("/grib/" + p->paramID()));
            p->setPattern("/$pressurelevel/$filename");
            for (const std::string& level : p->pressureLevels())
                for (int t = 0; t < kSteps; ++t) goodAnswer(p->paramID(), level, t);
        }
        {
            // Where the store finds each product's address.
            MenuCache& cache = fake->mapGribParameterMenuCache();
            std::lock_guard lock(cache.mutex);
            cache.content = gribMenu(products);
            cache.insertdtg = QDateTime::currentDateTimeUtc();
        }
        loadCatalogues(products, kSteps);
        ASSERT_TRUE(data->isGRIBServiceInfoLoaded());
        step(nullptr, nullptr);  // the level counts
        // The engine's cloud levels are the service's, as the globe makes it.
        JetStreamDescriptor d = js->descriptor;
        d.cloudLevelIndex[0] = driver->cloudLowHeightLevelIndex();
        d.cloudLevelIndex[1] = driver->cloudMediumHeightLevelIndex();
        d.cloudLevelIndex[2] = driver->cloudHighHeightLevelIndex();
        d.numCloudParticlesMax = 64;
        JetStreamDestroy(&js);
        js = JetStreamCreate(&d);
        ASSERT_TRUE(js);
    }
    void TearDown() override {
        StreamingDriverTest::TearDown();  // the driver stops the store's loads
        MapService::emptyClassWideCaches();
        platform::paths::setResourcesDirectory("");
    }

    static std::string path(const std::string& id, const std::string& level, int t) {
        return "/grib/" + id + "/" + level + "/" + id + level + "_" + std::to_string(t);
    }
    void answer(const std::string& id, const std::string& level, int t,
                testsupport::HttpServerReply reply) {
        server.on(path(id, level, t), std::move(reply));
    }
    void goodAnswer(const std::string& id, const std::string& level, int t) {
        if (id == "cloudsimc")
            answer(id, level, t, {200, clouds, "application/octet-stream"});
        else
            answer(id, level, t, {200, testsupport::pngOf(grey(120)), "image/png"});
    }

    // One update step at the simulated 30 a second with the layer shown; then the loads and
    // conversions it started are waited for and their reports delivered, so that each ends
    // within its step.
    void storeStep(void (*show)(_JetStreamGL*)) {
        js->settings = JetStreamLayerSettings{};
        show(js);
        JetStreamBindMaps(js, kHeight, kTime);
        driver->updateStreamingForWorldMap(nullptr, js);
        noteAsked();
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] {
                if (fake->hasPendingDownloads()) return false;
                for (const auto& r : driver->textureMapsToLoad()) {
                    const auto d = r->imageDesc();
                    if (r->isAsyncConverting() && !r->isAsyncConvertingComplete()) return false;
                    // A bundle read ends with bytes, or with its failure told on the main
                    // queue after the read itself: the steps must not run ahead of the
                    // failure, or its pause would begin steps late.
                    if (d && d->parameter().empty() &&
                        (d->isLoading() || (!d->hasResult() && d->downloadFailedCount() == 0)))
                        return false;
                }
                return true;
            },
            10));
        platform::runMainLoopFor(0);
        clock += 1.0 / 30;
    }
    // Every load the driver started, once, bundle reads among them.
    void noteAsked() {
        auto note = [this](const std::shared_ptr<NGImageDescriptor>& d) {
            if (d && std::find(asked.begin(), asked.end(), d) == asked.end()) asked.push_back(d);
        };
        for (const auto& d : fake->loads) note(d);
        for (const auto& r : driver->textureMapsToLoad()) note(r->imageDesc());
    }
    static bool isServerFile(const std::string& file) { return file.rfind("/grib/", 0) == 0; }
    // Loads of a file of the service (by its address) or of the bundle.
    int asksFor(const std::string& file) {
        const std::string name = isServerFile(file) ? fs::path(file).filename().string() : file;
        return int(std::count_if(asked.begin(), asked.end(),
                                 [&](const auto& d) { return d->filename() == name; }));
    }
    // The cache's files of the service's file (its name in the address).
    std::vector<fs::path> cached(const std::string& file) {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(fake->getRootDirectory(), ec))
            if (e.is_regular_file() && e.path().filename() == fs::path(file).filename())
                found.push_back(e.path());
        return found;
    }
    bool isCachedEmpty(const std::string& file) {
        for (const fs::path& p : cached(file))
            if (fs::file_size(p) == 0) return true;
        return false;
    }

    static constexpr int kSteps = 4;
    static constexpr float kHeight = 0.5f, kTime = 0.5f;
    const std::string clouds =
        asText(fileBytes(std::string(NUBI_SOURCE_DIR) +
                         "/tools/standin/sample/grib/cloudsimc/0/cloudsimc_0_000.hvg"));
    testsupport::HttpServer server;
    fs::path bundle;
    std::vector<std::shared_ptr<NGImageDescriptor>> asked;
};

}  // namespace

// A load that brings nothing the engine can use, whatever the way (an empty answer, an empty
// file in the cache, halves of the wind that do not go together, a container without pictures,
// a bundle file missing or empty), is a failed load: over 25 seconds of steps at 30 a second
// each of the shown maps' files is asked for three times (at once, after the 10-second pause
// and after the next), never at every step; the shown weather says missing meanwhile, no empty
// file stays in the cache, and once the answers are good again each file is asked for once more
// and the weather is there.
TEST_F(StreamingDriverStoreTest, LoadsThatBringNothingWaitOutThePause) {
    ASSERT_FALSE(clouds.empty());
    const auto temperature = kShownLayers[2].show;
    auto seaTemperature = [](_JetStreamGL* e) {
        e->settings.temperature = 1;
        e->settings.temperatureViewType = 4;  // the sea's, a monthly map of the bundle
        e->temperatureActive = 1;
    };
    const std::vector<std::string> levels = {"10", "850", "500", "300"};
    // Every file of a parameter of the service, and its answers.
    auto serverFiles = [&](const std::string& id, const std::vector<std::string>& ls) {
        std::vector<std::string> files;
        for (const std::string& level : ls)
            for (int t = 0; t < kSteps; ++t) files.push_back(path(id, level, t));
        return files;
    };
    auto answerAll = [&](const std::string& id, const std::vector<std::string>& ls,
                         const testsupport::HttpServerReply& reply) {
        for (const std::string& level : ls)
            for (int t = 0; t < kSteps; ++t) answer(id, level, t, reply);
    };
    auto goodAll = [&](const std::string& id, const std::vector<std::string>& ls) {
        for (const std::string& level : ls)
            for (int t = 0; t < kSteps; ++t) goodAnswer(id, level, t);
    };
    std::vector<std::string> seaFiles;
    for (int month = 1; month <= 12; ++month)
        seaFiles.push_back("climate/sst/sst_" + std::string(month < 10 ? "0" : "") +
                           std::to_string(month) + ".jp2");
    auto writeSea = [&](const std::string& bytes) {
        for (const std::string& f : seaFiles) std::ofstream(bundle / f, std::ios::binary) << bytes;
    };
    const std::string seaMap =
        asText(fileBytes(std::string(NUBI_SOURCE_DIR) + "/resources/climate/sst/sst_01.jp2"));
    ASSERT_FALSE(seaMap.empty());
    const testsupport::HttpServerReply empty(200, "", "image/png");

    const struct {
        const char* name;
        void (*show)(_JetStreamGL*);
        std::vector<std::string> files;
        std::function<void()> spoil, mend;
    } cases[] = {
        {"an empty answer", temperature, serverFiles("t", levels),
         [&] { answerAll("t", levels, empty); }, [&] { goodAll("t", levels); }},
        {"an empty file in the cache", temperature, serverFiles("t", levels),
         [&] {
             answerAll("t", levels, empty);
             for (int l = 0; l < int(levels.size()); ++l)
                 for (int t = 0; t < kSteps; ++t) {
                     const auto order = data->gribLoadOrder(t, l, HeightLevelDataTypeT);
                     const auto file = fake->filePathForImageDescriptor(*order);
                     ASSERT_TRUE(file);
                     fs::create_directories(fs::path(*file).parent_path());
                     std::ofstream out(*file, std::ios::binary);
                 }
             ASSERT_TRUE(isCachedEmpty(path("t", "10", 0)));
         },
         [&] { goodAll("t", levels); }},
        {"wind halves of different sizes", kShownLayers[0].show,
         [&] {
             auto files = serverFiles("u", levels);
             for (const auto& f : serverFiles("v", levels)) files.push_back(f);
             return files;
         }(),
         [&] {
             answerAll("v", levels, {200, testsupport::pngOf(grey(120, 128, 64)), "image/png"});
         },
         [&] { goodAll("v", levels); }},
        {"a container without pictures", kShownLayers[5].show, serverFiles("cloudsimc", {"0"}),
         [&] {
             const std::vector<hvgwrite::HVGWriterEntry> entries = {
                 {HVGCTypeCloudSimulation, 850, {}}};
             answerAll("cloudsimc", {"0"},
                       {200, asText(hvgwrite::HVGWrite(entries)), "application/octet-stream"});
         },
         [&] { goodAll("cloudsimc", {"0"}); }},
        {"a bundle file that is missing", seaTemperature, seaFiles, [] {},
         [&] { writeSea(seaMap); }},
        {"an empty bundle file", seaTemperature, seaFiles, [&] { writeSea(""); },
         [&] { writeSea(seaMap); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine: what the last case brought is not in it.
        const JetStreamDescriptor d = js->descriptor;
        JetStreamDestroy(&js);
        js = JetStreamCreate(&d);
        clock += 60;  // the last case's pauses are over
        c.spoil();
        server.resetCounts();
        fake->loads.clear();
        asked.clear();

        for (int i = 0; i < 25 * 30; ++i) {
            storeStep(c.show);
            if (i == 2 * 30 || i == 15 * 30) {
                EXPECT_EQ(driver->stateOfMissingWeatherData(js), WeatherDataState::Missing) << i;
            }
        }
        int files = 0;
        for (const std::string& f : c.files) {
            const int asks = asksFor(f);
            if (asks == 0) continue;  // not shown
            ++files;
            EXPECT_EQ(asks, 3) << f;
            if (!isServerFile(f)) continue;
            // Each load downloads the file: what brought nothing is not read from the cache.
            EXPECT_EQ(server.requestCount(f), asks) << f;
            EXPECT_FALSE(isCachedEmpty(f)) << f;
        }
        EXPECT_GE(files, 2);

        c.mend();
        for (int i = 0; i < 12 * 30; ++i) storeStep(c.show);
        EXPECT_EQ(driver->stateOfMissingWeatherData(js), WeatherDataState::Available);
        for (const std::string& f : c.files) {
            const int asks = asksFor(f);
            // A bundle file read and handed over within the step that asked for it is not
            // seen on its way; the weather being there says that it came.
            if (!isServerFile(f) && asks == 3) continue;
            EXPECT_TRUE(asks == 0 || asks == 4) << f << " " << asks;
            if (asks && isServerFile(f)) {
                const auto kept = cached(f);
                ASSERT_EQ(kept.size(), 1u) << f;
                EXPECT_GT(fs::file_size(kept[0]), 0u) << f;
            }
        }
        fs::remove_all(fake->getRootDirectory());
    }
}

// Every file of the service comes slowly: its answer begins at once and its body takes long.
// The user passes over heights and times until 24 loads are open, and the pause of asking
// again goes by. A map shown then finds no load it may close, as each is hearing its answer,
// which closing would throw away and start over: it waits, and no file is asked twice.
TEST_F(StreamingDriverStoreTest, LoadsWhoseAnswersAreComingAreNotClosedToMakeRoom) {
    testsupport::HttpServerReply coming(200, testsupport::pngOf(grey(120)), "image/png");
    coming.bodyDelaySeconds = 120;  // the driver's end cuts it short
    const std::vector<std::string> levels = {"10", "850", "500", "300"};
    for (const char* id : {"t", "u", "v"})
        for (const std::string& level : levels)
            for (int t = 0; t < kSteps; ++t) answer(id, level, t, coming);
    const size_t most = WorldMapStreamingService::kMaxOpenLoadsForShown;
    auto open = [&] { return driver->textureMapsToLoad().size(); };
    auto show = [&](bool wind, int height, int time) {
        js->settings = JetStreamLayerSettings{};
        js->particlesActive = js->windOrCloudsActive = js->temperatureActive = 0;
        if (wind) {
            js->settings.wind = 1;
            js->particlesActive = js->windOrCloudsActive = 1;
        } else {
            js->settings.temperature = js->settings.temperatureAtHeightLevel = 1;
            js->temperatureActive = 1;
        }
        JetStreamBindMaps(js, float(height), float(time));
    };
    // The temperature and the wind at each height and time in turn, a frame each.
    std::vector<std::tuple<bool, int, int>> notYet;
    for (int h = 0; h < 4; ++h)
        for (int t = 0; t < kSteps; ++t)
            for (const bool wind : {false, true}) {
                if (open() >= most) {
                    notYet.emplace_back(wind, h, t);
                    continue;
                }
                show(wind, h, t);
                step(nullptr, js);
                clock += 0.1;
            }
    ASSERT_GE(open(), most);
    // A temperature map not asked for yet.
    const auto next = std::find_if(notYet.begin(), notYet.end(), [&](const auto& view) {
        const auto [wind, h, t] = view;
        return !wind && !loadOf("t", t, std::stoi(levels[h]));
    });
    ASSERT_NE(next, notYet.end());
    const auto [wind, h, t] = *next;
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] {
            for (const auto& r : driver->textureMapsToLoad())
                if (!r->imageDesc()->hasHeardAnswer()) return false;
            return true;
        },
        20))
        << "the answers began, and their loads were not told";

    clock += MapService::kAskAgainSeconds;
    show(false, h, t);
    step(nullptr, js);
    EXPECT_FALSE(loadOf("t", t, std::stoi(levels[h]))) << "room was made by closing a load";
    for (const auto& load : fake->loads)
        EXPECT_FALSE(load->isLoadCancelled()) << load->description() << " was closed";
    EXPECT_GE(open(), most);
    EXPECT_EQ(server.totalRequestCount(), int(fake->loads.size()));
}
