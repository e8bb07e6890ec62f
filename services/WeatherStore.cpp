/*
 * Keeps weather records in a SQLite file and hands them out as shared objects. Table layouts and
 * SQL text are built from each record type's fields() list, so columns, bindings and reads share
 * one order. A fetch or delete names a template, whose predicate goes into a statement that is
 * prepared once per connection and then reused. The first write opens a transaction and later
 * writes join it; save() commits and passes the collected changes to didSave_, while rollback()
 * discards them. Opening a store checks the file, makes it again if it can't be used, and sets up
 * two contexts: a writer that keeps no objects and a main one that gives the same object for the
 * same row while someone holds it.
 */
#include "services/WeatherStore.h"

#include <QDebug>
#include <filesystem>
#include <stdexcept>

namespace services {

using platform::SqliteStatement;

namespace {

// ---- the layout

const char* tableName(WeatherEntity entity) {
    switch (entity) {
        case WeatherEntity::Obs:
            return "ws_obs";
        case WeatherEntity::Day:
            return "ws_day";
        case WeatherEntity::Hour:
            return "ws_hour";
        case WeatherEntity::Range:
            return "ws_range";
    }
    return "";
}

// The value columns of a record kind, quoted, joined by `separator` with `suffix` after each.
template <class Record>
std::string valueColumns(const char* suffix = "", const char* separator = ", ") {
    // For fields named a and b, the suffix " = ?" gives "a" = ?, "b" = ? with the names quoted.
    // The order must match bindRecord and recordOfRow, which walk the same list by position.
    std::string list;
    for (const auto& field : Record::fields()) {
        if (!list.empty()) list += separator;
        list += std::string("\"") + field.name + "\"" + suffix;
    }
    return list;
}

template <class Record>
std::string tableSchema() {
    // An INTEGER PRIMARY KEY is SQLite's rowid, which is why insertObject can take the last insert
    // rowid as the id. The index on uid and date serves the span predicates. Any change to the
    // columns needs a new kSchemaVersion, because prepareFile creates tables only in an empty
    // database.
    const std::string table = tableName(Record::kEntity);
    return "CREATE TABLE " + table +
           " (id INTEGER PRIMARY KEY, uid INTEGER, date INTEGER, insert_dtg INTEGER, " +
           valueColumns<Record>(" REAL") + ");\nCREATE INDEX " + table + "_uid_date ON " + table +
           " (uid, date);\n";
}

std::string schema() {
    return tableSchema<WSObs>() + tableSchema<WSDay>() + tableSchema<WSHour>() +
           tableSchema<WSRange>();
}

// ---- the model's fetch requests

struct FetchTemplate {
    std::string_view name;
    WeatherEntity entity;
    // Text placed after WHERE. It may use only the parameter names that bindVariables fills; any
    // other would stay NULL and match no row.
    const char* predicate;
};

// BETWEEN includes both ends, so a record dated exactly at the end of the range is fetched too.
constexpr char kSpan[] = "uid = :UID AND date BETWEEN :DATE_2000 AND :DATE_END_2000";

// The entity says which table a template belongs to, and each name must be unique since the first
// match wins. The Clean templates have no uid and so cover all locations; a row dated exactly
// :DATE survives them.
constexpr FetchTemplate kFetchTemplates[] = {
    {"ConcreteObsFetchRequest", WeatherEntity::Obs, "uid = :UID"},
    {"ConcreteDayFetchRequest", WeatherEntity::Day, "uid = :UID AND date = :DATE"},
    {"ConcreteRangeFetchRequest", WeatherEntity::Range, "uid = :UID AND date = :DATE"},
    {"DayFetchRequest", WeatherEntity::Day, kSpan},
    {"HoursFetchRequest", WeatherEntity::Hour, kSpan},
    {"RangeFetchRequest", WeatherEntity::Range, kSpan},
    {"CleanDayFetchRequest", WeatherEntity::Day, "date < :DATE"},
    {"CleanHourFetchRequest", WeatherEntity::Hour, "date < :DATE"},
    {"CleanObsFetchRequest", WeatherEntity::Obs, "date < :DATE"},
    {"CleanRangeFetchRequest", WeatherEntity::Range, "date < :DATE"},
};

// An unknown name is a mistake in the calling code, so it throws and is not returned as an Error
// as SQLite failures are.
const FetchTemplate& fetchTemplate(std::string_view name) {
    for (const auto& request : kFetchTemplates)
        if (request.name == name) return request;
    throw std::invalid_argument("no fetch request template named " + std::string(name));
}

template <class Record>
const FetchTemplate& fetchTemplateOf(std::string_view name) {
    const FetchTemplate& request = fetchTemplate(name);
    // The columns and table come from Record but the predicate comes from the template, so a
    // mismatch would run one kind's condition against another kind's table.
    if (request.entity != Record::kEntity)
        throw std::invalid_argument(std::string(name) + " fetches another kind of record");
    return request;
}

// An invalid date becomes NULL and dateOf turns NULL back into an invalid date, so a missing date
// survives the round trip. One second past the epoch is stored as 1000.
std::optional<int64_t> millisecondsOf(const QDateTime& date) {
    if (!date.isValid()) return std::nullopt;
    return date.toMSecsSinceEpoch();
}

QDateTime dateOf(std::optional<int64_t> milliseconds) {
    if (!milliseconds) return {};
    // Dates come back in UTC whatever time spec they were stored from; the instant is the same.
    return QDateTime::fromMSecsSinceEpoch(*milliseconds, Qt::UTC);
}

void bindVariables(SqliteStatement& statement, const WeatherFetchVariables& variables) {
    const auto bind = [&](const char* name, std::optional<int64_t> value) {
        // SQLite answers index 0 for a name the statement does not contain. Skipping those lets
        // one set of variables serve every template. A variable that is named but unset is bound
        // as NULL, and a comparison with NULL matches no row.
        if (const int index = sqlite3_bind_parameter_index(statement.get(), name))
            statement.bind(index, value);
    };
    bind(":UID", variables.uid);
    bind(":DATE", millisecondsOf(variables.date));
    bind(":DATE_2000", millisecondsOf(variables.date2000));
    bind(":DATE_END_2000", millisecondsOf(variables.dateEnd2000));
}

// Fixes the positions recordOfRow reads: id 0, uid 1, date 2, insert_dtg 3, values from 4 on. The
// trailing comma lets the value columns follow directly.
constexpr char kRowColumns[] = "id, uid, date, insert_dtg, ";

// The record of the current row of a statement that selected kRowColumns and the values.
template <class Record>
Record recordOfRow(const SqliteStatement& statement) {
    // The id in column 0 is not set here; executeFetchRequest reads it and recordFor stores it in
    // the object.
    Record record;
    record.uid = statement.int64Column(1);
    record.date = dateOf(statement.int64Column(2));
    record.insertDtg = dateOf(statement.int64Column(3));
    int column = 4;
    for (const auto& field : Record::fields())
        record.*field.member = statement.doubleColumn(column++);
    return record;
}

template <class Record>
bool sameValues(const Record& a, const Record& b) {
    // The object id is left out, as both sides stand for the same row.
    if (a.uid != b.uid || a.date != b.date || a.insertDtg != b.insertDtg) return false;
    for (const auto& field : Record::fields())
        if (a.*field.member != b.*field.member) return false;
    return true;
}

template <class Record>
void copyValues(Record& to, const Record& from) {
    // Overwrites in place, so everyone holding the object sees the new values. Its objectID_ is
    // left as it was.
    to.uid = from.uid;
    to.date = from.date;
    to.insertDtg = from.insertDtg;
    for (const auto& field : Record::fields()) to.*field.member = from.*field.member;
}

// Binds uid, date, insert_dtg and the values from parameter 1 on; the next free index.
template <class Record>
int bindRecord(SqliteStatement& statement, const Record& record) {
    statement.bind(1, record.uid);
    statement.bind(2, millisecondsOf(record.date));
    statement.bind(3, millisecondsOf(record.insertDtg));
    // With two value fields they take parameters 4 and 5 and the result is 6, where updateObject
    // binds the id of its WHERE clause.
    int index = 4;
    for (const auto& field : Record::fields()) statement.bind(index++, record.*field.member);
    return index;
}

void removeStoreFiles(const std::string& path) {
    std::error_code ec;
    // The side files must go along with the database, or SQLite could find an old journal or log
    // beside the new file. Errors land in ec and are ignored, since a side file is often absent.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(path + suffix, ec);
}

platform::SqliteConnection openConnection(const std::string& path, int flags,
                                          int busyMilliseconds) {
    sqlite3* raw = nullptr;
    // NOMUTEX turns off SQLite's own locking on the connection, so two threads must not use the
    // same one at once.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // Takes ownership before the result is checked, because SQLite usually hands back a handle
    // even when opening fails, and that handle must be closed too.
    platform::SqliteConnection connection(raw);
    if (rc != SQLITE_OK) return nullptr;
    sqlite3_busy_timeout(raw, busyMilliseconds);
    // Results now carry detail in their higher bits: a busy snapshot is 517, not 5. Code that
    // looks for a basic code has to mask with 0xff first.
    sqlite3_extended_result_codes(raw, 1);
    // The weather is downloaded again at will: a commit may be lost with the power, never
    // the file.
    if (platform::sqliteExecute(raw, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL") !=
        SQLITE_OK)
        return nullptr;
    return connection;
}

// Checks the file and gives a new one its tables; false when it is no store of ours.
bool prepareFile(sqlite3* db) {
    SqliteStatement check(db, "PRAGMA quick_check");
    if (check.step() != SQLITE_ROW || check.textColumn(0) != QStringLiteral("ok")) return false;
    check = SqliteStatement();

    // Takes the write lock before the version is read, so two openers of a new file can't both
    // find version 0 and both create the tables.
    if (platform::sqliteExecute(db, "BEGIN IMMEDIATE") != SQLITE_OK) return false;
    const auto fail = [db] {
        platform::sqliteExecute(db, "ROLLBACK");
        return false;
    };
    SqliteStatement version(db, "PRAGMA user_version");
    if (version.step() != SQLITE_ROW) return fail();
    const int64_t current = version.int64Column(0).value_or(-1);
    version = SqliteStatement();
    // The usual case for an existing file: nothing to set up, so the transaction just ends.
    if (current == WeatherStore::kSchemaVersion)
        return platform::sqliteExecute(db, "COMMIT") == SQLITE_OK || fail();
    // There is no migration. Any other version is refused, and open() then deletes the file and
    // starts with an empty one.
    if (current != 0) return fail();
    // A new file, or a database of someone else's making.
    SqliteStatement tables(db, "SELECT count(*) FROM sqlite_master");
    // Version 0 alone does not prove the file is new, as it is also SQLite's default. A database
    // with even one table or index is refused.
    if (tables.step() != SQLITE_ROW || tables.int64Column(0) != 0) return fail();
    tables = SqliteStatement();
    // The version is written in the same transaction as the tables, so an interrupted setup leaves
    // neither and the next opening starts from 0 again.
    const std::string setUp =
        schema() + "PRAGMA user_version = " + std::to_string(WeatherStore::kSchemaVersion);
    if (platform::sqliteExecute(db, setUp.c_str()) != SQLITE_OK) return fail();
    return platform::sqliteExecute(db, "COMMIT") == SQLITE_OK || fail();
}

}  // namespace

// ---- statements

// A statement prepared once for the connection's life, reset when the handle goes so that no
// read stays open between calls.
struct WeatherStoreContext::Statement {
    // Points at the entry in statements_ and does not own it, so the handle must be gone before
    // that entry is.
    SqliteStatement* statement;
    explicit Statement(SqliteStatement* s) : statement(s) {}
    ~Statement() { statement->reset(); }
    // A copy would reset the shared statement when it went away, possibly while the other handle
    // was still stepping through rows.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SqliteStatement* operator->() const { return statement; }
    SqliteStatement& operator*() const { return *statement; }
};

WeatherStoreContext::Statement WeatherStoreContext::statement(const std::string& sql) {
    auto it = statements_.find(sql);
    // The SQL text is the key. An entry that is not ok() is prepared again, so one failed
    // preparation does not spoil that text for the connection's life.
    if (it == statements_.end() || !it->second.ok())
        it = statements_.insert_or_assign(sql, SqliteStatement(connection(), sql.c_str())).first;
    return Statement(&it->second);
}

WeatherStoreContext::WeatherStoreContext(platform::SqliteConnection connection, bool cachesRecords)
    : connection_(std::move(connection)), cachesRecords_(cachesRecords) {}

WeatherStoreContext::~WeatherStoreContext() {
    // A transaction that was never saved is dropped here, not committed.
    rollback();
    statements_.clear();  // before the connection closes
}

platform::Error WeatherStoreContext::lastError(int code) const {
    // sqlite3_errmsg describes the latest call on the connection, so the error must be built
    // before another call replaces the message.
    return platform::Error{kSQLiteErrorDomain, code,
                           connection() ? sqlite3_errmsg(connection()) : sqlite3_errstr(code)};
}

// ---- reading

template <class Record>
std::shared_ptr<Record> WeatherStoreContext::recordFor(int64_t objectID, Record&& values) {
    // Without the cache each fetch makes separate objects, and two fetches of one row share
    // nothing.
    if (!cachesRecords_) {
        auto record = std::make_shared<Record>(std::move(values));
        record->objectID_ = objectID;
        return record;
    }
    auto& cache = records_[size_t(Record::kEntity)];
    // The cache holds weak pointers: it never keeps a record alive, but a row still held elsewhere
    // comes back as the same object. The cast is sound because each entity has its own cache.
    if (auto held = std::static_pointer_cast<Record>(cache[objectID].lock())) {
        // Refetched: the object shows the row as it is now.
        if (!sameValues(*held, values)) {
            // Skipped when nothing changed, so the object's derived cache is reset only for new
            // values.
            copyValues(*held, values);
            held->resetCache();
        }
        return held;
    }
    auto record = std::make_shared<Record>(std::move(values));
    record->objectID_ = objectID;
    cache[objectID] = record;
    return record;
}

template <class Record>
platform::Result<std::vector<std::shared_ptr<Record>>> WeatherStoreContext::executeFetchRequest(
    std::string_view templateName, const WeatherFetchVariables& variables, WeatherSortOrder order,
    int limit) {
    const FetchTemplate& request = fetchTemplateOf<Record>(templateName);
    std::string sql = std::string("SELECT ") + kRowColumns + valueColumns<Record>() + " FROM " +
                      tableName(Record::kEntity) + " WHERE " + request.predicate;
    // The id breaks ties between equal dates, so the order is the same on each run. In descending
    // order with a limit of 1, the higher id of two equal dates is returned.
    if (order == WeatherSortOrder::DateAscending) sql += " ORDER BY date ASC, id ASC";
    if (order == WeatherSortOrder::DateDescending) sql += " ORDER BY date DESC, id DESC";
    // The number becomes part of the SQL text, so each different limit gets its own prepared
    // statement.
    if (limit > 0) sql += " LIMIT " + std::to_string(limit);

    const Statement s = statement(sql);
    if (!s->ok()) return lastError(s->result());
    bindVariables(*s, variables);
    std::vector<std::shared_ptr<Record>> records;
    int rc;
    // The id can be dereferenced without a check because an INTEGER PRIMARY KEY is never NULL.
    while ((rc = s->step()) == SQLITE_ROW)
        records.push_back(recordFor(*s->int64Column(0), recordOfRow<Record>(*s)));
    // An error partway discards the rows read so far, so a caller never takes a partial list for a
    // full one.
    if (rc != SQLITE_DONE) return lastError(rc);
    return records;
}

template <class Record>
bool WeatherStoreContext::refreshObject(Record& record) {
    // Reads the row again by id and writes it into the caller's own object. On false, from an SQL
    // error or a missing row, the object is left unchanged.
    const Statement s = statement(std::string("SELECT ") + kRowColumns + valueColumns<Record>() +
                                  " FROM " + tableName(Record::kEntity) + " WHERE id = ?");
    if (!s->ok()) return false;
    s->bind(1, record.objectID());
    if (s->step() != SQLITE_ROW) return false;
    copyValues(record, recordOfRow<Record>(*s));
    record.resetCache();
    return true;
}

// ---- writing

platform::Status WeatherStoreContext::beginTransaction() {
    // Each write method calls this first, so the first write opens the transaction and the rest
    // join it. It stays open, even after a failed write, until save() or rollback().
    if (inTransaction_) return {};
    // IMMEDIATE takes the write lock now, so any wait for the other connection happens here and
    // not in the middle of the writes.
    const int rc = platform::sqliteExecute(connection(), "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return lastError(rc);
    inTransaction_ = true;
    return {};
}

bool WeatherStoreContext::hasChanges() const {
    // A transaction that has touched no rows counts as unchanged, though it still holds the write
    // lock until it is ended.
    return inTransaction_ &&
           (!changes_.inserted.empty() || !changes_.updated.empty() || changes_.deleted);
}

void WeatherStoreContext::noteChange(WeatherEntity entity, int64_t objectID,
                                     std::optional<int64_t> uid, bool inserted) {
    const std::pair key(int(entity), objectID);
    if (inserted) {
        insertedKeys_.insert(key);
        changes_.inserted.push_back({entity, objectID, uid});
        return;
    }
    // A record inserted by this transaction stays an insertion; one updated twice counts once.
    if (insertedKeys_.count(key) || !updatedKeys_.insert(key).second) return;
    // If row 7 is inserted and then updated, it appears only under inserted; if row 3 is updated
    // twice, it appears here once, with the uid of the first update.
    changes_.updated.push_back({entity, objectID, uid});
}

template <class Record>
platform::Status WeatherStoreContext::insertObject(const std::shared_ptr<Record>& record) {
    if (auto begun = beginTransaction(); !begun) return begun;
    const std::string table = tableName(Record::kEntity);
    std::string placeholders = "?, ?, ?";
    // One mark for each value field after the three fixed ones: two fields give five marks,
    // matching the parameters bindRecord fills.
    for (size_t i = 0; i < Record::fields().size(); ++i) placeholders += ", ?";
    const Statement s = statement("INSERT INTO " + table + " (uid, date, insert_dtg, " +
                                  valueColumns<Record>() + ") VALUES (" + placeholders + ")");
    if (!s->ok()) return lastError(s->result());
    bindRecord(*s, *record);
    if (const int rc = s->step(); rc != SQLITE_DONE) return lastError(rc);
    // The id is known only after the insert, and must be set before the change is noted and the
    // object cached under it.
    record->objectID_ = sqlite3_last_insert_rowid(connection());
    noteChange(Record::kEntity, record->objectID_, record->uid, true);
    // Caching the caller's object makes a later fetch of this row return and refresh that same
    // object.
    if (cachesRecords_) records_[size_t(Record::kEntity)][record->objectID_] = record;
    return {};
}

template <class Record>
platform::Status WeatherStoreContext::updateObject(const Record& record) {
    if (auto begun = beginTransaction(); !begun) return begun;
    const Statement s = statement(std::string("UPDATE ") + tableName(Record::kEntity) +
                                  " SET uid = ?, date = ?, insert_dtg = ?, " +
                                  valueColumns<Record>(" = ?") + " WHERE id = ?");
    if (!s->ok()) return lastError(s->result());
    const int idIndex = bindRecord(*s, record);
    s->bind(idIndex, record.objectID());
    if (const int rc = s->step(); rc != SQLITE_DONE) return lastError(rc);
    // If no row has this id, the call still succeeds but notes no change. Objects held by the
    // other context are not touched; they show the new values after a refetch or refreshObject.
    if (sqlite3_changes(connection()) > 0)
        noteChange(Record::kEntity, record.objectID(), record.uid, false);
    return {};
}

platform::Result<int> WeatherStoreContext::deleteObjects(std::string_view templateName,
                                                         const WeatherFetchVariables& variables) {
    const FetchTemplate& request = fetchTemplate(templateName);
    if (auto begun = beginTransaction(); !begun) return begun.error();
    const Statement s = statement(std::string("DELETE FROM ") + tableName(request.entity) +
                                  " WHERE " + request.predicate);
    if (!s->ok()) return lastError(s->result());
    bindVariables(*s, variables);
    if (const int rc = s->step(); rc != SQLITE_DONE) return lastError(rc);
    const int count = sqlite3_changes(connection());
    // Only the fact of a deletion is kept, not which rows went, so a didSave_ receiver can't learn
    // the ids from it.
    if (count > 0) changes_.deleted = true;
    return count;
}

platform::Status WeatherStoreContext::save() {
    if (!inTransaction_) return {};
    const int rc = platform::sqliteExecute(connection(), "COMMIT");
    if (rc != SQLITE_OK) {
        // Built before rollback(), whose own SQL would replace the connection's error message.
        const platform::Error error = lastError(rc);
        rollback();
        return error;
    }
    inTransaction_ = false;
    // The collected state is moved out and cleared before didSave_ runs, so a callback that writes
    // through this context starts a transaction of its own with no leftovers.
    WeatherSaveChanges changes = std::exchange(changes_, {});
    insertedKeys_.clear();
    updatedKeys_.clear();
    // Runs inside save(), on the caller's thread and after the commit, and only when some row
    // really changed.
    if (didSave_ && (!changes.inserted.empty() || !changes.updated.empty() || changes.deleted))
        didSave_(std::move(changes));
    return {};
}

void WeatherStoreContext::rollback() {
    if (!inTransaction_) return;
    // Statements still stepping would keep the transaction alive: reset them all first.
    for (auto& [sql, s] : statements_) s.reset();
    platform::sqliteExecute(connection(), "ROLLBACK");
    inTransaction_ = false;
    if (cachesRecords_) {
        // SQLite may give a rolled-back id to a later row. A leftover entry would then overwrite
        // an object still held for the lost row with another record's values. This must run before
        // changes_ is cleared.
        for (const auto& change : changes_.inserted)
            records_[size_t(change.entity)].erase(change.objectID);
    }
    changes_ = {};
    insertedKeys_.clear();
    updatedKeys_.clear();
}

// ---- the main context's objects

void WeatherStoreContext::forgetRecordsOfUids(const std::set<int64_t>& uids) {
    for (auto& cache : records_) {
        for (auto it = cache.begin(); it != cache.end();) {
            const auto record = it->second.lock();
            // Expired entries are swept out along the way, whatever their uid. Holders keep their
            // objects, but the next fetch of those rows makes new ones that the old objects no
            // longer follow.
            if (!record || (record->uid && uids.count(*record->uid)))
                it = cache.erase(it);
            else
                ++it;
        }
    }
}

void WeatherStoreContext::forgetAllRecords() {
    for (auto& cache : records_) cache.clear();
}

size_t WeatherStoreContext::cachedRecordCount() const {
    size_t count = 0;
    // Counts entries, including those whose record is already gone but has not been swept out.
    for (const auto& cache : records_) count += cache.size();
    return count;
}

// The member templates are defined in this source file, so other files can link only to the kinds
// instantiated here. A new kind also needs its table name, its schema and its fetch templates.
#define NUBI_WEATHER_RECORD(Record)                                             \
    template platform::Result<std::vector<std::shared_ptr<Record>>>             \
    WeatherStoreContext::executeFetchRequest<Record>(                           \
        std::string_view, const WeatherFetchVariables&, WeatherSortOrder, int); \
    template bool WeatherStoreContext::refreshObject<Record>(Record&);          \
    template platform::Status WeatherStoreContext::insertObject<Record>(        \
        const std::shared_ptr<Record>&);                                        \
    template platform::Status WeatherStoreContext::updateObject<Record>(const Record&);
NUBI_WEATHER_RECORD(WSObs)
NUBI_WEATHER_RECORD(WSDay)
NUBI_WEATHER_RECORD(WSHour)
NUBI_WEATHER_RECORD(WSRange)
#undef NUBI_WEATHER_RECORD

// ---- the file

std::unique_ptr<WeatherStore> WeatherStore::open(const std::string& path) {
    const auto attempt = [&]() -> std::unique_ptr<WeatherStore> {
        // The writer opens first because it alone may create the file; the main connection opens
        // without the create flag once the tables are there.
        auto writer = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 5000);
        if (!writer || !prepareFile(writer.get())) return nullptr;
        // The main thread reads without waiting (WAL); it writes only the placeholder
        // observation, which is answered whether or not it could be saved, so it waits for a
        // feed's commit only briefly.
        auto main = openConnection(path, SQLITE_OPEN_READWRITE, 200);
        if (!main) return nullptr;
        std::unique_ptr<WeatherStore> store(new WeatherStore);
        store->writer_ = std::make_unique<WeatherStoreContext>(std::move(writer), false);
        store->main_ = std::make_unique<WeatherStoreContext>(std::move(main), true);
        return store;
    };
    if (auto store = attempt()) return store;
    qWarning("WeatherStore: %s is unusable and is made again", path.c_str());
    // By now the failed attempt's connections are closed, as they were local to it. All stored
    // weather is lost here. If the second attempt fails too, the caller gets null.
    removeStoreFiles(path);
    return attempt();
}

}  // namespace services
