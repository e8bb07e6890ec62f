/*
 * Computes the instants of sunrise and sunset for a place on a local calendar day, and tells from
 * them whether the sun is up. The core formula yields a wall-clock hour in the given zone, which
 * is then rounded to the minute and turned into a UTC instant; the shorter overloads fill in
 * official twilight, the system zone or a location's values. When the sun does not cross the
 * chosen height that day, the core throws NullPhenomenon, which the daylight test turns into yes
 * or no and the time overloads let through.
 */
#include "model/SunCalculations.h"

#include <cmath>
#include <numbers>

#include "model/Location.h"
#include "model/NamedTimeZone.h"

namespace model {

namespace {

constexpr double kSunTwoPi = 2 * std::numbers::pi;
constexpr double kSunDegree = 0.0174533;

// Values without a case of their own get the official height. The cosines are negative because the
// sun is then below the horizon.
double cosineOfZenith(int twilight) {
    switch (twilight) {
        case SunCalculations::AstronomicalTwilight:
            return -0.309017;  // 108 degrees
        case SunCalculations::NauticalTwilight:
            return -0.207912;  // 102 degrees
        case SunCalculations::CivilTwilight:
            return -0.104528;  // 96 degrees
        default:
            return -0.0145439;  // 90 degrees 50 minutes
    }
}

// Into [0, 2 pi); fmod keeps huge values quick and exact.
double reduceAngle(double a) {
    // fmod keeps the sign of its argument, so a negative rest needs one more turn: -7 leaves
    // -0.717 and becomes 5.566.
    a = std::fmod(a, kSunTwoPi);
    return a < 0 ? a + kSunTwoPi : a;
}

}  // namespace

QDateTime SunCalculations::sunTimesforDate(const QDateTime& date, double longitude, double latitude,
                                           unsigned timeType, int twilight, const QTimeZone& zone) {
    const double hours = sunEventClockHours(date, longitude, latitude, timeType, twilight, zone);
    const int hour = int(hours);
    // Rounds to the nearest minute: 5.995 h gives hour 5 and minute 60, which the sum below makes
    // 06:00.
    const int minute = int((hours - hour) * 60 + 0.5);  // 60 carries into the next hour

    // The clock time was computed with the zone's offset at `date`; taking it off again
    // gives the instant even when a daylight-saving change lies between `date` and the event.
    const int offset0 = zone.offsetFromUtc(date);
    const QDate day = date.toTimeZone(zone).date();
    // The local calendar day is set at UTC midnight only as a base for the clock time: 06:30 at
    // offset 7200 becomes 04:30 UTC.
    const QDateTime midnight(day, QTime(0, 0), QTimeZone::utc());
    return midnight.addSecs(qint64(hour) * 3600 + qint64(minute) * 60 - offset0);
}

// Hours since local midnight, by the zone's offset at `date`. The result is wrapped into one day,
// so sunset can come out smaller than sunrise when the zone is far from the longitude's solar
// time.
double SunCalculations::sunEventClockHours(const QDateTime& date, double longitude, double latitude,
                                           unsigned timeType, int twilight, const QTimeZone& zone) {
    if (!date.isValid()) throw std::invalid_argument("SunCalculations: no date");
    if (!std::isfinite(longitude) || !std::isfinite(latitude))
        throw std::invalid_argument("SunCalculations: longitude and latitude must be finite");

    const int offset0 = zone.offsetFromUtc(date);
    const QDate day = date.toTimeZone(zone).date();
    const int dayOfYear = day.dayOfYear();

    // At a pole cos(phi) vanishes and the division for cosH would break down; values beyond the
    // poles are clamped too.
    if (latitude <= -90)
        latitude = -89.9;
    else if (latitude >= 90)
        latitude = 89.9;
    const double phi = latitude * kSunDegree;
    const double lambda = longitude * kSunDegree;
    const double cosZ = cosineOfZenith(twilight);
    const bool sunrise = timeType == Sunrise;

    // Day of the year at the event's approximate local solar time (6 h or 18 h).
    const double t = dayOfYear + ((sunrise ? 1.5708 : 4.71239) - lambda) / kSunTwoPi;
    const double meanAnomaly = 0.017202 * t - 0.0574039;
    double trueLongitude = meanAnomaly + 0.0334405 * std::sin(meanAnomaly) +
                           0.000349066 * std::sin(2 * meanAnomaly) + 4.93289;
    trueLongitude = reduceAngle(trueLongitude);
    // One arc-second off a right angle keeps the tangent finite.
    const double quarters = trueLongitude / 1.5708;
    if (quarters == std::floor(quarters)) trueLongitude += 0.00000484814;

    // atan only returns angles between -pi/2 and pi/2, so the steps below move the result into the
    // quadrant of trueLongitude: 2 rad gives -1.108, then 2.034.
    double rightAscension = std::atan(0.91746 * std::tan(trueLongitude));
    if (trueLongitude > 4.71239)
        rightAscension += kSunTwoPi;
    else if (trueLongitude > 1.5708)
        rightAscension += std::numbers::pi;

    const double sinDeclination = 0.39782 * std::sin(trueLongitude);
    const double declination = std::asin(sinDeclination);
    const double cosH =
        (cosZ - sinDeclination * std::sin(phi)) / (std::cos(declination) * std::cos(phi));
    // The sun stays above the chosen height all day, so there is no hour angle to solve for.
    if (cosH < -1) {
        nullPhenomenon_ = QStringLiteral("sun");
        throw NullPhenomenon(nullPhenomenon_);
    }
    // The sun never climbs to the chosen height that day.
    if (cosH > 1) {
        nullPhenomenon_ = QStringLiteral("nosun");
        throw NullPhenomenon(nullPhenomenon_);
    }

    // This is acos(cosH), the angle after noon; sunrise lies as far before noon, hence the full
    // turn minus it.
    double hourAngle = 1.5708 - std::asin(cosH);
    if (sunrise) hourAngle = kSunTwoPi - hourAngle;
    const double localTime = reduceAngle(offset0 / 3600.0 * 0.261799 + hourAngle + rightAscension -
                                         0.0172028 * t - 1.73364 - lambda);
    return localTime * 3.81972;
}

QDateTime SunCalculations::sunTimesforDate(const QDateTime& date, double longitude, double latitude,
                                           unsigned timeType, const QTimeZone& zone) {
    return sunTimesforDate(date, longitude, latitude, timeType, Official, zone);
}

QDateTime SunCalculations::sunTimesforDate(const QDateTime& date, double longitude, double latitude,
                                           unsigned timeType, int twilight) {
    return sunTimesforDate(date, longitude, latitude, timeType, twilight,
                           QTimeZone::systemTimeZone());
}

QDateTime SunCalculations::sunTimesforDate(const QDateTime& date, double longitude, double latitude,
                                           unsigned timeType) {
    return sunTimesforDate(date, longitude, latitude, timeType, Official,
                           QTimeZone::systemTimeZone());
}

// Throws std::invalid_argument if either coordinate is missing; a missing zone name is looked up
// as an empty one.
QDateTime SunCalculations::sunTimesforDate(const QDateTime& date, const Location& location,
                                           unsigned timeType) {
    const auto longitude = location.longitude(), latitude = location.latitude();
    if (!longitude || !latitude)
        throw std::invalid_argument("SunCalculations: a location without coordinates");
    return sunTimesforDate(date, *longitude, *latitude, timeType, Official,
                           TimeZoneNamed(location.timezone().value_or(QString())));
}

bool SunCalculations::isDayLightAtDate(const QDateTime& date, double longitude, double latitude,
                                       const QTimeZone& zone) {
    QDateTime rise, set;
    try {
        rise = sunTimesforDate(date, longitude, latitude, Sunrise, zone);
        set = sunTimesforDate(date, longitude, latitude, Sunset, zone);
    } catch (const NullPhenomenon& e) {
        return e.reason() == "sun";
    }
    // Both bounds are exclusive, so the exact minute of rise or set does not count as daylight.
    if (rise < set) return rise < date && date < set;
    // In this zone the day's sunset comes before its sunrise.
    if (date < set) return true;
    // Today's sunset a day later stands in for tomorrow's. With sunset at 08:00 and sunrise at
    // 20:00, 03:00 and 21:00 are day and 12:00 is night.
    return rise < date && date < set.addSecs(86400);
}

bool SunCalculations::isDayLightAtDate(const QDateTime& date, double longitude, double latitude) {
    return isDayLightAtDate(date, longitude, latitude, QTimeZone::systemTimeZone());
}

}  // namespace model
