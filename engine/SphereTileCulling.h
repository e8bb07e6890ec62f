#pragma once
// Per-frame tile culling: the zoom level for the view, the window of tiles to draw and, on the
// globe, which tiles of the window are visible and which need the sun-glint pass.
#include <cstdint>

struct SphereView;

struct TileInfo {
    float fade;             // the world map's per-tile fade-in timer
    float borderFadeTimer;  // written by the border drawing
    int32_t visible;
    int32_t specular;
};

// A projected corner of the finest tile grid: (x, y, z, 1) then the specular flag. All-zero
// first four floats mean "not computed this frame".
struct alignas(16) TileCornerInfo {
    float v[4];
    float specular;
    float pad[3];
};

struct alignas(16) InternalParameters {
    float bounds[4];  // targetResX, targetResY, 1, 2: upper bounds of the screen box test
};

struct RenderTileParameters {
    InternalParameters* ip;
    uint32_t render3DContent;
    uint32_t computeSpecularVisibility;
    int32_t tileSize;
    int32_t tileStartIndexX, tileStartIndexY;
    float tileScaleX, tileScaleY;
    int32_t numTilesXToDraw, numTilesYToDraw;
    int32_t numTilesX, numTilesY;
    int32_t zoomLevel;
    float sunDirX, sunDirY, sunDirZ;
};

struct SphereTileCullingInfo {
    int32_t maxNumLevels;
    int32_t* levelSizeX;
    int32_t* levelSizeY;
    TileInfo** tileInfo;
    uint32_t numTileCornersX, numTileCornersY;
    TileCornerInfo* tileCornerVisibility;
    RenderTileParameters rtp;
};

// The largest level count accepted: the count comes from the server's catalogue, and the
// finest corner grid grows with 4^levels.
constexpr int32_t SphereTileCullingMaxLevels = 10;

// Allocates and zeroes the arrays for `numLevels` levels. Returns 0 (and leaves the record
// empty) for a count outside 1..SphereTileCullingMaxLevels or when memory runs out.
int32_t SphereTileCullingCreate(SphereTileCullingInfo* info, int32_t numLevels);
void SphereTileCullingDestroy(SphereTileCullingInfo* info);
void SphereTileCulling(SphereTileCullingInfo* info, const SphereView* view, int32_t tileSize,
                       float specularFade);
// The TileInfo of (column, row) at the current zoom level.
TileInfo* SphereTileCullingTileInfo(SphereTileCullingInfo* info, int32_t column, int32_t row);

// The visibility test of one tile at the current level, in its scalar and its vector form
// (identical results); returns visible and writes the specular value.
int32_t SphereTileVisibleScalar(SphereTileCullingInfo* info, const SphereView* view, int32_t column,
                                int32_t row, float* specular);
int32_t SphereTileVisibleVector(SphereTileCullingInfo* info, const SphereView* view, int32_t column,
                                int32_t row, float* specular);
