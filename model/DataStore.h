#pragma once
// The app-wide state: the settings file Documents/"settings.plist" (read here, written by the
// app delegate on entering the background), the favourite locations (a
// stored list in the user's order and the displayed list) mirrored to the cloud key-value
// store, the current location, the first-run unit settings and the app's version. It is the
// endpoint delegate of the weather-feed and place-search clients and does the housekeeping of
// the local database and the file caches.
//
// One shared instance, made and used on the main thread. The favourite lists change only on
// the main thread: the repair of favourites without a location id looks them up on the global
// queue and applies the answers on the main thread, and a change of the key-value store that
// arrives on another thread is applied there too. The getters may be called from any thread.
#include <sqlite3.h>

#include <QLocale>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/HVServiceDelegate.h"
#include "model/LocationResult.h"
#include "platform/NotificationCenter.h"
#include "platform/Result.h"
#include "services/GeoService.h"
#include "services/WeatherService.h"

class QTimer;

namespace platform {
class UbiquitousKeyValueStore;
class UserDefaults;
}  // namespace platform

namespace model {

class PluviDB;

// Notifications of the favourites and the current location, and their user-info keys.
inline constexpr char kHVFavoritesUpdated[] = "HVFavoritesUpdated";
inline constexpr char kHVFavoriteActionKey[] = "HVFavoriteActionKey";
inline constexpr char kHVFavoriteKey[] = "HVFavoriteKey";
inline constexpr char kHVFavoriteAdded[] = "HVFavoriteAdded";
inline constexpr char kHVFavoriteDeleted[] = "HVFavoriteDeleted";
inline constexpr char kHVFavoriteMoved[] = "HVFavoriteMoved";
inline constexpr char kHVCurrentFavoriteChangedNotification[] =
    "HVCurrentFavoriteChangedNotification";

inline constexpr char kSettingsFileName[] = "settings.plist";
inline constexpr char kWeatherCitiesFileName[] = "weathercities.plist";
// The app bundle's information property list and its build version.
inline constexpr char kInfoPlistFileName[] = "Info.plist";
inline constexpr char kBundleVersionKey[] = "CFBundleVersion";
inline constexpr char kGuidStoreFileName[] = "guidstore.plist";

// Keys of the settings file.
namespace settingskeys {
inline constexpr char kFavorites[] = "favorites";
inline constexpr char kLastCity[] = "lastCity";
inline constexpr char kUnits[] = "units";
inline constexpr char kMigrated[] = "migrated";
}  // namespace settingskeys

// User-defaults keys of the units and the favourites.
namespace defaultskeys {
inline constexpr char kTemperature[] = "temperature";
inline constexpr char kWind[] = "wind";
inline constexpr char kPressure[] = "pressure";
inline constexpr char kPrecipitation[] = "precipitation";
inline constexpr char kAltitude[] = "altitude";
inline constexpr char kDistance[] = "distance";
inline constexpr char kEnableSmartFavorite[] = "enableSmartFavorite";
inline constexpr char kNumImg[] = "numImg";
inline constexpr char kFavSorted[] = "favSorted";
}  // namespace defaultskeys

// The key of the favourites in the cloud key-value store.
inline constexpr char kCloudFavoritesKey[] = "favorites";

// Paths of the two services, put between the endpoint and the script name.
inline constexpr char kMainServicePath[] = "/ombrelo";
inline constexpr char kAlertServicePath[] = "/service";
// The search script of the main service, for the favourites' repair.
inline constexpr char kSearchFeedScript[] = "SearchFeed.php";

// What a DataStore is built on.
struct DataStoreEnvironment {
    // Null: the standard user defaults.
    platform::UserDefaults* defaults = nullptr;
    // The cloud key-value store; null when the platform offers none.
    std::shared_ptr<platform::UbiquitousKeyValueStore> keyValueStore;
    // The user's cloud identity; nothing when there is none.
    std::optional<QString> ubiquityIdentityToken;
    QLocale locale;
    // The local database; null: PluviDB's shared instance.
    PluviDB* database = nullptr;
    // Endpoints: scheme and host (and port), without a trailing "/".
    std::string mainServiceEndpoint;
    std::string alertServiceEndpoint;
    // The location-based service of the location-id tiles: the favourites screen answers it,
    // with the path "/", to its location-id lookup.
    std::string locationServiceEndpoint;
    // The longest one repair of the favourites may take as a whole; entries not looked up by
    // then are kept as they are (and repaired another time).
    double repairTimeoutSeconds = 30.0;

    // The platform's: the standard user defaults, the default key-value store with its
    // identity, the system locale, and the endpoints from NUBI_WEATHER_SERVICE_URL,
    // NUBI_ALERT_SERVICE_URL and NUBI_LOCATION_SERVICE_URL (else the built-in hosts).
    static DataStoreEnvironment standard();
};

class DataStore : public services::GeoServiceDelegate,
                  public services::WeatherServiceDelegate,
                  public std::enable_shared_from_this<DataStore> {
public:
    static constexpr double kUpdateIntervalSeconds = 300.0;
    // Seconds a favourite's repair look-up may go without progress.
    static constexpr double kLookupTimeoutSeconds = 20.0;

    // The app's instance, made on first use (once, also under concurrent first calls) over the
    // standard environment.
    static std::shared_ptr<DataStore> sharedManager();
    // A store over `environment`, set up as the shared one is (clients, settings, favourites,
    // current location, timer, key-value store observer). Call on the main thread.
    static std::shared_ptr<DataStore> create(DataStoreEnvironment environment);
    ~DataStore() override;
    DataStore(const DataStore&) = delete;
    DataStore& operator=(const DataStore&) = delete;

    // MARK: current location

    std::shared_ptr<LocationResult> cityObject() const;
    // A different object (not an equal one) is stored, clears the two posted flags and queues
    // "HVCurrentFavoriteChangedNotification" (coalesced by name); the same one does nothing.
    void setCityObject(std::shared_ptr<LocationResult> cityObject);

    // MARK: favourites

    // The displayed list.
    QVariantList favorites() const;
    void setFavorites(QVariantList favorites);
    // The stored list, in the user's order; this one is persisted.
    QVariantList _favorites() const;
    void set_favorites(QVariantList favorites);

    // The index in the displayed list of the first entry that is the same place: equal
    // "uid"s when both have one, else equal "city" and "country" numbers. -1 when none is.
    int64_t indexOfFavorite(const QVariantMap& entry) const;
    // Appends an entry that is not there yet, sorts and mirrors; posts "HVFavoriteAdded" with
    // the entry either way. Nothing happens without an entry.
    void addFavorite(const std::optional<QVariantMap>& entry);
    // Removes every entry equal to it, mirrors and posts "HVFavoriteDeleted" with it.
    void deleteFavorite(const std::optional<QVariantMap>& entry);
    // Removes the displayed entry at `index` (when there is one) and mirrors; posts
    // "HVFavoriteDeleted" in every case.
    void deleteFavoriteAtIndex(uint64_t index);
    // Moves an entry (when both indices are in range), shows the stored order and mirrors;
    // posts "HVFavoriteMoved" in every case.
    void moveFavoriteFromIndex(uint64_t from, uint64_t to);
    // Orders the displayed list by "favSorted": 1 by name, 2 by country name then name, else
    // the stored order.
    void sortFavorites();
    // Repairs stored entries without a location id: each is looked up by its country and city
    // numbers on the global queue; on the main thread a found place gives the entry its id and
    // a valid answer without the place removes the entry, while a failed look-up (no answer,
    // an error status, a body that is not the feed, no numbers to ask with, no time left of the
    // repair's limit) keeps it. Then the
    // stored list is mirrored and shown. `completion` runs on the main thread when the answers
    // are applied (at once, on the calling thread, when nothing needs repair).
    void cleanFavorites(std::function<void()> completion = {});
    bool iCloudEnabled() const;
    // The key-value store's external change: with reason 0 or 1 and "favorites" among the
    // changed keys, both lists take the store's favourites (on the main thread), are
    // repaired, and "HVFavoritesUpdated" is queued. Callable from any thread.
    void externalFavoritesUpdate(const platform::Notification& notification);
    // Queues the notification on the default queue, coalesced by name.
    void notify(const platform::Notification& notification);

    // MARK: settings

    QVariantMap settings() const;
    void setSettings(QVariantMap settings);
    QVariantMap units() const;
    void setUnits(QVariantMap units);
    std::string writablePath() const;
    void setWritablePath(std::string path);
    platform::UserDefaults& defaults() const { return *defaults_; }
    QString version() const;
    void setVersion(QString version);
    QString lastCID() const;
    void setLastCID(QString lastCID);
    bool hasPostedBefore() const { return hasPostedBefore_; }
    void setHasPostedBefore(bool value) { hasPostedBefore_ = value; }
    bool hasSatPostedBefore() const { return hasSatPostedBefore_; }
    void setHasSatPostedBefore(bool value) { hasSatPostedBefore_ = value; }
    bool showAlerts() const { return showAlerts_; }
    void setShowAlerts(bool value) { showAlerts_ = value; }
    QVariantMap featuredConfig() const;
    void setFeaturedConfig(QVariantMap config);
    sqlite3* db() const { return db_; }
    const std::shared_ptr<services::GeoService>& geoService() const { return geoService_; }
    const std::shared_ptr<services::WeatherService>& ws() const { return ws_; }
    const std::shared_ptr<platform::UbiquitousKeyValueStore>& keyValueStore() const {
        return environment_.keyValueStore;
    }

    // Reads the settings, favourites and current location; run once at creation. A settings
    // file that cannot be read is kept aside under a time-stamped name ("settings.unreadable-
    // 20261214-120000.plist") before any save replaces it; when even that fails, writablePath()
    // is empty, so that nothing saves over it.
    void loadSettings();
    // The periodic hook of the 300-second timer: nothing to do.
    void update() {}

    // MARK: endpoints (any thread)

    // Alert clients (and their subclasses) go to the alert host and "/service", every other
    // client to the main host and "/ombrelo".
    std::string serverForService(ServiceClient& service) override;
    std::string pathForService(ServiceClient& service) override;
    // The preferred one of the app's localisations, or the locale's identifier when it has
    // none.
    std::optional<std::string> languageForService(ServiceClient& service) override;
    std::optional<QLocale> localeForService(ServiceClient& service) override;
    void downloadStartedForService(ServiceClient& service) override;
    void downloadCompleteForService(ServiceClient& service) override;
    void downloadFailedForService(ServiceClient& service, const platform::Error& error) override;
    // The location-based service's endpoint (see DataStoreEnvironment).
    const std::string& locationServiceEndpoint() const {
        return environment_.locationServiceEndpoint;
    }
    // The file of the featured content's read items, Caches/"guidstore.plist".
    QUrl storageURLForGUIDs() const;

    // MARK: housekeeping

    // Deletes observations and pictures older than a day, and forecast days and hours older
    // than two days or written more than three days ago; errors are ignored.
    void cleanupDatabase();
    // Under the map pictures' folder (Caches/"player") and Documents/"URLCache" deletes the
    // files older than two days and those whose path names "prog"; then the map store clears
    // its cache.
    static void cleanupFileSystem();
    // The rule for one entry `item` (relative to `basePath`) of cleanupFileSystem.
    static void checkAndDeletePathItem(const std::string& item, const std::string& basePath);
    // The region name of a country in the local database; nothing without one.
    static std::optional<QString> regionForCountryId(int64_t countryId);
    static std::optional<QString> regionForCountryId(int64_t countryId, sqlite3* connection);
    // Drops the cached statement of regionForCountryId.
    static void finalizeStatements();
    static void deleteForecastPics() {}
    // Copies the bundle's file `name` to Documents when Documents has none (errors ignored).
    static void createEditableCopyOfDatabaseIfNeeded(const std::string& name);
    // Takes the local database's connection.
    void dbSetup();

private:
    explicit DataStore(DataStoreEnvironment environment);
    void init();

    // Steps of loadSettings.
    void writeFirstRunUnitDefaults(bool metric);
    void loadWithoutSettingsFile();
    void migrateUnits();

    // Writes the displayed list to the key-value store, with or without a synchronise.
    void mirrorFavorites(const QVariantList& list, bool synchronize);
    void postFavoritesUpdated(const char* action, const std::optional<QVariantMap>& entry);
    QString readBundleVersion() const;

    struct Repair;
    void applyRepairs(const std::vector<Repair>& repairs);
    static Repair lookUpFavorite(const std::string& server, const QVariantMap& entry,
                                 double totalSeconds);

    DataStoreEnvironment environment_;
    platform::UserDefaults* defaults_ = nullptr;
    sqlite3* db_ = nullptr;
    std::shared_ptr<services::GeoService> geoService_;
    std::shared_ptr<services::WeatherService> ws_;
    QTimer* timer_ = nullptr;
    platform::ObserverToken cloudObserver_;

    mutable std::mutex mutex_;  // guards what follows
    QVariantMap settings_;
    QVariantMap units_;
    QVariantList favorites_;        // displayed
    QVariantList storedFavorites_;  // stored, persisted
    std::shared_ptr<LocationResult> cityObject_;
    std::string writablePath_;
    QString version_;
    QString lastCID_;
    QVariantMap featuredConfig_;
    bool cloudEnabled_ = false;

    std::atomic<bool> hasPostedBefore_{false};
    std::atomic<bool> hasSatPostedBefore_{false};
    std::atomic<bool> showAlerts_{false};
};

}  // namespace model
