#include "model/PluviDB.h"

#include <QDebug>
#include <filesystem>

#include "model/OmbreloBase.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

namespace model {
namespace {

namespace fs = std::filesystem;

// Copies through a temporary file and a rename, so that an interrupted copy never leaves a
// half database behind. Failures are logged and otherwise ignored: the caller then opens an
// empty database and runs without local data.
void copySeed(const std::string& from, const std::string& to) {
    std::error_code ec;
    const std::string temp = to + ".copy";
    fs::remove(temp, ec);
    if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec)) {
        qWarning("PluviDB: cannot copy the seed %s: %s", from.c_str(), ec.message().c_str());
        fs::remove(temp, ec);
        return;
    }
    fs::rename(temp, to, ec);
    if (ec) {
        qWarning("PluviDB: cannot place the seed at %s: %s", to.c_str(), ec.message().c_str());
        fs::remove(temp, ec);
    }
}

// A journal left by a crash would be rolled back into the next file of that name and corrupt
// a fresh copy: it goes with the database.
void removeDatabaseFiles(const std::string& path) {
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(path + suffix, ec);
}

}  // namespace

PluviDB& PluviDB::sharedManager() {
    static PluviDB instance;
    return instance;
}

std::string PluviDB::databasePath() {
    return platform::paths::join(platform::paths::cachesDirectory(), kDatabaseName);
}

PluviDB::PluviDB() : PluviDB(platform::UserDefaults::standardUserDefaults()) {}

PluviDB::PluviDB(platform::UserDefaults& defaults, int busyTimeoutMs)
    : defaults_(defaults), busyTimeoutMs_(busyTimeoutMs) {
    open();
}

PluviDB::~PluviDB() { closeConnection(); }

void PluviDB::closeConnection() {
    // close_v2 waits for statements that other parts still hold before it lets go.
    if (sqlite3* db = dbConnection_.exchange(nullptr)) sqlite3_close_v2(db);
}

int PluviDB::openFile() {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        qWarning("PluviDB: cannot open %s: %s", path_.c_str(), sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        db = nullptr;
    } else {
        // A lock of another connection is waited for, not taken for damage.
        sqlite3_busy_timeout(db, busyTimeoutMs_);
    }
    dbConnection_.store(db);
    return rc;
}

void PluviDB::open() {
    path_ = databasePath();
    if (defaults_.boolForKey(kDeleteDBKey)) createEditableCopyOfDatabase(kDatabaseName);
    createEditableCopyOfDatabaseIfNeeded(kDatabaseName);

    sqlite3_initialize();
    if (openFile() != SQLITE_OK && openFile() == SQLITE_CORRUPT) {
        createEditableCopyOfDatabase(kDatabaseName);
        openFile();
    }
    // A file that is no database at all opens fine and fails here.
    switch (readVersion()) {
        case Version::Current:
            break;
        case Version::Other:
        case Version::Damaged:
            closeConnection();
            createEditableCopyOfDatabase(kDatabaseName);
            openFile();
            break;
        case Version::Unknown:
            // Locked past the timeout, or a read error: its rows are kept for a later try.
            qWarning("PluviDB: %s cannot be checked now (%s); it is kept", path_.c_str(),
                     dbConnection_.load() ? sqlite3_errmsg(dbConnection_.load()) : "not open");
            break;
    }
}

PluviDB::Version PluviDB::readVersion() {
    sqlite3* db = dbConnection_.load();
    if (!db) return Version::Unknown;
    // Damage and a foreign file are answers; a lock, a read error or no memory are not.
    auto failure = [](int rc) {
        switch (rc & 0xff) {
            case SQLITE_ERROR:  // no t_version table: not our schema
                return Version::Other;
            case SQLITE_CORRUPT:
            case SQLITE_NOTADB:
                return Version::Damaged;
            default:
                return Version::Unknown;
        }
    };
    sqlite3_stmt* statement = nullptr;
    const int prepared = sqlite3_prepare_v2(db, "select * from t_version", -1, &statement, nullptr);
    if (prepared != SQLITE_OK) {
        sqlite3_finalize(statement);
        return failure(prepared);
    }
    Version version = Version::Other;  // no row
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        version =
            std::string(text ? text : "") == kSchemaVersion ? Version::Current : Version::Other;
    } else if (step != SQLITE_DONE) {
        version = failure(step);
    }
    sqlite3_reset(statement);
    sqlite3_finalize(statement);
    return version;
}

bool PluviDB::checkDatabaseVersion() { return readVersion() == Version::Current; }

void PluviDB::createEditableCopyOfDatabase(const std::string& name) {
    defaults_.setBool(false, kDeleteDBKey);
    (void)defaults_.synchronize();

    const std::string target = platform::paths::join(platform::paths::cachesDirectory(), name);
    std::error_code ec;
    if (fs::exists(target, ec)) {
        closeConnection();
        removeDatabaseFiles(target);
    }
    std::optional<std::string> seed;
    try {
        seed = OmbreloBase::getMyBundlePathFor(name);
    } catch (const BaseBundleNotFoundException& e) {
        // Without the bundle there is nothing to copy; the app runs on an empty database.
        qWarning("PluviDB: %s", e.what());
    }
    if (seed) copySeed(*seed, target);
}

void PluviDB::createEditableCopyOfDatabaseIfNeeded(const std::string& name) {
    const std::string target = platform::paths::join(platform::paths::cachesDirectory(), name);
    std::error_code ec;
    if (fs::exists(target, ec)) return;
    removeDatabaseFiles(target);
    const fs::path file(name);
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if (const auto seed = OmbreloBase::bundleURLFor(file.stem().string(), extension))
        copySeed(seed->toLocalFile().toStdString(), target);
}

}  // namespace model
