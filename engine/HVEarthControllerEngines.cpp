// Where the controller meets its engines. An engine that is not yet part of the build has a
// creation function that gives no engine: its handle stays null, the controller skips every
// call guarded by that handle, and the bodies below for it are never reached.
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/ElevationStreamer.h"
#include "engine/HVEarthController.h"
#include "engine/JetStream.h"
#include "engine/NGCore.h"
#include "engine/Space.h"
#include "engine/SphereTileCulling.h"
#include "engine/WorldMap.h"
#include "engine/WorldMapBorders.h"
#include "engine/WorldMapPOI.h"
#include "engine/WorldMapVectors.h"

// Sky: sky box, moon, sun flare. The sky takes the loaded textures (a file that could not be
// loaded hands over name 0, and the sky makes an empty texture for that slot).
_SpaceGL* HVEarthController::spaceCreate() {
    _SpaceGL* space = nullptr;
    SpaceCreate(&space);
    return space;
}
void HVEarthController::spaceSetTextures() {
    const PVRTexture& flare = skyTextures_[0];
    const PVRTexture& moon = skyTextures_[1];
    SpaceSetSunFlareTexture(space_, flare.width, flare.height, nullptr, flare.name);
    SpaceSetMoonTexture(space_, moon.width, moon.height, nullptr, moon.name);
    for (int face = 0; face < 6; ++face) {
        const PVRTexture& t = skyTextures_[size_t(2 + face)];
        SpaceSetSkyboxTexture(space_, face, t.width, t.height, nullptr, t.name);
    }
}
void HVEarthController::spaceDestroy() { SpaceDestroy(&space_); }
uint32_t HVEarthController::spaceGetRevision() const { return SpaceGetRevision(space_); }
void HVEarthController::spaceRender(float dt, bool foreground) {
    if (foreground)
        SpaceRenderForeground(space_, dt, &sv_, spaceAlpha_);
    else
        SpaceRender(space_, dt, &sv_, spaceAlpha_);
}

// Relief tiles: tile size 512, a pool of 40, the coarse reference relief as stream 1 and the
// detailed relief as stream 0. A file that cannot be read leaves its stream without relief.
ElevationStreamer* HVEarthController::elevationStreamerCreate() {
    auto* streamer = new ElevationStreamer{};
    ElevationStreamerCreate(streamer, 512, 40);
    const char* const files[2] = {"elevation/elevation_ecmwf_ref.jp2",
                                  "elevation/elevation_srtm.jp2"};
    const int32_t streams[2] = {1, 0};
    for (int i = 0; i < 2; ++i) {
        std::ifstream in(NGCore::fullPathForFileName(files[i]), std::ios::binary);
        if (!in) continue;
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        if (!bytes.empty())
            ElevationStreamerSetSource(streamer, streams[i], bytes.data(), bytes.size());
    }
    return streamer;
}
void HVEarthController::elevationStreamerDestroy() {
    ElevationStreamerDestroy(elevationStreamer_);
    delete elevationStreamer_;
    elevationStreamer_ = nullptr;
}
void HVEarthController::elevationStreamerUpload() { ElevationStreamerUpload(elevationStreamer_); }
bool HVEarthController::elevationStreamerIsReady() {
    return ElevationStreamerIsReady(elevationStreamer_) != 0;
}
uint32_t HVEarthController::elevationStreamerGetRevision() const {
    return ElevationStreamerGetRevision(elevationStreamer_);
}

// World map, its tile culling and its overlays. Rendering sets the map-engine data switches
// and the drawing-disabled flag before it draws; the overlays are borders and
// point-of-interest sprites (left out of a screenshot without details), then vector shapes.
_WorldMapGL* HVEarthController::worldMapCreate(int maxTextures, const std::string& bordersPath) {
    _WorldMapGL* wm = nullptr;
    WorldMapCreate(&wm, maxTextures, bordersPath.c_str());
    return wm;
}
void HVEarthController::worldMapDestroy() { WorldMapDestroy(&worldMap_); }
void HVEarthController::worldMapApplySettings() {
    // Lighting stays off until the weather-layer engine exists.
    WorldMapSetLightingEnabled(worldMap_, isLightingEnabled_ && isJetStreamInitialized_);
    WorldMapSetSpecularEnabled(worldMap_, isSpecularEnabled_);
    WorldMapSetTemperatureSurfaces(worldMap_, isTemperatureOnWater_, isTemperatureOnLand_);
    WorldMapSetLightIntensities(worldMap_, ambientLightIntensity_, urbanLightIntensity_);
}
void HVEarthController::worldMapDataTimeChanged() { WorldMapDataTimeChanged(worldMap_); }
void HVEarthController::worldMapDataTypesChanged() { WorldMapDataTypesChanged(worldMap_); }
bool HVEarthController::worldMapIsBaseReady() { return WorldMapIsBaseReady(worldMap_) != 0; }
int HVEarthController::worldMapGetTileSize() { return WorldMapGetTileSize(worldMap_); }
int HVEarthController::worldMapGetMissingTileCount() {
    return WorldMapGetMissingTileCount(worldMap_);
}
float HVEarthController::worldMapGetSpecularFade() { return WorldMapGetSpecularFade(worldMap_); }
uint32_t HVEarthController::worldMapGetRevision() const { return WorldMapGetRevision(worldMap_); }
bool HVEarthController::worldMapHasBordersPending() const {
    return WorldMapHasBordersPending(worldMap_) != 0;
}
void HVEarthController::worldMapRender(float dt, bool drawingDisabled) {
    if (!drawingDisabled) {
        WorldMapSetMapEngineDataEnabled(worldMap_, currentMapEngineDataTypes_.has_value());
        if (currentMapEngineDataTypes_ && worldMapStreamingService_)
            WorldMapSetMapEngineDataTranslucent(
                worldMap_, worldMapStreamingService_->isCurrentMapEngineDataTypeTranslucent());
    }
    WorldMapSetDrawingDisabled(worldMap_, drawingDisabled);
    WorldMapRender(worldMap_, dt, &sv_, stci_);
}
void HVEarthController::worldMapRenderOverlays(float dt, bool withBordersAndPOIs) {
    if (withBordersAndPOIs) {
        WorldMapRenderOverlays(worldMap_, dt, &sv_, stci_);
        WorldMapRenderPOIs(worldMap_, dt, &sv_, poiAlpha_);
    }
    WorldMapRenderVectors(worldMap_, dt, &sv_, vectorAlpha_);
}
void HVEarthController::poiRendererUpdate() { poiRenderer_->update(worldMap_); }
int HVEarthController::poiIndexForPoint(float x, float y) const {
    return worldMap_ ? WorldMapFindPOIAtPoint(worldMap_, x, y) : -1;
}
void HVEarthController::vectorManagerUpdate(float dt) {
    vectorManager_->updateVectorsWithDeltaTime(dt, worldMap_);
}
bool HVEarthController::tileCullingCreate(int numLevels) {
    auto* info = new SphereTileCullingInfo{};
    if (!SphereTileCullingCreate(info, numLevels)) {
        delete info;
        return false;
    }
    stci_ = info;
    return true;
}
void HVEarthController::tileCullingDestroy() {
    if (!stci_) return;
    SphereTileCullingDestroy(stci_);
    delete stci_;
    stci_ = nullptr;
}
void HVEarthController::tileCullingRun() {
    SphereTileCulling(stci_, &sv_, WorldMapGetTileSize(worldMap_),
                      WorldMapGetSpecularFade(worldMap_));
}

// Weather layers.
_JetStreamGL* HVEarthController::jetStreamCreate(const JetStreamDescriptor& descriptor) {
    return JetStreamCreate(&descriptor);
}
void HVEarthController::jetStreamDestroy() { JetStreamDestroy(&jetStream_); }
void HVEarthController::jetStreamSetLayerSettings(const JetStreamLayerSettings& settings) {
    JetStreamSetLayerSettings(jetStream_, &settings);
}
void HVEarthController::jetStreamSetElevationStreamer() {
    JetStreamSetElevationStreamer(jetStream_, elevationStreamer_);
}
void HVEarthController::jetStreamResize() { JetStreamResize(jetStream_, &sv_); }
void HVEarthController::jetStreamRender(float dt) {
    JetStreamRender(jetStream_, currentHeightLevelIndex_, currentTimeIndex_, dt, &sv_, stci_);
}
bool HVEarthController::jetStreamPrepareFrame(float dt, bool same) {
    return JetStreamPrepareFrame(
               jetStream_, currentHeightLevelIndex_, currentTimeIndex_, dt, &sv_, stci_,
               same ? JetStreamBackgroundSameWholeFrame : JetStreamBackgroundChanged) != 0;
}
bool HVEarthController::jetStreamIsMoving() const { return JetStreamIsMoving(jetStream_) != 0; }
uint32_t HVEarthController::jetStreamGetRevision() const {
    return JetStreamGetRevision(jetStream_);
}
bool HVEarthController::jetStreamHasData() { return JetStreamHasData(jetStream_) != 0; }
WeatherDataState HVEarthController::weatherDataStateOfFrame() {
    // Without the weather engine the driver says whether the catalogue it is made from is on
    // its way or came without any time steps.
    int32_t type = 0, level = 0, step = 0;
    if (jetStream_ && !JetStreamGetMissingDataMap(jetStream_, 0, &type, &level, &step))
        return WeatherDataState::Available;
    return worldMapStreamingService_
               ? worldMapStreamingService_->stateOfMissingWeatherData(jetStream_)
               : WeatherDataState::Loading;
}
bool HVEarthController::jetStreamWindColoursBySpeedForNow() const {
    return isWindTemperatureEnabled_ &&
           JetStreamGetParticleColouring(jetStream_) == JetStreamParticleColouringSpeed;
}
std::optional<float> HVEarthController::jetStreamDataAtCoord(float lonRad, float latRad, int bit) {
    float value = 0.0f;
    if (!JetStreamDataAtCoord(jetStream_, lonRad, latRad, bit, &value)) return std::nullopt;
    return value;
}
void HVEarthController::jetStreamDataSeriesAtCoord(float lonRad, float latRad, int month, int kind,
                                                   float* value) {
    JetStreamDataSeriesAtCoord(jetStream_, lonRad, latRad, month, kind, value);
}
bool HVEarthController::jetStreamLegendImage(int bit, const uint32_t** table, int* count,
                                             float* minValue, float* maxValue) const {
    int32_t n = 0;
    if (!JetStreamLegendImage(jetStream_, bit, table, &n, minValue, maxValue)) return false;
    *count = n;
    return true;
}

// Favourite labels over the frame (never part of a screenshot).
void HVEarthController::uiPOIRender(float dt, float resScale) {
    uiPOIRenderer_->renderPOIsWithSphereView(sv_, hvPOIAlpha_, dt, resScale);
}

// The per-frame background jobs: border geometry, relief decoding, highs and lows. Each job
// takes its engine's own busy flag and skips its work when the flag is taken.
void HVEarthController::backgroundJobs(_WorldMapGL* worldMap, ElevationStreamer* elevation,
                                       _JetStreamGL* jetStream) {
    if (worldMap) WorldMapUpdateAsync(worldMap);
    if (elevation) ElevationStreamerUpdateAsync(elevation);
    if (jetStream) JetStreamFindHighsLows(jetStream);
}
