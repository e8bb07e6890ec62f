#pragma once
// The world-map engine's vector shapes: lines, markers and filled areas in geographic
// coordinates, drawn over the globe and the flat map. VectorManager fills them once per update
// step; WorldMapRenderVectors tessellates changed shapes and draws them all. GL thread.
#include <cstdint>

struct _WorldMapGL;
struct SphereView;

// Frees every shape and makes `count` empty ones.
void WorldMapSetNumVectors(_WorldMapGL* wm, int32_t count);
// The header of shape `index` (ignored outside the array). A new point count, type or shape
// type drops the shape's points and geometry; widths and colours only change uniforms.
void WorldMapSetVector(_WorldMapGL* wm, int32_t index, int32_t numPoints, int32_t type,
                       int32_t shapeType, int32_t scaleType, float width, float borderWidth,
                       float r, float g, float b, float a, float borderR, float borderG,
                       float borderB, float borderA);
// One point in degrees, opaque white.
void WorldMapSetVectorPoint(_WorldMapGL* wm, int32_t vectorIndex, int32_t pointIndex,
                            float longitude, float latitude, float scale);
// One point in degrees with its RGBA colour; ignored outside the arrays.
void WorldMapSetVectorPointColor(_WorldMapGL* wm, int32_t vectorIndex, int32_t pointIndex,
                                 float longitude, float latitude, float scale,
                                 const uint8_t color[4]);
// Draws every shape at `opacity` (nothing below 0.02).
void WorldMapRenderVectors(_WorldMapGL* wm, float deltaTime, const SphereView* view, float opacity);

// What the engine holds for shape `index`: 0 outside the array. Any pointer may be null.
struct WorldMapVectorInfo {
    int32_t numPoints, type, shapeType, scaleType;
    int32_t geometryValid;
    int32_t numVertices, numIndices;
    float width, borderWidth;
    float color[4], borderColor[4];
};
int32_t WorldMapGetVectorInfo(const _WorldMapGL* wm, int32_t index, WorldMapVectorInfo* info);
int32_t WorldMapGetNumVectors(const _WorldMapGL* wm);
// Point `pointIndex` of shape `vectorIndex`: longitude, latitude, scale; 0 outside the arrays.
int32_t WorldMapGetVectorPoint(const _WorldMapGL* wm, int32_t vectorIndex, int32_t pointIndex,
                               float* longitude, float* latitude, float* scale);
