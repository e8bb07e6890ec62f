#pragma once
// Navigation on a sphere of 6371 km: great-circle distance, initial and final course, the
// vertex of a great circle and its way-points, the whole-degree longitudes a track passes,
// the destination from a start, course and distance, and the wind triangle of air navigation.
//
// Coordinates are (longitude, latitude) in degrees, east and north positive; courses are
// degrees clockwise from north. Every degree value enters the trigonometry through
// DegreesToRadians and every angle comes back through RadiansToDegrees, so positions and
// angles pass through single precision.
//
// Where the formulas have no value (identical points, a start at a pole, antipodes) the
// operations answer the limit: no distance, and course 0 (north), or 180 from the north pole.
#include <optional>
#include <vector>

namespace model {

struct GeoCoordinate {
    double longitude = 0;
    double latitude = 0;
    bool operator==(const GeoCoordinate&) const = default;
};

class GeoCalculations {
public:
    static constexpr double kEarthRadiusKm = 6371.0;

    // Kilometres along the great circle.
    static double distanceFormCoord(GeoCoordinate from, GeoCoordinate to);
    // The central angle in radians.
    static double distanceRADFormCoord(GeoCoordinate from, GeoCoordinate to);

    // The initial course in degrees, 0 to 360. East and west are told apart by the shorter
    // way round, so a track across the 180th meridian keeps its direction.
    static double startCourseFromToCoord(GeoCoordinate from, GeoCoordinate to);
    // The angle between north and the track at the start for a given central angle, in
    // radians from 0 to pi, without telling east from west.
    static double startCourseFromToCoordWithDistance(GeoCoordinate from, GeoCoordinate to,
                                                     double distance);
    // The initial course as a plain arc tangent, radians from -pi/2 to pi/2.
    static double startRADCourseFrom(GeoCoordinate from, GeoCoordinate to);

    // The final course at the destination in degrees.
    static double endCourseFrom(GeoCoordinate from, GeoCoordinate to);
    // The course at the destination in radians, 0 to pi on eastward tracks and as the vertex
    // computation takes it.
    static double endCourseRadFrom(GeoCoordinate from, GeoCoordinate to);

    // The vertex (the point nearest a pole) of the great circle through both points: the
    // northern one, or the southern one when both points lie south of the equator.
    static GeoCoordinate peakPointForCoord(GeoCoordinate from, GeoCoordinate to);
    // The latitude where the great circle of the vertex crosses the longitude.
    static double wapointLatForPeak(GeoCoordinate peak, double longitude);
    // The longitude east of the vertex where its great circle reaches the latitude (the other
    // one lies as far west); nothing when the circle does not reach it.
    static std::optional<double> wapointLonForPeak(GeoCoordinate peak, double latitude);
    // The course angle of the vertex's great circle at the latitude, 0 to 90 degrees; nothing
    // when the circle does not reach it.
    static std::optional<double> alphaForPeak(GeoCoordinate peak, double latitude);
    static double courseForAlpha(double alpha, bool westerly);

    // Whether the whole-degree longitude difference is over 180 (the track crosses the 180th
    // meridian the short way round).
    static bool crosses180Start(GeoCoordinate start, GeoCoordinate end);
    // The whole-degree longitudes a track passes, from the start's rounded longitude towards
    // the end (not included); the short way round across the 180th meridian.
    static std::vector<double> longitudesForTrakFromPoint(GeoCoordinate from, GeoCoordinate to);

    // The destination after `distanceKm` along the great circle that leaves `start` on
    // `course` (degrees), its longitude from -180 up to (not including) 180.
    static GeoCoordinate targetForCoord(GeoCoordinate start, double course, double distanceKm);

    // Wind direction minus course, less 360 when that is over 180.
    static double windAngleForWindDir(double windDirection, double trueCourse);
    // The heading correction in degrees; a crosswind stronger than the air speed gives the
    // largest correction, 90 degrees.
    static double windCorrectionAngleForTrueAirSpeed(double trueAirSpeed, double windSpeed,
                                                     double windAngle);
    static double groundSpeedForTrueAirSpeed(double trueAirSpeed, double windAngle,
                                             double windCorrectionAngle, double windSpeed);
    static double headWindWithWindAngle(double windAngle, double windSpeed);
};

}  // namespace model
