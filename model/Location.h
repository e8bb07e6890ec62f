#pragma once
// The protocols of a place: `Location` (identity, name, time zone and position), adopted by
// the location record and the stored location, and `LocationExtension` (dictionary form,
// validity, country and province), adopted by the location record.
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <optional>

#include "platform/NamedException.h"

namespace model {

// Latitude and longitude in degrees.
struct LocationCoordinate2D {
    double latitude = 0.0;
    double longitude = 0.0;
    bool operator==(const LocationCoordinate2D&) const = default;
};

inline constexpr char kHVInvalidLocationException[] = "HVInvalidLocationException";

// A place without name or coordinates turned into a dictionary.
class HVInvalidLocationException : public platform::NamedException {
public:
    explicit HVInvalidLocationException(const std::string& reason)
        : NamedException(kHVInvalidLocationException, reason) {}
};

// Keys of the location dictionary, the form in which places are stored and passed on.
namespace locationkeys {
inline constexpr char kCity[] = "city";
inline constexpr char kCountry[] = "country";
inline constexpr char kCountryName[] = "country-name";
inline constexpr char kProvinceName[] = "province-name";
inline constexpr char kProvinceID[] = "provinceID";
inline constexpr char kName[] = "name";
inline constexpr char kLongitude[] = "longitude";
inline constexpr char kLatitude[] = "latitude";
inline constexpr char kTimezone[] = "timezone";
inline constexpr char kLocationType[] = "locationType";
inline constexpr char kUid[] = "uid";
inline constexpr char kInhabitants[] = "inhabitants";
inline constexpr char kFavorite[] = "favorite";
inline constexpr char kDeviceId[] = "deviceId";
}  // namespace locationkeys

class Location {
public:
    virtual ~Location() = default;

    virtual std::optional<int32_t> uid() const = 0;
    virtual void setUid(std::optional<int32_t> uid) = 0;
    virtual std::optional<QString> name() const = 0;
    virtual void setName(std::optional<QString> name) = 0;
    virtual std::optional<QString> timezone() const = 0;
    virtual void setTimezone(std::optional<QString> timezone) = 0;
    virtual std::optional<double> longitude() const = 0;
    virtual void setLongitude(std::optional<double> longitude) = 0;
    virtual std::optional<double> latitude() const = 0;
    virtual void setLatitude(std::optional<double> latitude) = 0;
    virtual std::optional<int32_t> locationType() const = 0;
    virtual void setLocationType(std::optional<int32_t> locationType) = 0;
};

class LocationExtension {
public:
    virtual ~LocationExtension() = default;

    // Throws HVInvalidLocationException without a name or coordinates.
    virtual QVariantMap asDict() const = 0;
    virtual bool checkValidity() const = 0;
    virtual std::optional<QString> countryName() const = 0;
    virtual void setCountryName(std::optional<QString> countryName) = 0;
    virtual std::optional<QString> provinceName() const = 0;
    virtual void setProvinceName(std::optional<QString> provinceName) = 0;
    virtual std::optional<int32_t> country() const = 0;
    virtual void setCountry(std::optional<int32_t> country) = 0;

    // Personal weather stations only.
    virtual bool isNetatmoStation() const { return false; }
    virtual std::optional<QString> deviceId() const { return std::nullopt; }
    virtual void setDeviceId(std::optional<QString>) {}
};

}  // namespace model
