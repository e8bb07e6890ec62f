/*
 * Holds the fixed table of layer panel items and translates between a layer type and the globe's
 * switches. layerCatalogue cuts the forecast or the climate part out of the table by position,
 * while layerItemForType searches all of it. isLayerOn and switchLayer are the reading and writing
 * halves of one mapping, so a layer added to one needs its case in the other. Several layers share
 * a globe switch and differ only in the view or data type that goes with it.
 */
#include "screens/layers/LayerCatalogue.h"

#include <array>
#include <cstring>

#include "app/globe/MapKeys.h"
#include "platform/UserDefaults.h"
#include "screens/layers/LayerPanelMap.h"

namespace screens {
namespace {

using namespace app;

// Every item, in the order of its catalogue.
const std::array<LayerItem, 10> kItems = {{
    {kLayerTemperature,
     kLayerSettingsCellId,
     "Temperature",
     {"layer_temperature_inactive", "layer_temperature_active"}},
    {kLayerPrecipitation,
     kLayerCellId,
     "Precipitation",
     {"layer_precipitation_inactive", "layer_precipitation_active"}},
    {kLayerClouds,
     kLayerSettingsCellId,
     "Cloud Cover",
     {"layer_cloud_inactive", "layer_cloud_active"}},
    {kLayerWind, kLayerSettingsCellId, "Wind", {"layer_wind_inactive", "layer_wind_active"}},
    {kLayerTropicalCyclones,
     kLayerSettingsCellId,
     "Tropical Cyclone",
     {"layer_storm", "layer_storm_active"}},
    {kLayerPressure,
     kLayerCellId,
     "Pressure",
     {"layer_pressure_inactive", "layer_pressure_active"}},
    {kLayerWebcams, kLayerCellId, "Webcam", {"layer_webcam", "layer_webcam_active"}},
    {kLayerClimateMinMaxTemperature,
     kLayerSettingsCellId,
     "MinMaxTemperature",
     {"layer_temperature_inactive", "layer_temperature_active"}},
    {kLayerSeaSurfaceTemperature,
     kLayerCellId,
     "Sea Surface Temperature",
     {"layer_waterTemp", "layer_waterTemp_active"}},
    {kLayerClimatePrecipitation,
     kLayerSettingsCellId,
     "Precipitation",
     {"layer_precipitation_inactive", "layer_precipitation_active"}},
}};
// Positions in kItems: 0 to 5 are the fixed forecast items, 6 is webcams and 7 to 9 are the
// climate items. Inserting or moving an item means adjusting both constants.
constexpr size_t kForecastItems = 6;  // webcams follow while available
constexpr size_t kClimateFirst = 7;

}  // namespace

// Compares the text, not the pointers, so an id with equal characters stored elsewhere also
// matches. The id must not be null.
bool LayerItem::hasOptions() const { return std::strcmp(id, kLayerSettingsCellId) == 0; }

const LayerItem* layerItemForType(int type) {
    // Covers both catalogues, whichever view is showing. The pointer returned leads into the
    // constant table, so the caller must not free it.
    for (const LayerItem& item : kItems)
        if (item.type == type) return &item;
    return nullptr;
}

std::vector<LayerItem> layerCatalogue(bool climateView, bool webCamsAvailable) {
    // Gives the last three items; webcam availability plays no part in the climate view.
    if (climateView) return {kItems.begin() + kClimateFirst, kItems.end()};
    std::vector<LayerItem> items(kItems.begin(), kItems.begin() + kForecastItems);
    // Index 6 is the webcam item, so the forecast list has seven entries with it and six without.
    if (webCamsAvailable) items.push_back(kItems[kForecastItems]);
    return items;
}

bool isLayerOn(const LayerPanelMap& map, int type) {
    switch (type) {
        case kLayerTemperature:
            // Forecast, sea-surface and climate temperature share one switch, so the view type
            // decides which of them counts as on. With the switch on and view type 4, only the
            // sea-surface layer is on.
            return map.isTemperatureEnabled() &&
                   map.temperatureViewType() == kTemperatureViewTypeForecast;
        case kLayerPrecipitation:
            return map.isPrecipitationEnabled();
        case kLayerClouds:
            return map.isCloudEnabled();
        case kLayerWind:
            return map.isWindEnabled();
        case kLayerPressure:
            return map.isIsobareEnabled();
        case kLayerTropicalCyclones:
            return map.isStormEnabled();
        case kLayerWebcams:
            return map.isWebCamLayerEnabled();
        case kLayerSeaSurfaceTemperature:
            return map.isTemperatureEnabled() &&
                   map.temperatureViewType() == kTemperatureViewTypeSea;
        case kLayerClimateMinMaxTemperature: {
            const int view = map.temperatureViewType();
            // Accepts view types 1 to 3. The mean, 3, counts as on here although the options
            // popover has no button for it.
            return map.isTemperatureEnabled() && view >= kTemperatureViewTypeClimateMin &&
                   view <= kTemperatureViewTypeClimateMean;
        }
        case kLayerClimatePrecipitation: {
            const int data = map.climateDataType();
            // Days and amount both belong to this layer; data type 2 is sunshine, which has its
            // own case below.
            return map.isClimateDataEnabled() && (data == 0 || data == 1);
        }
        case kLayerClimateSunshine:
            return map.isClimateDataEnabled() && map.climateDataType() == kClimateDataTypeSunshine;
        default:
            return false;
    }
}

// The view or data type is passed when switching off as well as on. What is stored in the defaults
// is handed over unchecked.
void switchLayer(LayerPanelMap& map, const platform::UserDefaults& defaults, int type, bool on) {
    switch (type) {
        case kLayerTemperature:
            map.setTemperatureEnabled(on, kTemperatureViewTypeForecast);
            break;
        case kLayerPrecipitation:
            map.setPrecEnabled(on);
            break;
        case kLayerClouds:
            map.setCloudEnabled(on);
            break;
        case kLayerWind:
            map.setWindEnabled(on);
            break;
        case kLayerPressure:
            map.setIsobareEnabled(on);
            break;
        case kLayerTropicalCyclones:
            map.setStormEnabled(on);
            break;
        case kLayerWebcams:
            map.setWebCamLayerEnabled(on);
            break;
        case kLayerSeaSurfaceTemperature:
            map.setTemperatureEnabled(on, kTemperatureViewTypeSea);
            break;
        case kLayerClimateMinMaxTemperature:
            // The key is the one LayerSettingsModel writes when minimum or maximum is chosen, so
            // the layer comes on with the last choice made there.
            map.setTemperatureEnabled(
                on, int(defaults.integerForKey(mapkeys::kClimateTemperatureViewType)));
            break;
        case kLayerClimatePrecipitation:
            // Likewise reads the days or amount choice that btnPrecipitationWasPressed stored.
            map.setClimateDataEnabled(on, int(defaults.integerForKey(mapkeys::kClimateDataType)));
            break;
        // Can be switched and queried by type even though kItems has no entry for it.
        case kLayerClimateSunshine:
            map.setClimateDataEnabled(on, kClimateDataTypeSunshine);
            break;
        default:
            break;
    }
}

}  // namespace screens
