#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/GeoCalculations.h"

using model::GeoCalculations;
using model::GeoCoordinate;

namespace {

// Expected values from GeographicLib's GeodSolve on a sphere of 6371 km
// (tools/geodcheck/make_geod_expected.sh).
struct Inverse {
    double lon1, lat1, lon2, lat2, course, finalCourse, km;
};
const Inverse kInverse[] = {
    {13.40, 52.52, -74.01, 40.71, 296.021749, 226.166360, 6385.158411},
    {-0.13, 51.51, 139.69, 35.69, 31.689746, 156.262155, 9558.434978},
    {151.21, -33.87, -70.67, -33.45, 145.282470, 34.524439, 11346.431054},
    {-149.90, 61.22, 139.69, 35.69, 273.156633, 216.290620, 5562.632433},
    {18.42, -33.92, 115.86, -31.95, 120.743651, 57.196034, 8697.846718},
    {-78.47, -0.18, 36.82, -1.29, 91.511673, 89.191570, 12818.387019},
    {-21.94, 64.15, -157.86, 21.31, 319.571317, 197.668472, 9782.951942},
    {10, 60, 10, -20, 180.000000, 180.000000, 8895.594132},
    {10, -20, 10, 60, 0.000000, 0.000000, 8895.594132},
    {13.40, 52.52, 13.50, 52.55, 63.707961, 63.787333, 7.541610},
    {0, 80, 180, 80, 0.000000, 180.000000, 2223.898533},
};
struct Direct {
    double lon1, lat1, course, km, lon2, lat2;
};
const Direct kDirect[] = {
    {13.40, 52.52, 292.5, 6385, -71.335206, 38.573301},
    {151.21, -33.87, 120, 11000, -93.506991, -18.884385},
    {-70, 10, 0, 3000, -70.000000, 36.979648},
    {170, 0, 90, 2000, -172.013568, 0.000000},
};

// Courses agree when they differ by a small angle, 0 and 360 being one direction.
double courseDifference(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

TEST(GeoCalculations, AgreesWithAnIndependentGeodesicSolver) {
    for (const Inverse& c : kInverse) {
        const GeoCoordinate from{c.lon1, c.lat1}, to{c.lon2, c.lat2};
        SCOPED_TRACE(testing::Message()
                     << c.lon1 << "," << c.lat1 << " -> " << c.lon2 << "," << c.lat2);
        // Positions pass through single precision: about a metre.
        EXPECT_NEAR(GeoCalculations::distanceFormCoord(from, to), c.km, 0.005);
        EXPECT_NEAR(GeoCalculations::distanceRADFormCoord(from, to), c.km / 6371.0, 1e-6);
        // The law of cosines loses digits on short hops: a few thousandths of a degree.
        EXPECT_LT(courseDifference(GeoCalculations::startCourseFromToCoord(from, to), c.course),
                  2e-3);
        EXPECT_LT(courseDifference(GeoCalculations::endCourseFrom(from, to), c.finalCourse), 2e-3);
    }
    for (const Direct& c : kDirect) {
        SCOPED_TRACE(testing::Message() << c.lon1 << "," << c.lat1 << " " << c.course);
        const GeoCoordinate target =
            GeoCalculations::targetForCoord({c.lon1, c.lat1}, c.course, c.km);
        EXPECT_NEAR(target.longitude, c.lon2, 1e-4);
        EXPECT_NEAR(target.latitude, c.lat2, 1e-4);
    }
}

TEST(GeoCalculations, DestinationsStayWithinTheLongitudeRange) {
    // Once and a half round the equator westward from 100 W: 80 E.
    const GeoCoordinate far =
        GeoCalculations::targetForCoord({-100, 0}, 270, 1.5 * 2 * M_PI * 6371);
    EXPECT_NEAR(far.longitude, 80, 1e-3);
    EXPECT_NEAR(far.latitude, 0, 1e-3);
    const GeoCoordinate across = GeoCalculations::targetForCoord({-170, 0}, 270, 6371 * M_PI / 9);
    EXPECT_NEAR(across.longitude, 170, 1e-3);  // 20 degrees west of 170 W
    const GeoCoordinate stay = GeoCalculations::targetForCoord({10, 20}, 45, 0);
    EXPECT_NEAR(stay.longitude, 10, 1e-9);
    EXPECT_NEAR(stay.latitude, 20, 1e-5);
}

TEST(GeoCalculations, TheCasesOfTheTrackList) {
    EXPECT_NEAR(GeoCalculations::distanceFormCoord({0, 0}, {90, 0}), 10007.5, 0.05);
    // Angles come back through single precision.
    EXPECT_NEAR(GeoCalculations::startCourseFromToCoord({0, 0}, {10, 0}), 90, 1e-5);
    EXPECT_NEAR(GeoCalculations::startCourseFromToCoord({0, 0}, {-10, 0}), 270, 1e-5);
    EXPECT_TRUE(GeoCalculations::crosses180Start({170, 0}, {-170, 0}));
    EXPECT_FALSE(GeoCalculations::crosses180Start({10, 0}, {20, 0}));
    EXPECT_FALSE(GeoCalculations::crosses180Start({0, 0}, {180.5, 0}));  // 180 is not over

    struct Track {
        double from, to;
        std::vector<double> longitudes;
    };
    const Track tracks[] = {
        {170, -170, {170, 171,  172,  173,  174,  175,  176,  177,  178,  179,
                     180, -179, -178, -177, -176, -175, -174, -173, -172, -171}},
        {-170, 170, {-170, -171, -172, -173, -174, -175, -176, -177, -178, -179,
                     -180, 179,  178,  177,  176,  175,  174,  173,  172,  171}},
        {10.3, 15.7, {10, 11, 12, 13, 14}},
        {15.7, 10.3, {16, 15, 14, 13, 12}},
        {10, 11, {}},
        {10, 12, {10, 11}},
        {-0.5, 2, {-1, 0}},
        {0, 0, {}},
        {0, 360, {}},
    };
    for (const Track& t : tracks)
        EXPECT_EQ(GeoCalculations::longitudesForTrakFromPoint({t.from, 0}, {t.to, 5}), t.longitudes)
            << t.from << " -> " << t.to;
    EXPECT_TRUE(GeoCalculations::longitudesForTrakFromPoint({NAN, 0}, {10, 0}).empty());
    EXPECT_TRUE(GeoCalculations::longitudesForTrakFromPoint({0, 0}, {1e300, 0}).empty());
}

TEST(GeoCalculations, IdenticalPointsAndPolesGiveTheLimits) {
    const GeoCoordinate places[] = {{13.4, 52.52}, {0, 0}, {-179.99, -89.5}, {0.1, 89.9999}};
    for (const GeoCoordinate p : places) {
        SCOPED_TRACE(testing::Message() << p.longitude << "," << p.latitude);
        EXPECT_EQ(GeoCalculations::distanceFormCoord(p, p), 0.0);
        EXPECT_EQ(GeoCalculations::startCourseFromToCoord(p, p), 0.0);
        EXPECT_EQ(GeoCalculations::endCourseFrom(p, p), 180.0);
        EXPECT_EQ(GeoCalculations::startRADCourseFrom(p, p), 0.0);
        EXPECT_EQ(GeoCalculations::startCourseFromToCoordWithDistance(p, p, 0), 0.0);
        EXPECT_FALSE(std::isnan(GeoCalculations::endCourseRadFrom(p, p)));
    }
    // The same place under another longitude.
    EXPECT_EQ(GeoCalculations::distanceFormCoord({-180, 10}, {180, 10}), 0.0);
    EXPECT_EQ(GeoCalculations::distanceFormCoord({10, 90}, {-50, 90}), 0.0);
    // From a pole every way leads south (north pole) or north (south pole).
    EXPECT_NEAR(GeoCalculations::startCourseFromToCoord({0, 90}, {10, 0}), 180.0, 1e-5);
    EXPECT_NEAR(GeoCalculations::startCourseFromToCoord({0, 90}, {-10, 0}), 180.0, 1e-5);
    EXPECT_EQ(GeoCalculations::startCourseFromToCoord({0, -90}, {30, 10}), 0.0);
    // Antipodes: any course; north.
    const double antipodal = GeoCalculations::startCourseFromToCoord({0, 0}, {180, 0});
    EXPECT_FALSE(std::isnan(antipodal));
    EXPECT_NEAR(GeoCalculations::distanceFormCoord({0, 0}, {180, 0}), 6371 * M_PI, 1e-3);
}

TEST(GeoCalculations, ThePeakLiesOnTheCircleThroughBothPoints) {
    for (const Inverse& c : kInverse) {
        if (c.lon1 == c.lon2 || std::abs(c.lon1 - c.lon2) == 180) continue;  // a pole
        const GeoCoordinate from{c.lon1, c.lat1}, to{c.lon2, c.lat2};
        SCOPED_TRACE(testing::Message()
                     << c.lon1 << "," << c.lat1 << " -> " << c.lon2 << "," << c.lat2);
        const GeoCoordinate peak = GeoCalculations::peakPointForCoord(from, to);
        EXPECT_GE(std::abs(peak.latitude), std::abs(c.lat1) - 1e-4);
        EXPECT_GE(std::abs(peak.latitude), std::abs(c.lat2) - 1e-4);
        EXPECT_EQ(peak.latitude < 0, c.lat1 < 0 && c.lat2 < 0);
        EXPECT_NEAR(GeoCalculations::wapointLatForPeak(peak, c.lon1), c.lat1, 1e-3);
        EXPECT_NEAR(GeoCalculations::wapointLatForPeak(peak, c.lon2), c.lat2, 1e-3);
        // Way-points at the points' latitudes lie at one of the two longitudes found there.
        for (const GeoCoordinate p : {from, to}) {
            const auto lon = GeoCalculations::wapointLonForPeak(peak, p.latitude);
            ASSERT_TRUE(lon);
            const double east = *lon - peak.longitude, west = peak.longitude - *lon;
            const double mirrored = peak.longitude - east;
            EXPECT_TRUE(courseDifference(*lon, p.longitude) < 1e-3 ||
                        courseDifference(mirrored, p.longitude) < 1e-3)
                << *lon << " " << west;
            // The course angle there is that of the track (folded into 0..90).
            const auto alpha = GeoCalculations::alphaForPeak(peak, p.latitude);
            ASSERT_TRUE(alpha);
            EXPECT_GE(*alpha, 0);
            EXPECT_LE(*alpha, 90.0001);
        }
    }
    // The circle through (0, 0) and (90, 45) peaks at 45 north over longitude 90.
    const GeoCoordinate peak = GeoCalculations::peakPointForCoord({0, 0}, {90, 45});
    EXPECT_NEAR(peak.latitude, 45, 1e-4);
    EXPECT_NEAR(peak.longitude, 90, 1e-4);
    EXPECT_NEAR(*GeoCalculations::alphaForPeak(peak, 0), 45, 1e-4);
    EXPECT_FALSE(GeoCalculations::alphaForPeak(peak, 60));
    EXPECT_FALSE(GeoCalculations::wapointLonForPeak(peak, 60));
    EXPECT_LT(courseDifference(*GeoCalculations::wapointLonForPeak(peak, 0), 180), 1e-4);
    EXPECT_EQ(GeoCalculations::courseForAlpha(45, true), 225);
    EXPECT_EQ(GeoCalculations::courseForAlpha(45, false), 45);
}

TEST(GeoCalculations, WindTriangle) {
    EXPECT_EQ(GeoCalculations::windAngleForWindDir(350, 10), -20);
    EXPECT_EQ(GeoCalculations::windAngleForWindDir(10, 350), -340);
    EXPECT_EQ(GeoCalculations::windAngleForWindDir(90, 0), 90);
    EXPECT_NEAR(GeoCalculations::headWindWithWindAngle(60, 20), 10, 1e-6);
    // 30 knots across a 100-knot track: asin(0.3).
    EXPECT_NEAR(GeoCalculations::windCorrectionAngleForTrueAirSpeed(100, 30, 90), 17.4576, 1e-3);
    // A crosswind faster than the aircraft: the largest correction.
    EXPECT_NEAR(GeoCalculations::windCorrectionAngleForTrueAirSpeed(20, 30, 90), 90, 1e-4);
    EXPECT_EQ(GeoCalculations::windCorrectionAngleForTrueAirSpeed(0, 0, 90), 0);
    // A small correction: air speed minus head wind.
    EXPECT_NEAR(GeoCalculations::groundSpeedForTrueAirSpeed(100, 60, 0.5, 20), 90, 1e-6);
    EXPECT_NEAR(GeoCalculations::groundSpeedForTrueAirSpeed(100, 180, 0, 20), 120, 1e-6);
    // The law of sines: wind from 90 degrees right at 30 knots, 100 knots of air speed.
    const double wca = GeoCalculations::windCorrectionAngleForTrueAirSpeed(100, 30, 90);
    EXPECT_NEAR(GeoCalculations::groundSpeedForTrueAirSpeed(100, 90, wca, 30),
                std::sqrt(100.0 * 100 - 30 * 30), 1e-3);
}

}  // namespace

// Two longitudes of one pole are one place for the courses too, not a start at the pole: the
// same-place answers, as for any identical points.
TEST(GeoCalculations, TwoLongitudesOfAPoleAreOnePlaceForCourses) {
    for (const double latitude : {90.0, -90.0}) {
        const GeoCoordinate a{10, latitude}, b{-50, latitude};
        SCOPED_TRACE(latitude);
        EXPECT_EQ(GeoCalculations::startCourseFromToCoord(a, b), 0.0);
        EXPECT_EQ(GeoCalculations::endCourseFrom(a, b), 180.0);
        EXPECT_EQ(GeoCalculations::startRADCourseFrom(a, b), 0.0);
        EXPECT_EQ(GeoCalculations::startCourseFromToCoordWithDistance(a, b, 0), 0.0);
    }
}

// A track that crosses the equator peaks at the northern vertex of its great circle, found
// here from the circle's plane: (-30, -20) to (60, 40) at 42.447 N over 83.449 E; (10, 35) to
// (100, -25) at 40.073 N over 23.662 W.
TEST(GeoCalculations, ThePeakOfATrackAcrossTheEquator) {
    const struct {
        GeoCoordinate from, to, peak;
    } cases[] = {{{-30, -20}, {60, 40}, {83.4494, 42.4472}},
                 {{10, 35}, {100, -25}, {-23.6619, 40.0729}}};
    for (const auto& c : cases) {
        const GeoCoordinate peak = GeoCalculations::peakPointForCoord(c.from, c.to);
        EXPECT_NEAR(peak.latitude, c.peak.latitude, 1e-3) << c.from.longitude;
        EXPECT_LT(courseDifference(peak.longitude, c.peak.longitude), 1e-3) << c.from.longitude;
    }
}
