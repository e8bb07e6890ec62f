/*
 * Maps layer keys to legend info types and these to cell kinds and text keys, all from one table.
 * A caller first turns a key into an integer with litForParameter() and passes that to the other
 * functions, which accept any integer. For example "storm" gives 10, whose row is of the
 * TitleAndText kind with the title key "Tropical Cyclone".
 */
#include "screens/legends/LegendInfoType.h"

#include <array>

#include "engine/HVEarthController.h"

namespace screens {

namespace {

struct LegendInfo {
    std::string_view prm;
    LegendCellKind cell;
    const char* title;
    const char* text;
};

// The position in the table is the info type: row n must belong to the lit constant of value n,
// and the footer must stay last. A new type needs its row and its constant at the same place.
constexpr std::array<LegendInfo, 12> kLegendInfos = {{
    {kLegendTemperature, LegendCellKind::Spectrum, "Temperature", "TemperatureInfo"},
    {kLegendWind, LegendCellKind::Spectrum, "Wind", "WindInfo"},
    {kLegendPrecipitation, LegendCellKind::Spectrum, "Precipitation", "PrecipitationInfo"},
    {kLegendCloudCover, LegendCellKind::TitleAndText, "Cloud Cover", "CloudCoverInfo"},
    {kLegendPressure, LegendCellKind::Spectrum, "Pressure", "PressureInfo"},
    {kLegendTemperatureMinMax, LegendCellKind::Spectrum, "TemperatureMinMax",
     "TemperatureMinMaxInfo"},
    {kLegendSeaSurfaceTemperature, LegendCellKind::Spectrum, "TemperatureSeaSurface",
     "TemperatureSeaSurfaceInfo"},
    {kLegendPrecipitationDays, LegendCellKind::Spectrum, "PrecipitationDays",
     "PrecipitationDaysInfo"},
    {kLegendPrecipitationAmount, LegendCellKind::Spectrum, "PrecipitationAmount",
     "PrecipitationAmountInfo"},
    {kLegendSunshineHours, LegendCellKind::Spectrum, "MeanDailySunshine", "MeanDailySunshineInfo"},
    {kLegendStorm, LegendCellKind::TitleAndText, "Tropical Cyclone", "TropicalCycloneInfo"},
    {{}, LegendCellKind::TextOnly, "", "InfoFooter"},
}};

// Null for a negative integer or one past the table; callers turn that into their fallback.
const LegendInfo* infoFor(int lit) {
    return lit >= 0 && lit < int(kLegendInfos.size()) ? &kLegendInfos[size_t(lit)] : nullptr;
}

}  // namespace

int litForParameter(std::string_view prm) {
    // Stops before the footer row, which is no layer but the answer when no key matches.
    for (int i = 0; i < lit::kFooter; ++i)
        if (kLegendInfos[size_t(i)].prm == prm) return i;
    return lit::kFooter;
}

LegendCellKind cellKindForLIT(int lit) {
    const LegendInfo* info = infoFor(lit);
    // An integer outside the table gets the same kind of row as the footer.
    return info ? info->cell : LegendCellKind::TextOnly;
}

const char* cellIdentifierForLIT(int lit) {
    switch (cellKindForLIT(lit)) {
        case LegendCellKind::Spectrum:
            return "aSpectrum";
        case LegendCellKind::TitleAndText:
            return "aTitleAndTextOnly";
        case LegendCellKind::TextOnly:
            // Leaves the switch for the return at the end, so each path returns a name.
            break;
    }
    return "aTextOnly";
}

QString infoTitleKeyForLIT(int lit) {
    const LegendInfo* info = infoFor(lit);
    return info ? QString::fromUtf8(info->title) : QString();
}

QString infoTextKeyForLIT(int lit) {
    const LegendInfo* info = infoFor(lit);
    return info ? QString::fromUtf8(info->text) : QString();
}

}  // namespace screens
