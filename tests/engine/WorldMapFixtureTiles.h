#pragma once
// Hands the world map the tiles of tests/fixtures/worldmap (levels 0 and 1) it asks for, as
// the streaming driver would. Returns how many it handed in.
#include <QImage>
#include <cstdio>

#include "engine/WorldMap.h"

inline int FeedWorldMapFixtureTiles(_WorldMapGL* wm) {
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
