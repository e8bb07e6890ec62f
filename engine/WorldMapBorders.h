#pragma once
// Country, coast and state borders of the world map: read tile by tile from the three border
// files ("border_inside", "border_outside", "border_admin1" with the extension ".psg" under the
// prefix given to WorldMapCreate) on the background step, uploaded on the GL thread in the
// per-frame slot maintenance of WorldMapRender, and drawn as thin lines by
// WorldMapRenderOverlays.
#include <cstdint>

struct _WorldMapGL;
struct SphereView;
struct SphereTileCullingInfo;

// The names of the border files, in the order their cells are joined within a tile.
extern const char* const WorldMapBorderFileNames[3];

// Draws the borders of the frame's tiles with the view's stateBorderAlpha; newly loaded
// borders fade in over 0.2 s of frame time. GL thread, after WorldMapRender.
void WorldMapRenderOverlays(_WorldMapGL* wm, float deltaTime, const SphereView* view,
                            SphereTileCullingInfo* culling);

// The border state of tile (level, x, y): -1 without a slot, 0 not loaded yet, 1 loaded (the
// counts may then be 0). GL thread.
int32_t WorldMapGetTileBorders(const _WorldMapGL* wm, int32_t level, int32_t x, int32_t y,
                               uint32_t* vertexCount, uint32_t* indexCount);
// The tile whose borders are being loaded: 1 and its key, 0 when none is, -1 while the
// background step holds the request. GL thread.
int32_t WorldMapGetBorderRequest(const _WorldMapGL* wm, int32_t* level, int32_t* x, int32_t* y);
