#pragma once
// The layer panel's view of the app's globe screen: its layer switches, storms and data state.
#include <memory>

#include "screens/layers/LayerPanelMap.h"

namespace app {
class MapViewController;
}

namespace screens {

// Forwards to `map`, which outlives it.
std::unique_ptr<LayerPanelMap> makeMapLayerPanelMap(app::MapViewController& map);

}  // namespace screens
