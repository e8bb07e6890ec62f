/*
 * Stored settings are corrected as they are read and never written back, so a bad value is
 * corrected again at each read. The three fractions go through storedFraction with their own key,
 * first-start value and upper end; the playback speed, a whole number, is clamped on its own.
 */
#include "app/globe/DisplaySettings.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "platform/UserDefaults.h"

namespace app::displaysettings {
namespace {

float storedFraction(const platform::UserDefaults& defaults, const QString& key, float firstStart,
                     float max) {
    const std::optional<float> stored = defaults.floatIfPresent(key);
    // Must come before the clamp, which would let NaN through and turn an infinity into an end of
    // the range.
    if (!stored || !std::isfinite(*stored)) return firstStart;
    return std::clamp(*stored, 0.0f, max);
}

}  // namespace

int playbackSpeed(const platform::UserDefaults& defaults) {
    // Read every frame: the key's text is made once.
    static const QString key = QString::fromLatin1(mapkeys::kPlaybackSpeed);
    // Clamped as qint64 before narrowing: 4294967297 gives 11, where narrowing first would give 1.
    return int(std::clamp<qint64>(defaults.integerForKey(key), 0, kPlaybackSpeedMax));
}

float stateBorderAlpha(const platform::UserDefaults& defaults) {
    static const QString key = QString::fromLatin1(mapkeys::kStateBorderAlpha);
    return storedFraction(defaults, key, mapkeys::kFirstStartBorderAlpha, kStateBorderAlphaMax);
}

float urbanLightIntensity(const platform::UserDefaults& defaults) {
    static const QString key = QString::fromLatin1(mapkeys::kUrbanLightIntensity);
    return storedFraction(defaults, key, mapkeys::kFirstStartUrbanLightIntensity,
                          kUrbanLightIntensityMax);
}

float ambientLightIntensity(const platform::UserDefaults& defaults) {
    static const QString key = QString::fromLatin1(mapkeys::kAmbientLightIntensity);
    return storedFraction(defaults, key, kFirstStartAmbientLightIntensity,
                          kAmbientLightIntensityMax);
}

}  // namespace app::displaysettings
