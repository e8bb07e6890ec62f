#pragma once
// The world-map engine: the land and sea tiles of the globe with their lighting, the
// atmosphere rim and the tiles of a map product drawn over the land. A plain structure
// behind a handle; every function runs on the GL thread except WorldMapUpdateAsync.
#include <GLES2/gl2.h>

#include <cstdint>

struct _WorldMapGL;
struct SphereView;
struct SphereTileCullingInfo;

// Flag bits of a texture query.
enum : int32_t {
    WorldMapQueryWanted = 1,   // the tile is wanted at its own level: counts its use, assigns a slot
    WorldMapQueryOverlay = 2,  // the data-overlay texture instead of the base map
};

// Creates the engine with `numSlots` tile slots; `borderPathPrefix` may be null.
void WorldMapCreate(_WorldMapGL** handle, int32_t numSlots, const char* borderPathPrefix);
void WorldMapDestroy(_WorldMapGL** handle);

// The `skip`-th pending tile of `kind` (0 base map, 1 overlay data); 1 when found, else 0.
int32_t WorldMapGetNextTileToLoad(_WorldMapGL* wm, int32_t* level, int32_t* x, int32_t* y,
                                  int32_t skip, int32_t kind);
// Hands a decoded tile in: RGBA `pixels` (rows top-down) or an uploaded `texture`; both absent
// marks the tile's overlay refused.
void WorldMapSetTile(_WorldMapGL* wm, int32_t width, int32_t height, const void* pixels,
                     int32_t level, int32_t x, int32_t y, int32_t isDataTile, GLuint texture);
// Background step, any thread.
void WorldMapUpdateAsync(_WorldMapGL* wm);
void WorldMapRender(_WorldMapGL* wm, float deltaTime, const SphereView* view,
                    SphereTileCullingInfo* culling);

void WorldMapDataTimeChanged(_WorldMapGL* wm);
void WorldMapDataTypesChanged(_WorldMapGL* wm);
void WorldMapSetLightingEnabled(_WorldMapGL* wm, int32_t enabled);
void WorldMapSetSpecularEnabled(_WorldMapGL* wm, int32_t enabled);
void WorldMapSetMapEngineDataEnabled(_WorldMapGL* wm, int32_t enabled);
void WorldMapSetMapEngineDataTranslucent(_WorldMapGL* wm, int32_t translucent);
void WorldMapSetTemperatureSurfaces(_WorldMapGL* wm, int32_t onWater, int32_t onLand);
void WorldMapSetLightIntensities(_WorldMapGL* wm, float ambient, float urban);
void WorldMapSetDrawingDisabled(_WorldMapGL* wm, int32_t disabled);
float WorldMapGetSpecularFade(const _WorldMapGL* wm);
int32_t WorldMapGetTileSize(const _WorldMapGL* wm);
int32_t WorldMapIsBaseReady(const _WorldMapGL* wm);
int32_t WorldMapGetMissingTileCount(const _WorldMapGL* wm);
// Changes whenever the world map's next frame may differ from its last one with the same view:
// a tile, an overlay or a setting changed, or a fade or a tile's cross-fade moved in the last
// frame. The same number before two frames: the same picture.
uint32_t WorldMapGetRevision(const _WorldMapGL* wm);
// A tile's borders are being read or wait for the next frame to take them in.
int32_t WorldMapHasBordersPending(const _WorldMapGL* wm);

// Texture query of the tile (level, x, y) with WorldMapQuery* bits: a GL name, 0 for none,
// -1 for a refused overlay tile.
int64_t WorldMapGetTileTexture(_WorldMapGL* wm, int32_t level, int32_t x, int32_t y,
                               int32_t flags);
