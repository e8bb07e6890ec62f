#pragma once
// The local store of every place the place search has returned, Documents/"CDLocation.sqlite",
// so that a search can also be answered locally by name. A place keeps its names, country
// names and province names per language (the current locale's identifier when stored); names
// are found by prefix, ignoring case and diacritics, with a space matching any one character.
//
// The store is an SQLite file of our own layout. A file that cannot be used (not a database,
// damaged, another layout) is deleted and made again on first use; when that fails too, or
// the file is only locked past the busy timeout or cannot be read now (it is then kept, and
// the next call tries again), HVPersistantStoreNotFoundException is thrown. Every write is
// committed at once. Calls are serialised by the store (the search panel runs them on the main
// thread).
#include <QString>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/Location.h"
#include "model/LocationResult.h"
#include "platform/Error.h"
#include "platform/NamedException.h"

namespace model {

inline constexpr char kHVPersistantStoreNotFoundException[] = "HVPersistantStoreNotFoundException";

class HVPersistantStoreNotFoundException : public platform::NamedException {
public:
    explicit HVPersistantStoreNotFoundException(const QString& storeURL)
        : NamedException(kHVPersistantStoreNotFoundException,
                         "persistant store could not be initialized:" + storeURL.toStdString()) {}
};

// Latitude and longitude of a stored place.
struct GeoCoordinate {
    std::optional<double> longitude;
    std::optional<double> latitude;
};

namespace detail {
class LocationDatabase;
}

// One stored place. Its own values change in memory until save(); its names, country and
// province live in the store and are read from it.
class StoredLocation : public Location {
public:
    // Location
    std::optional<int32_t> uid() const override { return row_.uid; }
    void setUid(std::optional<int32_t> uid) override { row_.uid = uid; }
    // The name in the current language when there is one, else another one.
    std::optional<QString> name() const override;
    // Renames the place in the current language (written by save()); nothing keeps the name.
    void setName(std::optional<QString> name) override;
    std::optional<QString> timezone() const override { return row_.timezone; }
    void setTimezone(std::optional<QString> timezone) override { row_.timezone = timezone; }
    std::optional<double> longitude() const override { return row_.longitude; }
    void setLongitude(std::optional<double> longitude) override { row_.longitude = longitude; }
    std::optional<double> latitude() const override { return row_.latitude; }
    void setLatitude(std::optional<double> latitude) override { row_.latitude = latitude; }
    std::optional<int32_t> locationType() const override { return row_.locationType; }
    void setLocationType(std::optional<int32_t> type) override { row_.locationType = type; }

    std::optional<int32_t> provinceID() const { return row_.provinceID; }
    void setProvinceID(std::optional<int32_t> id) { row_.provinceID = id; }
    std::optional<int32_t> countryID() const { return row_.countryID; }
    void setCountryID(std::optional<int32_t> id) { row_.countryID = id; }
    std::optional<double> elevation() const { return row_.elevation; }
    void setElevation(std::optional<double> elevation) { row_.elevation = elevation; }
    std::optional<int32_t> inhabitants() const { return row_.inhabitants; }
    void setInhabitants(std::optional<int32_t> inhabitants) { row_.inhabitants = inhabitants; }
    std::optional<int32_t> favorite() const { return row_.favorite; }
    void setFavorite(std::optional<int32_t> favorite) { row_.favorite = favorite; }

    // In the current language when there is one, else another one.
    std::optional<QString> countryName() const;
    std::optional<QString> provinceName() const;

    // Fills the place from `location` (with its country, name and province in the current
    // language, each taken from the store when it is there already) and saves it.
    bool setLocationResult(const Location& location);

    // The location dictionary: "country" is the country id, "city" the uid, no "deviceId".
    // Throws HVInvalidLocationException without a name or coordinates.
    QVariantMap asDict() const;
    QString description() const;
    GeoCoordinate coordinate() const { return {row_.longitude, row_.latitude}; }

    // Writes the place's values and a changed name; false when the store refused them (a
    // place needs a uid, and no other place may have it).
    bool save();

private:
    friend class LocationStore;
    friend class detail::LocationDatabase;
    struct Row {
        std::optional<int32_t> uid;
        std::optional<double> latitude, longitude, elevation;
        std::optional<int32_t> locationType, provinceID, countryID, inhabitants, favorite;
        std::optional<QString> timezone;
    };
    StoredLocation(std::shared_ptr<detail::LocationDatabase> db, Row row,
                   std::optional<int32_t> storedUid);

    std::shared_ptr<detail::LocationDatabase> db_;
    Row row_;
    std::optional<int32_t> storedUid_;  // the row's key in the file; empty until inserted
    std::optional<QString> pendingName_;
};

class LocationStore {
public:
    static constexpr char kStoreFileName[] = "CDLocation.sqlite";
    // How long a call waits for another connection's lock.
    static constexpr int kBusyTimeoutMs = 5000;

    // Documents/"CDLocation.sqlite".
    LocationStore();
    explicit LocationStore(std::string path, int busyTimeoutMs = kBusyTimeoutMs);
    ~LocationStore();
    LocationStore(const LocationStore&) = delete;
    LocationStore& operator=(const LocationStore&) = delete;

    const std::string& persistentStorePath() const { return path_; }

    // Stores `location`, or renames the stored place of its uid (a LocationResult also brings
    // its favourite flag and inhabitants). False, with `error` filled, when the place has no
    // uid or the store refused the write.
    bool addLocation(const Location& location, platform::Error* error = nullptr);
    std::optional<StoredLocation> pLocationForID(int32_t uid);
    std::optional<LocationResult> locationForID(int64_t uid);

    // Places with a name that begins with `text`, ignoring case and diacritics; each space in
    // `text` matches any one character, every other character only itself. Once per matching
    // name, in the order the names were stored; nothing for fewer than two characters.
    std::optional<std::vector<LocationResult>> localSearchLocations(const QString& text);
    // Places whose favourite flag is set.
    std::vector<LocationResult> localFavorites();

    // The decimal digits in groups of three, each followed by "/"; a last group of fewer
    // than three digits is dropped (18228265 gives "182/282/").
    static QString splitLocationPath(int64_t number);

    // Unicode decomposition, marks removed, full case folding: the form names are compared in.
    static QString foldedName(const QString& name);
    // The LIKE pattern (escape character "\") of a search text.
    static QString searchPattern(const QString& text);

    const QString& locationPath() const { return locationPath_; }
    void setLocationPath(const QString& path) { locationPath_ = path; }

private:
    // Opens the file on first use; throws HVPersistantStoreNotFoundException.
    std::shared_ptr<detail::LocationDatabase> database();
    std::optional<StoredLocation> findLocked(int32_t uid);
    std::optional<LocationResult> resultOf(const StoredLocation& place) const;

    std::string path_;
    int busyTimeoutMs_ = kBusyTimeoutMs;
    QString locationPath_;
    std::mutex mutex_;
    std::shared_ptr<detail::LocationDatabase> db_;
};

}  // namespace model
