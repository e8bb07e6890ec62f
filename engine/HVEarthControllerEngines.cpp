// Where the controller meets its engines. An engine that is not yet part of the build has a
// creation function that gives no engine: its handle stays null, the controller skips every
// call guarded by that handle, and the bodies below for it are never reached.
#include "engine/HVEarthController.h"

// Sky: sky box, moon, sun flare.
_SpaceGL* HVEarthController::spaceCreate() { return nullptr; }
void HVEarthController::spaceSetTextures() {}
void HVEarthController::spaceDestroy() { space_ = nullptr; }
void HVEarthController::spaceRender(float, bool) {}

// Relief tiles: tile size 512, a pool of 40, sources "elevation/elevation_ecmwf_ref.jp2"
// (stream 1) and "elevation/elevation_srtm.jp2" (stream 0).
ElevationStreamer* HVEarthController::elevationStreamerCreate() { return nullptr; }
void HVEarthController::elevationStreamerDestroy() { elevationStreamer_ = nullptr; }
void HVEarthController::elevationStreamerUpload() {}
bool HVEarthController::elevationStreamerIsReady() { return false; }

// World map, its tile culling and its overlays. Rendering sets the map-engine data switches
// and the drawing-disabled flag before it draws; the overlays are borders and
// point-of-interest sprites (left out of a screenshot without details), then vector shapes.
_WorldMapGL* HVEarthController::worldMapCreate(int, const std::string&) { return nullptr; }
void HVEarthController::worldMapDestroy() { worldMap_ = nullptr; }
void HVEarthController::worldMapApplySettings() {}
void HVEarthController::worldMapDataTimeChanged() {}
bool HVEarthController::worldMapIsBaseReady() { return false; }
int HVEarthController::worldMapGetTileSize() { return 0; }
int HVEarthController::worldMapGetMissingTileCount() { return 0; }
float HVEarthController::worldMapGetSpecularFade() { return 0.0f; }
void HVEarthController::worldMapRender(float, bool) {}
void HVEarthController::worldMapRenderOverlays(bool) {}
void HVEarthController::poiRendererUpdate() {}
void HVEarthController::vectorManagerUpdate(float) {}
void HVEarthController::tileCullingCreate(int) {}
void HVEarthController::tileCullingDestroy() { stci_ = nullptr; }
void HVEarthController::tileCullingRun() {}

// Weather layers.
_JetStreamGL* HVEarthController::jetStreamCreate(const JetStreamDescriptor&) { return nullptr; }
void HVEarthController::jetStreamDestroy() { jetStream_ = nullptr; }
void HVEarthController::jetStreamSetLayerSettings(const JetStreamLayerSettings&) {}
void HVEarthController::jetStreamSetElevationStreamer() {}
void HVEarthController::jetStreamResize() {}
void HVEarthController::jetStreamRender(float) {}
bool HVEarthController::jetStreamHasData() { return false; }

// Favourite labels over the frame (never part of a screenshot).
void HVEarthController::uiPOIRender(float, float) {}

// The per-frame background jobs: border geometry, relief decoding, highs and lows. Each job
// takes its engine's own busy flag and skips its work when the flag is taken.
void HVEarthController::backgroundJobs(_WorldMapGL*, ElevationStreamer*, _JetStreamGL*) {}
