#pragma once
// Handles of the globe's engines and the records the controller fills for them. Each engine
// is a plain structure behind its handle, created and destroyed by its own functions.
#include <cstdint>

struct _SpaceGL;               // sky box, sun flare and moon
struct _WorldMapGL;            // globe base tiles, borders, points of interest, vectors
struct _JetStreamGL;           // weather layers
struct ElevationStreamer;      // relief tiles
struct SphereTileCullingInfo;  // the frame's visible tiles

// Slot types of the weather-layer engine. Every map covers the whole globe: column 0 at
// 180 W, row 0 at the southern edge; 16-bit values little-endian.
enum JetStreamDataMapType : int32_t {
    JetStreamDataMapTypeNone = 0,
    JetStreamDataMapTypeWind = 1,           // u and v planes, m/s + 128
    JetStreamDataMapTypeWindDetail = 2,     // same coding, over a detail area
    JetStreamDataMapTypeCloudLayer = 3,     // cloud-layer field with a reduced chain
    JetStreamDataMapTypeTemperature = 4,    // v * 128/255 - 64 degrees Celsius
    JetStreamDataMapTypePressure = 5,       // 16 bits, v * 200/65535 + 880 hPa
    JetStreamDataMapTypeCloudSim = 6,       // cloud cover with a reduced chain
    JetStreamDataMapTypePrecipitation = 7,  // 16 bits: amount low 14, type top 2
    JetStreamDataMapTypeThunderstorm = 8,   // v / 255
    JetStreamDataMapTypeSeaSurfaceTemperature = 9,
    JetStreamDataMapTypeTemperatureMin = 10,       // monthly minimum
    JetStreamDataMapTypeTemperatureMax = 11,       // monthly maximum
    JetStreamDataMapTypePrecipitationDays = 12,    // v * 31/255 days
    JetStreamDataMapTypePrecipitationAmount = 13,  // v * 6
    JetStreamDataMapTypeSunshine = 14,             // v * 24/255 hours
};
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
