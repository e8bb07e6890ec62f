// The weather feed parser over a store of its own: the value and time rules, which records a
// feed writes or updates, the reuse of stored hours, the sunshine of an hour, and feeds that
// fail.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>

#include "model/PluviMapping.h"
#include "services/WeatherServiceParser.h"
#include "services/WeatherStore.h"
#include "tests/services/WeatherTestSupport.h"

using services::ParseError;
using services::WeatherFetchVariables;
using services::WeatherServiceParser;
using services::WeatherSortOrder;
using services::WSDay;
using services::WSHour;
using services::WSObs;
using services::WSRange;
using weathertest::feed;

namespace {

constexpr int64_t kUid = 7;

// Gives each test an empty store and a clock it can set. Feeds are written through the writer
// context and read back through the main one, so a check sees only what was committed. Times are
// counted from noon, which keeps the parser's dependence on the present moment predictable.
struct WeatherServiceParserTest : ::testing::Test {
    weathertest::FakeClock clock;
    std::unique_ptr<services::WeatherStore> store;
    model::LocationResult place = weathertest::berlin(kUid);
    // Copied when the fixture is built, so it stays put when a test moves clock.now. It must be
    // declared after clock, because members are initialised in order of declaration.
    QDateTime noon = clock.now;

    void SetUp() override {
        testsupport::ensureQtApp();
        store = services::WeatherStore::open(weathertest::freshStorePath("parser"));
        ASSERT_TRUE(store);
    }

    // Parses and commits; the parser for a look at what it did.
    std::unique_ptr<WeatherServiceParser> parse(const std::string& document) {
        // A new parser for every feed, so nothing carries over from one to the next except what
        // the store holds. The caller has to hold the writer's mutex during the parse; the guard
        // also releases it when a ParseError is thrown through here.
        auto parser = std::make_unique<WeatherServiceParser>(clock.clock());
        std::lock_guard lock(store->writerContext().mutex());
        parser->getWeatherForSearchResultWithDataInContextAutosave(place, document,
                                                                   store->writerContext(), true);
        return parser;
    }

    // The dates run from 1970 to 2096, so whatever a feed stored for the location is found,
    // wherever a test puts it.
    template <class Record>
    std::vector<std::shared_ptr<Record>> all(const char* request) {
        WeatherFetchVariables variables;
        variables.uid = kUid;
        variables.date2000 = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        variables.dateEnd2000 = QDateTime::fromSecsSinceEpoch(4'000'000'000LL, Qt::UTC);
        return store->mainContext()
            .executeFetchRequest<Record>(request, variables, WeatherSortOrder::DateAscending)
            .value();
    }
    // Newest first, so front() is the latest observation. This request needs no date window.
    std::vector<std::shared_ptr<WSObs>> observations() {
        WeatherFetchVariables variables;
        variables.uid = kUid;
        return store->mainContext()
            .executeFetchRequest<WSObs>("ConcreteObsFetchRequest", variables,
                                        WeatherSortOrder::DateDescending)
            .value();
    }
    // Counts the rows in the table itself, free of the location and dates the fetches above filter
    // by. It uses the main context's connection, so uncommitted rows of the writer are not
    // counted.
    int rows(const char* table) {
        platform::SqliteStatement count(store->mainContext().connection(),
                                        (std::string("SELECT count(*) FROM ") + table).c_str());
        count.step();
        return int(count.int64Column(0).value_or(-1));
    }
};

}  // namespace

// ---- the value rule

TEST(WeatherNumberRule, MissingTextsAreMinus9999AndOthersTheirLeadingNumber) {
    // A text that starts with no number is 0, not missing; only absent, empty and dash are
    // missing. Leading blanks are skipped and reading stops at the first character that does not
    // fit: " 7 knots" gives 7, and 0x1A stops at the x and gives 0, not 26. 1e39 is beyond the
    // largest float, about 3.4e38, and counts as missing, while 1e-60 is too small for one and
    // becomes 0.
    const struct {
        std::optional<std::string_view> text;
        double value;
    } cases[] = {
        {std::nullopt, -9999}, {"-", -9999},     {"", -9999},     {"12.5", 12.5},
        {"letters", 0},        {"-3.25", -3.25}, {" 7 knots", 7}, {"1e3", 1000},
        {".5", 0.5},           {"0x1A", 0},      {"inf", 0},      {"nan", 0},
        {"-9999", -9999},      {"1e39", -9999},  {"1e-60", 0},    {"+4", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WeatherServiceParser::weatherNumberFromString(c.text), c.value)
            << (c.text ? std::string(*c.text) : "(absent)");
    }
    // 12.3f widened to double is about 12.3000002, so comparing with the plain literal 12.3 would
    // fail.
    EXPECT_EQ(WeatherServiceParser::weatherNumberFromString("12.3"), double(12.3f))
        << "single precision, as the feed's values are kept";
}

// ---- the time rule

TEST(WeatherTimeRule, BothFormsGiveTheInstantWhateverTheMachinesZone) {
    const char* previous = getenv("TZ");
    // Copied before setenv, which may invalidate what getenv returned.
    const std::string saved = previous ? previous : "";
    // Nine hours ahead of UTC, so a time read as local anywhere in the parser would miss its
    // expected instant.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    const auto utc = [](int d, int h, int m, int s = 0) {
        return QDateTime(QDate(2013, 5, d), QTime(h, m, s), Qt::UTC);
    };
    // The offset is subtracted to reach UTC: 14:30:45-05:30 becomes 20:00:45, and 01:15-0330
    // becomes 04:45. An offset with a colon belongs to the first form, which keeps seconds, and
    // one without to the second. A text without a usable offset gives nothing rather than a guess
    // at the zone.
    const struct {
        const char* text;
        std::optional<QDateTime> instant;
    } cases[] = {
        {"2013-05-01T14:00:00+02:00", utc(1, 12, 0)},
        {"2013-05-01T12:00:00+00:00", utc(1, 12, 0)},
        {"2013-05-01T14:30:45-05:30", utc(1, 20, 0, 45)},
        {"2013-05-01T14:30:45+0200", utc(1, 12, 30)},  // seconds are dropped in this form
        {"2013-05-01T01:15:00-0330", utc(1, 4, 45)},
        {"2013-05-01T24:00:00+0000", utc(2, 0, 0)},  // rolls over, as a calendar does
        {"2013-05-01", std::nullopt},                // no clock
        {"2013-05-01T14:00:00", std::nullopt},       // no zone
        {"2013-05-01T14+0200", std::nullopt},        // no minutes
        {"2013-05-01T14:00:00+2", std::nullopt},     // a zone of one character
        {"2013-05-01T14:00:00Z", std::nullopt},
        {"ab", std::nullopt},
        {"garbage:00", std::nullopt},  // the first form, not matching
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WeatherServiceParser::safeParseFullTimestamp(c.text), c.instant) << c.text;
    }
    EXPECT_EQ(WeatherServiceParser::safeParseFullTimestamp(std::nullopt), std::nullopt);
    // Reached even after a failing case, because the loop uses EXPECT and not ASSERT; otherwise
    // later tests would run in Tokyo's zone.
    previous ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
}

TEST(WeatherTimeRule, DateFromStringIsMidnightUtc) {
    EXPECT_EQ(WeatherServiceParser::dateFromString("2013-05-01"),
              QDateTime(QDate(2013, 5, 1), QTime(0, 0), Qt::UTC));
    // This function has no optional result: an unreadable date comes back as an invalid QDateTime,
    // which callers have to test for.
    EXPECT_FALSE(WeatherServiceParser::dateFromString("").isValid());
}

// ---- what a feed writes

TEST_F(WeatherServiceParserTest, AFeedWritesEachElementIntoItsRecord) {
    const auto parser = parse(feed(
        weathertest::obsElement(noon, R"(tt="12.5" td="-" ppp="")") + "<forecast>" +
        weathertest::dayElement(noon.addDays(1)) + weathertest::hourElement(noon.addSecs(3600)) +
        weathertest::intervalElement(noon.addSecs(21600)) + "<other tt=\"1\"/>text</forecast>"));
    // One each for the observation, the day, the hour and the interval. The unknown element and
    // the loose text between them are passed over and not counted.
    EXPECT_EQ(parser->recordCount(), 4);
    const auto obs = observations();
    ASSERT_EQ(obs.size(), 1u);
    EXPECT_EQ(obs[0]->uid, kUid);
    EXPECT_EQ(obs[0]->date, noon);
    EXPECT_EQ(obs[0]->insertDtg, noon);
    EXPECT_EQ(obs[0]->tt, 12.5);
    // The dash, the empty text and the absent attribute end up as the same stored -9999, so a
    // reader of the record cannot tell them apart.
    EXPECT_EQ(obs[0]->td, -9999);
    EXPECT_EQ(obs[0]->ppp, -9999);
    EXPECT_EQ(obs[0]->ff, -9999) << "absent";
    EXPECT_EQ(all<WSDay>("DayFetchRequest").size(), 1u);
    EXPECT_EQ(all<WSHour>("HoursFetchRequest").size(), 1u);
    const auto ranges = all<WSRange>("RangeFetchRequest");
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0]->interval, 21600);
}

TEST_F(WeatherServiceParserTest, ASecondFeedUpdatesTheNewestObservationAndTheSameDay) {
    parse(feed(weathertest::obsElement(noon) + weathertest::dayElement(noon)));
    const int64_t obsRow = observations().front()->objectID();
    // Moves the present on by ten minutes, so that an updated insertDtg can be told from the one
    // of the first feed.
    clock.now = noon.addSecs(600);
    parse(feed(weathertest::obsElement(noon.addSecs(600), R"(tt="14")") +
               weathertest::dayElement(noon, R"(tx="22")")));
    // The second observation carries another time, yet takes over the existing row: the newest
    // observation of the location is overwritten, whatever its time. The day is found again by its
    // date, so only tx changes.
    const auto obs = observations();
    ASSERT_EQ(obs.size(), 1u);
    EXPECT_EQ(obs[0]->objectID(), obsRow);
    EXPECT_EQ(obs[0]->tt, 14);
    EXPECT_EQ(obs[0]->insertDtg, clock.now);
    const auto days = all<WSDay>("DayFetchRequest");
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0]->tx, 22);
}

TEST_F(WeatherServiceParserTest, ALastObsWithoutATimeIsAnHourOldAndOneWithABadTimeIsNow) {
    parse(feed("<lastObs tt=\"1\"/>"));
    // Without the attribute the time is taken as the clock's present less 3600 seconds.
    EXPECT_EQ(observations().front()->date, noon.addSecs(-3600));
    store->writerContext();
    parse(feed("<lastObs datetime=\"yesterday\" tt=\"2\"/>"));
    const auto obs = observations();
    ASSERT_EQ(obs.size(), 1u) << "the newest observation is updated";
    // An attribute that is there but unreadable falls back to the present itself, not to an hour
    // before.
    EXPECT_EQ(obs[0]->date, noon);
    EXPECT_EQ(obs[0]->tt, 2);
}

TEST_F(WeatherServiceParserTest, ElementsWithoutAReadableTimeAreSkippedAndTheParseGoesOn) {
    const auto parser =
        parse(feed(R"(<hour time="soon" tt="1"/><hour tt="2"/><day date="2013-05-01" tx="3"/>)"
                   R"(<interval datetime="2013-05-01T99+0200"/>)" +
                   weathertest::hourElement(noon.addSecs(3600), R"(tt="4" sun="0")")));
    // Only the last hour counts. The others have an unreadable time, none at all, a day with
    // nothing but a date attribute, and an interval whose time lacks minutes. Each is left out
    // alone, without an error and without ending the parse.
    EXPECT_EQ(parser->recordCount(), 1);
    const auto hours = all<WSHour>("HoursFetchRequest");
    ASSERT_EQ(hours.size(), 1u);
    EXPECT_EQ(hours[0]->tt, 4);
    EXPECT_EQ(rows("ws_day") + rows("ws_range"), 0);
}

// ---- reuse of stored hours

TEST_F(WeatherServiceParserTest, FeedsBelow2001BytesAddHoursAndFrom2001OnReuseThem) {
    const std::string hours =
        weathertest::hourElement(noon.addSecs(3600)) + weathertest::hourElement(noon.addSecs(7200));
    parse(feed(hours));
    const auto first = all<WSHour>("HoursFetchRequest");
    ASSERT_EQ(first.size(), 2u);

    // Reuse depends on the size of the whole document in bytes, so padding alone moves the same
    // two hours from one side of the limit to the other.
    const std::string small = weathertest::paddedTo(feed(hours), 2000);
    ASSERT_EQ(small.size(), 2000u);
    parse(small);
    // Both hours are now stored twice, which sets up the next step: the large feed has two rows to
    // choose from for the same time.
    EXPECT_EQ(rows("ws_hour"), 4) << "a small feed reuses nothing";

    const std::string large = weathertest::paddedTo(
        feed(weathertest::hourElement(noon.addSecs(3600), R"(tt="15" sun="1")") +
             weathertest::hourElement(noon.addSecs(10800))),
        2001);
    ASSERT_EQ(large.size(), 2001u);
    const auto parser = parse(large);
    // The hour at 13:00 takes over a stored row, while the one at 15:00 matches none and adds the
    // fifth.
    EXPECT_EQ(rows("ws_hour"), 5) << "one reused, one new";
    ASSERT_EQ(parser->currentHours().size(), 2u);
    EXPECT_EQ(parser->currentHours()[0]->objectID(), first[0]->objectID())
        << "the first stored hour of that time is the one reused";
    EXPECT_EQ(parser->currentHours()[0]->tt, 15);
}

// A stored hour is reused once: a second feed hour of the same time gets a record of its own
// rather than writing over the first one's.
TEST_F(WeatherServiceParserTest, EachStoredHourIsReusedOnce) {
    const QDateTime time = noon.addSecs(3600);
    parse(feed(weathertest::hourElement(time)));
    const auto stored = all<WSHour>("HoursFetchRequest");
    ASSERT_EQ(stored.size(), 1u);

    const auto parser =
        parse(weathertest::paddedTo(feed(weathertest::hourElement(time, R"(tt="15")") +
                                         weathertest::hourElement(time, R"(tt="16")")),
                                    3000));
    // currentHours follows the order of the feed, so index 0 is the hour that came first and was
    // given the stored record.
    ASSERT_EQ(parser->currentHours().size(), 2u);
    EXPECT_EQ(parser->currentHours()[0]->objectID(), stored[0]->objectID());
    EXPECT_NE(parser->currentHours()[1]->objectID(), stored[0]->objectID());
    EXPECT_EQ(rows("ws_hour"), 2);
    std::vector<double> values;
    for (const auto& hour : all<WSHour>("HoursFetchRequest")) values.push_back(*hour->tt);
    // Both hours have the same date, so the fetch order between them is not settled and the values
    // are sorted before comparing.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<double>{15, 16}));
}

TEST_F(WeatherServiceParserTest, OnlyHoursOfTheWindowAreReused) {
    const qint64 window = WeatherServiceParser::kHourReuseSpanSeconds;
    // The window is counted from the clock's present: it opens kHourReuseBeforeSeconds earlier and
    // is kHourReuseSpanSeconds long, with both ends belonging to it.
    const QDateTime start = noon.addSecs(-WeatherServiceParser::kHourReuseBeforeSeconds);
    // A minute apart: the hours' time form has no seconds.
    const QDateTime times[] = {start.addSecs(-60), start, start.addSecs(window),
                               start.addSecs(window + 60)};
    std::string stored;
    for (const QDateTime& t : times) stored += weathertest::hourElement(t);
    parse(feed(stored));
    ASSERT_EQ(rows("ws_hour"), 4);
    // The same four hours again, padded past the size limit so that reuse applies. Two find their
    // rows and two are added: 4 + 2 = 6.
    parse(weathertest::paddedTo(feed(stored), 3000));
    // The two ends of the window are reused; the hours just outside get new records.
    EXPECT_EQ(rows("ws_hour"), 6);
    const auto hours = all<WSHour>("HoursFetchRequest");
    int perTime[4] = {};
    // Counts the rows for each of the four times; a comparison that holds adds 1. An outer time
    // ends with its old and its new row, an inner one with the single row that was written twice.
    for (const auto& h : hours)
        for (int i = 0; i < 4; ++i) perTime[i] += h->date == times[i];
    EXPECT_EQ(perTime[0], 2);
    EXPECT_EQ(perTime[1], 1);
    EXPECT_EQ(perTime[2], 1);
    EXPECT_EQ(perTime[3], 2);
}

// However long an answer is, a feed writes at most its bound of each kind of record, the
// first of the feed; the same feed again reuses every stored hour and adds none.
TEST_F(WeatherServiceParserTest, ALongFeedWritesAtMostItsBoundOfEachKind) {
    // Each kind goes past its own bound, so every limit is tested in a single parse. The hours lie
    // a minute apart, which also keeps those that are stored close to the present and within reach
    // of reuse in the second parse.
    std::string elements;
    for (int i = 0; i < WeatherServiceParser::kMaxFeedObservations + 5; ++i)
        elements += weathertest::obsElement(noon.addSecs(-60 * i));
    for (int i = 0; i < WeatherServiceParser::kMaxFeedDays + 10; ++i)
        elements += weathertest::dayElement(noon.addDays(i));
    for (int i = 0; i < WeatherServiceParser::kMaxFeedHours + 100; ++i)
        elements += weathertest::hourElement(noon.addSecs(60 * (i + 1)));
    for (int i = 0; i < WeatherServiceParser::kMaxFeedIntervals + 10; ++i)
        elements += weathertest::intervalElement(noon.addSecs(3600 * i));
    const std::string document = feed(elements);
    const auto parser = parse(document);
    // Each lastObs writes into the newest observation of the location, so one row remains however
    // many the feed has.
    EXPECT_EQ(rows("ws_obs"), 1);
    EXPECT_EQ(rows("ws_day"), WeatherServiceParser::kMaxFeedDays);
    EXPECT_EQ(rows("ws_hour"), WeatherServiceParser::kMaxFeedHours);
    EXPECT_EQ(rows("ws_range"), WeatherServiceParser::kMaxFeedIntervals);
    ASSERT_EQ(parser->currentHours().size(), size_t(WeatherServiceParser::kMaxFeedHours));
    // The hours begin a minute after noon, so the last one accepted, at index kMaxFeedHours - 1,
    // lies kMaxFeedHours minutes after it. A later date here would mean that the wrong end of the
    // feed was dropped.
    EXPECT_EQ(parser->currentHours().back()->date,
              noon.addSecs(60 * WeatherServiceParser::kMaxFeedHours))
        << "the first hours of the feed";

    const auto again = parse(document);
    EXPECT_EQ(rows("ws_hour"), WeatherServiceParser::kMaxFeedHours);
    // previousHours holds the stored hours not yet matched. Each match takes one out, so an empty
    // list means none was left over.
    EXPECT_TRUE(again->previousHours().empty()) << "every stored hour reused";
    // Comparing by position also shows that the hours did not swap rows, which the row count alone
    // would not reveal.
    for (size_t i = 0; i < again->currentHours().size(); ++i)
        EXPECT_EQ(again->currentHours()[i]->objectID(), parser->currentHours()[i]->objectID()) << i;
}

// ---- sunshine of an hour

TEST_F(WeatherServiceParserTest, AnHourWithoutSunshineGetsTheSunOfItsIntervalReducedByClouds) {
    // 12:00 UTC in Berlin in May: the sun is up through the whole hour before.
    const QDateTime end = noon;
    // One hour for each case of the estimate: clear sky, 7 octas, 4 octas with a dash for the
    // sunshine, an interval of 90000 s, which is 25 hours, and a value given by the feed. A dash
    // is treated like an absent value and estimated as well.
    parse(feed(weathertest::hourElement(end, R"(interval="3600" n="0")") +
               weathertest::hourElement(end.addSecs(3600), R"(interval="3600" n="7")") +
               weathertest::hourElement(end.addSecs(7200), R"(interval="3600" n="4" sun="-")") +
               weathertest::hourElement(end.addSecs(10800), R"(interval="90000" n="0")") +
               weathertest::hourElement(end.addSecs(14400), R"(interval="3600" sun="12")")));
    const auto hours = all<WSHour>("HoursFetchRequest");
    ASSERT_EQ(hours.size(), 5u);
    // An hour's time marks its end, so its sunshine belongs to the 3600 seconds before it.
    const model::HVTimeRange range(end.addSecs(-3600), end);
    // The mapping counts in seconds and the records in minutes, hence the division.
    const double full = model::PluviMapping::astronomicSuntimeForRange(range, place) / 60;
    // Checks the reference itself. If the sun were up for only part of the hour, the comparison
    // with 30 below would not hold either.
    EXPECT_NEAR(full, 60, 1e-6);
    EXPECT_DOUBLE_EQ(*hours[0]->sun, full);
    // At 7 octas the estimate is nothing at all, not the eighth of clear sky (7.5 minutes) that a
    // straight proportion would leave.
    EXPECT_EQ(hours[1]->sun, 0);
    EXPECT_DOUBLE_EQ(*hours[2]->sun, 30) << "half of the hour under 4 octas";
    EXPECT_EQ(hours[3]->sun, -9999) << "over a day: no estimate";
    // A value from the feed is kept as it is and not replaced by the estimate.
    EXPECT_EQ(hours[4]->sun, 12);
}

// ---- failures

TEST_F(WeatherServiceParserTest, AFeedThatIsNotWellFormedFailsAndLeavesTheStoreAsItWas) {
    parse(feed(weathertest::obsElement(noon, R"(tt="1")")));
    // The observation and the day are complete and come before the unfinished hour tag, so the
    // parser has already applied both when it meets the fault. That makes the checks below a test
    // of the rollback and not merely of an early refusal.
    const std::string broken =
        feed(weathertest::obsElement(noon, R"(tt="2")") + weathertest::dayElement(noon) + "<hour");
    try {
        parse(broken);
        FAIL() << "no ParseError";
    } catch (const ParseError& e) {
        EXPECT_EQ(e.name(), "ParseError");
        ASSERT_TRUE(e.error());
        EXPECT_EQ(e.error()->domain, platform::kXMLParserErrorDomain);
    }
    EXPECT_EQ(observations().front()->tt, 1) << "the update before the fault is rolled back";
    EXPECT_EQ(rows("ws_day"), 0);
    // Changes left open in the writer would be committed by the next successful feed, together
    // with its own.
    EXPECT_FALSE(store->writerContext().hasChanges());
    // The writer is usable again.
    parse(feed(weathertest::obsElement(noon, R"(tt="3")")));
    EXPECT_EQ(observations().front()->tt, 3);
}

TEST_F(WeatherServiceParserTest, ALocationWithoutAnIdIsRefused) {
    place.setUid(std::nullopt);
    // Thrown although the feed itself is good: without an id the records could not be tied to a
    // location, so none is written.
    EXPECT_THROW(parse(feed(weathertest::obsElement(noon))), ParseError);
    EXPECT_EQ(rows("ws_obs"), 0);
}

TEST_F(WeatherServiceParserTest, WithoutAutosaveTheFeedWaitsForTheCallersSave) {
    WeatherServiceParser parser(clock.clock());
    auto& writer = store->writerContext();
    {
        std::lock_guard lock(writer.mutex());
        // With false as the last argument the parser leaves its changes in the writer's open
        // transaction, and committing them is up to the caller.
        parser.getWeatherForSearchResultWithDataInContextAutosave(
            place, feed(weathertest::obsElement(noon)), writer, false);
    }
    EXPECT_TRUE(writer.hasChanges());
    EXPECT_EQ(rows("ws_obs"), 0) << "the main context does not see an open transaction";
    // The commit makes the row visible to the main context's connection, which reads the same
    // store.
    ASSERT_TRUE(writer.save());
    EXPECT_EQ(rows("ws_obs"), 1);
}

TEST_F(WeatherServiceParserTest, TheCompletionVariantAnswersOnTheMainQueue) {
    std::vector<bool> answers;
    WeatherServiceParser parser(clock.clock());
    auto& writer = store->writerContext();
    // Called only on the main thread, so the vector needs no lock although the parsing runs on the
    // worker.
    const auto handler = [&](bool stored) {
        EXPECT_TRUE(platform::isMainThread());
        answers.push_back(stored);
    };
    std::thread worker([&] {
        std::lock_guard lock(writer.mutex());
        parser.getWeatherForSearchResultWithDataInContextCompletionHandler(
            place, feed(weathertest::obsElement(noon)), writer, handler);
        // A failed parse is told twice: by the exception on the calling thread and by false to the
        // handler. A caller has to deal with both and not take the second for another feed.
        EXPECT_THROW(parser.getWeatherForSearchResultWithDataInContextCompletionHandler(
                         place, "<weather>", writer, handler),
                     ParseError);
    });
    // Joining before the main loop runs works only because the parser queues the answers and does
    // not wait for them; if it waited for the main thread, both threads would hang here.
    worker.join();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return answers.size() == 2; }, 10));
    // The answers arrive in the order of the calls, the stored feed first.
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}
