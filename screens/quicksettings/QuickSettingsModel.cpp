/*
 * Moves the panel's settings between the user defaults and plain values. load reads them together,
 * and each setter writes straight through without a cached copy or a clamp, leaving the limits to
 * the slider ranges. Playback speed alone is compared with the stored value before it is written.
 */
#include "screens/quicksettings/QuickSettingsModel.h"

#include <cmath>

#include "app/globe/DisplaySettings.h"
#include "app/globe/MapKeys.h"
#include "app/root/QuickSettingsViewControllerDelegate.h"
#include "platform/UserDefaults.h"

namespace screens {

namespace k = app::mapkeys;

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

}  // namespace

// The float settings and the speed go through app::displaysettings, whose range constants the
// header also takes over.
QuickSettingsModel::Values QuickSettingsModel::load() const {
    const platform::UserDefaults& d = defaults_;
    Values v;
    v.stateBorderAlpha = app::displaysettings::stateBorderAlpha(d);
    v.benchmarkEnabled = d.boolForKey(key(k::kIsBenchmarkEnabled));
    // Favourites are on until switched off, so an absent key has to be told from a stored false.
    v.favouritesEnabled = d.boolIfPresent(key(k::kIsFavouritesEnabled)).value_or(true);
    v.combineLayers = d.boolForKey(key(k::kCombineLayers));
    v.playbackSpeed = app::displaysettings::playbackSpeed(d);
    v.urbanLightIntensity = app::displaysettings::urbanLightIntensity(d);
    v.ambientLightIntensity = app::displaysettings::ambientLightIntensity(d);
    v.appleTV = d.boolForKey(key(app::kAppleTVKey));
    return v;
}

void QuickSettingsModel::setStateBorderAlpha(float value) {
    defaults_.setFloat(value, key(k::kStateBorderAlpha));
}
void QuickSettingsModel::setBenchmarkEnabled(bool enabled) {
    defaults_.setBool(enabled, key(k::kIsBenchmarkEnabled));
}
void QuickSettingsModel::setFavouritesEnabled(bool enabled) {
    defaults_.setBool(enabled, key(k::kIsFavouritesEnabled));
}
void QuickSettingsModel::setCombineLayers(bool combine) {
    defaults_.setBool(combine, key(k::kCombineLayers));
}
void QuickSettingsModel::setUrbanLightIntensity(float value) {
    defaults_.setFloat(value, key(k::kUrbanLightIntensity));
}
void QuickSettingsModel::setAmbientLightIntensity(float value) {
    defaults_.setFloat(value, key(k::kAmbientLightIntensity));
}
void QuickSettingsModel::setAppleTV(bool enabled) {
    defaults_.setBool(enabled, key(app::kAppleTVKey));
}

// With 2 stored, 2.4 rounds to 2 and answers nothing, while 2.5 rounds to 3, which is stored and
// returned. An empty answer tells the caller that its label still holds.
std::optional<int> QuickSettingsModel::playbackSpeedChanged(float value) {
    const qint64 stored = defaults_.integerForKey(key(k::kPlaybackSpeed));
    const long rounded = std::lround(value);
    if (rounded == stored) return std::nullopt;
    defaults_.setInteger(rounded, key(k::kPlaybackSpeed));
    return int(rounded);
}

}  // namespace screens
