#pragma once
// The legend info types ("LIT"): which kind of row a layer key gets in the legend, and the
// localisation keys of its title and text.
#include <QString>
#include <string_view>

namespace screens {

namespace lit {
inline constexpr int kTemperature = 0;
inline constexpr int kWind = 1;
inline constexpr int kPrecipitation = 2;
inline constexpr int kCloudCover = 3;
inline constexpr int kPressure = 4;
inline constexpr int kTemperatureMinMax = 5;
inline constexpr int kTemperatureSeaSurface = 6;
inline constexpr int kPrecipitationDays = 7;
inline constexpr int kPrecipitationAmount = 8;
inline constexpr int kSunHours = 9;
inline constexpr int kStorm = 10;
// Any other layer key, and the footer row of the forecast view.
inline constexpr int kFooter = 11;
}  // namespace lit

// The layer key of the tropical storms' entry, which the root screen adds to the engine's.
inline constexpr char kLegendStorm[] = "storm";

// The prototype cells of the legend table.
enum class LegendCellKind { Spectrum, TitleAndText, TextOnly };

// The LIT of a layer key; kFooter for a key not in the table.
int litForParameter(std::string_view prm);
LegendCellKind cellKindForLIT(int lit);
// "aSpectrum", "aTitleAndTextOnly" or "aTextOnly".
const char* cellIdentifierForLIT(int lit);
// Localisation keys; empty for an integer outside the table (the footer has no title).
QString infoTitleKeyForLIT(int lit);
QString infoTextKeyForLIT(int lit);

}  // namespace screens
