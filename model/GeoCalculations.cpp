#include "model/GeoCalculations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "model/PluviMapping.h"

namespace model {
namespace {

double rad(double degrees) { return DegreesToRadians(float(degrees)); }
double deg(double radians) { return RadiansToDegrees(float(radians)); }

double clampedAcos(double x) { return std::acos(std::clamp(x, -1.0, 1.0)); }

// The longitude difference to - from the shorter way round, in (-180, 180].
double eastward(GeoCoordinate from, GeoCoordinate to) {
    double d = std::fmod(to.longitude - from.longitude, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// Whether two coordinates name one place once taken in single precision.
bool samePlace(GeoCoordinate a, GeoCoordinate b) {
    const float lat1 = float(a.latitude), lat2 = float(b.latitude);
    if (lat1 != lat2) return false;
    if (std::abs(lat1) >= 90.0f) return true;  // every longitude of a pole
    return std::fmod(float(a.longitude) - float(b.longitude), 360.0f) == 0.0f;
}

// The angle at `from` between north and the great circle to `to` (0 to pi), for the central
// angle d. Where the formula divides by zero it answers the limit: a start at a pole leads
// south (north pole) or north (south pole); the same place and the antipodes, where every
// course is as good, give 0.
double courseAngle(GeoCoordinate from, GeoCoordinate to, double d) {
    if (samePlace(from, to)) return 0;
    const float phi = float(from.latitude);
    if (phi >= 90.0f) return kPi;
    if (phi <= -90.0f) return 0;
    const double phi1 = rad(from.latitude), phi2 = rad(to.latitude);
    const double denominator = std::cos(phi1) * std::sin(d);
    const double x = (std::sin(phi2) - std::sin(phi1) * std::cos(d)) / denominator;
    if (!std::isfinite(x)) return 0;
    return x >= 1 ? 0 : clampedAcos(x);
}

}  // namespace

double GeoCalculations::distanceRADFormCoord(GeoCoordinate from, GeoCoordinate to) {
    if (samePlace(from, to)) return 0;
    const double phi1 = rad(from.latitude), phi2 = rad(to.latitude);
    const double cosine =
        std::sin(phi1) * std::sin(phi2) +
        std::cos(phi1) * std::cos(phi2) * std::cos(rad(from.longitude) - rad(to.longitude));
    // Rounding can carry the cosine of a point to itself past 1.
    return clampedAcos(cosine);
}

double GeoCalculations::distanceFormCoord(GeoCoordinate from, GeoCoordinate to) {
    return kEarthRadiusKm * distanceRADFormCoord(from, to);
}

double GeoCalculations::startCourseFromToCoordWithDistance(GeoCoordinate from, GeoCoordinate to,
                                                           double distance) {
    return courseAngle(from, to, distance);
}

double GeoCalculations::startCourseFromToCoord(GeoCoordinate from, GeoCoordinate to) {
    // One place (also two longitudes of a pole): north, not 360 for a westward longitude.
    if (samePlace(from, to)) return 0;
    const double a = deg(courseAngle(from, to, distanceRADFormCoord(from, to)));
    const double east = eastward(from, to);
    if (east > 0 && east < 180) return a;
    if (east < 0) return 360 - a;
    return a;  // along a meridian (or over a pole): 0 north, 180 south
}

double GeoCalculations::startRADCourseFrom(GeoCoordinate from, GeoCoordinate to) {
    const double phi1 = rad(from.latitude), phi2 = rad(to.latitude);
    const double dl = rad(from.longitude) - rad(to.longitude);
    const double numerator = std::sin(dl);
    const double denominator = std::tan(phi2) * std::cos(phi1) - std::sin(phi1) * std::cos(dl);
    if (samePlace(from, to)) return 0;
    return std::atan(numerator / denominator);
}

double GeoCalculations::endCourseRadFrom(GeoCoordinate from, GeoCoordinate to) {
    // The angle at the destination between north and the way back.
    const double a = courseAngle(to, from, distanceRADFormCoord(from, to));
    const double east = eastward(from, to);
    if (east > 0 && east < 180) return a > 0 ? kPi - a : a;
    if (east < 0) return a;
    return from.latitude < to.latitude ? a : a + kPi;
}

double GeoCalculations::endCourseFrom(GeoCoordinate from, GeoCoordinate to) {
    const double a = deg(courseAngle(to, from, distanceRADFormCoord(from, to)));
    const double east = eastward(from, to);
    if (east > 0 && east < 180) return a > 0 && a < 180 ? 180 - a : a;
    if (east < 0) return a + 180;
    return 180 - a;  // along a meridian: 0 arriving northward, 180 southward
}

GeoCoordinate GeoCalculations::peakPointForCoord(GeoCoordinate from, GeoCoordinate to) {
    // The vertex from the plane of the great circle: the arc tangent of the course formula
    // cannot tell the vertex from its opposite longitude, which put the peak of a track that
    // crosses the equator off the circle.
    auto unit = [](GeoCoordinate p) {
        const double lat = rad(p.latitude), lon = rad(p.longitude);
        return std::array<double, 3>{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon),
                                     std::sin(lat)};
    };
    const auto a = unit(from), b = unit(to);
    const std::array<double, 3> n = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                     a[0] * b[1] - a[1] * b[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The northernmost point: the pole's direction within the plane.
    const double nz = length > 0 ? n[2] / length : 1;
    const double scale = length > 0 ? -nz / length : 0;
    const double vx = scale * n[0], vy = scale * n[1];
    if (length > 1e-12 && std::hypot(vx, vy) > 1e-12) {
        double latitude = deg(clampedAcos(std::abs(nz)));
        double longitude = deg(std::atan2(vy, vx));
        // Both points in the south: the southernmost point, opposite the northernmost.
        if (from.latitude < 0 && to.latitude < 0) {
            latitude = -latitude;
            longitude += longitude < 0 ? 180 : -180;
        }
        return {longitude, latitude};
    }
    // One point, two opposite points or the equator itself: the circle is not one; the
    // course formula gives a limit.
    const double tc = endCourseRadFrom(from, to);
    const double phi2 = rad(to.latitude);
    const double e = deg(std::atan(std::cos(tc) / std::sin(tc) / std::sin(phi2)));
    double f = deg(clampedAcos(std::sin(tc) * std::cos(phi2)));
    if (from.latitude < 0 && to.latitude < 0) f = -f;
    return {to.longitude + e, f};
}

double GeoCalculations::wapointLatForPeak(GeoCoordinate peak, double longitude) {
    return deg(
        std::atan(std::cos(rad(longitude) - rad(peak.longitude)) * std::tan(rad(peak.latitude))));
}

std::optional<double> GeoCalculations::wapointLonForPeak(GeoCoordinate peak, double latitude) {
    const double ratio = std::tan(rad(latitude)) / std::tan(rad(peak.latitude));
    if (!(std::abs(ratio) <= 1)) return std::nullopt;
    double longitude = peak.longitude + deg(std::acos(ratio));
    if (longitude > 180) longitude -= 360;
    return longitude;
}

std::optional<double> GeoCalculations::alphaForPeak(GeoCoordinate peak, double latitude) {
    const double ratio = std::cos(rad(peak.latitude)) / std::cos(rad(latitude));
    if (!(std::abs(ratio) <= 1)) return std::nullopt;
    return deg(std::asin(ratio));
}

double GeoCalculations::courseForAlpha(double alpha, bool westerly) {
    return westerly ? alpha + 180 : alpha;
}

bool GeoCalculations::crosses180Start(GeoCoordinate start, GeoCoordinate end) {
    return std::abs(std::trunc(end.longitude - start.longitude)) > 180;
}

std::vector<double> GeoCalculations::longitudesForTrakFromPoint(GeoCoordinate from,
                                                                GeoCoordinate to) {
    std::vector<double> longitudes;
    const double delta = to.longitude - from.longitude;
    if (!std::isfinite(delta) || !std::isfinite(from.longitude)) return longitudes;
    const double s = std::round(from.longitude);  // half away from zero
    const double n = std::abs(std::trunc(delta));
    if (crosses180Start(from, to)) {
        // The short way round: 360 - n steps (none for a difference of 360 or more).
        for (double k = 0; k < 360 - n; ++k) {
            double value = delta > 0 ? s - k : s + k;
            if (value < -180) value += 360;
            if (value > 180) value -= 360;
            longitudes.push_back(value);
        }
    } else if (n > 1) {
        for (double k = 0; k < n; ++k) longitudes.push_back(delta > 0 ? s + k : s - k);
    }
    return longitudes;
}

GeoCoordinate GeoCalculations::targetForCoord(GeoCoordinate start, double course,
                                              double distanceKm) {
    const double phi1 = rad(start.latitude), theta = rad(course);
    const double delta = distanceKm / kEarthRadiusKm;
    const double sinPhi2 =
        std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta);
    const double phi2 = std::asin(std::clamp(sinPhi2, -1.0, 1.0));
    const double dl = std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                 std::cos(delta) - std::sin(phi1) * sinPhi2);
    double longitude = std::fmod(start.longitude + deg(dl) + 180.0, 360.0);
    if (longitude < 0) longitude += 360.0;
    longitude -= 180.0;
    return {longitude, deg(phi2)};
}

double GeoCalculations::windAngleForWindDir(double windDirection, double trueCourse) {
    const double angle = windDirection - trueCourse;
    return angle > 180 ? angle - 360 : angle;
}

double GeoCalculations::windCorrectionAngleForTrueAirSpeed(double trueAirSpeed, double windSpeed,
                                                           double windAngle) {
    const double ratio = std::sin(rad(windAngle)) * windSpeed / trueAirSpeed;
    if (std::isnan(ratio)) return 0;  // no air speed and no crosswind
    return deg(std::asin(std::clamp(ratio, -1.0, 1.0)));
}

double GeoCalculations::groundSpeedForTrueAirSpeed(double trueAirSpeed, double windAngle,
                                                   double windCorrectionAngle, double windSpeed) {
    const double a = rad(-windAngle), c = rad(windCorrectionAngle);
    // Without a correction worth the name (or with the wind straight along the track) the
    // wind only adds or takes away speed.
    if ((windCorrectionAngle > -1 && windCorrectionAngle < 1) || std::sin(a) == 0)
        return trueAirSpeed - headWindWithWindAngle(windAngle, windSpeed);
    return std::sin(a + c) * (trueAirSpeed / std::sin(a));
}

double GeoCalculations::headWindWithWindAngle(double windAngle, double windSpeed) {
    return std::cos(rad(windAngle)) * windSpeed;
}

}  // namespace model
