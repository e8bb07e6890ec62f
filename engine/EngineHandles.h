#pragma once
// Handles of the globe's engines and the records the controller fills for them. Each engine
// is a plain structure behind its handle, created and destroyed by its own functions.
#include <cstdint>

struct _SpaceGL;               // sky box, sun flare and moon
struct _WorldMapGL;            // globe base tiles, borders, points of interest, vectors
struct _JetStreamGL;           // weather layers
struct ElevationStreamer;      // relief tiles
struct SphereTileCullingInfo;  // the frame's visible tiles

// Slot types of the weather-layer engine: 15 of them, 0 unused, 9 to 14 the climate months.
constexpr int kJetStreamNumDataMapTypes = 15;

// Creation record of the weather-layer engine, read once by its create function.
struct JetStreamDescriptor {
    int32_t numTimeSteps[kJetStreamNumDataMapTypes];
    int32_t numLevels[kJetStreamNumDataMapTypes];
    int32_t maxNumDataMapsInMemory;
    int32_t numWindParticlesMax;
    int32_t enableParticleShadows;
    int32_t cloudLevelIndex[3];  // low, medium, high
    int32_t numCloudParticlesMax;
    int32_t loadWindDetailData;
};
static_assert(sizeof(JetStreamDescriptor) == 38 * 4);

// The layer switches, copied whole into the weather-layer engine every frame.
struct JetStreamLayerSettings {
    int32_t temperature;
    int32_t wind;
    int32_t windTemperature;
    int32_t windSpeed;
    int32_t isobar;
    int32_t precipitation;
    int32_t cloud;
    int32_t cloudLow, cloudMedium, cloudHigh;
    int32_t thunderstorm;
    int32_t climateData;
    int32_t temperatureAtHeightLevel;
    int32_t windSpeedAbsolute;
    float windSpeedAbsoluteScale;
    int32_t temperatureViewType;
    int32_t climateDataType;
};
static_assert(sizeof(JetStreamLayerSettings) == 17 * 4);
