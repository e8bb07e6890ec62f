/*
 * Tests how MapService downloads, caches, looks up and reports its two menus, the map menu and the
 * GRIB menu. The fixture runs a local HTTP server with replaceable answers, and TestDelegate
 * supplies the endpoint and cache paths and records the reports in order. A test usually prepares
 * the memory cache, the cache file or the server's answer, starts a download or a lookup, and
 * turns the main loop until an event arrives. The memory caches are shared by all services of the
 * process, so SetUp empties them first. Request counts then show whether the service asked the
 * server or answered from a cache.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocale>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/OperationQueue.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/XmlParser.h"
#include "streaming/MapCatalogueArchive.h"
#include "streaming/MapService.h"
#include "streaming/MapServiceError.h"
#include "streaming/NGImageDescriptor.h"
#include "tests/streaming/MapCatalogueFixtures.h"
#include "tests/support/HangGuard.h"
#include "tests/support/HttpServer.h"
#include "tests/support/QtApp.h"

using namespace streaming;
using catalogue_test::fixture;
using catalogue_test::reply;
namespace fs = std::filesystem;

namespace {

struct TestDelegate : MapServiceDelegate {
    std::string server, path = "api", dir;
    // An empty optional leaves its parameter out of the feed's address, as FeedURLsFromTheDelegate
    // shows.
    std::optional<std::string> language, productID, version = "1.3";
    std::optional<QLocale> locale;

    std::vector<std::string> events;
    std::vector<MapMenu> menus, gribMenus;
    std::vector<platform::Error> errors;
    // Atomic because the write that matters comes from a wrong thread while the test's main thread
    // may be reading.
    std::atomic<bool> reportsOnMain{true};
    // Runs inside the failure callback, after the failure is recorded, so a test can call back
    // into the service at that very moment.
    std::function<void(MapService&)> onFailure;

    void report(const std::string& event) {
        if (!platform::isMainThread()) reportsOnMain = false;
        events.push_back(event);
    }
    size_t count(const std::string& event) const {
        return size_t(std::count(events.begin(), events.end(), event));
    }

    std::string serverForService(model::ServiceClient&) override { return server; }
    std::string pathForService(model::ServiceClient&) override { return path; }
    std::optional<std::string> languageForService(model::ServiceClient&) override {
        return language;
    }
    std::optional<QLocale> localeForService(model::ServiceClient&) override { return locale; }
    std::optional<std::string> productIDForService(model::ServiceClient&) override {
        return productID;
    }
    std::optional<std::string> versionForService(model::ServiceClient&) override { return version; }

    void downloadCompleteForService(model::ServiceClient&) override { report("complete"); }
    void downloadNotNeededForService(model::ServiceClient&) override { report("notNeeded"); }
    void downloadFailedForService(model::ServiceClient& s, const platform::Error& e) override {
        // The callback is declared for the general ServiceClient; the cast checks that the sender
        // really is the map service, which onFailure needs.
        EXPECT_TRUE(dynamic_cast<MapService*>(&s));
        errors.push_back(e);
        report("failed");
        if (onFailure) onFailure(*dynamic_cast<MapService*>(&s));
    }
    void serviceDidFinishDownloadWithResult(MapService&, const MapMenu& result) override {
        menus.push_back(result);
        report("finish");
    }
    void serviceDidFinishGribMenuDownloadWithResult(MapService&, const MapMenu& result) override {
        gribMenus.push_back(result);
        report("gribFinish");
    }

    // The service may write four files under this folder: each menu and each menu's configuration
    // has its own path, so a test can check them one by one.
    std::string file(const char* name) const { return dir + "/MapService/" + name; }
    std::optional<std::string> urlForMenuCacheOfService(MapService&) override {
        return file("urlForMenuCacheOfService.plist");
    }
    std::optional<std::string> urlForGribMenuCacheOfService(MapService&) override {
        return file("urlForGribMenuCacheOfService.plist");
    }
    std::optional<std::string> urlForMenuConfigCacheOfService(MapService&) override {
        return file("urlForMenuConfigCache.plist");
    }
    std::optional<std::string> urlForGribMenuConfigCacheOfService(MapService&) override {
        return file("urlForGribMenuConfigCacheOfService.plist");
    }
};

class MapServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        // One folder for each process and test, so a cache file of one test cannot be served to
        // another.
        dir = fs::temp_directory_path() /
              ("nubi_mapservice_" + std::to_string(::getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        platform::paths::setCachesDirectory(dir + "/Caches");

        server.on("/api/MapService.php", [this](const testsupport::HttpServerRequest& r) {
            // Called before the mutex is taken: a hook that blocks here holds up this answer
            // without locking anyone out of queries.
            if (beforeMenuAnswer && r.param("method") == "getParameters") beforeMenuAnswer();
            std::lock_guard lock(mutex);
            // Kept for each request, including those answered with 404, so a test can check which
            // parameters the service really sent.
            queries.push_back(r.params);
            const std::string method = r.param("method");
            if (method == "getParameters") return menuReply;
            if (method == "getGribParameters") return gribReply;
            return reply(404, "", "text/plain");
        });
        menuReply = reply(200, fixture("map_menu.xml"));
        gribReply = reply(200, fixture("grib_menu.xml"));

        // The caches are class-wide: start every test from empty ones.
        auto blank = std::make_shared<MapService>();
        for (MenuCache* c :
             {&blank->mapParameterMenuCache(), &blank->mapGribParameterMenuCache()}) {
            std::lock_guard lock(c->mutex);
            c->insertdtg = QDateTime();
            c->content.reset();
        }

        delegate->server = "http://127.0.0.1:" + std::to_string(server.port());
        delegate->dir = dir;
        service->setServiceDelegate(delegate);
        // Shorter than the app's time, so that a download that hangs fails within a test's wait of
        // 5 seconds.
        service->setFeedTimeoutInterval(2.0);
    }
    void TearDown() override {
        // Drops only the fixture's reference; a download still queued can keep the service alive
        // beyond this line.
        service.reset();
        platform::runMainLoopFor(0.02);  // let queued reports run before the delegate goes
        platform::paths::setCachesDirectory("");
        fs::remove_all(dir);
    }

    // The count runs over the whole test, so n is a total: a second "finish" is awaited with n =
    // 2. It is false when the time runs out, which is why callers assert it.
    bool waitFor(const std::string& event, size_t n = 1, double seconds = 5) {
        return platform::runMainLoopUntil([&] { return delegate->count(event) >= n; }, seconds);
    }
    // Counts requests for both menus, since they share one path and differ only in the method
    // parameter.
    int menuRequests() { return server.requestCount("/api/MapService.php"); }

    // The map menu fixture with other Config attributes, or another address of its first product.
    static std::string withConfig(const std::string& attributes) {
        std::string menu = fixture("map_menu.xml");
        // Cuts from "<Config" up to but not including "/>", so the closing of the element stays in
        // place behind the new attributes. All attributes of the fixture's element are dropped;
        // only version 3 is put back.
        const size_t begin = menu.find("<Config"), end = menu.find("/>", begin);
        return menu.replace(begin, end - begin, "<Config version=\"3\" " + attributes);
    }
    static std::string withProductURL(const std::string& url) {
        std::string menu = fixture("map_menu.xml");
        const std::string from = "baseURL=\"http://tiles.example/radar\"";
        // The search is for the exact text of the address, so the fixture must contain it; only
        // the first match is replaced.
        return menu.replace(menu.find(from), from.size(), "baseURL=\"" + url + "\"");
    }

    // Puts a menu cache of the given age into the file the delegate names.
    void writeCacheFile(const std::string& path, double ageSeconds, const std::string& feed) {
        auto parser = MapMenuFeedParser::create();
        std::optional<MapMenu> menu;
        // The parser is expected to call back before parseData returns, since the result is
        // checked on the next line.
        parser->parseData(fixture(feed), [&](auto m) { menu = m; });
        // A failed assertion leaves only this helper and marks the test as failed; the calling
        // test goes on.
        ASSERT_TRUE(menu);
        fs::create_directories(fs::path(path).parent_path());
        // The age is cut to whole seconds. An age of 23 * 3600 stamps the cache 82800 seconds
        // before now.
        const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(qint64(-ageSeconds));
        ASSERT_TRUE(archiveMenuCache({when, *menu}, path).ok());
    }

    std::string dir;
    std::mutex mutex;
    std::vector<std::multimap<std::string, std::string>> queries;
    testsupport::HttpServerReply menuReply, gribReply;
    // Run on the server's thread before the map menu is answered.
    std::function<void()> beforeMenuAnswer;
    std::shared_ptr<TestDelegate> delegate = std::make_shared<TestDelegate>();
    std::shared_ptr<MapService> service = std::make_shared<MapService>();
    // Declared last so that it stops first: its handlers use the members above, and a slow
    // answer may still be on its way when the test ends.
    testsupport::HttpServer server;
};

}  // namespace

TEST_F(MapServiceTest, QueuesHaveTheirWidths) {
    EXPECT_EQ(service->imageQueueMap().maxConcurrentOperationCount(), 2);
    EXPECT_EQ(service->imageQueueOverlay().maxConcurrentOperationCount(), 2);
    EXPECT_EQ(service->productionLoadingQueue().maxConcurrentOperationCount(), 2);
    EXPECT_EQ(service->menuLoadingQueue().maxConcurrentOperationCount(), 1);
    EXPECT_EQ(service->menuGribLoadingQueue().maxConcurrentOperationCount(), 1);
    // Asks a new service for the default, because SetUp has already given the fixture's service 2
    // seconds.
    EXPECT_DOUBLE_EQ(MapService().feedTimeoutInterval(), 20.0);
}

TEST_F(MapServiceTest, FeedURLsFromTheDelegate) {
    // The address is the server, a slash, the path, and then /MapService.php, with no slashes
    // merged. An empty path therefore gives "//MapService.php", and "/v2" gives
    // "//v2/MapService.php".
    delegate->path = "";
    delegate->version.reset();
    EXPECT_EQ(service->mapMenuURL(), delegate->server + "//MapService.php?method=getParameters");
    delegate->path = "/v2";
    // The space, the ampersand and the equals sign must be escaped. Left as they are, the value
    // would end at "de CH" and add a parameter x of its own to the query.
    delegate->language = "de CH&x=1";
    delegate->locale = QLocale(QLocale::German, QLocale::Switzerland);
    delegate->productID = "org.nubi.globe";
    delegate->version = "1.3";
    EXPECT_EQ(service->gribMenuURL(),
              delegate->server +
                  "//v2/MapService.php?method=getGribParameters&language=de%20CH%26x%3D1"
                  "&locale=de_CH&productid=org.nubi.globe&version=1.3");
}

// The locale goes with its script where the language is written in more than one.
TEST_F(MapServiceTest, LocaleKeepsItsScript) {
    delegate->locale = QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    EXPECT_NE(service->mapMenuURL().find("&locale=zh_Hans_CN&"), std::string::npos)
        << service->mapMenuURL();
}

TEST_F(MapServiceTest, MenuDownloadIsStoredAndReportedOnTheMainQueue) {
    delegate->language = "en";
    delegate->productID = "org.nubi.globe";
    service->startMapParameterMenuDownload();
    ASSERT_TRUE(waitFor("finish"));
    // The whole list is compared, which fixes the order as well as the absence of any other
    // report, such as "notNeeded".
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"complete", "finish"}));
    EXPECT_TRUE(delegate->reportsOnMain);
    ASSERT_EQ(delegate->menus[0].size(), 3u);
    ASSERT_EQ(queries.size(), 1u);
    const auto& q = queries[0];
    EXPECT_EQ(q.find("method")->second, "getParameters");
    EXPECT_EQ(q.find("language")->second, "en");
    EXPECT_EQ(q.find("productid")->second, "org.nubi.globe");
    EXPECT_EQ(q.find("version")->second, "1.3");

    // The lock ends with the block, before the service is called again below.
    MenuCache& cache = service->mapParameterMenuCache();
    {
        std::lock_guard lock(cache.mutex);
        EXPECT_TRUE(cache.isFresh());
        ASSERT_TRUE(cache.content);
        EXPECT_EQ(*cache.content, delegate->menus[0]);
    }
    EXPECT_EQ(service->config().at("backgroundBaseURL"), "http://tiles.example/earth");
    // Reads the file back from disk: the next start of the app has only this file, not the memory
    // cache.
    auto archived = unarchiveMenuCache(delegate->file("urlForMenuCacheOfService.plist"));
    ASSERT_TRUE(archived);
    EXPECT_EQ(archived->content->size(), 3u);
    auto config = platform::PropertyList::readFile(delegate->file("urlForMenuConfigCache.plist"));
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(config->toMap().value("version").toString(), "3");
    EXPECT_TRUE(fs::exists(service->getRootDirectory() + "/map/config.plist"));

    auto radar = service->parameterDescriptorForParameterID("radar_eu");
    ASSERT_TRUE(radar);
    EXPECT_EQ(radar->name(), "Radar Europe");
    EXPECT_TRUE(service->parameterDescriptorForParameterID("t"));  // found two groups deep
    // Identifiers are compared with regard to case, so "T" does not find the product "t".
    EXPECT_FALSE(service->parameterDescriptorForParameterID("T"));
    // The lookups above, including the one that found nothing, were answered from the fresh menu
    // without another request.
    EXPECT_EQ(menuRequests(), 1);
}

// A catalogue of tens of thousands of products (what 4 MiB can name) keeps its first entries
// of each kind, and is stored and read back at once: its cache file was written on the main
// thread for minutes, after each download. The first products fill the budgets of levels, areas
// and rectangles too: the file of a menu at every bound stays small.
TEST_F(MapServiceTest, ALongCatalogueIsKeptBoundedAndStoredInOnePass) {
    std::string menu = fixture("grib_menu.xml");
    std::string levels = "<PressureLevels>", area = "<MapArea name='a'>";
    // Each product gets exactly the number of levels allowed to it, with the distinct values 1000,
    // 999 and so on, so the limit for one product cuts nothing here and only the limit for the
    // whole menu does.
    for (size_t i = 0; i < MenuFeedParser::kMaxLevelsPerProduct; ++i)
        levels += "<Level>" + std::to_string(1000 - i) + "</Level>";
    for (size_t i = 0; i < MenuFeedParser::kMaxRectanglesPerArea; ++i)
        area += "<BoundingRect latitude1='" + std::to_string(i) +
                "' longitude1='-180' latitude2='-90' longitude2='180'/>";
    levels += "</PressureLevels>";
    area += "</MapArea>";
    // Rounded down, so the full products' levels alone reach the menu's budget or fall short of it
    // by less than one product's worth. The fixture's own levels and the single levels of later
    // products are there to fill the rest.
    const int kFull = int(MenuFeedParser::kMaxMenuLevels / MenuFeedParser::kMaxLevelsPerProduct);
    std::string more = "<MapGroup name='More'>";
    for (int i = 0; i < 15000; ++i) {
        // Opens a group at 0, 200, 400 and so on, and closes it at 199, 399 and so on. With 15000
        // products that makes 75 groups, the last closed at 14999, so the XML stays balanced.
        if (i % 200 == 0) more += "<MapGroup name='Extra'>";
        more +=
            "<MapParameterDescriptor id='x" + std::to_string(i) +
            "' baseURL='http://grib.example/x' pattern='/$filename'>" +
            (i < kFull ? levels + area : "<PressureLevels><Level>850</Level></PressureLevels>") +
            "</MapParameterDescriptor>\n";
        if (i % 200 == 199) more += "</MapGroup>";
    }
    more += "</MapGroup>";
    // Goes in before the last closing tag, behind the fixture's own product, which must come first
    // for the check of "t" below.
    menu.insert(menu.rfind("</GribMenu>"), more);
    // The feed must stay under the limit on bytes, or the download would be refused for its size
    // and the limits on products would not be tested.
    ASSERT_LT(menu.size(), kMaxFeedBytes);
    gribReply = reply(200, menu);
    const std::string file = delegate->file("urlForGribMenuCacheOfService.plist");
    std::optional<ArchivedMenuCache> archived;
    {
        // Covers the download, the writing of the file and the reading back, and ends with this
        // block.
        testsupport::HangGuard guard("storing a long catalogue");
        service->startMapParameterGribMenuDownload();
        ASSERT_TRUE(waitFor("gribFinish", 1, 30));
        archived = unarchiveMenuCache(file);
    }
    ASSERT_EQ(delegate->gribMenus.size(), 1u);
    const MapMenu& kept = delegate->gribMenus[0];
    // The fixture's one entry and the group "More"; the 75 inner groups do not count at this
    // level.
    ASSERT_EQ(kept.size(), 2u);
    const auto products = MapService::ungroupParameterList(kept);
    EXPECT_EQ(products.front()->paramID(), "t");
    EXPECT_EQ(products.front()->pressureLevels().size(), 3u);
    EXPECT_EQ(products.size(), MenuFeedParser::kMaxMenuProducts);
    size_t levelCount = 0, rectangles = 0;
    for (const auto& p : products) {
        levelCount += p->pressureLevels().size();
        if (p->mapArea()) rectangles += p->mapArea()->boundingRects().size();
    }
    // Equality, not just an upper bound: the budget must be used up, so a parser that drops too
    // much fails as well.
    EXPECT_EQ(levelCount, MenuFeedParser::kMaxMenuLevels);
    EXPECT_EQ(rectangles, MenuFeedParser::kMaxMenuRectangles);
    ASSERT_TRUE(archived && archived->content);
    const auto read = MapService::ungroupParameterList(*archived->content);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(read.size(), products.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i]->paramID(), products[i]->paramID());
        EXPECT_EQ(read[i]->pressureLevels(), products[i]->pressureLevels());
        // Only whether there is an area is compared here, not its rectangles.
        EXPECT_EQ(bool(read[i]->mapArea()), bool(products[i]->mapArea()));
    }
    EXPECT_LT(fs::file_size(file), size_t(1) << 20);
}

TEST_F(MapServiceTest, SecondRequestWhileOneRunsStartsNothing) {
    // Keeps the first download running while the next three calls are made.
    menuReply.delaySeconds = 0.5;
    service->startMapParameterMenuDownload();
    service->startMapParameterMenuDownload();
    // A lookup in an empty menu also asks for a download, so it must join the running one just
    // like a direct call.
    EXPECT_FALSE(service->parameterDescriptorForParameterID("t"));
    service->startMapParameterMenuDownload();
    ASSERT_TRUE(waitFor("finish"));
    // Gives a wrongly started second download time to reach the server before the requests are
    // counted.
    platform::runMainLoopFor(0.3);
    EXPECT_EQ(menuRequests(), 1);
    EXPECT_EQ(delegate->count("finish"), 1u);
    EXPECT_EQ(delegate->count("complete"), 1u);
    EXPECT_EQ(delegate->count("notNeeded"), 0u);
}

TEST_F(MapServiceTest, CacheOf23HoursIsServedWithoutARequest) {
    writeCacheFile(delegate->file("urlForMenuCacheOfService.plist"), 23 * 3600, "map_menu.xml");
    service->startMapParameterMenuDownload();
    EXPECT_TRUE(delegate->events.empty());  // reported on a later turn of the main queue
    ASSERT_TRUE(waitFor("finish"));
    // "notNeeded" takes the place of "complete" when the cache is used, and the menu itself still
    // arrives with "finish".
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"notNeeded", "finish"}));
    EXPECT_EQ(delegate->menus[0].size(), 3u);
    EXPECT_TRUE(delegate->reportsOnMain);
    // A request started by mistake would be sent in the background, so the count is taken only
    // after a short wait.
    platform::runMainLoopFor(0.2);
    EXPECT_EQ(menuRequests(), 0);
    EXPECT_TRUE(service->parameterDescriptorForParameterID("wms"));
}

TEST_F(MapServiceTest, CacheOf24HoursIsRefreshed) {
    const std::string file = delegate->file("urlForMenuCacheOfService.plist");
    // By the time the service looks at it, the cache is at least 86400 seconds old, so it has
    // passed its day. It holds the earlier menu with 2 entries, which the 3 entries checked below
    // tell apart from the downloaded one.
    writeCacheFile(file, 24 * 3600, "map_menu_previous.xml");
    EXPECT_FALSE(service->parameterDescriptorForParameterID("radar_eu"));  // stale: downloads
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(menuRequests(), 1);
    EXPECT_EQ(delegate->count("notNeeded"), 0u);
    EXPECT_EQ(delegate->menus[0].size(), 3u);
    auto archived = unarchiveMenuCache(file);
    ASSERT_TRUE(archived);
    // A stamp within the last minute shows that the file was written anew; the old one was stamped
    // a day ago.
    EXPECT_GT(archived->insertdtg, QDateTime::currentDateTimeUtc().addSecs(-60));
    EXPECT_TRUE(service->parameterDescriptorForParameterID("radar_eu"));
}

TEST_F(MapServiceTest, LookupRules) {
    writeCacheFile(delegate->file("urlForMenuCacheOfService.plist"), 2 * 3600, "map_menu.xml");
    // The first lookup loads the menu from the file by itself; no download call has to come before
    // it.
    EXPECT_TRUE(service->parameterDescriptorForParameterID("tc"));
    EXPECT_FALSE(service->parameterDescriptorForParameterID("unknown"));
    platform::runMainLoopFor(0.2);
    EXPECT_EQ(menuRequests(), 0);  // a miss in a fresh menu downloads nothing
    EXPECT_TRUE(delegate->events.empty());

    MenuCache& cache = service->mapParameterMenuCache();
    {
        std::lock_guard lock(cache.mutex);
        // Ages only the copy in memory. The file is still 2 hours old, yet a download follows:
        // once a menu is in memory, its stamp decides.
        cache.insertdtg = QDateTime::currentDateTimeUtc().addSecs(-25 * 3600);
    }
    // The stale menu still contains "tc", but a lookup does not answer from a menu older than its
    // day; it starts a download and returns nothing.
    EXPECT_FALSE(service->parameterDescriptorForParameterID("tc"));
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(menuRequests(), 1);
}

// The caches are emptied when the app moves to another endpoint: a menu asked for before that
// names the old endpoint's addresses. Its asker still hears of it, but it is not kept for the
// services that ask the new endpoint; a download begun afterwards is kept again.
TEST_F(MapServiceTest, AMenuAskedForBeforeTheCachesWereEmptiedIsNotKept) {
    std::atomic<bool> asked{false};
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    beforeMenuAnswer = [&asked, answered] {  // the first answer waits
        // exchange returns false for the first request only, so that one waits on the server's
        // thread until the test sets the promise, and later requests pass straight through.
        if (!asked.exchange(true)) answered.wait();
    };
    service->startMapParameterMenuDownload();
    // The request must have reached the server before the caches are emptied; otherwise the
    // download might begin afterwards and its menu would rightly be kept.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return asked.load(); }, 5.0));
    MapService::emptyClassWideCaches();
    answer.set_value();
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(delegate->menus.size(), 1u);
    auto isKept = [this] {
        MenuCache& cache = service->mapParameterMenuCache();
        std::lock_guard lock(cache.mutex);
        return cache.content.has_value();
    };
    // Memory, configuration and file are checked one after the other, since the old endpoint's
    // addresses could survive in any of them.
    EXPECT_FALSE(isKept());
    EXPECT_TRUE(service->config().empty());
    EXPECT_FALSE(fs::exists(delegate->file("urlForMenuCacheOfService.plist")));

    service->startMapParameterMenuDownload();
    // The first "finish" is still counted, so the second download is awaited as the second one.
    ASSERT_TRUE(waitFor("finish", 2));
    EXPECT_TRUE(isKept());
    EXPECT_FALSE(service->config().empty());
    EXPECT_TRUE(fs::exists(delegate->file("urlForMenuCacheOfService.plist")));
}

TEST_F(MapServiceTest, GribMenuDownloadAndLookup) {
    // The empty cache makes this lookup fail and start the download that the next line waits for.
    EXPECT_FALSE(service->parameterGribDescriptorForParameterID("t"));
    ASSERT_TRUE(waitFor("gribFinish"));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"complete", "gribFinish"}));
    EXPECT_EQ(queries.at(0).find("method")->second, "getGribParameters");
    EXPECT_EQ(service->gribConfig().at("version"), "7");
    EXPECT_TRUE(fs::exists(delegate->file("urlForGribMenuConfigCacheOfService.plist")));
    auto t = service->parameterGribDescriptorForParameterID("t");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->pressureLevels().size(), 3u);

    // A fresh GRIB menu is served from the cache.
    service->startMapParameterGribMenuDownload();
    ASSERT_TRUE(waitFor("gribFinish", 2));
    // The other reports come from the first download, and the single request below confirms that
    // the second call did not reach the server.
    EXPECT_EQ(delegate->count("notNeeded"), 1u);
    EXPECT_EQ(menuRequests(), 1);
}

// A GRIB menu that names no product (an error page that reads as XML) or an address that
// leads nowhere is a failure: nothing is stored, and the next request asks the service again.
TEST_F(MapServiceTest, UnusableGribMenusAreNotKept) {
    const std::string menu = fixture("grib_menu.xml");
    std::string nowhere = menu;
    const std::string from = "baseURL=\"http://grib.example/t\"";
    // An address with a space and no scheme, in a document that is otherwise well formed, so the
    // failure must come from checking the content and not from the XML parser.
    nowhere.replace(nowhere.find(from), from.size(), "baseURL=\"grib t\"");
    const std::string answers[] = {"<html><body>Service unavailable</body></html>",
                                   "<GribMenu><Config version=\"1\"/></GribMenu>", nowhere};
    size_t failures = 0;
    for (const std::string& answer : answers) {
        gribReply = reply(200, answer);
        service->startMapParameterGribMenuDownload();
        // The events add up over the loop, so the first answer waits for 1 failure, the second for
        // 2 and the third for 3.
        ASSERT_TRUE(waitFor("failed", ++failures)) << answer.substr(0, 40);
        EXPECT_EQ(delegate->errors.back().domain, kMapInvalidFeedDomain);
        EXPECT_FALSE(fs::exists(delegate->file("urlForGribMenuCacheOfService.plist")));
        MenuCache& cache = service->mapGribParameterMenuCache();
        std::lock_guard lock(cache.mutex);
        EXPECT_FALSE(cache.content);
    }
    EXPECT_EQ(delegate->count("gribFinish"), 0u);
    gribReply = reply(200, menu);
    service->startMapParameterGribMenuDownload();
    ASSERT_TRUE(waitFor("gribFinish"));
    // Three refused answers and the good one: had any refused menu been kept, the next call would
    // have been served from it and the count would be lower.
    EXPECT_EQ(menuRequests(), 4);
}

// A menu file of an earlier run that names nothing usable is not served for its day: the
// menu is downloaded, and the file goes.
TEST_F(MapServiceTest, UnusableMenuFilesAreNotServed) {
    const std::string file = delegate->file("urlForMenuCacheOfService.plist");
    // One hour old, so by its age alone the file would be served. Only its content can make the
    // service download again.
    writeCacheFile(file, 3600, "map_menu_config_late.xml");
    service->startMapParameterMenuDownload();
    ASSERT_TRUE(waitFor("finish"));
    EXPECT_EQ(delegate->count("notNeeded"), 0u);
    EXPECT_EQ(menuRequests(), 1);
    EXPECT_EQ(delegate->menus.back().size(), 3u);
}

TEST_F(MapServiceTest, ChangedConfigVersionClearsTheBackgroundTiles) {
    const std::string root = service->getRootDirectory();
    const std::string tile = root + "/map/level0/0/tile_0";
    // Stands in for a downloaded background tile; only whether the file exists matters, not what
    // is in it.
    auto putTile = [&] {
        fs::create_directories(fs::path(tile).parent_path());
        std::ofstream(tile) << "jpeg";
    };
    // Returns an empty string when there is no readable configuration file, so a missing file
    // shows up as a failed comparison.
    auto storedVersion = [&] {
        auto v = platform::PropertyList::readFile(root + "/map/config.plist");
        return v.ok() ? v->toMap().value("version").toString().toStdString() : std::string();
    };
    // n is the total number of "finish" reports so far, hence 1, 2 and 3 in the calls below.
    auto download = [&](size_t n) {
        MenuCache& cache = service->mapParameterMenuCache();
        {
            std::lock_guard lock(cache.mutex);
            // Without this the menu of the previous download would still be fresh and would be
            // served with no request, so the version would never be compared.
            cache.insertdtg = QDateTime();  // stale
        }
        service->startMapParameterMenuDownload();
        return waitFor("finish", n);
    };

    // First download with no stored configuration and version 3: the tiles go.
    putTile();
    ASSERT_TRUE(download(1));
    EXPECT_FALSE(fs::exists(tile));
    EXPECT_EQ(storedVersion(), "3");

    // The same version keeps them.
    putTile();
    ASSERT_TRUE(download(2));
    EXPECT_TRUE(fs::exists(tile));

    // Another version removes them and records the new one.
    std::string feed = fixture("map_menu.xml");
    // The 11 characters are the length of version="3", quotes included, so exactly that attribute
    // is exchanged.
    feed.replace(feed.find("version=\"3\""), 11, "version=\"4\"");
    menuReply.body = feed;
    ASSERT_TRUE(download(3));
    EXPECT_FALSE(fs::exists(tile));
    EXPECT_EQ(storedVersion(), "4");
    EXPECT_EQ(service->config().at("version"), "4");
}

TEST_F(MapServiceTest, FailuresReachTheDelegateOnTheMainQueue) {
    struct Case {
        const char* name;
        testsupport::HttpServerReply reply;
        const char* domain;
        // 0 means that only the domain is compared, as for the parser's errors. The first case
        // shows that an HTML page sent with status 500 is reported as a parser error.
        long code;
    } cases[] = {
        {"500 page", reply(500, fixture("error500.html"), "text/html"),
         platform::kXMLParserErrorDomain, 0},
        {"malformed", reply(200, fixture("malformed.xml")), platform::kXMLParserErrorDomain, 0},
        {"truncated file", reply(200, fixture("map_menu_truncated.xml")),
         platform::kXMLParserErrorDomain, 0},
        {"cut connection", reply(200, fixture("map_menu.xml"), "text/xml", 0, 200),
         platform::kURLErrorDomain, platform::URLErrorNetworkConnectionLost},
        {"empty", reply(200, ""), kMapInvalidFeedDomain, kMapFeedErrorCode},
        {"slow", reply(200, fixture("map_menu.xml"), "text/xml", 2.0), platform::kURLErrorDomain,
         platform::URLErrorTimedOut},
        // Answers that read as XML but name nothing usable are failures too, never a menu
        // kept for a day.
        {"error page with 200", reply(200, "<html><body><h1>Maintenance</h1></body></html>"),
         kMapInvalidFeedDomain, kMapFeedErrorCode},
        {"tiles nowhere", reply(200, withConfig("backgroundBaseURL=\"nowhere\"")),
         kMapInvalidFeedDomain, kMapFeedErrorCode},
        {"tile address of 5000 characters",
         reply(200,
               withConfig("backgroundBaseURL=\"http://t.example/" + std::string(5000, 'a') + "\"")),
         kMapInvalidFeedDomain, kMapFeedErrorCode},
        {"extension with a space",
         reply(200, withConfig("backgroundBaseURL=\"http://t.example\" ext=\".j pg\"")),
         kMapInvalidFeedDomain, kMapFeedErrorCode},
        {"product address nowhere", reply(200, withProductURL("radar")), kMapInvalidFeedDomain,
         kMapFeedErrorCode},
    };
    // An old menu stays in place through every failure.
    writeCacheFile(delegate->file("urlForMenuCacheOfService.plist"), 2 * 86400,
                   "map_menu_previous.xml");
    // Counts the failures so far. Each case waits for one more, so a case cannot pass on the
    // report of the one before it.
    size_t n = 0;
    for (const Case& c : cases) {
        menuReply = c.reply;
        // Only the slow answer outlasts the time without a byte; the others, answered at once,
        // get the app's, however busy the machine.
        service->setFeedTimeoutInterval(c.reply.delaySeconds > 0 ? 0.4
                                                                 : kDefaultFeedTimeoutSeconds);
        service->startMapParameterMenuDownload();
        ASSERT_TRUE(waitFor("failed", ++n)) << c.name;
        // The newest error belongs to the current case, because the loop does not go on until that
        // case has failed.
        const platform::Error& e = delegate->errors.back();
        EXPECT_EQ(e.domain, c.domain) << c.name;
        if (c.code) {
            EXPECT_EQ(e.code, c.code) << c.name;
        }
        EXPECT_FALSE(e.description.empty()) << c.name;
    }
    // Lets a late or doubled report arrive before the checks that nothing was reported as
    // finished.
    platform::runMainLoopFor(0.1);
    EXPECT_TRUE(delegate->reportsOnMain);
    EXPECT_EQ(delegate->count("finish"), 0u);
    EXPECT_EQ(delegate->count("complete"), 0u);
    MenuCache& cache = service->mapParameterMenuCache();
    std::lock_guard lock(cache.mutex);
    ASSERT_TRUE(cache.content);
    // Two entries are the earlier menu from the file; the fixture served by the server has three.
    // So no failure replaced or removed it, and it also did not become fresh.
    EXPECT_EQ(cache.content->size(), 2u);
    EXPECT_FALSE(cache.isFresh());
}

TEST_F(MapServiceTest, MenuBlockVariant) {
    // A two-day-old menu is handed out at once and then replaced by a download.
    writeCacheFile(delegate->file("urlForMenuCacheOfService.plist"), 2 * 86400,
                   "map_menu_previous.xml");
    // The handler may run on the download's thread while the main thread reads the list, so both
    // sides take this lock.
    std::mutex m;
    std::vector<size_t> sizes;
    service->startMapParameterMenuDownloadWithCompletionHandler([&](std::optional<MapMenu> menu) {
        std::lock_guard lock(m);
        sizes.push_back(menu ? menu->size() : 0);
    });
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            std::lock_guard lock(m);
            return sizes.size() == 2;
        },
        5));
    // First the 2 entries of the old menu, then the 3 of the downloaded one; the order shows that
    // the caller need not wait for the network.
    EXPECT_EQ(sizes, (std::vector<size_t>{2, 3}));
    platform::runMainLoopFor(0.1);
    EXPECT_EQ(delegate->count("notNeeded"), 1u);
    EXPECT_EQ(delegate->count("finish"), 0u);  // the block path reports to the block only
    EXPECT_TRUE(service->parameterDescriptorForParameterID("radar_eu"));

    // A broken document gives the block nothing and keeps the cached menu.
    menuReply = reply(200, fixture("malformed.xml"));
    MenuCache& cache = service->mapParameterMenuCache();
    {
        std::lock_guard lock(cache.mutex);
        // Six days is too old to be handed out at once, unlike the two days above. Otherwise the
        // handler's first call would bring the cached menu and not the empty result expected
        // below.
        cache.insertdtg = QDateTime::currentDateTimeUtc().addSecs(-6 * 86400);
    }
    // The outer optional tells whether the handler was called, the inner one whether it got a
    // menu. A single optional could not tell "not called yet" from "called with nothing".
    std::optional<std::optional<MapMenu>> result;
    service->startMapParameterMenuDownloadWithCompletionHandler([&](std::optional<MapMenu> menu) {
        std::lock_guard lock(m);
        result = menu;
    });
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            std::lock_guard lock(m);
            return result.has_value();
        },
        5));
    // Looks at the inner optional, which is empty here.
    EXPECT_FALSE(*result);
    std::lock_guard lock(cache.mutex);
    // The 3 entries come from the download in the first half of the test, so the broken answer
    // left them in place.
    EXPECT_EQ(cache.content->size(), 3u);
}

TEST_F(MapServiceTest, GribBlockVariantReportsOnce) {
    std::atomic<int> calls{0};
    std::optional<MapMenu> got;
    service->startMapParameterGribMenuDownloadWithCompletionHandler([&](std::optional<MapMenu> m) {
        // Stored before the counter is raised: the main thread reads got only after it has seen
        // calls go above 0.
        got = m;
        ++calls;
    });
    ASSERT_TRUE(waitFor("gribFinish"));
    // The block is called on the download's thread, after the report is posted.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return calls > 0; }, 60));
    // Leaves time for a second call, which would break the rule that the block is called once.
    platform::runMainLoopFor(0.2);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 1u);
    EXPECT_EQ(delegate->count("gribFinish"), 1u);
    EXPECT_EQ(delegate->count("complete"), 1u);

    // Fresh now: served from the cache to both.
    service->startMapParameterGribMenuDownloadWithCompletionHandler([&](auto) { ++calls; });
    // Checked with no wait: with a fresh menu the block has been called before the function
    // returns, while the delegate's report comes later through the main loop.
    EXPECT_EQ(calls, 2);
    ASSERT_TRUE(waitFor("gribFinish", 2));
    EXPECT_EQ(menuRequests(), 1);
}

TEST_F(MapServiceTest, ServiceOutlivesItsCallerWhileDownloading) {
    // Keeps the download under way while the test gives up its reference.
    menuReply.delaySeconds = 0.3;
    service->startMapParameterMenuDownload();
    std::weak_ptr<MapService> watch = service;
    service.reset();
    EXPECT_FALSE(watch.expired());  // the queued download holds it
    ASSERT_TRUE(waitFor("finish"));
    // Being kept alive must end too: once the download is over and its reports are delivered,
    // nothing may hold the service any longer.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return watch.expired(); }, 5));
}

// A service whose last reference goes with the end of one of its own operations is destroyed
// on the main thread, never on that operation's worker (whose queue it owns and would wait
// for). Without an application object the release waits for one. Runs in a process of its
// own, before any application object exists.
TEST(MapServiceDeathTest, LastReferenceDroppedByItsOwnOperationGoesToTheMainThread) {
    // In this style the test program is started again for the child instead of being forked as it
    // stands, so no threads of earlier tests come along.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells how it went: 0 is destruction on the main thread, 2 an application
    // object that existed too early, 3 a service destroyed before there was one, and 4 destruction
    // on another thread or none within 5 seconds. _Exit ends the child at once, without running
    // static destructors.
    EXPECT_EXIT(
        {
            if (QCoreApplication::instance()) std::_Exit(2);
            static std::atomic<int> destroyedOn{0};  // 1 main thread, 2 elsewhere
            struct Watched : MapService {
                ~Watched() override { destroyedOn = platform::isMainThread() ? 1 : 2; }
            };
            auto service = std::make_shared<Watched>();
            service->setFeedTimeoutInterval(0.5);
            std::promise<void> open;
            std::shared_future<void> gate = open.get_future().share();
            // Holds the serial menu queue, so the download waits behind it.
            service->menuLoadingQueue().addOperationWithBlock([gate] { gate.wait(); });
            service->startMapParameterMenuDownload();
            service.reset();  // the queued download holds the last reference
            open.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (destroyedOn != 0) std::_Exit(3);
            testsupport::ensureQtApp();
            platform::runMainLoopUntil([] { return destroyedOn != 0; }, 5);
            std::_Exit(destroyedOn == 1 ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(MapServiceTest, NoDelegateNoCrash) {
    // Separate from the fixture's service, which has a delegate; the delegate checked at the end
    // must therefore hear nothing.
    auto lonely = std::make_shared<MapService>();
    lonely->setFeedTimeoutInterval(0.5);
    lonely->startMapParameterMenuDownload();
    EXPECT_FALSE(lonely->parameterDescriptorForParameterID("t"));
    // Both the call and the lookup may have queued work, so the queue has to be empty before the
    // counts mean anything.
    lonely->menuLoadingQueue().waitUntilAllOperationsAreFinished();
    platform::runMainLoopFor(0.1);
    EXPECT_EQ(menuRequests(), 0);  // without a delegate there is no endpoint to ask
    EXPECT_TRUE(delegate->events.empty());
}

TEST_F(MapServiceTest, LookupsFromManyThreadsWhileTheMenuIsReplaced) {
    writeCacheFile(delegate->file("urlForMenuCacheOfService.plist"), 3600, "map_menu.xml");
    // Loads the menu from the file before the threads start, and keeps its descriptor to compare
    // with the one found after the refresh.
    auto first = service->parameterDescriptorForParameterID("radar_eu");
    ASSERT_TRUE(first);
    std::atomic<bool> stop{false};
    std::atomic<int> foundNew{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value, as the loop changes it while the threads run; even
        // threads look up "radar_eu" and odd ones "t".
        threads.emplace_back([&, t] {
            NGImageDescriptor r;
            r.setDtg(catalogue_test::utc(2013, 8, 8, 12, 0));
            for (int i = 0; !stop; ++i) {
                r.setCol(i);
                auto p = service->parameterDescriptorForParameterID(t % 2 ? "t" : "radar_eu");
                // Uses the descriptor as well as finding it, so that a product handed out must
                // still work while its menu is being replaced.
                if (p && p->patternWithImageDescriptor(r) && p != first) ++foundNew;
            }
        });
    }
    // Meanwhile the menu goes stale and a download replaces it.
    {
        MenuCache& cache = service->mapParameterMenuCache();
        std::lock_guard lock(cache.mutex);
        cache.insertdtg = QDateTime();
    }
    service->startMapParameterMenuDownload();
    const bool refreshed =
        waitFor("finish") && platform::runMainLoopUntil([&] { return foundNew > 0; }, 5);
    // The threads are stopped and joined before anything is asserted. A failed ASSERT returns at
    // once, and destroying a thread that has not been joined ends the whole program.
    stop = true;
    for (auto& t : threads) t.join();
    ASSERT_TRUE(refreshed);
    EXPECT_GE(menuRequests(), 1);
    // Lookups that meet the stale menu between the end of a download and its storing on the
    // main queue may start another one; each reports on its own.
    platform::runMainLoopUntil([&] { return int(delegate->count("finish")) >= menuRequests(); }, 5);
    // The replaced menu has its own descriptor objects, so the same identifier now leads to
    // another one than before.
    EXPECT_NE(service->parameterDescriptorForParameterID("radar_eu"), first);
}

TEST_F(MapServiceTest, RequestInAnswerToAFailureStartsADownload) {
    // As the catalogue's owner does: ask again as soon as the failure is known.
    for (const char* body : {"", "<broken"}) {
        std::atomic<int> answered{0};
        // Replaces the fixture's handler for this path, so that the first answer is the bad body
        // and later ones are the good menu.
        server.on("/api/MapService.php", [&](const testsupport::HttpServerRequest&) {
            return answered++ == 0 ? reply(200, body) : reply(200, fixture("map_menu.xml"));
        });
        // Each round compares the full list of events, so those of the previous round have to go.
        delegate->events.clear();
        // Answers one failure only, by clearing itself before it asks again; a second failure
        // would end in the wait below and not in an endless loop of requests.
        delegate->onFailure = [this](MapService& s) {
            delegate->onFailure = nullptr;
            s.startMapParameterMenuDownload();
        };
        {
            MenuCache& cache = service->mapParameterMenuCache();
            std::lock_guard lock(cache.mutex);
            // In the second round the menu of the first is still fresh and would be served with no
            // request, so it is made stale.
            cache.insertdtg = QDateTime();
        }
        service->startMapParameterMenuDownload();
        ASSERT_TRUE(waitFor("finish")) << body;
        // The new download starts from within the failure report, so the service must already
        // count the failed one as over; otherwise the call would start nothing and only "failed"
        // would be recorded.
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"failed", "complete", "finish"}));
        EXPECT_EQ(answered, 2);
    }
}
