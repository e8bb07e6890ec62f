#pragma once
// Where the sun and the moon stand for a moment and a place: the classic low-precision theory
// with orbital elements at the epoch 1990 January 0.0, the obliquity as a cubic in Julian
// centuries from J2000, and an observer on the WGS 84 ellipsoid at height 0. Everything is
// plain arithmetic on fresh records, safe on any thread.
#include <QDateTime>

#include "model/FullCoordinates.h"

namespace model {

// Longitude and latitude (radians) and radius (km) to x, y, z.
FullCoordinates AstroSphericalToCartesian(double longitude, double latitude, double radius);
// The observer at geodetic latitude `latitude` (radians) and `height` km, rotated by the
// Greenwich sidereal time (hours).
FullCoordinates AstroObserverPosition(double longitude, double latitude, double height,
                                      double siderealTime);
// The sun for a Julian day; azimuth and altitude only when latitude and local sidereal time
// (radians) are both non-zero.
FullCoordinates AstroSunPosition(double julianDay, double latitude, double localSiderealTime);
// The moon; topocentric and horizontal only when the local sidereal time is non-zero.
FullCoordinates AstroMoonPosition(const FullCoordinates& sun, double julianDay,
                                  const FullCoordinates& observer, double localSiderealTime);
// Sets ra and dec from the ecliptic lon and lat.
void AstroEclipticToEquatorial(FullCoordinates& coordinates, double julianDay);
// Sets az and alt.
void AstroHorizontal(FullCoordinates& coordinates, double latitude, double localSiderealTime);
// Sets the topocentric fields of `body` as seen by `observer`.
void AstroTopocentric(FullCoordinates& body, const FullCoordinates& observer,
                      double localSiderealTime);
// Refraction in degrees for an altitude in radians (1015 hPa, 10 degrees Celsius).
double AstroRefraction(double altitude);

class AstroCalculations {
public:
    // Julian day from the seconds since 1970-01-01 00:00 UT.
    static double fastJulian(const QDateTime& date);
    // Julian day from the calendar fields in universal time.
    double JulianDayWithDate(const QDateTime& date) const { return julianTimeWithDate(date); }
    static double julianTimeWithDate(const QDateTime& date);
    // The moon seen from latitude and longitude (degrees) at height 0; az and alt in degrees
    // (alt with refraction), moonAge in degrees.
    static FullCoordinates moonPositionWithDate(const QDateTime& date, double latitude,
                                                double longitude);
};

}  // namespace model
