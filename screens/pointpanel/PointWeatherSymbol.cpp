#include "screens/pointpanel/PointWeatherSymbol.h"

#include <QDateTime>
#include <array>
#include <cmath>

#include "model/SunCalculations.h"

namespace screens {

namespace {

constexpr float kMissing = -9999.0f;

// A value the engine did not give, or gave as no number, is the missing value.
float symbolValueOrMissing(const std::optional<float>& value) {
    return value && std::isfinite(*value) ? *value : kMissing;
}

// Rows: rain (type 0), mixed (1), snow (any other); columns: up to 0.5, 2, 4, 6 mm and more.
constexpr std::array<std::array<std::uint32_t, 5>, 3> kPrecipitationAddends = {{
    {19'919, 29'919, 39'919, 49'919, 59'919},
    {11'919, 22'919, 33'919, 44'919, 55'919},
    {91'919, 92'919, 93'919, 94'919, 95'919},
}};
constexpr std::uint32_t kDryAddend = 99'919;

std::uint32_t precipitationAddend(float rrr, int type, float storm) {
    // Only this test widens the amount to double: a single-precision 0.1 lies just above the
    // double 0.1, so it counts as rain.
    if (double(rrr) <= 0.1 || storm >= 0.25f) return kDryAddend;
    const auto& row = kPrecipitationAddends[type == 0 ? 0 : type == 1 ? 1 : 2];
    if (rrr <= 0.5f) return row[0];
    if (rrr <= 2.0f) return row[1];
    if (rrr <= 4.0f) return row[2];
    if (rrr <= 6.0f) return row[3];
    return row[4];
}

std::uint32_t lightningAddend(float storm) {
    if (storm < 0.1f) return 80;
    if (storm < 0.25f) return 0;
    if (storm < 0.5f) return 10;
    if (storm < 0.75f) return 20;
    return 30;
}

}  // namespace

std::uint32_t weatherSymbolCode(const HVPointData& data, bool daylight) {
    const float n = symbolValueOrMissing(data.n);
    const float rrr = symbolValueOrMissing(data.rrr);
    const int type = data.rrrType.value_or(0);

    std::uint32_t code;
    if (n > 0.9f) {
        code = 9'300'000;
    } else {
        code = daylight ? 1'000'000 : 2'000'000;
        code += n > 0.5f ? 200'000 : n > 0.1f ? 100'000 : 900'000;
    }
    // The thunderstorm value counts only under a cloudy sky.
    const bool hasStorm = data.tsp && std::isfinite(*data.tsp) && n > 0.5f;
    const float storm = hasStorm ? *data.tsp : 0.0f;
    return code + precipitationAddend(rrr, type, storm) + lightningAddend(storm);
}

std::uint32_t weatherSymbolCodeAtMapPoint(const HVPointData& data, app::GeoPoint coordinate,
                                          model::SunCalculations& sun, const QTimeZone& zone) {
    const QDateTime date =
        QDateTime::fromMSecsSinceEpoch(qint64(std::llround(data.dtg * 1000)), QTimeZone::utc());
    const bool daylight =
        sun.isDayLightAtDate(date, coordinate.longitude, coordinate.latitude, zone);
    return weatherSymbolCode(data, daylight);
}

PointValues pointValuesAtMapPoint(const HVPointData& data, app::GeoPoint coordinate,
                                  model::SunCalculations& sun, const QTimeZone& zone) {
    return {symbolValueOrMissing(data.tt), symbolValueOrMissing(data.ff),
            symbolValueOrMissing(data.dd),
            weatherSymbolCodeAtMapPoint(data, coordinate, sun, zone)};
}

}  // namespace screens
