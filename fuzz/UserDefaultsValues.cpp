// A preferences file from untrusted bytes, as a damaged or hand-edited file gives it: its
// values read as the frame loop, the quick settings panel, the legends, the rate prompt and the
// globe's camera read them. The display settings stay within the quick settings' ranges, the
// saved view within the camera's, and nothing overflows (the build's sanitizers tell a cast or
// a sum out of range).
#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/globe/CameraInput.h"
#include "app/globe/DisplaySettings.h"
#include "app/globe/MapKeys.h"
#include "app/globe/MapViewController.h"
#include "model/DataStore.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "screens/legends/LegendInfoType.h"
#include "screens/legends/LegendScale.h"
#include "screens/quicksettings/QuickSettingsModel.h"

namespace {

void inRange(float value, float max) {
    if (!(value >= 0.0f && value <= max)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto read = platform::PropertyList::fromData(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!read || read->typeId() != QMetaType::QVariantMap) return 0;
    // The file's values as the defaults hold them once read; never written back.
    platform::UserDefaults defaults("/nonexistent/nubi-fuzz/Preferences/nubiglobe.plist");
    const QVariantMap values = read->toMap();
    for (auto it = values.cbegin(); it != values.cend(); ++it) defaults.setObject(*it, it.key());

    namespace ds = app::displaysettings;
    const int speed = ds::playbackSpeed(defaults);
    if (speed < 0 || speed > ds::kPlaybackSpeedMax) std::abort();
    inRange(ds::stateBorderAlpha(defaults), ds::kStateBorderAlphaMax);
    inRange(ds::urbanLightIntensity(defaults), ds::kUrbanLightIntensityMax);
    inRange(ds::ambientLightIntensity(defaults), ds::kAmbientLightIntensityMax);
    const float played = app::MapViewController::playbackValue(0.5f, speed, false, 0, 86400, 0.1f);
    if (!std::isfinite(played)) std::abort();
    (void)app::MapViewController::windSpeedAbsoluteScale(speed, 3600);

    namespace ci = app::camerainput;
    namespace keys = app::mapkeys;
    const ci::SavedView view = ci::savedView(
        defaults.floatIfPresent(keys::kMapZoomScale), defaults.floatIfPresent(keys::kMapOffsetX),
        defaults.floatIfPresent(keys::kMapOffsetY), defaults.floatIfPresent(keys::kMapViewWidth),
        defaults.floatIfPresent(keys::kMapViewHeight));
    if (!(view.scale >= ci::kSmallestSavedScale && view.scale <= ci::kLargestSavedScale))
        std::abort();
    const float reach =
        view.size ? std::max(view.size->width, view.size->height) : ci::kLargestViewSide;
    if (view.size && !(std::min(view.size->width, view.size->height) >= ci::kSmallestViewSide &&
                       reach <= ci::kLargestViewSide))
        std::abort();
    if (!(std::fabs(view.offset.x) <= ci::kFarthestSavedOffset * reach &&
          std::fabs(view.offset.y) <= ci::kFarthestSavedOffset * reach))
        std::abort();

    const screens::QuickSettingsModel::Values shown = screens::QuickSettingsModel(defaults).load();
    (void)screens::QuickSettingsModel::hoursPerSecond(shown.playbackSpeed);

    const screens::LegendUnits units = screens::LegendUnits::fromDefaults(defaults);
    for (int lit : {screens::lit::kTemperature, screens::lit::kWind, screens::lit::kPressure,
                    screens::lit::kPrecipitation}) {
        const int unit = screens::legendUnitForLIT(lit, units);
        (void)screens::legendDeltaPerTick(lit, unit);
        (void)screens::legendFormattedValue(lit, 12.5f, unit);
    }

    // Two launches of the rate prompt, without anyone to ask.
    const QDateTime now(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
    app::RatePrompt prompt(defaults, [now] { return now; });
    prompt.appLaunched(true);
    prompt.appLaunched(true);
    return 0;
}
