#pragma once
// The app-wide record of one place: a search result, a favourite, a stored location or the
// current location. It converts to and from the location dictionary (settings file, cloud
// mirror, screens), serves as a map annotation, measures great-circle distances and gives its
// time zone. Places are identical when their uids are.
#include <QTimeZone>
#include <QVariantMap>
#include <optional>

#include "model/Location.h"

namespace model {

class LocationResult : public Location, public LocationExtension {
public:
    static constexpr double kEarthRadiusKm = 6371.0;

    LocationResult() = default;
    // The fields of the dictionary (see the keys in Location.h); never fails on missing keys
    // or values of the wrong kind.
    explicit LocationResult(const QVariantMap& dict);
    static LocationResult locationResultWithDict(const QVariantMap& dict) {
        return LocationResult(dict);
    }

    // Berlin, the location used when no valid current location exists.
    static LocationResult defaultSearchResult();
    // The same place with country 99 and no province id.
    static LocationResult defaultBadSearchResult();

    // Location
    std::optional<int32_t> uid() const override { return uid_; }
    void setUid(std::optional<int32_t> uid) override { uid_ = uid; }
    std::optional<QString> name() const override { return name_; }
    void setName(std::optional<QString> name) override { name_ = std::move(name); }
    std::optional<QString> timezone() const override { return timezone_; }
    void setTimezone(std::optional<QString> timezone) override { timezone_ = std::move(timezone); }
    std::optional<double> longitude() const override { return longitude_; }
    void setLongitude(std::optional<double> longitude) override { longitude_ = longitude; }
    std::optional<double> latitude() const override { return latitude_; }
    void setLatitude(std::optional<double> latitude) override { latitude_ = latitude; }
    std::optional<int32_t> locationType() const override { return locationType_; }
    void setLocationType(std::optional<int32_t> type) override { locationType_ = type; }

    // LocationExtension
    // Throws HVInvalidLocationException ("Name cannot be nil", "Longitude cannot be nil",
    // "Latitude cannot be nil", tested in that order).
    QVariantMap asDict() const override;
    // A uid above 0, a name that is not empty, and a position other than 0/0 (taken in single
    // precision).
    bool checkValidity() const override;
    std::optional<QString> countryName() const override { return countryName_; }
    void setCountryName(std::optional<QString> name) override { countryName_ = std::move(name); }
    std::optional<QString> provinceName() const override { return provinceName_; }
    void setProvinceName(std::optional<QString> name) override { provinceName_ = std::move(name); }
    std::optional<int32_t> country() const override { return country_; }
    void setCountry(std::optional<int32_t> country) override { country_ = country; }
    bool isNetatmoStation() const override { return deviceId_.has_value(); }
    std::optional<QString> deviceId() const override { return deviceId_; }
    void setDeviceId(std::optional<QString> deviceId) override { deviceId_ = std::move(deviceId); }

    // Same uid (the names and coordinates are not looked at). A record without a uid equals
    // only itself.
    bool isEqual(const Location& other) const;
    bool operator==(const LocationResult& other) const { return isEqual(other); }

    // Great-circle distance in kilometres to `other` (absent: latitude 0, longitude 0).
    double distance(const std::optional<LocationCoordinate2D>& other) const;
    double distance(const Location& other) const;

    // Annotation.
    LocationCoordinate2D coordinate() const;
    std::optional<QString> title() const { return name_; }
    std::optional<QString> subtitle() const { return sub_; }

    // Stores `favorite` and sets isFavorite to its truth.
    void setFavorite(std::optional<int32_t> favorite);
    std::optional<int32_t> favorite() const { return favorite_; }
    bool isFavorite() const { return isFavorite_; }
    void setIsFavorite(bool isFavorite) { isFavorite_ = isFavorite; }

    // The zone named by `timezone`, built on first use and kept; invalid for a name the
    // system does not know.
    QTimeZone objTimeZone() const;
    void setObjTimeZone(const QTimeZone& zone) { objTimeZone_ = zone; }

    QString description() const;

    std::optional<double> elevation() const { return elevation_; }
    void setElevation(std::optional<double> elevation) { elevation_ = elevation; }
    std::optional<QString> sub() const { return sub_; }
    void setSub(std::optional<QString> sub) { sub_ = std::move(sub); }
    std::optional<int32_t> type() const { return type_; }
    void setType(std::optional<int32_t> type) { type_ = type; }
    std::optional<int32_t> provinceID() const { return provinceID_; }
    void setProvinceID(std::optional<int32_t> id) { provinceID_ = id; }
    std::optional<int32_t> inhabitants() const { return inhabitants_; }
    void setInhabitants(std::optional<int32_t> inhabitants) { inhabitants_ = inhabitants; }
    std::optional<int32_t> city() const { return city_; }
    void setCity(std::optional<int32_t> city) { city_ = city; }

private:
    bool isFavorite_ = false;
    std::optional<int32_t> country_;
    std::optional<double> latitude_;
    std::optional<QString> timezone_;
    std::optional<int32_t> locationType_;
    std::optional<double> elevation_;
    std::optional<QString> sub_;
    std::optional<QString> countryName_;
    std::optional<QString> provinceName_;
    std::optional<QString> name_;
    std::optional<double> longitude_;
    std::optional<int32_t> type_;
    std::optional<int32_t> uid_;
    std::optional<int32_t> provinceID_;
    std::optional<int32_t> inhabitants_;
    std::optional<int32_t> favorite_;
    std::optional<int32_t> city_;
    std::optional<QString> deviceId_;
    mutable std::optional<QTimeZone> objTimeZone_;
};

// Dictionary values as the platform reads them: a number or a text (leading blanks, a sign and
// digits; the rest ignored) as a signed 32-bit integer, saturated at its limits; other kinds
// (lists, dates, data) have no value.
std::optional<int32_t> dictionaryIntValue(const QVariant& value);
// A number or a text (its longest leading decimal number, else 0) as a double.
std::optional<double> dictionaryDoubleValue(const QVariant& value);
// The longest leading decimal number of a text (after blanks: a sign, digits with a point, an
// exponent); nothing when it begins with none ("NaN", "abc", "").
std::optional<double> leadingDecimalNumber(const QString& text);
// Texts only.
std::optional<QString> dictionaryStringValue(const QVariant& value);

// The great-circle distance in km by the spherical law of cosines; each angle is taken in
// single precision, and the cosine is kept within [-1, 1] so that rounding cannot make the
// distance of a point to itself NaN.
double greatCircleDistance(double latitude1, double longitude1, double latitude2,
                           double longitude2);

// The farthest longitude that names a place, east or west: a turn and a half (its remainder
// names the place, as the globe's camera takes it).
inline constexpr double kFarthestLongitude = 540.0;
// Whether a position names a place on the globe: a latitude within [-90, 90] and a longitude
// within kFarthestLongitude (so neither is NaN or infinite).
bool isOnGlobe(double latitude, double longitude);
// The same for a place: both coordinates present and on the globe.
bool isOnGlobe(const Location& place);

}  // namespace model
