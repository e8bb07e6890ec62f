#pragma once
// Unit conversion and formatting of weather values, with localised unit labels, wind
// sectors, UV words, weather texts from the local database, a few weather-physics formulas
// and the sunshine in a time range.
//
// Values are stored in knots, degrees Celsius, hectopascal, millimetres and metres; -9999
// marks a missing value and passes through the conversions. The caller reads the integer
// unit setting ("temperature", "wind", "pressure", "precipitation", "altitude") and passes it.
// Labels come from the "Localizable" table of the base resource bundle in the language of
// the current locale (QLocale()); numbers use that locale's decimal separator and no digit
// grouping.
//
// The formatting operations and the weather texts are for the main thread; the conversions,
// the physics and the sunshine operations are safe on any thread.
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <numbers>
#include <optional>

#include "model/HVTimeRange.h"
#include "model/Location.h"
#include "platform/NamedException.h"

namespace model {

inline constexpr double kMissingValue = -9999;

inline constexpr char kIntervalTooLongException[] = "IntervalTooLongException";

// A sunshine range longer than a day; the range is its user information "range".
class IntervalTooLongException : public platform::NamedException {
public:
    explicit IntervalTooLongException(HVTimeRange range)
        : NamedException(kIntervalTooLongException, "intervals may only cover up to 24h"),
          range_(std::move(range)) {}
    const HVTimeRange& range() const { return range_; }

private:
    HVTimeRange range_;
};

inline constexpr double kPi = std::numbers::pi;

// Single-precision angle in, double out.
double DegreesToRadians(float degrees);
double RadiansToDegrees(float radians);

class PluviMapping {
public:
    enum TemperatureUnit : unsigned { Celsius = 0, Fahrenheit = 1, Kelvin = 2 };
    enum WindUnit : int {
        Beaufort = 0,
        Knots = 1,
        KilometresPerHour = 2,
        MetresPerSecond = 3,
        MilesPerHour = 4
    };
    enum PressureUnit : unsigned { Hectopascal = 0, InchesOfMercury = 1, Torr = 2 };
    enum LengthUnit : unsigned { Metric = 0, Imperial = 1 };  // mm/in, m/ft
    // Special wind sectors.
    static constexpr int kSectorVariable = -2;
    static constexpr int kSectorCalm = -1;

    // Conversions.
    static double mapTemperature(double value, unsigned unitIn, unsigned unitOut);
    static double celsiusToFahrenheit(double value);
    static double fahrenheitToCelsius(double value);
    static double celsiusToKelvin(double value);
    static double kelvinToCelsius(double value);
    // Unit 0 gives the Beaufort force; units outside 0 to 4 leave knots.
    static double mapKnotsToUnit(int unit, double speed);
    static double mapHpaToUnit(unsigned unit, double pressure);
    static double hPaToInHg(double hPa);
    static double hPaToTorr(double hPa);
    static double mapMMToUnit(unsigned unit, double mm);
    static double mmToInch(double mm);
    static double mapMetersToUnit(unsigned unit, double m);
    static double metersToFeet(double m);
    static double kmToMiles(double km);
    // Degrees above 360 are first brought into (0, 360].
    static double radians(double degrees);

    // Localised unit labels.
    static QString tempUnitForUnit(unsigned unit);
    static QString accessibleTempUnitForUnit(unsigned unit);
    static QString windUnitForUnit(int unit);
    static QString pressureUnitForUnit(unsigned unit);
    static QString precipitationUnitForUnit(unsigned unit);
    static QString altitudeUnitForUnit(unsigned unit);

    // Display texts; "-" for a missing value.
    static QString formattedTempString(double celsius, unsigned unitOut);
    static QString formattedWindString(double knots, int unitOut);
    static QString formattedPressureString(double hPa, unsigned unitOut);
    static QString formattedPrecipitationString(double mm, unsigned unitOut, bool hideUnit);
    static QString formattedPrecipitationString(double mm, unsigned unitOut);
    static QString formattedAltitudeString(double metres, unsigned unitOut, bool hideUnit);
    static QString formattedHoursString(double hours, const QString& unit);
    static QString formattedMinString(double minutes, const QString& unit);

    // Sector 0 to 15 (0 north, clockwise), kSectorVariable for direction 990, kSectorCalm
    // for speed 0.
    static int mapWindToSector(int direction, int speed);
    static QString windStringForSector(int sector);

    // Weather physics: Celsius, knots, hPa.
    static double windchill(double temperature, double windspeed);
    static double comfortTempWithTemperature(double temperature, double windspeed, double dewpoint);
    static double e_vap(double temperature, bool ice);
    static int relHumForTemperature(double temperature, double dewPoint);
    static QString stringForUVIndex(double index);

    // Great-circle distance in kilometres (sphere of 6371 km); a missing point counts as
    // latitude 0, longitude 0.
    static double distanceFromPoint(const std::optional<LocationCoordinate2D>& from,
                                    const std::optional<LocationCoordinate2D>& to);
    // y1 + (y2 - y1) (t - t1) / (t2 - t1), extrapolating outside the two time stamps.
    static double linearInterpolationForDate(const QDateTime& date, double y1, double y2,
                                             const QDateTime& t1, const QDateTime& t2);
    // Nothing for the empty text.
    static std::optional<QString> capitalizeFirst(const QString& text);

    // Seconds of the range during which the sun is up at the location (its coordinates, and
    // the zone its `timezone` names for the local days); IntervalTooLongException for a range
    // over 86400 s. A range without both dates, or ending before it starts, has no sunshine;
    // a location without coordinates counts as sunny all through.
    static double astronomicSuntimeForRange(const HVTimeRange& range, const Location& location);
    // The above times the cloud factor of `n` octas.
    static double sunTimeForRange(const HVTimeRange& range, double n, const Location& location);
    // 1 up to 1 octa, 0 from 7, else 1 - n / 8.
    static double cloudFactor(double n);

    // The weather text of the local database for cloud cover `n` (octas), present-weather
    // code `ww` and a language code ("de", "en", "pl", "nl", "fr", "es", "sv", "it", "ru";
    // others read English), by day or night; nothing when the database has none.
    static std::optional<QString> stringForN(double n, double ww, const QString& language,
                                             bool daylight);
    // The same, by day when the sun is up at `date` at the location (by day too when the
    // location has no coordinates).
    static std::optional<QString> stringForN(double n, double ww, const QString& language,
                                             const QDateTime& date, const Location& cityObject);
    // The mapping id of a language, night adding 1.
    static int mappingIdForLanguage(const QString& language, bool daylight);

    // Drops the prepared weather-text statement; the next text prepares it again.
    static void finalizeStatements();
};

namespace detail {
// The sunshine of the range at a place given by its coordinates and zone.
double AstronomicSuntime(const HVTimeRange& range, double longitude, double latitude,
                         const QTimeZone& zone);
// The sunshine seconds of [start, end] (seconds since the epoch) from the official sunrise
// and sunset of the start's day (riseA, setA) and of the end's day (riseB, setB).
double SunshineSeconds(double start, double end, double riseA, double setA, double riseB,
                       double setB);
}  // namespace detail

}  // namespace model
