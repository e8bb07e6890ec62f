#pragma once
// The tool bar's view of the app's globe screen: its layer switches and its mini picker.
#include <memory>

#include "screens/toolbar/SettingsBarMap.h"

namespace app {
class MapViewController;
}

namespace screens {

// Forwards to `map`, which outlives it.
std::unique_ptr<SettingsBarMap> makeMapSettingsBarMap(app::MapViewController& map);

}  // namespace screens
