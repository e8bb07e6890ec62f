#pragma once
// The world-map engine's point-of-interest sprites: records placed from an atlas texture,
// projected every frame, decluttered on a grid of half the largest sprite, faded in and out
// and drawn 1:1 in pixels of the target resolution. GL thread.
#include <GLES2/gl2.h>

#include <cstdint>

struct _WorldMapGL;
struct SphereView;

// 1 when the engine has its sprite state (the sprite quad).
int32_t WorldMapHasPOISprites(const _WorldMapGL* wm);
// Replaces the atlas: the given texture, or, when it is 0, one made here from `pixels`
// (RGBA bytes, top row first). The engine owns the texture from now on.
void WorldMapSetPOIAtlas(_WorldMapGL* wm, const void* pixels, int32_t width, int32_t height,
                         GLuint texture);
// Resizes the records, keeping the first ones; the draw order starts over.
void WorldMapSetNumPOIs(_WorldMapGL* wm, int32_t count);
// Fills record `index` (ignored outside the records). The atlas cell is (x, y) with y its
// bottom edge counted from the atlas's top, width by height; the pivot is the pixel of the
// cell that sits on the location.
void WorldMapSetPOI(_WorldMapGL* wm, int32_t index, float longitude, float latitude,
                    int32_t isVisible, float atlasX, float atlasY, float width, float height,
                    float pivotX, float pivotY, int32_t occludesOthers, float fade);
float WorldMapGetPOIFade(const _WorldMapGL* wm, int32_t index);
// The first record whose box as placed in the last drawn frame strictly contains the pixel
// (x, y) of the target resolution, from the top-left; -1 when none.
int32_t WorldMapFindPOIAtPoint(const _WorldMapGL* wm, float x, float y);
// Places, declutters and draws the sprites with `opacity`; nothing below 0.02.
void WorldMapRenderPOIs(_WorldMapGL* wm, float deltaTime, const SphereView* view, float opacity);

// The screen position and depth of record `index` in the last drawn frame; 0 outside the
// records.
int32_t WorldMapGetPOIScreenPosition(const _WorldMapGL* wm, int32_t index, float* x, float* y,
                                     float* depth);
int32_t WorldMapGetNumPOIs(const _WorldMapGL* wm);

// For the engine's own files: the sprite state is made with the engine and freed with it.
struct WorldMapPOIState;
WorldMapPOIState* WorldMapPOIsCreate();
void WorldMapPOIsDestroy(WorldMapPOIState* state);
WorldMapPOIState* WorldMapGetPOIState(const _WorldMapGL* wm);
