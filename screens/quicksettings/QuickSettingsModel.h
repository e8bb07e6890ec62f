#pragma once
// The rules of the quick settings panel, without widgets: the eight display settings it owns
// in the user defaults, read when the panel opens and each written on every change of its
// control, so that the globe screen, which reads them every frame, shows a change in its next
// frame. The playback speed is a whole number n (n + 1 hours of data per second) that changes
// only when the slider's rounded position differs from it.
#include <optional>

#include "app/globe/DisplaySettings.h"

namespace platform {
class UserDefaults;
}

namespace screens {

class QuickSettingsModel {
public:
    // The sliders' ranges, within which the globe reads the stored values.
    static constexpr float kStateBorderAlphaMax = app::displaysettings::kStateBorderAlphaMax;
    static constexpr float kUrbanLightIntensityMax = app::displaysettings::kUrbanLightIntensityMax;
    static constexpr float kAmbientLightIntensityMax =
        app::displaysettings::kAmbientLightIntensityMax;
    static constexpr int kPlaybackSpeedMax = app::displaysettings::kPlaybackSpeedMax;

    // What the panel shows when it opens: the stored values, read as the globe screen reads
    // them (a key that is absent reads as the globe's first value).
    struct Values {
        float stateBorderAlpha = 0.5f;
        bool benchmarkEnabled = false;
        bool favouritesEnabled = true;
        bool combineLayers = false;
        int playbackSpeed = 0;
        float urbanLightIntensity = 1.0f;
        float ambientLightIntensity = 0.2f;
        bool appleTV = false;
    };

    explicit QuickSettingsModel(platform::UserDefaults& defaults) : defaults_(defaults) {}

    Values load() const;

    void setStateBorderAlpha(float value);
    void setBenchmarkEnabled(bool enabled);
    void setFavouritesEnabled(bool enabled);
    void setCombineLayers(bool combine);
    void setUrbanLightIntensity(float value);
    void setAmbientLightIntensity(float value);
    void setAppleTV(bool enabled);

    // The playback slider moved to `value`: its nearest whole number (halves away from zero)
    // is stored and answered when it differs from the stored one; otherwise nothing changes.
    std::optional<int> playbackSpeedChanged(float value);
    // The hours of data a second of playback shows at speed n.
    static int hoursPerSecond(int playbackSpeed) { return playbackSpeed + 1; }

private:
    platform::UserDefaults& defaults_;
};

}  // namespace screens
