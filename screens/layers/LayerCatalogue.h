#pragma once
// The layer panel's items: which layers it offers in the forecast view and in the climate
// view, how each is shown (cell kind, title, icons), what a tap on it switches on the globe
// and when it counts as on. Climate sunshine hours (type 10) have no item.
#include <QString>
#include <vector>

#include "app/root/LayerViewControllerDelegate.h"

namespace platform {
class UserDefaults;
}

namespace screens {

class LayerPanelMap;

// Cell kinds: icon and title, or with an options button too.
inline constexpr char kLayerCellId[] = "aLayer";
inline constexpr char kLayerSettingsCellId[] = "aLayerSettings";

// Temperature view types and climate data types.
inline constexpr int kTemperatureViewTypeForecast = 0;
inline constexpr int kTemperatureViewTypeClimateMin = 1;
inline constexpr int kTemperatureViewTypeClimateMax = 2;
inline constexpr int kTemperatureViewTypeClimateMean = 3;
inline constexpr int kTemperatureViewTypeSea = 4;
inline constexpr int kClimateDataTypeSunshine = 2;

struct LayerItem {
    int type = 0;
    const char* id = kLayerCellId;
    const char* titleKey = "";
    // The icons' bundle names: inactive, active.
    const char* icons[2] = {"", ""};

    bool hasOptions() const;
};

// The item of a type; null for a type no catalogue shows.
const LayerItem* layerItemForType(int type);

// The forecast catalogue (temperature, precipitation, clouds, wind, tropical cyclones,
// pressure, then webcams while they are available) or the climate one (minimum and maximum
// temperature, sea-surface temperature, climate precipitation).
std::vector<LayerItem> layerCatalogue(bool climateView, bool webCamsAvailable);

// Whether the globe shows the layer of `type`.
bool isLayerOn(const LayerPanelMap& map, int type);
// Switches the layer of `type` on or off on the globe; the climate layers take their view
// type from the user defaults ("climateTemperatureViewType", "climateDataType"). Types without a
// layer do nothing.
void switchLayer(LayerPanelMap& map, const platform::UserDefaults& defaults, int type, bool on);

}  // namespace screens
