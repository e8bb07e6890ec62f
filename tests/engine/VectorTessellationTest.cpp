#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/VectorTessellation.h"

namespace {

struct P {
    float lon, lat;
    float scale = 1.0f;
    uint8_t r = 255, g = 255, b = 255, a = 255;
};

VectorRecord record(int type, const std::vector<P>& points, int shapeType = 0) {
    VectorRecord r;
    r.type = type;
    r.shapeType = shapeType;
    for (const P& p : points) r.points.push_back({p.lon, p.lat, p.scale, {p.r, p.g, p.b, p.a}});
    return r;
}

class Tessellation : public ::testing::Test {
protected:
    std::vector<VectorVertex> scratch = std::vector<VectorVertex>(VectorScratchVertices);
    int32_t tessellate(VectorRecord& r) { return VectorTessellate(&r, scratch.data()); }
};

bool finite(const VectorRecord& r) {
    for (const VectorVertex& v : r.vertices)
        for (float f : {v.x, v.y, v.dx, v.dy, v.u, v.v, v.scale})
            if (!std::isfinite(f)) return false;
    return true;
}

// The area covered by the triangles of a filled shape.
double area(const VectorRecord& r) {
    double sum = 0;
    for (size_t t = 0; t + 2 < r.indices.size(); t += 3) {
        const VectorVertex &a = r.vertices[r.indices[t]], &b = r.vertices[r.indices[t + 1]],
                           &c = r.vertices[r.indices[t + 2]];
        sum += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    return sum;
}

std::vector<P> line(int n, float step = 10) {
    std::vector<P> points;
    for (int k = 0; k < n; ++k) points.push_back({k * step, 0});
    return points;
}

}  // namespace

// Four corners per marker, two triangles each, the point's scale and colour on every corner.
TEST_F(Tessellation, MarkersAreQuads) {
    VectorRecord r = record(VectorTypeMarkers, {{1, 2, 3, 10, 20, 30, 40}, {5, 6}, {7, 8}});
    ASSERT_EQ(tessellate(r), 1);
    EXPECT_EQ(r.geometryValid, 1);
    ASSERT_EQ(r.vertices.size(), 12u);
    EXPECT_EQ(r.indices,
              (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6, 8, 9, 10, 9, 11, 10}));
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int c = 0; c < 4; ++c) {
        const VectorVertex& v = r.vertices[size_t(c)];
        EXPECT_EQ(v.x, 1);
        EXPECT_EQ(v.y, 2);
        EXPECT_EQ(v.dx, corners[c][0]);
        EXPECT_EQ(v.dy, corners[c][1]);
        EXPECT_EQ(v.u, corners[c][0]);
        EXPECT_EQ(v.v, corners[c][1]);
        EXPECT_EQ(v.scale, 3);
        EXPECT_EQ(v.color[0], 10);
        EXPECT_EQ(v.color[3], 40);
    }
}

// Marker counts: none without points; 16-bit indices allow 16,384 markers.
TEST_F(Tessellation, MarkerCounts) {
    const struct {
        int points;
        size_t vertices;
    } cases[] = {{0, 0}, {1, 4}, {16384, 65536}, {20000, 65536}};
    for (const auto& c : cases) {
        VectorRecord r = record(VectorTypeMarkers, line(c.points, 0.001f));
        EXPECT_EQ(tessellate(r), c.vertices ? 1 : 0) << c.points;
        EXPECT_EQ(r.vertices.size(), c.vertices) << c.points;
        EXPECT_EQ(r.indices.size(), c.vertices / 4 * 6) << c.points;
        if (!r.indices.empty()) {
            EXPECT_EQ(r.indices.back(), c.vertices - 2);
        }
    }
}

// A straight line: a capped pair at each end and a pair at every point; only the first 4,998
// points fit the scratch area.
TEST_F(Tessellation, LinesHaveAPairPerPointAndCaps) {
    const struct {
        int points;
        size_t vertices;
    } cases[] = {{2, 8}, {3, 10}, {100, 204}, {4998, 10000}, {6000, 10000}};
    for (const auto& c : cases) {
        VectorRecord r = record(VectorTypeLine, line(c.points));
        ASSERT_EQ(tessellate(r), 1) << c.points;
        EXPECT_EQ(r.vertices.size(), c.vertices) << c.points;
        EXPECT_TRUE(r.indices.empty());
        EXPECT_TRUE(finite(r));
    }
    // Along +x the sides point up and down; caps are pushed back and forward by the tangent.
    VectorRecord r = record(VectorTypeLine, line(3));
    ASSERT_EQ(tessellate(r), 1);
    const auto& v = r.vertices;
    struct Expect {
        float x, dx, dy, u, v;
    } expected[10] = {{0, -1, 1, -1, 1}, {0, -1, -1, 1, 1}, {0, 0, 1, -1, 0},  {0, 0, -1, 1, 0},
                      {10, 0, 1, -1, 0}, {10, 0, -1, 1, 0}, {20, 0, 1, -1, 0}, {20, 0, -1, 1, 0},
                      {20, 1, 1, -1, 1}, {20, 1, -1, 1, 1}};
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(v[size_t(i)].x, expected[i].x, 1e-4) << i;
        EXPECT_NEAR(v[size_t(i)].y, 0, 1e-4) << i;
        EXPECT_NEAR(v[size_t(i)].dx, expected[i].dx, 1e-3) << i;
        EXPECT_NEAR(v[size_t(i)].dy, expected[i].dy, 1e-3) << i;
        EXPECT_EQ(v[size_t(i)].u, expected[i].u) << i;
        EXPECT_EQ(v[size_t(i)].v, expected[i].v) << i;
    }
}

// A smooth line through points on a straight line needs no more pairs than a straight one; a
// curve gets pairs where it bends, all on the curve.
TEST_F(Tessellation, CurvesAreSubdividedOnlyWhereTheyBend) {
    VectorRecord straight = record(VectorTypeCurve, {{0, 0}, {5, 5}, {7, 7}, {20, 20}, {21, 21}});
    ASSERT_EQ(tessellate(straight), 1);
    EXPECT_EQ(straight.vertices.size(), 2u * 5 + 4);

    std::vector<P> arc;
    for (int k = 0; k <= 6; ++k) {
        const float a = float(k) * 3.14159265f / 12.0f;
        arc.push_back({10 * std::cos(a), 10 * std::sin(a)});
    }
    VectorRecord curve = record(VectorTypeCurve, arc);
    ASSERT_EQ(tessellate(curve), 1);
    EXPECT_GT(curve.vertices.size(), 2u * 7 + 4);
    EXPECT_LT(curve.vertices.size(), 2u * 7 * 16);
    for (const VectorVertex& v : curve.vertices)
        EXPECT_NEAR(std::hypot(v.x, v.y), 10.0, 0.05) << v.x << "," << v.y;
    // The sides stay perpendicular to the radius.
    for (const VectorVertex& v : curve.vertices)
        if (v.v == 0) {
            EXPECT_NEAR(std::fabs(v.dx * v.x + v.dy * v.y) / 10.0, 1.0, 0.02);
        }
}

// However a curve's points lie, it makes no more vertices than its drawing can show: a piece
// bent back and forth takes at most 1 / VectorCurveMinStep steps, and points packed closer
// than VectorCurveShortPiece degrees (a track read every few minutes, whose float differences
// are mostly rounding) one step each.
TEST_F(Tessellation, DenseOrZigzagPointsMakeFewVertices) {
    struct Case {
        const char* name;
        std::vector<P> points;
        size_t maxPairsPerPiece;
    };
    std::vector<P> zigzag, dense;
    for (int k = 0; k < 200; ++k)
        zigzag.push_back({-60.0f + float(k % 2), 20.0f + 0.02f * float(k)});
    for (int k = 0; k < 1000; ++k) {
        const float a = float(k) * 0.0001f;  // along an arc of radius 10 degrees
        dense.push_back({-60.0f + 10 * std::cos(a), 10 * std::sin(a)});
    }
    const Case cases[] = {
        {"zigzag", zigzag, size_t(1 / VectorCurveMinStep)},
        {"dense", dense, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VectorRecord r = record(VectorTypeCurve, c.points);
        ASSERT_EQ(tessellate(r), 1);
        EXPECT_TRUE(finite(r));
        // Two caps, the pairs of every piece, the last point.
        const size_t pieces = c.points.size() - 1;
        EXPECT_LE(r.vertices.size(), 2 * (2 + pieces * c.maxPairsPerPiece + 1));
        EXPECT_GE(r.vertices.size(), 2 * (2 + pieces + 1));
        EXPECT_EQ(r.vertices.back().v, 1.0f) << "the line ends with its cap, not cut short";
    }
}

// Colours run smoothly along a curve from one point's colour to the next.
TEST_F(Tessellation, CurveColoursFollowThePoints) {
    VectorRecord r = record(
        VectorTypeCurve,
        {{0, 0, 1, 255, 0, 0, 255}, {10, 10, 1, 0, 0, 255, 255}, {20, 0, 1, 0, 0, 255, 255}});
    ASSERT_EQ(tessellate(r), 1);
    int previousRed = 256;
    for (const VectorVertex& v : r.vertices) {
        if (v.x > 10.0f) break;
        EXPECT_LE(int(v.color[0]), previousRed);
        previousRed = v.color[0];
        EXPECT_NEAR(v.color[0] + v.color[2], 255, 2) << v.x;  // red fades into blue
    }
    EXPECT_EQ(previousRed, 0);
}

// Lines need two different points; repeated points are skipped (the tangent between two
// equal points has no direction), as are points that are not numbers.
TEST_F(Tessellation, LinesNeedTwoDifferentPoints) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<P>> invalid = {
        {}, {{1, 1}}, {{1, 1}, {1, 1}, {1, 1}}, {{nan, 1}, {2, 2}}, {{1, nan}}};
    for (int type : {VectorTypeLine, VectorTypeCurve})
        for (const auto& points : invalid) {
            VectorRecord r = record(type, points);
            EXPECT_EQ(tessellate(r), 0) << type << " " << points.size();
            EXPECT_EQ(r.geometryValid, 0);
            EXPECT_TRUE(r.vertices.empty());
        }
    for (int type : {VectorTypeLine, VectorTypeCurve}) {
        VectorRecord r =
            record(type, {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {nan, 3}, {20, 5}, {20, 5}});
        ASSERT_EQ(tessellate(r), 1) << type;
        EXPECT_TRUE(finite(r)) << type;
        if (type == VectorTypeLine) {
            EXPECT_EQ(r.vertices.size(), 2u * 3 + 4);
        }
    }
}

// A very long curve fills the scratch area and stops there, closed by an end cap.
TEST_F(Tessellation, ALongCurveStopsAtTheScratchArea) {
    std::vector<P> spiral;
    for (int k = 0; k < 6000; ++k) {
        const float a = float(k) * 0.5f;
        spiral.push_back({std::cos(a) * (1 + k * 0.01f), std::sin(a) * (1 + k * 0.01f)});
    }
    VectorRecord r = record(VectorTypeCurve, spiral);
    ASSERT_EQ(tessellate(r), 1);
    EXPECT_LE(r.vertices.size(), size_t(VectorScratchVertices));
    EXPECT_GT(r.vertices.size(), 9990u);
    EXPECT_EQ(r.vertices.back().v, 1.0f);
    EXPECT_TRUE(finite(r));
}

// A filled ring: its first point repeated at the end still triangulates.
TEST_F(Tessellation, ARingWithItsFirstPointRepeatedIsFilled) {
    for (bool repeated : {false, true}) {
        std::vector<P> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        if (repeated) square.push_back({0, 0});
        VectorRecord r = record(VectorTypePolygon, square);
        ASSERT_EQ(tessellate(r), 1) << repeated;
        EXPECT_NEAR(area(r), 100.0, 1e-3);
        for (uint16_t i : r.indices) EXPECT_LT(i, r.vertices.size());
        for (const VectorVertex& v : r.vertices) {
            EXPECT_EQ(v.dx, 0);
            EXPECT_EQ(v.u, 0);
            EXPECT_EQ(v.v, 0);
        }
    }
}

// A concave ring leaves its notch empty; the filled point set covers the hull.
TEST_F(Tessellation, AConcaveRingLeavesItsNotchEmpty) {
    const std::vector<P> u = {{0, 0},   {30, 0},  {30, 30}, {20, 30},
                              {20, 10}, {10, 10}, {10, 30}, {0, 30}};
    VectorRecord ring = record(VectorTypePolygon, u);
    ASSERT_EQ(tessellate(ring), 1);
    EXPECT_NEAR(area(ring), 900.0 - 200.0, 1e-3);
    for (size_t t = 0; t + 2 < ring.indices.size(); t += 3) {
        float cx = 0, cy = 0;
        for (int c = 0; c < 3; ++c) {
            cx += ring.vertices[ring.indices[t + size_t(c)]].x / 3;
            cy += ring.vertices[ring.indices[t + size_t(c)]].y / 3;
        }
        EXPECT_FALSE(cx > 10 && cx < 20 && cy > 10) << cx << "," << cy;
    }
    VectorRecord hull = record(VectorTypeArea, u);
    ASSERT_EQ(tessellate(hull), 1);
    EXPECT_NEAR(area(hull), 900.0, 1e-3);
}

// Where the ring crosses itself the library adds a point; it takes the scale and colour of the
// nearest input point instead of reading past the input.
TEST_F(Tessellation, ASelfCrossingRingGetsAPointAtTheCrossing) {
    VectorRecord r = record(VectorTypePolygon, {{0, 0, 1, 10, 0, 0, 255},
                                                {10, 10, 2, 20, 0, 0, 255},
                                                {10, 0, 3, 30, 0, 0, 255},
                                                {0, 4, 4, 40, 0, 0, 255}});
    ASSERT_EQ(tessellate(r), 1);
    ASSERT_EQ(r.vertices.size(), 5u);
    const VectorVertex& crossing = r.vertices[4];
    EXPECT_NEAR(crossing.x, 20.0f / 7, 1e-3);  // y = x meets y = 4 - 0.4 x
    EXPECT_NEAR(crossing.y, 20.0f / 7, 1e-3);
    EXPECT_EQ(crossing.scale, 4);  // (0, 4) is the nearest input point
    EXPECT_EQ(crossing.color[0], 40);
    // Both lobes are filled: the triangles (0,0)-(x,x)-(0,4) and (x,x)-(10,10)-(10,0).
    const double x = 20.0 / 7;
    EXPECT_NEAR(area(r), 4 * x / 2 + 10 * (10 - x) / 2, 1e-2);
}

// What the library cannot triangulate draws nothing (and never ends the process).
TEST_F(Tessellation, FilledShapesThatCannotBeTriangulated) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<P>> cases = {
        {},
        {{0, 0}, {1, 1}},
        {{0, 0}, {1, 1}, {2, 2}},          // collinear
        {{3, 3}, {3, 3}, {3, 3}, {3, 3}},  // the library would recurse without end
        {{3, 3}, {3, 3}, {4, 4}, {4, 4}},
        {{0, 0}, {1, 0}, {inf, 1}},
        // Found by fuzzing: the library reads outside its mesh on coordinates this far out.
        {{0, 0}, {30, 0}, {30, 30}, {-1.7e38f, 10}, {-1.7e38f, 10}, {-1.7e38f, 0}},
        {{0, 0}, {1, 0}, {0, 10001}},
    };
    for (int type : {VectorTypePolygon, VectorTypeArea})
        for (const auto& points : cases) {
            VectorRecord r = record(type, points);
            EXPECT_EQ(tessellate(r), 0) << type << " " << points.size();
            EXPECT_TRUE(r.vertices.empty() && r.indices.empty());
        }
    VectorRecord tooMany = record(VectorTypeArea, line(65536, 0.01f));
    EXPECT_EQ(tessellate(tooMany), 0);
}

// Inputs the fuzzer found (fuzz/corpus/VectorTessellation, the fuzz target's format: a type
// byte, then 16 bytes a point): coordinates far out of range, a ring through a repeated point,
// denormal coordinates that made the library recurse without end, a ring that takes it to an
// internal error (which would end the process), and one whose overlapping segments it follows
// without end on grid coordinates. None crashes, leaks or exits.
TEST_F(Tessellation, FuzzerFindingsDrawNothing) {
    for (const char* name : {"crash-7f818138e871494c96a46dc9cac336bd9598d1a1",
                             "crash-9e01f5c654e8f6f1bc46216bcaef51c489d8ebf2",
                             "crash-3d9b7887a4ad00be3d13b9c3f06234a41281c3df",
                             "leak-7a6a2e720a7479898a5c36fb7889c650b7b4e591",
                             "crash-545b3d55081ae4c6cf99a08a89ac0a3f123e21ef"}) {
        std::ifstream file(std::string(NUBI_SOURCE_DIR) + "/fuzz/corpus/VectorTessellation/" + name,
                           std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 17u) << name;
        VectorRecord r;
        r.type = uint8_t(bytes[0]) % 6;
        for (size_t at = 1; at + 16 <= bytes.size(); at += 16) {
            VectorPointRecord p;
            std::memcpy(&p.longitude, &bytes[at], 4);
            std::memcpy(&p.latitude, &bytes[at + 4], 4);
            std::memcpy(&p.scale, &bytes[at + 8], 4);
            std::memcpy(p.color, &bytes[at + 12], 4);
            r.points.push_back(p);
        }
        tessellate(r);
        for (uint16_t i : r.indices) EXPECT_LT(i, r.vertices.size()) << name;
    }
}

// Rings that cross, touch or double back on themselves are split into segments that meet only
// at their ends before they reach the library (which loops without end on some crossings):
// a five-pointed star is filled whole, centre included; a ring with a spike and a ring whose
// corner touches its own side fill what they enclose.
TEST_F(Tessellation, RingsThatCrossOrTouchThemselves) {
    std::vector<P> star;
    for (int k = 0; k < 5; ++k) {
        const double a = 3.14159265358979 / 2 + k * 4 * 3.14159265358979 / 5;
        star.push_back({float(10 * std::cos(a)), float(10 * std::sin(a))});
    }
    VectorRecord r = record(VectorTypePolygon, star);
    ASSERT_EQ(tessellate(r), 1);
    EXPECT_EQ(r.vertices.size(), 10u);  // the five crossings join the five points
    // The star's area: ten triangles from the centre to a point and a crossing each.
    const double inner = 10 * std::cos(4 * 3.14159265358979 / 10) /
                         std::cos(2 * 3.14159265358979 / 10);  // radius of the crossings
    EXPECT_NEAR(area(r), 10 * 0.5 * 10 * inner * std::sin(3.14159265358979 / 5), 0.01);

    VectorRecord spike =
        record(VectorTypePolygon, {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 20}, {5, 10}, {0, 10}});
    ASSERT_EQ(tessellate(spike), 1);
    EXPECT_NEAR(area(spike), 100, 1e-3);

    VectorRecord touching =
        record(VectorTypePolygon, {{0, 0}, {20, 0}, {20, 10}, {10, 0}, {0, 10}});
    ASSERT_EQ(tessellate(touching), 1);
    EXPECT_NEAR(area(touching), 100, 1e-3);
    for (uint16_t i : touching.indices) EXPECT_LT(i, touching.vertices.size());
}
