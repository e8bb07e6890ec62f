#pragma once
// The kind of precipitation that reaches the ground, as a forecaster reads it from the
// temperature near the ground (2 m) and in the lower air (850 hPa, about 1.5 km up), the way
// the weather-layer engine's maps code it: 0 rain, 1 a mix (freezing rain, ice pellets or
// rain and snow), 2 snow. The sample set's own categorical fields (GFS's) did not survive
// their conversion to GRIB edition 1, so both the set and the stand-in's weather feed derive
// the kind from the temperatures by this one rule.
//
// - A warm layer aloft (850 hPa above +1 °C) melts the snow falling through it: over ground
//   below 0 °C the drops freeze on contact (freezing rain); over warmer ground it rains.
// - With the air aloft at or below +1 °C the snow reaches the ground while the 2 m temperature
//   stays at or below +1 °C; up to +3 °C it arrives half melted (rain and snow) when the air
//   aloft is cold enough (-2 °C or less) to keep it frozen that far down; above that it rains.
//
// Where the ground lies 1000 m or higher, the 850 hPa level is at or below it (its temperature
// there is the model's extrapolation into the ground) and tells nothing of the air aloft: there
// the 2 m temperature alone decides, snow up to +1 °C and a mix up to +2 °C.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace makesample {

inline constexpr int kRain = 0, kMixedPrecipitation = 1, kSnow = 2;

inline int precipitationType(double celsius2m, double celsius850, double groundMetres) {
    if (groundMetres >= 1000.0) {
        if (celsius2m <= 1.0) return kSnow;
        return celsius2m <= 2.0 ? kMixedPrecipitation : kRain;
    }
    if (celsius850 > 1.0) return celsius2m < 0.0 ? kMixedPrecipitation : kRain;
    if (celsius2m <= 1.0) return kSnow;
    if (celsius2m <= 3.0 && celsius850 <= -2.0) return kMixedPrecipitation;
    return kRain;
}

// The set's map of the ground's height (a grey PNG in the set's raster layout, 25 m a step).
inline constexpr const char* kGroundHeightFile = "ground/height.png";
inline uint8_t groundByte(float metres) {
    return uint8_t(std::clamp(std::lround(metres / 25.0), 0L, 255L));
}
inline double groundMetres(double byte) { return byte * 25.0; }

}  // namespace makesample
