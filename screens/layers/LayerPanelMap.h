#pragma once
// The globe screen as the layer panel sees it: the layer operations it switches and the state
// it reads back, by the globe screen's own names. The panel keeps no layer state of its own:
// after every change it reads these again. An interface so that the panel's rules are tested
// with a fake; the app's implementation forwards to the globe screen (MapLayerPanelMap).
#include "engine/WeatherDataState.h"

namespace screens {

class LayerPanelMap {
public:
    virtual ~LayerPanelMap() = default;

    virtual bool isClimateViewEnabled() const = 0;
    virtual bool isWebCamLayerAvailable() const = 0;

    virtual bool isTemperatureEnabled() const = 0;
    // 0 forecast, 1 climate minimum, 2 climate maximum, 4 sea-surface temperature.
    virtual int temperatureViewType() const = 0;
    virtual bool isPrecipitationEnabled() const = 0;
    virtual bool isCloudEnabled() const = 0;
    virtual bool isWindEnabled() const = 0;
    virtual bool isIsobareEnabled() const = 0;
    virtual bool isStormEnabled() const = 0;
    virtual bool isWebCamLayerEnabled() const = 0;
    virtual bool isClimateDataEnabled() const = 0;
    // 0 days with precipitation, 1 precipitation amount, 2 sunshine hours.
    virtual int climateDataType() const = 0;
    virtual bool is3DEnabled() const = 0;
    virtual bool isLightingEnabled() const = 0;

    virtual void setTemperatureEnabled(bool on, int viewType) = 0;
    virtual void setPrecEnabled(bool on) = 0;
    virtual void setCloudEnabled(bool on) = 0;
    virtual void setWindEnabled(bool on) = 0;
    virtual void setIsobareEnabled(bool on) = 0;
    virtual void setStormEnabled(bool on) = 0;
    virtual void setWebCamLayerEnabled(bool on) = 0;
    virtual void setClimateDataEnabled(bool on, int type) = 0;
    virtual void set3DEnabled(bool on) = 0;
    virtual void setLightingEnabled(bool on) = 0;

    // What the globe shows: the data service's connection is up and the world drawn, and
    // the weather of the shown time for the layers that show is all there, loading, or
    // missing (its loads failed, or the service has no file for it).
    virtual bool isConnected() const = 0;
    virtual WeatherDataState weatherDataState() const = 0;
    // The webcams were on when their directory failed and are away until it answers again.
    virtual bool isWebCamLayerTakenAway() const { return false; }
};

}  // namespace screens
