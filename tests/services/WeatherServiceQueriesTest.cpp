// The weather queries on a clock the test sets: the placeholder of a new location, when the
// stored observation is fresh, when a download is queued, the newest feed's hours, the answers
// during the clean-up, and locations without an id. Downloads go nowhere (a closed port): an
// observation download then gives its location back without a word.
#include <gtest/gtest.h>

#include <thread>

#include "services/WeatherServiceParser.h"
#include "services/WeatherStore.h"
#include "tests/services/WeatherTestSupport.h"
#include "tests/support/HttpServer.h"

using services::WeatherService;
using services::WSHour;
using services::WSObs;

namespace {

// Each test starts with its own store file, a clock that the test moves by setting `now`, and a
// delegate that records what the service reports. The service and the parser in store() read the
// same clock, so ages come out exact to the second.
struct WeatherServiceQueriesTest : ::testing::Test {
    weathertest::FakeClock clock;
    std::shared_ptr<weathertest::RecordingDelegate> delegate =
        std::make_shared<weathertest::RecordingDelegate>();
    std::shared_ptr<WeatherService> service;
    model::LocationResult place = weathertest::berlin(7);

    void SetUp() override {
        testsupport::ensureQtApp();
        delegate->server =
            "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort());
        service = WeatherService::create(weathertest::freshStorePath("queries"), clock.clock());
        service->setServiceDelegate(delegate);
    }
    // Waits before the members are destroyed, so that no queued download outlives the test that
    // started it.
    void TearDown() override { settle(); }

    // Lets queued downloads finish and the main queue run what they posted.
    void settle() {
        // The order matters: a download can post to the main queue until it ends, so the download
        // queue is emptied first and the marker posted after it. The main queue runs in order, so
        // once the marker has run, the earlier posts have run too.
        service->weatherDownloadQueue().waitUntilAllOperationsAreFinished();
        bool done = false;
        platform::dispatchMain([&] { done = true; });
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return done; }, 10));
    }

    // Stores a feed as a download would, at the clock's time.
    void store(const std::string& document, const model::LocationResult& at) {
        services::WeatherServiceParser parser(clock.clock());
        // The mutex is held over the parse and the save, because the service writes through this
        // same context. The final `true` makes the parser save at the end; without a save there
        // would be no merge and the main context would not learn of the records.
        auto& writer = service->saveMoc();
        std::lock_guard lock(writer.mutex());
        parser.getWeatherForSearchResultWithDataInContextAutosave(at, document, writer, true);
    }
    void store(const std::string& document) { store(document, place); }
    // An observation written `age` seconds ago.
    void storeObservation(qint64 age, const model::LocationResult& at) {
        // The parser stamps insertDtg from the clock, so the clock is turned back while storing
        // and then restored. With age 901 both the observation's date and its insertDtg are now -
        // 901. The settle() afterwards runs the merge before a query looks.
        const QDateTime now = clock.now;
        clock.now = now.addSecs(-age);
        store(weathertest::feed(weathertest::obsElement(now.addSecs(-age))), at);
        clock.now = now;
        settle();
    }
};

}  // namespace

TEST_F(WeatherServiceQueriesTest, ANewLocationGetsAStalePlaceholderAtOnceAndItsDownloadIsQueued) {
    const auto answer = service->weatherLastObsForLocationObsOnlyAutoupdate(&place, true, true);
    ASSERT_EQ(answer.size(), 1u);
    const WSObs& placeholder = *answer[0];
    EXPECT_EQ(placeholder.uid, 7);
    // 76400 seconds are 21 h 13 min 20 s, far beyond the 900 seconds an observation stays fresh.
    // The placeholder is therefore stale from birth, which is why the same query also queues a
    // download.
    EXPECT_EQ(placeholder.date, clock.now.addSecs(-76400));
    EXPECT_EQ(placeholder.insertDtg, clock.now.addSecs(-76400));
    for (const auto* value :
         {&placeholder.tt, &placeholder.td, &placeholder.n, &placeholder.ww, &placeholder.symbol,
          &placeholder.dd, &placeholder.ff, &placeholder.ffg, &placeholder.rrr, &placeholder.rrrh})
        EXPECT_EQ(*value, -9999);
    // The pressure is left without a value, while the fields above hold -9999. Code that reads a
    // placeholder has to cope with both forms of "missing".
    EXPECT_EQ(placeholder.ppp, std::nullopt);
    EXPECT_EQ(answer[0]->formattedTt(), QStringLiteral("-"));
    settle();
    EXPECT_EQ(delegate->count("started"), 1);
    EXPECT_EQ(delegate->count("notNeeded"), 0);

    // This time without autoupdate, so the query only reads. The comparison below is of pointers:
    // the first answer still holds the object, and the context hands out that same one.
    const auto again = service->weatherLastObsForLocationObsOnlyAutoupdate(&place, true, false);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], answer[0]) << "the placeholder was saved";
}

TEST_F(WeatherServiceQueriesTest, AnObservationIsFreshFor900Seconds) {
    const struct {
        qint64 age;
        // The limit itself still counts as fresh: 900 queues nothing, 901 does.
        bool queued;
    } cases[] = {{0, false}, {899, false}, {900, false}, {901, true}, {86400, true}};
    int32_t uid = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        // Each case has its own location, uid 101 to 105, so neither a record nor a pending
        // download of one case can change the answer of the next.
        const auto at = weathertest::berlin(++uid);
        storeObservation(c.age, at);
        delegate->reports.clear();
        EXPECT_EQ(service->isObsUpdateNeededForLocation(at), c.queued);
        const auto answer = service->weatherLastObsForLocationObsOnlyAutoupdate(&at, true, true);
        ASSERT_EQ(answer.size(), 1u);
        // The stored record comes back whatever its age; a stale one is answered at once while its
        // replacement is only queued.
        EXPECT_EQ(answer[0]->insertDtg, clock.now.addSecs(-c.age));
        settle();
        EXPECT_EQ(delegate->count("started"), c.queued ? 1 : 0);
        EXPECT_EQ(delegate->count("notNeeded"), c.queued ? 0 : 1);
    }
}

TEST_F(WeatherServiceQueriesTest, WhileTheDownloadIsPendingAQueryQueuesNothing) {
    // The gate holds the queue back, so the first query's download stays pending while the second
    // query is made.
    weathertest::QueueGate gate(service->weatherDownloadQueue());
    service->weatherLastObsForLocationObsOnlyAutoupdate(&place, true, true);
    EXPECT_EQ(service->pendingObsDownloads(), std::vector<int64_t>{7});
    // The placeholder is stale, yet no update is needed: a location in the pending list counts as
    // being taken care of. The direct request further down is refused for the same reason.
    EXPECT_FALSE(service->isObsUpdateNeededForLocation(place));
    // Cleared while the gate is shut, so the first download's "started" report is still to come
    // and is counted below. The single "notNeeded" is the second query's.
    delegate->reports.clear();

    const auto answer = service->weatherLastObsForLocationObsOnlyAutoupdate(&place, true, true);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_FALSE(service->updateObsWeatherFromServerForLocation(place));
    gate.open();
    settle();
    EXPECT_EQ(delegate->count("started"), 1) << "only the first query's download";
    EXPECT_EQ(delegate->count("notNeeded"), 1);
    EXPECT_TRUE(service->pendingObsDownloads().empty()) << "no network: the location is free";
}

TEST_F(WeatherServiceQueriesTest, WithoutAutoupdateAStaleObservationIsAnsweredAndNothingQueued) {
    // One second past the limit, so age alone would ask for a download; only the last argument
    // `false` prevents it. The delegate still hears "notNeeded".
    storeObservation(901, place);
    delegate->reports.clear();
    const auto answer = service->weatherLastObsForLocationObsOnlyAutoupdate(&place, true, false);
    ASSERT_EQ(answer.size(), 1u);
    settle();
    EXPECT_EQ(delegate->count("started"), 0);
    EXPECT_EQ(delegate->count("notNeeded"), 1);
    EXPECT_TRUE(service->pendingObsDownloads().empty());
}

TEST_F(WeatherServiceQueriesTest, OnlyTheHoursOfTheNewestFeedComeBackInTimeOrder) {
    const QDateTime t = clock.now;
    // The hours are given out of order in both feeds, so the order of the answer must come from
    // the query and not from the order of insertion.
    store(weathertest::feed(weathertest::hourElement(t.addSecs(3 * 3600)) +
                            weathertest::hourElement(t.addSecs(1 * 3600)) +
                            weathertest::hourElement(t.addSecs(2 * 3600))));
    // The first feed covers t+1h to t+3h, the second, written an hour later, t+2h to t+4h. The
    // hour t+1h lies within the queried range but exists only in the older feed, so it must not
    // appear.
    clock.now = t.addSecs(3600);
    store(weathertest::feed(weathertest::hourElement(t.addSecs(4 * 3600), R"(tt="2" sun="0")") +
                            weathertest::hourElement(t.addSecs(2 * 3600), R"(tt="2" sun="0")") +
                            weathertest::hourElement(t.addSecs(3 * 3600), R"(tt="2" sun="0")")));
    settle();
    const auto hours =
        service->weatherDataHoursForRange(model::HVTimeRange(t, t.addDays(1)), &place);
    ASSERT_EQ(hours.size(), 3u);
    for (size_t i = 0; i < hours.size(); ++i) {
        // For i = 0 this is t+2h, for i = 2 it is t+4h. The temperature 2 and the insertDtg show
        // that the overlapping hours are the second feed's as well.
        EXPECT_EQ(hours[i]->date, t.addSecs(qint64(i + 2) * 3600));
        EXPECT_EQ(hours[i]->tt, 2);
        EXPECT_EQ(hours[i]->insertDtg, clock.now);
    }
    settle();
    EXPECT_EQ(delegate->count("started"), 0) << "the hours never start a download";
}

TEST_F(WeatherServiceQueriesTest, DaysComeFromTheNewestFeedAndAMissingForecastIsQueued) {
    const model::HVTimeRange week(clock.now, clock.now.addDays(7));
    // No days are stored, so the answer is empty and a full download is queued, not one for the
    // observation alone.
    EXPECT_TRUE(service->weatherDataDaysForRangeLocation(week, &place).empty());
    settle();
    ASSERT_EQ(delegate->startedInfo.size(), 1u);
    EXPECT_EQ(delegate->startedInfo[0].value(services::kHVPluviUpdatedTypeKey).toString(),
              QString(services::kHVPluviUpdatedTypeFull));
    EXPECT_EQ(delegate->count("failed"), 1) << "no network";
    // The attempt is dated even though it failed; the check on repeated attempts at the end of
    // this test depends on that date.
    ASSERT_TRUE(service->latestDownloadDate(7));

    store(weathertest::feed(weathertest::dayElement(clock.now.addDays(2)) +
                            weathertest::dayElement(clock.now.addDays(1))));
    // 901 seconds make the days just stored stale and also put the failed attempt well over a
    // minute back, so a new download is allowed.
    clock.now = clock.now.addSecs(901);
    delegate->reports.clear();
    const auto days = service->weatherDataDaysForRangeLocation(week, &place);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_LT(days[0]->date, days[1]->date);
    settle();
    EXPECT_EQ(delegate->count("started"), 1) << "stale: queued again";

    // 30 seconds after the last attempt the days are still stale, but the query neither starts a
    // download nor reports "notNeeded".
    clock.now = clock.now.addSecs(30);
    delegate->reports.clear();
    service->weatherDataDaysForRangeLocation(week, &place);
    settle();
    EXPECT_TRUE(delegate->reports.empty()) << "stale, but tried less than a minute ago";
}

TEST_F(WeatherServiceQueriesTest, WhileTheCleanUpRunsTheSpanQueriesAnswerNothing) {
    const QDateTime later = clock.now.addSecs(3600);
    store(weathertest::feed(weathertest::obsElement(clock.now) + weathertest::dayElement(later) +
                            weathertest::hourElement(later) + weathertest::intervalElement(later)));
    settle();
    const model::HVTimeRange day(clock.now, clock.now.addDays(1));
    std::thread cleaner;
    {
        // Holding the writer's mutex stops cleanDB() in the middle, after it has raised its flag,
        // so the queries below meet the clean-up at a known point.
        std::lock_guard hold(service->saveMoc().mutex());
        cleaner = std::thread([&] { service->cleanDB(); });
        // The main loop keeps running during the wait, so work that is posted to the main queue is
        // not held up by this thread.
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return service->isParentReloading(); }, 10));
        EXPECT_TRUE(service->weatherDataHoursForRange(day, &place).empty());
        EXPECT_TRUE(service->weatherDataDaysForRangeLocation(day, &place).empty());
        EXPECT_TRUE(service->weatherDataIntervalForRange(day, &place).empty());
        // The last observation is the exception: it is still answered during the clean-up.
        EXPECT_EQ(service->weatherLastObsForLocationObsOnlyAutoupdate(&place, true, false).size(),
                  1u);
    }
    // Joined only after the block has released the mutex. Joining inside it would wait for a
    // thread that is itself waiting for the lock.
    cleaner.join();
    EXPECT_FALSE(service->isParentReloading());
    // The records lie an hour ahead of the clock, so the clean-up keeps them and the same queries
    // find them again.
    EXPECT_EQ(service->weatherDataHoursForRange(day, &place).size(), 1u);
    EXPECT_EQ(service->weatherDataIntervalForRange(day, &place).size(), 1u);
}

TEST_F(WeatherServiceQueriesTest, AQueryWithoutALocationIdRaises) {
    model::LocationResult withoutId = weathertest::berlin();
    withoutId.setUid(std::nullopt);
    const model::HVTimeRange day(clock.now, clock.now.addDays(1));
    // Wrapping the queries in one signature lets each of the seven run with both bad locations, a
    // null pointer and one whose uid is empty. Both must end in the same exception.
    const std::function<void(const model::Location*)> queries[] = {
        [&](auto l) { service->weatherLastObsForLocationObsOnlyAutoupdate(l, true, true); },
        [&](auto l) { service->weatherLastObsForLocationObsOnly(l, false); },
        [&](auto l) { service->weatherLastObsForLocation(l); },
        [&](auto l) { service->weatherDataHoursForRange(day, l); },
        [&](auto l) { service->weatherDataDaysForRangeLocation(day, l); },
        [&](auto l) { service->weatherDataDaysForRangeLocationAsynchronous(day, l, false); },
        [&](auto l) { service->weatherDataIntervalForRange(day, l); },
    };
    for (const auto& query : queries) {
        for (const model::Location* location : {static_cast<const model::Location*>(nullptr),
                                                static_cast<const model::Location*>(&withoutId)}) {
            // Caught by hand rather than with EXPECT_THROW, because the name and the reason are
            // checked too.
            try {
                query(location);
                ADD_FAILURE() << "no exception";
            } catch (const services::NilLocationException& e) {
                EXPECT_EQ(e.name(), "NilLocationException");
                EXPECT_EQ(e.reason(), "passed exception was nil");
            }
        }
    }
    // The limit is negative, counted back from now; its size matches the 900 seconds tested above.
    EXPECT_EQ(WeatherService::getMaxAgeForUpdate(), -900);
}
