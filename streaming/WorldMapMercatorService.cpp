/*
 * Builds base-map tiles on a latitude/longitude grid from the tiles of a web Mercator service. A
 * request for a level, column and row becomes a range of Mercator tiles, which are downloaded one
 * by one, decoded, and resampled row by row into one square texture. The free functions hold the
 * projection arithmetic and take the service properties as an argument, while the class adds the
 * URL template, the HTTP fetch and the conversions to and from QImage. An empty texture signals
 * failure at each stage, and the background job turns it into a failure count on the descriptor
 * that the caller already holds.
 */
#include "streaming/WorldMapMercatorService.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "streaming/StreamedImage.h"

namespace streaming {
namespace {

// The projection runs to infinity at the poles, so latitudes are cut here, which also keeps the
// logarithm's argument finite and above zero.
constexpr double kLatitudeLimit = 85.05112878;
constexpr double kLimitRadians = 1.484422158402246;
// Single-precision values widened to double: the arithmetic runs in double but keeps their
// rounding. Other digits could move a coordinate that falls close to a pixel boundary.
constexpr double kSinglePi = double(3.14159250f);
constexpr double kSingleFourPi = double(12.56637001f);

// The map's size in pixels at a zoom: tileSize shifted left by the zoom (0 from 32 on).
int64_t mapSize(const PluviMercatorServiceProperties& p, int32_t zoom) {
    if (zoom < 0 || zoom >= 32 || p.tileSize <= 0) return 0;
    return int64_t(p.tileSize) << zoom;
}

// Truncates to a pixel index within 0 to size - 1, so size must be at least 1. The second cap
// matters for large maps: 256-pixel tiles at zoom 24 span 2^32 pixels, more than int32_t can hold.
int32_t pixelIn(double value, int64_t size) {
    const double clamped = std::clamp(value, 0.0, double(size - 1));
    return int32_t(std::min<double>(clamped, 2147483647.0));
}

// The search resumes after the inserted text, so a replacement that contains the placeholder can't
// loop forever.
void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

// Pixel (0, 0) is the north-west corner. With 256-pixel tiles at zoom 1 the map is 512 wide, so
// latitude 0, longitude 0 gives 256.5 on both axes and pixel (256, 256). Longitude 180 gives
// 512.5, which is clamped to 511. An invalid zoom or tile size, or a NaN coordinate, returns a
// default MercatorPixel.
MercatorPixel MercatorLatLonToPixel(const PluviMercatorServiceProperties& p, double latitude,
                                    double longitude, int32_t zoom) {
    const int64_t size = mapSize(p, zoom);
    if (size == 0 || std::isnan(latitude) || std::isnan(longitude)) return {};
    const double lat = std::clamp(latitude, -kLatitudeLimit, kLatitudeLimit);
    const double radians = lat >= kLatitudeLimit ? kLimitRadians : lat * kSinglePi / 180.0;
    const double s = std::sin(radians);
    const double lon = std::clamp(longitude, -180.0, 180.0);
    const double x = (lon + 180.0) / 360.0 * double(size) + 0.5;
    const double y = (0.5 - std::log((1 + s) / (1 - s)) / kSingleFourPi) * double(size) + 0.5;
    return {pixelIn(x, size), pixelIn(y, size)};
}

// The requested grid has 2^level rows counted from the north and twice as many columns, equally
// spaced in degrees. For level 1, tile (0, 0), levelOffset 1 and 256-pixel tiles, the area is 90
// to 0 north and -180 to -90 east; at zoom 2 its corners are pixels (0, 0) and (256, 512), giving
// column 0 and rows 0 to 1.
MercatorTileRange MercatorTileRangeForTile(const PluviMercatorServiceProperties& p, int32_t x,
                                           int32_t y, int32_t level) {
    MercatorTileRange range;
    range.zoom = level + p.levelOffset;
    if (p.tileSize <= 0 || level < 0 || level > 30) return range;
    const double rows = std::exp2(level), columns = std::exp2(level + 1);
    const double north = 90.0 - 180.0 * y / rows, south = 90.0 - 180.0 * (y + 1) / rows;
    const double west = 360.0 * x / columns - 180.0, east = 360.0 * (x + 1) / columns - 180.0;
    const MercatorPixel nw = MercatorLatLonToPixel(p, north, west, range.zoom);
    const MercatorPixel se = MercatorLatLonToPixel(p, south, east, range.zoom);
    range.minX = nw.x / p.tileSize;
    range.minY = nw.y / p.tileSize;
    // The south-east corner lies on the edge shared with the next tile. Without the subtraction,
    // pixel 256 would pull in column 1 as well.
    range.maxX = (se.x - 1) / p.tileSize;
    range.maxY = (se.y - 1) / p.tileSize;
    return range;
}

// Fills each output row with the nearest Mercator row, without blending. The tiles must be in
// row-major order, northernmost row first. On false the output is untouched, since the checks come
// before the first copy.
bool MercatorReprojectRows(const PluviMercatorServiceProperties& p, int32_t x, int32_t y,
                           int32_t level, const MercatorTileRange& range,
                           const std::vector<TextureDataRGBA>& tiles, TextureDataRGBA& output) {
    const int64_t ts = p.tileSize, columns = range.columns(), rows = range.rows();
    if (ts <= 0 || columns <= 0 || rows <= 0 || level < 0 || level > 30) return false;
    const int64_t n = ts * columns;
    // Every tile must be what the copy reads, and the output what it writes.
    if (int64_t(tiles.size()) != columns * rows || output.width != n || output.height != n ||
        int64_t(output.pixels.size()) != n * n)
        return false;
    for (const TextureDataRGBA& tile : tiles)
        if (tile.width != ts || tile.height != ts || int64_t(tile.pixels.size()) != ts * ts)
            return false;

    // Height in pixels of the whole latitude/longitude grid at this level, used to turn an output
    // row into degrees.
    const double perTile = double(n) * std::exp2(level);
    for (int64_t i = 0; i < n; ++i) {
        // For level 1, y 0 and n 256, row 128 is latitude 45. At zoom 2 with 256-pixel tiles that
        // is Mercator pixel row 368, so with minY 0 the copy reads row 112 of the second tile row.
        const double latitude = 90.0 - 180.0 * (double(i) + double(y) * double(n)) / perTile;
        const int64_t row =
            MercatorLatLonToPixel(p, latitude, 0.0, range.zoom).y - ts * int64_t(range.minY);
        // Rows of the range only (rounding at its edges stays within it).
        const int64_t t = std::clamp<int64_t>(row / ts, 0, rows - 1);
        const int64_t inner = std::clamp<int64_t>(row - ts * t, 0, ts - 1);
        for (int64_t j = 0; j < columns; ++j) {
            const TextureDataRGBA& tile = tiles[size_t(t * columns + j)];
            std::memcpy(output.pixels.data() + i * n + ts * j, tile.pixels.data() + inner * ts,
                        size_t(ts) * sizeof(uint32_t));
        }
    }
    (void)x;  // the columns of both grids line up: only the rows are moved
    return true;
}

WorldMapMercatorService::WorldMapMercatorService(std::string tileURLTemplate)
    : tileURLTemplate_(std::move(tileURLTemplate)) {}

// An empty template yields an empty URL, which loadDataForUrl rejects before making a request.
std::string WorldMapMercatorService::urlForMercatorTile(int32_t zoom, int32_t x, int32_t y) const {
    if (tileURLTemplate_.empty()) return {};
    std::string url = tileURLTemplate_;
    replaceAll(url, "{z}", std::to_string(zoom));
    replaceAll(url, "{x}", std::to_string(x));
    replaceAll(url, "{y}", std::to_string(y));
    return url;
}

// Waits for the response on the calling thread. A failed request or a status of 400 and above
// gives nullopt; an empty body still counts as data here and is refused by the caller.
std::optional<std::vector<uint8_t>> WorldMapMercatorService::loadDataForUrl(
    const std::string& url) {
    if (url.empty()) return std::nullopt;
    platform::HttpOptions options;
    options.timeoutSeconds = kTimeoutSeconds;
    const platform::HttpResult result = platform::httpGet(url, options);
    if (!result.ok() || result.response.status >= 400) return std::nullopt;
    return std::vector<uint8_t>(result.response.body.begin(), result.response.body.end());
}

TextureDataRGBA WorldMapMercatorService::LoadTextureFromWebWithUrl(const std::string& url) {
    const auto bytes = loadDataForUrl(url);
    if (!bytes || bytes->empty()) return {};
    return createImageDataRGBAFromImage(decodeStreamedImage(bytes->data(), bytes->size()));
}

TextureDataRGBA WorldMapMercatorService::LoadWorldMapFileFromMercatorServiceForLevel(int32_t level,
                                                                                     int32_t x,
                                                                                     int32_t y) {
    const PluviMercatorServiceProperties& p = mercatorService_;
    const MercatorTileRange range = MercatorTileRangeForTile(p, x, y, level);
    // The output is a square of targetTileSize_, so the columns must fill its width exactly: two
    // columns of 256 pass only when the target is 512. Checking first avoids downloads that could
    // not be used.
    if (range.columns() <= 0 || range.rows() <= 0 ||
        int64_t(range.columns()) * p.tileSize != targetTileSize_)
        return {};
    std::vector<TextureDataRGBA> tiles;
    // Row by row, west to east: MercatorReprojectRows finds a tile by this order.
    for (int32_t ty = range.minY; ty <= range.maxY; ++ty) {
        for (int32_t tx = range.minX; tx <= range.maxX; ++tx) {
            TextureDataRGBA tile =
                LoadTextureFromWebWithUrl(urlForMercatorTile(range.zoom, tx, ty));
            if (tile.empty()) return {};  // one missing tile fails the whole base-map tile
            tiles.push_back(std::move(tile));
        }
    }
    TextureDataRGBA output;
    output.width = output.height = targetTileSize_;
    output.pixels.assign(size_t(targetTileSize_) * size_t(targetTileSize_), 0);
    // A tile of another size than the service's fails the base-map tile too.
    if (!MercatorReprojectRows(p, x, y, level, range, tiles, output)) return {};
    return output;
}

TextureDataRGBA WorldMapMercatorService::createImageDataRGBAFromImage(const QImage& image) {
    TextureDataRGBA data;
    if (image.isNull()) return data;
    // This format fixes the byte order as R, G, B, A in memory, so the alpha byte is at index 3 on
    // any endianness.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    data.width = rgba.width();
    data.height = rgba.height();
    data.pixels.resize(size_t(data.width) * size_t(data.height));
    for (int row = 0; row < data.height; ++row)
        std::memcpy(data.pixels.data() + size_t(row) * size_t(data.width), rgba.constScanLine(row),
                    size_t(data.width) * 4);
    // The fourth byte of every pixel is cleared: the tiles carry no alpha.
    for (uint32_t& pixel : data.pixels) {
        auto* bytes = reinterpret_cast<uint8_t*>(&pixel);
        bytes[3] = 0;
    }
    return data;
}

// Copies the pixels, so the image does not depend on the caller's buffer afterwards. Alpha is
// written as 255 because RGBX8888 expects an opaque fourth byte, whereas textures made from
// decoded tiles hold 0 there.
QImage WorldMapMercatorService::createImageFormByteArray(const uint32_t* pixels, int32_t width,
                                                         int32_t height) {
    if (!pixels || width <= 0 || height <= 0) return {};
    QImage image(width, height, QImage::Format_RGBX8888);
    if (image.isNull()) return {};
    for (int row = 0; row < height; ++row) {
        const auto* in = reinterpret_cast<const uint8_t*>(pixels + size_t(row) * size_t(width));
        uint8_t* out = image.scanLine(row);
        for (int column = 0; column < width; ++column, in += 4, out += 4) {
            out[0] = in[0], out[1] = in[1], out[2] = in[2];
            out[3] = 255;  // no alpha information
        }
    }
    return image;
}

QImage WorldMapMercatorService::createImageFormTextureDataRGBA(const TextureDataRGBA& texture) {
    // A negative height is taken as 0, as it would otherwise convert to a huge size_t in the
    // product.
    if (texture.empty() ||
        texture.pixels.size() != size_t(texture.width) * size_t(std::max(texture.height, 0)))
        return {};
    return createImageFormByteArray(texture.pixels.data(), texture.width, texture.height);
}

// Returns a descriptor marked as loading and leaves the download to a dispatched job that shares
// it. The service must be owned by a shared_ptr, because the job holds a reference that keeps it
// alive until the work ends. Each call makes one attempt, and a failure adds one to the
// descriptor's count.
std::shared_ptr<NGImageDescriptor> WorldMapMercatorService::downloadMapTileAtLevel(int32_t level,
                                                                                   int32_t x,
                                                                                   int32_t y) {
    auto descriptor = std::make_shared<NGImageDescriptor>();
    descriptor->setCol(x);
    descriptor->setRow(y);
    descriptor->setZoomLevel(level);
    descriptor->setIsLoading(true);
    platform::dispatchGlobal([self = shared_from_this(), descriptor, level, x, y] {
        const TextureDataRGBA tile = self->LoadWorldMapFileFromMercatorServiceForLevel(level, x, y);
        if (tile.empty()) {
            descriptor->setDownloadFailedCount(descriptor->downloadFailedCount() + 1);
        } else {
            descriptor->setImage(createImageFormTextureDataRGBA(tile));
        }
        // Cleared last, on success and failure alike, after the image or the failure count has
        // been set.
        descriptor->setIsLoading(false);
    });
    return descriptor;
}

}  // namespace streaming
