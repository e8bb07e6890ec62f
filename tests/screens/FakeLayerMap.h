/*
 * Keeps the globe's state in public fields that the getters return unchanged. A test presets the
 * fields, lets the code under test call the setters, then reads the fields or the call log.
 * Writing a field directly skips both the log and the switching off of other layers.
 */
#pragma once
// A globe for the layer panel's tests: its layers are plain fields, and switching a main layer
// on switches the other main layers off unless layers are combined, as the globe does. It
// records every setter call.
#include <string>
#include <vector>

#include "screens/layers/LayerPanelMap.h"

namespace screenstest {

class FakeLayerMap final : public screens::LayerPanelMap {
public:
    // Read only when a layer is switched on; changing it neither clears nor restores layers by
    // itself.
    bool combineLayers = false;
    bool climateView = false, webCamsAvailable = false;
    bool temperature = false, precipitation = false, clouds = false, wind = false, isobars = false,
         storms = false, webcams = false, climateData = false;
    int temperatureView = 0, climateType = 0;
    bool threeD = true, lighting = true;
    // Has no setter in the interface, like the weather state and the web cam availability flags; a
    // test changes these directly.
    bool connected = true;
    WeatherDataState weather = WeatherDataState::Available;
    bool webCamsTakenAway = false;
    // Holds entries in call order, such as "clouds on" or "temperature on 0", including calls that
    // change nothing.
    std::vector<std::string> calls;

    bool isClimateViewEnabled() const override { return climateView; }
    bool isWebCamLayerAvailable() const override { return webCamsAvailable; }
    bool isTemperatureEnabled() const override { return temperature; }
    int temperatureViewType() const override { return temperatureView; }
    bool isPrecipitationEnabled() const override { return precipitation; }
    bool isCloudEnabled() const override { return clouds; }
    bool isWindEnabled() const override { return wind; }
    bool isIsobareEnabled() const override { return isobars; }
    bool isStormEnabled() const override { return storms; }
    bool isWebCamLayerEnabled() const override { return webcams; }
    bool isClimateDataEnabled() const override { return climateData; }
    int climateDataType() const override { return climateType; }
    bool is3DEnabled() const override { return threeD; }
    bool isLightingEnabled() const override { return lighting; }
    bool isConnected() const override { return connected; }
    WeatherDataState weatherDataState() const override { return weather; }
    bool isWebCamLayerTakenAway() const override { return webCamsTakenAway; }

    // Temperature acts as a main layer only with view type 0: switching it on with type 1 leaves
    // clouds on, with type 0 it clears them. The view type is stored even when switching off.
    void setTemperatureEnabled(bool on, int viewType) override {
        record("temperature", on, viewType);
        if (on && viewType == 0) exclude(&temperature);
        temperature = on;
        temperatureView = viewType;
    }
    void setPrecEnabled(bool on) override { main("precipitation", &precipitation, on); }
    void setCloudEnabled(bool on) override { main("clouds", &clouds, on); }
    void setWindEnabled(bool on) override { main("wind", &wind, on); }
    void setIsobareEnabled(bool on) override { main("isobars", &isobars, on); }
    void setWebCamLayerEnabled(bool on) override { main("webcams", &webcams, on); }
    // Storms stay out of the exclusion both ways: they clear no layer and no layer clears them.
    void setStormEnabled(bool on) override {
        record("storms", on);
        storms = on;
    }
    void setClimateDataEnabled(bool on, int type) override {
        record("climateData", on, type);
        climateData = on;
        climateType = type;
    }
    void set3DEnabled(bool on) override {
        record("3D", on);
        threeD = on;
    }
    void setLightingEnabled(bool on) override {
        record("lighting", on);
        lighting = on;
    }

private:
    // A negative type means none and is left out, while 0 is still written.
    void record(const std::string& what, bool on, int type = -1) {
        calls.push_back(what + (on ? " on" : " off") +
                        (type >= 0 ? " " + std::to_string(type) : ""));
    }
    // Switching off touches only the layer itself; the others do not come back.
    void main(const std::string& what, bool* layer, bool on) {
        record(what, on);
        if (on) exclude(layer);
        *layer = on;
    }
    // Compares addresses, not values, so the pointer must be to one of the six listed fields for
    // that layer to be spared.
    void exclude(bool* keep) {
        if (combineLayers) return;
        for (bool* layer : {&temperature, &precipitation, &clouds, &wind, &isobars, &webcams})
            if (layer != keep) *layer = false;
    }
};

}  // namespace screenstest
