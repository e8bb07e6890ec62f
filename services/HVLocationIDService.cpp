/*
 * Looks up location ids in raster tiles: a coordinate becomes a column and row, these pick a tile
 * and a cell inside it, and the cell's four bytes decode to the id. A lookup tries the last
 * inflated tile in memory, then the stored file, and otherwise answers 0 and queues a download
 * that a later lookup can use. The mutex guards the delegate, the remembered tile and the set of
 * running downloads, and is released before disk or network work.
 */
#include "services/HVLocationIDService.h"

#include <cmath>
#include <filesystem>
#include <string_view>

#include "platform/AtomicFile.h"
#include "platform/Dispatch.h"
#include "platform/NSDataExtension.h"
#include "platform/Paths.h"
#include "services/ServiceRequest.h"

namespace services {

namespace {

// Whole cells: the coordinate times the factor, rounded half away from zero in single
// precision; nothing for a coordinate that is not finite or far off the globe.
std::optional<int> cells(float degrees) {
    const float scaled = degrees * float(HVLocationIDService::kFactor);
    // The bound keeps the rounded value well inside int, so the conversion and the offsets added
    // by column and row cannot overflow.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 1e6f) return std::nullopt;
    return int(std::lround(scaled));
}

// Shifts the origin from Greenwich to 180 west: 13.4 east is 134 cells, so column 1934.
std::optional<int> column(float longitude) {
    const auto c = cells(longitude);
    if (!c) return std::nullopt;
    return *c + HVLocationIDService::kColumns / 2;
}

// Rows count southwards from the north pole, hence the subtraction: 52.5 north is 525 cells, so
// row 375.
std::optional<int> row(float latitude) {
    const auto c = cells(latitude);
    if (!c) return std::nullopt;
    return HVLocationIDService::kRows / 2 - *c;
}

std::string folderPath() {
    return platform::paths::join(platform::paths::cachesDirectory(),
                                 HVLocationIDService::kFolderName);
}

// Whether the bytes inflate to exactly one tile.
bool isWholeTile(const QByteArray& body) {
    // The limit is one byte past a tile, so a body that inflates to more than a tile cannot pass
    // for a whole one.
    const auto inflated = gzipInflate(body, HVLocationIDService::kTileBytes + 1);
    return inflated && inflated->size() == HVLocationIDService::kTileBytes;
}

}  // namespace

// The service hands shared_from_this() to its queued blocks, which needs an instance already owned
// by a shared_ptr.
std::shared_ptr<HVLocationIDService> HVLocationIDService::create() {
    return std::shared_ptr<HVLocationIDService>(new HVLocationIDService());
}

std::weak_ptr<model::HVServiceDelegate> HVLocationIDService::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void HVLocationIDService::setDelegate(std::weak_ptr<model::HVServiceDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

// The -1 for an unusable coordinate is also the true position of the cell just west of the raster,
// so imageForLat tests the optionals instead.
int HVLocationIDService::picPositionForLon(float longitude) {
    return column(longitude).value_or(-1);
}

int HVLocationIDService::picPositionForLat(float latitude) { return row(latitude).value_or(-1); }

int HVLocationIDService::imageForLat(float latitude, float longitude) {
    const auto x = column(longitude);
    const auto y = row(latitude);
    // Longitude 180 east gives column 3600 and latitude 90 south row 1800: both lie past the
    // last tile, and must not be read as a cell of a neighbouring one.
    if (!x || !y || *x < 0 || *x >= kColumns || *y < 0 || *y >= kRows) return -1;
    // Integer division finds the tile: column 1934 and row 375 give 4 + 8 * 0, tile 4.
    return *x / kTileCells + kTilesAcross * (*y / kTileCells);
}

int HVLocationIDService::xPositionInTileForLon(float longitude) {
    return picPositionForLon(longitude) % kTileCells;
}

int HVLocationIDService::yPositionInTileForLat(float latitude) {
    return picPositionForLat(latitude) % kTileCells;
}

// Widened to 64 bits before multiplying. Column 1934 in row 375 gives 4 * (375 * 3600 + 1934) =
// 5407736.
int64_t HVLocationIDService::indexForCoordinate(float latitude, float longitude) {
    return kCellBytes *
           (int64_t(picPositionForLat(latitude)) * kColumns + picPositionForLon(longitude));
}

int64_t HVLocationIDService::prependNumber(int64_t number, int64_t base) {
    int64_t scale = 1;
    // Scale ends as the power of ten just above the number: 345 gives 1000, so base 12 yields
    // 12345. For 0 it stays 1 and the base comes back unchanged.
    for (int64_t rest = number; rest > 0; rest /= 10) scale *= 10;
    return base * scale + number;
}

int64_t HVLocationIDService::decodeCell(const unsigned char* cell) {
    const int64_t number = (int64_t(cell[0]) << 16) | (int64_t(cell[1]) << 8) | cell[2];
    if (number == 0) return 0;
    // The lowest bit of the last byte is dropped. Bytes 0, 1, 44, 240 give number 300 and prefix
    // 127 - 120 = 7, so id 7300. The largest id, 12716777215, does not fit 32 bits.
    const int64_t prefix = 127 - (cell[3] >> 1);
    return prependNumber(number, prefix);
}

std::string HVLocationIDService::tilePath(int tile) {
    return platform::paths::join(folderPath(), std::to_string(tile) + ".plist.gz");
}

// Also keeps the last inflated tile, so neighbouring lookups need no disk read.
int64_t HVLocationIDService::findLocationIdForLat(float latitude, float longitude) {
    const int tile = imageForLat(latitude, longitude);
    if (tile < 0) return 0;
    std::optional<QByteArray> data;
    {
        std::lock_guard lock(mutex_);
        // Tile 0 is a real tile and also the initial number, so the number counts only while data
        // is held.
        if (locationData_ && latestImgNumber_ == tile) data = locationData_;
    }
    if (!data) {
        // Called without the lock, because startDownloadTile takes the same non-recursive mutex
        // and would deadlock.
        data = dataForTileID(tile);
        std::lock_guard lock(mutex_);
        // A tile that could not be had clears the remembered one too, so the next lookup goes back
        // to disk.
        locationData_ = data;
        if (data) latestImgNumber_ = tile;
    }
    if (!data) return 0;
    return locationIdInTile(*data, xPositionInTileForLon(longitude),
                            yPositionInTileForLat(latitude));
}

int64_t HVLocationIDService::locationIdInTile(const QByteArray& tile, int x, int y) {
    if (x < 0 || y < 0 || x >= kTileCells || y >= kTileCells) return 0;
    // Cell 134 of row 375 starts at 375 * 1800 + 134 * 4 = 675536.
    const qsizetype offset = qsizetype(y) * kRowBytes + qsizetype(x) * kCellBytes;
    // A stored tile that is cut short answers 0 for the cells it lacks.
    if (offset + kCellBytes > tile.size()) return 0;
    return decodeCell(reinterpret_cast<const unsigned char*>(tile.constData() + offset));
}

std::optional<QByteArray> HVLocationIDService::inflateTile(const QByteArray& stored) {
    return gzipInflate(stored, kTileBytes);
}

std::optional<QByteArray> HVLocationIDService::readStoredTile(int tile) {
    // A stored tile is a downloaded one, so no larger than a download may be.
    const auto bytes = platform::readWholeFile(
        tilePath(tile), serviceRequestLimits(ServiceFeed::LocationTile).maxBytes);
    if (!bytes) return std::nullopt;
    return inflateTile(QByteArray::fromStdString(*bytes));
}

// Never waits for the network: without a usable file it queues the download and returns nothing,
// and the caller has to ask again later.
std::optional<QByteArray> HVLocationIDService::dataForTileID(int tile) {
    if (tile < 0 || tile >= kTileCount) return std::nullopt;
    std::error_code ec;
    if (std::filesystem::exists(tilePath(tile), ec)) {
        if (auto data = readStoredTile(tile)) {
            platform::dispatchMain([self = shared_from_this()] {
                if (auto delegate = self->delegate().lock())
                    delegate->downloadNotNeededForService(*self);
            });
            return data;
        }
        // A stored tile that does not inflate counts as missing.
    }
    std::filesystem::create_directories(folderPath(), ec);
    startDownloadTile(tile);
    return std::nullopt;
}

void HVLocationIDService::startDownloadTile(int tile) {
    {
        std::lock_guard lock(mutex_);
        // The insert is both test and claim under one lock, so two threads asking for the same
        // tile start one download.
        if (!downloadsInProcess_.insert(tile).second) return;
    }
    platform::dispatchGlobal([self = shared_from_this(), tile] {
        platform::dispatchMain([self] {
            if (auto delegate = self->delegate().lock()) delegate->downloadStartedForService(*self);
        });
        const bool ok = self->downloadTile(tile).has_value();
        {
            // The claim is dropped before the outcome is posted, so a delegate that reacts by
            // asking again can start a new download.
            std::lock_guard lock(self->mutex_);
            self->downloadsInProcess_.erase(tile);
        }
        platform::dispatchMain([self, ok, tile] {
            auto delegate = self->delegate().lock();
            if (!delegate) return;
            if (ok) {
                delegate->downloadCompleteForService(*self);
            } else {
                // The same error stands for every cause, since downloadTile reports failure only
                // as an empty result.
                delegate->downloadFailedForService(
                    *self, platform::Error{
                               platform::kURLErrorDomain, platform::URLErrorCannotDecodeContentData,
                               "location tile " + std::to_string(tile) + " could not be loaded"});
            }
        });
    });
}

// Returns the body still compressed, unlike dataForTileID, whose result is inflated. It does not
// consult the set of running downloads; startDownloadTile does that.
std::optional<QByteArray> HVLocationIDService::downloadTile(int tile) {
    if (tile < 0 || tile >= kTileCount) return std::nullopt;
    const auto delegate = this->delegate().lock();
    if (!delegate) return std::nullopt;
    const std::string server = delegate->serverForService(*this);
    if (server.empty()) return std::nullopt;
    const std::string path = delegate->pathForService(*this);
    const auto result =
        serviceGet(ServiceFeed::LocationTile, server + path + std::to_string(tile) + ".plist.gz",
                   kDownloadTimeoutSeconds);
    if (!result.ok() || result.response.body.empty()) return std::nullopt;
    QByteArray body = QByteArray::fromStdString(result.response.body);
    // Only a whole tile is kept: an error page or a cut answer stored here would answer 0 for
    // its cells for good, as stored tiles are never fetched again.
    if (!isWholeTile(body)) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(folderPath(), ec);
    // The atomic write keeps a concurrent lookup from reading a half-written tile.
    if (!platform::writeFileAtomically(tilePath(tile), result.response.body)) return std::nullopt;
    return body;
}

}  // namespace services
