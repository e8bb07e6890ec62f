#pragma once
// Views and tiles for the tests that draw the world map.
#include <QImage>
#include <cstdint>
#include <cstdio>

#include "engine/SphereView.h"
#include "engine/WorldMap.h"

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

// Hands the engine the base-map tiles of tests/fixtures/worldmap (levels 0 and 1) that it asks
// for, as the streaming driver does; returns how many it handed in.
inline int handInFixtureTiles(_WorldMapGL* wm) {
    int handed = 0, level, x, y;
    for (int skip = 0; WorldMapGetNextTileToLoad(wm, &level, &x, &y, skip, 0); ++skip) {
        char path[512];
        std::snprintf(path, sizeof path, "%s/tests/fixtures/worldmap/level%d/%04d/tile_%04d.png",
                      NUBI_SOURCE_DIR, level, x, y);
        const QImage tile = QImage(path).convertToFormat(QImage::Format_RGBA8888);
        if (tile.isNull()) continue;
        WorldMapSetTile(wm, tile.width(), tile.height(), tile.constBits(), level, x, y, 0, 0);
        ++handed;
    }
    return handed;
}

}  // namespace worldmaptest
