/*
 * Owns the process-wide picture locks, keeps prepared statements usable across a change of
 * connection, and sets the flag that PluviDB reads when it opens.
 */
#include "model/PictureDatabase.h"

#include "model/PluviDB.h"
#include "platform/UserDefaults.h"

namespace model::picturedb {

std::recursive_mutex& dbLocked() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::mutex& dbLock() {
    static std::mutex mutex;
    return mutex;
}

platform::SqliteStatement* CachedStatement::on(sqlite3* db) {
    if (!db) return nullptr;
    // A failed prepare leaves db_ null, so the next call with a connection tries again.
    if (db != db_ || !statement_.ok()) {
        statement_ = platform::SqliteStatement(db, sql_);
        db_ = statement_.ok() ? db : nullptr;
    }
    if (!statement_.ok()) return nullptr;
    statement_.reset();
    return &statement_;
}

void CachedStatement::finalize() {
    statement_ = platform::SqliteStatement();
    db_ = nullptr;
}

void requestDatabaseReplacement(platform::UserDefaults& defaults) {
    defaults.setBool(true, kDeleteDBKey);
    (void)defaults.synchronize();
}

}  // namespace model::picturedb
