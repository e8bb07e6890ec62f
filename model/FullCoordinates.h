#pragma once
// The position record of the sun, the moon or an observer. Angles are radians (az, alt and
// moonAge are degrees once moonPositionWithDate has rounded them), distances kilometres.
namespace model {

struct FullCoordinates {
    double x = 0, y = 0, z = 0;  // Cartesian position
    // Ecliptic for sun and moon; geographic (geodetic latitude) for an observer.
    double lon = 0, lat = 0;
    double radius = 0;    // observer's distance from the Earth's centre
    double distance = 0;  // body's distance from the Earth's centre
    double dec = 0, ra = 0;
    double orbitLon = 0;  // moon's true orbital longitude
    double diameter = 0;  // apparent angular diameter
    double parallax = 0;  // horizontal parallax
    double raGeocentric = 0, decGeocentric = 0;
    double raTopocentric = 0, decTopocentric = 0, distanceTopocentric = 0;
    double az = 0, alt = 0;  // azimuth from north through east, altitude
    double moonAge = 0;      // moon's elongation from the sun along the ecliptic
    double phase = 0;        // illuminated fraction, 0 to 1
    double anomalyMean = 0;  // sun's mean anomaly
};

}  // namespace model
