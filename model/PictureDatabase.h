#pragma once
// What the picture store's database code shares: its two process-wide locks and its prepared
// statements, each kept for the connection it was prepared on.
#include <sqlite3.h>

#include <mutex>

#include "platform/Sqlite.h"

namespace platform {
class UserDefaults;
}

namespace model::picturedb {

// "DB_Locked": queries and whole-list writes.
std::recursive_mutex& dbLocked();
// "dblock": one picture's row write (taken inside "DB_Locked" when a whole list is written).
std::mutex& dbLock();

// A statement prepared once and reused. Asked with another connection than the one it was
// prepared on (the database was replaced, or another database is used), it is prepared again
// there: a statement of a closed connection would read the old file.
class CachedStatement {
public:
    explicit CachedStatement(const char* sql) : sql_(sql) {}
    // The statement on `db`, reset and without bindings; null when it does not prepare.
    platform::SqliteStatement* on(sqlite3* db);
    void finalize();

private:
    const char* sql_;
    sqlite3* db_ = nullptr;
    platform::SqliteStatement statement_;
};

// Asks for a fresh copy of the seed database at the next start ("deleteDB").
void requestDatabaseReplacement(platform::UserDefaults& defaults);

}  // namespace model::picturedb
