#pragma once
// The display settings of the user defaults as the globe reads them every frame and the quick
// settings panel opens with them. The panel writes them only within its sliders' ranges; a value
// outside (a damaged or hand-edited file) would keep the playback from moving or darken the
// globe at every start, so it reads as the range's nearer end, and one that is no number as
// the first start's value. An absent key reads as the first start's value too.
#include "app/globe/MapKeys.h"

namespace platform {
class UserDefaults;
}

namespace app::displaysettings {

// The sliders' ranges; each starts at 0.
inline constexpr int kPlaybackSpeedMax = 11;  // 12 hours per second
inline constexpr float kStateBorderAlphaMax = 1.0f;
inline constexpr float kUrbanLightIntensityMax = 2.0f;
inline constexpr float kAmbientLightIntensityMax = 1.0f;
inline constexpr float kFirstStartAmbientLightIntensity = 0.2f;

int playbackSpeed(const platform::UserDefaults& defaults);
float stateBorderAlpha(const platform::UserDefaults& defaults);
float urbanLightIntensity(const platform::UserDefaults& defaults);
float ambientLightIntensity(const platform::UserDefaults& defaults);

}  // namespace app::displaysettings
