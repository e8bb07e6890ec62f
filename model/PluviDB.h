#pragma once
// The app's one connection to the local database Caches/"pluviDB.sqlite". The database starts
// as a copy of the seed in the resource bundle, and is copied again when it is missing,
// corrupt, of another schema version, or when the "deleteDB" setting asks for it (the cached
// rows are lost then). A database that is only locked (busy) or cannot be read at the moment
// is kept: statements wait for a lock up to the busy timeout. Other parts run their own
// statements on dbConnection().
#include <sqlite3.h>

#include <atomic>
#include <string>

namespace platform {
class UserDefaults;
}

namespace model {

// User default (boolean): YES forces a fresh copy of the seed at the next start.
inline constexpr char kDeleteDBKey[] = "deleteDB";

class PluviDB {
public:
    static constexpr char kDatabaseName[] = "pluviDB.sqlite";
    static constexpr char kSchemaVersion[] = "12";
    // How long a statement waits for another connection's lock before it fails as busy.
    static constexpr int kBusyTimeoutMs = 5000;

    // The process's instance, made on first use; it lives until the process ends.
    static PluviDB& sharedManager();

    // Opens Caches/"pluviDB.sqlite", copying the seed as needed; `defaults` holds "deleteDB".
    PluviDB();
    explicit PluviDB(platform::UserDefaults& defaults, int busyTimeoutMs = kBusyTimeoutMs);
    ~PluviDB();
    PluviDB(const PluviDB&) = delete;
    PluviDB& operator=(const PluviDB&) = delete;

    sqlite3* dbConnection() const { return dbConnection_.load(); }
    void setDbConnection(sqlite3* connection) { dbConnection_.store(connection); }

    // Whether the first column of t_version's first row is "12".
    bool checkDatabaseVersion();
    // Replaces Caches/`name` by the bundle's seed of that name and clears "deleteDB".
    void createEditableCopyOfDatabase(const std::string& name);
    // Copies the bundle's seed to Caches/`name` when that file does not exist.
    void createEditableCopyOfDatabaseIfNeeded(const std::string& name);
    // Does nothing: the connection stays open for the life of the instance.
    void dbCloseAndDispose() {}

    // Caches/"pluviDB.sqlite".
    static std::string databasePath();

private:
    // What the version check found: only Other and Damaged replace the database.
    enum class Version { Current, Other, Damaged, Unknown };
    Version readVersion();
    void open();
    // Opens path_ into dbConnection (empty on failure) and answers SQLite's result.
    int openFile();
    void closeConnection();

    platform::UserDefaults& defaults_;
    int busyTimeoutMs_;
    std::string path_;
    std::atomic<sqlite3*> dbConnection_{nullptr};
};

}  // namespace model
