#pragma once
// The weather-layer engine's record, its map records and the routines its files share. Only
// the engine's own files (engine/JetStream*.cpp) and its tests include this header.
#include <GLES2/gl2.h>

#include <atomic>
#include <cstdint>

#include "engine/EngineHandles.h"
#include "engine/GLUtils.h"
#include "engine/JetStream.h"
#include "engine/SphereView.h"

// A pass target used whole: scale (1, 1), offset (0, 0).
inline constexpr float kWholeTarget[4] = {1, 1, 0, 0};

struct SphereTileCullingInfo;

// Qt's keyword macro would swallow the cloud state's `slots` in files that include Qt first.
#pragma push_macro("slots")
#undef slots

// ---- map records ------------------------------------------------------------------------------
// Every record begins with `loaded` (non-zero: the map is present). Clearing a record frees its
// buffers (AlignedFree), deletes its texture and zeroes it. Pixel buffers come from
// AlignedAlloc with alignment 16.

struct JetStreamByteMap {
    int32_t loaded, width, height;
    uint8_t* pixels;
    // Changes with every store, so that a texture made from an earlier map is never mistaken
    // for this one when a new buffer lands at a freed address.
    uint32_t serial;
};

struct JetStreamVectorMap {
    int32_t loaded, width, height;
    uint8_t* uPixels;
    uint8_t* vPixels;
};

// A low (kind 1) or high (kind 2) pressure system as a small box in degrees.
struct JetStreamPressureCentre {
    float west, east, south, north;
    int32_t kind;
};

struct JetStreamWordMap {
    int32_t loaded, width, height;
    uint16_t* pixels;
    GLuint texture;  // luminance-alpha, made on first draw
    int32_t highsLowsDone, highsLowsRequested, highsLowsCount;
    JetStreamPressureCentre* highsLows;  // std::malloc / std::realloc; freed with std::free
    // Changes with every store, so that a highs/lows search that ran on a copy of the pixels
    // can tell whether they are still the record's.
    uint32_t serial;
};

struct JetStreamClimateMap {
    int32_t loaded, width, height;
    uint8_t* pixels;
    GLuint texture;  // luminance, made on first draw
};

// One level of a reduced chain: level 0 is the map as delivered, each further level keeps the
// largest value of the block below it.
struct JetStreamMipLevel {
    int32_t width, height;
    uint8_t* pixels;
};

struct JetStreamMipMap {
    int32_t loaded, levelCount;
    JetStreamMipLevel* levels;
};

struct JetStreamCloudSimMap {
    int32_t loaded, levelCount;
    JetStreamMipLevel* levels;
    GLuint texture;  // from level 0, made on first draw
};

// The record kind each slot type holds.
enum JetStreamRecordKind : int32_t {
    JetStreamRecordNone,
    JetStreamRecordVector,
    JetStreamRecordMip,
    JetStreamRecordByte,
    JetStreamRecordWord,
    JetStreamRecordCloudSim,
    JetStreamRecordClimate,
};
JetStreamRecordKind JetStreamRecordKindOf(int32_t type);

using JetStreamClearFunc = void (*)(void* record);

// One want of the map-use table.
struct JetStreamMapUse {
    uint64_t stamp;  // GetTimeTicks of the last want
    int32_t type, level, timeStep;
    // When the stamp was last set, in the order of all wants: maps of one stamp (a frame's
    // binding gives all its maps one) are asked in the order they were wanted.
    uint32_t order;
};

// The maps of one cloud layer at one time slot.
struct JetStreamCloudMaps {
    JetStreamVectorMap* wind;   // the calm-wind map when missing
    JetStreamMipMap* layer;     // cloud-layer field; null when missing
    JetStreamCloudSimMap* sim;  // cloud simulation; null when missing
};

// ---- GL programs ------------------------------------------------------------------------------

// The 2-D passes over the full-screen triangle.
enum JetStreamPassIndex : int32_t {
    JetStreamPassCopy,
    JetStreamPassMasked,
    JetStreamPassDarken,
    JetStreamPassLookup,
    JetStreamPassIsoline,
    JetStreamPassCloudSum,
    JetStreamPassCloudCombine,
    JetStreamPassBoxFilter,
    JetStreamPassShadowed,
    // The isolines as a premultiplied layer, for the passes below.
    JetStreamPassIsolineLayer,
    // The kept frame under the particles, with the particles and their shadows and the isobars'
    // layer over it, in one pass that blends in the shader: without particles, without
    // isobars, both.
    JetStreamPassKeptIsolines,
    JetStreamPassKeptParticles,
    JetStreamPassKeptParticlesIsolines,
    JetStreamPassCount,
};

struct JetStreamPassProgram {
    GLuint id;
    GLint scaleOffset, colorScale;
    GLint texture[4];
    GLint layerScale[4];
};

// The globe data programs over the visible tiles.
enum JetStreamDataIndex : int32_t {
    JetStreamDataTemperature,
    JetStreamDataPressure,
    JetStreamDataPrecipitation,
    JetStreamDataClimate,
    JetStreamDataTemperatureHeight,
    JetStreamDataPressureOneStep,       // built only when the pressure program fails
    JetStreamDataPrecipitationTwoTaps,  // built only when the precipitation program fails
    JetStreamDataCount,
};

struct JetStreamDataProgram {
    GLuint id;
    GLint scaleOffset, scaleOffsetUV, scaleOffsetGeoCoords, scaleOffsetZ, lerp2DTo3DWidthHeightZ,
        worldMatrix, lerpDataFresnelAlpha, textureSize, customDataScaleOffset, textureData0,
        textureData1, colorTable;
    GLint textureHeightRefScaleOffsetUV, textureHeightDetailScaleOffsetUV,
        textureHeightRefScaleOffset, textureHeightDetailScaleOffset, textureHeightRefSize,
        textureHeightDetailSize, textureHeightReference, textureHeightDetail;
};

// The render targets: three of the view's size, five of half and five of quarter size. The
// clouds use four of half (or, on dense screens, quarter) size for their sets and the fifth
// for their sum.
enum JetStreamTargetIndex : int32_t {
    JetStreamT0,
    JetStreamT1,
    JetStreamT2,
    JetStreamH0,
    JetStreamH1,
    JetStreamH2,
    JetStreamH3,
    JetStreamH4,
    JetStreamQ0,
    JetStreamQ1,
    JetStreamQ2,
    JetStreamQ3,
    JetStreamQ4,
    JetStreamTargetCount,
};

// ---- wind particles ---------------------------------------------------------------------------

struct JetStreamParticleProgram {
    GLuint id;
    GLint scaleOffset, particleScale, birthOffsetScale, scaleOffsetGeoCoords,
        lerp2DTo3DWidthHeightZ, scaleOffsetZ, worldMatrix;
};

struct JetStreamParticleSystem {
    int32_t particleColumns;   // particles per birth slice
    int32_t particleCapacity;  // 128 x particleColumns
    // Map coordinates 0..1 and smoothed wind in m/s (-100000 in velocityX: born this frame).
    float* positionX;
    float* positionY;
    float* velocityX;
    float* velocityY;
    uint32_t* particleColours;  // RGBA
    float* vertices;            // 3 per particle: (x, u, y, v)
    uint32_t* vertexColours;    // 3 copies of the particle's colour
    int32_t birthCursor;        // next slice to be reborn, 0..127
    float birthAccumulator;     // share of a slice owed
    float lastTimePosition;
    uint32_t randomState;  // birth positions; see JetStreamParticlesSeed
    JetStreamParticleProgram program;
    GLuint staticBuffer, indexBuffer, vertexBuffer, colourBuffer;
    // On the globe: the triangles of the particles on its near side, batch after batch (3
    // indices a particle, relative to the batch), and where each batch's run ends.
    uint16_t* visibleIndices;
    int32_t visibleEnd[4];
    GLuint visibleIndexBuffer;
    int32_t drawFarSide;  // 1: every particle drawn on the globe too (tests compare the two)
};

// Particles per birth slice for the view: the descriptor's count, or one particle per
// (dpi / 10)^2 pixels of the target, in columns of four and never more than a batch's 16-bit
// indices can address.
int32_t JetStreamParticleColumns(const _JetStreamGL* js, const SphereView* view);
// Frees the particle set and builds it again for `columns` particles per slice, all restarted.
void JetStreamParticlesResize(_JetStreamGL* js, int32_t columns);
// The birth positions repeat for the same seed (tests); the engine starts with seed 1.
void JetStreamParticlesSeed(_JetStreamGL* js, uint32_t seed);
// A uniform number in [0, 1) from the particle set's generator.
float JetStreamParticlesRandom(_JetStreamGL* js);
// On the globe, lists the triangles of the particles that may show (those on the near side, with a
// margin for the streaks' length) in visibleIndices; false on the flat map or on the way to
// it, where every particle is drawn.
bool JetStreamParticlesCull(_JetStreamGL* js, const SphereView* view);
// Moves every particle by the bound wind and updates its colour and vertices: the four-lane
// path (SSE2) and its scalar twin give the same result; JetStreamParticlesAdvect takes the
// one IsNEONAvailable chooses. `step` is the frame's time step argument.
void JetStreamParticlesAdvect(_JetStreamGL* js, float step, const SphereView* view);
void JetStreamParticlesAdvectScalar(_JetStreamGL* js, float step, const SphereView* view);
void JetStreamParticlesAdvectVector(_JetStreamGL* js, float step, const SphereView* view);
// The target the particles are drawn into before they are laid over the frame (with their
// shadows), or -1: straight into the frame.
int32_t JetStreamParticlesTarget(const _JetStreamGL* js, const SphereView* view);
// The shadow's offset, right and down, in texture units.
inline float JetStreamParticleShadowX(const SphereView* view) {
    return 0.0015f * view->aspectRatio;
}
constexpr float JetStreamParticleShadowY = -0.0015f;
// Draws the particles; through their target, laid over the frame unless `composite` is false
// (the caller then lays the target over it).
void JetStreamParticlesDraw(_JetStreamGL* js, const SphereView* view, float size,
                            bool composite = true);

// ---- clouds -----------------------------------------------------------------------------------

struct JetStreamVisibleTiles {
    int32_t render3DContent, tileStartIndexX, tileStartIndexY, numTilesXToDraw, numTilesYToDraw,
        numTilesX, numTilesY, zoomLevel;
    int32_t count;
    float* tiles;      // (u, v) pairs
    int32_t capacity;  // pairs `tiles` has room for
};

// Billboards of one time step and layer, with their positions carried a step back and ahead.
struct JetStreamCloudSlotLayer {
    int32_t layer;
    float* backX;
    float* backY;
    float backProgress;
    int32_t backDone;
    float* aheadX;
    float* aheadY;
    float aheadProgress;
    int32_t aheadDone;
    float* vertexData;  // 4 vertices of 6 floats per billboard
    float* tspData;     // 4 floats per billboard; layer 0 only
    int32_t built, count;
};

struct JetStreamCloudSetLayer {
    int32_t layer;
    float* positionX;
    float* positionY;
    float* positionStaging;  // 4 x 2 floats per billboard
    GLuint positionBuffer, attributeBuffer, tspBuffer;
    int32_t drawable, filled, count;
    float timePosition, alpha;
};

struct JetStreamCloudSet {
    int32_t valid, dirty, slot, direction;
    JetStreamCloudSetLayer layers[3];
};

struct JetStreamCloudState {
    JetStreamVisibleTiles currentTiles, newTiles;
    int32_t initialized;
    float lastTimePosition, timeFraction;
    int32_t timeIndex;
    int32_t slotCount;
    JetStreamCloudSlotLayer* slots;  // slotCount x 3, slot-major
    JetStreamCloudSet shownFrom, shownTo, nextFrom, nextTo;
};

struct JetStreamCloudProgram {
    GLuint id;
    GLint scaleOffset, scaleOffsetGeoCoords, scaleOffsetZ, lerp2DTo3DWidthHeightZ, worldMatrix,
        cloudTexture, cloudTextureGRIB, scaleCoverage;
};

struct JetStreamCloudSystem {
    int32_t cloudCount, cloudVertexCount, cloudIndexCount;
    int32_t* workList;  // 4 x cloudCount cells (x, y)
    GLuint indexBuffer;
    GLenum indexType;     // GL_UNSIGNED_INT when the billboards outgrow 16-bit indices
    int32_t blendMinMax;  // HasBlendMinMax at creation
    int32_t stateCreated;
    JetStreamCloudProgram cloudProgram, thunderstormProgram;
    JetStreamCloudState state;
};

// ---- clouds (JetStreamCloudGeometry.cpp, JetStreamCloudRender.cpp) ----------------------------

// Billboards per layer and set for a particle budget: a sixth, rounded up to a multiple of 4;
// without 32-bit indices no more than 16-bit indices can address (16384).
int32_t JetStreamCloudBudget(int32_t numCloudParticlesMax, int32_t wideIndices);
// The placement jitter: 1 - (hash of n) / 2^30, in (-1, 1].
float JetStreamCloudNoise(uint32_t n);
// The flash factor of a frame time (0.9 below 0.033 s, 0.4 from 0.05 s) and the thunderstorm
// level a billboard must match to light up.
float JetStreamFlashFactor(float frameSeconds);
float JetStreamFlashLevel(float frameSeconds, float totalTime);
// Sum of the frame times the cloud pass has seen, shared by every engine of the process.
float JetStreamCloudTotalTime();
void JetStreamSetCloudTotalTime(float seconds);

JetStreamCloudSlotLayer* JetStreamCloudSlotRecord(_JetStreamGL* js, int32_t step, int32_t layer);
void JetStreamCloudsInit(_JetStreamGL* js, const SphereTileCullingInfo* culling);
void JetStreamCloudsRelease(_JetStreamGL* js);
void JetStreamCloudReset(_JetStreamGL* js);
void JetStreamCloudsUpdate(_JetStreamGL* js, float timePosition, float frameSeconds,
                           const SphereView* view, SphereTileCullingInfo* culling);
void JetStreamCollectVisibleTiles(JetStreamVisibleTiles* tiles, SphereTileCullingInfo* culling);
int32_t JetStreamSameVisibleTiles(const JetStreamVisibleTiles* a, const JetStreamVisibleTiles* b);
void JetStreamCloudStepChange(_JetStreamGL* js, float timePosition, int32_t b);
void JetStreamCloudFillSet(_JetStreamGL* js, JetStreamCloudSet* set);
void JetStreamCloudsBuild(_JetStreamGL* js, float frameSeconds, const SphereView* view);
// Places the billboards of layer L from the maps bound at time slot k into R.
void JetStreamCloudPlace(_JetStreamGL* js, const SphereView* view, JetStreamCloudSlotLayer* R,
                         int32_t layer, int32_t slot);
// Moves positions by the layer's wind, mix x (wind of slot a) + (1 - mix) x (wind of slot b).
void JetStreamCloudAdvect(_JetStreamGL* js, const SphereView* view, float step, int32_t slotA,
                          int32_t slotB, float mix, int32_t layer, float* x, float* y,
                          int32_t count);
void JetStreamCloudPreAdvectAhead(_JetStreamGL* js, const SphereView* view,
                                  JetStreamCloudSlotLayer* R, int32_t windSlot);
void JetStreamCloudPreAdvectBack(_JetStreamGL* js, const SphereView* view,
                                 JetStreamCloudSlotLayer* R, int32_t windSlot);
void JetStreamCloudAdvectSet(_JetStreamGL* js, const SphereView* view, JetStreamCloudSet* set,
                             int32_t layer, float frameSeconds);
void JetStreamCloudUpload(JetStreamCloudSetLayer* layer);
void JetStreamCloudSwapSets(_JetStreamGL* js);
// Draws the four cloud sets into their targets; with `flashesOnly`, only the thunderstorms'
// alpha, the layers' channels kept from an earlier draw.
void JetStreamCloudsDraw(_JetStreamGL* js, float frameSeconds, const SphereView* view,
                         bool flashesOnly = false);
// Whether the cloud sets' targets keep their layers' channels from one frame to the next (no
// other pass draws into them at this view).
bool JetStreamCloudsKeepLayers(const _JetStreamGL* js, const SphereView* view);
// Advances the clouds' state to this frame (sets built, carried, faded and swapped); false when
// no clouds show.
bool JetStreamCloudsAdvance(_JetStreamGL* js, float timePosition, float frameSeconds,
                            const SphereView* view, SphereTileCullingInfo* culling);
// The four sets' targets weighted and summed into the sum target (bound by the call).
void JetStreamCloudsSum(_JetStreamGL* js, const SphereView* view);
// The sum's shadow and clouds over the bound framebuffer.
void JetStreamCloudsComposite(_JetStreamGL* js, const SphereView* view);

// ---- highs and lows ---------------------------------------------------------------------------

struct JetStreamCandidate {
    int32_t kind, x0, x1, y0, y1;
    JetStreamCandidate* next;
};

struct JetStreamPyramid {
    int32_t pixelCount;
    uint16_t* pixels;
    int32_t bufferSize;
    uint16_t** levels;  // levels[i - 1] is level i; level 0 is the map
    int32_t levelCount;
    JetStreamCandidate* candidates;
    int32_t candidateCount;
    // The searched map, copied under the slot lock so that the search runs without it.
    uint16_t* mapCopy;
};

// One search: `mode` bit 1 lows, bit 2 highs; values and differences in raw 16-bit units.
struct JetStreamSearchDescriptor {
    int32_t mode;
    float minDifference, minValue, maxValue;
    int32_t minLevel, maxLevel;
};

// A pyramid for a map of `byteSize` bytes of `elementSize`-byte samples (2), or null.
JetStreamPyramid* JetStreamPyramidCreate(int32_t byteSize, int32_t elementSize);
// Builds the levels the descriptor needs from the map (pyramid->pixelCount samples, `width` to
// a row) and lists the candidate boxes in the pyramid; returns the list and its count.
void JetStreamFindExtrema(JetStreamPyramid* pyramid, const uint16_t* pixels, int32_t width,
                          const JetStreamSearchDescriptor* descriptor,
                          JetStreamCandidate** candidates, int32_t* count);
// The extreme pixel of a candidate box as a box of the candidate's size in degrees.
void JetStreamLocateExtreme(const uint16_t* pixels, int32_t width, int32_t height,
                            const JetStreamCandidate* box, JetStreamPressureCentre* centre);

// One search of the background job, in three steps so that the slot lock is held only while
// the map is copied and while the centres are stored: begin (one try at the lock; 1 when a
// pressure map asks for a search, copied into the pyramid), search (no lock), finish (stores
// the centres when the record still holds the searched pixels, else leaves the request).
struct JetStreamHighsLowsWork {
    JetStreamWordMap* map;
    int32_t width, height;
    uint32_t serial;
    JetStreamPressureCentre* centres;  // std::malloc; freed by finish
    int32_t count;
};
int32_t JetStreamHighsLowsBegin(_JetStreamGL* js, JetStreamHighsLowsWork* work);
void JetStreamHighsLowsSearch(_JetStreamGL* js, JetStreamHighsLowsWork* work);
void JetStreamHighsLowsFinish(_JetStreamGL* js, JetStreamHighsLowsWork* work);

// ---- the engine record ------------------------------------------------------------------------

// What the frame under the wind particles (the background, temperature, climate, clouds and
// precipitation) was drawn from: the same twice, and it is the same picture.
struct JetStreamLowerKey {
    SphereView view;
    float heightPosition, timePosition;
    JetStreamLayerSettings settings;
    uint32_t revision, elevationRevision;
};

// What the isolines' layer was drawn from.
struct JetStreamIsolineKey {
    SphereView view;
    float heightPosition, timePosition, fade;
    uint32_t revision;
    int32_t wholeFrame;
};

// The frame under the wind particles, kept in T2 across frames (JetStreamPrepareFrame).
struct JetStreamLowerCache {
    int32_t prepared;    // JetStreamPrepareFrame ran for the coming JetStreamRender
    int32_t restore;     // this frame takes it from T2 ...
    int32_t keep;        // ... or copies it into T2 once drawn
    int32_t valid;       // T2 holds it for `cached`
    int32_t wholeFrame;  // of the whole frame (else of the view's content rectangle)
    // While thunderstorms flash, the kept frame is the one under the clouds, whose sets keep
    // their layers in their targets and draw only the flashes anew.
    int32_t underClouds;
    int32_t hasLast;
    JetStreamLowerKey last, cached;
    // While the kept frame comes back, T0 (unused then) keeps the isolines' layer: valid for
    // `isolines`, and whether any show.
    int32_t isolinesValid, isolinesShown;
    JetStreamIsolineKey isolines;
};

struct _JetStreamGL {
    // Smoothed seconds per frame of the particle advection, birth and cloud build.
    double advectionTime, respawnTime, cloudBuildTime;
    int32_t hasData;
    int32_t aliveParticleCount;
    float cloudFade, isobarFade, temperatureFade, precipitationFade, climateFade;
    int32_t temperatureMissing, precipitationMissing, pressureMissing, climateMissing;
    int32_t particlesActive, cloudsActive, windOrCloudsActive, temperatureActive, isobarActive,
        precipitationActive, climateActive;
    int32_t preloadMask;  // data-type bits asked for by point queries since the last frame
    float detailWest, detailSouth, detailEast, detailNorth;
    JetStreamDescriptor descriptor;
    JetStreamLayerSettings settings;
    float relativeHeight;

    JetStreamClearFunc clearMap[kJetStreamNumDataMapTypes];
    // slotArrays[t][level] is an array of numTimeSteps[t] records of t's kind.
    void** slotArrays[kJetStreamNumDataMapTypes];

    JetStreamVectorMap calmWindMap;  // 1 x 1, u = v = 128
    JetStreamByteMap fullMap;        // 1 x 1, 255

    // Bound maps. Quadruples run (l0, t0), (l0, t1), (l1, t0), (l1, t1).
    JetStreamVectorMap* boundWind[4];
    JetStreamVectorMap* boundWindDetail[4];
    JetStreamByteMap* boundParticleTemperature[4];
    JetStreamWordMap* boundPressure[2];
    JetStreamByteMap* boundTemperature[4];
    // The slot type whose steps (and time fraction) the bound temperature maps follow: the
    // forecast temperature, or the first monthly type of the view.
    int32_t boundTemperatureType;
    JetStreamWordMap* boundPrecipitation[2];
    JetStreamClimateMap* boundClimate[2];
    JetStreamByteMap* boundThunderstorm[3];
    JetStreamCloudMaps boundClouds[3][3];  // [layer][time slot]

    float timeFraction[kJetStreamNumDataMapTypes];
    float levelFraction[kJetStreamNumDataMapTypes];

    int32_t lastTargetWidth, lastTargetHeight;
    // Data maps stored or dropped: the pictures drawn from them may change.
    uint32_t revision;
    JetStreamLowerCache lower;
    int32_t cloudsAdvanced;  // the clouds' state is this frame's: they are drawn
    int32_t moving;          // see JetStreamIsMoving
    int32_t offscreenActive;
    // The fields' mask is copied out of the frame (which has alpha) rather than the frame
    // drawn into T0 and copied over.
    int32_t maskFromFrame;
    GLFramebufferState savedFramebuffer;
    RenderTarget targets[JetStreamTargetCount];
    // The part of each target that may hold anything (as glScissor takes it): the passes draw
    // only inside the view's content rectangle, and whatever reads a target past it (linear
    // filtering, offset shadows, the kept frame's pass over the whole frame) must find it clear
    // there, as it would with the passes drawn over the whole target.
    int32_t targetUsed[JetStreamTargetCount][4];

    // Colour tables, 16-byte aligned blocks of 256 entries (precipitation: 4 rows).
    uint32_t* temperatureTable;
    uint32_t* precipitationTable;
    uint32_t* precipitationTableA;  // rows 0 and 1
    uint32_t* precipitationTableB;  // row 2
    uint32_t* pressureTable;
    uint32_t* windTable;
    uint32_t* whiteTable;
    uint32_t* climateTable[3];
    float climateScale[3], climateOffset[3];
    int32_t climateSlotType[3];

    ElevationStreamer* elevationStreamer;
    int32_t zoomLevel;

    GLuint fullScreenTriangle, tileQuad, tileGrid, tileGridIndices;
    JetStreamPassProgram passPrograms[JetStreamPassCount];
    JetStreamDataProgram dataPrograms[JetStreamDataCount];
    int32_t derivatives;  // the isoline program smooths with screen-space derivatives
    GLuint temperatureTableTexture, pressureTableTexture, precipitationTableTexture[2];
    GLuint climateTableTexture[3];
    GLuint temperatureTextures[2];  // (level-0 map, level-1 map) of t0, then of t1
    int32_t temperatureTextureSize[2][2];
    uint8_t* interleaveStaging;
    int32_t interleaveStagingSize;
    const uint8_t* lastTemperatureBuffers[4];
    uint32_t lastTemperatureSerials[4];
    uint32_t nextMapSerial;
    // Time fractions kept while a layer's maps are missing.
    float temperatureTimeFraction, climateTimeFraction, precipitationTimeFraction,
        pressureTimeFraction;

    JetStreamMapUse* mapUse;
    int32_t mapUseCount;
    uint32_t wantSerial;
    // The stamps of the last binding and the one before (0 before any). A binding stamps the
    // maps of the shown time with its own stamp and the steps ahead one tick earlier, so that
    // every map shown is more urgent than any step ahead. Maps not wanted since the binding
    // before the last are no longer asked for: the user has left their time or height.
    uint64_t bindStamp, previousBindStamp;
    int32_t binding;  // inside JetStreamBindMaps
    // Changes with every want and every eviction: with `revision` (which changes when a map is
    // stored or dropped) it tells whether the ranking of the missing maps still holds.
    uint32_t mapUseRevision;
    // The last answer of JetStreamGetNextDataMapToLoad, so that asking for the next rank costs
    // one walk of the table: its rank, the table entry and the revisions it was found at.
    struct {
        int32_t rank, entry;
        uint32_t mapUseRevision, revision;
    } nextMapCursor;
    // The maps the layers that show lacked at the last binding (slot type, level, time step),
    // without the point queries' preloads; more than a frame binds.
    static constexpr int32_t kMaxMissingMaps = kJetStreamMaxMissingMaps;
    int32_t missingMaps[kMaxMissingMaps][3];
    int32_t missingMapCount;

    JetStreamParticleSystem particles;
    JetStreamCloudSystem clouds;
    JetStreamPyramid* highsLowsPyramid;

    // Busy flags: 0 free, 1 taken (compare-and-swap 0 -> 1, released by adding -1).
    std::atomic<int64_t> jobFlag;
    std::atomic<int64_t> slotLock;
};

// ---- busy flags -------------------------------------------------------------------------------

// One compare-and-swap; 1 when the flag was taken.
int32_t JetStreamTryFlag(std::atomic<int64_t>* flag);
// Spins with a zero-length sleep until the flag is taken.
void JetStreamTakeFlag(std::atomic<int64_t>* flag);
void JetStreamReleaseFlag(std::atomic<int64_t>* flag);

// ---- slots and records (JetStream.cpp) --------------------------------------------------------

// The record of (type, level, step), or null outside the slot type's levels and steps.
void* JetStreamSlotRecord(const _JetStreamGL* js, int32_t type, int32_t level, int32_t step);
int32_t JetStreamRecordLoaded(const void* record);
// The most distinct maps one frame's binding can want with this descriptor: the map budget
// never goes below it, so a frame never evicts maps it bound itself.
int32_t JetStreamFrameMapBudget(const JetStreamDescriptor* descriptor);
// Remakes the render targets for a target of width x height pixels.
void JetStreamRebuildRenderTargets(_JetStreamGL* js, int32_t width, int32_t height);

// ---- colour tables (JetStreamColors.cpp) ------------------------------------------------------

void JetStreamBuildColorTables(_JetStreamGL* js);
void JetStreamCreateColorTextures(_JetStreamGL* js);
void JetStreamDestroyColorTables(_JetStreamGL* js);

// ---- map-use table and chains (JetStreamData.cpp) ---------------------------------------------

void JetStreamStampMap(_JetStreamGL* js, int32_t type, int32_t level, int32_t timeStep,
                       uint64_t stamp);
// Wants the map now and its next time step one tick later; the record when it is present.
// Inside a binding "now" is the binding's stamp, and a next step already wanted as shown
// stays so.
void* JetStreamAcquireMap(_JetStreamGL* js, int32_t type, int32_t level, int32_t timeStep);
// Wants the map and its next time step as steps ahead of the shown time (a binding's stamp
// minus one tick): they are asked for after every map shown. The record when it is present.
void* JetStreamAcquireMapAhead(_JetStreamGL* js, int32_t type, int32_t level, int32_t timeStep);
int32_t JetStreamIsMapWanted(const _JetStreamGL* js, int32_t type, int32_t level, int32_t timeStep);
// Levels of the reduced chain of a width x height map.
int32_t JetStreamChainLevelCount(int32_t width, int32_t height);
// dst (dw x dh) keeps the largest value of each source block; blocks never reach past the
// source (sw x sh), however small it is.
void JetStreamReduceMax(uint8_t* dst, int32_t dw, int32_t dh, const uint8_t* src, int32_t sw,
                        int32_t sh);

// ---- point sampling (JetStreamQuery.cpp) ------------------------------------------------------
// Bilinear samples at (u, v) in 0..1 over the map (rows from the south) or at a pixel
// position; the last column and row repeat, nothing wraps across the date line.

float JetStreamSampleByte(const uint8_t* pixels, int32_t width, int32_t height, float u, float v);
float JetStreamSampleWord(const uint16_t* pixels, int32_t width, int32_t height, float u, float v);
float JetStreamSampleWordMasked(const uint16_t* pixels, int32_t width, int32_t height, float u,
                                float v, uint16_t mask);
float JetStreamSampleWordAt(const uint16_t* pixels, int32_t width, int32_t height, float x,
                            float y);
// The position inside the wind-detail bounds of the map position (u, v); 1 when it lies inside.
int32_t JetStreamDetailPosition(const _JetStreamGL* js, float u, float v, float* du, float* dv);

// ---- programs and meshes (JetStreamPrograms.cpp) ----------------------------------------------

void JetStreamBuildPrograms(_JetStreamGL* js);
void JetStreamCreateMeshes(_JetStreamGL* js);
void JetStreamDeleteProgramsAndMeshes(_JetStreamGL* js);
// A buffer object holding `size` bytes of static data.
GLuint JetStreamNewBuffer(GLenum target, const void* data, GLsizeiptr size);

// ---- frame driver (JetStreamRender.cpp) -------------------------------------------------------

struct JetStreamIndices {
    int32_t l0, l1, t0, t1;
};
// The level and time pairs of a slot type at the floating positions; stores its fractions.
JetStreamIndices JetStreamStepIndices(_JetStreamGL* js, int32_t type, float heightPosition,
                                      float timePosition);
void JetStreamBindMaps(_JetStreamGL* js, float heightPosition, float timePosition);
// Eases the five fades toward their targets (none for a negative frame time).
void JetStreamUpdateFades(_JetStreamGL* js, float frameSeconds);
// The tile at row i and column j of the culling's window (both non-empty): its column wrapped
// into the grid and its row counted from the north, as the culling's tile records are indexed.
void JetStreamWindowTile(const SphereTileCullingInfo* culling, int32_t i, int32_t j,
                         int32_t* column, int32_t* row);
void JetStreamDrawDataTiles(_JetStreamGL* js, int32_t program, GLuint texture0, GLuint texture1,
                            float timeFraction, int32_t dataWidth, int32_t dataHeight,
                            float valueScale, float valueOffset, GLuint colourTable, float alpha,
                            const SphereView* view, SphereTileCullingInfo* culling);
// Binds a target with the view's scissor, cut to its content rectangle (see targetUsed);
// restores the caller's framebuffer likewise.
void JetStreamBindTarget(_JetStreamGL* js, int32_t target, const SphereView* view);
// Binds a target bounded to `rect` (as glScissor takes it, inside the target), clearing what it
// holds beside the rectangle from earlier frames first.
void JetStreamBindTargetRect(_JetStreamGL* js, int32_t target, const int rect[4]);
void JetStreamRestoreTarget(const GLFramebufferState* state, const SphereView* view);
// Binds a texture to a unit with the given filter for both minification and magnification.
void JetStreamBindTexture(int32_t unit, GLuint texture, GLint filter);
// Uses a 2-D pass program with its scale and offset (x, y, offset x, offset y) and colour;
// the caller binds the textures and sets any further uniforms, then draws the triangle.
const JetStreamPassProgram* JetStreamUsePass(const _JetStreamGL* js, int32_t pass,
                                             const float scaleOffset[4], const float colour[4]);
void JetStreamDrawFullScreen(const _JetStreamGL* js);
// A 2-D pass over the whole target with texture0 and texture1 (0: none) on units 0 and 1.
void JetStreamDrawPass(const _JetStreamGL* js, int32_t pass, GLuint texture0, GLint filter0,
                       GLuint texture1, GLint filter1, const float scaleOffset[4],
                       const float colour[4]);

// ---- later layers (JetStreamParticles.cpp, JetStreamCloudRender.cpp, JetStreamHighsLows.cpp) --
// The wind particles, clouds and highs/lows search; the frame driver calls them in its fixed
// order.

void JetStreamParticlesCreate(_JetStreamGL* js);
void JetStreamParticlesDestroy(_JetStreamGL* js);
void JetStreamParticlesBirth(_JetStreamGL* js, float frameSeconds, const SphereView* view);
// Moves and draws the particles (see JetStreamParticlesDraw); false when none show.
bool JetStreamParticlesUpdate(_JetStreamGL* js, float heightPosition, float timePosition,
                              float frameSeconds, const SphereView* view, bool composite = true);
void JetStreamCloudsCreate(_JetStreamGL* js);
void JetStreamCloudsDestroy(_JetStreamGL* js);
// Draws the clouds as JetStreamCloudsAdvance left them (see JetStreamCloudsDraw).
void JetStreamCloudsRender(_JetStreamGL* js, float frameSeconds, const SphereView* view,
                           bool flashesOnly = false);
void JetStreamPyramidDestroy(JetStreamPyramid* pyramid);

#pragma pop_macro("slots")
