#pragma once
// The weather store's file: an SQLite database of our own layout (one table per record kind,
// WAL journal) with two connections, each wrapped as a context:
//   - the main context, used on the main thread: every query and the placeholder observation;
//     it hands out one record object per row while someone holds it, re-read on every fetch;
//   - the writer context, used under its mutex by the feed parser: each feed is one
//     transaction, and after its commit the context reports the inserted and updated records
//     (and whether rows were deleted) to its did-save handler.
// Readers never wait for the writer (WAL); a writer waits for the other at most the busy
// timeout.
//
// Rows are found through the named fetch requests of the store's model ("ConcreteObsFetchRequest"
// and the others), with their variables "UID", "DATE", "DATE_2000" and "DATE_END_2000"; the
// spans include both ends, and the clean-up requests select records dated before "DATE".
#include <sqlite3.h>

#include <QDateTime>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Result.h"
#include "platform/Sqlite.h"
#include "services/WeatherRecords.h"

namespace services {

inline constexpr char kSQLiteErrorDomain[] = "NSSQLiteErrorDomain";

// The values a fetch request's variables take; unset ones bind NULL and match nothing.
struct WeatherFetchVariables {
    std::optional<int64_t> uid;  // "UID"
    QDateTime date;              // "DATE"
    QDateTime date2000;          // "DATE_2000", start of a span
    QDateTime dateEnd2000;       // "DATE_END_2000", end of a span
};

enum class WeatherSortOrder { None, DateAscending, DateDescending };

// One record of a save.
struct WeatherChange {
    WeatherEntity entity;
    int64_t objectID;
    std::optional<int64_t> uid;
};

// What one commit of the writer changed.
struct WeatherSaveChanges {
    std::vector<WeatherChange> inserted, updated;
    bool deleted = false;
};

class WeatherStoreContext {
public:
    using DidSave = std::function<void(WeatherSaveChanges)>;

    // `cachesRecords`: hand out one object per row while it is held (the main context).
    WeatherStoreContext(platform::SqliteConnection connection, bool cachesRecords);
    ~WeatherStoreContext();
    WeatherStoreContext(const WeatherStoreContext&) = delete;
    WeatherStoreContext& operator=(const WeatherStoreContext&) = delete;

    // The writer's users hold it for a whole feed; the context itself takes no lock.
    std::mutex& mutex() { return mutex_; }
    sqlite3* connection() const { return connection_.get(); }

    // The records the named request finds, in `order` (and by row among equal dates), at
    // most `limit` (0: all). std::invalid_argument for an unknown name or another entity.
    template <class Record>
    platform::Result<std::vector<std::shared_ptr<Record>>> executeFetchRequest(
        std::string_view templateName, const WeatherFetchVariables& variables,
        WeatherSortOrder order = WeatherSortOrder::None, int limit = 0);

    // Re-reads the record's row into it and drops its cached strings; false when the row has
    // gone or cannot be read.
    template <class Record>
    bool refreshObject(Record& record);

    // Writes inside the open transaction (begun by the first write).
    template <class Record>
    platform::Status insertObject(const std::shared_ptr<Record>& record);
    template <class Record>
    platform::Status updateObject(const Record& record);
    // Deletes what the named request finds; the number of rows.
    platform::Result<int> deleteObjects(std::string_view templateName,
                                        const WeatherFetchVariables& variables);

    // BEGIN IMMEDIATE unless a transaction is open.
    platform::Status beginTransaction();
    // Whether the open transaction has written anything.
    bool hasChanges() const;
    // Commits the open transaction and hands its changes to the did-save handler. A failed
    // commit is rolled back.
    platform::Status save();
    // Drops the open transaction's writes.
    void rollback();
    void setDidSave(DidSave handler) { didSave_ = std::move(handler); }

    // Objects of the given locations (all of them) are no longer handed out again.
    void forgetRecordsOfUids(const std::set<int64_t>& uids);
    void forgetAllRecords();
    // Record objects held by the main context's cache (live or expired).
    size_t cachedRecordCount() const;

private:
    struct Statement;
    Statement statement(const std::string& sql);
    platform::Error lastError(int code) const;
    void noteChange(WeatherEntity entity, int64_t objectID, std::optional<int64_t> uid,
                    bool inserted);
    template <class Record>
    std::shared_ptr<Record> recordFor(int64_t objectID, Record&& values);

    platform::SqliteConnection connection_;
    const bool cachesRecords_;
    std::mutex mutex_;
    std::unordered_map<std::string, platform::SqliteStatement> statements_;
    bool inTransaction_ = false;
    WeatherSaveChanges changes_;
    std::set<std::pair<int, int64_t>> insertedKeys_, updatedKeys_;
    DidSave didSave_;
    std::array<std::unordered_map<int64_t, std::weak_ptr<WSRecord>>, 4> records_;
};

class WeatherStore {
public:
    // Layout version of the file; a file of another version is made again.
    static constexpr int kSchemaVersion = 1;

    // The store at `path`, made when missing. A file that cannot be used (not a database,
    // damaged, another layout) is deleted and made once more; nothing when that fails too.
    static std::unique_ptr<WeatherStore> open(const std::string& path);

    WeatherStoreContext& mainContext() { return *main_; }
    WeatherStoreContext& writerContext() { return *writer_; }

private:
    WeatherStore() = default;
    std::unique_ptr<WeatherStoreContext> main_, writer_;
};

}  // namespace services
