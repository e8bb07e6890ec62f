// The weather store: the merge of each save into the main context with its announcements and
// the pending lists, the store file (another layout, a folder that cannot be written, a
// process killed mid-parse), the clean-up and the preparation for the background.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QFile>
#include <fstream>
#include <thread>

#include "services/WeatherServiceParser.h"
#include "services/WeatherStore.h"
#include "tests/services/WeatherTestSupport.h"

using services::WeatherEntity;
using services::WeatherFetchVariables;
using services::WeatherService;
using services::WeatherSortOrder;
using services::WSDay;
using services::WSHour;
using services::WSObs;
using services::WSRange;
using weathertest::Announcements;

namespace {

// Uses a fresh store for each test and a clock the test controls. Writes go through the writer
// context, and the main context learns of them only when the main queue runs the merge, so tests
// call drainMainQueue() between a save and a look at its effects.
struct WeatherStoreTest : ::testing::Test {
    weathertest::FakeClock clock;
    std::shared_ptr<WeatherService> service;

    void SetUp() override {
        testsupport::ensureQtApp();
        service = WeatherService::create(weathertest::freshStorePath("store"), clock.clock());
    }
    void TearDown() override {
        // Downloads first, main queue second: what a finishing download posts is then still run
        // before the service goes.
        service->weatherDownloadQueue().waitUntilAllOperationsAreFinished();
        drainMainQueue();
    }

    // Runs what the main queue holds now (the merge is posted before save() returns).
    static void drainMainQueue() {
        // The marker is posted behind what is already waiting, so when it has run, so has
        // everything before it.
        bool done = false;
        platform::dispatchMain([&] { done = true; });
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return done; }, 10));
    }

    // Writes records of the given kinds and locations in one transaction of the writer.
    void save(const std::vector<std::pair<WeatherEntity, int64_t>>& records) {
        auto& writer = service->saveMoc();
        // One lock and one save for the whole list, so the records reach the main context as a
        // single merge. The announcement tests depend on this, as they count records per save.
        std::lock_guard lock(writer.mutex());
        int i = 0;
        for (const auto& [entity, uid] : records) {
            // Each record gets its own hour, the first now+1h, the second now+2h, so that no two
            // records of a save share a date.
            const QDateTime date = clock.now.addSecs(3600 * ++i);
            // The record's class comes from the make_shared call in the switch, so one body fills
            // all four kinds. A failed assertion in here leaves only the lambda, not save().
            const auto fill = [&](auto record) {
                record->uid = uid;
                record->date = date;
                record->insertDtg = clock.now;
                ASSERT_TRUE(writer.insertObject(record));
            };
            switch (entity) {
                case WeatherEntity::Obs:
                    fill(std::make_shared<WSObs>());
                    break;
                case WeatherEntity::Day:
                    fill(std::make_shared<WSDay>());
                    break;
                case WeatherEntity::Hour:
                    fill(std::make_shared<WSHour>());
                    break;
                case WeatherEntity::Range:
                    fill(std::make_shared<WSRange>());
                    break;
            }
        }
        ASSERT_TRUE(writer.save());
    }

    static bool contains(const std::vector<int64_t>& list, int64_t uid) {
        return std::find(list.begin(), list.end(), uid) != list.end();
    }
};

// Repeats one pair `count` times; save() gives the copies different dates.
std::vector<std::pair<WeatherEntity, int64_t>> records(WeatherEntity entity, int64_t uid,
                                                       int count) {
    return std::vector<std::pair<WeatherEntity, int64_t>>(size_t(count), {entity, uid});
}

// Joins two lists so that a mixed save can be written as a sum. The left list is taken by value
// and extended, which leaves the caller's list as it was.
std::vector<std::pair<WeatherEntity, int64_t>> operator+(
    std::vector<std::pair<WeatherEntity, int64_t>> a,
    const std::vector<std::pair<WeatherEntity, int64_t>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// ---- the merge

TEST_F(WeatherStoreTest, EachSaveAnnouncesItsLocationsWithOneTypeAndFreesThem) {
    using Post = Announcements::Post;
    const std::string obs = services::kHVPluviUpdatedTypeObs,
                      full = services::kHVPluviUpdatedTypeFull;
    // The type follows from the size of the whole save, not from each location's share: 5 records
    // over two locations are announced as "obs", 6 as "full", although uid 7 has 3 records in both
    // cases. The kind of record does not decide it either, as hours and ranges alone can go out as
    // "obs". Uid 0 is never announced.
    const struct {
        const char* name;
        std::vector<std::pair<WeatherEntity, int64_t>> save;
        std::vector<Post> posts;
    } cases[] = {
        {"one observation of uid 7", records(WeatherEntity::Obs, 7, 1), {{7, obs, nullptr}}},
        {"observation, 24 hours and 7 days of uid 7",
         records(WeatherEntity::Obs, 7, 1) + records(WeatherEntity::Hour, 7, 24) +
             records(WeatherEntity::Day, 7, 7),
         {{7, full, nullptr}}},
        {"5 records over 2 locations",
         records(WeatherEntity::Hour, 7, 3) + records(WeatherEntity::Range, 8, 2),
         {{7, obs, nullptr}, {8, obs, nullptr}}},
        {"6 records over 2 locations",
         records(WeatherEntity::Hour, 7, 3) + records(WeatherEntity::Day, 8, 3),
         {{7, full, nullptr}, {8, full, nullptr}}},
        {"uid 0 alone", records(WeatherEntity::Obs, 0, 1), {}},
        {"uid 0 beside uid 7",
         records(WeatherEntity::Obs, 0, 1) + records(WeatherEntity::Obs, 7, 1),
         {{7, obs, nullptr}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store per case, so that neither records nor pending lists carry over.
        service = WeatherService::create(weathertest::freshStorePath("merge"), clock.clock());
        // With the queue held back, the downloads requested next cannot finish and free their
        // locations themselves. Whatever leaves the pending lists was removed by the merge.
        weathertest::QueueGate gate(service->weatherDownloadQueue());
        for (const int32_t uid : {7, 8}) {
            const auto place = weathertest::berlin(uid);
            ASSERT_TRUE(service->updateObsWeatherFromServerForLocation(place));
            ASSERT_TRUE(service->updateWeatherFromServerForLocation(place));
        }
        // Listening starts just before the save, so the posts collected belong to this save.
        Announcements merged(services::kHVPluviContentDidMergeNotification);
        save(c.save);
        drainMainQueue();

        EXPECT_EQ(merged.posts, c.posts);
        // The expected posts carry a null object and still compare equal, so the comparison above
        // does not cover the object; it is checked here.
        for (const Post& post : merged.posts) EXPECT_EQ(post.object, &service->moc());
        for (const int64_t uid : {7, 8}) {
            const auto announced = std::find_if(merged.posts.begin(), merged.posts.end(),
                                                [&](const Post& p) { return p.uid == uid; });
            const bool seen = announced != merged.posts.end();
            // Any announcement frees the location in the observation list, but only a full one
            // frees it in the list of full downloads. After the 5-record save, uid 7 has left the
            // first list and is still in the second. A location that was not announced stays in
            // both.
            EXPECT_EQ(contains(service->pendingObsDownloads(), uid), !seen) << uid;
            EXPECT_EQ(contains(service->pendingDownloads(), uid), !seen || announced->type == obs)
                << uid;
        }
        // The gate must open before TearDown() waits for the queue, or the held downloads would
        // never finish. TearDown() is called by hand because the next case replaces the service.
        gate.open();
        TearDown();
    }
}

TEST_F(WeatherStoreTest, AfterTheMergeTheMainContextReadsTheLocationsRecordsAnew) {
    save(records(WeatherEntity::Obs, 7, 1) + records(WeatherEntity::Obs, 8, 1));
    drainMainQueue();
    WeatherFetchVariables seven, eight;
    seven.uid = 7;
    eight.uid = 8;
    auto& main = service->moc();
    // Keeping these results alive is part of the test: while they are held, fetching the same row
    // gives the same object, and the pointer comparisons below rely on it.
    const auto held7 = main.executeFetchRequest<WSObs>("ConcreteObsFetchRequest", seven).value();
    const auto held8 = main.executeFetchRequest<WSObs>("ConcreteObsFetchRequest", eight).value();
    ASSERT_EQ(held7.size(), 1u);
    EXPECT_EQ(main.executeFetchRequest<WSObs>("ConcreteObsFetchRequest", seven).value()[0],
              held7[0])
        << "one object per row while it is held";

    {
        auto& writer = service->saveMoc();
        std::lock_guard lock(writer.mutex());
        // The change is made on a copy, so the object held from the main context is not altered by
        // the test itself. The copy still stands for the same row, which updateObject() then
        // writes.
        auto changed = std::make_shared<WSObs>(*held7[0]);
        changed->tt = 21;
        ASSERT_TRUE(writer.updateObject(*changed));
        ASSERT_TRUE(writer.save());
    }
    drainMainQueue();
    const auto again7 = main.executeFetchRequest<WSObs>("ConcreteObsFetchRequest", seven).value();
    EXPECT_NE(again7[0], held7[0]) << "the merge let go of uid 7's objects";
    EXPECT_EQ(again7[0]->tt, 21);
    EXPECT_EQ(held7[0]->tt, std::nullopt) << "a held object keeps what it had";
    // Uid 8 was not part of the save, so its object is still the one held from before.
    EXPECT_EQ(main.executeFetchRequest<WSObs>("ConcreteObsFetchRequest", eight).value()[0],
              held8[0]);
}

// ---- the file

TEST(WeatherStoreFile, AFileOfAnotherKindIsReplacedByAnEmptyStore) {
    // Writes with plain SQLite calls, so the files do not get the layout the store would give
    // them.
    const auto write = [](const std::string& path, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(platform::sqliteExecute(db, sql), SQLITE_OK);
        sqlite3_close(db);
    };
    // Three ways to be unusable: a valid database with unknown tables, one with a known table name
    // but a different user_version, and 5000 bytes that are no database at all.
    const std::string foreign = weathertest::freshStorePath("foreign");
    write(foreign, "CREATE TABLE other (x); INSERT INTO other VALUES (1);");
    const std::string older = weathertest::freshStorePath("older");
    write(older, "CREATE TABLE ws_obs (id INTEGER PRIMARY KEY); PRAGMA user_version = 99;");
    const std::string garbage = weathertest::freshStorePath("garbage");
    std::ofstream(garbage) << std::string(5000, 'x');

    for (const std::string& path : {foreign, older, garbage}) {
        SCOPED_TRACE(path);
        const auto store = services::WeatherStore::open(path);
        ASSERT_TRUE(store);
        // The names are sorted in the inner query, so the joined text can be compared as a whole.
        // It must hold exactly the four tables; a leftover "other" would show up here.
        platform::SqliteStatement tables(store->mainContext().connection(),
                                         "SELECT group_concat(name) FROM (SELECT name FROM "
                                         "sqlite_master WHERE type = 'table' ORDER BY name)");
        ASSERT_EQ(tables.step(), SQLITE_ROW);
        EXPECT_EQ(tables.textColumn(0), QStringLiteral("ws_day,ws_hour,ws_obs,ws_range"));
        // A fetch shows that the new tables have the columns the requests need, not just the right
        // names.
        WeatherFetchVariables any;
        any.uid = 7;
        EXPECT_TRUE(store->mainContext()
                        .executeFetchRequest<WSObs>("ConcreteObsFetchRequest", any)
                        .value()
                        .empty());
    }
}

TEST(WeatherStoreFile, AFolderThatCannotBeWrittenRaises) {
    // A regular file stands where the folder should be, so creating the store fails whatever
    // rights the test runs with. Permission bits alone would not stop root.
    const std::string blocker = weathertest::freshStorePath("blocker");
    std::ofstream(blocker) << "a file where the folder should be";
    const std::string path = blocker + "/CDpluvi.sqlite";
    // Creating the service does not open the store yet; the exception comes from the first use of
    // a context, which is why only moc() is inside the try.
    const auto service = WeatherService::create(path);
    try {
        service->moc();
        FAIL() << "no exception";
    } catch (const services::HVPersistantStoreException& e) {
        EXPECT_EQ(e.name(), "HVPersistantStoreException");
        EXPECT_EQ(e.reason(), "Could not create persistant store");
        EXPECT_EQ(e.service(), service.get());
        // Only the end is compared, as the url may carry a scheme in front of the path.
        EXPECT_TRUE(e.url().endsWith(QString::fromStdString(path))) << e.url().toStdString();
    }
}

// A process that dies inside the writer's transaction (feeds parsed and not saved yet), after
// its pages reached the journal, leaves a store that opens with the rows of the last commit.
TEST(WeatherStoreFile, AProcessKilledMidParseLeavesAStoreWithItsOldRows) {
    const std::string path = weathertest::freshStorePath("killed");
    const model::LocationResult place = weathertest::berlin(7);
    const QDateTime noon(QDate(2013, 5, 1), QTime(12, 0), Qt::UTC);
    // Captures noon by value, so the parsers in the child process below use the same time.
    const auto clock = [noon] { return noon; };
    {
        // This is the last commit the test expects to find again: one observation with tt 5 and
        // two days. The block closes the store before the process forks.
        auto store = services::WeatherStore::open(path);
        ASSERT_TRUE(store);
        services::WeatherServiceParser parser(clock);
        std::lock_guard lock(store->writerContext().mutex());
        parser.getWeatherForSearchResultWithDataInContextAutosave(
            place,
            weathertest::feed(weathertest::obsElement(noon, R"(tt="5")") +
                              weathertest::dayElement(noon) +
                              weathertest::dayElement(noon.addDays(1))),
            store->writerContext(), true);
    }
    // 5000 hours, in feeds of no more hours than a feed writes.
    std::vector<std::string> feeds;
    // Five feeds, starting at hours 1, 1001, 2001, 3001 and 4001. Each also carries an observation
    // for the same noon with tt 99, so an uncommitted write that survived would show as a changed
    // temperature.
    for (int first = 1; first <= 5000; first += 1000) {
        std::string hours = weathertest::obsElement(noon, R"(tt="99")");
        for (int i = first; i < first + 1000; ++i)
            hours += weathertest::hourElement(noon.addSecs(qint64(i) * 3600),
                                              R"(tt="1" td="2" dd="3" ff="4" ffg="5" sun="6")");
        feeds.push_back(weathertest::feed(hours));
    }
    // If a feed were cut below 1000 hours, the transaction would be smaller than planned, so this
    // stops the build instead.
    static_assert(services::WeatherServiceParser::kMaxFeedHours >= 1000);

    // The "fast" style forks and runs the block directly, with the store file and the feeds as
    // they are now. The "threadsafe" style would run the test again from its start in a new
    // process.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The block runs in a child process. SIGKILL cannot be caught, so no destructor runs and the
    // open transaction is neither committed nor rolled back by the program.
    EXPECT_EXIT(
        {
            auto store = services::WeatherStore::open(path);
            // A page cache this small makes the open transaction spill into the journal.
            platform::sqliteExecute(store->writerContext().connection(), "PRAGMA cache_size = 16");
            std::lock_guard lock(store->writerContext().mutex());
            for (const std::string& feed : feeds) {
                services::WeatherServiceParser parser(clock);
                // Autosave is off here, so all the feeds pile up in one open transaction.
                parser.getWeatherForSearchResultWithDataInContextAutosave(
                    place, feed, store->writerContext(), false);
            }
            raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");

    struct stat journal = {};
    // Looked at before the store is opened again, because opening and closing a database can
    // shrink or remove its -wal file. Without the size check the test could pass with nothing ever
    // written to the journal.
    ASSERT_EQ(stat((path + "-wal").c_str(), &journal), 0);
    EXPECT_GT(journal.st_size, 100000) << "the dead transaction's pages were in the journal";

    const auto store = services::WeatherStore::open(path);
    ASSERT_TRUE(store);
    WeatherFetchVariables variables;
    variables.uid = 7;
    // 5000 hours are about 208 days, so a range up to ten years ahead would catch any hour that
    // survived.
    variables.date2000 = noon.addDays(-1);
    variables.dateEnd2000 = noon.addYears(10);
    auto& main = store->mainContext();
    const auto obs = main.executeFetchRequest<WSObs>("ConcreteObsFetchRequest", variables).value();
    ASSERT_EQ(obs.size(), 1u);
    EXPECT_EQ(obs[0]->tt, 5);
    EXPECT_EQ(main.executeFetchRequest<WSDay>("DayFetchRequest", variables).value().size(), 2u);
    EXPECT_TRUE(main.executeFetchRequest<WSHour>("HoursFetchRequest", variables).value().empty());
}

// ---- clean-up and background

TEST_F(WeatherStoreTest, TheCleanUpDeletesOldRecordsQuietly) {
    // The limits are midnights in UTC, not spans counted back from the current time.
    const QDateTime today = QDateTime(clock.now.date(), QTime(0, 0), Qt::UTC);
    const QDateTime yesterday = today.addDays(-1);
    {
        auto& writer = service->saveMoc();
        std::lock_guard lock(writer.mutex());
        const auto add = [&](auto record, const QDateTime& date) {
            record->uid = 7;
            record->date = date;
            record->insertDtg = clock.now;
            ASSERT_TRUE(writer.insertObject(record));
        };
        // Two pairs around the two midnights, each with one record a minute before and one exactly
        // on it. A record dated exactly at the limit is kept.
        for (const QDateTime& date :
             {yesterday.addSecs(-60), yesterday, today.addSecs(-60), today}) {
            add(std::make_shared<WSDay>(), date);
            add(std::make_shared<WSHour>(), date);
            add(std::make_shared<WSObs>(), date);
            add(std::make_shared<WSRange>(), date);
        }
        ASSERT_TRUE(writer.save());
    }
    // Runs the merge of the inserts first, so that their announcement is not counted against the
    // clean-up.
    drainMainQueue();
    Announcements merged(services::kHVPluviContentDidMergeNotification);
    service->cleanDB();
    drainMainQueue();
    EXPECT_TRUE(merged.posts.empty()) << "a save that only deletes announces nothing";

    // Counts rows with plain SQL, since the fetch requests select by location and time and could
    // hide a row that was left behind.
    const auto count = [&](const char* table) {
        platform::SqliteStatement s(service->moc().connection(),
                                    (std::string("SELECT count(*) FROM ") + table).c_str());
        s.step();
        return s.int64Column(0).value_or(-1);
    };
    // Only the record at today's midnight is left. The other kinds also keep yesterday 00:00 and
    // yesterday 23:59, which makes three.
    EXPECT_EQ(count("ws_day"), 1) << "days before today go";
    for (const char* table : {"ws_hour", "ws_obs", "ws_range"})
        EXPECT_EQ(count(table), 3) << table << ": records before yesterday go";
    EXPECT_FALSE(service->isParentReloading());
}

TEST_F(WeatherStoreTest, CancelledDownloadsGiveTheirLocationsBack) {
    const auto seven = weathertest::berlin(7), eight = weathertest::berlin(8);
    {
        // Keeps both downloads waiting in the queue, so the clean-up finds them not yet run.
        // Leaving the block lets the queue go again, which the wait after it needs.
        weathertest::QueueGate gate(service->weatherDownloadQueue());
        ASSERT_TRUE(service->updateObsWeatherFromServerForLocation(seven));
        ASSERT_TRUE(service->updateWeatherFromServerForLocation(eight));
        service->cleanDB();
        // The full downloads are off their list as soon as cleanDB() returns. The observation list
        // is checked only after the queue has emptied, since a cancelled observation download
        // gives its location back when it ends.
        EXPECT_TRUE(service->pendingDownloads().empty());
    }
    service->weatherDownloadQueue().waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(service->pendingObsDownloads().empty())
        << "an observation download cancelled by the clean-up frees its location";
    // The request is accepted again, which it would not be if uid 7 were still pending.
    EXPECT_TRUE(service->updateObsWeatherFromServerForLocation(seven));

    weathertest::QueueGate gate(service->weatherDownloadQueue());
    ASSERT_TRUE(service->updateWeatherFromServerForLocation(eight));
    // Both lists must be empty as soon as this returns, with the gate still shut and without
    // waiting for the queue.
    service->prepareForBackground();
    EXPECT_TRUE(service->pendingDownloads().empty());
    EXPECT_TRUE(service->pendingObsDownloads().empty());
}
