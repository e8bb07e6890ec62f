#pragma once
// Turns a coordinate into the id of the nearest known location without a request per query.
// The world is a raster of 0.1-degree cells grouped into 32 tiles (8 columns by 4 rows of 450
// by 450 cells, tile 0 at the north-west corner, numbered eastwards then southwards). A tile is
// downloaded once as "<server><path><n>.plist.gz" (gzip or zlib despite its name), kept as it
// arrived under Caches/"locations"/"<n>.plist.gz" and inflated when a lookup needs it: rows
// from north to south, 450 cells of 4 bytes each from west to east.
//
// A cell b0 b1 b2 b3 holds no location when b0, b1 and b2 are 0; otherwise the number
// n = b0 b1 b2 (24 bits, most significant first) and the prefix p = 127 - (b3 >> 1) give the
// id "p" followed by "n" in decimal.
//
// Lookups run on the caller's thread (any thread) and read the tile from disk; a missing tile
// answers 0 and is downloaded on the global queue, once at a time; the delegate hears about
// downloads on the main queue. Create it with create(): a download keeps the service alive.
#include <QByteArray>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "model/HVServiceDelegate.h"

namespace services {

class HVLocationIDService : public model::ServiceClient,
                            public std::enable_shared_from_this<HVLocationIDService> {
public:
    // Cells per degree.
    static constexpr int kFactor = 10;
    static constexpr int kColumns = 360 * kFactor;
    static constexpr int kRows = 180 * kFactor;
    static constexpr int kTileCells = 450;
    static constexpr int kTilesAcross = kColumns / kTileCells;
    static constexpr int kTilesDown = kRows / kTileCells;
    static constexpr int kTileCount = kTilesAcross * kTilesDown;
    static constexpr qsizetype kCellBytes = 4;
    static constexpr qsizetype kRowBytes = kTileCells * kCellBytes;
    static constexpr qsizetype kTileBytes = kRowBytes * kTileCells;
    static constexpr double kDownloadTimeoutSeconds = 40;
    // The cache folder's name inside Caches.
    static constexpr char kFolderName[] = "locations";

    static std::shared_ptr<HVLocationIDService> create();
    HVLocationIDService(const HVLocationIDService&) = delete;
    HVLocationIDService& operator=(const HVLocationIDService&) = delete;

    std::weak_ptr<model::HVServiceDelegate> delegate() const;
    void setDelegate(std::weak_ptr<model::HVServiceDelegate> delegate);

    // The location id of the cell, 0 for none, for a coordinate off the 32 tiles (longitude
    // 180 east or more, latitude 90 south or more, anything not finite) or while the tile is
    // not on the device yet (its download then starts).
    int64_t findLocationIdForLat(float latitude, float longitude);

    // The inflated tile, or nothing while it is missing or does not inflate (its download
    // then starts). The delegate hears downloadNotNeededForService for a tile that is there.
    std::optional<QByteArray> dataForTileID(int tile);
    // Downloads the tile on the global queue unless its download runs already.
    void startDownloadTile(int tile);
    // Downloads the tile synchronously and stores it when its body inflates to a whole tile;
    // the body, or nothing (no server, no answer, or a body that is no tile).
    std::optional<QByteArray> downloadTile(int tile);

    // The raster geometry: whole cells, rounded half away from zero in single precision.
    // Positions may lie off the raster; imageForLat answers -1 there.
    static int picPositionForLon(float longitude);
    static int picPositionForLat(float latitude);
    static int imageForLat(float latitude, float longitude);
    static int xPositionInTileForLon(float longitude);
    static int yPositionInTileForLat(float latitude);
    // Byte offset of the cell in one world-sized raster of the same layout.
    static int64_t indexForCoordinate(float latitude, float longitude);
    // `number` written after `base` in decimal: base * 10^digits(number) + number.
    static int64_t prependNumber(int64_t number, int64_t base);
    // The id a 4-byte cell holds (0 for none).
    static int64_t decodeCell(const unsigned char* cell);

    // The file of a tile under the caches folder.
    static std::string tilePath(int tile);
    // A stored tile's bytes inflated, or nothing when they do not inflate (or inflate to more
    // than a tile).
    static std::optional<QByteArray> inflateTile(const QByteArray& stored);
    // The id of the cell at x, y of an inflated tile; 0 for a cell the data lacks.
    static int64_t locationIdInTile(const QByteArray& tile, int x, int y);

private:
    HVLocationIDService() = default;
    // The inflated bytes of the stored tile, or nothing when it is missing or damaged.
    static std::optional<QByteArray> readStoredTile(int tile);

    mutable std::mutex mutex_;  // guards what follows
    std::weak_ptr<model::HVServiceDelegate> delegate_;
    int latestImgNumber_ = 0;
    std::optional<QByteArray> locationData_;
    std::set<int> downloadsInProcess_;
};

}  // namespace services
