/*
 * Checks when PluviDB's constructor keeps the database file it finds and when it puts the seed in
 * its place. A test prepares the file, the deleteDB flag or the resources directory first, because
 * the decision falls during construction, and then queries the new connection with plain SQLite. A
 * marker row that survives a second construction proves the file was kept. A vanished marker
 * together with version 12 or the 18000 mapping rows proves it was replaced. The last test covers
 * the shared instance instead, which several threads request at once.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "ModelTestSupport.h"
#include "model/PluviDB.h"

using model::PluviDB;

namespace {

struct PluviDBTest : modeltest::TemporaryHome {
    std::string database() const { return path("Caches/pluviDB.sqlite"); }

    // Writes a small database of our own at the database path.
    void writeDatabase(const char* sql) {
        // SQLite creates a missing file but not a missing directory, so the directory has to exist
        // before the open.
        QDir().mkpath(QString::fromStdString(path("Caches")));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed here so that no second connection is open when PluviDB inspects the file.
        sqlite3_close(db);
    }

    void writeFile(const std::string& file, const QByteArray& bytes) {
        QDir().mkpath(QString::fromStdString(path("Caches")));
        // WriteOnly truncates an existing file, and the destructor flushes and closes it, so the
        // bytes are on disk when the helper returns.
        QFile out(QString::fromStdString(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
};

// Returns the first column of the first row. A failed prepare and an empty result both give
// nullopt, while SQL NULL gives an empty string, so comparing with an expected text fails cleanly
// in these cases instead of crashing.
std::optional<std::string> text(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        // A failed prepare leaves the statement null, and finalizing null does nothing.
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    std::optional<std::string> result;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        // SQLite owns this buffer and frees it on finalize, so the text is copied into result
        // first.
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        result = value ? value : "";
    }
    sqlite3_finalize(statement);
    return result;
}

// The name is pasted into the SQL between quotes, so it must not contain a quote itself.
bool tableExists(sqlite3* db, const std::string& table) {
    return text(db, ("select name from sqlite_master where type='table' and name='" + table + "'")
                        .c_str())
        .has_value();
}

}  // namespace

TEST_F(PluviDBTest, FirstStartCopiesTheSeed) {
    // Without the seed the expectations below could not hold, so the test stops here with the
    // likely reason.
    ASSERT_TRUE(std::filesystem::exists(modeltest::seedPath())) << "the build makes the seed";
    PluviDB db(*defaults);
    EXPECT_TRUE(std::filesystem::exists(database()));
    ASSERT_NE(db.dbConnection(), nullptr);
    EXPECT_TRUE(db.checkDatabaseVersion());
    EXPECT_EQ(text(db.dbConnection(), "select * from t_version"), "12");
    EXPECT_FALSE(defaults->boolForKey("deleteDB"));
}

TEST_F(PluviDBTest, SeedHoldsTheTablesAndRowsOthersRead) {
    PluviDB db(*defaults);
    sqlite3* c = db.dbConnection();
    for (const char* table : {"t_version", "t_list_mapping", "t_list_country_to_region",
                              "t_data_pics", "t_data_obs", "t_data_day", "t_data_hour"})
        EXPECT_TRUE(tableExists(c, table)) << table;

    // Nine languages by day and night, cloud cover 0 to 9, every present-weather code.
    EXPECT_EQ(text(c, "select count(*) from t_list_mapping"), "18000");
    // 18 ids times 10 cloud covers times 100 weather codes make the 18000 rows counted above.
    EXPECT_EQ(text(c, "select count(distinct id_map) from t_list_mapping"), "18");
    // The check is done in SQL because text() would turn a NULL into an empty string and hide the
    // difference.
    EXPECT_EQ(text(c, "select count(*) from t_list_mapping where text is null or text = ''"), "0");
    struct Case {
        const char* sql;
        const char* expected;
    };
    // Ids 2910 and 2911 both give English texts, 2900 German, 2987 Russian and 2940 French.
    const Case cases[] = {
        {"select * from t_list_mapping where id_map=2910 and n=0 and ww=0", "Clear sky"},
        {"select * from t_list_mapping where id_map=2911 and n=8 and ww=2", "Overcast"},
        {"select * from t_list_mapping where id_map=2910 and n=3 and ww=95", "Thunderstorm"},
        {"select * from t_list_mapping where id_map=2900 and n=7 and ww=95", "Gewitter"},
        {"select * from t_list_mapping where id_map=2987 and n=8 and ww=71", "Небольшой снег"},
        {"select * from t_list_mapping where id_map=2940 and n=0 and ww=0", "Ciel dégagé"},
    };
    for (const Case& test : cases) {
        // The text is the fourth column of the row.
        sqlite3_stmt* statement = nullptr;
        // text() reads only column 0, so the statement is stepped by hand to reach column 3.
        ASSERT_EQ(sqlite3_prepare_v2(c, test.sql, -1, &statement, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW) << test.sql;
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)),
                     test.expected)
            << test.sql;
        sqlite3_finalize(statement);
    }

    const std::pair<int, const char*> regions[] = {{49, "eu"}, {1, "na"},  {61, "au"},
                                                   {55, "sa"}, {27, "af"}, {86, "as"}};
    for (const auto& [country, region] : regions) {
        const std::string sql =
            "Select regionname from t_list_country_to_region where id_country = " +
            std::to_string(country);
        EXPECT_EQ(text(c, sql.c_str()), region) << country;
    }

    // The clean-up statements of the app state run on these tables.
    for (const char* sql :
         {"delete from t_data_obs where DTG < 0", "delete from t_data_day where insertdtg < 0",
          "delete from t_data_hour where insertdtg < 0", "delete from t_data_pics where DTG < 0",
          "INSERT OR REPLACE into t_data_pics values(1,'eu','satellit','http://h/','a.jpg',0,2)",
          "INSERT OR REPLACE into t_data_pics values(1,'eu','satellit','http://h/','b.jpg',0,3)"})
        EXPECT_EQ(sqlite3_exec(c, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    // The two inserts differ in file name and last value only. The second must replace the first,
    // leaving one row: count 1 joined to "b.jpg". Had both stayed, the text would start with 2.
    EXPECT_EQ(text(c, "select count(*) || filename from t_data_pics"), "1b.jpg");
}

TEST_F(PluviDBTest, KeepsTheRowsOfACurrentDatabase) {
    {
        // The inner scope ends the first manager before the second one opens the same file.
        PluviDB db(*defaults);
        ASSERT_EQ(sqlite3_exec(db.dbConnection(),
                               "insert into t_data_obs (uid, DTG, insertdtg) values (7, 1, 1)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    PluviDB db(*defaults);
    // A reseeded database would have no row here, and text() would return nullopt.
    EXPECT_EQ(text(db.dbConnection(), "select uid from t_data_obs"), "7");
}

// Another connection's lock is no damage: a short one is waited for, and a database still
// locked after the busy timeout is kept as it is, rows and all.
TEST_F(PluviDBTest, ALockedDatabaseIsNeitherDeletedNorReseeded) {
    {
        PluviDB db(*defaults);
        ASSERT_EQ(sqlite3_exec(db.dbConnection(),
                               "insert into t_data_obs (uid, DTG, insertdtg) values (7, 1, 1)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    struct Case {
        int busyTimeoutMs;
        // True if a thread gives up the lock after 200 ms, while the constructor may still be
        // waiting; false if the lock outlasts the 50 ms timeout.
        bool releasedMeanwhile;
    } cases[] = {{PluviDB::kBusyTimeoutMs, true}, {50, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busyTimeoutMs);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(database().c_str(), &other), SQLITE_OK);
        // A plain begin takes no lock until the first statement. Exclusive takes it at once and,
        // with a rollback journal, shuts out readers too.
        ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
        std::thread release;
        if (c.releasedMeanwhile)
            release = std::thread([other] {
                // The release needs its own thread, because the constructor below blocks this one
                // while it waits.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
            });
        PluviDB db(*defaults, c.busyTimeoutMs);
        // Joined before the handle is used here again, so the two threads never work on it at the
        // same time.
        if (release.joinable()) release.join();
        // Lifts the lock in the 50 ms case. In the other case the thread has already committed, so
        // this fails for want of a transaction and the result is ignored.
        sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
        EXPECT_EQ(text(other, "select uid from t_data_obs"), "7") << "the same file, not a copy";
        sqlite3_close(other);
        // The two reads complement each other: the old handle notices contents overwritten in
        // place, while this connection notices a file that was deleted and made anew, which the
        // old handle would not see.
        EXPECT_EQ(text(db.dbConnection(), "select uid from t_data_obs"), "7");
        // The connection opened under the lock must work once the lock is gone, without a new
        // manager.
        EXPECT_TRUE(db.checkDatabaseVersion());
    }
}

// The table "mine" is the marker: it would survive an upgrade in place, so its absence shows that
// the whole file was exchanged.
TEST_F(PluviDBTest, OlderVersionIsReplaced) {
    writeDatabase(
        "create table t_version (v text); insert into t_version values ('11');"
        "create table mine (x); insert into mine values (1);");
    PluviDB db(*defaults);
    EXPECT_TRUE(db.checkDatabaseVersion());
    EXPECT_EQ(text(db.dbConnection(), "select * from t_version"), "12");
    EXPECT_FALSE(tableExists(db.dbConnection(), "mine"));
}

TEST_F(PluviDBTest, VersionTableWithoutRowsOrWithNullIsReplaced) {
    for (const char* sql : {"create table t_version (v text);",
                            "create table t_version (v text); insert into t_version values (NULL);",
                            "create table other (v text);"}) {
        // After the first round a seed copy lies here, in which creating t_version again would
        // fail. In the first round there is no file, and remove just returns false.
        std::filesystem::remove(database());
        writeDatabase(sql);
        PluviDB db(*defaults);
        EXPECT_EQ(text(db.dbConnection(), "select * from t_version"), "12") << sql;
    }
}

TEST_F(PluviDBTest, DeleteDBReplacesACurrentDatabaseAndResetsTheFlag) {
    {
        PluviDB db(*defaults);
        ASSERT_EQ(sqlite3_exec(db.dbConnection(),
                               "insert into t_data_obs (uid, DTG, insertdtg) values (7, 1, 1)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    defaults->setBool(true, "deleteDB");
    PluviDB db(*defaults);
    // The seed's observation table is empty, so zero rows means the inserted one went with the old
    // file.
    EXPECT_EQ(text(db.dbConnection(), "select count(*) from t_data_obs"), "0");
    // The optional tells a stored false from a key that is not there.
    EXPECT_EQ(defaults->boolIfPresent("deleteDB"), std::optional<bool>(false));
    // The reset reaches the settings file.
    platform::UserDefaults reread(settingsPath());
    // A second settings object reads the file itself and cannot see values held only in the memory
    // of the first.
    EXPECT_EQ(reread.boolIfPresent("deleteDB"), std::optional<bool>(false));
}

// SQLite opens lazily, so even garbage opens without error and only the first read fails. The
// third sample has a valid signature: 15 characters, a zero byte and 7 more letters make 23, a
// length that must be given because of the zero byte.
TEST_F(PluviDBTest, GarbageFileIsReplaced) {
    for (const QByteArray& bytes :
         {QByteArray("this is not a database at all, only text"), QByteArray(4096, '\xff'),
          QByteArray("SQLite format 3\0garbage", 23)}) {
        std::filesystem::remove(database());
        writeFile(database(), bytes);
        PluviDB db(*defaults);
        EXPECT_TRUE(db.checkDatabaseVersion());
        EXPECT_EQ(text(db.dbConnection(), "select count(*) from t_list_mapping"), "18000");
    }
}

// In DELETE mode the journal file goes away on commit, so one left behind marks an unfinished
// transaction. SQLite would play its old pages back into whatever database lies beside it, fresh
// seed copy included.
TEST_F(PluviDBTest, FreshCopyIsNotRolledBackByTheOldFilesJournal) {
    // A database of another layout whose writer died inside a transaction: its journal is hot.
    writeDatabase(
        "PRAGMA journal_mode=DELETE; create table t_version (v text);"
        "insert into t_version values ('12');"
        "create table filler (x); with recursive c(i) as (select 1 union all "
        "select i + 1 from c where i < 2000) insert into filler select "
        "randomblob(200) from c;");
    // The child opens its own connection after the fork, as an SQLite connection must not be
    // carried across one.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(database().c_str(), &db);
        // A cache of one page forces changed pages into the database file before any commit, which
        // also puts the journal on disk.
        sqlite3_exec(db, "PRAGMA cache_size=1; BEGIN; update filler set x = randomblob(300);",
                     nullptr, nullptr, nullptr);
        // Leaves without closing the connection, which would roll back and remove the journal, and
        // without running the test program's exit handlers.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Without a leftover journal the rest would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(database() + "-journal"));

    defaults->setBool(true, "deleteDB");
    PluviDB db(*defaults);
    EXPECT_FALSE(std::filesystem::exists(database() + "-journal"));
    // Old pages played into the new file would show up as corruption here or as a wrong row count
    // below.
    EXPECT_EQ(text(db.dbConnection(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(text(db.dbConnection(), "select count(*) from t_list_mapping"), "18000");
}

TEST_F(PluviDBTest, WithoutASeedTheDatabaseIsEmptyButOpen) {
    // A bundle without the seed, then no bundle at all.
    QDir().mkpath(QString::fromStdString(path("Resources/OmbreloBaseResources.bundle")));
    for (const char* resources : {"Resources", "Nowhere"}) {
        platform::paths::setResourcesDirectory(path(resources));
        std::filesystem::remove(database());
        // Set again in each round, since the constructor resets it.
        defaults->setBool(true, "deleteDB");
        PluviDB db(*defaults);
        EXPECT_NE(db.dbConnection(), nullptr) << resources;
        // An open connection does not imply usable tables: without a seed only the version check
        // tells the difference.
        EXPECT_FALSE(db.checkDatabaseVersion()) << resources;
        // The flag is cleared even though nothing could be copied.
        EXPECT_FALSE(defaults->boolForKey("deleteDB"));
    }
}

TEST_F(PluviDBTest, SharedManagerIsMadeOnce) {
    // Sized up front, so each thread writes its own element and the vector never reallocates under
    // them.
    std::vector<PluviDB*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &PluviDB::sharedManager(); });
    // The pointers may be read only after the joins, which order the threads' writes before the
    // comparison.
    for (auto& thread : threads) thread.join();
    for (PluviDB* db : seen) EXPECT_EQ(db, seen.front());
    EXPECT_TRUE(seen.front()->checkDatabaseVersion());
}
