#pragma once
// The texts of a row of the storm list: what kind of storm it is, and its wind, gust and
// motion speed, for the storm's sample at the list's date. Pure functions: the texts come
// from `strings` (keys of the app bundle's table, the English text being the key), the unit
// from `defaults`, the measurement system from `locale`.
#include <QLocale>
#include <QString>

#include "app/storms/HVStorm.h"
#include "screens/StringLookup.h"

namespace platform {
class UserDefaults;
}

namespace screens {

using app::HVStorm;
using app::HVStormSample;

class StormListTexts {
public:
    // "Category %d %@" for a storm of hurricane strength (stage "HU"), the word chosen by the
    // basin's first letter: "Cyclone" for A, B, P and S, "Typhoon" for W, "Hurricane" for
    // anything else (lower-case, empty or not ASCII too); "Tropical Depression" for stage
    // "TD"; "Tropical Storm" otherwise.
    static QString descriptionForStorm(const HVStorm& storm, const HVStormSample& sample,
                                       const StringLookup& strings);

    // "Wind: %d %@\nGust: %d %@\nSpeed: %d %@": wind and gust in the user's wind unit (the
    // setting "wind"), the motion speed in the same unit except that Beaufort, which measures
    // no motion, gives km/h where `locale` uses the metric system and mph where it does not;
    // each rounded half away from zero.
    static QString metricsForStorm(const HVStorm& storm, const HVStormSample& sample,
                                   const platform::UserDefaults& defaults, const QLocale& locale,
                                   const StringLookup& strings);

    // The sentence of the list's only row when there are no storms.
    static QString noStormsText(const StringLookup& strings);
};

}  // namespace screens
