/*
 * Builds a place record from a loosely typed dictionary, writes it back, and measures distances
 * between places. Input passes through helpers that accept numbers or text and answer nothing for
 * other kinds; the constructor then turns some gaps into 0 and leaves others absent. Output is
 * stricter: asDict throws when the name or a coordinate is missing. Identity rests on the uid
 * alone, and the time zone is looked up once and then kept in the record.
 */
#include "model/LocationResult.h"

#include <QDebug>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/PluviMapping.h"

namespace model {
namespace keys = locationkeys;

namespace {

// Booleans count as numbers, so true reads as 1. A null variant, a list or a date is none.
bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Float:
        case QMetaType::Double:
            return true;
        default:
            return false;
    }
}

// The order matters: NaN fails both comparisons, and casting NaN or an out-of-range double to
// int32_t is undefined. 3e9 gives 2147483647, and -2.7 is cut towards zero to -2.
int32_t saturate(double value) {
    if (std::isnan(value)) return 0;
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// The detour through float gives the single-precision angle; the arithmetic after it runs in
// double.
double radians(double degrees) { return double(float(degrees)) * kPi / 180.0; }

}  // namespace

// A text always has a value here: "  -12abc" gives -12, and "abc" gives 0 rather than nothing.
std::optional<int32_t> dictionaryIntValue(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        qsizetype i = 0;
        while (i < text.size() && text[i].isSpace()) ++i;
        bool negative = false;
        // At most one sign is consumed, so "+-5" stops at the second sign and gives 0.
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
        int64_t magnitude = 0;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            // The cap at 2^32 keeps the next multiplication far from overflow, yet lies beyond
            // both 32-bit limits, so "99999999999" still saturates to 2147483647.
            magnitude =
                std::min<int64_t>(magnitude * 10 + (text[i].unicode() - u'0'), int64_t(1) << 32);
        }
        return saturate(double(negative ? -magnitude : magnitude));
    }
    if (!isNumber(value)) return std::nullopt;
    switch (value.typeId()) {
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            // Read as unsigned, because a value above the signed 64-bit range could turn negative
            // through toLongLong.
            return int32_t(std::min<qulonglong>(value.toULongLong(),
                                                qulonglong(std::numeric_limits<int32_t>::max())));
        case QMetaType::Float:
        case QMetaType::Double:
            return saturate(value.toDouble());
        default:
            return int32_t(std::clamp<qlonglong>(value.toLongLong(),
                                                 std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
    }
}

std::optional<double> leadingDecimalNumber(const QString& text) {
    // Compiled once, on first use. The exponent counts only when complete: "12.5km" gives 12.5,
    // "1e3x" gives 1000 and "1e" gives 1.
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?))"));
    const auto match = number.match(text);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toDouble();
}

std::optional<double> dictionaryDoubleValue(const QVariant& value) {
    if (value.typeId() == QMetaType::QString)
        return leadingDecimalNumber(value.toString()).value_or(0.0);
    if (!isNumber(value)) return std::nullopt;
    return value.toDouble();
}

std::optional<QString> dictionaryStringValue(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

double greatCircleDistance(double latitude1, double longitude1, double latitude2,
                           double longitude2) {
    const double lat1 = radians(latitude1);
    const double lat2 = radians(latitude2);
    const double dlon = radians(longitude1 - longitude2);
    const double cosine =
        std::sin(lat1) * std::sin(lat2) + std::cos(lat1) * std::cos(lat2) * std::cos(dlon);
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * LocationResult::kEarthRadiusKm;
}

// NaN fails both comparisons and so counts as off the globe; the limits themselves are accepted.
bool isOnGlobe(double latitude, double longitude) {
    return std::fabs(latitude) <= 90.0 && std::fabs(longitude) <= kFarthestLongitude;
}

bool isOnGlobe(const Location& place) {
    const auto latitude = place.latitude();
    const auto longitude = place.longitude();
    return latitude && longitude && isOnGlobe(*latitude, *longitude);
}

// Missing coordinates become 0/0, which checkValidity rejects, while asDict accepts them because
// they are present. Missing texts stay absent.
LocationResult::LocationResult(const QVariantMap& dict) {
    auto integerOrZero = [&](const char* key) {
        return dictionaryIntValue(dict.value(key)).value_or(0);
    };
    // Keeps a missing key apart from a stored 0, unlike integerOrZero.
    auto integerIfPresent = [&](const char* key) -> std::optional<int32_t> {
        if (!dict.contains(key)) return std::nullopt;
        return dictionaryIntValue(dict.value(key));
    };
    auto text = [&](const char* key) { return dictionaryStringValue(dict.value(key)); };

    city_ = integerOrZero(keys::kCity);
    country_ = integerOrZero(keys::kCountry);
    countryName_ = text(keys::kCountryName);
    provinceName_ = text(keys::kProvinceName);
    name_ = text(keys::kName);
    longitude_ = dictionaryDoubleValue(dict.value(keys::kLongitude)).value_or(0.0);
    latitude_ = dictionaryDoubleValue(dict.value(keys::kLatitude)).value_or(0.0);
    timezone_ = text(keys::kTimezone);
    locationType_ = integerIfPresent(keys::kLocationType);
    uid_ = integerIfPresent(keys::kUid);
    inhabitants_ = integerOrZero(keys::kInhabitants);
    // Goes through the setter so that isFavorite_ follows the number.
    setFavorite(integerOrZero(keys::kFavorite));
    deviceId_ = text(keys::kDeviceId);
}

LocationResult LocationResult::defaultSearchResult() {
    LocationResult result = defaultBadSearchResult();
    result.country_ = 49;
    result.provinceID_ = 0;
    return result;
}

LocationResult LocationResult::defaultBadSearchResult() {
    LocationResult result;
    result.uid_ = 18228265;
    result.country_ = 99;
    result.name_ = QStringLiteral("Berlin");
    result.countryName_ = QStringLiteral("Germany");
    result.provinceName_ = QStringLiteral("Berlin");
    // The float literal, widened, gives the position in single precision, not the nearest double
    // to 52.53.
    result.latitude_ = double(52.53f);
    result.longitude_ = double(13.38f);
    result.timezone_ = QStringLiteral("Europe/Berlin");
    result.locationType_ = 0;
    return result;
}

// Absent optional fields leave no key. Elevation, subtitle and type have no key at all and do not
// survive a round trip. A throw discards the partly filled map.
QVariantMap LocationResult::asDict() const {
    QVariantMap dict;
    auto put = [&](const char* key, const auto& field) {
        if (field) dict.insert(key, *field);
    };
    put(keys::kCity, city_);
    put(keys::kCountry, country_);
    put(keys::kCountryName, countryName_);
    put(keys::kProvinceName, provinceName_);
    put(keys::kProvinceID, provinceID_);
    if (!name_) throw HVInvalidLocationException("Name cannot be nil");
    dict.insert(keys::kName, *name_);
    if (!longitude_) throw HVInvalidLocationException("Longitude cannot be nil");
    dict.insert(keys::kLongitude, *longitude_);
    if (!latitude_) throw HVInvalidLocationException("Latitude cannot be nil");
    dict.insert(keys::kLatitude, *latitude_);
    put(keys::kTimezone, timezone_);
    put(keys::kLocationType, locationType_);
    put(keys::kUid, uid_);
    put(keys::kInhabitants, inhabitants_);
    put(keys::kFavorite, favorite_);
    put(keys::kDeviceId, deviceId_);
    return dict;
}

// One coordinate may be 0, as on the equator at 0/9; only both together count as no position. An
// absent coordinate is taken as 0.
bool LocationResult::checkValidity() const {
    return uid_.value_or(0) > 0 && name_ && !name_->isEmpty() &&
           !(float(latitude_.value_or(0.0)) == 0.0f && float(longitude_.value_or(0.0)) == 0.0f);
}

bool LocationResult::isEqual(const Location& other) const {
    // Tested first so that a record without a uid still equals itself.
    if (&other == this) return true;
    const auto otherUid = other.uid();
    return uid_ && otherUid && *uid_ == *otherUid;
}

double LocationResult::distance(const std::optional<LocationCoordinate2D>& other) const {
    const LocationCoordinate2D there = other.value_or(LocationCoordinate2D{});
    return greatCircleDistance(latitude_.value_or(0.0), longitude_.value_or(0.0), there.latitude,
                               there.longitude);
}

double LocationResult::distance(const Location& other) const {
    // Wrapping the position selects the coordinate overload; absent coordinates of the other place
    // count as 0.
    return distance(
        LocationCoordinate2D{other.latitude().value_or(0.0), other.longitude().value_or(0.0)});
}

LocationCoordinate2D LocationResult::coordinate() const {
    return {latitude_.value_or(0.0), longitude_.value_or(0.0)};
}

// asDict writes the number, not the flag, so a change that is to be stored must come through here
// rather than setIsFavorite.
void LocationResult::setFavorite(std::optional<int32_t> favorite) {
    favorite_ = favorite;
    isFavorite_ = favorite.value_or(0) != 0;
}

// Set the timezone name before the first call, since the result is cached. An invalid zone is
// cached too, so an unknown name is looked up once. The const method writes the cache, so threads
// sharing one record need a lock of their own.
QTimeZone LocationResult::objTimeZone() const {
    if (!objTimeZone_) {
        // Only names the system lists: the name comes from outside data and must not reach
        // the zone database as a path.
        const QByteArray id = timezone_ ? timezone_->toUtf8() : QByteArray();
        objTimeZone_ =
            !id.isEmpty() && QTimeZone::isTimeZoneIdAvailable(id) ? QTimeZone(id) : QTimeZone();
    }
    return *objTimeZone_;
}

QString LocationResult::description() const {
    QString text = QStringLiteral("<LocationResult: 0x%1>, ").arg(quintptr(this), 0, 16);
    // Returns before asDict could throw for a missing name.
    if (!checkValidity()) return text + QStringLiteral("<invalid LocationResult>");
    QString dict;
    QDebug(&dict).nospace() << asDict();
    return text + dict;
}

}  // namespace model
