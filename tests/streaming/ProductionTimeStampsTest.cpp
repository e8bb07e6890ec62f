// Production time stamps: the feeds, the class-wide cache and its file, the freshness rules
// and the in-progress keys.
#include <QTimeZone>
#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <thread>

#include "platform/PropertyList.h"
#include "streaming/MapServiceError.h"
#include "tests/platform/PlistTestSupport.h"
#include "tests/streaming/MapServiceStoreTestSupport.h"
#include "tests/support/ThreadCpuTime.h"

using namespace store_test;

namespace {

QDateTime hour(int h) {
    return QDateTime(QDate(2013, 8, 8), QTime(0, 0), QTimeZone::utc()).addSecs(qint64(h) * 3600);
}

std::string text(const QDateTime& d) {
    return d.toUTC().toString("yyyy-MM-dd'T'HH:mm:ss'+0000'").toStdString();
}

// A feed of `count` hourly steps, written newest first; steps in `withoutFile` have no record.
std::string feed(const std::string& parameter, const std::string& height, int count,
                 std::set<int> withoutFile = {}) {
    std::string xml = "<Production><MapParameterProductionFeed parameter=\"" + parameter + "\"" +
                      (height.empty() ? "" : " height=\"" + height + "\"") + ">";
    for (int i = count - 1; i >= 0; --i) {
        xml += "<Time dtg=\"" + text(hour(i)) + "\"";
        if (!withoutFile.count(i))
            xml += " mtime=\"" + text(hour(i).addSecs(-600)) + "\" filename=\"f" +
                   std::to_string(i) + ".jp2\"";
        xml += "/>";
    }
    return xml + "</MapParameterProductionFeed></Production>";
}

// Asked for the cache file while an answer is handled, it waits for the main loop to turn: a
// loop that does not turn meanwhile is held by that answer.
struct TurningLoopDelegate : StoreDelegate {
    std::atomic<bool> watching{false};
    std::atomic<int> turned{0}, held{0};

    std::optional<std::string> urlForProductionCacheOfService(MapService& s) override {
        if (watching) {
            auto ran = std::make_shared<std::atomic<bool>>(false);
            platform::dispatchMain([ran] { *ran = true; });
            // A bound far above what a turn takes on a loaded machine, no measure of time.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!platform::isMainThread() && !*ran && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++(*ran ? turned : held);
        }
        return StoreDelegate::urlForProductionCacheOfService(s);
    }
};

class ProductionTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        server.on("/api/MapService.php", [this](const testsupport::HttpServerRequest& r) {
            std::lock_guard lock(mutex);
            queries.push_back(r.params);
            const std::string key = r.param("parameter") + r.param("pressurelevel");
            auto it = replies.find(key);
            return it == replies.end() ? testsupport::HttpServerReply(404, "") : it->second;
        });
    }
    int requests() { return server.requestCount("/api/MapService.php"); }
    // How long an answer keeps its download in progress: the second ask must come meanwhile,
    // also on a loaded machine; well within the feeds' timeout.
    static constexpr double kInProgressSeconds = 1.0;
    void answer(const std::string& key, std::string body, double delay = 0) {
        testsupport::HttpServerReply reply(200, std::move(body), "text/xml");
        reply.delaySeconds = delay;
        std::lock_guard lock(mutex);
        replies[key] = reply;
    }
    void putEntry(const std::string& key, const std::string& xml, double ageSeconds) {
        auto parser = ProductionFeedParser::create();
        std::optional<ProductionFeedResult> result;
        parser->parseData(xml, [&](auto r, auto) { result = r; });
        ASSERT_TRUE(result);
        MapService::ProductionCache& cache = service->mapParameterProductionCache();
        std::lock_guard lock(cache.mutex);
        cache.entries[key] = {utcAgo(ageSeconds), *result};
    }

    std::mutex mutex;
    std::map<std::string, testsupport::HttpServerReply> replies;
    std::vector<std::multimap<std::string, std::string>> queries;
};

}  // namespace

TEST_F(ProductionTest, FortyOneStampsKeepTheFortyLatest) {
    answer("radar", feed("radar", "", 41, {3}));
    service->startMapParameterProductionFeedDownload("radar");
    ASSERT_TRUE(waitFor("files"));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"complete", "stamps", "files"}));
    EXPECT_TRUE(delegate->onMain);
    const auto& [stamps, parameter] = delegate->stamps[0];
    EXPECT_EQ(parameter, "radar");
    ASSERT_EQ(stamps.size(), 40u);
    EXPECT_EQ(stamps.front(), hour(1));  // sorted, the oldest dropped
    EXPECT_EQ(stamps.back(), hour(40));
    const auto& files = delegate->files[0].first;
    ASSERT_EQ(files.size(), 40u);  // every step of the feed but the one without a record
    EXPECT_EQ(files.front().dtg, hour(0));
    EXPECT_EQ(files[3].dtg, hour(4));
    EXPECT_EQ(files.back().filename, "f40.jp2");
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].find("method")->second, "getDtgsForParameter");
    EXPECT_EQ(queries[0].find("version")->second, "1.3");
    EXPECT_TRUE(MapService::productionDownloadsInProgress().empty());

    // Fresh for six minutes: answered from the cache on the caller's thread.
    delegate->events.clear();
    service->startMapParameterProductionFeedDownload("radar");
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"stamps", "files"}));
    EXPECT_EQ(requests(), 1);
    EXPECT_TRUE(service->fetchMapParameterProductionFromCacheForParameter("radar"));
}

TEST_F(ProductionTest, FortyOrFewerStampsAreAllKept) {
    answer("radar", feed("radar", "", 40));
    service->startMapParameterProductionFeedDownload("radar");
    ASSERT_TRUE(waitFor("stamps"));
    EXPECT_EQ(delegate->stamps[0].first.size(), 40u);
    EXPECT_EQ(delegate->stamps[0].first.front(), hour(0));
}

TEST_F(ProductionTest, ARestartReadsTheFile) {
    answer("t850", feed("t", "850", 3));
    service->startMapGribParameterProductionFeedDownload("t", 850, false);
    ASSERT_TRUE(waitFor("files"));
    MapService::waitUntilProductionCacheFileWritten();  // written on a worker
    ASSERT_TRUE(fs::exists(delegate->file("urlForProductionCacheOfService.plist")));
    {
        MapService::ProductionCache& cache = service->mapParameterProductionCache();
        std::lock_guard lock(cache.mutex);
        cache.entries.clear();  // as after a restart
    }
    auto restarted = std::make_shared<MapService>();
    restarted->setServiceDelegate(delegate);
    delegate->events.clear();
    restarted->startMapGribParameterProductionFeedDownload("t", 850, false);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"files"});
    ASSERT_EQ(delegate->files.back().first.size(), 3u);  // dates matched as dates
    EXPECT_EQ(delegate->files.back().first[2].filename, "f2.jp2");
    EXPECT_EQ(delegate->files.back().second, "t850");
    EXPECT_EQ(requests(), 1);
}

TEST_F(ProductionTest, GribServedForFiveDaysAndRefreshedAfterSixMinutes) {
    struct Case {
        const char* name;
        double age;
        bool filesAtOnce;
        bool downloads;
    } cases[] = {
        {"5 minutes", 300, true, false},
        {"3 days", 3 * 86400, true, true},
        {"5 days", 5 * 86400 + 1, false, true},
    };
    for (const Case& c : cases) {
        putEntry("msl0", feed("msl", "0", 2), c.age);
        answer("msl0", feed("msl", "0", 5));
        delegate->events.clear();
        server.resetCounts();
        service->startMapGribParameterProductionFeedDownload("msl", 0, false);
        EXPECT_EQ(delegate->count("files"), c.filesAtOnce ? 1u : 0u) << c.name;
        if (c.filesAtOnce) {
            EXPECT_EQ(delegate->files.back().first.size(), 2u) << c.name;
        }
        if (c.downloads) {
            ASSERT_TRUE(waitFor("files", c.filesAtOnce ? 2 : 1)) << c.name;
            EXPECT_EQ(delegate->files.back().first.size(), 5u) << c.name;
            EXPECT_EQ(delegate->count("stamps"), 1u) << c.name;
        }
        service->productionLoadingQueue().waitUntilAllOperationsAreFinished();
        platform::runMainLoopFor(0.05);
        EXPECT_EQ(requests(), c.downloads ? 1 : 0) << c.name;
        if (c.downloads) {
            EXPECT_EQ(queries.back().find("pressurelevel")->second, "0");
        }
    }
}

TEST_F(ProductionTest, AKeyInProgressIsFetchedOnce) {
    answer("radar", feed("radar", "", 2), kInProgressSeconds);
    service->startMapParameterProductionFeedDownload("radar", true);
    service->startMapParameterProductionFeedDownload("radar", true);
    EXPECT_EQ(MapService::productionDownloadsInProgress(), std::set<std::string>{"radar"});
    ASSERT_TRUE(waitFor("files"));
    service->productionLoadingQueue().waitUntilAllOperationsAreFinished();
    platform::runMainLoopFor(0.05);
    EXPECT_EQ(requests(), 1);
    EXPECT_TRUE(MapService::productionDownloadsInProgress().empty());
}

// Every globe has a service of its own. A second service asking for a key the first is
// fetching queues nothing, and still hears the answer (the data catalogue of a globe that
// started second waited for it for ever); after a failure it asks the server itself.
TEST_F(ProductionTest, AKeyAnotherServiceIsFetchingReachesBothServices) {
    const struct {
        const char* name;
        const char* id;
        std::optional<int> level;  // GRIB products only
        bool secondForces;
        bool fails;
    } cases[] = {
        {"image product", "radar", std::nullopt, false, false},
        {"GRIB product", "t", 850, false, false},
        {"GRIB product asked again by force", "t", 500, true, false},
        {"failing feed", "u", 300, false, true},
    };
    auto otherDelegate = std::make_shared<StoreDelegate>();
    otherDelegate->server = delegate->server;
    otherDelegate->dir = delegate->dir;
    auto other = std::make_shared<MapService>();
    other->setServiceDelegate(otherDelegate);
    other->setFeedTimeoutInterval(3.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = c.id + (c.level ? std::to_string(*c.level) : "");
        const std::string body = c.fails ? "<Production><broken"
                                         : feed(c.id, c.level ? std::to_string(*c.level) : "", 3);
        answer(key, body, kInProgressSeconds);
        auto ask = [&](MapService& s, bool force) {
            if (c.level)
                s.startMapGribParameterProductionFeedDownload(c.id, *c.level, force);
            else
                s.startMapParameterProductionFeedDownload(c.id, force);
        };
        const int before = requests();
        const std::string event = c.fails ? "feedFailed" : "files";
        const size_t seen = delegate->count(event), otherSeen = otherDelegate->count(event);
        ask(*service, false);
        ask(*other, c.secondForces);
        EXPECT_EQ(MapService::productionDownloadsInProgress(), std::set<std::string>{key});
        ASSERT_TRUE(waitFor(event, seen + 1));
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return otherDelegate->count(event) > otherSeen; }, 8));
        service->productionLoadingQueue().waitUntilAllOperationsAreFinished();
        other->productionLoadingQueue().waitUntilAllOperationsAreFinished();
        platform::runMainLoopFor(0.05);
        // Fetched once; a failed fetch is tried by the waiting service for itself.
        EXPECT_EQ(requests() - before, c.fails ? 2 : 1);
        if (!c.fails) {
            EXPECT_EQ(otherDelegate->files.back().second, key);
            EXPECT_EQ(otherDelegate->files.back().first.size(), 3u);
        }
        EXPECT_EQ(otherDelegate->count(event), otherSeen + 1);
        EXPECT_TRUE(MapService::productionDownloadsInProgress().empty());
    }
    other->productionLoadingQueue().waitUntilAllOperationsAreFinished();
}

TEST_F(ProductionTest, AFailureFreesEveryKey) {
    answer("slow850", feed("slow", "850", 2), 0.4);
    service->startMapGribParameterProductionFeedDownload("slow", 850, false);
    answer("bad", "<Production><broken");  // not well-formed: a feed failure
    service->startMapParameterProductionFeedDownload("bad");
    ASSERT_TRUE(waitFor("feedFailed"));
    EXPECT_TRUE(MapService::productionDownloadsInProgress().empty());
    // Asked again at once, both go out again (the slow one for the second time).
    service->startMapGribParameterProductionFeedDownload("slow", 850, false);
    answer("bad", feed("bad", "", 1));
    service->startMapParameterProductionFeedDownload("bad");
    ASSERT_TRUE(waitFor("stamps"));
    ASSERT_TRUE(waitFor("files", 3));
    EXPECT_EQ(requests(), 4);
}

TEST_F(ProductionTest, AnAnswerForAnotherProductFreesTheAskedKey) {
    // The server answers t850 with a feed of another level: that level is stored, and t850 can
    // be asked for again instead of staying "in progress" for ever.
    answer("t850", feed("t", "500", 1));
    service->startMapGribParameterProductionFeedDownload("t", 850, false);
    ASSERT_TRUE(waitFor("files"));
    EXPECT_EQ(delegate->files[0].second, "t500");
    ASSERT_TRUE(platform::runMainLoopUntil(
        [] { return MapService::productionDownloadsInProgress().empty(); }, 5));
    service->startMapGribParameterProductionFeedDownload("t", 850, false);
    ASSERT_TRUE(waitFor("files", 2));
    EXPECT_EQ(requests(), 2);
}

TEST_F(ProductionTest, BlockVariant) {
    answer("radar", feed("radar", "", 3));
    std::optional<std::vector<ProductionTime>> got;
    std::atomic<bool> called{false};
    service->startMapParameterProductionFeedDownloadWithCompletionHandler(
        "radar", [&](auto files, auto error) {
            EXPECT_FALSE(error);
            got = files;
            called = true;
        });
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return called.load(); }, 5));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 3u);
    EXPECT_TRUE(delegate->events.empty());  // no delegate report on this path
    called = false;
    service->startMapParameterProductionFeedDownloadWithCompletionHandler("radar",
                                                                          [&](auto files, auto) {
                                                                              got = files;
                                                                              called = true;
                                                                          });
    EXPECT_TRUE(called);  // fresh: at once
    EXPECT_EQ(requests(), 1);
}

// A GRIB product's feed is the asked product's at the asked level, however the feed writes the
// level or when it leaves it out: the answer is stored and reported under the asked key (a key
// of the feed's own spelling matched no level and stalled the data catalogue).
TEST_F(ProductionTest, AGribFeedAnswersForTheAskedLevel) {
    const struct {
        const char* height;
        const char* reported;
    } cases[] = {
        {"0850", "t850"}, {"850.0", "t850"}, {"", "t850"}, {" 850", "t850"}, {"500", "t500"}};
    size_t n = 0;
    for (const auto& c : cases) {
        answer("t850", feed("t", c.height, 2));
        service->startMapGribParameterProductionFeedDownload("t", 850, true);
        ASSERT_TRUE(waitFor("files", ++n)) << c.height;
        EXPECT_EQ(delegate->files.back().second, c.reported) << c.height;
        {
            MapService::ProductionCache& cache = service->mapParameterProductionCache();
            std::lock_guard lock(cache.mutex);
            EXPECT_TRUE(cache.entries.count(c.reported)) << c.height;
        }
        ASSERT_TRUE(platform::runMainLoopUntil(
            [] { return MapService::productionDownloadsInProgress().empty(); }, 5));
    }
}

// A data product's list that cannot be had (an error page, a body that is no XML, a document
// without a product, no body at all) is told with the key it was asked under, so that its
// level alone waits and is asked again; a delegate that does not take that report gets it as
// any failed feed. Every key is freed as after any failed feed. One the service says it does
// not have (404, 410: a level it lacks) is told as such, whatever page comes with the status,
// so that it is not asked for again as soon as after a failure that may pass; a whole list that
// comes with such a status is still a list.
TEST_F(ProductionTest, AFailingGribListIsToldWithItsKey) {
    delegate->keyedListFailures = true;
    const struct {
        const char* what;
        int status;
        const char* body;
        bool gone;
    } cases[] = {{"error page", 500, "<html><body>down</body></html>", false},
                 {"not XML", 200, "<Production><broken", false},
                 {"no product", 200, "<Production/>", false},
                 {"no body", 200, "", false},
                 {"not found", 404, "not found: product msl at level 0", true},
                 {"not found, a page", 404, "<html><body>not found</body></html>", true},
                 {"not found, no product", 404, "<Production/>", true},
                 {"not found, no body", 404, "", true},
                 {"gone", 410, "gone", true}};
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard lock(mutex);
            replies["msl0"] = testsupport::HttpServerReply(c.status, c.body, "text/xml");
        }
        service->startMapGribParameterProductionFeedDownload("msl", 0, true);
        ASSERT_TRUE(waitFor("listFailed", ++n));
        EXPECT_EQ(delegate->failedLists.back(), "msl0");
        ASSERT_FALSE(delegate->errors.empty());
        EXPECT_EQ(isFeedGoneError(delegate->errors.back()), c.gone)
            << delegate->errors.back().domain;
        if (c.gone) {
            EXPECT_EQ(delegate->errors.back().code, c.status);
        }
        EXPECT_EQ(delegate->count("feedFailed"), 0u);
        EXPECT_EQ(delegate->count("files"), 0u);
        ASSERT_TRUE(platform::runMainLoopUntil(
            [] { return MapService::productionDownloadsInProgress().empty(); }, 5));
    }
    // A whole list is a list, whatever its status.
    answer("msl0", feed("msl", "0", 3));
    {
        std::lock_guard lock(mutex);
        replies["msl0"].status = 404;
    }
    service->startMapGribParameterProductionFeedDownload("msl", 0, true);
    ASSERT_TRUE(waitFor("files"));
    EXPECT_EQ(delegate->count("listFailed"), n);
    ASSERT_TRUE(platform::runMainLoopUntil(
        [] { return MapService::productionDownloadsInProgress().empty(); }, 5));
    delegate->keyedListFailures = false;
    {
        std::lock_guard lock(mutex);
        replies["msl0"] = testsupport::HttpServerReply(500, "down");
    }
    service->startMapGribParameterProductionFeedDownload("msl", 0, true);
    ASSERT_TRUE(waitFor("feedFailed"));
    EXPECT_EQ(delegate->count("listFailed"), n);
}

// A list of many steps (a 4 MiB feed lists some 50,000; a damaged cache file any number) is
// matched with its records in one pass. Each stamp walked the records: 50,000 steps took 5 s,
// 300,000 minutes, on the main thread when the list is served from the cache. Sixteen times the
// steps must cost about sixteen times as much processor time (a sort's logarithm aside), nowhere
// near 256 times: the least of a few runs each, whatever the machine's speed and load.
TEST_F(ProductionTest, AListOfManyStepsIsMatchedInOnePass) {
    constexpr int kFew = 5000, kTimes = 16, kRuns = 3;
    constexpr double kMaxRatio = kTimes * 3.0;
    std::vector<double> seconds;
    for (int steps : {kFew, kFew * kTimes}) {
        ProductionFeedResult result;
        result.parameter = "radar";
        result.timestamps.emplace();
        result.mtimes.emplace();
        for (int i = steps - 1; i >= 0; --i) {  // newest first, as the service writes them
            result.timestamps->push_back(hour(i));
            result.mtimes->push_back({hour(i), hour(i).addSecs(-600), "f" + std::to_string(i)});
        }
        // A second record of a date: the first one counts.
        result.mtimes->push_back({hour(0), hour(1), "again"});
        {
            MapService::ProductionCache& cache = service->mapParameterProductionCache();
            std::lock_guard lock(cache.mutex);
            cache.entries["radar"] = {utcAgo(0), std::move(result)};
        }
        std::optional<std::vector<ProductionTime>> files;
        double least = std::numeric_limits<double>::infinity();
        for (int run = 0; run < kRuns; ++run)
            least = std::min(
                least, testsupport::threadCpuSecondsOf([&] {
                    files = service->fetchMapParameterProductionFromCacheForParameter("radar");
                }));
        seconds.push_back(least);
        ASSERT_TRUE(files);
        ASSERT_EQ(files->size(), size_t(steps));
        EXPECT_EQ(files->front().dtg, hour(0));
        EXPECT_EQ(files->front().filename, "f0");
        EXPECT_EQ(files->back().dtg, hour(steps - 1));
        EXPECT_EQ(files->back().filename, "f" + std::to_string(steps - 1));
    }
    EXPECT_LT(seconds[1], kMaxRatio * seconds[0])
        << kFew << " steps " << seconds[0] << " s, " << kFew * kTimes << " steps " << seconds[1]
        << " s";
}

// A step whose date could not be read matches the first record whose date could not be read
// either, as equal dates do (no date equals no date); without such a record it has no file.
TEST_F(ProductionTest, AnUndatedStepMatchesTheFirstUndatedRecord) {
    const struct Case {
        const char* what;
        std::vector<ProductionTime> records;
        std::vector<std::string> files;  // in the order of the sorted steps
    } cases[] = {
        {"two undated records",
         {{hour(1), hour(0), "f1"},
          {QDateTime(), hour(0), "first"},
          {hour(0), hour(0), "f0"},
          {QDateTime(), hour(0), "second"}},
         {"first", "f0", "f1"}},
        {"no undated record", {{hour(1), hour(0), "f1"}, {hour(0), hour(0), "f0"}}, {"f0", "f1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProductionFeedResult result;
        result.parameter = "radar";
        result.timestamps = std::vector<QDateTime>{hour(1), QDateTime(), hour(0)};
        result.mtimes = c.records;
        {
            MapService::ProductionCache& cache = service->mapParameterProductionCache();
            std::lock_guard lock(cache.mutex);
            cache.entries["radar"] = {utcAgo(0), std::move(result)};
        }
        const auto files = service->fetchMapParameterProductionFromCacheForParameter("radar");
        ASSERT_TRUE(files);
        std::vector<std::string> names;
        for (const ProductionTime& file : *files) names.push_back(file.filename.value_or("-"));
        EXPECT_EQ(names, c.files);
    }
}

// A long feed (4 MiB list some 41,000 steps; these 3,000 show it) is read, matched and stored on
// the production queue: the main loop turns while its answer is handled, and hears only its lists.
// Each feed of a start rewrote the whole cache file on the main thread, for seconds.
TEST_F(ProductionTest, ALongFeedIsHandledWhileTheMainLoopTurns) {
    auto watcher = std::make_shared<TurningLoopDelegate>();
    watcher->server = delegate->server;
    watcher->dir = delegate->dir;
    service->setServiceDelegate(watcher);
    // A cache at hand: asking for the lists does not read its file, so that the cache file is
    // asked for only while the answers are handled.
    putEntry("msl0", feed("msl", "0", 2), 0);
    answer("t850", feed("t", "850", 3000));
    answer("radar", feed("radar", "", 3000));
    watcher->watching = true;
    service->startMapGribParameterProductionFeedDownload("t", 850, false);
    service->startMapParameterProductionFeedDownload("radar");
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return watcher->count("files") >= 2; }, 30));
    watcher->watching = false;
    EXPECT_EQ(watcher->held, 0);
    EXPECT_GE(watcher->turned, 2);  // asked while each answer was stored
    service->setServiceDelegate(delegate);
}

// Of a long list the steps are kept that the app uses, the earliest and the latest: the lists
// reported, the cache and the cache file (also one an older version wrote) hold no more, however
// long the feed. Every stamp and every file list end is the whole feed's.
TEST_F(ProductionTest, ALongFeedKeepsTheEndsOfItsList) {
    constexpr int kSteps = 3000;
    constexpr size_t kEnd = MapService::kProductionStepsKeptAtEachEnd;
    const std::set<int> withoutFile = {0, 1, 2, kSteps - 1, kSteps - 5};
    const std::string xml = feed("t", "850", kSteps, withoutFile);
    std::optional<ProductionFeedResult> whole;
    ProductionFeedParser::create()->parseData(xml, [&](auto r, auto) { whole = r; });
    ASSERT_TRUE(whole);
    const auto wholeFiles = MapService::productionFileList(*whole);
    ASSERT_EQ(wholeFiles.size(), size_t(kSteps) - withoutFile.size());
    auto expectEnds = [&](const std::vector<ProductionTime>& files, const std::string& where) {
        SCOPED_TRACE(where);
        ASSERT_EQ(files.size(), 2 * kEnd);
        EXPECT_TRUE(std::equal(files.begin(), files.begin() + kEnd, wholeFiles.begin()));
        EXPECT_TRUE(std::equal(files.end() - kEnd, files.end(), wholeFiles.end() - kEnd));
    };
    auto expectBounded = [&](const std::string& where) {
        SCOPED_TRACE(where);
        MapService::ProductionCache& cache = service->mapParameterProductionCache();
        std::lock_guard lock(cache.mutex);
        ASSERT_EQ(cache.entries.count("t850"), 1u);
        const ProductionFeedResult& kept = cache.entries["t850"].content;
        EXPECT_LE(kept.timestamps->size(), 4 * kEnd);
        EXPECT_LE(kept.mtimes->size(), 2 * kEnd);
    };

    answer("t850", xml);
    service->startMapGribParameterProductionFeedDownload("t", 850, false);
    ASSERT_TRUE(waitFor("files"));
    expectEnds(delegate->files[0].first, "reported");
    EXPECT_EQ(delegate->stamps[0].first, MapService::productionTimeStampList(*whole));
    expectBounded("stored");

    // A restart reads the same ends back from the file.
    MapService::waitUntilProductionCacheFileWritten();
    emptyClassWideCaches(*service);
    expectBounded("read back");
    service->startMapGribParameterProductionFeedDownload("t", 850, false);
    ASSERT_EQ(delegate->count("files"), 2u);
    expectEnds(delegate->files[1].first, "read back");

    // A file of an older version, which kept whole feeds, is read with the same bound.
    QVariantMap old{
        {"t850", QVariantMap{{"insertdtg", utcAgo(60)}, {"content", whole->toVariant()}}}};
    emptyClassWideCaches(*service);
    ASSERT_TRUE(platform::PropertyList::writeFile(
                    delegate->file("urlForProductionCacheOfService.plist"), old)
                    .ok());
    expectBounded("read from an older version's file");
    service->startMapGribParameterProductionFeedDownload("t", 850, false);
    ASSERT_EQ(delegate->count("files"), 3u);
    expectEnds(delegate->files[2].first, "read from an older version's file");
    EXPECT_EQ(requests(), 1);
}

// The cache file is written when what it holds changes, not after every feed: the same answers
// again rewrite nothing (each feed of every start rewrote it whole), a changed one is written,
// and an hour after its last write an unchanged answer writes the file again, so that its dates
// stay near the truth.
TEST_F(ProductionTest, TheCacheFileIsWrittenWhenItsListsChange) {
    const std::string path = delegate->file("urlForProductionCacheOfService.plist");
    const struct {
        const char* key;
        const char* id;
        int level;
    } levels[] = {{"t850", "t", 850}, {"t500", "t", 500}, {"u850", "u", 850}, {"msl0", "msl", 0}};
    for (const auto& l : levels) answer(l.key, feed(l.id, std::to_string(l.level), 1000));
    size_t reports = 0;
    auto askAll = [&] {
        for (const auto& l : levels)
            service->startMapGribParameterProductionFeedDownload(l.id, l.level, true);
        reports += std::size(levels);
        ASSERT_TRUE(waitFor("files", reports));
        service->productionLoadingQueue().waitUntilAllOperationsAreFinished();
        MapService::waitUntilProductionCacheFileWritten();
    };
    auto written = [&] {
        return QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::file_clock::to_sys(fs::last_write_time(path)).time_since_epoch())
                .count(),
            Qt::UTC);
    };
    askAll();
    ASSERT_TRUE(fs::exists(path));

    // The same answers again.
    setModified(path, utcAgo(600));
    askAll();
    EXPECT_LT(written(), utcAgo(300)) << "rewritten with the same lists";

    // One list changes: written, and a restart reads it.
    answer("u850", feed("u", "850", 1001));
    askAll();
    EXPECT_GT(written(), utcAgo(300));
    emptyClassWideCaches(*service);
    service->startMapGribParameterProductionFeedDownload("u", 850, false);
    ASSERT_EQ(delegate->files.back().second, "u850");
    EXPECT_EQ(delegate->files.back().first.back().dtg, hour(1000));

    // Read at a start, a file written more than an hour ago is written again.
    emptyClassWideCaches(*service);
    setModified(path, utcAgo(7200));
    service->mapParameterProductionCache();
    askAll();
    EXPECT_GT(written(), utcAgo(300));
}

// The fullest cache (as many answers as it keeps, each with as many steps as it keeps of a long
// feed, its ends without files) is written to a file that a start reads back whole: a file the
// app writes is never refused as too large.
TEST_F(ProductionTest, TheFullestCacheIsReadBack) {
    constexpr size_t kEnd = MapService::kProductionStepsKeptAtEachEnd;
    std::set<int> withoutFile;
    for (int i = 0; i < int(kEnd); ++i) {
        withoutFile.insert(i);
        withoutFile.insert(int(6 * kEnd) - 1 - i);
    }
    std::optional<ProductionFeedResult> result;
    ProductionFeedParser::create()->parseData(feed("p", "1", int(6 * kEnd), withoutFile),
                                              [&](auto r, auto) { result = r; });
    ASSERT_TRUE(result);
    const ProductionFeedResult kept = MapService::keptProductionSteps(*result);
    ASSERT_EQ(kept.timestamps->size(), 4 * kEnd);
    ASSERT_EQ(kept.mtimes->size(), 2 * kEnd);
    auto parser = ProductionFeedParser::create();
    for (size_t i = 0; i < MapService::kMaxProductionEntries + 3; ++i) {
        result->parameter = "p" + std::to_string(i);
        service->parserDidFinishDownloadWithResult(*parser, *result);
    }
    MapService::waitUntilProductionCacheFileWritten();
    emptyClassWideCaches(*service);
    MapService::ProductionCache& cache = service->mapParameterProductionCache();
    std::lock_guard lock(cache.mutex);
    ASSERT_EQ(cache.entries.size(), MapService::kMaxProductionEntries);
    EXPECT_FALSE(cache.entries.count("p0"));  // stored first, gone first
    EXPECT_TRUE(cache.entries.count("p" + std::to_string(MapService::kMaxProductionEntries + 2)));
    for (const auto& [key, entry] : cache.entries)
        EXPECT_EQ(entry.content.mtimes, kept.mtimes) << key;
}

// A file with more answers than the cache keeps (an older version kept every one) is read with
// the newest kept: the answers stored last stay, whatever the order of their keys.
TEST_F(ProductionTest, AFileOfManyAnswersKeepsTheNewest) {
    constexpr size_t kMax = MapService::kMaxProductionEntries;
    std::optional<ProductionFeedResult> result;
    ProductionFeedParser::create()->parseData(feed("p", "1", 2), [&](auto r, auto) { result = r; });
    ASSERT_TRUE(result);
    // Key i stored i minutes before the newest: the newest have the smallest keys by age, and
    // keys ordered as text ("p10" before "p9") follow no age.
    QVariantMap file;
    for (size_t i = 0; i < 3 * kMax; ++i)
        file.insert(QString("p%1").arg(i), QVariantMap{{"insertdtg", utcAgo(60.0 * double(i + 1))},
                                                       {"content", result->toVariant()}});
    emptyClassWideCaches(*service);
    const std::string path = delegate->file("urlForProductionCacheOfService.plist");
    ASSERT_TRUE(MapService::createCacheDirIfNeccessary(fs::path(path).parent_path().string()));
    ASSERT_TRUE(platform::PropertyList::writeFile(path, file).ok());
    MapService::ProductionCache& cache = service->mapParameterProductionCache();
    std::lock_guard lock(cache.mutex);
    ASSERT_EQ(cache.entries.size(), kMax);
    for (size_t i = 0; i < 3 * kMax; ++i)
        EXPECT_EQ(cache.entries.count("p" + std::to_string(i)), i < kMax ? 1u : 0u) << i;
}

// A cache file that gives no answer (damaged, cut short, refused as too long, too large or too
// deep, or of no form the app writes) is read once: each ask of the empty cache read it again,
// many times at a start, on the main thread. The lists still come from the server, the file is
// written anew with them, and that file is read at the next start.
TEST_F(ProductionTest, AnUnreadableCacheFileIsReadOnce) {
    using namespace plisttest;
    std::optional<ProductionFeedResult> answerOfFile;
    ProductionFeedParser::create()->parseData(feed("t", "500", 2),
                                              [&](auto r, auto) { answerOfFile = r; });
    ASSERT_TRUE(answerOfFile);
    const auto good = platform::PropertyList::toData(QVariantMap{
        {"t500", QVariantMap{{"insertdtg", utcAgo(60)}, {"content", answerOfFile->toVariant()}}}});
    ASSERT_TRUE(good.ok());
    std::vector<std::string> expanding;  // each array holds the next twice: 2^40 nodes
    for (uint64_t i = 0; i < 39; ++i) expanding.push_back(arrayObject({i + 1, i + 1}, 1));
    expanding.push_back(std::string("\x51\x61", 2));
    std::string deep = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i <= platform::PropertyList::kMaxDepth; ++i) deep += "<array>";
    const struct {
        const char* what;
        std::string bytes;
        std::uintmax_t length = 0;  // the bytes then zeros to this length, when longer
    } cases[] = {
        {"garbage", std::string(4096, '\x9c')},
        {"cut short", good->toStdString().substr(0, size_t(good->size()) / 2)},
        {"longer than a file that is read", "bplist00", (std::uintmax_t(1) << 30) + 1},
        {"too many objects", binaryPlist(expanding, 0, 1)},
        {"nested too deeply", deep},
        {"no dictionary", platform::PropertyList::toData(QVariantList{1, 2}).value().toStdString()},
        {"no answer of the app's form",
         platform::PropertyList::toData(QVariantMap{{"t500", QVariantMap{{"content", 1}}}})
             .value()
             .toStdString()},
    };
    const std::string path = delegate->file("urlForProductionCacheOfService.plist");
    size_t lists = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emptyClassWideCaches(*service);  // as at a start
        ASSERT_TRUE(MapService::createCacheDirIfNeccessary(fs::path(path).parent_path().string()));
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        if (c.length > c.bytes.size()) fs::resize_file(path, c.length);  // sparse: nothing stored
        const size_t before = MapService::productionCacheFileReads();
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(service->fetchMapParameterProductionFromCacheForParameter("t500"));
            MapService::ProductionCache& cache = service->mapParameterProductionCache();
            std::lock_guard lock(cache.mutex);
            EXPECT_TRUE(cache.entries.empty());
        }
        EXPECT_EQ(MapService::productionCacheFileReads(), before + 1);

        answer("t850", feed("t", "850", 3));
        service->startMapGribParameterProductionFeedDownload("t", 850, true);
        ASSERT_TRUE(waitFor("files", ++lists));
        EXPECT_EQ(delegate->files.back().second, "t850");
        EXPECT_EQ(delegate->files.back().first.size(), 3u);
        service->productionLoadingQueue().waitUntilAllOperationsAreFinished();
        MapService::waitUntilProductionCacheFileWritten();
        EXPECT_EQ(MapService::productionCacheFileReads(), before + 1);
        const auto written = platform::PropertyList::readFile(path);
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(written->toMap().keys(), QStringList{"t850"});

        // The next start reads the new file.
        emptyClassWideCaches(*service);
        EXPECT_TRUE(service->fetchMapParameterProductionFromCacheForParameter("t850"));
        EXPECT_EQ(MapService::productionCacheFileReads(), before + 2);
        ASSERT_TRUE(platform::runMainLoopUntil(
            [] { return MapService::productionDownloadsInProgress().empty(); }, 5));
    }
}

// The cache file holds at most as many answers as the cache keeps, the ones stored last: a
// start's read keeps that many too, so only the file itself shows what was written.
TEST_F(ProductionTest, TheCacheFileHoldsTheNewestAnswers) {
    constexpr size_t kMax = MapService::kMaxProductionEntries;
    constexpr size_t kMore = 3;
    // A full cache, key i stored i minutes ago: keys ordered as text follow no age.
    for (size_t i = 0; i < kMax; ++i)
        putEntry("old" + std::to_string(i), feed("old", "", 2), 60.0 * double(i + 1));
    std::optional<ProductionFeedResult> result;
    ProductionFeedParser::create()->parseData(feed("p", "1", 2), [&](auto r, auto) { result = r; });
    ASSERT_TRUE(result);
    auto parser = ProductionFeedParser::create();
    for (size_t i = 0; i < kMore; ++i) {
        result->parameter = "new" + std::to_string(i);
        service->parserDidFinishDownloadWithResult(*parser, *result);
    }
    MapService::waitUntilProductionCacheFileWritten();
    const auto file =
        platform::PropertyList::readFile(delegate->file("urlForProductionCacheOfService.plist"));
    ASSERT_TRUE(file.ok());
    const QVariantMap answers = file->toMap();
    EXPECT_EQ(size_t(answers.size()), kMax);
    for (size_t i = 0; i < kMore; ++i) EXPECT_TRUE(answers.contains(QString("new%1").arg(i))) << i;
    for (size_t i = 0; i < kMax; ++i)
        EXPECT_EQ(answers.contains(QString("old%1").arg(i)), i < kMax - kMore) << i;
}
