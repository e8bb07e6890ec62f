#pragma once
// What the globe controller asks of the streaming driver, which turns the engines' data needs
// into downloads and hands decoded maps back. The driver lives above the engine and
// implements this interface. Dates are seconds since 1970-01-01 00:00 UTC.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineHandles.h"
#include "engine/WeatherDataState.h"

class WorldMapStreaming {
public:
    virtual ~WorldMapStreaming() = default;

    // Once per update step: request missing data and hand over what has arrived.
    virtual void updateStreamingForWorldMap(_WorldMapGL* worldMap, _JetStreamGL* jetStream) = 0;

    // What the maps the shown layers lack (JetStreamGetMissingDataMap) wait for: Loading while
    // each is on its way or about to be asked for, Missing once nothing is on its way for one
    // of them (no file in the service's lists, the pause after a failed load, or too long a
    // wait to be asked). Called by the draw step while maps are missing, and without the
    // weather-layer engine (null): Loading while the catalogue it is made from is on its way,
    // Missing while its request has failed or when it came without a single time step.
    // Allocates nothing.
    virtual WeatherDataState stateOfMissingWeatherData(_JetStreamGL* jetStream) {
        (void)jetStream;
        return WeatherDataState::Loading;
    }

    virtual bool isConnectionLost() = 0;
    virtual bool hasConnectionIssues() = 0;
    // The service answers the catalogue requests, but with nothing usable (an error page, a
    // broken answer), while no catalogue is in: it is at fault, not the network.
    virtual bool isCatalogueRefused() { return false; }
    // True when the data catalogue is stale and the weather-layer engine must be rebuilt.
    virtual bool needConnectionUpdate() = 0;

    // Streamed data types: 1 wind, 2 wind detail, 3 temperature, 4 precipitation, 5 clouds,
    // 6 pressure.
    virtual int GetNumTimeIndicesForDataType(int dataType) = 0;
    virtual double GetDateAtFloatingTimeIndex(double timeIndex, int dataType) = 0;
    virtual double GetHeightInMAtFloatingHeightLevelIndex(double heightLevelIndex) = 0;

    virtual int numWorldMapLODs() = 0;
    virtual int numHeightLevels() = 0;
    virtual int cloudLowHeightLevelIndex() = 0;
    virtual int cloudMediumHeightLevelIndex() = 0;
    virtual int cloudHighHeightLevelIndex() = 0;

    // Data the world map overlays from its own tiles.
    virtual int getNumTimeIndicesForCurrentMapEngineDataType() = 0;
    virtual double getCurrentMapEngineDateAtTimeIndex(int timeIndex) = 0;
    virtual void setCurrentMapEngineTimeIndex(int timeIndex) = 0;
    virtual bool isCurrentMapEngineDataTypeTranslucent() = 0;
    // Chooses that data by parameter id (none: the forecast); true when the selection
    // changed. A driver without map-engine data keeps none.
    virtual bool setMapEngineDataTypes(const std::optional<std::vector<std::string>>& types) {
        (void)types;
        return false;
    }

    // The bytes of the last tropical-storm feed, or none.
    virtual const std::optional<std::vector<uint8_t>>& tropicalStormData() {
        static const std::optional<std::vector<uint8_t>> none;
        return none;
    }
    // Changes whenever tropicalStormData() does.
    virtual uint64_t tropicalStormDataRevision() { return 0; }
    // The feed of that revision could not be read.
    virtual void tropicalStormDataUnreadable(uint64_t revision) {}
};
