// The tile and data-file store against the in-process server: paths, expiry rules, duplicates,
// cache clearing, and hostile names and bodies.
#include <QTimeZone>
#include <fstream>

#include "tests/streaming/MapServiceStoreTestSupport.h"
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
    testsupport::HttpServerReply slow(200, png(2, 2));
    slow.delaySeconds = 0.4;
    server.on("/radar/20130808_1200/1/0000/0000.png", slow);
    auto first = tile("radar", 1, 0, 0), second = tile("radar", 1, 0, 0);
    service->loadImageForImageDescriptor(first, true);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return server.totalRequestCount() == 1; }, 5));
    service->loadImageForImageDescriptor(second, true);
    ASSERT_TRUE(waitFor("loaded", 2));
    EXPECT_EQ(server.totalRequestCount(), 1);
    EXPECT_FALSE(first->image().isNull());
    EXPECT_FALSE(second->image().isNull());
    EXPECT_EQ(second->downloadFailedCount(), 0);
    EXPECT_EQ(delegate->count("loadFailed"), 0u);

    testsupport::HttpServerReply failing(500, "busy");
    failing.delaySeconds = 0.4;
    server.on("/radar/20130808_1200/1/0000/0001.png", failing);
    auto third = tile("radar", 1, 0, 1), fourth = tile("radar", 1, 0, 1);
    service->loadImageForImageDescriptor(third, true);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return server.totalRequestCount() == 2; }, 5));
    service->loadImageForImageDescriptor(fourth, true);
    ASSERT_TRUE(waitFor("loaded", 4));
    EXPECT_EQ(server.totalRequestCount(), 2);
    EXPECT_EQ(third->downloadFailedCount(), 1);
    EXPECT_EQ(fourth->downloadFailedCount(), 1);
    EXPECT_EQ(delegate->count("loadFailed"), 2u);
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
