#pragma once
// The texts of a row of the storm list: what kind of storm it is, and its wind, gust and
// motion speed, for the storm's sample at the list's date. Texts are keys of the main
// bundle's string table (the English text being the key).
#include <QLocale>
#include <QString>

#include "screens/storms/HVStorm.h"

namespace screens {

class StormListTexts {
public:
    // "Category %d %@" for a storm of hurricane strength (stage "HU"), the word chosen by the
    // basin's first letter: "Cyclone" for A, B, P and S, "Typhoon" for W, "Hurricane" for
    // anything else (lower-case, empty or not ASCII too); "Tropical Depression" for stage
    // "TD"; "Tropical Storm" otherwise.
    static QString descriptionForStorm(const HVStorm& storm, const HVStormSample& sample);

    // "Wind: %d %@\nGust: %d %@\nSpeed: %d %@": wind and gust in the user's wind unit (the
    // user default "wind"), the motion speed in the same unit except that Beaufort, which
    // measures no motion, gives km/h where `locale` uses the metric system and mph where it
    // does not; each rounded half away from zero.
    static QString metricsForStorm(const HVStorm& storm, const HVStormSample& sample, int windUnit,
                                   const QLocale& locale);
    // The same with the user's setting and the current locale.
    static QString metricsForStorm(const HVStorm& storm, const HVStormSample& sample);

    // The sentence of the list's only row when there are no storms.
    static QString noStormsText();
};

}  // namespace screens
