#pragma once
// The world-map engine's record, shared by the files that make up the engine (tiles and globe
// passes, borders, vector shapes). Not for callers of the engine: they use WorldMap.h.
#include <GLES2/gl2.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/GLUtils.h"
#include "engine/PSGReader.h"
#include "engine/SphereTileCulling.h"
#include "engine/SphereView.h"
#include "engine/VectorTessellation.h"

struct WorldMapPOIState;  // WorldMapPOI.h

struct TileSlot {
    GLuint baseTexture = 0;
    GLuint overlayShown = 0;
    GLuint overlayLoaded = 0;
    int32_t overlayRefused = 0;
    int32_t framesSinceUse = -1;  // -1: never used
    uint32_t useCount = 0;
    int32_t level = 0, x = 0, y = 0;
    // Border lines of the tile; loaded may be set with no geometry.
    int32_t borderLoaded = 0;
    GLuint borderVertexBuffer = 0, borderIndexBuffer = 0;
    uint32_t borderVertexCount = 0, borderIndexCount = 0;
};

// Uniform locations of one program; -1 where the program lacks the uniform.
struct Program {
    GLuint id = 0;
    GLint scaleOffset = -1, scaleOffsetGeoCoords = -1, scaleOffsetUVAlpha = -1, scaleOffsetZ = -1,
          colorMaskData = -1, lerp2DTo3DWidthHeightZ = -1, fresnelSpecularIntensity = -1,
          worldMatrix = -1, sunDirAmbient = -1, textureWorldMap = -1, textureLighting = -1,
          atmosphereColor = -1, urbanLightColor = -1;
};

struct BorderProgram {
    GLuint id = 0;
    GLint scaleOffset = -1, scaleOffsetGeoCoords = -1, scaleOffsetZ = -1,
          lerp2DTo3DWidthHeightZ = -1, fresnelSpecularIntensity = -1, worldMatrix = -1,
          borderColor = -1;
};

struct VectorProgram {
    GLuint id = 0;
    GLint scaleOffset = -1, color = -1, colorBorder = -1, vectorScaleWidths = -1, worldMatrix = -1,
          lerp2DTo3DWidthHeightZ = -1, scaleOffsetZ = -1, scaleOffsetGeoCoords = -1;
};

// The one tile whose borders travel between the main thread and the background loader.
struct BorderRequest {
    int32_t level = -1;  // -1: no request
    int32_t x = 0, y = 0;
    int32_t done = 0;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
};

constexpr int kLandPrograms = 16, kLightingPrograms = 4, kAtmospherePrograms = 2;
constexpr int kVectorPrograms = 2;
constexpr int kBorderFiles = 3;
constexpr int kGridSide = 9, kGridIndices = 384, kRingPairs = 65;
constexpr int kBaseUseThreshold = 20;
constexpr float kTileFadeTime = 0.2f;

struct _WorldMapGL {
    GLuint quadBuffer = 0, gridBuffer = 0, gridIndexBuffer = 0;
    std::optional<std::string> borderPathPrefix;  // read by the border loader
    GLuint atmosphereBuffer = 0;

    int32_t lightingEnabled = 1, specularEnabled = 1, mapEngineDataEnabled = 0,
            mapEngineDataTranslucent = 0, temperatureOnWater = 0, temperatureOnLand = 1;

    float worldFade = 0, lightingFade = 0, specularFade = 0, fresnelFade = 0;
    int32_t lightingActive = 0, fresnelActive = 0;
    int32_t baseReady = 0;
    int32_t tileSize = 0;

    float atmosphereColor[3] = {0.1f, 0.25f, 0.5f};
    float ambient = 0;
    float ambientLightIntensity = 0.15f;
    float urbanLightColor[3] = {1.4f, 1.2f, 0.6f};
    float colorMask[3] = {0, 0, 0};

    int32_t lightingTargetResX = 0, lightingTargetResY = 0;
    RenderTarget lightingTarget{};

    std::atomic<int64_t> backgroundBusy{0};
    float atmosphereVisibility = 0;

    Program land[kLandPrograms];
    Program lighting[kLightingPrograms];
    BorderProgram border;
    Program atmosphere[kAtmospherePrograms];

    // Vector shapes: the records, the buffers refilled at every draw, the programs and the
    // scratch area of line tessellation.
    std::vector<VectorRecord> vectors;
    GLuint vectorVertexBuffer = 0, vectorIndexBuffer = 0;
    VectorProgram vectorPrograms[kVectorPrograms];
    std::vector<VectorVertex> vectorScratch;

    // Border files, read by the background loader only after creation.
    PSGFile borderFiles[kBorderFiles];
    BorderRequest borderRequest;  // guarded by borderLock

    std::vector<TileSlot> slots;
    int32_t overlaySwap = 0;
    int32_t incomplete = 0;
    int32_t drawingDisabled = 0;
    // Changes whenever the next frame may differ from the last (see WorldMapGetRevision).
    uint32_t revision = 0;
    int32_t tilesFading = 0;          // a tile of the last frame cross-faded from its stand-in
    WorldMapPOIState* poi = nullptr;  // point-of-interest sprites (WorldMapPOI.cpp)
    mutable std::atomic<int64_t> borderLock{0};
};

// The slot of (level, x, y), or -1.
inline int32_t WorldMapFindSlot(const _WorldMapGL* wm, int32_t level, int32_t x, int32_t y) {
    for (size_t i = 0; i < wm->slots.size(); ++i) {
        const TileSlot& s = wm->slots[i];
        if (s.level == level && s.x == x && s.y == y && s.framesSinceUse != -1) return int32_t(i);
    }
    return -1;
}

// Placement of a vertex on the flat map and on the globe, blended by the view: shared by the
// land, lighting and border programs.
inline constexpr char kWorldMapPlacement[] = R"(
attribute vec2 g_Position;
uniform vec4 scaleOffset;
uniform vec4 scaleOffsetGeoCoords;
uniform vec4 scaleOffsetZ;
uniform vec4 lerp2DTo3DWidthHeightZ;
uniform vec4 fresnelSpecularIntensity;
uniform mat3 worldMatrix;
uniform vec4 sunDirAmbient;
vec3 g_normal;
vec3 g_final;
void Place() {
    vec2 flatPoint = g_Position * scaleOffset.xy + scaleOffset.zw;
    vec2 geo = g_Position * scaleOffsetGeoCoords.xy + scaleOffsetGeoCoords.zw;
    float c = cos(geo.y);
    g_normal = worldMatrix * vec3(c * cos(geo.x), sin(geo.y), c * sin(geo.x));
    vec3 globe = g_normal * lerp2DTo3DWidthHeightZ.yzw + vec3(0.0, 0.0, 1.0);
    vec3 flat3 = vec3(flatPoint, 1.0);
    g_final = flat3 + (globe - flat3) * lerp2DTo3DWidthHeightZ.x;
    gl_Position = vec4(g_final.xy, g_final.z * scaleOffsetZ.x + scaleOffsetZ.y, g_final.z);
}
)";

// One tile of the frame's window.
struct TileWalk {
    const SphereView* view;
    const SphereTileCullingInfo* culling;
    int32_t column, row;  // wrapped tile key
    int32_t i, j;         // window column and row
    bool specularBit;
};

// Calls draw(TileWalk, TileInfo&) for every tile of the window, row by row from the south;
// on the globe, tiles the culling found hidden are skipped.
template <typename F>
void WorldMapWalkTiles(const SphereView* view, SphereTileCullingInfo* culling, float specularFade,
                       F&& draw) {
    const RenderTileParameters& r = culling->rtp;
    for (int32_t j = 0; j < r.numTilesYToDraw; ++j) {
        int32_t row = (r.numTilesY - 1 - (r.tileStartIndexY + j)) % r.numTilesY;
        if (row < 0) row += r.numTilesY;
        for (int32_t i = 0; i < r.numTilesXToDraw; ++i) {
            int32_t column = (r.tileStartIndexX + i) % r.numTilesX;
            if (column < 0) column += r.numTilesX;
            TileInfo* info = SphereTileCullingTileInfo(culling, column, row);
            if (r.render3DContent && !info->visible) continue;
            TileWalk t{view, culling, column, row, i, j, false};
            t.specularBit = r.render3DContent && (info->specular || !r.computeSpecularVisibility) &&
                            specularFade > 0.02f;
            draw(t, *info);
        }
    }
}

// Borders (WorldMapBorders.cpp).
int WorldMapBuildBorderProgram(_WorldMapGL* wm);
void WorldMapBordersOpen(_WorldMapGL* wm);
void WorldMapBordersChooseAndUpload(_WorldMapGL* wm);
void WorldMapBordersLoad(_WorldMapGL* wm);
void WorldMapBordersDestroy(_WorldMapGL* wm);  // after the slots were reset
void WorldMapDeleteSlotBorders(TileSlot& slot);

// Vector shapes (WorldMapVectors.cpp).
int WorldMapBuildVectorPrograms(_WorldMapGL* wm);
void WorldMapVectorsCreate(_WorldMapGL* wm);
void WorldMapVectorsDestroy(_WorldMapGL* wm);
