#pragma once
// The weather-layer engine: colour-mapped temperature, climate, precipitation and isobar
// fields, wind particles and clouds drawn over the globe from whole-globe raster maps kept in
// slots (slot type, height level, time step). A plain structure behind a handle. Every
// function runs on the GL thread with the view's context current, except
// JetStreamFindHighsLows, the background job.
//
// Maps: column 0 at 180 W, row 0 at the southern edge, rows without gaps; 16-bit values are
// little-endian. The streaming driver asks which map to load next and hands decoded pixels in;
// the engine copies what it keeps before an input function returns.
#include <cstdint>

#include "engine/EngineHandles.h"

struct SphereView;
struct SphereTileCullingInfo;

// Creates the engine (GL resources included); the descriptor is read once.
_JetStreamGL* JetStreamCreate(const JetStreamDescriptor* descriptor);
// Waits for a background job still holding the engine, frees everything and sets *handle to
// null.
void JetStreamDestroy(_JetStreamGL** handle);

void JetStreamSetLayerSettings(_JetStreamGL* js, const JetStreamLayerSettings* settings);
// The relief used to correct temperature for height; not owned; null switches it off.
void JetStreamSetElevationStreamer(_JetStreamGL* js, ElevationStreamer* streamer);
// 1 when every map the enabled layers needed was present at the last binding.
int32_t JetStreamHasData(const _JetStreamGL* js);
// The index-th map that the layers which show (not the point queries' preloads) lacked at the
// last binding: 1 with its slot type, level and time step, or 0 past the last. At most
// kJetStreamMaxMissingMaps are kept, more than a frame binds.
inline constexpr int32_t kJetStreamMaxMissingMaps = 48;
int32_t JetStreamGetMissingDataMap(const _JetStreamGL* js, int32_t index, int32_t* type,
                                   int32_t* level, int32_t* timeStep);
// How the wind particles are coloured now. Coloured by temperature, they take the speed's
// colours while the temperature maps of their height and time are missing.
enum JetStreamParticleColouring : int32_t {
    JetStreamParticleColouringWhite = 0,
    JetStreamParticleColouringSpeed = 1,
    JetStreamParticleColouringTemperature = 2,
};
int32_t JetStreamGetParticleColouring(const _JetStreamGL* js);

// The next map the engine wants and lacks: 1 with its slot type, level and time step, or 0
// (type 0) when there is none. `skip`: maps the caller already took in this update step. The
// missing maps come most urgent first, each once: asking with skip 0, 1, 2, ... names every
// missing map in turn, so that one the caller cannot load now never stands in the way of the
// others. Most urgent are the maps of the shown time and heights, in the order the last
// binding wanted them, then its steps ahead; maps not wanted since the binding before the
// last (a time or height the user has left) are not named.
int32_t JetStreamGetNextDataMapToLoad(_JetStreamGL* js, int32_t* type, int32_t* level,
                                      int32_t* timeStep, int32_t skip);
// 1 when the map (at any level when `level` is negative) was wanted at the last binding for
// the shown time and height, or since by a point query; not for a step ahead. Before the
// first binding every wanted map counts as shown.
int32_t JetStreamIsMapShown(const _JetStreamGL* js, int32_t type, int32_t level, int32_t timeStep);

// Input functions. A map is kept only when it is wanted, lies inside its slot type's levels
// and time steps, and has power-of-two sides (wind detail excepted); anything else is dropped
// without a trace and asked for again when it is wanted again.
void JetStreamSetWindData(_JetStreamGL* js, int32_t width, int32_t height, const uint8_t* u,
                          const uint8_t* v, int32_t timeStep, int32_t level);
void JetStreamSetWindDetailData(_JetStreamGL* js, int32_t width, int32_t height, const uint8_t* u,
                                const uint8_t* v, int32_t timeStep, int32_t level);
// Slot types 4, 8, 9, 10 and 11 (the 8-bit single-plane maps) only.
void JetStreamSetDataMap(_JetStreamGL* js, int32_t type, int32_t width, int32_t height,
                         const uint8_t* pixels, int32_t timeStep, int32_t level);
void JetStreamSetPressureData(_JetStreamGL* js, int32_t width, int32_t height,
                              const uint16_t* pixels, int32_t timeStep);
void JetStreamSetPrecipitationData(_JetStreamGL* js, int32_t width, int32_t height,
                                   const uint16_t* pixels, int32_t timeStep);
// index 0 precipitation days, 1 precipitation amount, 2 sunshine; month 0..11.
void JetStreamSetClimateData(_JetStreamGL* js, int32_t index, int32_t width, int32_t height,
                             const uint8_t* pixels, int32_t month);
void JetStreamSetCloudSimData(_JetStreamGL* js, int32_t width, int32_t height,
                              const uint8_t* pixels, int32_t timeStep, int32_t level);
void JetStreamSetCloudLayerData(_JetStreamGL* js, int32_t width, int32_t height,
                                const uint8_t* pixels, int32_t timeStep, int32_t level);
void JetStreamSetTSPData(_JetStreamGL* js, int32_t width, int32_t height, const uint8_t* pixels,
                         int32_t timeStep);
// Degrees.
void JetStreamSetWindDetailBounds(_JetStreamGL* js, float west, float south, float east,
                                  float north);

// Per frame, in this order: JetStreamSetLayerSettings, JetStreamResize (before the world map
// draws: while temperature or climate shows, the world map then draws offscreen), the world
// map, JetStreamRender. heightPosition and timePosition are floating indices.
void JetStreamResize(_JetStreamGL* js, const SphereView* view);
void JetStreamRender(_JetStreamGL* js, float heightPosition, float timePosition, float frameSeconds,
                     const SphereView* view, SphereTileCullingInfo* culling);

// What the caller draws under the weather layers (space, the world map), against its last
// frame: changed, or the same and reaching no further than the view's content rectangle, or
// the same over the whole frame.
enum JetStreamBackground : int32_t {
    JetStreamBackgroundChanged = 0,
    JetStreamBackgroundSameWithinContent = 1,
    JetStreamBackgroundSameWholeFrame = 2,
};
// Optional, after JetStreamResize and before the caller's background: advances the layers to
// this frame (with the arguments JetStreamRender will get) and says whether the caller must
// draw its background. While the view, the time, the data and the settings stay and nothing
// under the wind particles moves, the engine keeps the frame under them (background,
// temperature, climate, clouds, precipitation) from an earlier frame: it returns 0, the caller
// then draws no background (it still clears the frame), and JetStreamRender puts the kept
// frame back and draws only the particles and the isobars. The picture is the same to the bit.
int32_t JetStreamPrepareFrame(_JetStreamGL* js, float heightPosition, float timePosition,
                              float frameSeconds, const SphereView* view,
                              SphereTileCullingInfo* culling, int32_t background);

// Whether the last frame moved anything that shows, or the next will with nothing changed:
// wind particles, thunderstorm flashes, fades, clouds carried, built or faded, maps bound anew.
int32_t JetStreamIsMoving(const _JetStreamGL* js);
// Changes whenever a data map is stored or dropped.
uint32_t JetStreamGetRevision(const _JetStreamGL* js);

// One packed colour (R | G << 8 | B << 16 | A << 24) of a stop list of {value, R, G, B, A}
// entries ordered by value; floatCount is 5 x the number of stops.
uint32_t JetStreamRampColor(float value, const float* stops, int32_t floatCount);
// The colour table of a data-type bit for a legend strip: 1 with the table, its entry count
// and value range, 0 for a bit without a legend.
int32_t JetStreamLegendImage(const _JetStreamGL* js, int32_t dataTypeBit, const uint32_t** table,
                             int32_t* entryCount, float* minValue, float* maxValue);

// Point queries between frames, longitude and latitude in radians. The value of one data-type
// bit (1 wind u and 2 wind v in m/s, 4 temperature in C, 8 pressure in hPa, 16 precipitation
// amount, 32 precipitation type, 64 low and medium cloud cover 0..1, 128 thunderstorm field
// 0..1, 256 the climate layer's value) from the maps bound for the current frame, blended as
// the layers blend them: 1 and the value, or 0 (value untouched) when the maps are missing. The
// asked type's maps are bound from the next frame on, even while its layer is off.
int32_t JetStreamDataAtCoord(_JetStreamGL* js, float longitude, float latitude, int32_t bit,
                             float* value);
// One month (0..11) of a climate series: kind 0 sea-surface, 1 minimum, 2 maximum temperature
// (C), 3 precipitation days, 4 precipitation amount, 5 sunshine hours. A month that is not
// loaded answers 0 and is asked for.
int32_t JetStreamDataSeriesAtCoord(_JetStreamGL* js, float longitude, float latitude, int32_t month,
                                   int32_t kind, float* value);

// Background job (any thread): the highs and lows of the pressure maps that ask for them. Never
// waits: it skips its work while the engine's flags are taken.
void JetStreamFindHighsLows(_JetStreamGL* js);
