#pragma once
// Views and frames for the tests of the world map's overlays (borders, vector shapes).
#include <cstdint>

#include "engine/SphereView.h"

namespace worldmaptest {

constexpr uint64_t kNoonUtc = 946728000;  // 2000-01-01 12:00 UTC: the sun over longitude 0

// A square frame of `size` pixels centred on (lonDeg, latDeg) at zoom `scale` and blend `lerp`
// (0 flat map, 1 globe).
inline SphereView makeView(int size, float scale, float lerp, float lonDeg, float latDeg,
                           float borderAlpha = 1.0f) {
    const float lon = lonDeg * kEnginePi / 180.0f, lat = latDeg * kEnginePi / 180.0f;
    const float scaleX = 2.0f * scale, scaleY = 2.0f * scale;
    const float offsetX = scaleX * (kEnginePi - lon) / kEnginePi;
    const float offsetY = -scaleY * (lat + kEngineHalfPi) / kEnginePi;
    SphereView v{};
    SphereViewSetup(&v, 10.0f, 100, size, size, scale, (offsetX + 1.0f) * size / (2.0f * scale),
                    (-1.0f - offsetY) * size / (2.0f * scale), lerp, kNoonUtc, borderAlpha);
    return v;
}

}  // namespace worldmaptest
