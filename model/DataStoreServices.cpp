// DataStore as the endpoint delegate of the network clients, and its housekeeping of the local
// database and the file caches.
#include <sys/stat.h>

#include <QDateTime>
#include <ctime>
#include <filesystem>
#include <vector>

#include "model/DataStore.h"
#include "model/ImageDescriptor.h"
#include "model/PluviDB.h"
#include "platform/Localization.h"
#include "platform/NetworkActivityIndicator.h"
#include "platform/Paths.h"
#include "platform/Sqlite.h"
#include "streaming/MapService.h"

namespace model {

namespace {

namespace fs = std::filesystem;

constexpr double kDay = 86400;
constexpr double kTwoDays = 172800;

// The cached statement of regionForCountryId and the connection it was prepared on.
struct RegionStatement {
    // Held from the check of the cached statement until its reset, because the bound parameter and
    // the row cursor belong to the one shared statement.
    std::mutex mutex;
    sqlite3* connection = nullptr;
    platform::SqliteStatement statement;
};

// A function-local static is built once, on first use, even when threads race for it, so every
// DataStore instance shares this one statement.
RegionStatement& regionStatement() {
    static RegionStatement cached;
    return cached;
}

}  // namespace

// MARK: endpoints

std::string DataStore::serverForService(ServiceClient& service) {
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing, so any other
    // client falls through to the main service. pathForService makes the same test, which keeps
    // server and path paired.
    return dynamic_cast<AlertServiceClient*>(&service) ? environment_.alertServiceEndpoint
                                                       : environment_.mainServiceEndpoint;
}

std::string DataStore::pathForService(ServiceClient& service) {
    return dynamic_cast<AlertServiceClient*>(&service) ? kAlertServicePath : kMainServicePath;
}

std::optional<std::string> DataStore::languageForService(ServiceClient&) {
    return platform::Localization::bundleLanguage(platform::paths::resourcesDirectory(),
                                                  environment_.locale)
        .toStdString();
}

std::optional<QLocale> DataStore::localeForService(ServiceClient&) { return environment_.locale; }

void DataStore::downloadStartedForService(ServiceClient&) {
    platform::setNetworkActivityIndicatorVisible(true);
}

void DataStore::downloadCompleteForService(ServiceClient&) {
    platform::setNetworkActivityIndicatorVisible(false);
}

// Failure has to clear the indicator just as completion does, or it would stay on after a broken
// download.
void DataStore::downloadFailedForService(ServiceClient&, const platform::Error&) {
    platform::setNetworkActivityIndicatorVisible(false);
}

QUrl DataStore::storageURLForGUIDs() const {
    return QUrl::fromLocalFile(QString::fromStdString(
        platform::paths::join(platform::paths::cachesDirectory(), kGuidStoreFileName)));
}

// MARK: local database

void DataStore::dbSetup() {
    // A database supplied by the environment takes precedence over the shared one. cleanupDatabase
    // works on db_, so this has to run first.
    PluviDB& database = environment_.database ? *environment_.database : PluviDB::sharedManager();
    db_ = database.dbConnection();
}

// Rows expire by their own time and, in the day and hour tables, also by insertion time, so a
// forecast row dated ahead still goes three days after it was stored. With now = 1,000,000 the
// limits are 913,600 for one day, 827,200 for two and 740,800 for three.
void DataStore::cleanupDatabase() {
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const struct {
        const char* sql;
        double limit;
    } deletions[] = {
        {"delete from t_data_obs where DTG < ? ", now - kDay},
        {"delete from t_data_day where DTG < ? ", now - kTwoDays},
        {"delete from t_data_day where insertdtg < ? ", now - kDay - kTwoDays},
        {"delete from t_data_hour where DTG < ? ", now - kTwoDays},
        {"delete from t_data_hour where insertdtg < ? ", now - kDay - kTwoDays},
        {"delete from t_data_pics where DTG < ? ", now - kDay},
    };
    std::vector<platform::SqliteStatement> statements;
    for (const auto& deletion : deletions) {
        statements.emplace_back(db_, deletion.sql);
        statements.back().bind(1, std::optional<double>(deletion.limit));
    }
    // A table that does not exist leaves its statement unprepared; it is skipped.
    for (auto& statement : statements)
        if (statement.ok()) statement.step();
    statements.clear();
    // Drops the cached region statement too; the next lookup prepares it again.
    finalizeStatements();
}

std::optional<QString> DataStore::regionForCountryId(int64_t countryId) {
    return regionForCountryId(countryId, PluviDB::sharedManager().dbConnection());
}

std::optional<QString> DataStore::regionForCountryId(int64_t countryId, sqlite3* connection) {
    if (!connection) return std::nullopt;
    RegionStatement& cached = regionStatement();
    std::lock_guard lock(cached.mutex);
    // An SQLite statement is tied to the connection that prepared it, so a different connection
    // forces a new one. A failed preparation is also retried on the next call.
    if (!cached.statement.ok() || cached.connection != connection) {
        cached.statement = platform::SqliteStatement(
            connection, "Select regionname from t_list_country_to_region where id_country = ?");
        cached.connection = connection;
        if (!cached.statement.ok()) return std::nullopt;
    }
    cached.statement.bind(1, countryId);
    QString region;
    // Runs until no row is left; with several rows the last one wins, and a null name counts as
    // empty.
    while (cached.statement.step() == SQLITE_ROW)
        region = cached.statement.textColumn(0).value_or(QString());
    // SQLite refuses new bindings on a stepped statement until it is reset, so the next call
    // depends on this.
    cached.statement.reset();
    if (region.isEmpty()) return std::nullopt;
    return region;
}

void DataStore::finalizeStatements() {
    RegionStatement& cached = regionStatement();
    std::lock_guard lock(cached.mutex);
    cached.statement = platform::SqliteStatement();
    cached.connection = nullptr;
}

void DataStore::createEditableCopyOfDatabaseIfNeeded(const std::string& name) {
    const std::string target = platform::paths::join(platform::paths::documentsDirectory(), name);
    std::error_code ec;
    // An existing copy is kept, which preserves its changes. The error code overloads report
    // failure without throwing, so a failed copy passes silently.
    if (fs::exists(target, ec)) return;
    fs::copy_file(platform::paths::join(platform::paths::resourcesDirectory(), name), target, ec);
}

// MARK: file caches

void DataStore::cleanupFileSystem() {
    // The map pictures live in the picture store's own folder (Caches/"player"): cleaning a
    // "player" folder under Documents would never reach them.
    const std::string urlCache = platform::paths::documentsDirectory() + "/URLCache";
    for (const std::string& base : {ImageDescriptor::playerDirectory(), urlCache}) {
        // Listed first, then judged: deleting while walking would disturb the walk.
        std::vector<std::string> items;
        std::error_code ec;
        // A missing folder yields the end iterator and an empty list. An error midway ends the
        // listing, but the entries found so far are still judged.
        for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec))
            items.push_back(it->path().lexically_relative(base).string());
        for (const std::string& item : items) checkAndDeletePathItem(item, base);
    }
    std::make_shared<streaming::MapService>()->clearCache();
}

void DataStore::checkAndDeletePathItem(const std::string& item, const std::string& basePath) {
    const std::string path = basePath + "/" + item;
    struct stat attributes {};
    // The entry itself: a symbolic link is judged (and removed) as a link, never followed.
    if (::lstat(path.c_str(), &attributes) != 0) return;
    if (S_ISDIR(attributes.st_mode)) return;
    const double age = double(std::time(nullptr)) - double(attributes.st_mtime);
    // Exactly 172,800 seconds is kept, 172,801 is removed. The name test covers the whole relative
    // path, so "prog/a.png" goes at any age. Directories were passed over above and stay, even
    // when emptied.
    if (age > kTwoDays || item.find("prog") != std::string::npos) {
        std::error_code ec;
        fs::remove(path, ec);
    }
}

}  // namespace model
