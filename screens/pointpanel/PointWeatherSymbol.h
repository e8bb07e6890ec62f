#pragma once
// The weather symbol of a point of the globe's layers: a symbol code (see HVCompoundSymbol)
// made from the point's cloud cover "n", thunderstorm value "tsp", precipitation amount "rrr"
// and its type "rrrType", by day or by night.
#include <QTimeZone>
#include <cstdint>

#include "app/gestures/GestureEvents.h"
#include "engine/HVEarthController.h"
#include "screens/pointpanel/PointHours.h"

namespace model {
class SunCalculations;
}

namespace screens {

// Sun or moon (1,000,000 by day, 2,000,000 by night), plus the cloud, the precipitation and
// the lightning; an overcast point (n above 0.9) drops the sun or moon. Missing values count
// as -9999, a missing type as 0.
std::uint32_t weatherSymbolCode(const HVPointData& data, bool daylight);

// The code at `coordinate` with the daylight of the data's date "dtg" there, the local day
// taken in `zone` (the panel passes the system's).
std::uint32_t weatherSymbolCodeAtMapPoint(const HVPointData& data, app::GeoPoint coordinate,
                                          model::SunCalculations& sun, const QTimeZone& zone);

// What the panel shows of the globe's layers at `coordinate`: temperature "tt", wind speed
// "ff" and direction "dd" (-9999 each when missing) and the symbol code there.
PointValues pointValuesAtMapPoint(const HVPointData& data, app::GeoPoint coordinate,
                                  model::SunCalculations& sun, const QTimeZone& zone);

}  // namespace screens
