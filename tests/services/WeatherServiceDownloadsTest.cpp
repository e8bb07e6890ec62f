// The weather downloads against the stand-in service (tools/standin) on a free port: what
// they fetch and store, when a location is pending and when it is free again, the faults the
// stand-in provokes, the queue trimming, and the stand-in's weather feed as the client reads it.
#include <gtest/gtest.h>

#include <regex>

#include "platform/Http.h"
#include "services/WeatherFeedDownload.h"
#include "services/WeatherServiceParser.h"
#include "services/WeatherStore.h"
#include "tests/services/WeatherTestSupport.h"
#include "tests/support/HttpServer.h"
#include "tests/support/StandinProcess.h"

using services::WeatherService;
using services::WSDay;
using services::WSHour;
using services::WSObs;
using services::WSRange;
using weathertest::Announcements;

namespace {

struct WeatherServiceDownloadsTest : ::testing::Test {
    static inline std::unique_ptr<testsupport::StandinProcess> standin;
    std::shared_ptr<weathertest::RecordingDelegate> delegate =
        std::make_shared<weathertest::RecordingDelegate>();
    std::shared_ptr<WeatherService> service;
    model::LocationResult place = weathertest::berlin();

    static void SetUpTestSuite() {
        standin = std::make_unique<testsupport::StandinProcess>();
        // The downloads give up after 20 s without a byte, which the stand-in's first weather
        // answer can take on a busy machine.
        ASSERT_TRUE(standin->awaitWeather());
    }
    // The pointer is static, so without this the process would live on until the program's static
    // objects are destroyed.
    static void TearDownTestSuite() { standin.reset(); }

    size_t logStart = 0;

    void SetUp() override {
        testsupport::ensureQtApp();
        ASSERT_EQ(standin->clearFaults(), 200);
        logStart = standin->log().size();
        // The service takes its server from the delegate, so a test redirects its downloads by
        // changing this one string.
        delegate->server = standin->base();
        service = WeatherService::create(weathertest::freshStorePath("downloads"));
        service->setServiceDelegate(delegate);
    }
    void TearDown() override { settle(); }

    // A failed ASSERT leaves only this function: the failure is recorded, but the calling test
    // goes on.
    static void fault(const std::string& prefix, const std::string& kind) {
        ASSERT_EQ(standin->setFault(prefix, kind), 200) << prefix;
    }
    // Requests for `target` this test made. The stand-in logs a request once it has answered
    // it, so possibly after the client has: the count waits for `atLeast`.
    int requests(const std::string& target, int atLeast = 1) {
        // Counts plain substrings, so a target has to be specific enough: one ending in lid=1
        // would also count lid=101153.
        const auto count = [&] {
            const std::string log = standin->log().substr(logStart);
            int n = 0;
            for (size_t at = log.find(target); at != std::string::npos;
                 at = log.find(target, at + 1))
                ++n;
            return n;
        };
        // Running out of the 10 seconds is no failure here. The count reached is returned, and the
        // caller's comparison reports the difference.
        platform::runMainLoopUntil([&] { return count() >= atLeast; }, 10);
        return count();
    }
    // The stand-in's answer, as any client gets it.
    static std::string feedText(const std::string& target) {
        return platform::httpGet(standin->url(target)).response.body;
    }
    // Returns the attribute from the first element that has it, or nothing. The blank before the
    // name in the pattern keeps a short name from matching the end of a longer one: without it, n
    // would also match sun="..." and time would match datetime="...".
    static std::optional<std::string> attribute(const std::string& text, const std::string& element,
                                                const std::string& name) {
        std::smatch match;
        const std::regex pattern("<" + element + "[^>]* " + name + "=\"([^\"]*)\"");
        if (!std::regex_search(text, match, pattern)) return std::nullopt;
        return match[1];
    }

    // Waits in two steps. First the download operations end; then a marker block is put on the
    // main queue behind whatever they left there, and once it has run, their merges and reports
    // have been delivered too. The first step blocks the calling thread, so a caller must not hold
    // anything the operations need, such as the save context's mutex.
    void settle() {
        service->weatherDownloadQueue().waitUntilAllOperationsAreFinished();
        bool done = false;
        platform::dispatchMain([&] { done = true; });
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return done; }, 30));
    }
    // Gives up after 30 seconds and returns false, so callers wrap it in ASSERT_TRUE.
    bool waitFor(const std::function<bool()>& condition) {
        return platform::runMainLoopUntil(condition, 30);
    }
    static bool contains(const std::vector<int64_t>& list, int64_t uid) {
        return std::find(list.begin(), list.end(), uid) != list.end();
    }
    template <class Record>
    std::vector<std::shared_ptr<Record>> stored(const char* request, int64_t uid) {
        services::WeatherFetchVariables variables;
        variables.uid = uid;
        variables.date2000 = QDateTime::currentDateTimeUtc().addDays(-2);
        variables.dateEnd2000 = QDateTime::currentDateTimeUtc().addDays(20);
        return service->moc()
            .executeFetchRequest<Record>(request, variables,
                                         services::WeatherSortOrder::DateAscending)
            .value();
    }
};

}  // namespace

// ---- the observation download

TEST_F(WeatherServiceDownloadsTest, TwoQuickQueriesQueueOneDownloadAndTheMergeBringsTheWeather) {
    // The store is empty, so this query hands out a placeholder and starts the download. The
    // second one finds the location pending and returns the very same object without queueing
    // again; the direct request after it is refused for the same reason.
    const auto first = service->weatherLastObsForLocationObsOnlyAutoupdate(&place, true, true);
    const auto second = service->weatherLastObsForLocationObsOnlyAutoupdate(&place, true, true);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(second[0], first[0]);
    EXPECT_FALSE(service->updateObsWeatherFromServerForLocation(place));

    // Observing only now misses nothing: the merge is announced through the main queue, which does
    // not run before waitFor.
    Announcements merged(services::kHVPluviContentDidMergeNotification);
    ASSERT_TRUE(waitFor([&] { return !merged.posts.empty(); }));
    settle();
    EXPECT_EQ(
        merged.posts,
        (std::vector<Announcements::Post>{{4900001, services::kHVPluviUpdatedTypeObs, nullptr}}));
    EXPECT_EQ(requests("/ombrelo/ObsFeed.php?lid=4900001"), 1);
    EXPECT_EQ(delegate->count("started"), 1);
    EXPECT_EQ(delegate->count("notNeeded"), 1);
    EXPECT_EQ(delegate->count("complete"), 1);

    // This fetch goes through the same log, which is why the last count of the test is 2 and not
    // 1.
    const std::string feed = feedText("/ombrelo/ObsFeed.php?lid=4900001");
    const auto answer = service->weatherLastObsForLocationObsOnlyAutoupdate(&place, true, true);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0]->objectID(), first[0]->objectID())
        << "the observation was written into the placeholder's record";
    // The expected value goes through float because the parser keeps single precision; a plain
    // double of the same text could differ in the last digits.
    EXPECT_EQ(answer[0]->tt, double(std::stof(*attribute(feed, "lastObs", "tt"))));
    EXPECT_EQ(answer[0]->date, services::WeatherServiceParser::safeParseFullTimestamp(
                                   *attribute(feed, "lastObs", "datetime")));
    // The update reaches the stored row, not objects already handed out. A caller has to query
    // again, and gets another object with the same objectID.
    EXPECT_EQ(first[0]->tt, -9999) << "the object handed out before keeps what it had";
    // Lets a download that the query above might have started reach the log, so that the count of
    // 2 proves there was none.
    settle();
    EXPECT_EQ(requests("/ombrelo/ObsFeed.php?lid=4900001", 2), 2) << "the feed check above only";
}

TEST_F(WeatherServiceDownloadsTest, ASuccessfulDownloadStaysPendingUntilTheMergeAnnouncesIt) {
    std::vector<bool> pendingWhenAnnounced;
    // Looks at the pending list from inside the announcement, the one moment at which the order of
    // announcing and freeing can be seen.
    const auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        services::kHVPluviContentDidMergeNotification, nullptr, [&](const platform::Notification&) {
            pendingWhenAnnounced.push_back(contains(service->pendingObsDownloads(), 4900001));
        });
    Announcements updated(services::kHVPluviUpdated);
    ASSERT_TRUE(service->updateObsWeatherFromServerForLocation(place));
    // Blocks the main thread without running its queue. The download can finish and store, but its
    // merge cannot be handled yet, so the state in between holds still for the next check.
    service->weatherDownloadQueue().waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(contains(service->pendingObsDownloads(), 4900001))
        << "downloaded and stored, not yet merged";
    settle();
    // Exactly one announcement, made while the location was still pending; it is freed only
    // afterwards.
    EXPECT_EQ(pendingWhenAnnounced, std::vector<bool>{true});
    EXPECT_FALSE(contains(service->pendingObsDownloads(), 4900001));
    ASSERT_EQ(updated.posts.size(), 1u);
    EXPECT_EQ(updated.posts[0].type, services::kHVPluviUpdatedTypeObs);
    EXPECT_EQ(updated.posts[0].object, service.get());
    ASSERT_EQ(delegate->startedInfo.size(), 1u);
    EXPECT_EQ(delegate->startedInfo[0].value("uid").toLongLong(), 4900001);
}

TEST_F(WeatherServiceDownloadsTest, OfflineTheLocationIsFreedWithoutAWord) {
    // Nothing listens on this port, so the connection is refused at once instead of running into
    // the 20-second limit.
    delegate->server = "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort());
    service->weatherLastObsForLocationObsOnlyAutoupdate(&place, true, true);
    settle();
    EXPECT_EQ(delegate->count("started"), 1);
    EXPECT_EQ(delegate->count("failed") + delegate->count("complete"), 0);
    // The location has to be freed even though nothing is reported. Otherwise the query below
    // would find it pending and start nothing.
    EXPECT_TRUE(service->pendingObsDownloads().empty());
    service->weatherLastObsForLocationObsOnlyAutoupdate(&place, true, true);
    settle();
    EXPECT_EQ(delegate->count("started"), 2) << "the next query tries again";
}

TEST_F(WeatherServiceDownloadsTest, AFeedTheStandInSpoilsIsReportedOrDroppedAndTheLocationFreed) {
    const struct {
        const char* kind;
        bool reported;
    } cases[] = {{"malformed", true}, {"500", true}, {"cut", false}};
    // A 500 is treated like a malformed feed: its body goes to the XML parser, and the error
    // carries the parser's domain, not the HTTP status. A connection cut short counts as a lost
    // connection and is dropped silently, as when offline.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Lifts the fault of the round before, so that each round meets only its own kind.
        ASSERT_EQ(standin->clearFaults(), 200);
        fault("/ombrelo/ObsFeed.php", c.kind);
        delegate->reports.clear();
        ASSERT_TRUE(service->updateObsWeatherFromServerForLocation(place));
        settle();
        EXPECT_EQ(delegate->count("failed"), c.reported ? 1 : 0);
        EXPECT_EQ(delegate->count("complete"), 0);
        if (c.reported) {
            const auto& error = delegate->reports.back().error;
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain, platform::kXMLParserErrorDomain);
        }
        // The next round depends on this too: its update would be refused if the location were
        // still pending.
        EXPECT_TRUE(service->pendingObsDownloads().empty());
        EXPECT_TRUE(stored<WSObs>("ConcreteObsFetchRequest", 4900001).empty());
    }
}

TEST_F(WeatherServiceDownloadsTest, AFeedWithoutWeatherOfTheLocationIsAFailureAndFreesIt) {
    testsupport::HttpServer server;
    // Well-formed XML, so the parser raises no error, but it holds no record to store. The
    // download itself has to notice this and report it under the feed's own domain and code.
    server.on("/ombrelo/ObsFeed.php",
              testsupport::HttpServerReply(200, weathertest::feed("<forecast/>"), "text/xml"));
    delegate->server = server.url("");
    ASSERT_TRUE(service->updateObsWeatherFromServerForLocation(place));
    settle();
    ASSERT_EQ(delegate->count("failed"), 1);
    const auto& error = delegate->reports.back().error;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, services::kWeatherFeedErrorDomain);
    EXPECT_EQ(error->code, services::kWeatherFeedEmptyCode);
    EXPECT_TRUE(service->pendingObsDownloads().empty()) << "no merge would ever free it";
}

// ---- the forecast downloads

TEST_F(WeatherServiceDownloadsTest, AForecastStoresDaysHoursAndIntervalsAndAnnouncesAFullUpdate) {
    // Both observers are in place before the download starts, so that a second, unwanted
    // announcement would show in the counts as well.
    Announcements merged(services::kHVPluviContentDidMergeNotification);
    Announcements updated(services::kHVPluviUpdated);
    ASSERT_TRUE(service->updateWeatherFromServerForLocation(place));
    EXPECT_FALSE(service->updateWeatherFromServerForLocation(place)) << "pending";
    settle();
    EXPECT_EQ(
        merged.posts,
        (std::vector<Announcements::Post>{{4900001, services::kHVPluviUpdatedTypeFull, nullptr}}));
    ASSERT_EQ(updated.posts.size(), 1u);
    EXPECT_EQ(updated.posts[0].type, services::kHVPluviUpdatedTypeFull);
    EXPECT_EQ(service->pendingDownloadsCount(), 0);
    EXPECT_TRUE(service->latestDownloadDate(4900001));
    EXPECT_EQ(requests("/ombrelo/WeatherFeed.php?lid=4900001"), 1);

    EXPECT_EQ(stored<WSObs>("ConcreteObsFetchRequest", 4900001).size(), 1u);
    EXPECT_EQ(stored<WSDay>("DayFetchRequest", 4900001).size(), 14u);
    const auto hours = stored<WSHour>("HoursFetchRequest", 4900001);
    // Hours of both steps lie inside the fetch window of stored(), 88 in all.
    EXPECT_EQ(hours.size(), 48u + 40u);
    EXPECT_EQ(stored<WSRange>("RangeFetchRequest", 4900001).size(), 56u);
    for (const auto& hour : hours) {
        // The stand-in gives no sunshine for hours: each got its estimate.
        ASSERT_TRUE(hour->sun);
        EXPECT_GE(*hour->sun, 0);
        // interval is in seconds and sun in minutes, so an hour of 3600 s can have at most 60. The
        // small addition allows for rounding in the estimate.
        EXPECT_LE(*hour->sun, *hour->interval / 60 + 1e-9);
    }

    // A second forecast of 2001 bytes or more writes into the same hours.
    ASSERT_TRUE(service->updateWeatherFromServerForLocation(place));
    settle();
    EXPECT_EQ(stored<WSHour>("HoursFetchRequest", 4900001).size(), hours.size());
}

// Follows the queue as it grows, with the downloads of uids 9001 to 9008 at positions 0 to 7. The
// sixth request finds five operations and the seventh finds six, and neither cancels anything. The
// eighth finds seven, passes over the two running ones and cancels position 2, which is uid 9003.
TEST_F(WeatherServiceDownloadsTest, TheQueueShedsAnIdleForecastOnlyOnceItHoldsMoreThanFive) {
    std::vector<model::LocationResult> places;
    for (int32_t uid = 9001; uid <= 9008; ++uid) places.push_back(weathertest::berlin(uid));
    auto& queue = service->weatherDownloadQueue();
    {
        // Running downloads wait to store their feeds.
        std::lock_guard hold(service->saveMoc().mutex());
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(service->updateWeatherFromServerForLocation(places[size_t(i)]));
        // Positions 0 and 1 must really be executing before more is queued, since which operation
        // is shed depends on which ones are idle.
        ASSERT_TRUE(waitFor([&] {
            const auto ops = queue.operations();
            return ops.size() == 2 && ops[0]->isExecuting() && ops[1]->isExecuting();
        }));
        for (int i = 2; i < 6; ++i)
            ASSERT_TRUE(service->updateWeatherFromServerForLocation(places[size_t(i)]));
        auto ops = queue.operations();
        ASSERT_EQ(ops.size(), 6u) << "five operations, position 1 running: nothing went";
        for (const auto& op : ops) EXPECT_FALSE(op->isCancelled());

        ASSERT_TRUE(service->updateWeatherFromServerForLocation(places[6]));
        ops = queue.operations();
        ASSERT_EQ(ops.size(), 7u);
        for (const auto& op : ops) EXPECT_FALSE(op->isCancelled());

        // ops is still the list taken before this request, so index 2 keeps meaning uid 9003 even
        // when the queue has already let it go.
        ASSERT_TRUE(service->updateWeatherFromServerForLocation(places[7]));
        EXPECT_TRUE(ops[2]->isCancelled()) << "seven, 0 and 1 running: the waiting 2 goes";
        for (size_t i = 3; i < ops.size(); ++i) EXPECT_FALSE(ops[i]->isCancelled()) << i;
        // The mutex is still held here, so the shed location is freed without any of the running
        // downloads getting ahead. Eight requested less this one leaves 7 pending.
        ASSERT_TRUE(waitFor([&] { return !contains(service->pendingDownloads(), 9003); }));
        EXPECT_EQ(service->pendingDownloadsCount(), 7);
    }
    // Has to come after the block above: while the mutex is held, the running downloads cannot
    // store, and waiting for the queue to empty would never end.
    settle();
    const auto reportsOf = [&](int64_t uid, const std::string& kind) {
        int n = 0;
        // Each matching report adds a true, which counts as 1.
        for (const auto& r : delegate->reports) n += r.uid == uid && r.kind == kind;
        return n;
    };
    EXPECT_EQ(reportsOf(9003, "complete"), 1) << "the shed download is reported complete";
    // With 0 as the least count, requests() does not wait for a request that must not come.
    EXPECT_EQ(requests("WeatherFeed.php?lid=9003", 0), 0);
    EXPECT_EQ(reportsOf(9001, "failed"), 1) << "no such place: the stand-in's 404 is no feed";
    EXPECT_EQ(service->pendingDownloadsCount(), 0);
}

TEST_F(WeatherServiceDownloadsTest, TheCompletionEntryAnswersOnceAndRefusesAPendingLocation) {
    // The handler refers to this local, so each download given the handler must have answered
    // before the test ends; the calls to settle see to that.
    std::vector<std::pair<bool, std::optional<platform::Error>>> answers;
    const auto handler = [&](bool success, const std::optional<platform::Error>& error) {
        answers.emplace_back(success, error);
    };
    model::LocationResult withoutId = place;
    withoutId.setUid(std::nullopt);
    // Without an id nothing can be queued: the handler is called before the method returns false,
    // on the caller's own stack.
    EXPECT_FALSE(service->updateWeatherFromServerForLocationCompletionHandler(withoutId, handler));
    ASSERT_EQ(answers.size(), 1u) << "at once";
    EXPECT_EQ(answers[0].second->domain, services::kHVLocationIDUnknown);
    EXPECT_EQ(answers[0].second->code, -9999);

    {
        // Holds the queue so that the first download cannot finish before the second request is
        // made, which would then be accepted. The gate must be gone before settle, which waits for
        // the queue to empty.
        weathertest::QueueGate gate(service->weatherDownloadQueue());
        ASSERT_TRUE(service->updateWeatherFromServerForLocationCompletionHandler(place, handler));
        EXPECT_FALSE(service->updateWeatherFromServerForLocationCompletionHandler(place, handler));
        // This answer belongs to the second, refused call, although the first was accepted
        // earlier; the first call's answer arrives only after settle, as the third.
        ASSERT_EQ(answers.size(), 2u) << "at once";
        EXPECT_FALSE(answers[1].first);
        EXPECT_EQ(answers[1].second->domain, services::kHVDownloadPending);
        EXPECT_EQ(answers[1].second->code, -9998);
    }
    settle();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_TRUE(answers[2].first);
    EXPECT_FALSE(answers[2].second);
    EXPECT_EQ(service->pendingDownloadsCount(), 0);
    EXPECT_TRUE(delegate->reports.empty()) << "this entry tells only its caller";

    // Cancelled before it ran, a download still answers, once.
    {
        weathertest::QueueGate gate(service->weatherDownloadQueue());
        ASSERT_TRUE(service->updateWeatherFromServerForLocationCompletionHandler(place, handler));
        // The download is still waiting behind the gate, so it is cancelled without having run.
        // Its handler must be called all the same, or the caller would wait for good.
        service->prepareForBackground();
    }
    settle();
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_FALSE(answers[3].first);
    EXPECT_EQ(answers[3].second->code, platform::URLErrorCancelled);
}

TEST_F(WeatherServiceDownloadsTest, TheSynchronousForecastReadsThePhoneFeedOnTheCallingThread) {
    Announcements merged(services::kHVPluviContentDidMergeNotification);
    // Fetching, parsing and saving are finished when this returns, so the stored days can be
    // checked at once. Only the merge announcement still needs the main queue, hence the settle
    // before it is counted.
    EXPECT_TRUE(service->syncUpdateWeatherFromServerForLocation(place));
    EXPECT_EQ(requests("/ombreloPhoneFeed.php?lid=4900001"), 1);
    EXPECT_EQ(stored<WSDay>("DayFetchRequest", 4900001).size(), 14u);
    EXPECT_EQ(service->pendingDownloadsCount(), 0);
    settle();
    EXPECT_EQ(merged.posts.size(), 1u);

    // An empty weak pointer takes the delegate away. The address then comes from the development
    // feed URL, to which the service adds the location id itself.
    service->setServiceDelegate(std::weak_ptr<services::WeatherServiceDelegate>());
    service->setDevelopmentFeedURL(standin->url("/ombrelo/WeatherFeed.php"));
    EXPECT_TRUE(service->syncUpdateWeatherFromServerForLocation(weathertest::berlin(101153)));
    EXPECT_EQ(requests("/ombrelo/WeatherFeed.php?lid=101153"), 1) << "without a delegate";
}

TEST_F(WeatherServiceDownloadsTest, AFeedDownloadReportsToTheDelegateOfItsStart) {
    Announcements updated(services::kHVPluviUpdated);
    // create starts the download at once, outside the service's queue. The announcement therefore
    // names the download as its object, where the queued downloads name the service.
    auto download = services::WeatherFeedDownload::create(
        standin->url("/ombrelo/WeatherFeed.php?lid=4900001"), place, service->saveMoc(), service);
    ASSERT_TRUE(waitFor([&] { return delegate->count("complete") == 1; }));
    settle();
    ASSERT_EQ(updated.posts.size(), 1u);
    EXPECT_EQ(updated.posts[0].object, download.get());
    EXPECT_EQ(updated.posts[0].type, services::kHVPluviUpdatedTypeFull);
    EXPECT_EQ(stored<WSDay>("DayFetchRequest", 4900001).size(), 14u);
    EXPECT_FALSE(download->receivedData().empty());

    // A refused connection is reported as failed here, unlike in the service's queued downloads,
    // which free the location and say nothing.
    const auto failing = services::WeatherFeedDownload::create(
        "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort()) + "/x", place,
        service->saveMoc(), service);
    ASSERT_TRUE(waitFor([&] { return delegate->count("failed") == 1; }));
    EXPECT_TRUE(delegate->reports.back().error);
}

// ---- the stand-in's feed

TEST_F(WeatherServiceDownloadsTest, TheStandInAnswersEveryPlaceInItsOwnZone) {
    const struct {
        int32_t uid;
        std::vector<std::string> offsets;  // of the place's zone, winter and summer
    } places[] = {{4900001, {"+01:00", "+02:00"}},
                  {8100001, {"+09:00"}},
                  {6100001, {"+10:00", "+11:00"}},
                  {101153, {"-06:00", "-05:00"}},
                  {18228265, {"+01:00", "+02:00"}}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.uid);
        const std::string text = feedText("/ombrelo/WeatherFeed.php?lid=" + std::to_string(p.uid));
        const auto time = attribute(text, "lastObs", "datetime");
        ASSERT_TRUE(time);
        // Either offset of a zone will do, since the feed is made for the present day and the test
        // may run in winter or in summer.
        EXPECT_TRUE(std::any_of(p.offsets.begin(), p.offsets.end(), [&](const std::string& o) {
            return time->ends_with(o);
        })) << *time;
        const auto obs = services::WeatherServiceParser::safeParseFullTimestamp(*time);
        ASSERT_TRUE(obs);
        EXPECT_EQ(obs->time().minute(), 0) << "the forecast start, a whole hour";
        const auto hour = attribute(text, "hour", "time");
        ASSERT_TRUE(hour);
        // The first forecast hour follows the observation by exactly one hour. Both are compared
        // as instants, so their offsets need not be equal in the text.
        EXPECT_EQ(services::WeatherServiceParser::safeParseFullTimestamp(*hour),
                  obs->addSecs(3600));
        // weatherNumberFromString gives -9999 for an absent attribute, an empty one and a dash
        // alike, so this one check rules out all three.
        for (const char* value : {"tt", "ppp", "symbol", "n", "ww"})
            EXPECT_NE(services::WeatherServiceParser::weatherNumberFromString(
                          attribute(text, "lastObs", value)),
                      -9999)
                << value;
    }
    // A numeric id without a place is not found; an id that is no number is a bad request.
    EXPECT_EQ(platform::httpGet(standin->url("/ombrelo/ObsFeed.php?lid=1")).response.status, 404);
    EXPECT_EQ(platform::httpGet(standin->url("/ombrelo/ObsFeed.php?lid=x")).response.status, 400);
}
