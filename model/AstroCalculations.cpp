/*
 * Turns a Julian day and an observer into positions of the sun and moon by closed formulas with a
 * few periodic correction terms. moonPositionWithDate runs the whole chain: Julian day, Greenwich
 * sidereal time, observer, local sidereal time, sun, then moon. The sun comes first because its
 * longitude and mean anomaly drive the moon's corrections. The helpers fill one FullCoordinates
 * record step by step, so each relies on fields set by the one before. Angles stay in radians
 * until moonPositionWithDate converts some of them at the end.
 */
#include "model/AstroCalculations.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/PluviMapping.h"

namespace model {

namespace {

constexpr double kTwoPi = 2 * kPi;
constexpr double kDegree = kPi / 180;
constexpr double kEpoch1990 = 2447891.5;  // 1990 January 0.0

// Flooring, unlike a truncating remainder, also lifts negative angles into 0 to 2 pi: -pi/2
// becomes 3 pi/2.
double reduce(double angle) { return angle - kTwoPi * std::floor(angle / kTwoPi); }

double reduceHours(double hours) { return hours - 24 * std::floor(hours / 24); }

// Greenwich mean sidereal time in hours.
double greenwichSiderealTime(double julianDay) {
    // Julian days start at noon; taking off half a day makes the whole part change at midnight.
    // The polynomial is evaluated for that midnight, and the hours since then are added at the
    // faster sidereal rate.
    const double j = julianDay - 0.5;
    const double d0 = std::floor(j);
    const double t = (d0 + 0.5 - 2451545) / 36525;
    return reduceHours((j - d0) * 24 * 1.002737909 + 6.697374558 +
                       t * (2400.051336 + t * 0.000025862));
}

}  // namespace

FullCoordinates AstroSphericalToCartesian(double longitude, double latitude, double radius) {
    FullCoordinates c;
    c.x = radius * std::cos(latitude) * std::cos(longitude);
    c.y = radius * std::cos(latitude) * std::sin(longitude);
    c.z = radius * std::sin(latitude);
    return c;
}

FullCoordinates AstroObserverPosition(double longitude, double latitude, double height,
                                      double siderealTime) {
    const double c = std::cos(latitude), s = std::sin(latitude);
    // The factor 0.9933 is the squared ratio of the polar to the equatorial axis. At latitude 0, k
    // is 1 and r is 6378.137 km; at a pole r comes to about 6356.75 km.
    const double k = 1 / std::sqrt(c * c + 0.9933056200098587 * s * s);
    const double rc = 6378.137 * k + height;
    const double rs = 6335.43932729282 * k + height;
    const double r = std::sqrt(s * s * rs * rs + c * c * rc * rc);
    // Rounding can push the ratio just above 1, where acos would give NaN, hence the min. The
    // cosine also loses the hemisphere, so the sign is taken back from the latitude.
    double geocentricLatitude = std::acos(std::min(1.0, c * rc / r));
    if (latitude < 0) geocentricLatitude = -geocentricLatitude;

    FullCoordinates observer = AstroSphericalToCartesian(longitude, geocentricLatitude, r);
    const double theta = siderealTime / 24 * kTwoPi;
    const double x = observer.x, y = observer.y;
    observer.x = x * std::cos(theta) - y * std::sin(theta);
    observer.y = y * std::cos(theta) + x * std::sin(theta);
    observer.radius = r;
    // These keep the unrotated input angles, not the geocentric ones; AstroMoonPosition passes lat
    // on to AstroHorizontal.
    observer.lon = longitude;
    observer.lat = latitude;
    return observer;
}

void AstroEclipticToEquatorial(FullCoordinates& c, double julianDay) {
    const double t = (julianDay - 2451545) / 36525;
    // The polynomial terms are arcseconds, so only they are divided by 3600 before joining the
    // constant in degrees.
    const double obliquity =
        (23.439291666666666 + t * (-46.815 + t * (-0.0006 + 0.00181 * t)) / 3600) * kDegree;
    const double sinE = std::sin(obliquity), cosE = std::cos(obliquity);
    // Both arguments have been divided by cos(lat), which is positive off the poles, so atan2
    // still finds the right quadrant.
    c.ra = reduce(std::atan2(std::sin(c.lon) * cosE - std::tan(c.lat) * sinE, std::cos(c.lon)));
    c.dec = std::asin(std::sin(c.lat) * cosE + std::cos(c.lat) * sinE * std::sin(c.lon));
}

void AstroHorizontal(FullCoordinates& c, double latitude, double localSiderealTime) {
    const double h = localSiderealTime - c.ra;
    const double cosD = std::cos(c.dec), sinD = std::sin(c.dec);
    const double cosP = std::cos(latitude), sinP = std::sin(latitude);
    // Azimuth runs from north through east. With declination 0 and an hour angle of 90 degrees,
    // atan2 gives -90, which reduce turns into 270, due west.
    c.az = reduce(std::atan2(-cosD * std::sin(h), sinD * cosP - cosD * std::cos(h) * sinP));
    c.alt = std::asin(cosD * std::cos(h) * cosP + sinD * sinP);
}

void AstroTopocentric(FullCoordinates& body, const FullCoordinates& observer,
                      double localSiderealTime) {
    const double delta = body.distance, rho = observer.radius, phi = observer.lat;
    // Subtracts the observer's vector from the body's, so body.distance and observer.radius must
    // share a unit (km here) and ra and dec must still be geocentric. For the moon the shift
    // reaches about 0.95 degrees.
    const double x = std::cos(body.dec) * delta * std::cos(body.ra) -
                     rho * std::cos(phi) * std::cos(localSiderealTime);
    const double y = std::cos(body.dec) * delta * std::sin(body.ra) -
                     rho * std::cos(phi) * std::sin(localSiderealTime);
    const double z = std::sin(body.dec) * delta - rho * std::sin(phi);
    body.distanceTopocentric = std::sqrt(x * x + y * y + z * z);
    body.decTopocentric = std::asin(z / body.distanceTopocentric);
    body.raTopocentric = reduce(std::atan2(y, x));
}

FullCoordinates AstroSunPosition(double julianDay, double latitude, double localSiderealTime) {
    FullCoordinates sun;
    const double d = julianDay - kEpoch1990;
    // 0.9856473563866 degrees a day; epsilon_g 279.403303, varpi_g 282.768422 degrees.
    const double meanAnomaly = d * 0.017202791632524146 + 4.87650757829735 - 4.935239984568769;
    // First-order equation of the centre: 0.033426 is twice the eccentricity 0.016713 used in the
    // distance below.
    const double v = meanAnomaly + 0.033426 * std::sin(meanAnomaly);
    sun.lon = reduce(v + 4.935239984568769);
    sun.lat = 0;
    sun.anomalyMean = meanAnomaly;
    // Conic equation with 1 - e * e as numerator: 0.9833 at perihelion, 1.0167 at aphelion.
    const double distance = 0.999720675631 / (1 + 0.016713 * std::cos(v));  // astronomical units
    sun.diameter = 0.00930483893457233 / distance;
    sun.distance = distance * 149598500;
    sun.parallax = 6378.137 / sun.distance;
    AstroEclipticToEquatorial(sun, julianDay);
    if (latitude != 0 && localSiderealTime != 0) AstroHorizontal(sun, latitude, localSiderealTime);
    return sun;
}

FullCoordinates AstroMoonPosition(const FullCoordinates& sun, double julianDay,
                                  const FullCoordinates& observer, double localSiderealTime) {
    FullCoordinates moon;
    const double sunLon = sun.lon, sunAnomaly = sun.anomalyMean;
    const double d = julianDay - kEpoch1990;
    const double l = d * 0.22997150421858628 + 5.556284436750021;
    // Mean anomaly: the mean longitude less that of the perigee, which itself advances with d.
    const double mm = l - d * 0.001944368345221015 - 0.6342598060246725;
    const double evection = 0.022233749341155764 * std::sin(2 * (l - sunLon) - mm);
    const double annual = 0.003242821750205464 * std::sin(sunAnomaly);
    const double a3 = 0.00645771823237902 * std::sin(sunAnomaly);
    // The order matters: the centre and a4 need this corrected anomaly, and the variation needs
    // the longitude l1 that already contains them.
    const double mmCorrected = mm + evection - annual - a3;
    const double centre = 0.10975677534091541 * std::sin(mmCorrected);
    const double a4 = 0.0037350045992678655 * std::sin(2 * mmCorrected);
    const double l1 = l + evection + centre - annual + a4;
    const double variation = 0.011489502465878671 * std::sin(2 * (l1 - sunLon));
    const double l2 = l1 + variation;
    // The node moves backwards, a full turn in about 6798 days.
    const double node = 5.559050068029439 - d * 0.0009242199067718253 -
                        0.0027925268031909274 * std::sin(sunAnomaly);

    // 0.99597 and 0.08968 are the cosine and sine of the orbit's tilt, about 5.145 degrees, which
    // is therefore the largest latitude.
    moon.lon =
        reduce(std::atan2(std::sin(l2 - node) * 0.9959703209727009, std::cos(l2 - node)) + node);
    moon.lat = std::asin(std::sin(l2 - node) * 0.08968344184706122);
    moon.orbitLon = l2;
    AstroEclipticToEquatorial(moon, julianDay);

    // A fraction of the mean distance, from 0.9451 (about 363297 km) to 1.0549 (about 405505 km).
    const double distance = 0.99698599 / (1 + 0.0549 * std::cos(mmCorrected + centre));
    moon.diameter = 0.009042550854582622 / distance;
    moon.parallax = 0.016592845198710092 / distance;
    moon.distance = distance * 384401;

    if (localSiderealTime != 0) {
        // The geocentric pair is saved before being overwritten. AstroHorizontal reads ra and dec,
        // so the topocentric values must be copied in first for the altitude to include parallax.
        moon.raGeocentric = moon.ra;
        moon.decGeocentric = moon.dec;
        AstroTopocentric(moon, observer, localSiderealTime);
        moon.ra = moon.raTopocentric;
        moon.dec = moon.decTopocentric;
        AstroHorizontal(moon, observer.lat, localSiderealTime);
    }
    // An angle east of the sun, not a number of days. The lit fraction below is 0 at 0, one half
    // at pi/2 and 1 at pi.
    moon.moonAge = reduce(l2 - sunLon);
    moon.phase = (1 - std::cos(moon.moonAge)) / 2;
    return moon;
}

double AstroRefraction(double altitude) {
    const double a = altitude / kDegree;
    if (a < -2 || a >= 90) return 0;
    // Higher up the simple tangent law is enough: at 45 degrees it gives about 0.016 degrees.
    if (a > 15) return 4.5878 / (283 * std::tan(altitude));
    // Secant iteration on the apparent altitude, in degrees; the refraction formula gives
    // arc-minutes, and at 10 degrees Celsius its temperature term vanishes.
    double y = a, y0 = a, r = 0;
    for (int round = 0; round < 3; ++round) {
        const double r0 = r;
        const double n = 1 / std::tan((y + 7.31 / (y + 4.4)) * kDegree);
        r = n * (1015 - 80) / 930 / 60;
        double next = a + r;
        const double q = r - r0 - (y - y0);
        // The first round has no previous point and keeps plain substitution; later ones
        // extrapolate, and the zero tests avoid a division by zero. At altitude 0 the rounds give
        // about 0.578, 0.469 and 0.484 degrees.
        if (y - y0 != 0 && q != 0) next = y - (y - y0) * (a + r - y) / q;
        y0 = y;
        y = next;
    }
    return r;
}

double AstroCalculations::fastJulian(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch()) / 86400000.0 + 2440587.5;
}

double AstroCalculations::julianTimeWithDate(const QDateTime& date) {
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    // January and February fall into the previous year, so a leap day ends the counted year.
    // 2000-01-01 gives y = 1999.85 and j = 2451545.
    const double y = day.year() + (day.month() - 2.85) / 12;
    double j = std::trunc(std::trunc(std::trunc(367 * y) - 1.75 * std::trunc(y) + day.day()) -
                          0.75 * std::trunc(y / 100)) +
               1721115;
    double seconds;
    // j belongs to noon of the date, so a morning counts from the noon before: 2000-01-01 00:00
    // gives 2451544 + 0.5. Milliseconds are dropped.
    if (time.hour() < 12) {
        j -= 1;
        seconds = time.hour() * 3600 + 43200;
    } else {
        seconds = time.hour() * 3600 - 43200;
    }
    return j + (seconds + 60 * time.minute() + time.second()) / 86400;
}

FullCoordinates AstroCalculations::moonPositionWithDate(const QDateTime& date, double latitude,
                                                        double longitude) {
    const double julianDay = fastJulian(date);
    const double gmst = greenwichSiderealTime(julianDay);
    const FullCoordinates observer =
        AstroObserverPosition(longitude * kDegree, latitude * kDegree, 0, gmst);
    // East is positive, 15 degrees to the hour: 23 h at longitude 30 wraps to 1 h, or 15 degrees.
    const double lst = reduceHours(gmst + longitude / 15) * 15 * kDegree;
    const FullCoordinates sun = AstroSunPosition(julianDay, latitude * kDegree, lst);
    FullCoordinates moon = AstroMoonPosition(sun, julianDay, observer, lst);
    moon.az = std::round(moon.az / kDegree * 100) / 100;
    // AstroRefraction wants radians, which moon.alt still holds until this assignment. Fields not
    // rounded here, such as ra and dec, are returned in radians.
    moon.alt = std::round((moon.alt / kDegree + AstroRefraction(moon.alt)) * 10) / 10;
    moon.moonAge = std::round(moon.moonAge / kDegree * 1000) / 1000;
    return moon;
}

}  // namespace model
