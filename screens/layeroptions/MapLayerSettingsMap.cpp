/*
 * Forwards the layer options' questions and commands to the globe screen, keeping no state of its
 * own, so each getter gives the globe's present value. Layer switches are reached through
 * layerSwitches(), fetched anew on each call, while the altitude reading, the data heights and the
 * altitude label come from the screen itself. Rules such as wind speed excluding wind temperature
 * are applied by LayerSettingsModel, not here.
 */
#include "screens/layeroptions/MapLayerSettingsMap.h"

#include "app/globe/MapViewController.h"

namespace screens {

bool MapLayerSettingsMap::isWindSpeedEnabled() const {
    return map_.layerSwitches().isWindSpeedEnabled();
}

// Changes this one switch only; the caller must clear wind temperature itself.
void MapLayerSettingsMap::setWindSpeedEnabled(bool on) {
    map_.layerSwitches().setWindSpeedEnabled(on);
}

bool MapLayerSettingsMap::isWindTemperatureEnabled() const {
    return map_.layerSwitches().isWindTemperatureEnabled();
}

void MapLayerSettingsMap::setWindTemperatureEnabled(bool on) {
    map_.layerSwitches().setWindTemperatureEnabled(on);
}

bool MapLayerSettingsMap::isCloudLayerLowEnabled() const {
    return map_.layerSwitches().isCloudLayerLowEnabled();
}

bool MapLayerSettingsMap::isCloudLayerMediumEnabled() const {
    return map_.layerSwitches().isCloudLayerMediumEnabled();
}

bool MapLayerSettingsMap::isCloudLayerHighEnabled() const {
    return map_.layerSwitches().isCloudLayerHighEnabled();
}

void MapLayerSettingsMap::setCloudLayerLowEnabled(bool on) {
    map_.layerSwitches().setCloudLayerLowEnabled(on);
}

void MapLayerSettingsMap::setCloudLayerMediumEnabled(bool on) {
    map_.layerSwitches().setCloudLayerMediumEnabled(on);
}

void MapLayerSettingsMap::setCloudLayerHighEnabled(bool on) {
    map_.layerSwitches().setCloudLayerHighEnabled(on);
}

bool MapLayerSettingsMap::isThunderStormEnabled() const {
    return map_.layerSwitches().isThunderStormEnabled();
}

void MapLayerSettingsMap::setThunderStormEnabled(bool on) {
    map_.layerSwitches().setThunderStormEnabled(on);
}

bool MapLayerSettingsMap::isTemperatureOnWaterEnabled() const {
    return map_.layerSwitches().isTemperatureOnWaterEnabled();
}

void MapLayerSettingsMap::setTemperatureOnWaterEnabled(bool on) {
    map_.layerSwitches().setTemperatureOnWaterEnabled(on);
}

bool MapLayerSettingsMap::isTemperatureEnabled() const {
    return map_.layerSwitches().isTemperatureEnabled();
}

// Meaningful together with isTemperatureEnabled, as callers test both before they treat a view as
// shown.
int MapLayerSettingsMap::temperatureViewType() const {
    return map_.layerSwitches().temperatureViewType();
}

// The switch and the view type travel in one call, so a caller changing only the view still passes
// on as true.
void MapLayerSettingsMap::setTemperatureEnabled(bool on, int viewType) {
    map_.layerSwitches().setTemperatureEnabled(on, viewType);
}

bool MapLayerSettingsMap::isClimateDataEnabled() const {
    return map_.layerSwitches().isClimateDataEnabled();
}

int MapLayerSettingsMap::climateDataType() const { return map_.layerSwitches().climateDataType(); }

void MapLayerSettingsMap::setClimateDataEnabled(bool on, int type) {
    map_.layerSwitches().setClimateDataEnabled(on, type);
}

// Read from the screen, whereas setAltitude writes through the layer switches.
float MapLayerSettingsMap::altitude() const { return map_.altitude(); }

void MapLayerSettingsMap::setAltitude(float altitude) {
    map_.layerSwitches().setAltitude(altitude);
}

// Despite the name it delivers two values, the minimum and the maximum, through the pointers.
void MapLayerSettingsMap::getDataMinHeight(float* minHeight, float* maxHeight) const {
    map_.getDataMinHeight(minHeight, maxHeight);
}

void MapLayerSettingsMap::setLbl_altitude(QLabel* label) { map_.setLbl_altitude(label); }

}  // namespace screens
