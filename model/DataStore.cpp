/*
 * Loads the settings, favourites and current place when a store is created, then serves and edits
 * them in memory. An edit of the favourites changes the stored and the displayed list together
 * under mutex_, then writes to the key-value store and posts a notification once the lock is
 * released. That order matters: the mutex is not recursive, and the getters, sortFavorites and any
 * observer that reads the store take it again. Entries without a location id go through a
 * background look-up whose answers come back to the main thread. Tasks and callbacks hold the
 * store weakly, so they may outlive it.
 */
#include "model/DataStore.h"

#include <unistd.h>

#include <QDateTime>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "model/PluviDB.h"
#include "model/PluviMapping.h"
#include "platform/AtomicFile.h"
#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UbiquitousKeyValueStore.h"
#include "platform/UnreadableFile.h"
#include "platform/UnsavedFile.h"
#include "platform/UserDefaults.h"
#include "services/CitySearchParser.h"
#include "services/ServiceRequest.h"

namespace model {

namespace {

namespace fs = std::filesystem;

// Where the maker's services would be; the run script points the app at the stand-in.
constexpr char kDefaultMainServiceEndpoint[] = "http://localhost";
constexpr char kDefaultAlertServiceEndpoint[] = "http://localhost";
constexpr char kDefaultLocationServiceEndpoint[] = "http://localhost";

// A variable that is set but empty counts as unset and gives the fallback.
std::string environmentValue(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}

// The error_code overload does not throw; a path that cannot be examined counts as absent.
bool fileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Seed files of the bundle are small; anything larger is not one.
constexpr size_t kMaxSeedBytes = size_t(16) << 20;

// Through a temporary file and a rename: a kill during the copy leaves no half file, whose
// presence would pass for a finished first run.
bool copyFile(const std::string& from, const std::string& to) {
    // If the source cannot be read, the target is not touched and the result is false.
    const auto bytes = platform::readWholeFile(from, kMaxSeedBytes);
    return bytes && platform::writeFileAtomically(to, *bytes);
}

// The dictionaries of a list read from outside; anything else in it is left out.
QVariantList locationDictionaries(const QVariant& value) {
    // Stays empty for an absent value or one of another type, which loadSettings treats like
    // having no favourites.
    QVariantList list;
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return list;
    for (const QVariant& item : value.toList())
        if (item.typeId() == QMetaType::QVariantMap) list.append(item);
    return list;
}

// An absent key gives nothing rather than 0, so that indexOfFavorite does not take two entries
// that both lack a number for the same place.
std::optional<int32_t> number(const QVariantMap& entry, const char* key) {
    auto it = entry.constFind(key);
    if (it == entry.constEnd()) return std::nullopt;
    return dictionaryIntValue(*it);
}

// An id of 0 counts as missing, so an entry that carries it is looked up again by the next
// cleanFavorites.
bool hasLocationID(const QVariantMap& entry) {
    return number(entry, locationkeys::kUid).value_or(0) != 0;
}

// The text of a key for sorting; an absent or other value sorts first.
std::optional<QString> sortText(const QVariant& entry, const char* key) {
    return dictionaryStringValue(entry.toMap().value(key));
}

}  // namespace

// What the repair look-up of one favourite found.
struct DataStore::Repair {
    // Found and NoSuchPlace both need a valid answer from the service, and they alone change the
    // list. Failed is the starting value, so that a doubtful result never costs the user a
    // favourite.
    enum class Outcome { Found, NoSuchPlace, Failed };
    // The entry as it was when the repair began; applyRepairs finds it in the list again by
    // equality.
    QVariantMap entry;
    Outcome outcome = Outcome::Failed;
    // Has a meaning with Found alone, and is 0 there when the place came without an id.
    int32_t uid = 0;
};

DataStoreEnvironment DataStoreEnvironment::standard() {
    DataStoreEnvironment environment;
    environment.defaults = &platform::UserDefaults::standardUserDefaults();
    environment.keyValueStore = platform::UbiquitousKeyValueStore::defaultStore();
    // Whether a token exists decides in loadSettings if the favourites may come from the key-value
    // store or must come from the file.
    environment.ubiquityIdentityToken = platform::UbiquitousKeyValueStore::ubiquityIdentityToken();
    environment.locale = QLocale::system();
    environment.mainServiceEndpoint =
        environmentValue("NUBI_WEATHER_SERVICE_URL", kDefaultMainServiceEndpoint);
    environment.alertServiceEndpoint =
        environmentValue("NUBI_ALERT_SERVICE_URL", kDefaultAlertServiceEndpoint);
    environment.locationServiceEndpoint =
        environmentValue("NUBI_LOCATION_SERVICE_URL", kDefaultLocationServiceEndpoint);
    return environment;
}

std::shared_ptr<DataStore> DataStore::sharedManager() {
    // The static holds a reference of its own, so the shared store stays alive when its callers
    // drop theirs.
    static const std::shared_ptr<DataStore> instance = create(DataStoreEnvironment::standard());
    return instance;
}

std::shared_ptr<DataStore> DataStore::create(DataStoreEnvironment environment) {
    // The constructor is private, which rules out std::make_shared. The set-up is a separate step
    // because weak_from_this() gives an empty pointer until a shared_ptr owns the object, and
    // init() hands weak pointers to the clients, the timer and the observer.
    std::shared_ptr<DataStore> store(new DataStore(std::move(environment)));
    store->init();
    return store;
}

DataStore::DataStore(DataStoreEnvironment environment) : environment_(std::move(environment)) {}

DataStore::~DataStore() {
    cloudObserver_.reset();
    if (timer_) {
        // The timer belongs to the thread that made the store.
        if (QThread::currentThread() == timer_->thread()) {
            // A QTimer may be stopped and destroyed only in its own thread; from another one,
            // deleteLater leaves the deletion to that thread's event loop.
            delete timer_;
        } else {
            timer_->deleteLater();
        }
    }
}

// The order counts: defaults_ must be set before loadSettings, which uses it without a null test,
// and the timer and the cloud observer come last, so that no outside change meets lists that are
// still being loaded.
void DataStore::init() {
    std::weak_ptr<DataStore> weakSelf = weak_from_this();
    geoService_ = services::GeoService::create();
    geoService_->setServiceDelegate(std::weak_ptr<services::GeoServiceDelegate>(weakSelf.lock()));
    showAlerts_ = true;
    hasPostedBefore_ = false;
    dbSetup();
    defaults_ = environment_.defaults ? environment_.defaults
                                      : &platform::UserDefaults::standardUserDefaults();
    ws_ = services::WeatherService::sharedManager();
    ws_->setServiceDelegate(std::weak_ptr<services::WeatherServiceDelegate>(weakSelf.lock()));

    loadSettings();

    timer_ = new QTimer();
    // QTimer counts in milliseconds: 300 s * 1000 = 300000.
    timer_->setInterval(int(kUpdateIntervalSeconds * 1000));
    QObject::connect(timer_, &QTimer::timeout, [weakSelf] {
        if (auto self = weakSelf.lock()) self->update();
    });
    timer_->start();

    if (const auto& store = environment_.keyValueStore) {
        // Filtered by the store object, so that the callback answers to this environment's
        // key-value store. The weak pointer makes a late notification do nothing once the
        // DataStore is gone.
        cloudObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            platform::kUbiquitousKeyValueStoreDidChangeExternallyNotification, store.get(),
            [weakSelf](const platform::Notification& notification) {
                if (auto self = weakSelf.lock()) self->externalFavoritesUpdate(notification);
            });
    }
}

// MARK: current location

std::shared_ptr<LocationResult> DataStore::cityObject() const {
    std::lock_guard lock(mutex_);
    return cityObject_;
}

void DataStore::setCityObject(std::shared_ptr<LocationResult> cityObject) {
    {
        std::lock_guard lock(mutex_);
        // Compares the pointers, not the places: a new object for the same city still counts as a
        // change.
        if (cityObject == cityObject_) return;
        cityObject_ = std::move(cityObject);
    }
    // Outside the lock, as the flags are atomic. They are cleared before the notification is
    // queued, so an observer already sees them reset.
    hasPostedBefore_ = false;
    hasSatPostedBefore_ = false;
    notify({kHVCurrentFavoriteChangedNotification, this, {}});
}

// MARK: favourites

QVariantList DataStore::favorites() const {
    // The copy shares its data with the member until one of them is changed, so it is cheap, and
    // the caller can walk through it without holding the lock.
    std::lock_guard lock(mutex_);
    return favorites_;
}

// Replaces the displayed list alone: the stored list stays, and nothing is mirrored or posted.
void DataStore::setFavorites(QVariantList favorites) {
    std::lock_guard lock(mutex_);
    favorites_ = std::move(favorites);
}

QVariantList DataStore::_favorites() const {
    std::lock_guard lock(mutex_);
    return storedFavorites_;
}

// Replaces the stored list alone; the display follows when sortFavorites next runs in the stored
// order or another edit copies the list over.
void DataStore::set_favorites(QVariantList favorites) {
    std::lock_guard lock(mutex_);
    storedFavorites_ = std::move(favorites);
}

int64_t DataStore::indexOfFavorite(const QVariantMap& entry) const {
    const auto uid = number(entry, locationkeys::kUid);
    const auto city = number(entry, locationkeys::kCity);
    const auto country = number(entry, locationkeys::kCountry);
    const QVariantList list = favorites();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QVariantMap other = list[i].toMap();
        const auto otherUid = number(other, locationkeys::kUid);
        // When both entries have an id, the ids decide alone: uid 5 and uid 6 are different places
        // even if their city and country numbers agree. The numbers are compared only when at
        // least one id is absent.
        if (uid && otherUid) {
            if (*uid == *otherUid) return i;
            continue;
        }
        const auto otherCity = number(other, locationkeys::kCity);
        const auto otherCountry = number(other, locationkeys::kCountry);
        // All four numbers must be present; an entry with neither an id nor both numbers matches
        // nothing and gives -1.
        if (city && otherCity && *city == *otherCity && country && otherCountry &&
            *country == *otherCountry)
            return i;
    }
    return -1;
}

void DataStore::addFavorite(const std::optional<QVariantMap>& entry) {
    if (!entry) return;
    if (indexOfFavorite(*entry) == -1) {
        {
            std::lock_guard lock(mutex_);
            // The new entry goes to the end of both lists. The block ends before sortFavorites,
            // which locks the same mutex and would otherwise deadlock.
            storedFavorites_.append(*entry);
            favorites_.append(*entry);
        }
        sortFavorites();
        mirrorFavorites(favorites(), true);
    }
    postFavoritesUpdated(kHVFavoriteAdded, entry);
}

void DataStore::deleteFavorite(const std::optional<QVariantMap>& entry) {
    if (!entry) return;
    QVariantList shown;
    {
        std::lock_guard lock(mutex_);
        // Equality covers the whole dictionary, unlike the test in indexOfFavorite: an entry with
        // the same uid but a different name stays.
        storedFavorites_.removeAll(*entry);
        favorites_.removeAll(*entry);
        shown = favorites_;
    }
    mirrorFavorites(shown, true);
    postFavoritesUpdated(kHVFavoriteDeleted, entry);
}

void DataStore::deleteFavoriteAtIndex(uint64_t index) {
    // Stays without a value when the index is out of range, which skips the mirroring. An empty
    // list is different: it is what remains after the last favourite is deleted, and it must be
    // mirrored.
    std::optional<QVariantList> shown;
    {
        std::lock_guard lock(mutex_);
        if (index < uint64_t(favorites_.size())) {
            // The index belongs to the displayed list, whose order may differ from the stored one,
            // so the stored entry is removed by value. With [A, B] displayed and [B, A] stored,
            // index 0 removes A from both. The copy is taken before removeAt makes the position
            // invalid.
            const QVariant entry = favorites_[qsizetype(index)];
            storedFavorites_.removeAll(entry);
            favorites_.removeAt(qsizetype(index));
            shown = favorites_;
        }
    }
    if (shown) mirrorFavorites(*shown, true);
    postFavoritesUpdated(kHVFavoriteDeleted, std::nullopt);
}

void DataStore::moveFavoriteFromIndex(uint64_t from, uint64_t to) {
    std::optional<QVariantList> shown;
    {
        std::lock_guard lock(mutex_);
        const uint64_t count = uint64_t(favorites_.size());
        // The stored list may be shorter than the displayed one only after outside changes.
        if (from < count && to < count && from < uint64_t(storedFavorites_.size())) {
            // The target index is the entry's final position in the list, counted after it was
            // taken out. In [A, B, C], moving 0 to 2 leaves [B, C]; 2 is then past the end, so A
            // is appended and gives [B, C, A]. Moving 2 to 0 inserts C in front and gives [C, A,
            // B].
            const QVariant entry = storedFavorites_.takeAt(qsizetype(from));
            if (to < uint64_t(storedFavorites_.size())) {
                storedFavorites_.insert(qsizetype(to), entry);
            } else {
                storedFavorites_.append(entry);
            }
            // The display takes the stored order whatever "favSorted" says, so that the user sees
            // the move; the next sortFavorites applies the setting again.
            favorites_ = storedFavorites_;
            shown = favorites_;
        }
    }
    if (shown) mirrorFavorites(*shown, true);
    postFavoritesUpdated(kHVFavoriteMoved, std::nullopt);
}

void DataStore::sortFavorites() {
    const qint64 order = defaults_->integerForKey(defaultskeys::kFavSorted);
    std::lock_guard lock(mutex_);
    auto byName = [](const QVariant& a, const QVariant& b) {
        // An optional without a value compares less than one with text. Texts compare by character
        // code, so upper-case letters come before lower-case ones: "Zug" sorts before "aarau".
        return sortText(a, locationkeys::kName) < sortText(b, locationkeys::kName);
    };
    if (order == 1) {
        // Sorts the displayed list in place and leaves the user's order in the stored list
        // untouched; being stable, it keeps entries of the same name in their present order.
        std::stable_sort(favorites_.begin(), favorites_.end(), byName);
    } else if (order == 2) {
        std::stable_sort(favorites_.begin(), favorites_.end(),
                         [&](const QVariant& a, const QVariant& b) {
                             const auto ca = sortText(a, locationkeys::kCountryName);
                             const auto cb = sortText(b, locationkeys::kCountryName);
                             // The name decides only within one country; entries without a country
                             // name form a group at the front.
                             if (ca != cb) return ca < cb;
                             return byName(a, b);
                         });
    } else {
        favorites_ = storedFavorites_;
    }
}

// Works in three steps: collect the entries without an id, look them up one after another on the
// global queue, then apply all the answers at once on the main thread. The list may change in
// between, so the answers carry the original entries and not their positions.
void DataStore::cleanFavorites(std::function<void()> completion) {
    QVariantList broken;
    for (const QVariant& entry : _favorites())
        if (!hasLocationID(entry.toMap())) broken.append(entry);
    if (broken.isEmpty()) {
        if (completion) completion();
        return;
    }
    // Copied for the task, which may run after the store is gone; lookUpFavorite is static for the
    // same reason.
    const std::string server = environment_.mainServiceEndpoint;
    const auto limit = std::chrono::duration<double>(environment_.repairTimeoutSeconds);
    platform::dispatchGlobal([weakSelf = weak_from_this(), broken, server, limit,
                              completion = std::move(completion)] {
        // Each look-up may wait 20 s for a byte; the repair as a whole still ends in time.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::vector<Repair> repairs;
        repairs.reserve(size_t(broken.size()));
        for (const QVariant& entry : broken) {
            // The time left shrinks with each look-up: with a limit of 30 s, a first one that
            // takes 20 s leaves 10 s for the second. At 0 or below no request is sent and the
            // entry is recorded as Failed, which keeps it.
            const double left =
                std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            repairs.push_back(left > 0.0 ? lookUpFavorite(server, entry.toMap(), left)
                                         : Repair{entry.toMap(), Repair::Outcome::Failed, 0});
        }
        platform::dispatchMain([weakSelf, repairs = std::move(repairs), completion] {
            // If the store has gone meanwhile the answers are dropped, but the completion still
            // runs, so that a caller waiting for it is not left hanging.
            if (auto self = weakSelf.lock()) self->applyRepairs(repairs);
            if (completion) completion();
        });
    });
}

DataStore::Repair DataStore::lookUpFavorite(const std::string& server, const QVariantMap& entry,
                                            double totalSeconds) {
    // Begins as Failed, so each early return below keeps the favourite.
    Repair repair{entry, Repair::Outcome::Failed, 0};
    // Only numbers go into the query; an entry without them cannot be looked up.
    const auto country = number(entry, locationkeys::kCountry);
    const auto city = number(entry, locationkeys::kCity);
    if (!country || !city) return repair;
    // The query joins the two numbers with an "x": country 5 and city 12 give "cid=5x12".
    const std::string url = server + "/" + kMainServicePath + "/" + kSearchFeedScript +
                            "?cid=" + std::to_string(*country) + "x" + std::to_string(*city);
    const platform::HttpResult answer = services::serviceGet(services::ServiceFeed::SearchFeed, url,
                                                             kLookupTimeoutSeconds, totalSeconds);
    // An error page must not reach the parser: if it were read as a feed without results, the
    // favourite would be removed.
    if (!answer.ok() || answer.response.status < 200 || answer.response.status > 299) {
        return repair;
    }
    services::CitySearchParser parser;
    const services::CitySearchResult result = parser.parseData(answer.response.body);
    // Tested before the result is examined, because an empty result after a parse error does not
    // prove that the place is unknown.
    if (parser.error()) return repair;
    if (result.searchResult.empty()) {
        repair.outcome = Repair::Outcome::NoSuchPlace;
    } else {
        repair.outcome = Repair::Outcome::Found;
        // The first match is taken. Without an id it gives 0, which hasLocationID treats as
        // missing, so a later repair asks again.
        repair.uid = result.searchResult.front().uid().value_or(0);
    }
    return repair;
}

void DataStore::applyRepairs(const std::vector<Repair>& repairs) {
    QVariantList stored;
    {
        std::lock_guard lock(mutex_);
        for (const Repair& repair : repairs) {
            switch (repair.outcome) {
                case Repair::Outcome::Found: {
                    // An entry no longer in the list (changed meanwhile) is left alone.
                    const qsizetype at = storedFavorites_.indexOf(repair.entry);
                    if (at < 0) break;
                    QVariantMap repaired = repair.entry;
                    repaired.insert(locationkeys::kUid, repair.uid);
                    storedFavorites_[at] = repaired;
                    break;
                }
                case Repair::Outcome::NoSuchPlace:
                    // Removes equal entries in one go; a further repair for the same entry then
                    // finds nothing to do.
                    storedFavorites_.removeAll(repair.entry);
                    break;
                case Repair::Outcome::Failed:
                    break;
            }
        }
        // Also reached when no look-up succeeded: the displayed list then simply returns to the
        // stored order.
        favorites_ = storedFavorites_;
        stored = storedFavorites_;
    }
    mirrorFavorites(stored, false);
}

// Set by loadSettings from the identity token; it stays false when that method ends early for want
// of a settings file.
bool DataStore::iCloudEnabled() const {
    std::lock_guard lock(mutex_);
    return cloudEnabled_;
}

void DataStore::externalFavoritesUpdate(const platform::Notification& notification) {
    const int reason =
        notification.userInfo.value(platform::kUbiquitousKeyValueStoreChangeReasonKey).toInt();
    if (reason != platform::UbiquitousKeyValueStoreServerChange &&
        reason != platform::UbiquitousKeyValueStoreInitialSyncChange)
        return;
    const QStringList keys =
        notification.userInfo.value(platform::kUbiquitousKeyValueStoreChangedKeysKey)
            .toStringList();
    // Changes to other keys of the store are no concern of the favourites and must not replace the
    // lists.
    if (!keys.contains(kCloudFavoritesKey)) return;

    // The list is read from the store when this runs on the main thread, not when the notification
    // arrives, so the newest value is the one applied.
    auto apply = [weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        if (!self || !self->environment_.keyValueStore) return;
        const QVariantList list = locationDictionaries(
            self->environment_.keyValueStore->objectForKey(kCloudFavoritesKey));
        {
            std::lock_guard lock(self->mutex_);
            // Both lists are replaced, not merged: favourites missing from the store's list
            // disappear here, and an empty one clears them.
            self->storedFavorites_ = list;
            self->favorites_ = list;
        }
        self->cleanFavorites();
        // Queued without waiting for the repair, which may still be asking the service.
        self->notify({kHVFavoritesUpdated, self.get(), {}});
    };
    // On the main thread the lists are already replaced when this method returns; from another
    // thread the change follows later.
    if (platform::isMainThread()) {
        apply();
    } else {
        platform::dispatchMain(std::move(apply));
    }
}

void DataStore::notify(const platform::Notification& notification) {
    platform::NotificationQueue::defaultQueue().enqueueNotification(notification);
}

// Does nothing without a store, so callers need no test of their own. It must be called without
// mutex_ held, since it runs code outside this class.
void DataStore::mirrorFavorites(const QVariantList& list, bool synchronize) {
    const auto& store = environment_.keyValueStore;
    if (!store) return;
    store->setObject(list, kCloudFavoritesKey);
    if (synchronize) store->synchronize();
}

void DataStore::postFavoritesUpdated(const char* action, const std::optional<QVariantMap>& entry) {
    QVariantMap userInfo{{kHVFavoriteActionKey, QString::fromLatin1(action)}};
    // Deleting by index and moving pass no entry, so observers must expect the key to be absent.
    if (entry) userInfo.insert(kHVFavoriteKey, *entry);
    // Posted directly and not through notify(), whose queue merges notifications of the same name:
    // an addition and a deletion in quick succession would lose one of their actions.
    platform::NotificationCenter::defaultCenter().postNotificationName(kHVFavoritesUpdated, this,
                                                                       userInfo);
}

// MARK: settings

QVariantMap DataStore::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}
// Changes the copy in memory only; the settings file is not written here.
void DataStore::setSettings(QVariantMap settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}
QVariantMap DataStore::units() const {
    std::lock_guard lock(mutex_);
    return units_;
}
void DataStore::setUnits(QVariantMap units) {
    std::lock_guard lock(mutex_);
    units_ = std::move(units);
}
std::string DataStore::writablePath() const {
    std::lock_guard lock(mutex_);
    return writablePath_;
}
void DataStore::setWritablePath(std::string path) {
    std::lock_guard lock(mutex_);
    writablePath_ = std::move(path);
}
QString DataStore::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}
void DataStore::setVersion(QString version) {
    std::lock_guard lock(mutex_);
    version_ = std::move(version);
}
QString DataStore::lastCID() const {
    std::lock_guard lock(mutex_);
    return lastCID_;
}
void DataStore::setLastCID(QString lastCID) {
    std::lock_guard lock(mutex_);
    lastCID_ = std::move(lastCID);
}
QVariantMap DataStore::featuredConfig() const {
    std::lock_guard lock(mutex_);
    return featuredConfig_;
}
void DataStore::setFeaturedConfig(QVariantMap config) {
    std::lock_guard lock(mutex_);
    featuredConfig_ = std::move(config);
}

QString DataStore::readBundleVersion() const {
    const std::string info =
        platform::paths::join(platform::paths::resourcesDirectory(), kInfoPlistFileName);
    // A missing file is passed over quietly; one that exists but cannot be read is also reported
    // on stderr. Both give an empty version.
    if (!fileExists(info)) return QString();
    auto plist = platform::PropertyList::readFile(info);
    if (!plist) {
        std::fprintf(stderr, "DataStore: %s: %s\n", info.c_str(),
                     plist.error().description.c_str());
        return QString();
    }
    // A list that is not a dictionary, or has no such key, ends in an empty string as well.
    return plist->toMap().value(kBundleVersionKey).toString();
}

// Overwrites six unit settings without looking at their present values, so it belongs to the first
// run alone. The caller has to synchronise the defaults afterwards.
void DataStore::writeFirstRunUnitDefaults(bool metric) {
    using namespace defaultskeys;
    defaults_->setInteger(metric ? PluviMapping::Celsius : PluviMapping::Fahrenheit, kTemperature);
    defaults_->setInteger(metric ? PluviMapping::Hectopascal : PluviMapping::InchesOfMercury,
                          kPressure);
    defaults_->setInteger(metric ? PluviMapping::Metric : PluviMapping::Imperial, kPrecipitation);
    defaults_->setInteger(metric ? PluviMapping::KilometresPerHour : PluviMapping::MilesPerHour,
                          kWind);
    defaults_->setInteger(metric ? PluviMapping::Metric : PluviMapping::Imperial, kAltitude);
    defaults_->setInteger(metric ? PluviMapping::Metric : PluviMapping::Imperial, kDistance);
}

// Runs in a fixed order: put the seed files in place, read the settings file, choose the source of
// the favourites, start their repair, then set the current place, the version and the units. Two
// failures on the first run leave early through loadWithoutSettingsFile.
void DataStore::loadSettings() {
    const std::string documents = platform::paths::documentsDirectory();
    const std::string resources = platform::paths::resourcesDirectory();
    const std::string settingsPath = platform::paths::join(documents, kSettingsFileName);
    setWritablePath(settingsPath);
    // QLocale has separate imperial systems for the US and the UK; both count as not metric here,
    // so a British locale starts with Fahrenheit and miles.
    const bool metric = environment_.locale.measurementSystem() == QLocale::MetricSystem;

    const std::string cities = platform::paths::join(documents, kWeatherCitiesFileName);
    // Tested apart from the settings file, so a lost city list is put back on any start. A failed
    // copy does not stop the loading.
    if (!fileExists(cities))
        copyFile(platform::paths::join(resources, kWeatherCitiesFileName), cities);

    if (!fileExists(settingsPath)) {
        // The settings file's presence marks the first run as done: the unit defaults reach
        // the disk before the seed is put in place, so that no kill between the two skips them.
        const auto seed = platform::readWholeFile(
            platform::paths::join(resources, kSettingsFileName), kMaxSeedBytes);
        // Without a seed nothing is written, neither the file nor the unit defaults, so the next
        // start tries the first run again.
        if (!seed) {
            loadWithoutSettingsFile();
            return;
        }
        writeFirstRunUnitDefaults(metric);
        (void)defaults_->synchronize();
        if (const platform::Status written = platform::writeFileAtomically(settingsPath, *seed);
            !written) {
            // The favourites this run gathers are saved over the same name, which fails too.
            platform::reportUnsavedFile(settingsPath, written.error().description);
            loadWithoutSettingsFile();
            return;
        }
    }
    // After a first run the altitude has just been written, so this acts only when a settings file
    // was already there but no altitude unit was. The distance unit is set along with it.
    if (!defaults_->objectForKey(defaultskeys::kAltitude).isValid()) {
        const qint64 unit = metric ? PluviMapping::Metric : PluviMapping::Imperial;
        defaults_->setInteger(unit, defaultskeys::kAltitude);
        defaults_->setInteger(unit, defaultskeys::kDistance);
    }

    // Stays empty when the file cannot be used; the code below then ends up with the default place
    // and no units.
    QVariantMap settings;
    if (auto read = platform::PropertyList::readFile(settingsPath);
        read && read->typeId() == QMetaType::QVariantMap) {
        settings = read->toMap();
    } else {
        // Its favourites and last place would be lost with the next save: it is kept aside.
        const std::string why = read ? "not a dictionary" : read.error().description;
        if (!platform::keepUnreadableFileAside(
                settingsPath, QStringLiteral("The favourites' settings file"), why))
            setWritablePath(std::string());  // not kept: then it is not replaced either
    }
    // The token alone sets this flag; reading from the cloud below needs the store as well.
    const bool cloudEnabled = environment_.ubiquityIdentityToken.has_value();

    const QVariantList fromFile = locationDictionaries(settings.value(settingskeys::kFavorites));
    QVariantList stored;
    const auto& store = environment_.keyValueStore;
    if (cloudEnabled && store) {
        stored = locationDictionaries(store->objectForKey(kCloudFavoritesKey));
        // An empty list counts as a store that was not filled yet: the file's favourites are used
        // and also written there.
        if (stored.isEmpty()) {
            stored = fromFile;
            store->setObject(fromFile, kCloudFavoritesKey);
        }
    } else {
        stored = fromFile;
    }
    {
        std::lock_guard lock(mutex_);
        settings_ = settings;
        cloudEnabled_ = cloudEnabled;
        // Must be in place before cleanFavorites, which picks the entries to repair from the
        // stored list.
        storedFavorites_ = stored;
    }

    // The answers are applied on the main thread, which is busy here, so they arrive after the
    // rest of this method has set both lists.
    cleanFavorites();

    LocationResult last(settings.value(settingskeys::kLastCity).toMap());
    // A missing or invalid last place is replaced by the default one, so cityObject() is not null
    // after loading.
    auto city = std::make_shared<LocationResult>(
        last.checkValidity() ? last : LocationResult::defaultSearchResult());
    {
        std::lock_guard lock(mutex_);
        // Assigned directly and not through setCityObject, so that loading does not announce a
        // change of place.
        cityObject_ = city;
        if (!storedFavorites_.isEmpty()) {
            favorites_ = storedFavorites_;
        } else {
            // Without favourites the current place becomes the only one, so the lists are not
            // empty after a normal load.
            storedFavorites_ = {city->asDict()};
            favorites_ = {city->asDict()};
        }
    }

    // isValid() tells a switch that was never set from one the user turned off; the latter must
    // stay off.
    if (!defaults_->objectForKey(defaultskeys::kEnableSmartFavorite).isValid())
        defaults_->setBool(true, defaultskeys::kEnableSmartFavorite);

    setVersion(readBundleVersion());
    const QVariant units = settings.value(settingskeys::kUnits);
    // Units that are absent or of another type leave an empty map, and there is nothing to
    // migrate.
    if (units.typeId() == QMetaType::QVariantMap) {
        setUnits(units.toMap());
        migrateUnits();
    } else {
        setUnits(QVariantMap());
    }
    if (!defaults_->objectForKey(defaultskeys::kNumImg).isValid())
        defaults_->setInteger(2, defaultskeys::kNumImg);
}

// Copies the units of the settings file into the user defaults once. The marker entry stops later
// loads from overwriting what the user has chosen since. It is set in memory here, so the copy is
// repeated on the next start if the file was not saved with it.
void DataStore::migrateUnits() {
    QVariantMap units = this->units();
    if (!units.contains(settingskeys::kMigrated)) {
        // Each entry is copied under its own key and replaces the value the defaults held,
        // including one written earlier in this load.
        for (auto it = units.cbegin(); it != units.cend(); ++it)
            defaults_->setObject(it.value(), it.key());
        defaults_->setInteger(2, defaultskeys::kNumImg);
    }
    (void)defaults_->synchronize();
    // Added after the loop, so that the marker itself does not land in the user defaults.
    units.insert(settingskeys::kMigrated, 1);
    setUnits(units);
}

// The way out when there is no settings file to read. Unlike the normal path it leaves both lists
// empty, starts no repair, and sets the default place through setCityObject, which queues a change
// notification.
void DataStore::loadWithoutSettingsFile() {
    setCityObject(std::make_shared<LocationResult>(LocationResult::defaultSearchResult()));
    {
        std::lock_guard lock(mutex_);
        storedFavorites_.clear();
        favorites_.clear();
        // Marks the units as migrated, since there were none in a file to carry over.
        units_.insert(settingskeys::kMigrated, 1);
    }
    // The information screens show the version whether or not the settings could be read.
    setVersion(readBundleVersion());
    if (!defaults_->objectForKey(defaultskeys::kNumImg).isValid())
        defaults_->setInteger(2, defaultskeys::kNumImg);
}

}  // namespace model
