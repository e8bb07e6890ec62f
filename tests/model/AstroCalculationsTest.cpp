/*
 * Checks the conversion of dates to Julian days, the sun and moon positions computed from them,
 * and the moon's phase, against fixed numbers, physical bounds and an ephemeris table. The
 * lower-level functions take a Julian day and angles in radians, so these tests convert with
 * kDegree. moonPositionWithDate takes a date and goes through the whole chain, and its moonAge is
 * compared in degrees. The moon tests compare angles through angleBetween, because plain
 * subtraction fails where 360 meets 0.
 */
#include <gtest/gtest.h>

#include <QTimeZone>
#include <cmath>
#include <numbers>

#include "model/AstroCalculations.h"
#include "model/MoonCalculations.h"
#include "tests/support/TestDates.h"

using namespace model;

namespace {

constexpr double kDegree = std::numbers::pi / 180;

using testsupport::utc;

// Difference of two angles in degrees, folded into [0, 180].
double angleBetween(double a, double b) {
    // An age of 0.5 against an expected 359.994 differs by 359.494 here, which the next line folds
    // to 0.506.
    const double d = std::fmod(std::abs(a - b), 360);
    return d > 180 ? 360 - d : d;
}

}  // namespace

TEST(AstroCalculations, JulianDays) {
    EXPECT_DOUBLE_EQ(AstroCalculations::fastJulian(utc("1970-01-01T00:00:00Z")), 2440587.5);
    EXPECT_DOUBLE_EQ(MoonCalculations::gen_julian(utc("1970-01-02T12:00:00Z")), 2440589.0);
    const struct {
        const char* date;
        double julianDay;
    } cases[] = {
        {"2000-01-01T12:00:00Z", 2451545.0},
        {"2000-01-01T00:00:00Z", 2451544.5},
        {"2000-01-01T13:00:00+01:00", 2451545.0},  // universal time counts
        {"1999-12-31T23:59:59Z", 2451544.5 - 1.0 / 86400},
        {"2024-02-29T18:00:00Z", 2460370.25},
        {"1990-01-01T00:00:00Z", 2447892.5},
        {"2100-03-01T06:00:00Z", 2488128.75},
    };
    // One instance serves every date, so a value kept from an earlier date would show up as a
    // wrong day in a later case.
    AstroCalculations astro;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        const QDateTime date = QDateTime::fromString(c.date, Qt::ISODate);
        // Doubles of this size lie about 4.7e-10 apart, so 1e-9 allows some two steps of rounding,
        // while one second is 1.2e-5 days.
        EXPECT_NEAR(AstroCalculations::julianTimeWithDate(date), c.julianDay, 1e-9);
        EXPECT_NEAR(astro.JulianDayWithDate(date), c.julianDay, 1e-9);
        EXPECT_NEAR(AstroCalculations::fastJulian(date), c.julianDay, 1e-9);
    }
}

// A tolerance of 0 demands exactly zero, which pins the cut-offs below -2 degrees and from 90
// degrees up. The cases at 15 and 15.0001 have ranges that do not overlap, 0.06065 to 0.06075 and
// 0.06045 to 0.06055, so they pin the side on which 15 itself falls.
TEST(AstroCalculations, Refraction) {
    const struct {
        double degrees, refraction, tolerance;
    } cases[] = {
        {-90, 0, 0},
        {-2.01, 0, 0},
        {90, 0, 0},
        {120, 0, 0},
        {0, 0.484, 0.0005},
        {5, 0.161, 0.0005},
        {15, 0.0607, 0.00005},
        {15.0001, 0.0605, 0.00005},
        {45, 4.5878 / 283, 1e-12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_NEAR(AstroRefraction(c.degrees * kDegree), c.refraction, c.tolerance);
    }
    // Just above -2 degrees the iteration runs and bends the light a lot.
    EXPECT_GT(AstroRefraction(-1.99 * kDegree), 0.6);
}

TEST(AstroCalculations, EclipticToEquatorialAtTheSolstice) {
    FullCoordinates c;
    c.lon = 90 * kDegree;
    AstroEclipticToEquatorial(c, 2451545.0);
    // At ecliptic longitude 90 and latitude 0 the declination is the full tilt of the earth's
    // axis, so this also fixes the obliquity used for that day.
    EXPECT_NEAR(c.ra / kDegree, 90, 1e-9);
    EXPECT_NEAR(c.dec / kDegree, 23.439291666666666, 1e-9);
    c.lon = 0;
    c.lat = -10 * kDegree;
    AstroEclipticToEquatorial(c, 2451545.0);
    EXPECT_GT(c.ra, 0);  // reduced into [0, 2 pi)
    EXPECT_LT(c.ra, 2 * std::numbers::pi);
}

TEST(AstroCalculations, ObserverOnTheEllipsoid) {
    const FullCoordinates equator = AstroObserverPosition(0, 0, 0, 0);
    EXPECT_NEAR(equator.radius, 6378.137, 1e-9);
    EXPECT_NEAR(equator.x, 6378.137, 1e-9);
    EXPECT_NEAR(equator.z, 0, 1e-9);
    const FullCoordinates pole = AstroObserverPosition(0, 90 * kDegree, 0, 0);
    EXPECT_NEAR(pole.radius, 6356.752, 0.001);
    EXPECT_NEAR(pole.z, 6356.752, 0.001);
    const FullCoordinates south = AstroObserverPosition(0, -45 * kDegree, 0, 0);
    EXPECT_LT(south.z, 0);
    EXPECT_DOUBLE_EQ(south.lat, -45 * kDegree);  // geodetic latitude kept
    // Six sidereal hours turn x into y.
    const FullCoordinates turned = AstroObserverPosition(0, 0, 1, 6);
    // The third argument adds one kilometre to the equatorial radius, and 6 hours are 6 * 15 = 90
    // degrees, so the whole 6379.137 lies along y and x keeps only rounding error.
    EXPECT_NEAR(turned.x, 0, 1e-9);
    EXPECT_NEAR(turned.y, 6379.137, 1e-9);
}

TEST(AstroCalculations, SunWithoutHorizonAtLatitudeZero) {
    const FullCoordinates sun = AstroSunPosition(2451545.0, 0, 1.0);
    // The exact comparison is meant: with latitude 0 the horizontal coordinates are not computed
    // at all, rather than coming out small.
    EXPECT_EQ(sun.az, 0);
    EXPECT_EQ(sun.alt, 0);
    EXPECT_GT(sun.distance, 1.47e8);
    EXPECT_LT(sun.distance, 1.53e8);
    // Around 280 degrees of ecliptic longitude on 1 January 2000.
    EXPECT_NEAR(sun.lon / kDegree, 280.4, 0.5);
    // Only the latitude differs from the first call, so the altitude can only come from it.
    const FullCoordinates withHorizon = AstroSunPosition(2451545.0, 0.5, 1.0);
    EXPECT_NE(withHorizon.alt, 0);
}

TEST(AstroCalculations, MoonFromLatitudeAndLongitudeZeroHasAHorizon) {
    // The date is followed by two zeros for the place; unlike the direct sun call above, this path
    // must still fill in the horizontal coordinates.
    const FullCoordinates moon =
        AstroCalculations::moonPositionWithDate(utc("2024-05-17T06:00:00Z"), 0, 0);
    EXPECT_NE(moon.az, 0);
    EXPECT_NE(moon.alt, 0);
    EXPECT_NE(moon.raTopocentric, 0);
    EXPECT_GT(moon.distance, 356000);
    EXPECT_LT(moon.distance, 407000);
    // An observer on the surface is at most one earth radius, about 6378 km, nearer to the moon
    // than the earth's centre is.
    EXPECT_GT(moon.distanceTopocentric, moon.distance - 6400);
    // Rounded to 0.01 degrees, 0.1 degrees and 0.001 degrees.
    EXPECT_DOUBLE_EQ(moon.az, std::round(moon.az * 100) / 100);
    EXPECT_DOUBLE_EQ(moon.alt, std::round(moon.alt * 10) / 10);
    EXPECT_DOUBLE_EQ(moon.moonAge, std::round(moon.moonAge * 1000) / 1000);
}

// Moon elongations from an independent ephemeris, PyEphem 4.1.4 (Debian python3-ephem): the
// geocentric ecliptic longitude of the moon minus the sun's, both of date:
//   m, s = ephem.Moon(d), ephem.Sun(d)
//   (ephem.Ecliptic(m, epoch=d).lon - ephem.Ecliptic(s, epoch=d).lon) % (2 pi)
// at the phase times of ephem.next_full_moon and its kin, and at a few other dates.
struct MoonCase {
    const char* date;
    double elongation;  // degrees
};
const MoonCase kMoonCases[] = {
    {"2024-01-25T17:53:57Z", 179.994},  // full
    {"2024-01-11T11:57:21Z", 359.994},  // new
    {"2025-06-11T07:43:45Z", 179.994},  // full
    {"2025-06-25T10:31:32Z", 359.994},  // new
    {"2024-03-17T04:10:40Z", 89.994},   // first quarter
    {"2024-03-03T15:23:27Z", 269.994},  // last quarter
    {"2024-05-17T06:00:00Z", 109.205}, {"2024-08-03T18:30:00Z", 351.952},
    {"2023-11-20T00:00:00Z", 84.066},  {"2025-02-14T12:00:00Z", 201.951},
    {"2010-07-04T03:00:00Z", 264.593}, {"2030-10-01T09:15:00Z", 53.207},
};

TEST(MoonCalculations, AgeWithinADegreeOfAnIndependentEphemeris) {
    for (const auto& c : kMoonCases) {
        SCOPED_TRACE(c.date);
        const FullCoordinates moon = AstroCalculations::moonPositionWithDate(utc(c.date), 0, 0);
        // The elongation grows by roughly 12 degrees a day, so one degree corresponds to about two
        // hours.
        EXPECT_LT(angleBetween(moon.moonAge, c.elongation), 1.0) << moon.moonAge;
        // The signed percentage carries the same angle.
        const double percent = MoonCalculations::currentMoonForDate(utc(c.date));
        // The waxing half maps 0..180 to 0..100 and the waning half maps 180..360 to -100..0:
        // 89.994 gives 49.997, and 269.994 gives -50.003.
        const double expected =
            c.elongation > 180 ? (c.elongation / 180 - 2) * 100 : c.elongation / 180 * 100;
        // The factor 1.8 turns percent back into degrees. Near full moon 99.9 and -99.9 become
        // 179.82 and -179.82, which fold to 0.36 degrees apart.
        EXPECT_LT(angleBetween(percent * 1.8, expected * 1.8), 1.0) << percent;
        EXPECT_GT(percent, -100);
        EXPECT_LE(percent, 100);
    }
}

TEST(MoonCalculations, PercentagesAndPhaseAtNewAndFullMoon) {
    const QDateTime full = utc("2024-01-25T17:53:57Z"), fresh = utc("2024-01-11T11:57:21Z");
    // The sign flips at full moon, so the absolute value is taken; the limit of 99 allows 1.8
    // degrees on either side.
    EXPECT_GT(std::abs(MoonCalculations::currentMoonForDate(full)), 99);
    EXPECT_LT(std::abs(MoonCalculations::currentMoonForDate(fresh)), 1);
    // A day before full moon waxes close to 100, a day after wanes just above -100.
    EXPECT_GT(MoonCalculations::currentMoonForDate(full.addDays(-1)), 90);
    EXPECT_LT(MoonCalculations::currentMoonForDate(full.addDays(1)), -90);
    // A day moves the angle by about 12 degrees, so the value is near 7 after new moon and near -7
    // before it.
    EXPECT_GT(MoonCalculations::currentMoonForDate(fresh.addDays(1)), 0);
    EXPECT_LT(MoonCalculations::currentMoonForDate(fresh.addDays(-1)), 0);

    const double jdFull = AstroCalculations::fastJulian(full);
    const double jdNew = AstroCalculations::fastJulian(fresh);
    // A default observer together with a sidereal time of 0 as the last argument asks for the
    // geocentric moon only.
    const FullCoordinates observer;
    const FullCoordinates atFull =
        AstroMoonPosition(AstroSunPosition(jdFull, 0, 0), jdFull, observer, 0);
    const FullCoordinates atNew =
        AstroMoonPosition(AstroSunPosition(jdNew, 0, 0), jdNew, observer, 0);
    // The phase is flat around its extremes, so 1e-3 still admits an angle about 3.6 degrees off.
    EXPECT_NEAR(atFull.phase, 1, 1e-3);
    EXPECT_NEAR(atNew.phase, 0, 1e-3);
    // Here moonAge is in radians, unlike the degrees from moonPositionWithDate: an age of pi gives
    // (1 + 1) / 2 = 1, fully lit.
    EXPECT_DOUBLE_EQ(atFull.phase, (1 - std::cos(atFull.moonAge)) / 2);
    // Without sidereal time the moon stays geocentric.
    EXPECT_EQ(atFull.raTopocentric, 0);
    EXPECT_EQ(atFull.raGeocentric, 0);
    EXPECT_EQ(atFull.az, 0);
}

TEST(MoonCalculations, LunationNumber) {
    // Calendar fields in the device's zone.
    const QDateTime local(QDate(2000, 1, 6), QTime(18, 14));
    const double k = MoonCalculations::var_k(local, 0);
    EXPECT_NEAR(k, ((6 + 18 / 24.0 + 14 / 1440.0) / 365) * 12.3685, 1e-9);
    // The second argument is in hours, so 24 adds exactly one day's share of the yearly 12.3685
    // lunations.
    EXPECT_NEAR(MoonCalculations::var_k(local, 24) - k, 12.3685 / 365, 1e-9);
    const QDateTime july(QDate(2024, 7, 1), QTime(0, 0));
    // Each of the six full months counts as 30.4 days, plus the day of the month: 183.4 days,
    // which makes k about 303.06. Years count from 2000.
    EXPECT_NEAR(MoonCalculations::var_k(july, 0), (24 + (6 * 30.4 + 1) / 365) * 12.3685, 1e-9);
}
