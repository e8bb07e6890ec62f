// The tile and data-file store against the in-process server: paths, expiry rules, duplicates,
// cache clearing, and hostile names and bodies.
#include <sys/resource.h>

#include <QTimeZone>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Http.h"
#include "tests/streaming/MapServiceStoreTestSupport.h"
#include "tools/hvgwrite/HVGTile.h"
#include "tools/hvgwrite/HVGWriter.h"

using namespace store_test;

namespace {

const QDateTime kDtg(QDate(2013, 8, 8), QTime(12, 0), QTimeZone::utc());

class MapServiceStoreTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        const std::string base = server.url("");
        server.on("/api/MapService.php", [this, base](const testsupport::HttpServerRequest& r) {
            const std::string method = r.param("method");
            if (method == "getParameters")
                return testsupport::HttpServerReply(
                    200,
                    "<MapMenu><Config version=\"1\" backgroundBaseURL=\"" + base +
                        "/earth\"/>"
                        "<MapGroup name=\"g\"><MapParameterDescriptor id=\"radar\" forecast=\"1\""
                        " baseURL=\"" +
                        base +
                        "/radar\" pattern=\"/$dtg/$lvl/$col/$row.png\"/>"
                        "<MapParameterDescriptor id=\"radarprog\" baseURL=\"" +
                        base +
                        "/prog\" pattern=\"/$lvl/$col/$row.png\"/>"
                        "<MapParameterDescriptor id=\"old\" baseURL=\"" +
                        base +
                        "/old\" pattern=\"/x\"/>"
                        "</MapGroup></MapMenu>",
                    "text/xml");
            if (method == "getGribParameters")
                return testsupport::HttpServerReply(
                    200,
                    "<GribMenu><MapGroup name=\"m\"><MapGroup name=\"s\">"
                    "<MapParameterDescriptor id=\"msl\" baseURL=\"" +
                        base +
                        "/grib\" pattern=\"/$pressurelevel/$filename\"/>"
                        "</MapGroup></MapGroup></GribMenu>",
                    "text/xml");
            return testsupport::HttpServerReply(404, "");
        });
        service->startMapParameterMenuDownload();
        service->startMapParameterGribMenuDownload();
        ASSERT_TRUE(waitFor("menu"));
        ASSERT_TRUE(waitFor("gribMenu"));
        delegate->events.clear();
        server.resetCounts();
    }

    std::shared_ptr<NGImageDescriptor> tile(const std::string& parameter, int zoom, int col,
                                            int row) {
        auto d = std::make_shared<NGImageDescriptor>();
        d->setParameter(parameter);
        if (!parameter.empty() && parameter != "radarprog") d->setDtg(kDtg);
        d->setZoomLevel(zoom);
        d->setCol(col);
        d->setRow(row);
        d->setName("tile_" + std::to_string(row));
        return d;
    }

    std::shared_ptr<NGImageDescriptor> dataFile(const std::string& filename) {
        auto d = std::make_shared<NGImageDescriptor>();
        d->setParameter("msl");
        d->setDtg(kDtg);
        d->setPressureLevel(0);
        d->setFilename(filename);
        d->setName(filename);
        return d;
    }

    // Loads asynchronously and waits for the final report.
    void load(const std::shared_ptr<NGImageDescriptor>& d) {
        const size_t before = delegate->count("loaded");
        service->loadImageForImageDescriptor(d, true);
        ASSERT_TRUE(waitFor("loaded", before + 1));
    }

    std::string root() { return service->getRootDirectory(); }
};

}  // namespace

TEST_F(MapServiceStoreTest, BackgroundTileURLAndCachePath) {
    server.on("/earth/level3/0012/tile_0005.jpg", testsupport::HttpServerReply(200, png(4, 4)));
    auto d = tile("", 3, 12, 5);
    const std::uint64_t bytesBefore = MapService::downloadedBytesCount();
    load(d);
    EXPECT_EQ(server.requestCount("/earth/level3/0012/tile_0005.jpg"), 1);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"started", "complete", "loaded"}));
    EXPECT_TRUE(delegate->onMain);
    EXPECT_FALSE(d->image().isNull());
    EXPECT_TRUE(d->imageData());  // a background tile keeps its bytes (it may be a container)
    EXPECT_FALSE(d->needDownload());
    EXPECT_EQ(d->downloadFailedCount(), 0);
    EXPECT_TRUE(fs::exists(root() + "/map/level3/12/tile_5"));
    EXPECT_EQ(MapService::downloadedBytesCount() - bytesBefore, png(4, 4).size());

    // The next load comes from the disk, on the calling thread, without any report.
    auto again = tile("", 3, 12, 5);
    service->loadImageForImageDescriptor(again, false);
    EXPECT_FALSE(again->image().isNull());
    EXPECT_FALSE(again->isLoading());
    EXPECT_EQ(server.totalRequestCount(), 1);
}

TEST_F(MapServiceStoreTest, ConfiguredExtension) {
    // A configuration with "ext" names the tiles with it.
    service->imageQueueMap().waitUntilAllOperationsAreFinished();
    const std::string base = server.url("");
    server.on("/api/MapService.php",
              testsupport::HttpServerReply(200,
                                           "<MapMenu><Config version=\"1\" ext=\".png\" "
                                           "backgroundBaseURL=\"" +
                                               base +
                                               "/e2\"/><MapParameterDescriptor id=\"p\" "
                                               "baseURL=\"" +
                                               base + "/p\"/></MapMenu>",
                                           "text/xml"));
    {
        MenuCache& cache = service->mapParameterMenuCache();
        std::lock_guard lock(cache.mutex);
        cache.insertdtg = QDateTime();
    }
    service->startMapParameterMenuDownload();
    ASSERT_TRUE(waitFor("menu"));
    EXPECT_EQ(service->urlForImageDescriptor(*tile("", 0, 1, 0)),
              base + "/e2/level0/0001/tile_0000.png");
}

TEST_F(MapServiceStoreTest, ProductTileOfANewerServerFileIsLoadedAgain) {
    server.on("/radar/20130808_1200/2/0003/0001.png", testsupport::HttpServerReply(200, png(2, 2)));
    const QDateTime serverWrote = utcAgo(3600);
    auto d = tile("radar", 2, 3, 1);
    d->setMtime(serverWrote);
    load(d);
    ASSERT_FALSE(d->image().isNull());
    EXPECT_FALSE(d->imageData());  // a product tile keeps only its image
    const std::string step = root() + "/radar/2013-08-08 12:00:00 +0000/";
    ASSERT_TRUE(fs::exists(step + "level2/3/tile_1"));

    // Cached after the server wrote it: served from the disk.
    auto cached = tile("radar", 2, 3, 1);
    cached->setMtime(serverWrote);
    load(cached);
    EXPECT_EQ(server.totalRequestCount(), 1);
    EXPECT_FALSE(cached->image().isNull());

    // A descriptor whose server file is newer than the folder: the whole time step goes and
    // the tile is fetched again.
    fs::create_directories(step + "level5/0");
    auto newer = tile("radar", 2, 3, 1);
    newer->setMtime(QDateTime::currentDateTimeUtc().addSecs(60));
    load(newer);
    EXPECT_EQ(server.totalRequestCount(), 2);
    EXPECT_FALSE(newer->image().isNull());
    EXPECT_FALSE(fs::exists(step + "level5"));
    EXPECT_TRUE(fs::exists(step + "level2/3/tile_1"));
}

TEST_F(MapServiceStoreTest, ProgTilesExpireAfterTenMinutes) {
    server.on("/prog/1/0000/0000.png", testsupport::HttpServerReply(200, png(2, 2)));
    load(tile("radarprog", 1, 0, 0));
    const std::string file = root() + "/radarprog/(null)/level1/0/tile_0";
    ASSERT_TRUE(fs::exists(file));
    struct Case {
        double age;
        int requests;
    } cases[] = {{540, 1}, {660, 2}};
    for (const Case& c : cases) {
        setModified(file, utcAgo(c.age));
        auto d = tile("radarprog", 1, 0, 0);
        load(d);
        EXPECT_EQ(server.totalRequestCount(), c.requests) << c.age;
        EXPECT_FALSE(d->image().isNull());
    }
}

// A request for a file that is being downloaded waits for that download and reads what it
// stored: one request to the server, and neither ends without bytes (which made its requester
// ask again in every step until the first ended). When the first fails, so does the second,
// as a reported failure that its requester backs off from.
TEST_F(MapServiceStoreTest, DuplicateInFlightDownloadsOnce) {
    // The server holds its answers until the second request has gone to its download.
    std::atomic<bool> release{false};
    auto held = [&release](int status, std::string body) {
        return [&release, status, body](const testsupport::HttpServerRequest&) {
            for (int i = 0; i < 2000 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return testsupport::HttpServerReply(status, body);
        };
    };
    server.on("/radar/20130808_1200/1/0000/0000.png", held(200, png(2, 2)));
    server.on("/radar/20130808_1200/1/0000/0001.png", held(500, "busy"));
    struct Case {
        int row;
        bool ok;
    } cases[] = {{0, true}, {1, false}};
    size_t loads = 0;
    for (const Case& c : cases) {
        release = false;
        auto first = tile("radar", 1, 0, c.row), second = tile("radar", 1, 0, c.row);
        const int before = server.totalRequestCount();
        service->loadImageForImageDescriptor(first, true);
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return server.totalRequestCount() == before + 1; }, 5));
        service->loadImageForImageDescriptor(second, true);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return second->needDownload(); }, 5));
        release = true;
        loads += 2;
        ASSERT_TRUE(waitFor("loaded", loads));
        EXPECT_EQ(server.totalRequestCount(), before + 1) << c.row;
        EXPECT_EQ(first->hasImage(), c.ok) << c.row;
        EXPECT_EQ(second->hasImage(), c.ok) << c.row;
        EXPECT_EQ(second->downloadFailedCount(), c.ok ? 0 : 1) << c.row;
        EXPECT_EQ(delegate->count("loadFailed"), c.ok ? 0u : 2u) << c.row;
    }
}

// A load its requester cancels closes its connection at once and ends without bytes and
// without a failure (its file is not held back when it is wanted again). A request for the
// same file that waited on it downloads the file itself; a cancelled load that has not
// started asks the server for nothing.
TEST_F(MapServiceStoreTest, ACancelledLoadClosesItsConnectionAndIsNoFailure) {
    const std::string path = "/radar/20130808_1200/1/0000/0000.png";
    testsupport::HttpServerReply slow(200, png(2, 2));
    slow.delaySeconds = 20;  // shorter than the download timeout: only the cancel cuts it short
    server.on(path, slow);
    auto first = tile("radar", 1, 0, 0), second = tile("radar", 1, 0, 0);
    service->loadImageForImageDescriptor(first, true);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return server.totalRequestCount() == 1; }, 5));
    service->loadImageForImageDescriptor(second, true);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return second->needDownload(); }, 5));
    server.on(path, testsupport::HttpServerReply(200, png(2, 2)));
    first->cancelLoad();
    // Not cut short, the first would end with the image, 20 s on.
    ASSERT_TRUE(waitFor("loaded", 2));
    EXPECT_FALSE(first->hasImage());
    EXPECT_EQ(first->downloadFailedCount(), 0);
    EXPECT_TRUE(second->hasImage());
    EXPECT_EQ(second->downloadFailedCount(), 0);
    EXPECT_EQ(delegate->count("loadFailed"), 0u);
    EXPECT_EQ(server.totalRequestCount(), 2);

    auto never = tile("radar", 1, 0, 1);
    never->cancelLoad();
    service->loadImageForImageDescriptor(never, true);
    ASSERT_TRUE(waitFor("loaded", 3));
    EXPECT_FALSE(never->hasImage());
    EXPECT_EQ(never->downloadFailedCount(), 0);
    EXPECT_EQ(server.totalRequestCount(), 2);
}

// The store gives a shown map's load leave to be asked again, with the pause of a failed load:
// while its connection hangs and the server answers the product promptly, it is asked once
// more after the pause and takes the first answer; a load of a map not shown waits for its own.
TEST_F(MapServiceStoreTest, OnlyAShownMapsHangingLoadIsAskedAgainAfterThePause) {
    service->imageQueueOverlay().setMaxConcurrentOperationCount(4);
    const double hang = MapService::kAskAgainSeconds + 6;
    std::map<std::string, int> askings;
    std::mutex mutex;
    auto firstHangs = [&](const testsupport::HttpServerRequest& request) {
        testsupport::HttpServerReply reply(200, png(2, 2));
        std::lock_guard lock(mutex);
        if (++askings[request.path] == 1) reply.delaySeconds = hang;
        return reply;
    };
    const std::string shownPath = "/radar/20130808_1200/1/0001/0000.png";
    const std::string leftPath = "/radar/20130808_1200/1/0001/0001.png";
    server.on(shownPath, firstHangs);
    server.on(leftPath, firstHangs);
    server.on("/radar/20130808_1200/1/0000/0000.png", testsupport::HttpServerReply(200, png(2, 2)));
    // The server answers the product at once: it is not slow with it.
    auto before = tile("radar", 1, 0, 0);
    service->loadImageForImageDescriptor(before, true);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return before->hasImage(); }, 8));

    auto shown = tile("radar", 1, 1, 0), left = tile("radar", 1, 1, 1);
    shown->setIsForShownMap(true);
    service->loadImageForImageDescriptor(shown, true);
    service->loadImageForImageDescriptor(left, true);
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return server.requestCount(shownPath) == 1 && server.requestCount(leftPath) == 1; },
        8));
    // Well within the pause: asked once.
    platform::runMainLoopFor(MapService::kAskAgainSeconds / 3);
    EXPECT_EQ(server.requestCount(shownPath), 1);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return shown->hasImage(); }, hang + 8));
    EXPECT_EQ(server.requestCount(shownPath), 2);
    EXPECT_EQ(shown->downloadFailedCount(), 0);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return left->hasImage(); }, hang + 8));
    EXPECT_EQ(server.requestCount(leftPath), 1);
}

// A shown map's file whose first connection is reset while its second asking answers takes the
// second's answer: the load neither fails nor is asked a third time. Its first connection hears
// nothing and is reset 5 s after the pause; the second asking's head comes at once, its body
// 8 s later.
TEST_F(MapServiceStoreTest, AResetFirstConnectionLeavesTheAnsweringSecondAsking) {
    service->imageQueueOverlay().setMaxConcurrentOperationCount(4);
    const std::string path = "/grib/0/wind_12.png";
    std::atomic<int> askings = 0;
    server.on(path, [&](const testsupport::HttpServerRequest&) {
        testsupport::HttpServerReply reply(200, png(4, 2), "image/png");
        if (++askings == 1)
            reply.resetAfterSeconds = MapService::kAskAgainSeconds + 5;
        else
            reply.bodyDelaySeconds = 8;
        return reply;
    });
    // The server answers the product at once: it is not slow with it.
    server.on("/grib/0/before.png", testsupport::HttpServerReply(200, png(4, 2), "image/png"));
    load(dataFile("before.png"));

    auto file = dataFile("wind_12.png");
    file->setIsForShownMap(true);
    service->loadImageForImageDescriptor(file, true);
    ASSERT_TRUE(waitFor("loaded", 2, MapService::kAskAgainSeconds + 5 + 8 + 8));
    EXPECT_TRUE(file->hasImage());
    EXPECT_EQ(file->downloadFailedCount(), 0);
    EXPECT_EQ(delegate->count("loadFailed"), 0u);
    EXPECT_EQ(server.requestCount(path), 2);
}

// A load hears that its answer is coming as soon as the answer's head arrives, while the body
// is still on its way: its requester never closes such a load to make room for another, which
// would throw away what came and start a large file on a slow link over. A load whose server
// has sent nothing has heard nothing.
TEST_F(MapServiceStoreTest, ALoadHearsThatItsAnswerIsComing) {
    service->imageQueueOverlay().setMaxConcurrentOperationCount(4);
    testsupport::HttpServerReply coming(200, png(2, 2), "image/png");
    coming.bodyDelaySeconds = 30;
    testsupport::HttpServerReply silent(200, png(2, 2), "image/png");
    silent.delaySeconds = 30;
    server.on("/grib/0/coming", coming);
    server.on("/grib/0/silent", silent);
    auto comingLoad = dataFile("coming"), silentLoad = dataFile("silent");
    service->loadImageForImageDescriptor(comingLoad, true);
    service->loadImageForImageDescriptor(silentLoad, true);
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            return server.requestCount("/grib/0/coming") == 1 &&
                   server.requestCount("/grib/0/silent") == 1;
        },
        8));
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return comingLoad->hasHeardAnswer(); }, 8))
        << "the head came, and the load was not told";
    EXPECT_FALSE(comingLoad->hasResult());
    EXPECT_FALSE(silentLoad->hasHeardAnswer());
    comingLoad->cancelLoad();
    silentLoad->cancelLoad();
    ASSERT_TRUE(waitFor("loaded", 2));
    EXPECT_EQ(delegate->count("loadFailed"), 0u);
}

// The server's answers tell of loads of their own product only. A background tile answered at
// once says nothing of a data product the server has not answered yet: a shown map's data file
// that takes longer than the pause is slow, not hung, and is asked once.
TEST_F(MapServiceStoreTest, ATilesPromptAnswerTellsNothingOfADataFile) {
    service->imageQueueOverlay().setMaxConcurrentOperationCount(4);
    server.on("/earth/level1/0000/tile_0000.jpg", testsupport::HttpServerReply(200, png(2, 2)));
    testsupport::HttpServerReply slow(200, png(2, 2), "image/png");
    slow.delaySeconds = MapService::kAskAgainSeconds + 2;
    server.on("/grib/0/slow", slow);
    auto background = tile("", 1, 0, 0);
    service->loadImageForImageDescriptor(background, true);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return background->hasImage(); }, 8));
    ASSERT_EQ(server.requestCount("/earth/level1/0000/tile_0000.jpg"), 1);

    auto file = dataFile("slow");
    file->setIsForShownMap(true);
    service->loadImageForImageDescriptor(file, true);
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return file->hasResult(); }, slow.delaySeconds + 8));
    EXPECT_EQ(server.requestCount("/grib/0/slow"), 1);
}

// The app's end: downloads under way end at once instead of at their answer (which would
// come after the application object, which the decoders need, is gone), queued tiles are
// dropped, and a tile asked for afterwards asks the server for nothing.
TEST_F(MapServiceStoreTest, StoppingCutsRunningDownloadsShortAndDropsTheQueuedTiles) {
    testsupport::HttpServerReply slow(200, png(2, 2));
    slow.delaySeconds = 20;  // shorter than the download timeout: only the stop cuts it short
    for (const char* path : {"0000/0000", "0000/0001", "0001/0000", "0001/0001"})
        server.on(std::string("/radar/20130808_1200/1/") + path + ".png", slow);
    // Two run (the queue's width), the third waits.
    const std::shared_ptr<NGImageDescriptor> tiles[] = {
        tile("radar", 1, 0, 0), tile("radar", 1, 1, 0), tile("radar", 1, 0, 1)};
    for (const auto& d : tiles) service->loadImageForImageDescriptor(d, true);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return server.totalRequestCount() == 2; }, 5));

    service->stopLoadingTiles();
    EXPECT_EQ(service->imageQueueOverlay().operationCount(), 0);
    for (const auto& d : tiles) EXPECT_TRUE(d->image().isNull());
    EXPECT_EQ(server.totalRequestCount(), 2);

    auto later = tile("radar", 1, 1, 1);
    service->loadImageForImageDescriptor(later, true);
    service->imageQueueOverlay().waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(later->image().isNull());
    EXPECT_EQ(server.totalRequestCount(), 2);
}

TEST_F(MapServiceStoreTest, InvisibleTilesLoadNothing) {
    delegate->tilesVisible = false;
    auto d = tile("radar", 1, 0, 0);
    load(d);
    EXPECT_TRUE(d->isLoading());
    EXPECT_FALSE(d->needDownload());
    EXPECT_EQ(d->downloadFailedCount(), 0);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"loaded"});
    EXPECT_EQ(server.totalRequestCount(), 0);
}

TEST_F(MapServiceStoreTest, DataFilesKeepTheirBytes) {
    const std::vector<uint8_t> container = hvgwrite::HVGWrite({{6, 0, {{1, 2, 3}}}});
    server.on("/grib/0/preca_12.hvg",
              testsupport::HttpServerReply(200, std::string(container.begin(), container.end())));
    server.on("/grib/0/msl_12.png", testsupport::HttpServerReply(200, png(4, 2)));
    auto hvg = dataFile("preca_12.hvg");
    load(hvg);
    ASSERT_TRUE(hvg->imageData());
    EXPECT_EQ(*hvg->imageData(), container);
    EXPECT_TRUE(hvg->image().isNull());
    EXPECT_EQ(hvg->downloadFailedCount(), 0);
    EXPECT_TRUE(fs::exists(root() + "/msl/2013-08-08 12:00:00 +0000/0/preca_12.hvg"));

    auto image = dataFile("msl_12.png");
    load(image);
    EXPECT_FALSE(image->image().isNull());
    EXPECT_TRUE(image->imageData());

    // Both come back from the disk with their bytes.
    auto again = dataFile("preca_12.hvg");
    service->loadImageFromDisk(*again, true);
    ASSERT_TRUE(again->imageData());
    EXPECT_EQ(*again->imageData(), container);
}

struct BadBody {
    const char* name;
    testsupport::HttpServerReply reply;
};

TEST_F(MapServiceStoreTest, BodiesThatAreNeitherImageNorContainerFail) {
    const std::string page = "<html><body>Service unavailable</body></html>";
    testsupport::HttpServerReply cut(200, png(64, 64));
    cut.truncateAfter = long(png(64, 64).size() / 2);
    const BadBody cases[] = {
        {"html error page", testsupport::HttpServerReply(503, page, "text/html")},
        {"html with status 200", testsupport::HttpServerReply(200, page, "text/html")},
        {"404", testsupport::HttpServerReply(404, "")},
        {"cut off half way", cut},
        {"broken container", testsupport::HttpServerReply(200, std::string(" HVG\x05\0\0\0", 8))},
    };
    int n = 0;
    for (const BadBody& c : cases) {
        const std::string name = "msl_" + std::to_string(n++) + ".jp2";
        server.on("/grib/0/" + name, c.reply);
        auto d = dataFile(name);
        const size_t failures = delegate->count("loadFailed");
        load(d);
        EXPECT_EQ(d->downloadFailedCount(), 1) << c.name;
        EXPECT_FALSE(d->imageData()) << c.name;
        EXPECT_TRUE(d->image().isNull()) << c.name;
        EXPECT_EQ(delegate->count("loadFailed"), failures + 1) << c.name;
        EXPECT_FALSE(fs::exists(root() + "/msl/2013-08-08 12:00:00 +0000/0/" + name)) << c.name;
    }
    // The reports of a failed load come in their order.
    EXPECT_EQ(std::vector<std::string>(delegate->events.end() - 4, delegate->events.end()),
              (std::vector<std::string>{"started", "loadFailed", "complete", "loaded"}));
}

TEST_F(MapServiceStoreTest, HostileNamesNeverLeaveTheCacheRoot) {
    struct Case {
        const char* name;
        std::function<void(NGImageDescriptor&)> edit;
    } cases[] = {
        {"file name with ..", [](NGImageDescriptor& d) { d.setFilename("../../../../escape"); }},
        {"file name with /", [](NGImageDescriptor& d) { d.setFilename("a/b"); }},
        {"file name ..", [](NGImageDescriptor& d) { d.setFilename(".."); }},
        {"file name with NUL", [](NGImageDescriptor& d) { d.setFilename(std::string("a\0b", 3)); }},
        {"file name with query", [](NGImageDescriptor& d) { d.setFilename("x?y=1"); }},
        {"cache name absolute", [](NGImageDescriptor& d) { d.setName("/tmp/escape"); }},
        {"cache name ..", [](NGImageDescriptor& d) { d.setName(".."); }},
        {"product ..", [](NGImageDescriptor& d) { d.setParameter(".."); }},
        {"product with /", [](NGImageDescriptor& d) { d.setParameter("msl/../../x"); }},
    };
    for (const Case& c : cases) {
        auto d = dataFile("ok.jp2");
        c.edit(*d);
        EXPECT_FALSE(service->filePathForImageDescriptor(*d)) << c.name;
        load(d);
        EXPECT_EQ(d->downloadFailedCount(), 1) << c.name;
        EXPECT_FALSE(d->imageData()) << c.name;
    }
    EXPECT_EQ(server.totalRequestCount(), 0);
    EXPECT_FALSE(fs::exists(dir + "/escape"));
    // Legal names stay legal: spaces, dots inside and unicode.
    auto fine = dataFile("msl 2013.08.08 ü.jp2");
    EXPECT_EQ(service->filePathForImageDescriptor(*fine),
              root() + "/msl/2013-08-08 12:00:00 +0000/0/msl 2013.08.08 ü.jp2");
}

TEST_F(MapServiceStoreTest, UnknownProductEndsAsAFailure) {
    auto d = tile("nope", 0, 0, 0);
    load(d);
    EXPECT_EQ(d->downloadFailedCount(), 1);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"started", "loadFailed", "loaded"}));
    EXPECT_EQ(server.totalRequestCount(), 0);
}

TEST_F(MapServiceStoreTest, SynchronousLoad) {
    server.on("/radar/20130808_1200/0/0001/0000.png", testsupport::HttpServerReply(200, png(3, 3)));
    auto d = tile("radar", 0, 1, 0);
    const QImage image = service->syncLoadImageForImageDescriptor(d, true);
    EXPECT_EQ(image.width(), 3);
    EXPECT_FALSE(d->isLoading());
    auto missing = tile("radar", 0, 0, 0);
    EXPECT_TRUE(service->syncLoadImageForImageDescriptor(missing, true).isNull());
    EXPECT_TRUE(missing->needDownload());
    EXPECT_EQ(missing->downloadFailedCount(), 1);
}

TEST_F(MapServiceStoreTest, ClearCacheKeepsTwoDaysAndTheBackground) {
    const std::string r = root();
    const struct {
        std::string path;
        double ageHours;
        bool kept;
    } folders[] = {
        {r + "/radar/47h", 47, true}, {r + "/radar/49h", 49, false},  {r + "/other/49h", 49, false},
        {r + "/other/1h", 1, true},   {r + "/map/level0", 100, true},
    };
    for (const auto& f : folders) {
        fs::create_directories(f.path + "/level0/0");
        std::ofstream(f.path + "/level0/0/tile_0") << "x";
        setModified(f.path, utcAgo(f.ageHours * 3600));
    }
    fs::create_directories(MapService::getCacheDirectory());
    service->clearCache();
    for (const auto& f : folders) EXPECT_EQ(fs::exists(f.path), f.kept) << f.path;
    EXPECT_FALSE(fs::exists(MapService::getCacheDirectory()));

    // Short of background time, a product folder is left after its first removal.
    fs::create_directories(r + "/radar/a");
    fs::create_directories(r + "/radar/b");
    setModified(r + "/radar/a", utcAgo(50 * 3600));
    setModified(r + "/radar/b", utcAgo(50 * 3600));
    service->clearCache([] { return 10.0; });
    EXPECT_EQ(int(fs::exists(r + "/radar/a")) + int(fs::exists(r + "/radar/b")), 1);
}

TEST_F(MapServiceStoreTest, ContainerImage) {
    auto plane = [](uint8_t v) {
        QImage image(2, 2, QImage::Format_Grayscale8);
        image.fill(v);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return std::vector<uint8_t>(out.begin(), out.end());
    };
    std::vector<hvgwrite::HVGWriterEntry> entries = {
        {1, 0, {plane(10)}}, {1, 1, {plane(20)}}, {1, 2, {plane(30)}}, {1, 3, {plane(40)}}};
    const QImage image = MapService::createImageFromHVG(hvgwrite::HVGWrite(entries));
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(std::vector<uint8_t>(image.constBits(), image.constBits() + 4),
              (std::vector<uint8_t>{10, 20, 30, 40}));
    entries.pop_back();
    EXPECT_TRUE(MapService::createImageFromHVG(hvgwrite::HVGWrite(entries)).isNull());  // 3
    entries.resize(7, entries[0]);
    EXPECT_TRUE(MapService::createImageFromHVG(hvgwrite::HVGWrite(entries)).isNull());  // 7
}

// A torn or damaged file in the cache is not handed on for ever: it is removed and the file
// is downloaded again. Seen: a garbage level-0 earth tile left the globe without its Earth
// until the caches were emptied by hand.
TEST_F(MapServiceStoreTest, UnusableCachedFilesAreDownloadedAgain) {
    const std::string good = png(4, 4);
    server.on("/earth/level0/0001/tile_0000.jpg", testsupport::HttpServerReply(200, good));
    server.on("/radar/20130808_1200/2/0003/0001.png", testsupport::HttpServerReply(200, good));
    server.on("/grib/0/msl_7.png", testsupport::HttpServerReply(200, good));
    struct Case {
        const char* name;
        std::shared_ptr<NGImageDescriptor> d;
        NGImageDescriptor::Content content;
        std::string path, damaged;
    } cases[] = {
        {"garbage background tile", tile("", 0, 1, 0), NGImageDescriptor::Content::BackgroundTile,
         root() + "/map/level0/1/tile_0", std::string(3000, '\x17')},
        {"torn product tile", tile("radar", 2, 3, 1), NGImageDescriptor::Content::Image,
         root() + "/radar/2013-08-08 12:00:00 +0000/level2/3/tile_1", good.substr(0, 40)},
        {"garbage data file", dataFile("msl_7.png"), NGImageDescriptor::Content::Image,
         root() + "/msl/2013-08-08 12:00:00 +0000/0/msl_7.png", "<html>busy</html>"},
    };
    for (Case& c : cases) {
        c.d->setContent(c.content);
        fs::create_directories(fs::path(c.path).parent_path());
        std::ofstream(c.path, std::ios::binary) << c.damaged;
        load(c.d);
        EXPECT_FALSE(c.d->image().isNull()) << c.name;
        EXPECT_EQ(c.d->downloadFailedCount(), 0) << c.name;
        std::ifstream in(c.path, std::ios::binary);
        const std::string stored((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(stored, good) << c.name;
    }
    EXPECT_EQ(server.totalRequestCount(), 3);
}

// A file of the wrong kind for its request (a tile container answering a wind request, a
// picture where a container belongs) is refused before it is stored.
TEST_F(MapServiceStoreTest, FilesOfTheWrongKindAreNotStored) {
    QImage image(8, 8, QImage::Format_RGBA8888);
    image.fill(Qt::blue);
    const std::vector<uint8_t> tileContainer = hvgwrite::HVGTileFromImage(image);
    const std::vector<uint8_t> rain = hvgwrite::HVGWrite({{6, 0, {{1, 2}}}, {6, 1, {{3, 4}}}});
    const std::vector<uint8_t> clouds = hvgwrite::HVGWrite({{2, 850, {{1}}}, {1, 850, {{2}}}});
    auto text = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
    using Content = NGImageDescriptor::Content;
    const struct {
        const char* name;
        Content content;
        std::string body;
        bool stored;
    } cases[] = {
        {"tile container for a wind field", Content::Image, text(tileContainer), false},
        {"picture for precipitation", Content::PrecipitationContainer, png(4, 4), false},
        {"clouds for precipitation", Content::PrecipitationContainer, text(clouds), false},
        {"precipitation for clouds", Content::CloudSimContainer, text(rain), false},
        {"tile container for clouds", Content::CloudSimContainer, text(tileContainer), false},
        {"precipitation", Content::PrecipitationContainer, text(rain), true},
        {"clouds", Content::CloudSimContainer, text(clouds), true},
        {"wind field", Content::Image, png(4, 4), true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "file_" + std::to_string(n++);
        server.on("/grib/0/" + name, testsupport::HttpServerReply(200, c.body));
        auto d = dataFile(name);
        d->setContent(c.content);
        load(d);
        EXPECT_EQ(d->downloadFailedCount(), c.stored ? 0 : 1) << c.name;
        EXPECT_EQ(d->hasResult(), c.stored) << c.name;
        EXPECT_EQ(fs::exists(root() + "/msl/2013-08-08 12:00:00 +0000/0/" + name), c.stored)
            << c.name;
    }
    // A background tile takes a picture or a tile container, and nothing else.
    server.on("/earth/level1/0000/tile_0000.jpg", testsupport::HttpServerReply(200, text(rain)));
    server.on("/earth/level1/0001/tile_0000.jpg",
              testsupport::HttpServerReply(200, text(tileContainer)));
    auto wrong = tile("", 1, 0, 0), right = tile("", 1, 1, 0);
    for (auto& d : {wrong, right}) d->setContent(Content::BackgroundTile);
    load(wrong);
    load(right);
    EXPECT_EQ(wrong->downloadFailedCount(), 1);
    EXPECT_EQ(right->downloadFailedCount(), 0);
    EXPECT_TRUE(right->imageData());
}

// Every download has a cap on its size and on its time in all: an endless body (a picture
// followed by zeros, which still decodes) or a server that drips its answer fails the load
// instead of filling memory or the cache, or holding a queue slot for ever.
TEST_F(MapServiceStoreTest, DownloadsHaveASizeCapAndADeadline) {
    MapService::DownloadLimits limits;
    limits.maxTileBytes = 64 << 10;
    limits.maxDataFileBytes = 128 << 10;
    limits.tileSeconds = 0.5;
    limits.dataFileSeconds = 0.5;
    service->setDownloadLimits(limits);
    const std::string picture = png(4, 4);
    std::string padded = picture + std::string(100 << 10, '\0');
    testsupport::HttpServerReply endless(200, padded, "image/png");
    endless.chunked = true;
    server.on("/radar/20130808_1200/1/0000/0000.png", endless);
    server.on("/grib/0/big.png", testsupport::HttpServerReply(200, padded + padded));
    server.on("/grib/0/small.png", testsupport::HttpServerReply(200, padded));
    testsupport::HttpServerReply late(200, picture);
    late.delaySeconds = 3;
    server.on("/radar/20130808_1200/1/0001/0000.png", late);

    auto tooLong = tile("radar", 1, 0, 0), tooBig = dataFile("big.png"),
         fits = dataFile("small.png"), tooLate = tile("radar", 1, 1, 0);
    for (const auto& d : {tooLong, tooBig, fits, tooLate}) load(d);
    EXPECT_EQ(tooLong->downloadFailedCount(), 1);
    EXPECT_EQ(tooBig->downloadFailedCount(), 1);
    EXPECT_EQ(fits->downloadFailedCount(), 0);
    EXPECT_EQ(tooLate->downloadFailedCount(), 1);
    EXPECT_FALSE(fs::exists(root() + "/radar/2013-08-08 12:00:00 +0000/level1/0/tile_0"));
    EXPECT_FALSE(fs::exists(root() + "/msl/2013-08-08 12:00:00 +0000/0/big.png"));
    EXPECT_FALSE(fs::exists(root() + "/radar/2013-08-08 12:00:00 +0000/level1/1/tile_0"));
}

// The catalogue feeds have a deadline of their own beside the time without progress.
TEST_F(MapServiceStoreTest, FeedsHaveADeadline) {
    MapService::DownloadLimits limits;
    limits.feedSeconds = 0.5;
    service->setDownloadLimits(limits);
    service->setFeedTimeoutInterval(20);
    testsupport::HttpServerReply late(200, "<MapParameterProductionFeed parameter=\"msl\"/>");
    late.delaySeconds = 3;
    server.on("/api/MapService.php", late);
    service->startMapParameterProductionFeedDownload("radar", true);
    ASSERT_TRUE(waitFor("feedFailed"));
    EXPECT_EQ(delegate->errors.back().code, platform::URLErrorTimedOut);
}

// Files are written through a temporary file renamed into place: a write that fails half way
// (here past the process's file size limit) leaves the old file whole, and no temporary file
// stays behind. A partial file in the cache was read back for ever.
TEST_F(MapServiceStoreTest, WritesAreWholeOrNothing) {
    const std::string folder = dir + "/write";
    ASSERT_TRUE(MapService::writeData({1, 2, 3}, folder, "file"));
    ASSERT_TRUE(MapService::writeData({4, 5, 6, 7}, folder, "file"));
    auto read = [&] {
        std::ifstream in(folder + "/file", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    EXPECT_EQ(read(), std::string("\4\5\6\7"));

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = MapService::writeData(std::vector<uint8_t>(100000, 9), folder, "file");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(read(), std::string("\4\5\6\7"));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// A data file's image and bytes appear together: the driver converts as soon as it sees
// either, and a 16-bit field is converted from its bytes (one published before the other
// sometimes dropped a pressure map).
TEST_F(MapServiceStoreTest, ImageAndBytesAppearTogether) {
    const auto path = service->filePathForImageDescriptor(*dataFile("msl_3.png"));
    ASSERT_TRUE(path);
    const std::string bytes = png(2, 2);
    ASSERT_TRUE(MapService::writeData(std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                      fs::path(*path).parent_path().string(),
                                      fs::path(*path).filename().string()));
    std::mutex mutex;
    std::shared_ptr<NGImageDescriptor> current;
    std::atomic<bool> done{false};
    std::atomic<int> seenAlone{0}, seen{0};
    std::thread poller([&] {
        while (!done) {
            std::shared_ptr<NGImageDescriptor> d;
            {
                std::lock_guard lock(mutex);
                d = current;
            }
            // Once there, neither goes away: an image without bytes is one published first.
            if (!d || !d->hasImage()) continue;
            ++seen;
            if (!d->imageData()) ++seenAlone;
        }
    });
    for (int i = 0; i < 3000; ++i) {
        auto d = dataFile("msl_3.png");
        {
            std::lock_guard lock(mutex);
            current = d;
        }
        service->loadImageFromDisk(*d, true);
    }
    done = true;
    poller.join();
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(seenAlone.load(), 0);
}

// A load that skips the cache (its cached copy did not convert) replaces the file when the
// download succeeds and removes it when the download fails, so the damaged copy is never read
// again.
TEST_F(MapServiceStoreTest, ALoadPastTheCacheReplacesOrRemovesTheFile) {
    const std::string good = png(2, 2);
    server.on("/grib/0/msl_8.png", testsupport::HttpServerReply(200, good));
    server.on("/grib/0/msl_9.png", testsupport::HttpServerReply(503, "busy"));
    for (const char* name : {"msl_8.png", "msl_9.png"}) {
        auto d = dataFile(name);
        const auto path = service->filePathForImageDescriptor(*d);
        ASSERT_TRUE(path);
        // A copy that decodes but did not convert (here simply an older picture).
        ASSERT_TRUE(MapService::writeData(std::vector<uint8_t>(good.begin(), good.end()),
                                          fs::path(*path).parent_path().string(), name));
        d->setNeedDownload(true);
        load(d);
        EXPECT_FALSE(d->isFromCache()) << name;
    }
    EXPECT_EQ(server.totalRequestCount(), 2);
    EXPECT_TRUE(fs::exists(*service->filePathForImageDescriptor(*dataFile("msl_8.png"))));
    EXPECT_FALSE(fs::exists(*service->filePathForImageDescriptor(*dataFile("msl_9.png"))));
}
