/*
 * Checks the conversions between longitude and latitude and frame pixels, and the view values they
 * rest on, for a world drawn as a flat map (blend 0), a globe (blend 1) or a mix of both. A zeroed
 * SphereView is first filled by SphereViewSetup; the conversions then only read it, so setup has
 * to come before them. Many tests chain the two directions: a pixel goes to a geographic point and
 * back, or a point to its pixel and back. Pixel y grows downwards, while the content rectangle
 * counts its rows from the bottom.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/SphereView.h"

namespace {

constexpr uint64_t kNoon2000 = 946728000;      // 2000-01-01 12:00 UTC
// 43,200 seconds, half a day, before kNoon2000, so the sun's angle at the two times differs by
// half a turn.
constexpr uint64_t kMidnight2000 = 946684800;  // 2000-01-01 00:00 UTC

// Fixes the setup arguments no test here varies, so two views differ only by what the test passes.
// The default offsets of 0 on the square frame mean no turn and no tilt.
SphereView makeView(float lerp, float scale = 1.0f, float offX = 0.0f, float offY = 0.0f,
                    int w = 512, int h = 512, uint64_t time = kNoon2000) {
    SphereView v{};
    SphereViewSetup(&v, 4.0f, 200, w, h, scale, offX, offY, lerp, time, 0.5f);
    return v;
}

// Brings an angle into (-pi, pi] by whole turns: 3.5 becomes about -2.78, and -pi becomes pi.
// Differences of angles go through it because equal directions may be a full turn apart.
float wrapAngle(float a) {
    while (a > kEnginePi) a -= kEngineTwoPi;
    while (a <= -kEnginePi) a += kEngineTwoPi;
    return a;
}

// Reads a turn about the vertical axis from two entries of the matrix's first column. Its caller
// keeps offY at 0, so the view has no tilt.
float sunAngle(const SphereView& v) { return std::atan2(-v.spaceMatrix[6], v.spaceMatrix[0]); }

}  // namespace

TEST(SphereView, DayFractionAndSunAngleAtNoonAndMidnight) {
    const auto noon = SphereViewComputeTimeFractions(kNoon2000);
    // Half a day at noon shows that days are counted from 2000-01-01 00:00 UTC, not from noon.
    EXPECT_NEAR(noon.days, 0.5, 1e-9);
    EXPECT_NEAR(noon.dayFraction, 0.5, 1e-9);
    const auto midnight = SphereViewComputeTimeFractions(kMidnight2000);
    EXPECT_NEAR(std::fabs(midnight.dayFraction), 0.0, 1e-9);

    // The sun has to turn together with the globe, so its angle is compared with geoOffsetX at
    // several horizontal offsets: equal to it at noon, up to a whole turn, and half a turn away at
    // midnight.
    for (float offX : {0.0f, 100.0f, -333.0f}) {
        SphereView v = makeView(1.0f, 1.0f, offX, 0.0f, 512, 512, kNoon2000);
        EXPECT_NEAR(wrapAngle(sunAngle(v) - (v.geoOffsetX - kEngineTwoPi)), 0.0f, 1e-5f) << offX;
        v = makeView(1.0f, 1.0f, offX, 0.0f, 512, 512, kMidnight2000);
        EXPECT_NEAR(wrapAngle(sunAngle(v) - (v.geoOffsetX - kEnginePi)), 0.0f, 1e-5f) << offX;
    }
}

TEST(SphereView, SunStandsNorthInJuneAndSouthInDecember) {
    const SphereView june = makeView(1.0f, 1.0f, 0, 0, 512, 512, 961588800);      // 2000-06-21
    const SphereView december = makeView(1.0f, 1.0f, 0, 0, 512, 512, 977400000);  // 2000-12-21
    // Both times are noon UTC near a solstice. The expected sine is about 0.391; the tolerance of
    // 0.01 also admits the sine of 23.44 degrees, about 0.398.
    EXPECT_NEAR(june.sunDirY, std::sin(23.0 * M_PI / 180.0), 0.01);
    EXPECT_NEAR(december.sunDirY, -std::sin(23.0 * M_PI / 180.0), 0.01);
    EXPECT_NEAR(june.sunDirX * june.sunDirX + june.sunDirY * june.sunDirY, 1.0f, 1e-6f);
}

TEST(SphereView, SetupFillsScalesAndOffsets) {
    const SphereView v = makeView(1.0f, 1.5f, 64.0f, -32.0f, 800, 400);
    EXPECT_FLOAT_EQ(v.aspectRatio, 0.5f);
    EXPECT_FLOAT_EQ(v.scaleY, 3.0f);
    EXPECT_FLOAT_EQ(v.scaleX, 1.5f);
    // With these inputs both offsets come to -0.76: 2 * 1.5 * 64 / 800 is 0.24 and 2 * 1.5 * 32 /
    // 400 is also 0.24. The vertical offset enters with the opposite sign, hence the negative
    // offY.
    EXPECT_FLOAT_EQ(v.offsetX, 2.0f * 1.5f * 64.0f / 800.0f - 1.0f);
    EXPECT_FLOAT_EQ(v.offsetY, -1.0f - 2.0f * 1.5f * -32.0f / 400.0f);
    EXPECT_FLOAT_EQ(v.scaleX3D, 1.5f * 0.15f);
    EXPECT_EQ(v.scissorRectWidth, 0);
}

TEST(SphereView, PoleAtScaleOneIsPointThreeOfTheFrameHeight) {
    // Offsets 0 on a square frame: no turn and no tilt, so the pole stands straight up.
    const SphereView v = makeView(1.0f);
    EXPECT_NEAR(v.geoOffsetX, 0.0f, 1e-6f);
    EXPECT_NEAR(v.geoOffsetY, 0.0f, 1e-6f);
    float x, y, z, px, py, pz;
    // The expected pixel is (256, 179.2): 0.3 of the 256-pixel half height is 76.8 pixels above
    // the centre.
    SphereViewGeoToScreenAndPoint(&v, 0.0f, kEngineHalfPi, &x, &y, &z, &px, &py, &pz);
    EXPECT_NEAR(py, 1.0f, 1e-6f);
    EXPECT_NEAR(pz, 0.0f, 1e-6f);
    // Normalised y 0.3 is 0.15 of the frame above the centre.
    EXPECT_NEAR(y, 512.0f * (0.5f - 0.15f), 1e-3f);
    EXPECT_NEAR(x, 256.0f, 1e-3f);
}

TEST(SphereView, CentrePixelReturnsThePointFacingTheViewer) {
    const SphereView v = makeView(1.0f, 1.0f, 40.0f, 25.0f);
    float lon, lat;
    ASSERT_EQ(SphereViewScreenToGeo(&v, 256.0f, 256.0f, &lon, &lat), 1);
    float x, y, z, px, py, pz;
    SphereViewGeoToScreenAndPoint(&v, lon, lat, &x, &y, &z, &px, &py, &pz);
    // On the turned unit sphere the viewer is on the negative z side, so -1 is the nearest
    // possible point. The separate output z has the other sense: 1 here, and not above 0 for a
    // hidden point.
    EXPECT_NEAR(pz, -1.0f, 1e-5f);
    EXPECT_NEAR(z, 1.0f, 1e-4f);
    EXPECT_NEAR(x, 256.0f, 1e-2f);
    EXPECT_NEAR(y, 256.0f, 1e-2f);
}

TEST(SphereView, PixelBesideTheGlobeIsOffTheGlobe) {
    const SphereView v = makeView(1.0f);
    float lon, lat;
    EXPECT_EQ(SphereViewScreenToGeo(&v, 5.0f, 5.0f, &lon, &lat), 0);
    // Straight above the centre, but far beyond the pole, which stands at y 179.2 at this scale.
    EXPECT_EQ(SphereViewScreenToGeo(&v, 256.0f, 40.0f, &lon, &lat), 0);
}

TEST(SphereView, FlatPixelAboveTheMapIsOffTheMap) {
    // Scale 0.25: the map is 128 pixels high, centred vertically by the offset.
    const SphereView v = makeView(0.0f, 0.25f, 1024.0f, -768.0f);
    // offsetY is -0.25 and scaleY 0.5, so the map fills rows 192 to 320 and row 2 lies well above
    // it.
    float lon, lat;
    EXPECT_EQ(SphereViewScreenToGeo(&v, 256.0f, 2.0f, &lon, &lat), 0);
    // The latitude is written even when the result is 0, and it runs on past the pole instead of
    // being clamped.
    EXPECT_GT(lat, kEngineHalfPi);
    EXPECT_EQ(SphereViewScreenToGeo(&v, 256.0f, 256.0f, &lon, &lat), 1);
}

TEST(SphereView, HiddenPointMapsToTheVisiblePointInFrontOfIt) {
    const SphereView v = makeView(1.0f);
    // The facing point is at longitude -pi/2; 75 degrees from it pz lies in (-0.5, 0).
    const float lon = -kEngineHalfPi + 75.0f * kEnginePi / 180.0f, lat = 0.0f;
    float x, y, z, px, py, pz;
    SphereViewGeoToScreenAndPoint(&v, lon, lat, &x, &y, &z, &px, &py, &pz);
    // Guards the premise: pz is -cos(75 degrees), about -0.26. The point is on the near half of
    // the sphere, yet perspective puts it beyond the visible horizon, so z must not be positive.
    ASSERT_GT(pz, -0.5f);
    ASSERT_LT(pz, 0.0f);
    EXPECT_LE(z, 0.0f);
    float lon2, lat2;
    ASSERT_EQ(SphereViewScreenToGeo(&v, x, y, &lon2, &lat2), 1);
    // The same pixel has to give another longitude, because the ray meets the nearer surface
    // first. Projecting that point again must land on the same pixel with a positive z.
    EXPECT_GT(std::fabs(wrapAngle(lon2 - lon)), 0.1f);
    float x2, y2, z2;
    SphereViewGeoToScreen(&v, lon2, lat2, &x2, &y2, &z2);
    EXPECT_GT(z2, 0.0f);
    EXPECT_NEAR(x2, x, 0.05f);
    EXPECT_NEAR(y2, y, 0.05f);
}

TEST(SphereView, RaySphereIntersectFindsTheNearerPointOrMisses) {
    float x, y, z;
    ASSERT_EQ(RaySphereIntersect(0, 0, -3, 0, 0, 1, 0, 0, 0, 1, &x, &y, &z), 1);
    EXPECT_FLOAT_EQ(z, -1.0f);
    // Moving the sphere's centre and the ray together by (5, 2) with radius 2 shows that the hit
    // is returned in the ray's coordinates, not relative to the centre.
    ASSERT_EQ(RaySphereIntersect(5, 2, -3, 0, 0, 1, 5, 2, 0, 2, &x, &y, &z), 1);
    EXPECT_FLOAT_EQ(z, -2.0f);
    EXPECT_EQ(RaySphereIntersect(1, 0, -3, 0, 0, 1, 0, 0, 0, 1, &x, &y, &z), 0);  // tangent
    EXPECT_EQ(RaySphereIntersect(2, 0, -3, 0, 0, 1, 0, 0, 0, 1, &x, &y, &z), 0);
}

TEST(SphereView, RotationsAreRowVectorTimesMatrix) {
    const SphereView v = makeView(1.0f, 1.0f, 70.0f, -40.0f);
    float x, y, z;
    SphereViewRotateByWorld(&v, 0, 1, 0, &x, &y, &z);
    // A row vector (0, 1, 0) picks out the second row, entries 3 to 5; the column convention would
    // give entries 1, 4 and 7.
    EXPECT_FLOAT_EQ(x, v.worldMatrix[3]);
    EXPECT_FLOAT_EQ(y, v.worldMatrix[4]);
    EXPECT_FLOAT_EQ(z, v.worldMatrix[5]);
    SphereViewRotateBySpace(&v, 0, 0, 1, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, v.spaceMatrix[6]);
    EXPECT_FLOAT_EQ(z, v.spaceMatrix[8]);
    float a = 3, b = 0, c = 4;
    NormalizeVector3(&a, &b, &c);
    EXPECT_FLOAT_EQ(a, 0.6f);
    EXPECT_FLOAT_EQ(c, 0.8f);
}

struct RoundTripCase {
    // Becomes the suffix of the generated test's name, so it must be unique and made of letters
    // and digits.
    const char* name;
    float lerp, scale, offX, offY;
    float px, py;
};

class SphereViewRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// The blend is 0 or 1 in these cases, since between them the two directions are not inverses. For
// flatCorner, pixel (100, 60) lies 100 / 960 * 360 = 37.5 degrees east of the left edge, at
// longitude -142.5, and 60 / 480 * 180 = 22.5 degrees below the pole, at latitude 67.5.
TEST_P(SphereViewRoundTrip, ScreenToGeoAndBackGivesThePixel) {
    const RoundTripCase& c = GetParam();
    const SphereView v = makeView(c.lerp, c.scale, c.offX, c.offY, 640, 480);
    float lon, lat;
    ASSERT_EQ(SphereViewScreenToGeo(&v, c.px, c.py, &lon, &lat), 1);
    // Longitude 180 has a single form: pi is allowed, -pi is not.
    EXPECT_GT(lon, -kEnginePi);
    EXPECT_LE(lon, kEnginePi);
    float x, y, z;
    SphereViewGeoToScreen(&v, lon, lat, &x, &y, &z);
    EXPECT_NEAR(x, c.px, 0.02f);
    EXPECT_NEAR(y, c.py, 0.02f);
    if (c.lerp >= 1.0f) {
        EXPECT_GT(z, 0.0f);
    }
}

// At scale 1 on 640 x 480 the flat map is 960 x 480 pixels; offsets (0, 0) centre it
// vertically with longitude 180 at the left edge, offset x 320 brings longitude 180 to the
// middle. On the globe offset x 320 turns longitude 180 to face the viewer.
INSTANTIATE_TEST_SUITE_P(
    Cases, SphereViewRoundTrip,
    testing::Values(RoundTripCase{"flatCentre", 0.0f, 1.0f, 0.0f, 0.0f, 320.0f, 240.0f},
                    RoundTripCase{"flatCorner", 0.0f, 1.0f, 0.0f, 0.0f, 100.0f, 60.0f},
                    RoundTripCase{"flatZoomed", 0.0f, 3.0f, 500.0f, 300.0f, 420.0f, 200.0f},
                    RoundTripCase{"flatDatelineWest", 0.0f, 1.0f, 320.0f, 0.0f, 318.0f, 240.0f},
                    RoundTripCase{"flatDatelineEast", 0.0f, 1.0f, 320.0f, 0.0f, 322.0f, 240.0f},
                    RoundTripCase{"flatDatelineHigh", 0.0f, 2.0f, 160.0f, -120.0f, 321.0f, 20.0f},
                    RoundTripCase{"globeCentre", 1.0f, 1.0f, 0.0f, 0.0f, 320.0f, 240.0f},
                    RoundTripCase{"globeRimSide", 1.0f, 1.0f, 0.0f, 0.0f, 320.0f + 70.0f, 240.0f},
                    RoundTripCase{"globeTilted", 1.0f, 2.0f, 123.0f, -77.0f, 250.0f, 180.0f},
                    RoundTripCase{"globeDatelineWest", 1.0f, 1.0f, 320.0f, 0.0f, 315.0f, 250.0f},
                    RoundTripCase{"globeDatelineEast", 1.0f, 1.0f, 320.0f, 0.0f, 325.0f, 230.0f},
                    RoundTripCase{"globeNearPole", 1.0f, 1.0f, 0.0f, 0.0f, 320.0f, 175.0f}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// Gives the dateline round trips their meaning. On the flat map 5 pixels are 5 / 960 of a turn,
// about 0.033, so the longitudes should be near 3.109 and -3.109. A size above 3 rules out a sign
// change at longitude 0.
TEST(SphereView, DatelineCasesReallyStraddleTheDateLine) {
    for (float lerp : {0.0f, 1.0f}) {
        const SphereView v = makeView(lerp, 1.0f, 320.0f, 0.0f, 640, 480);
        float lonW, latW, lonE, latE;
        ASSERT_EQ(SphereViewScreenToGeo(&v, 315.0f, 240.0f, &lonW, &latW), 1);
        ASSERT_EQ(SphereViewScreenToGeo(&v, 325.0f, 240.0f, &lonE, &latE), 1);
        // Neighbouring pixels on both sides of longitude 180.
        EXPECT_GT(std::fabs(lonW), 3.0f) << lerp;
        EXPECT_GT(std::fabs(lonE), 3.0f) << lerp;
        EXPECT_LT(lonW * lonE, 0.0f) << lerp;
    }
}

TEST(SphereView, MidBlendPositionMixesFlatAndGlobe) {
    const float lon = 0.7f, lat = 0.3f;
    float xf, yf, zf, xg, yg, zg, xm, ym, zm;
    SphereView flat = makeView(0.0f, 1.2f, 90.0f, 10.0f, 640, 480);
    SphereView globe = makeView(1.0f, 1.2f, 90.0f, 10.0f, 640, 480);
    SphereView mid = makeView(0.5f, 1.2f, 90.0f, 10.0f, 640, 480);
    SphereViewGeoToScreen(&flat, lon, lat, &xf, &yf, &zf);
    SphereViewGeoToScreen(&globe, lon, lat, &xg, &yg, &zg);
    SphereViewGeoToScreen(&mid, lon, lat, &xm, &ym, &zm);
    // Positions and z blend linearly, but the way back does not: it picks one of the two shapes by
    // a threshold, which the second half of this test pins down.
    EXPECT_NEAR(xm, 0.5f * (xf + xg), 1e-3f);
    EXPECT_NEAR(ym, 0.5f * (yf + yg), 1e-3f);
    EXPECT_FLOAT_EQ(zf, 1.0f);
    EXPECT_NEAR(zm, 0.5f * (zf + zg), 1e-5f);

    // Below a blend of 0.9 the pixel reads the flat map; from 0.9 on it reads the globe.
    float lonA, latA, lonB, latB;
    SphereView almost = makeView(0.89f, 1.2f, 90.0f, 10.0f, 640, 480);
    SphereView nearly = makeView(0.9f, 1.2f, 90.0f, 10.0f, 640, 480);
    ASSERT_EQ(SphereViewScreenToGeo(&almost, 330.0f, 250.0f, &lonA, &latA), 1);
    ASSERT_EQ(SphereViewScreenToGeo(&flat, 330.0f, 250.0f, &lonB, &latB), 1);
    EXPECT_FLOAT_EQ(lonA, lonB);
    ASSERT_EQ(SphereViewScreenToGeo(&nearly, 330.0f, 250.0f, &lonA, &latA), 1);
    ASSERT_EQ(SphereViewScreenToGeo(&globe, 330.0f, 250.0f, &lonB, &latB), 1);
    EXPECT_FLOAT_EQ(lonA, lonB);
}

// The part of the frame the weather layers may draw into: around the globe's outline, the flat
// map's own height, or (blending between them, or a globe larger than the frame) all of it.
TEST(SphereView, ContentRectHoldsTheGlobeOrTheMap) {
    // bounded tells whether a rectangle is expected; a width and height of 0 stand for the whole
    // frame. At scale 5.5 the pole is 0.3 * 5.5 * 400 = 660 pixels from the centre, more than even
    // the 640 of half the width.
    struct Case {
        float lerp, scale, offX, offY;
        bool bounded;
    } cases[] = {
        {1.0f, 1.0f, 300.0f, 120.0f, true},  // the app's starting view
        {1.0f, 2.0f, -40.0f, 10.0f, true},  {1.0f, 5.5f, 0.0f, 0.0f, false},  // covers the frame
        {0.5f, 1.0f, 0.0f, 0.0f, false},     // on the way to the flat map
        {0.0f, 0.5f, 100.0f, 300.0f, true},  // a flat map lower than the frame
    };
    const int W = 1280, H = 800;
    for (const Case& c : cases) {
        const SphereView v = makeView(c.lerp, c.scale, c.offX, c.offY, W, H);
        ASSERT_EQ(v.contentRectWidth > 0, c.bounded) << c.lerp << " " << c.scale;
        EXPECT_EQ(v.contentRectHeight > 0, c.bounded);
        if (!c.bounded) continue;
        // Every point of the world in the frame lands inside, 16 pixels from the edges that
        // are not the frame's (the room of shadows and filtering).
        int lowest = H, highest = 0;
        for (float lat = -1.57f; lat <= 1.57f; lat += 0.05f)
            for (float lon = -3.14f; lon <= 3.14f; lon += 0.05f) {
                float x, y, z;
                // z is ignored on purpose of coverage: points on the far side also project inside
                // the globe's outline, so they must fit as well.
                SphereViewGeoToScreen(&v, lon, lat, &x, &y, &z);
                const float glY = float(H) - y;  // the rectangle's rows run bottom up
                // The rectangle is clipped to the frame, so points outside the frame say nothing
                // about it.
                if (x < 0.0f || x > float(W) || glY < 0.0f || glY > float(H)) continue;
                const int left = v.contentRectX, bottom = v.contentRectY;
                const int right = left + v.contentRectWidth, top = bottom + v.contentRectHeight;
                // An edge at 0 or at the frame's size gets no margin. With left at 200 the points
                // must start at 216, with left at 0 just at 0.
                EXPECT_GE(x, float(left > 0 ? left + 16 : 0)) << lon << " " << lat;
                EXPECT_LE(x, float(right < W ? right - 16 : W));
                EXPECT_GE(glY, float(bottom > 0 ? bottom + 16 : 0)) << lon << " " << lat;
                EXPECT_LE(glY, float(top < H ? top - 16 : H));
                lowest = std::min(lowest, int(glY));
                highest = std::max(highest, int(glY));
            }
        // ... and the rectangle is not much larger than what it holds.
        EXPECT_LT(v.contentRectHeight, int(1.1f * float(highest - lowest)) + 40) << c.scale;
        if (c.lerp == 0.0f) {
            EXPECT_EQ(v.contentRectWidth, W);  // the flat map repeats
        }
    }
}
