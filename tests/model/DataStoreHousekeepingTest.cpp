/*
 * Checks the data store's upkeep and its answers to service clients, against a real SQLite
 * database and real files in a test home. The housekeeping tests plant rows or files on both sides
 * of an age limit, run the clean-up and look at what is left. Ages are seconds before now, and the
 * gaps to the limits are an hour or more, so the running time of a test does not matter. The
 * remaining tests ask the started store for servers, languages, delegates and file locations.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <filesystem>
#include <set>
#include <string>

#include "DataStoreTestSupport.h"
#include "platform/NetworkActivityIndicator.h"
#include "platform/Sqlite.h"
#include "services/GeoService.h"
#include "services/WeatherService.h"

using model::DataStore;

namespace {

namespace fs = std::filesystem;

constexpr double kHour = 3600;
constexpr double kDay = 86400;

double now() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

struct HousekeepingTest : modeltest::DataStoreHome {
    // The base set-up comes first because the settings and the store rely on the home it prepares.
    // The empty favourites are written before start() so that the store begins with them.
    void SetUp() override {
        DataStoreHome::SetUp();
        writeSettings({{"favorites", QVariantList()}});
        store = start();
    }

    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test runs
    // on.
    void execute(const std::string& sql) {
        ASSERT_EQ(platform::sqliteExecute(database->dbConnection(), sql.c_str()), SQLITE_OK) << sql;
    }

    // The uids left in a table.
    std::set<int64_t> uids(const char* table) {
        std::set<int64_t> left;
        // A table name cannot be bound as a parameter, so it is joined into the text. The
        // dereference needs a non-null uid, which the rows inserted by these tests have.
        platform::SqliteStatement statement(database->dbConnection(),
                                            (std::string("select uid from ") + table).c_str());
        while (statement.step() == SQLITE_ROW) left.insert(*statement.int64Column(0));
        return left;
    }

    // A file with the given age in seconds (its modification time set back).
    void makeFile(const std::string& file, double age) {
        fs::create_directories(fs::path(file).parent_path());
        QFile out(QString::fromStdString(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
        out.close();
        // The age is set after closing, since writing the file would move its modification time
        // back to the present.
        setAge(file, age);
    }
    static void setAge(const std::string& file, double age) {
        const double when = now() - age;
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = time_t(when);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        // The flag makes the call act on a link itself instead of its target. The time is cut to
        // whole seconds, so a file may be up to a second older than asked.
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
    }

    std::shared_ptr<DataStore> store;
};

}  // namespace

TEST_F(HousekeepingTest, OldRowsLeaveTheLocalDatabase) {
    // One reading of the clock serves all rows, so their ages are exact relative to each other.
    const double t = now();
    auto at = [&](double secondsAgo) { return std::to_string(t - secondsAgo); };
    execute("insert into t_data_obs (uid, DTG) values (1, " + at(23 * kHour) + "), (2, " +
            at(25 * kHour) + ")");
    // Rows 2 and 3 each break one limit while their other time is fresh, which shows that either
    // one is enough to delete. Row 1 was written 2.5 days ago and stays although a DTG that old
    // would not: insertdtg has a longer limit of its own.
    for (const char* table : {"t_data_day", "t_data_hour"}) {
        execute(std::string("insert into ") + table + " (uid, DTG, insertdtg) values " + "(1, " +
                at(0) + ", " + at(2.5 * kDay) + "), " +                 // stays
                "(2, " + at(0) + ", " + at(3 * kDay + kHour) + "), " +  // written too long ago
                "(3, " + at(2 * kDay + kHour) + ", " + at(0) + "), " +  // valid too long ago
                "(4, " + at(47 * kHour) + ", " + at(0) + ")");          // stays
    }
    execute("insert into t_data_pics (dtg, area, type) values (" + at(23 * kHour) +
            ", 'eu', 'sat'), (" + at(25 * kHour) + ", 'eu', 'radar')");

    store->cleanupDatabase();

    EXPECT_EQ(uids("t_data_obs"), (std::set<int64_t>{1}));
    EXPECT_EQ(uids("t_data_day"), (std::set<int64_t>{1, 4}));
    EXPECT_EQ(uids("t_data_hour"), (std::set<int64_t>{1, 4}));
    // These rows were inserted without a uid, so the type tells them apart; the second step proves
    // that only one is left.
    platform::SqliteStatement pics(database->dbConnection(), "select type from t_data_pics");
    ASSERT_EQ(pics.step(), SQLITE_ROW);
    EXPECT_EQ(pics.textColumn(0), "sat");
    EXPECT_EQ(pics.step(), SQLITE_DONE);
}

TEST_F(HousekeepingTest, AMissingTableIsSkipped) {
    // Statements on this table can no longer be prepared, yet the two-day-old picture row must
    // still go.
    execute("drop table t_data_obs");
    execute("insert into t_data_pics (dtg, area, type) values (" +
            std::to_string(now() - 2 * kDay) + ", 'eu', 'sat')");
    store->cleanupDatabase();
    platform::SqliteStatement pics(database->dbConnection(), "select count(*) from t_data_pics");
    ASSERT_EQ(pics.step(), SQLITE_ROW);
    EXPECT_EQ(pics.int64Column(0), 0) << "the other statements still ran";
}

TEST_F(HousekeepingTest, RegionOfACountry) {
    sqlite3* db = database->dbConnection();
    EXPECT_EQ(DataStore::regionForCountryId(49, db), "eu");
    EXPECT_EQ(DataStore::regionForCountryId(1, db), "na");
    // An unknown country and a known one without a region name give the same empty answer.
    EXPECT_EQ(DataStore::regionForCountryId(0, db), std::nullopt);
    execute("insert into t_list_country_to_region (id_country, regionname) values (9999, NULL)");
    EXPECT_EQ(DataStore::regionForCountryId(9999, db), std::nullopt) << "no region name";
    // The cleanup drops the cached statement; the next question prepares it again.
    store->cleanupDatabase();
    EXPECT_EQ(DataStore::regionForCountryId(49, db), "eu");
    // The cached statement outlives the calls that use it, and SQLite does not fully close a
    // connection while a statement on it is unfinalized.
    DataStore::finalizeStatements();
}

TEST_F(HousekeepingTest, OldAndProgressiveCacheFilesAreDeleted) {
    const std::string cache = path("Documents/URLCache");
    // The map pictures' folder, where the picture store keeps its files.
    const std::string player = path("Caches/player");
    struct Case {
        std::string file;
        double age;
        bool stays;
    };
    // With "prog" in the path below the cache folder a file goes at any age, even 0; otherwise one
    // day stays and three days go. The last case is old but lies outside both folders.
    const Case cases[] = {
        {cache + "/plain.bin", 1 * kDay, true},
        {cache + "/img_prog_1.jpg", 1 * kDay, false},
        {cache + "/old.bin", 3 * kDay, false},
        {cache + "/sub/fresh.bin", 1 * kDay, true},
        {cache + "/sub/old.bin", 3 * kDay, false},
        {cache + "/progress/fresh.bin", 1 * kDay, false},  // the relative path names "prog"
        {player + "/track.mp4", 3 * kDay, false},
        {player + "/track2.mp4", 1 * kDay, true},
        {player + "/de/radar/radar_de_0.png", 1 * kDay, true},
        {player + "/de/radar/radar_de_1.png", 3 * kDay, false},
        {player + "/de/progradar/progradar_de_0.png", 0, false},
        {path("Documents/elsewhere/old.bin"), 3 * kDay, true},
    };
    for (const Case& c : cases) makeFile(c.file, c.age);
    // Links are judged as links: the files they point to are never touched.
    const std::string outside = path("outside/prog_target.bin");
    makeFile(outside, 3 * kDay);
    // The target is both old and named "prog", so it would be deleted if a link were followed. The
    // links themselves are new: "link" therefore stays, "proglink" goes for its own name, and
    // "dirlink" must not lead the walk into the outside folder.
    fs::create_symlink(outside, cache + "/link");
    fs::create_symlink(outside, cache + "/proglink");
    fs::create_directory_symlink(path("outside"), cache + "/dirlink");

    DataStore::cleanupFileSystem();

    for (const Case& c : cases) EXPECT_EQ(fs::exists(c.file), c.stays) << c.file;
    // Only files are removed; folders stay, even one whose own name contains "prog".
    EXPECT_TRUE(fs::is_directory(cache + "/sub"));
    EXPECT_TRUE(fs::is_directory(cache + "/progress"));
    EXPECT_TRUE(fs::exists(outside));
    // is_symlink looks at the entry itself, whereas exists would follow the link and report on the
    // target.
    EXPECT_TRUE(fs::is_symlink(cache + "/link"));
    EXPECT_FALSE(fs::is_symlink(cache + "/proglink"));
}

// Without the cache folders the clean-up makes none of them and touches nothing else; a
// missing item is passed over, and the next item of the same call is still judged.
TEST_F(HousekeepingTest, MissingCacheFoldersAreNoError) {
    fs::remove_all(path("Documents/URLCache"));
    fs::remove_all(path("Caches/player"));
    const std::string elsewhere = path("Documents/elsewhere/old.bin");
    makeFile(elsewhere, 3 * kDay);
    DataStore::cleanupFileSystem();
    EXPECT_FALSE(fs::exists(path("Documents/URLCache")));
    EXPECT_FALSE(fs::exists(path("Caches/player")));
    EXPECT_TRUE(fs::exists(elsewhere));

    const std::string base = path("Documents/URLCache");
    makeFile(base + "/old.bin", 3 * kDay);
    // The item is given relative to the folder in the second argument. The three calls cover a
    // missing folder, a missing file in an existing folder, and an old file that must still go
    // after those two.
    DataStore::checkAndDeletePathItem("nothing", path("Documents/none"));
    DataStore::checkAndDeletePathItem("missing.bin", base);
    DataStore::checkAndDeletePathItem("old.bin", base);
    EXPECT_FALSE(fs::exists(base + "/old.bin"));
    EXPECT_FALSE(fs::exists(path("Documents/none")));
}

TEST_F(HousekeepingTest, AlertClientsGoToTheAlertService) {
    struct AlertFeed : model::AlertServiceClient {};
    // The variant adds nothing of its own, so it reaches the alert service only if the choice
    // accepts derived types and not just one exact class.
    struct AlertFeedVariant : AlertFeed {};
    struct OtherClient : model::ServiceClient {};
    AlertFeed alert;
    AlertFeedVariant alertVariant;
    OtherClient other;
    // The cases hold references to their clients, so the service is kept in a variable that
    // outlives the table.
    auto geo = services::GeoService::create();
    struct Case {
        const char* what;
        model::ServiceClient& client;
        std::string server, path;
    };
    const Case cases[] = {
        {"alert client", alert, "http://alerts.invalid", "/service"},
        {"subclass of an alert client", alertVariant, "http://alerts.invalid", "/service"},
        {"place search", *geo, mainEndpoint, "/ombrelo"},
        {"weather", *services::WeatherService::sharedManager(), mainEndpoint, "/ombrelo"},
        {"any other client", other, mainEndpoint, "/ombrelo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store->serverForService(c.client), c.server) << c.what;
        EXPECT_EQ(store->pathForService(c.client), c.path) << c.what;
    }
}

TEST_F(HousekeepingTest, TheStoreIsTheDelegateOfItsClients) {
    // The delegate is held weakly, so it is locked before comparing. The cast matters because a
    // base class part may have a different address from the whole store.
    EXPECT_EQ(store->geoService()->serviceDelegate().lock().get(),
              static_cast<services::GeoServiceDelegate*>(store.get()));
    EXPECT_EQ(store->ws()->serviceDelegate().lock().get(),
              static_cast<services::WeatherServiceDelegate*>(store.get()));
    EXPECT_EQ(store->ws(), services::WeatherService::sharedManager());
}

TEST_F(HousekeepingTest, LanguageFromTheBundleLocalisationsElseTheLocale) {
    model::ServiceClient client;
    EXPECT_EQ(store->languageForService(client), "de_DE") << "a bundle without localisations";
    EXPECT_EQ(store->localeForService(client), modeltest::metricLocale());

    // The folders appear after the store has started and still change its answer, so the bundle is
    // consulted on the call and not just at the start.
    for (const char* folder : {"Base.lproj", "en.lproj", "de.lproj"})
        fs::create_directories(bundlePath() + "/" + folder);
    EXPECT_EQ(store->languageForService(client), "de");
    auto env = environment(QLocale(QLocale::French, QLocale::France));
    // Once the bundle has localisations, the locale's own language no longer serves as the answer:
    // French has no folder here, so English is given.
    EXPECT_EQ(start(env)->languageForService(client), "en") << "no French: the development one";
}

TEST_F(HousekeepingTest, DownloadsSwitchTheActivityIndicator) {
    model::ServiceClient client;
    store->downloadStartedForService(client);
    EXPECT_TRUE(platform::isNetworkActivityIndicatorVisible());
    // A download that is not needed leaves the indicator as it was; only completion or failure
    // switches it off.
    store->downloadNotNeededForService(client);
    EXPECT_TRUE(platform::isNetworkActivityIndicatorVisible());
    store->downloadCompleteForService(client);
    EXPECT_FALSE(platform::isNetworkActivityIndicatorVisible());
    // The indicator is switched on again first, as the failure check would otherwise pass on the
    // state left by the completed download.
    store->downloadStartedForService(client);
    store->downloadFailedForService(client, platform::Error{"domain", 1, "failed"});
    EXPECT_FALSE(platform::isNetworkActivityIndicatorVisible());
}

TEST_F(HousekeepingTest, FilesInTheCachesAndTheBundle) {
    EXPECT_EQ(store->storageURLForGUIDs(),
              QUrl::fromLocalFile(QString::fromStdString(path("Caches/guidstore.plist"))));

    writePlist(bundlePath() + "/extra.plist", {{"seed", 1}});
    DataStore::createEditableCopyOfDatabaseIfNeeded("extra.plist");
    EXPECT_TRUE(fs::exists(path("Documents/extra.plist")));
    // The bundle file now differs from the copy, so the seed read back tells whether the second
    // call overwrote it.
    writePlist(bundlePath() + "/extra.plist", {{"seed", 2}});
    DataStore::createEditableCopyOfDatabaseIfNeeded("extra.plist");
    EXPECT_EQ(
        platform::PropertyList::readFile(path("Documents/extra.plist"))->toMap().value("seed"),
        QVariant(1))
        << "an existing copy stays";
    // A source that the bundle lacks leaves no file behind, not even an empty one.
    DataStore::createEditableCopyOfDatabaseIfNeeded("missing.plist");
    EXPECT_FALSE(fs::exists(path("Documents/missing.plist")));
}
