/*
 * Formats the values of observation, day, hour and range records as display text and exports some
 * of them as dictionaries. The text getters first compare the record's generation with a global
 * count of settings changes, drop old strings if they differ, and then compute and keep the text
 * on first use. Dictionaries are built from each type's fields() table, which ties a name to a
 * member, filtered by a list of keys. The caches are written without a lock, so a record's getters
 * must not run on two threads at once.
 */
#include "services/WeatherRecords.h"

#include <QLocale>
#include <atomic>
#include <map>
#include <mutex>

#include "model/OmbreloBase.h"
#include "model/PluviMapping.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace services {

namespace {

using model::PluviMapping;

// Unit changes seen so far. One observer for all records instead of one per record: a forecast
// holds hundreds of them, and each would otherwise join the notification centre's list.
std::atomic<uint64_t> unitsGeneration{0};

// The static registers the observer on the first call and only then. Changes before that go
// uncounted, which does no harm: the text getters reach this call through dropStaleCache() before
// they cache anything.
uint64_t currentUnitsGeneration() {
    static const platform::ObserverToken observer =
        platform::NotificationCenter::defaultCenter().addObserver(
            kHVUserDefaultsDidChangeNotification, nullptr,
            [](const platform::Notification&) { unitsGeneration.fetch_add(1); });
    return unitsGeneration.load();
}

unsigned unitSetting(const char* key) {
    return unsigned(platform::UserDefaults::standardUserDefaults().integerForKey(key));
}
unsigned temperatureUnit() { return unitSetting("temperature"); }
unsigned precipitationUnit() { return unitSetting("precipitation"); }
int windUnit() { return int(unitSetting("wind")); }

// A value the record never got reads as missing.
double valueOf(const std::optional<double>& value) { return value.value_or(kWeatherMissingValue); }

// The base bundle's "Localizable" table in the current language (English when the bundle
// lacks it), loaded once per language.
QString localized(const QString& key) {
    // Held during loading too, so two threads asking for a new language do not both load its
    // table.
    static std::mutex mutex;
    static std::map<QString, platform::Localization> tables;
    const QString name = QLocale().name();
    // "de_DE" gives "de". A name without an underscore, such as "C", stays whole, because left()
    // returns the entire string for the -1 that indexOf() gives.
    const QString language = name.left(name.indexOf(u'_'));
    std::lock_guard lock(mutex);
    auto it = tables.find(language);
    if (it == tables.end()) {
        platform::Localization table;
        if (const auto bundle = model::OmbreloBase::bundleDirectory()) {
            table = platform::Localization::loadTable(*bundle, "Localizable", language);
            // An empty table means that the bundle has nothing for this language, so the default
            // table takes its place.
            if (table.count() == 0) table = platform::Localization::loadTable(*bundle);
        }
        // Stored under the requested language even when it is the default table or, without a
        // bundle, an empty one, so the lookup on disk is not repeated.
        it = tables.emplace(language, std::move(table)).first;
    }
    return it->second.localizedString(key, QString());
}

QString temperature(const std::optional<double>& celsius) {
    return PluviMapping::formattedTempString(valueOf(celsius), temperatureUnit());
}
QString precipitation(const std::optional<double>& mm) {
    return PluviMapping::formattedPrecipitationString(valueOf(mm), precipitationUnit());
}
QString percent(const std::optional<double>& value) {
    // Rounded to a whole number: 72.4 gives "72%".
    return QString::asprintf("%1.0f%%", double(float(valueOf(value))));
}
// Takes knots, converts them to the chosen wind unit and rounds to a whole number. The unit's name
// is not part of the text.
QString windSpeed(const std::optional<double>& knots) {
    return QString::asprintf("%1.0f",
                             PluviMapping::mapKnotsToUnit(windUnit(), float(valueOf(knots))));
}

// Fills `cache` on first use.
template <class Compute>
QString cached(std::optional<QString>& cache, Compute compute) {
    // The optional tells "not computed yet" from a computed empty string, so an empty result is
    // cached as well. Callers get a copy, which a later reset does not touch.
    if (!cache) cache = compute();
    return *cache;
}

// Keeps fractions of a second: 1500 ms becomes 1.5.
double secondsSince1970(const QDateTime& date) { return double(date.toMSecsSinceEpoch()) / 1000.0; }

// The shared part of the dictionaries: the two dates and the listed values that are set.
template <class Record, size_t N>
QVariantMap dictionary(const Record& record, const std::array<const char*, N>& keys) {
    QVariantMap dict;
    if (record.date.isValid()) dict.insert("date", secondsSince1970(record.date));
    if (record.insertDtg.isValid()) dict.insert("insertDtg", secondsSince1970(record.insertDtg));
    // The keys decide what is exported and Record::fields() finds the member for each. A key
    // without a field of that name is skipped silently, so a name changed in one list must be
    // changed in the other.
    for (const char* key : keys) {
        for (const auto& field : Record::fields()) {
            if (std::string_view(field.name) != key) continue;
            // Tests whether a value is present, not whether it is nonzero: 0 is exported, an unset
            // value leaves no entry.
            if (const auto& value = record.*field.member) dict.insert(key, *value);
        }
    }
    if (record.uid) dict.insert("uid", qint64(*record.uid));
    return dict;
}

// Always in UTC, which is why the offset can be fixed text: 14:00 at two hours ahead of UTC prints
// as "12:00:00 +0000". An invalid date prints as "(null)".
QString dateDescription(const QDateTime& date) {
    if (!date.isValid()) return QStringLiteral("(null)");
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

}  // namespace

// Must run before a getter reads a cached string that depends on units. Settings changes only
// raise the global count, and each record catches up when it is next asked: one last used at count
// 3 clears its strings once when it finds 5, then keeps the new ones until the count moves again.
void WSRecord::dropStaleCache() {
    const uint64_t generation = currentUnitsGeneration();
    if (unitsGeneration_ == generation) return;
    // Noted before the reset, so the next getter finds equal counts and can use what this one
    // caches.
    unitsGeneration_ = generation;
    resetCache();
}

// ---- WSObs

const std::array<WSField<WSObs>, 11>& WSObs::fields() {
    // Pairs each name with a pointer to its member, so code can go through the values by name.
    // Built once and shared by all records of the type.
    static const std::array<WSField<WSObs>, 11> list = {{{"tt", &WSObs::tt},
                                                         {"td", &WSObs::td},
                                                         {"ff", &WSObs::ff},
                                                         {"dd", &WSObs::dd},
                                                         {"ppp", &WSObs::ppp},
                                                         {"ffg", &WSObs::ffg},
                                                         {"rrr", &WSObs::rrr},
                                                         {"rrrh", &WSObs::rrrh},
                                                         {"symbol", &WSObs::symbol},
                                                         {"n", &WSObs::n},
                                                         {"ww", &WSObs::ww}}};
    return list;
}

QString WSObs::formattedTt() {
    dropStaleCache();
    // The lambda runs only when the cache is empty, so the unit setting is not read again for text
    // already made.
    return cached(formattedTt_, [&] { return temperature(tt); });
}

QString WSObs::formattedRrr() {
    dropStaleCache();
    return cached(formattedRrr_, [&] { return precipitation(rrr); });
}

QString WSObs::formattedSimpleWindSpeed() {
    dropStaleCache();
    return cached(formattedSimpleWindSpeed_, [&] { return windSpeed(ff); });
}

// Each cached string needs its line here; one left out would go on showing the old unit after a
// settings change.
void WSObs::resetCache() {
    formattedTt_.reset();
    formattedRrr_.reset();
    formattedSimpleWindSpeed_.reset();
    daylightSet_ = false;
}

// Lists all 11 fields, so an observation exports every value it has, besides its dates and uid.
QVariantMap WSObs::asDict() const {
    static constexpr std::array<const char*, 11> keys = {"dd",     "ff", "ffg", "n",   "ww",  "rrr",
                                                         "symbol", "tt", "td",  "ppp", "rrrh"};
    return dictionary(*this, keys);
}

// ---- WSDay

const std::array<WSField<WSDay>, 21>& WSDay::fields() {
    // The 21 values of a day. Adding one here does not export it: asDict() has its own list of
    // keys.
    static const std::array<WSField<WSDay>, 21> list = {
        {{"tx", &WSDay::tx},         {"tn", &WSDay::tn},
         {"ww", &WSDay::ww},         {"ww_n", &WSDay::ww_n},
         {"n", &WSDay::n},           {"n_n", &WSDay::n_n},
         {"symbol", &WSDay::symbol}, {"symbol_n", &WSDay::symbol_n},
         {"dd", &WSDay::dd},         {"dd_n", &WSDay::dd_n},
         {"ff", &WSDay::ff},         {"ffg", &WSDay::ffg},
         {"ffg_n", &WSDay::ffg_n},   {"ff_n", &WSDay::ff_n},
         {"sun", &WSDay::sun},       {"rrr", &WSDay::rrr},
         {"rrr_n", &WSDay::rrr_n},   {"prrr", &WSDay::prrr},
         {"prrr_n", &WSDay::prrr_n}, {"uvi", &WSDay::uvi},
         {"uvic", &WSDay::uvic}}};
    return list;
}

QString WSDay::formattedTx() {
    dropStaleCache();
    return cached(formattedTx_, [&] { return temperature(tx); });
}

QString WSDay::formattedTn() {
    dropStaleCache();
    return cached(formattedTn_, [&] { return temperature(tn); });
}

QString WSDay::formattedPrrr() {
    dropStaleCache();
    // A percentage does not depend on a unit, but it shares the record's cache and is dropped and
    // rebuilt with the rest.
    return cached(formattedPrrr_, [&] { return percent(prrr); });
}

QString WSDay::formattedRrr() {
    dropStaleCache();
    return cached(formattedRrr_, [&] { return precipitation(rrr); });
}

QString WSDay::formattedSun() {
    dropStaleCache();
    return cached(formattedSun_, [&] {
        // The translated label becomes part of the cached string, so the table is consulted only
        // when the text is rebuilt.
        return PluviMapping::formattedHoursString(valueOf(sun), localized(QStringLiteral("h")));
    });
}

QString WSDay::formattedSimpleWindSpeed() {
    dropStaleCache();
    return cached(formattedSimpleWindSpeed_, [&] { return windSpeed(ff); });
}

QString WSDay::formattedSimpleWindMaxSpeed() {
    dropStaleCache();
    // Same conversion as the simple wind speed, but from ffg instead of ff.
    return cached(formattedSimpleWindMaxSpeed_, [&] { return windSpeed(ffg); });
}

// Built anew on each call with the label looked up under "hours" instead of "h". It touches no
// cache, which lets it be const.
QString WSDay::formattedSunAccessible() const {
    return PluviMapping::formattedHoursString(valueOf(sun), localized(QStringLiteral("hours")));
}

// Judged by the UTC date: Saturday 00:30 at two hours ahead of UTC is Friday 22:30 in UTC and so
// no weekend. The answer is kept until resetCache(), so changing the date after the first call
// does not change it by itself.
bool WSDay::isWeekend() {
    if (!weekendSet_) {
        // Qt counts Monday as 1 to Sunday as 7, so the 0 used for an invalid date matches neither
        // weekend day.
        const int weekday = date.isValid() ? date.toUTC().date().dayOfWeek() : 0;
        isWeekend_ = weekday == Qt::Saturday || weekday == Qt::Sunday;
        weekendSet_ = true;
    }
    return isWeekend_;
}

void WSDay::resetCache() {
    formattedTx_.reset();
    formattedTn_.reset();
    formattedPrrr_.reset();
    formattedRrr_.reset();
    formattedSun_.reset();
    formattedSimpleWindSpeed_.reset();
    formattedSimpleWindMaxSpeed_.reset();
    // Makes isWeekend() read the date again. It does not depend on units, but is recomputed with
    // everything else.
    weekendSet_ = false;
}

// Exports 18 of the 21 fields: sun, uvi and uvic are left out even when they are set.
QVariantMap WSDay::asDict() const {
    static constexpr std::array<const char*, 18> keys = {
        "dd",   "dd_n", "ff",     "ff_n", "ffg",   "ffg_n",  "n",        "n_n", "ww",
        "ww_n", "prrr", "prrr_n", "rrr",  "rrr_n", "symbol", "symbol_n", "tn",  "tx"};
    return dictionary(*this, keys);
}

// ---- WSHour

const std::array<WSField<WSHour>, 13>& WSHour::fields() {
    // Unlike a day, an hour has single values without "_n" counterparts, and an interval.
    static const std::array<WSField<WSHour>, 13> list = {{{"tt", &WSHour::tt},
                                                          {"td", &WSHour::td},
                                                          {"dd", &WSHour::dd},
                                                          {"ff", &WSHour::ff},
                                                          {"ffg", &WSHour::ffg},
                                                          {"prrr", &WSHour::prrr},
                                                          {"rrr", &WSHour::rrr},
                                                          {"ppp", &WSHour::ppp},
                                                          {"symbol", &WSHour::symbol},
                                                          {"ww", &WSHour::ww},
                                                          {"n", &WSHour::n},
                                                          {"interval", &WSHour::interval},
                                                          {"sun", &WSHour::sun}}};
    return list;
}

QString WSHour::formattedTt() {
    dropStaleCache();
    return cached(formattedTt_, [&] { return temperature(tt); });
}

QString WSHour::formattedPrrr() {
    dropStaleCache();
    return cached(formattedPrrr_, [&] { return percent(prrr); });
}

QString WSHour::formattedRrr() {
    dropStaleCache();
    return cached(formattedRrr_, [&] { return precipitation(rrr); });
}

QString WSHour::formattedSun() {
    dropStaleCache();
    return cached(formattedSun_, [&] {
        // Sunshine of an hour is shown in minutes, where the day's text uses hours.
        return PluviMapping::formattedMinString(valueOf(sun), localized(QStringLiteral("min")));
    });
}

QString WSHour::formattedSimpleWindSpeed() {
    dropStaleCache();
    return cached(formattedSimpleWindSpeed_, [&] { return windSpeed(ff); });
}

QString WSHour::formattedSunAccessible() const {
    return PluviMapping::formattedHoursString(valueOf(sun), localized(QStringLiteral("minutes")));
}

// Clears the five strings cached by the getters above; an hour keeps no weekend or daylight flag
// to reset.
void WSHour::resetCache() {
    formattedTt_.reset();
    formattedPrrr_.reset();
    formattedRrr_.reset();
    formattedSun_.reset();
    formattedSimpleWindSpeed_.reset();
}

// ---- WSRange

const std::array<WSField<WSRange>, 10>& WSRange::fields() {
    // The fields of an hour without td, ffg and ppp.
    static const std::array<WSField<WSRange>, 10> list = {{{"tt", &WSRange::tt},
                                                           {"dd", &WSRange::dd},
                                                           {"ff", &WSRange::ff},
                                                           {"prrr", &WSRange::prrr},
                                                           {"rrr", &WSRange::rrr},
                                                           {"symbol", &WSRange::symbol},
                                                           {"sun", &WSRange::sun},
                                                           {"ww", &WSRange::ww},
                                                           {"n", &WSRange::n},
                                                           {"interval", &WSRange::interval}}};
    return list;
}

// The record's date, a space, then its insertDtg; with neither set the text is "(null) (null)".
QString WSRange::description() const {
    return dateDescription(date) + u' ' + dateDescription(insertDtg);
}

}  // namespace services
