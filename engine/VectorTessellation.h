#pragma once
// Tessellation of the vector shapes drawn over the globe: markers, straight and smooth lines
// with square or round caps, filled rings and filled point sets. Pure CPU work on the records
// the world-map engine keeps; any thread.
#include <cstdint>
#include <vector>

// Vector types.
enum : int32_t {
    VectorTypeMarkers = 0,  // a square or disc at every point
    VectorTypeLine = 1,     // straight line through the points
    VectorTypeCurve = 2,    // smooth curve through the points
    VectorTypePolygon = 3,  // filled ring
    VectorTypeArea = 4,     // filled hull of the point set
};

struct VectorPointRecord {
    float longitude, latitude;  // degrees
    float scale;                // multiplies the width at this point
    uint8_t color[4];
};

// One vertex of the vertex buffer: position (degrees) and offset direction in half-widths,
// position across (u, -1..1) and along (v, 0..1) the line, scale, colour.
struct VectorVertex {
    float x, y, dx, dy;
    float u, v, scale;
    uint8_t color[4];
};
static_assert(sizeof(VectorVertex) == 32);

struct VectorRecord {
    int32_t type = 0, shapeType = 0, scaleType = 0;
    std::vector<VectorPointRecord> points;
    int32_t geometryValid = 0;
    std::vector<VectorVertex> vertices;
    std::vector<uint16_t> indices;
    float width = 0, borderWidth = 0;
    float color[4] = {0, 0, 0, 0};
    float borderColor[4] = {0, 0, 0, 0};
};

// Room for one line while it is tessellated.
constexpr int32_t VectorScratchVertices = 10000;
// Markers beyond this many points would not fit 16-bit indices.
constexpr int32_t VectorMaxMarkers = 16384;
// Straight lines use this many points at most (two pairs of caps fill the scratch area).
constexpr int32_t VectorMaxLinePoints = 4998;
// A smooth curve's piece between two points takes at most 1 / VectorCurveMinStep steps, and one
// whose control points lie within VectorCurveShortPiece degrees (a few pixels at the closest
// zoom) a single step: points packed densely or bent back and forth make no more vertices than
// the drawing can show, however many a shape has.
constexpr float VectorCurveMinStep = 0.125f;
constexpr float VectorCurveShortPiece = 0.05f;

// Builds the record's vertices (and indices for markers and filled shapes) from its points;
// `scratch` holds VectorScratchVertices vertices. Returns 1 and sets geometryValid when there
// is geometry to draw; otherwise the record stays invalid.
int32_t VectorTessellate(VectorRecord* record, VectorVertex* scratch);
