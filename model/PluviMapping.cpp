/*
 * Converts weather values between units, turns them into localized text and derives others from
 * them, such as wind chill, humidity and sunshine. The formatters for measured values take
 * Celsius, knots, hPa, millimetres or metres, answer "-" for a missing value, then convert, round
 * and add a unit label. Labels come from string tables cached per language, and weather texts from
 * one prepared statement on PluviDB's connection; these caches are shared by the whole process,
 * each behind its own mutex. Sunshine is astronomical daylight within a range, scaled down by
 * cloud cover.
 */
#include "model/PluviMapping.h"

#include <sqlite3.h>

#include <QLocale>
#include <QStringList>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include "model/LocationResult.h"
#include "model/NamedTimeZone.h"
#include "model/OmbreloBase.h"
#include "model/PluviDB.h"
#include "model/SunCalculations.h"
#include "platform/Localization.h"

namespace model {

namespace {

// The language of the current locale ("de" of "de_CH").
QString mappingLanguage() {
    const QString name = QLocale().name();
    // A name without an underscore is used whole.
    const qsizetype cut = name.indexOf(u'_');
    return cut < 0 ? name : name.left(cut);
}

// The "Localizable" table of the base resource bundle for one language, loaded once; a
// language the bundle lacks reads the English table.
const platform::Localization& unitStrings(const QString& language) {
    static std::mutex mutex;
    static std::map<QString, platform::Localization> tables;
    // Held during loading too, so two callers asking for a new language do not both read its
    // table.
    std::lock_guard lock(mutex);
    auto it = tables.find(language);
    if (it != tables.end()) return it->second;
    platform::Localization table;
    if (const auto bundle = OmbreloBase::bundleDirectory()) {
        table = platform::Localization::loadTable(*bundle, "Localizable", language);
        if (table.count() == 0 && language != QLatin1String("en"))
            table = platform::Localization::loadTable(*bundle, "Localizable", "en");
    }
    // Map entries stay in place when others are added, so the reference remains valid after the
    // lock is released. An empty table is stored as well: the files are not tried again for that
    // language.
    return tables.emplace(language, std::move(table)).first->second;
}

QString localizedUnit(const QString& key) {
    return unitStrings(mappingLanguage()).localizedString(key);
}

// "N" stands at both ends, so index 16, a full turn, reads as north like index 0.
constexpr std::array<const char*, 17> kSectorKeys = {"N",  "NNE", "NE", "ENE", "E",  "ESE",
                                                     "SE", "SSE", "S",  "SSW", "SW", "WSW",
                                                     "W",  "WNW", "NW", "NNW", "N"};

// The 17 sector names in one language, built once per language.
const QStringList& sectorNames(const QString& language) {
    static std::mutex mutex;
    static std::map<QString, QStringList> lists;
    std::lock_guard lock(mutex);
    auto it = lists.find(language);
    if (it != lists.end()) return it->second;
    // unitStrings takes its own mutex while this one is held. It must not call back into
    // sectorNames, or the two could block each other.
    const platform::Localization& table = unitStrings(language);
    QStringList names;
    for (const char* key : kSectorKeys) names << table.localizedString(QString::fromLatin1(key));
    return lists.emplace(language, std::move(names)).first->second;
}

// What the platform's number formatter makes of a value: at most `maxFraction` and at least
// `minFraction` fraction digits, the locale's decimal separator, no grouping.
struct NumberFormat {
    int minFraction = 0;
    int maxFraction = 0;
    QString prefix, suffix;
};

QString formatNumber(double value, const NumberFormat& format) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Rounds to the most digits allowed; the zeros beyond minFraction are cut afterwards. With 1
    // to 2 digits, 0.5 goes from "0.50" to "0.5" and 2 from "2.00" to "2.0"; with 0 to 1 digits,
    // 1013 goes from "1013.0" to "1013".
    QString text = locale.toString(value, 'f', format.maxFraction);
    if (format.maxFraction > format.minFraction) {
        const QString point = locale.decimalPoint();
        const qsizetype dot = text.indexOf(point);
        if (dot >= 0) {
            // The locale's own zero is compared, by its length in UTF-16 units, because some
            // scripts need two units for one digit.
            const QString zero = locale.zeroDigit();
            qsizetype keep = text.size();
            const qsizetype minimumEnd = dot + point.size() + format.minFraction;
            while (keep > minimumEnd && text.mid(keep - zero.size(), zero.size()) == zero)
                keep -= zero.size();
            if (keep == dot + point.size()) keep = dot;  // no fraction digits left
            text.truncate(keep);
        }
    }
    return format.prefix + text + format.suffix;
}

// The integer part as the platform's intValue reads it; NaN and infinities count as missing.
bool integerPartBelowZero(double value) { return !std::isfinite(value) || std::trunc(value) < 0; }

// The upper limits are inclusive and meant for fractions too: 3 knots is force 1, 3.2 knots
// already force 2, and anything above 63 is force 12.
double beaufort(double knots) {
    if (knots < 0) return kMissingValue;
    if (knots < 1) return 0;
    if (knots <= 3) return 1;
    if (knots <= 6) return 2;
    if (knots <= 10) return 3;
    if (knots <= 15) return 4;
    if (knots <= 21) return 5;
    if (knots <= 27) return 6;
    if (knots <= 33) return 7;
    if (knots <= 40) return 8;
    if (knots <= 47) return 9;
    if (knots <= 55) return 10;
    if (knots <= 63) return 11;
    if (knots > 63) return 12;
    return kMissingValue;  // not a number
}

// Seconds since the epoch, milliseconds kept as a fraction, so dates given in different time zones
// can be subtracted from each other.
double seconds(const QDateTime& date) { return double(date.toMSecsSinceEpoch()) / 1000.0; }

// The weather-text statement, prepared once on the local database's connection and kept
// until finalizeStatements; the mutex also keeps two callers from sharing it at once.
struct WeatherTextStatement {
    std::mutex mutex;
    sqlite3* connection = nullptr;
    sqlite3_stmt* statement = nullptr;

    // The caller holds the mutex. Calling it with nothing prepared is harmless, as SQLite ignores
    // a null statement.
    void finalize() {
        sqlite3_finalize(statement);
        statement = nullptr;
        connection = nullptr;
    }
};

WeatherTextStatement& weatherTextStatement() {
    static WeatherTextStatement shared;
    return shared;
}

}  // namespace

// The float parameter cuts the angle to about seven significant digits before the arithmetic goes
// on in double.
double DegreesToRadians(float degrees) { return double(degrees) * kPi / 180; }
double RadiansToDegrees(float radians) { return double(radians) * 180 / kPi; }

// ---- conversions

double PluviMapping::mapTemperature(double value, unsigned unitIn, unsigned unitOut) {
    // Every conversion goes through Celsius, and a unit code other than Fahrenheit or Kelvin
    // counts as Celsius. 50 °F to Kelvin is first 10 °C, then 283.15. The missing marker is passed
    // on untouched, since arithmetic would turn it into an ordinary-looking number.
    if (value == kMissingValue) return kMissingValue;
    double celsius = value;
    if (unitIn == Fahrenheit)
        celsius = fahrenheitToCelsius(value);
    else if (unitIn == Kelvin)
        celsius = kelvinToCelsius(value);
    if (unitOut == Fahrenheit) return celsiusToFahrenheit(celsius);
    if (unitOut == Kelvin) return celsiusToKelvin(celsius);
    return celsius;
}

double PluviMapping::celsiusToFahrenheit(double v) {
    return v == kMissingValue ? v : v * 9 / 5 + 32;
}
double PluviMapping::fahrenheitToCelsius(double v) {
    return v == kMissingValue ? v : (v - 32) * 5 / 9;
}
double PluviMapping::celsiusToKelvin(double v) { return v == kMissingValue ? v : v + 273.15; }
double PluviMapping::kelvinToCelsius(double v) { return v == kMissingValue ? v : v - 273.15; }

// 10 knots become 18.52 km/h or force 3. Knots and unknown unit codes fall to the default and keep
// the number, which fits the "kn" label windUnitForUnit gives them.
double PluviMapping::mapKnotsToUnit(int unit, double speed) {
    if (speed == kMissingValue) return kMissingValue;
    switch (unit) {
        case Beaufort:
            return beaufort(speed);
        case KilometresPerHour:
            return speed * 1.852;
        case MetresPerSecond:
            return speed * 0.52;  // the app's factor, not 0.5144
        case MilesPerHour:
            return speed * 1.15077945;
        default:
            return speed;
    }
}

// There is no test for the missing marker here, so callers sort it out first, as
// formattedPressureString does. 1013.25 hPa gives about 29.92 inHg or 760 Torr.
double PluviMapping::mapHpaToUnit(unsigned unit, double pressure) {
    if (unit == InchesOfMercury) return hPaToInHg(pressure);
    if (unit == Torr) return hPaToTorr(pressure);
    return pressure;
}
double PluviMapping::hPaToInHg(double hPa) { return hPa / 33.86389; }
double PluviMapping::hPaToTorr(double hPa) { return hPa * 0.75006168270417; }

// Like the pressure conversion, this expects a real amount: a missing marker would be scaled along
// with the rest.
double PluviMapping::mapMMToUnit(unsigned unit, double mm) {
    return unit == Imperial ? mmToInch(mm) : mm;
}
double PluviMapping::mmToInch(double mm) { return mm * 0.0393700787402; }

double PluviMapping::mapMetersToUnit(unsigned unit, double m) {
    return unit == Imperial ? metersToFeet(m) : m;
}
double PluviMapping::metersToFeet(double m) { return m * 3.28083989501312; }
double PluviMapping::kmToMiles(double km) { return km / 1.609344; }

double PluviMapping::radians(double degrees) {
    // Into (0, 360] as repeated subtraction of 360 would, but in one step: the loop never
    // ends for infinity and crawls for huge values.
    if (degrees > 360) {
        // 725 becomes 5, while 720 leaves 0 and is put back to 360. Infinity gives NaN. Values up
        // to 360, negative ones included, skip this step unchanged.
        degrees = std::fmod(degrees, 360);
        if (degrees == 0) degrees = 360;
    }
    return degrees * kPi / 180;
}

// ---- labels

QString PluviMapping::tempUnitForUnit(unsigned unit) {
    // The label is also its key in the "Localizable" table, so a change of the text here needs the
    // same change there.
    if (unit == Fahrenheit) return localizedUnit(QStringLiteral("°F"));
    if (unit == Kelvin) return localizedUnit(QStringLiteral("K"));
    return localizedUnit(QStringLiteral("°C"));
}

QString PluviMapping::accessibleTempUnitForUnit(unsigned unit) {
    if (unit == Kelvin) return localizedUnit(QStringLiteral("Kelvin"));
    if (unit == Fahrenheit) return localizedUnit(QStringLiteral("degrees Fahrenheit"));
    return localizedUnit(QStringLiteral("degrees Celsius"));
}

QString PluviMapping::windUnitForUnit(int unit) {
    switch (unit) {
        case Beaufort:
            return localizedUnit(QStringLiteral("Bft"));
        case Knots:
            return localizedUnit(QStringLiteral("kn"));
        case KilometresPerHour:
            return localizedUnit(QStringLiteral("km/h"));
        case MetresPerSecond:
            return localizedUnit(QStringLiteral("m/s"));
        case MilesPerHour:
            return localizedUnit(QStringLiteral("mph"));
        default:
            return QStringLiteral("kn");
    }
}

QString PluviMapping::pressureUnitForUnit(unsigned unit) {
    switch (unit) {
        case Hectopascal:
            return localizedUnit(QStringLiteral("hPa"));
        case InchesOfMercury:
            return localizedUnit(QStringLiteral("inHg"));
        case Torr:
            return localizedUnit(QStringLiteral("Torr"));
        default:
            // An unknown code is labelled hPa because mapHpaToUnit leaves its number in hPa.
            return QStringLiteral("hPa");
    }
}

QString PluviMapping::precipitationUnitForUnit(unsigned unit) {
    return localizedUnit(unit == Imperial ? QStringLiteral("in") : QStringLiteral("mm"));
}

QString PluviMapping::altitudeUnitForUnit(unsigned unit) {
    return localizedUnit(unit == Imperial ? QStringLiteral("ft") : QStringLiteral("m"));
}

// ---- formatting

QString PluviMapping::formattedTempString(double celsius, unsigned unitOut) {
    // Far past any weather, a value is a feed's garbage (and past 2^63 its cast would be
    // undefined): no text.
    constexpr double kMaxCelsius = 1.0e6;
    // Written as a negated comparison so that NaN, which fails every comparison, is caught
    // together with the huge values.
    if (!(std::abs(celsius) <= kMaxCelsius) || std::trunc(celsius) == kMissingValue)
        return QStringLiteral("-");
    // Rounded only after the conversion: 20.4 °C is 68.72 °F and shows as 69, where rounding first
    // would give 68.
    const double value = std::round(mapTemperature(celsius, Celsius, unitOut));
    // The integer cast also drops the sign of a negative zero, so -0.4 shows as 0 and not -0.
    return QString::number(qint64(value)) + tempUnitForUnit(unitOut);
}

QString PluviMapping::formattedWindString(double knots, int unitOut) {
    if (integerPartBelowZero(knots)) return QStringLiteral("-");
    return QString::asprintf("%0.0f ", mapKnotsToUnit(unitOut, knots)) + windUnitForUnit(unitOut);
}

QString PluviMapping::formattedPressureString(double hPa, unsigned unitOut) {
    if (integerPartBelowZero(hPa)) return QStringLiteral("-");
    NumberFormat format;
    // A tenth of an inch of mercury is more than 3 hPa, too coarse for pressure, hence the second
    // digit.
    format.maxFraction = unitOut == InchesOfMercury ? 2 : 1;
    format.suffix = pressureUnitForUnit(unitOut);
    return formatNumber(mapHpaToUnit(unitOut, hPa), format);
}

QString PluviMapping::formattedPrecipitationString(double mm, unsigned unitOut, bool hideUnit) {
    if (integerPartBelowZero(mm)) return QStringLiteral("-");
    NumberFormat format;
    // One digit always stays, so 2 mm reads "2.0" and not "2".
    format.minFraction = 1;
    if (!hideUnit) format.suffix = precipitationUnitForUnit(unitOut);
    if (unitOut == Imperial) {
        format.maxFraction = 2;
    } else {
        // 0.04 mm would round to "0.0" and look dry, so it is shown as "<0.1". Amounts up to 0.001
        // mm still print as zero.
        if (mm > 0.001 && mm < 0.1) {
            format.prefix = QStringLiteral("<");
            mm = 0.1;
        }
        format.maxFraction = 1;
    }
    return formatNumber(mapMMToUnit(unitOut, mm), format);
}

QString PluviMapping::formattedPrecipitationString(double mm, unsigned unitOut) {
    return formattedPrecipitationString(mm, unitOut, false);
}

QString PluviMapping::formattedAltitudeString(double metres, unsigned unitOut, bool hideUnit) {
    // Missing like every other value (places below sea level keep their negative heights).
    if (!std::isfinite(metres) || std::trunc(metres) == kMissingValue) return QStringLiteral("-");
    QString text = QString::asprintf("%0.0f", mapMetersToUnit(unitOut, metres));
    if (!hideUnit) text += u' ' + altitudeUnitForUnit(unitOut);
    return text;
}

QString PluviMapping::formattedHoursString(double hours, const QString& unit) {
    // The suffix is the caller's on every call (a formatter kept from the first call would
    // keep its first suffix for ever).
    NumberFormat format;
    // 2 hours print as "2" and 2.5 with one digit after the locale's separator.
    format.maxFraction = 1;
    format.suffix = unit;
    return formatNumber(hours, format);
}

QString PluviMapping::formattedMinString(double minutes, const QString& unit) {
    // Going through float can tip a value next to a half: 1.4999999999 becomes 1.5 and prints as
    // "2".
    return QString::asprintf("%0.0f", double(float(minutes))) + unit;
}

// ---- wind direction

int PluviMapping::mapWindToSector(int direction, int speed) {
    // Tested before the speed, so a variable wind stays variable even when its speed is 0.
    if (direction == 990) return kSectorVariable;
    if (speed == 0) return kSectorCalm;
    // Every direction, negative ones too, lands on one of the 16 sectors.
    const long sector = std::lround(direction / 22.5);
    // Sectors are centred on their directions: 350 / 22.5 rounds to 16 and wraps to 0, north. The
    // added 16 is for negative remainders: -90 gives -4, then 12, west.
    return int(((sector % 16) + 16) % 16);
}

QString PluviMapping::windStringForSector(int sector) {
    // Index 16 is accepted too and finds the second "N".
    if (sector >= 0 && sector <= 16) return sectorNames(mappingLanguage()).at(sector);
    if (sector == kSectorVariable) return localizedUnit(QStringLiteral("Rot."));
    return localizedUnit(QStringLiteral("-"));
}

// ---- weather physics

double PluviMapping::windchill(double temperature, double windspeed) {
    // The formula wants the wind in km/h, though the limit of 4 is in knots. At 0 °C and 10 knots
    // the result is about -5 °C. Near calm the formula would come out warmer than the air itself,
    // so there the temperature is returned as it is.
    if (windspeed > 4 && temperature <= 10) {
        const double v = std::pow(mapKnotsToUnit(KilometresPerHour, windspeed), 0.16);
        return 13.12 + 0.6215 * temperature - 11.37 * v + 0.3965 * temperature * v;
    }
    return temperature;
}

double PluviMapping::comfortTempWithTemperature(double temperature, double windspeed,
                                                double dewpoint) {
    if (temperature == kMissingValue || windspeed == kMissingValue || dewpoint == kMissingValue)
        return kMissingValue;
    const double chill = windchill(temperature, windspeed);
    // Leaving here keeps frost values independent of the dew point, which may then lie below the
    // range e_vap accepts.
    if (temperature < 0) return chill;
    const double e = e_vap(dewpoint, false);
    // A dew point outside the formula's range has no vapour pressure: the humidex would
    // come out thousands of degrees off.
    if (e == kMissingValue) return kMissingValue;
    const double humidex = temperature + (e - 10) * 5 / 9;
    // The weight moves from chill to humidex with warmth: at 0 °C only the chill counts, at 15
    // half of each, at 30 only the humidex. At 15 °C with no wind and a dew point of 10 °C,
    // humidex is about 16.25 and the result about 15.6.
    if (temperature < 31) return humidex * (temperature / 30) + chill * ((30 - temperature) / 30);
    return humidex;
}

// Saturation vapour pressure in hPa by a Magnus-type formula, over ice or over water; both give
// 6.11 at 0 °C. The limits also keep the divisors well away from zero. Callers must check for
// kMissingValue before calculating with the result.
double PluviMapping::e_vap(double t, bool ice) {
    if (t < -9998) return kMissingValue;
    if (ice) {
        if (t < -65 || t > 0.01) return kMissingValue;
        return 6.11 * std::exp(22.46 * t / (272.62 + t));
    }
    if (t < -45 || t > 100) return kMissingValue;
    if (t > 60) return 6.11 * std::pow(10, 7.48 * t / (237 + t));
    return 6.11 * std::exp(17.62 * t / (243.12 + t));
}

int PluviMapping::relHumForTemperature(double temperature, double dewPoint) {
    // The dew point picks the formula for both pressures, because their ratio makes sense only if
    // both refer to the same surface. With ice chosen, a temperature above 0.01 °C therefore gives
    // a missing humidity.
    const bool ice = dewPoint < -45;
    const double ed = e_vap(dewPoint, ice);
    const double et = e_vap(temperature, ice);
    if (ed < -9998 || et < -9998) return int(kMissingValue);
    const double rh = ed / et * 100;
    if (rh > 100) return 100;
    // Cut, not rounded: 20 °C with a dew point of 10 °C is about 52.6 percent and gives 52.
    return int(rh);
}

QString PluviMapping::stringForUVIndex(double index) {
    if (!std::isfinite(index)) return QStringLiteral("-");
    // The fraction is cut before grading, so 2.9 is still "Low". Whole values from 0 to 15 have a
    // grade, with "Extreme" starting at 10.
    const double value = std::trunc(index);
    if (value < 0 || value > 15) return QStringLiteral("-");
    const int i = int(value);
    if (i <= 2) return localizedUnit(QStringLiteral("Low"));
    if (i <= 5) return localizedUnit(QStringLiteral("Medium"));
    if (i <= 7) return localizedUnit(QStringLiteral("High"));
    if (i <= 9) return localizedUnit(QStringLiteral("Very high"));
    return localizedUnit(QStringLiteral("Extreme"));
}

// ---- other

double PluviMapping::linearInterpolationForDate(const QDateTime& date, double y1, double y2,
                                                const QDateTime& t1, const QDateTime& t2) {
    // With 10 at 12:00 and 16 at 18:00, 14:00 gives 12. The two times must differ, as their
    // distance is the divisor; a date outside them is extrapolated.
    return y1 + (y2 - y1) * (seconds(date) - seconds(t1)) / (seconds(t2) - seconds(t1));
}

double PluviMapping::distanceFromPoint(const std::optional<LocationCoordinate2D>& from,
                                       const std::optional<LocationCoordinate2D>& to) {
    // The location record's law of cosines, single-precision angles and all.
    const LocationCoordinate2D origin = from.value_or(LocationCoordinate2D{});
    // A missing starting point has already become the default coordinate, while a missing target
    // is passed on for LocationResult to deal with.
    LocationResult place;
    place.setLatitude(origin.latitude);
    place.setLongitude(origin.longitude);
    return place.distance(to);
}

std::optional<QString> PluviMapping::capitalizeFirst(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text.left(1).toUpper() + text.mid(1);
}

// ---- sunshine

double detail::SunshineSeconds(double start, double end, double riseA, double setA, double riseB,
                               double setB) {
    const double length = end - start;
    // All times are epoch seconds; the A pair belongs to the local day of the start, the B pair to
    // that of the end. A start after the end day's sunset has no daylight ahead of it.
    if (start > setB) return 0;
    if (riseA == riseB && setA == setB) {
        // One local day.
        if (setA < riseA) riseA -= 86400;
        // Starts from the whole length and takes off the dark ends: 6:00 to 12:00 with sunrise at
        // 8:00 is 6 - 2 = 4 hours. A range wholly before sunrise comes out negative and becomes 0.
        double s = length;
        if (riseA > start) s -= riseA - start;
        if (setA < end) s -= end - setA;
        return s < 0 ? 0 : s;
    }
    // Two local days: the terms add up to the daylight of both days inside the range.
    double s = 0;
    // Traced in hours from the first midnight: 18 to 34, first sunset 20, second sunrise 30, gives
    // 4 hours after sunrise plus 2 before sunset, 6 in all. When the start lies before the first
    // sunrise, this negative term cancels the darkness that setA - start would count as light.
    if (riseA > start) s = start - riseA;
    if (riseB < end) s += end - riseB;
    if (setA > start)
        s += setA - start;
    else if (setB > start && setB < end)
        s -= end - setB;
    return s;
}

double detail::AstronomicSuntime(const HVTimeRange& range, double longitude, double latitude,
                                 const QTimeZone& zone) {
    const QDateTime& startDate = range.startDtg();
    const QDateTime& endDate = range.endDtg();
    if (!startDate.isValid() || !endDate.isValid()) return 0;
    const double start = seconds(startDate), end = seconds(endDate);
    const double length = end - start;
    // SunshineSeconds knows the sun times of two days only, so a longer range could hold a day it
    // never sees. Thrown outside the try block, so the handlers below cannot turn it into a
    // result.
    if (length > 86400) throw IntervalTooLongException(range);
    if (length < 0) return 0;
    try {
        const double riseA = seconds(SunCalculations().sunTimesforDate(
            startDate, longitude, latitude, SunCalculations::Sunrise, zone));
        const double setA = seconds(SunCalculations().sunTimesforDate(
            startDate, longitude, latitude, SunCalculations::Sunset, zone));
        const double riseB = seconds(SunCalculations().sunTimesforDate(
            endDate, longitude, latitude, SunCalculations::Sunrise, zone));
        const double setB = seconds(SunCalculations().sunTimesforDate(
            endDate, longitude, latitude, SunCalculations::Sunset, zone));
        return detail::SunshineSeconds(start, end, riseA, setA, riseB, setB);
    } catch (const NullPhenomenon& e) {
        // Without any sun the range is dark; any other reason for a missing sunrise or sunset
        // counts it as lit throughout.
        return e.reason() == "nosun" ? 0 : length;
    } catch (const std::exception&) {
        return length;
    }
}

double PluviMapping::cloudFactor(double n) {
    if (!(n > 1)) return 1;  // also a missing cover
    if (n >= 7) return 0;
    // Cover is counted in eighths: 4 leaves half of the sunshine and 6 a quarter.
    return 1 - n / 8;
}

double PluviMapping::astronomicSuntimeForRange(const HVTimeRange& range, const Location& location) {
    // Missing coordinates make the sun times fail, which counts as sunshine all through.
    return detail::AstronomicSuntime(range, location.longitude().value_or(NAN),
                                     location.latitude().value_or(NAN),
                                     TimeZoneNamed(location.timezone().value_or(QString())));
}

double PluviMapping::sunTimeForRange(const HVTimeRange& range, double n, const Location& location) {
    // Ten astronomical hours, 36000 seconds, under a cover of 4 give 18000. An
    // IntervalTooLongException passes through to the caller.
    return astronomicSuntimeForRange(range, location) * cloudFactor(n);
}

// ---- weather texts

int PluviMapping::mappingIdForLanguage(const QString& language, bool daylight) {
    static const std::pair<const char*, int> ids[] = {{"de", 2900}, {"en", 2910}, {"pl", 2920},
                                                      {"nl", 2930}, {"fr", 2940}, {"es", 2950},
                                                      {"sv", 2960}, {"it", 2970}, {"ru", 2986}};
    int id = 2910;
    for (const auto& [code, value] : ids)
        if (language == QLatin1String(code)) id = value;
    // The listed ids are even, so setting the lowest bit gives the night id next to the day id:
    // 2910 becomes 2911. An id added to the table must be even too.
    return daylight ? id : id | 1;
}

std::optional<QString> PluviMapping::stringForN(double n, double ww, const QString& language,
                                                bool daylight) {
    // Codes out of the integer range name no row.
    auto integer = [](double v) -> std::optional<int> {
        // Converting a double that does not fit an int is undefined, so the limit stays just below
        // the largest int. Fractions are cut.
        if (!std::isfinite(v) || std::abs(v) > 2e9) return std::nullopt;
        return int(v);
    };
    const auto cover = integer(n), weather = integer(ww);
    if (!cover || !weather) return std::nullopt;

    WeatherTextStatement& shared = weatherTextStatement();
    std::lock_guard lock(shared.mutex);
    sqlite3* db = PluviDB::sharedManager().dbConnection();
    if (!db) return std::nullopt;
    // PluviDB may have replaced its connection since the last call. It closes with
    // sqlite3_close_v2, which keeps the old connection alive until its statements are gone, so
    // finalizing one here is still valid.
    if (shared.statement && shared.connection != db) shared.finalize();
    if (!shared.statement) {
        if (sqlite3_prepare_v2(db,
                               "SELECT * from t_list_mapping where id_map =? and n = ? and ww = ? "
                               "limit 1",
                               -1, &shared.statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(shared.statement);
            shared.statement = nullptr;
            return std::nullopt;
        }
        shared.connection = db;
    }
    sqlite3_stmt* statement = shared.statement;
    sqlite3_bind_int(statement, 1, mappingIdForLanguage(language, daylight));
    sqlite3_bind_int(statement, 2, *cover);
    sqlite3_bind_int(statement, 3, *weather);
    std::optional<QString> text;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        // The text is the fourth column of "SELECT *", so this depends on the column order of
        // t_list_mapping. It is copied before the reset, which makes the pointer invalid. A NULL
        // text gives an empty string, a missing row gives nothing.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
        text = bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(statement, 3)) : QString();
    }
    // Without the reset, the statement would stay open on its row and keep its read lock on the
    // database.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return text;
}

std::optional<QString> PluviMapping::stringForN(double n, double ww, const QString& language,
                                                const QDateTime& date, const Location& cityObject) {
    // The day text is the fallback when a coordinate is missing, the date is invalid or the
    // calculation rejects its arguments.
    bool daylight = true;
    const auto longitude = cityObject.longitude(), latitude = cityObject.latitude();
    if (longitude && latitude && date.isValid()) {
        try {
            daylight = SunCalculations().isDayLightAtDate(
                date, *longitude, *latitude,
                TimeZoneNamed(cityObject.timezone().value_or(QString())));
        } catch (const std::invalid_argument&) {
        }
    }
    return stringForN(n, ww, language, daylight);
}

void PluviMapping::finalizeStatements() {
    WeatherTextStatement& shared = weatherTextStatement();
    // Waits for a lookup in progress; the next stringForN prepares the statement again.
    std::lock_guard lock(shared.mutex);
    shared.finalize();
}

}  // namespace model
