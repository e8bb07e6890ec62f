/*
 * Turns a map city into a keyed archive or a dictionary and back, and decides when two annotations
 * are the same city. The archive accepts a city with missing fields and stores null values for
 * them, while the dictionary form refuses one without coordinates or a name. Both readers pass
 * values through the same conversion helpers, so absent input leaves a field absent instead of
 * failing.
 */
#include "model/HVMapCityAnnotation.h"

#include <QObject>
#include <mutex>

#include "model/LocationResult.h"

namespace model {
namespace keys = locationkeys;
namespace {

constexpr char kLevelKey[] = "level";

}  // namespace

void HVMapCityAnnotation::registerArchiveClass() {
    // Repeated or concurrent calls register the class once per process.
    static std::once_flag once;
    std::call_once(once, [] { platform::registerCodable<HVMapCityAnnotation>(kClassName); });
}

void HVMapCityAnnotation::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeObject(longitude_ ? QVariant(*longitude_) : QVariant(), keys::kLongitude);
    coder.encodeObject(latitude_ ? QVariant(*latitude_) : QVariant(), keys::kLatitude);
    coder.encodeInt(level_, kLevelKey);
    coder.encodeObject(name_ ? QVariant(*name_) : QVariant(), keys::kName);
}

void HVMapCityAnnotation::initWithCoder(platform::KeyedUnarchiver& coder) {
    longitude_ = dictionaryDoubleValue(coder.decodeObject(keys::kLongitude));
    latitude_ = dictionaryDoubleValue(coder.decodeObject(keys::kLatitude));
    level_ = coder.decodeInt(kLevelKey);
    name_ = dictionaryStringValue(coder.decodeObject(keys::kName));
}

QVariantMap HVMapCityAnnotation::asDict() const {
    QVariantMap dict;
    // A uid of 0 or below counts as no uid and its key is left out. The checks below throw before
    // anything is returned, so a caller gets a complete dictionary or none.
    if (uid_ && *uid_ > 0) dict.insert(keys::kUid, *uid_);
    if (!latitude_) throw HVInvalidLocationException("Latitude cannot be nil");
    dict.insert(keys::kLatitude, *latitude_);
    if (!longitude_) throw HVInvalidLocationException("Longitude cannot be nil");
    dict.insert(keys::kLongitude, *longitude_);
    if (!name_) throw HVInvalidLocationException("Name cannot be nil");
    dict.insert(keys::kName, *name_);
    dict.insert(kLevelKey, level_);
    if (timezone_) dict.insert(keys::kTimezone, *timezone_);
    if (locationType_) dict.insert(keys::kLocationType, *locationType_);
    return dict;
}

void HVMapCityAnnotation::setDictValues(const QVariantMap& dict) {
    // Goes through the setter because isEqual compares iUid_, which must change together with
    // uid_.
    setUid(dictionaryIntValue(dict.value(keys::kUid)));
    longitude_ = dictionaryDoubleValue(dict.value(keys::kLongitude));
    latitude_ = dictionaryDoubleValue(dict.value(keys::kLatitude));
    name_ = dictionaryStringValue(dict.value(keys::kName));
    level_ = dictionaryIntValue(dict.value(kLevelKey)).value_or(0);
    timezone_ = dictionaryStringValue(dict.value(keys::kTimezone));
    locationType_ = dictionaryIntValue(dict.value(keys::kLocationType));
}

bool HVMapCityAnnotation::isEqual(const Location& other) const {
    const auto* city = dynamic_cast<const HVMapCityAnnotation*>(&other);
    // The cast gives null for another kind of Location, which then compares unequal.
    return city && city->iUid_ == iUid_;
}

}  // namespace model
