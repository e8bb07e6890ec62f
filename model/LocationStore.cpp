/*
 * Keeps places in an SQLite file, with names, countries and provinces per language in side tables,
 * and finds them by uid, by the start of a name or as favourites. The file is opened on first use
 * and made again when it is damaged or has another layout. Each StoredLocation shares the open
 * connection, holds its row in memory and reads its texts from the file when asked. Writes run in
 * one transaction, so a failing step leaves the file as it was. Searches compare folded names, so
 * stored names and search texts must be folded alike.
 */
#include "model/LocationStore.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <QDebug>
#include <QLocale>
#include <QUrl>
#include <filesystem>
#include <limits>
#include <unordered_map>

#include "platform/Paths.h"
#include "platform/Sqlite.h"

namespace model {

using platform::SqliteStatement;

namespace {

// Layout version of the file; a file of another version is made again.
constexpr int kSchemaVersion = 1;

// Country and province rows are shared among places, one set per language, and joined through the
// two link tables. The cascades carry a changed or deleted uid into names and links. IF NOT EXISTS
// leaves existing tables untouched, so a change of layout takes effect on old files only when
// kSchemaVersion changes too.
constexpr char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS stored_location (
    uid INTEGER PRIMARY KEY,
    latitude REAL, longitude REAL, elevation REAL,
    location_type INTEGER, province_id INTEGER, country_id INTEGER,
    timezone TEXT, inhabitants INTEGER, favorite INTEGER);
CREATE TABLE IF NOT EXISTS country (
    id INTEGER PRIMARY KEY, country_id INTEGER, country_name TEXT, language TEXT);
CREATE INDEX IF NOT EXISTS country_lookup ON country (country_id, language);
CREATE TABLE IF NOT EXISTS province (
    id INTEGER PRIMARY KEY, province_id INTEGER, province_name TEXT, language TEXT);
CREATE INDEX IF NOT EXISTS province_lookup ON province (province_id, language);
CREATE TABLE IF NOT EXISTS location_name (
    id INTEGER PRIMARY KEY,
    uid INTEGER NOT NULL REFERENCES stored_location (uid) ON UPDATE CASCADE ON DELETE CASCADE,
    name TEXT, folded_name TEXT, language TEXT);
CREATE INDEX IF NOT EXISTS location_name_lookup ON location_name (uid, language);
CREATE TABLE IF NOT EXISTS location_country (
    location INTEGER NOT NULL
        REFERENCES stored_location (uid) ON UPDATE CASCADE ON DELETE CASCADE,
    country INTEGER NOT NULL REFERENCES country (id) ON DELETE CASCADE,
    PRIMARY KEY (location, country)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS location_province (
    location INTEGER NOT NULL
        REFERENCES stored_location (uid) ON UPDATE CASCADE ON DELETE CASCADE,
    province INTEGER NOT NULL REFERENCES province (id) ON DELETE CASCADE,
    PRIMARY KEY (location, province)) WITHOUT ROWID;
)sql";

// The order is a contract: readLocation reads these as columns 0 to 9 and writeLocation binds them
// as parameters 1 to 10. Change all three together.
constexpr char kLocationColumns[] =
    "uid, latitude, longitude, elevation, location_type, province_id, country_id, timezone, "
    "inhabitants, favorite";

// A language with its territory, such as "de_DE", so "de_AT" has rows of its own.
QString currentLanguage() { return QLocale().name(); }

// The side files must go with the main file, or a leftover journal or log could be applied to the
// new one. A file that does not exist is no error, and a failure does not stop the others.
void removeStoreFiles(const std::string& path) {
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(path + suffix, ec);
}

// BEGIN IMMEDIATE ... COMMIT, rolled back when left without commit().
class Transaction {
public:
    // IMMEDIATE takes the write lock at once, so a conflict with another writer shows here and not
    // halfway through the changes.
    explicit Transaction(sqlite3* db)
        : db_(db), open_(platform::sqliteExecute(db, "BEGIN IMMEDIATE") == SQLITE_OK) {}
    // Lets callers simply return at a failing step; the changes made so far are undone.
    ~Transaction() {
        if (open_) platform::sqliteExecute(db_, "ROLLBACK");
    }
    bool ok() const { return open_; }
    bool commit() {
        if (!open_) return false;
        // Cleared first so that the destructor does not roll back a second time. A failed COMMIT
        // can leave the transaction open, hence the explicit ROLLBACK below.
        open_ = false;
        if (platform::sqliteExecute(db_, "COMMIT") == SQLITE_OK) return true;
        platform::sqliteExecute(db_, "ROLLBACK");
        return false;
    }

private:
    sqlite3* db_;
    bool open_;
};

}  // namespace

namespace detail {

// The open file, shared by the store and the places it hands out.
class LocationDatabase {
public:
    explicit LocationDatabase(platform::SqliteConnection connection)
        : connection_(std::move(connection)) {}
    sqlite3* get() const { return connection_.get(); }

    // A statement prepared once for the connection's life, reset when the handle goes (so that
    // no read stays open between calls).
    class Statement {
    public:
        // Holds a reference to the cached statement, so the handle must not outlive the database
        // object.
        explicit Statement(SqliteStatement& statement) : statement_(statement) {}
        ~Statement() { statement_.reset(); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        SqliteStatement* operator->() const { return &statement_; }

    private:
        SqliteStatement& statement_;
    };
    // The SQL text is the key, so asking for the same text while a handle to it is alive yields
    // the same statement and would disturb its cursor and bindings. Nested queries need different
    // texts. Adding statements does not move existing ones, since an unordered_map keeps
    // references to its elements valid.
    Statement statement(const std::string& sql) const {
        auto it = statements_.find(sql);
        if (it == statements_.end())
            it = statements_.emplace(sql, SqliteStatement(get(), sql.c_str())).first;
        return Statement(it->second);
    }

    // A usable store at `path`, or nothing; then `unusable` tells whether the file itself is
    // the cause (damaged, not a database, another layout or version) rather than a lock or an
    // error of the moment, which must not cost the stored places.
    static std::shared_ptr<LocationDatabase> open(const std::string& path, int busyTimeoutMs,
                                                  bool* unusable) {
        *unusable = false;
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Owned before rc is looked at, because SQLite usually hands out a handle even when
        // opening fails, and it must be closed.
        platform::SqliteConnection connection(raw);
        auto fileIs = [&](bool bad) -> std::shared_ptr<LocationDatabase> {
            *unusable = bad;
            return nullptr;
        };
        // The last error decides: damage, or something that may pass.
        auto failed = [&] {
            // The low byte is the primary code: extended code 267 becomes 11, SQLITE_CORRUPT.
            // Without a handle only rc is left to judge by.
            const int code = raw ? sqlite3_errcode(raw) & 0xff : rc & 0xff;
            return fileIs(code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_FORMAT);
        };
        if (rc != SQLITE_OK) return failed();
        // Set before the first statement, so that a lock held elsewhere is waited for instead of
        // failing at once.
        sqlite3_busy_timeout(raw, busyTimeoutMs);
        sqlite3_extended_result_codes(raw, 1);
        // SQLite keeps this setting per connection and ignores it inside a transaction, so it
        // comes before BEGIN. The cascades in the schema depend on it.
        if (platform::sqliteExecute(raw, "PRAGMA foreign_keys = ON") != SQLITE_OK) return failed();
        // Search results are a cache: a write may be lost with the power, never the file.
        platform::sqliteExecute(raw, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");

        // A sound file answers with the single row "ok"; otherwise the first row describes a
        // problem.
        SqliteStatement check(raw, "PRAGMA quick_check");
        if (check.step() != SQLITE_ROW) return failed();
        if (check.textColumn(0) != QStringLiteral("ok")) return fileIs(true);
        // Drops the statement so that its read is not still open when the transaction begins.
        check = SqliteStatement();

        // Version test, tables and version number share one transaction. Of two processes opening
        // a new file at once, the second waits and then finds it complete.
        Transaction transaction(raw);
        if (!transaction.ok()) return failed();
        SqliteStatement version(raw, "PRAGMA user_version");
        if (version.step() != SQLITE_ROW) return failed();
        // A missing value becomes -1, which matches neither a new file nor the known version.
        const int64_t current = version.int64Column(0).value_or(-1);
        version = SqliteStatement();
        if (current == 0) {
            // A new file, or a database of someone else's making.
            SqliteStatement tables(raw, "SELECT count(*) FROM sqlite_master");
            if (tables.step() != SQLITE_ROW) return failed();
            // The caller, database(), deletes a file reported in this way.
            if (tables.int64Column(0) != 0) return fileIs(true);
        } else if (current != kSchemaVersion) {
            return fileIs(true);
        }
        if (platform::sqliteExecute(raw, kSchema) != SQLITE_OK) return failed();
        const std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
        if (platform::sqliteExecute(raw, setVersion.c_str()) != SQLITE_OK) return failed();
        if (!transaction.commit()) return failed();
        // The commit has ended the transaction, so its destructor leaves the handle alone. On the
        // failing paths it rolls back before the connection closes, being declared after it.
        return std::make_shared<LocationDatabase>(std::move(connection));
    }

    std::optional<StoredLocation::Row> readLocation(int32_t uid) const {
        const std::string sql =
            std::string("SELECT ") + kLocationColumns + " FROM stored_location WHERE uid = ?";
        auto select = statement(sql.c_str());
        select->bind(1, int64_t(uid));
        // A failed read looks the same to the caller as a uid that is not stored.
        if (select->step() != SQLITE_ROW) return std::nullopt;
        StoredLocation::Row row;
        row.uid = select->int32Column(0);
        row.latitude = select->doubleColumn(1);
        row.longitude = select->doubleColumn(2);
        row.elevation = select->doubleColumn(3);
        row.locationType = select->int32Column(4);
        row.provinceID = select->int32Column(5);
        row.countryID = select->int32Column(6);
        row.timezone = select->textColumn(7);
        row.inhabitants = select->int32Column(8);
        row.favorite = select->int32Column(9);
        return row;
    }

    // Inserts the row, or updates the row stored under `storedUid`.
    bool writeLocation(const StoredLocation::Row& row, std::optional<int32_t> storedUid) {
        // The UPDATE also sets the uid: with a row stored under 5 and row.uid 7, the place is
        // renumbered to 7 and its names and links follow by cascade.
        const std::string sql =
            storedUid ? std::string("UPDATE stored_location SET (") + kLocationColumns +
                            ") = (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) WHERE uid = ?"
                      : std::string("INSERT INTO stored_location (") + kLocationColumns +
                            ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        auto write = statement(sql.c_str());
        write->bind(1, row.uid)
            .bind(2, row.latitude)
            .bind(3, row.longitude)
            .bind(4, row.elevation)
            .bind(5, row.locationType)
            .bind(6, row.provinceID)
            .bind(7, row.countryID)
            .bind(8, row.timezone)
            .bind(9, row.inhabitants)
            .bind(10, row.favorite);
        // Only the UPDATE has an eleventh parameter, the uid before the change.
        if (storedUid) write->bind(11, *storedUid);
        // An UPDATE that meets no row still succeeds in SQLite; the count exposes a place that has
        // gone in the meantime.
        return write->execute() && sqlite3_changes(get()) == 1;
    }

    // The place's name in `language`: renamed when `rename`, else kept as it is; made when
    // there is none.
    bool putName(int32_t uid, const std::optional<QString>& name, const QString& language,
                 bool rename) {
        auto find = statement(
            "SELECT id FROM location_name WHERE uid = ? AND language = ? "
            "ORDER BY id LIMIT 1");
        find->bind(1, uid).bind(2, language);
        const int found = find->step();
        if (found == SQLITE_ROW) {
            // An existing name counts as success, even when it differs from the one passed.
            if (!rename) return true;
            auto update = statement(
                "UPDATE location_name SET name = ?, folded_name = ? "
                "WHERE id = ?");
            // The id is read from find while its row is still current; the handle is reset only on
            // return.
            update->bind(1, name).bind(2, folded(name)).bind(3, find->int64Column(0));
            return update->execute();
        }
        // An error must not be taken for a missing name, or a second row could be inserted for the
        // same language.
        if (found != SQLITE_DONE) return false;
        auto insert = statement(
            "INSERT INTO location_name (uid, name, folded_name, language) "
            "VALUES (?, ?, ?, ?)");
        insert->bind(1, uid).bind(2, name).bind(3, folded(name)).bind(4, language);
        return insert->execute();
    }

    // The country of that id in `language` (made when missing), joined to the place.
    bool linkCountry(int32_t uid, std::optional<int32_t> countryID,
                     const std::optional<QString>& countryName, const QString& language) {
        // IS, unlike =, lets an absent id match a stored NULL. The name is not compared, so the
        // first name stored for a country and language stays in use.
        auto find = statement(
            "SELECT id FROM country WHERE country_id IS ? AND language = ? "
            "ORDER BY id LIMIT 1");
        find->bind(1, countryID).bind(2, language);
        const auto id = findOrInsert(find, [&] {
            auto insert = statement(
                "INSERT INTO country (country_id, country_name, language) "
                "VALUES (?, ?, ?)");
            insert->bind(1, countryID).bind(2, countryName).bind(3, language);
            return insert->execute();
        });
        // Without an id no link is tried. OR IGNORE lets a link that already exists count as
        // success.
        return id && link(
                         "INSERT OR IGNORE INTO location_country (location, country) "
                         "VALUES (?, ?)",
                         uid, *id);
    }

    // The province of that id and name in `language` (made when missing), joined to the place.
    bool linkProvince(int32_t uid, std::optional<int32_t> provinceID,
                      const std::optional<QString>& provinceName, const QString& language) {
        // Here the name is part of the match, so provinces sharing an id, or having none, get
        // separate rows when their names differ.
        auto find = statement(
            "SELECT id FROM province WHERE province_id IS ? AND "
            "province_name IS ? AND language = ? ORDER BY id LIMIT 1");
        find->bind(1, provinceID).bind(2, provinceName).bind(3, language);
        const auto id = findOrInsert(find, [&] {
            auto insert = statement(
                "INSERT INTO province (province_id, province_name, language) "
                "VALUES (?, ?, ?)");
            insert->bind(1, provinceID).bind(2, provinceName).bind(3, language);
            return insert->execute();
        });
        return id && link(
                         "INSERT OR IGNORE INTO location_province (location, province) "
                         "VALUES (?, ?)",
                         uid, *id);
    }

    // The text of the first column of the rows `sql` (columns: text, language, id) gives
    // for the place: the latest row in the current language, else the latest row. Chosen here
    // rather than by ORDER BY, which would sort through a large scratch buffer.
    std::optional<QString> preferredText(const char* sql, int32_t uid) const {
        auto select = statement(sql);
        select->bind(1, uid);
        const QString language = currentLanguage();
        std::optional<QString> best;
        // Marks that no row has been taken yet, so the first row wins whatever its language.
        int64_t bestId = -1;
        bool bestInLanguage = false;
        while (select->step() == SQLITE_ROW) {
            const bool inLanguage = select->textColumn(1) == language;
            const int64_t id = select->int64Column(2).value_or(0);
            // Language outranks id. With rows 3 (de_DE), 7 (en_US) and 5 (de_DE) and de_DE
            // current, 3 is taken first, 7 is passed over and 5 replaces 3. With fr_FR current, 7
            // wins.
            if (bestId < 0 || (inLanguage && !bestInLanguage) ||
                (inLanguage == bestInLanguage && id > bestId)) {
                best = select->textColumn(0);
                bestId = id;
                bestInLanguage = inLanguage;
            }
        }
        return best;
    }

private:
    // An absent name stays NULL, which LIKE does not match, so no search finds it.
    static std::optional<QString> folded(const std::optional<QString>& name) {
        return name ? std::optional<QString>(LocationStore::foldedName(*name)) : std::nullopt;
    }

    // The id `find` answers, or the id of the row `insert` makes when it answers none.
    template <class Insert>
    std::optional<int64_t> findOrInsert(const Statement& find, Insert insert) {
        const int found = find->step();
        if (found == SQLITE_ROW) return find->int64Column(0);
        // Inserts only after a clean "no more rows"; an error while looking ends the attempt.
        if (found != SQLITE_DONE || !insert()) return std::nullopt;
        // Belongs to the insert just made on this connection, so no other insert may come between.
        // The id columns are the tables' rowids.
        return sqlite3_last_insert_rowid(get());
    }

    bool link(const char* sql, int32_t uid, int64_t id) {
        auto insert = statement(sql);
        insert->bind(1, uid).bind(2, id);
        return insert->execute();
    }

    platform::SqliteConnection connection_;
    // After the connection, so that the statements are finalised first.
    mutable std::unordered_map<std::string, SqliteStatement> statements_;
};

}  // namespace detail

// --- StoredLocation ------------------------------------------------------------------------

StoredLocation::StoredLocation(std::shared_ptr<detail::LocationDatabase> db, Row row,
                               std::optional<int32_t> storedUid)
    : db_(std::move(db)), row_(std::move(row)), storedUid_(storedUid) {}

// A name set but not yet saved comes first. The query uses storedUid_ and not row_.uid, because
// the file still lists the names under the old uid until a change is saved.
std::optional<QString> StoredLocation::name() const {
    if (pendingName_) return pendingName_;
    if (!storedUid_) return std::nullopt;
    return db_->preferredText("SELECT name, language, id FROM location_name WHERE uid = ?",
                              *storedUid_);
}

void StoredLocation::setName(std::optional<QString> name) {
    // An absent name is ignored, so a caller without one cannot erase the stored name.
    if (name) pendingName_ = std::move(name);
}

std::optional<QString> StoredLocation::countryName() const {
    if (!storedUid_) return std::nullopt;
    return db_->preferredText(
        "SELECT c.country_name, c.language, c.id FROM location_country l "
        "JOIN country c ON c.id = l.country WHERE l.location = ?",
        *storedUid_);
}

std::optional<QString> StoredLocation::provinceName() const {
    if (!storedUid_) return std::nullopt;
    return db_->preferredText(
        "SELECT p.province_name, p.language, p.id FROM location_province l "
        "JOIN province p ON p.id = l.province WHERE l.location = ?",
        *storedUid_);
}

// Writes the row and a pending name; country and province links stay as they are. The name is
// written under the new uid, which exists only once the row has been written.
bool StoredLocation::save() {
    if (!row_.uid) return false;
    Transaction transaction(db_->get());
    if (!transaction.ok() || !db_->writeLocation(row_, storedUid_)) return false;
    if (pendingName_ && !db_->putName(*row_.uid, pendingName_, currentLanguage(), true))
        return false;
    if (!transaction.commit()) return false;
    // Updated only after the commit, so a failed save keeps the pending name and the old uid for
    // another try.
    storedUid_ = row_.uid;
    pendingName_.reset();
    return true;
}

// The row in memory takes the new values before anything is written and keeps them when the method
// answers false.
bool StoredLocation::setLocationResult(const Location& location) {
    row_.uid = location.uid();
    row_.latitude = location.latitude();
    row_.longitude = location.longitude();
    row_.locationType = location.locationType();
    row_.timezone = location.timezone();
    // What a place can supply depends on its class: a plain Location leaves the country as it was,
    // and only a LocationResult brings province, elevation, inhabitants and favourite.
    const auto* extension = dynamic_cast<const LocationExtension*>(&location);
    const auto* result = dynamic_cast<const LocationResult*>(&location);
    if (extension) row_.countryID = extension->country();
    if (result) {
        row_.provinceID = result->provinceID();
        row_.elevation = result->elevation();
        row_.inhabitants = result->inhabitants();
        row_.favorite = result->favorite();
    }
    if (!row_.uid) return false;

    const QString language = currentLanguage();
    const int32_t uid = *row_.uid;
    Transaction transaction(db_->get());
    // The row comes first because links and names refer to its uid, and the foreign keys would
    // refuse them without it.
    if (!transaction.ok() || !db_->writeLocation(row_, storedUid_)) return false;
    if (!db_->linkCountry(uid, row_.countryID, extension ? extension->countryName() : std::nullopt,
                          language))
        return false;
    // With rename false, a name already stored in this language is kept; save() passes true and
    // replaces it.
    if (!db_->putName(uid, location.name(), language, false)) return false;
    if (!db_->linkProvince(uid, row_.provinceID,
                           extension ? extension->provinceName() : std::nullopt, language))
        return false;
    if (!transaction.commit()) return false;
    storedUid_ = row_.uid;
    // A pending name is dropped without being written, since the name came from the given place.
    pendingName_.reset();
    return true;
}

// Texts are read from the file and the other values from the row in memory, so unsaved changes to
// the row show here too.
QVariantMap StoredLocation::asDict() const {
    namespace keys = locationkeys;
    QVariantMap dict;
    auto put = [&](const char* key, const auto& field) {
        if (field) dict.insert(key, *field);
    };
    put(keys::kCountry, row_.countryID);
    put(keys::kCountryName, countryName());
    put(keys::kProvinceName, provinceName());
    put(keys::kProvinceID, row_.provinceID);
    // Kept in a local so that the file is asked once for both the test and the value.
    const auto placeName = name();
    if (!placeName) throw HVInvalidLocationException("Name cannot be nil");
    dict.insert(keys::kName, *placeName);
    if (!row_.longitude) throw HVInvalidLocationException("Longitude cannot be nil");
    dict.insert(keys::kLongitude, *row_.longitude);
    if (!row_.latitude) throw HVInvalidLocationException("Latitude cannot be nil");
    dict.insert(keys::kLatitude, *row_.latitude);
    put(keys::kTimezone, row_.timezone);
    put(keys::kLocationType, row_.locationType);
    put(keys::kUid, row_.uid);
    // The row has no city of its own, so the uid serves under this key as well.
    put(keys::kCity, row_.uid);
    put(keys::kInhabitants, row_.inhabitants);
    put(keys::kFavorite, row_.favorite);
    return dict;
}

QString StoredLocation::description() const {
    QString text;
    try {
        QDebug(&text).nospace() << asDict();
    } catch (const HVInvalidLocationException&) {
        // A description is for the log and must not end the program.
        text = QStringLiteral("<invalid StoredLocation>");
    }
    return text;
}

// --- LocationStore -------------------------------------------------------------------------

LocationStore::LocationStore()
    : LocationStore(platform::paths::join(platform::paths::documentsDirectory(), kStoreFileName)) {}

// Only notes the path; a file that cannot be opened shows at the first call that needs it.
LocationStore::LocationStore(std::string path, int busyTimeoutMs)
    : path_(std::move(path)), busyTimeoutMs_(busyTimeoutMs) {}

LocationStore::~LocationStore() = default;

// Called with mutex_ held. A failed opening leaves db_ empty, so a later call tries again.
std::shared_ptr<detail::LocationDatabase> LocationStore::database() {
    if (db_) return db_;
    bool unusable = false;
    db_ = detail::LocationDatabase::open(path_, busyTimeoutMs_, &unusable);
    // Only a file that is itself the cause is deleted. One that is merely locked falls through to
    // the exception with its places intact.
    if (!db_ && unusable) {
        qWarning("LocationStore: %s is unusable and is made again", path_.c_str());
        removeStoreFiles(path_);
        db_ = detail::LocationDatabase::open(path_, busyTimeoutMs_, &unusable);
    }
    if (!db_) {
        throw HVPersistantStoreNotFoundException(
            QUrl::fromLocalFile(QString::fromStdString(path_)).toString());
    }
    return db_;
}

// Takes no lock, since its callers already hold mutex_. The uid is passed on as the stored one, so
// a later save updates the row instead of inserting it.
std::optional<StoredLocation> LocationStore::findLocked(int32_t uid) {
    auto db = database();
    auto row = db->readLocation(uid);
    if (!row) return std::nullopt;
    return StoredLocation(db, *row, uid);
}

// Turns the exception for an incomplete place into no value, so one such row does not end a whole
// search.
std::optional<LocationResult> LocationStore::resultOf(const StoredLocation& place) const {
    try {
        return LocationResult(place.asDict());
    } catch (const HVInvalidLocationException& e) {
        // A place stored without a name or position cannot be shown.
        qWarning("LocationStore: place %d skipped: %s", place.uid().value_or(0), e.what());
        return std::nullopt;
    }
}

// A known place gets only its name, favourite and inhabitants renewed, and its position, zone and
// country stay; a new one is stored in full. `error` may be null.
bool LocationStore::addLocation(const Location& location, platform::Error* error) {
    std::lock_guard lock(mutex_);
    auto fail = [&](const char* description) {
        if (error) *error = platform::Error{"LocationStore", 1, description};
        return false;
    };
    const auto uid = location.uid();
    if (!uid) return fail("A place without a uid cannot be stored");
    if (auto stored = findLocked(*uid)) {
        stored->setName(location.name());
        // A place of another class says nothing about these two fields, so the stored values stay.
        if (const auto* result = dynamic_cast<const LocationResult*>(&location)) {
            stored->setFavorite(result->favorite());
            stored->setInhabitants(result->inhabitants());
        }
        // `fail` answers false, so the expression is true after a save and otherwise fills in the
        // error.
        return stored->save() || fail("The store refused the place");
    }
    // The missing stored uid makes writeLocation insert.
    StoredLocation place(database(), {}, std::nullopt);
    return place.setLocationResult(location) || fail("The store refused the place");
}

std::optional<StoredLocation> LocationStore::pLocationForID(int32_t uid) {
    std::lock_guard lock(mutex_);
    return findLocked(uid);
}

std::optional<LocationResult> LocationStore::locationForID(int64_t uid) {
    // Tested before narrowing: 4294967297 would otherwise become 1 and find another place.
    if (uid < std::numeric_limits<int32_t>::min() || uid > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    const auto place = pLocationForID(int32_t(uid));
    return place ? resultOf(*place) : std::nullopt;
}

std::optional<std::vector<LocationResult>> LocationStore::localSearchLocations(
    const QString& text) {
    // A text this short is not searched; no value tells that apart from a search without hits,
    // which gives an empty list.
    if (text.size() < 2) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto db = database();
    // The ESCAPE character must be the one searchPattern writes. The handle stays in mid-read
    // during the loop, which works because the lookups inside use other SQL texts.
    auto select = db->statement(
        "SELECT uid FROM location_name WHERE folded_name LIKE ? ESCAPE '\\' ORDER BY id");
    select->bind(1, searchPattern(text));
    std::vector<LocationResult> results;
    while (select->step() == SQLITE_ROW) {
        const auto uid = select->int32Column(0);
        if (!uid) continue;
        if (auto place = findLocked(*uid)) {
            if (auto result = resultOf(*place)) results.push_back(std::move(*result));
        }
    }
    return results;
}

std::vector<LocationResult> LocationStore::localFavorites() {
    std::lock_guard lock(mutex_);
    auto db = database();
    // A NULL favourite fails the comparison, so places without the field are left out as well.
    auto select = db->statement("SELECT uid FROM stored_location WHERE favorite != 0 ORDER BY uid");
    std::vector<LocationResult> results;
    while (select->step() == SQLITE_ROW) {
        // The uid is the table's integer primary key and so cannot be NULL here.
        if (auto place = findLocked(*select->int32Column(0))) {
            if (auto result = resultOf(*place)) results.push_back(std::move(*result));
        }
    }
    return results;
}

// Only full groups of three digits become directories: 18228265 gives "182/282/" without the 65,
// and a number below 100 gives an empty path.
QString LocationStore::splitLocationPath(int64_t number) {
    // The digits of the magnitude; unsigned so that the most negative number has one too.
    const uint64_t magnitude = number < 0 ? uint64_t(0) - uint64_t(number) : uint64_t(number);
    const QString digits = QString::number(magnitude);
    QString path;
    for (qsizetype i = 0; i + 3 <= digits.size(); i += 3) path += digits.mid(i, 3) + u'/';
    return path;
}

// Makes names comparable by removing case and marks: "Zürich" gives "zurich" and "Straße" gives
// "strasse". Should ICU fail, a less folded form is returned. The results are stored in
// folded_name, so after a change here old rows no longer match new searches until they are written
// again.
QString LocationStore::foldedName(const QString& name) {
    // Runs an ICU string function with a buffer of the size it asks for.
    auto convert = [](const std::u16string& in, auto function) -> std::optional<std::u16string> {
        std::u16string out(in.size() * 2 + 8, u'\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Fresh for each attempt, because ICU functions do nothing when handed a status that
            // already reports failure.
            UErrorCode status = U_ZERO_ERROR;
            const int32_t length = function(in, out, &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                // On overflow ICU returns the length it needs, so the second attempt fits; the
                // extra unit leaves room for a terminator.
                out.assign(size_t(length) + 1, u'\0');
                continue;
            }
            if (U_FAILURE(status)) return std::nullopt;
            // Cuts off the unused rest of the buffer, which would otherwise remain as null
            // characters.
            out.resize(size_t(length));
            return out;
        }
        return std::nullopt;
    };
    // Full case folding first: it may give characters with marks (İ gives i and a dot).
    const auto folded = convert(name.toStdU16String(), [](const std::u16string& in,
                                                          std::u16string& out, UErrorCode* status) {
        return u_strFoldCase(out.data(), int32_t(out.size()), in.data(), int32_t(in.size()),
                             U_FOLD_CASE_DEFAULT, status);
    });
    if (!folded) return name.toCaseFolded();
    const auto decomposed =
        convert(*folded, [](const std::u16string& in, std::u16string& out, UErrorCode* status) {
            const UNormalizer2* nfd = unorm2_getNFDInstance(status);
            // The failed status makes `convert` answer nothing; the 0 is not used.
            if (U_FAILURE(*status)) return int32_t(0);
            return unorm2_normalize(nfd, in.data(), int32_t(in.size()), out.data(),
                                    int32_t(out.size()), status);
        });
    if (!decomposed) return QString::fromStdU16String(*folded);

    QString result;
    result.reserve(qsizetype(decomposed->size()));
    const auto length = int32_t(decomposed->size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // Advances i by one unit, or by two for a surrogate pair, which is why the loop header has
        // no increment.
        U16_NEXT(decomposed->data(), i, length, c);
        const int8_t type = u_charType(c);
        // Decomposition has split "ü" into "u" and a combining mark, so skipping marks leaves the
        // bare letter.
        if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
            type == U_COMBINING_SPACING_MARK)
            continue;
        result += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
    }
    return result;
}

// Builds a LIKE pattern for names that begin with the text: "Bad H" gives "bad_h%".
QString LocationStore::searchPattern(const QString& text) {
    QString pattern;
    for (const QChar c : foldedName(text)) {
        if (c == u' ') {
            // The wildcard for one character lets a blank also match a hyphen, so "new york" finds
            // "new-york".
            pattern += u'_';
        } else {
            // Characters special to LIKE are escaped to stand for themselves: "50%" becomes "50\%"
            // before the closing wildcard is added.
            if (c == u'%' || c == u'_' || c == u'\\') pattern += u'\\';
            pattern += c;
        }
    }
    return pattern + u'%';
}

}  // namespace model
