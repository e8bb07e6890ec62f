#pragma once
// An optional source of base-map tiles beyond the catalogue's levels: one equirectangular
// base-map tile (512 x 512, the world map's projection) is built from the Web Mercator tiles
// of a tile server that cover it, each output row taking the nearest Mercator row of its
// latitude. Columns need no resampling: with a zoom two above the base-map level a base-map
// tile is exactly two Mercator tiles wide.
//
// The streaming driver uses one only when it is given one; the tile server's address is a
// setting of the service (none: every tile fails).
#include <QImage>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "streaming/NGImageDescriptor.h"

namespace streaming {

struct PluviMercatorServiceProperties {
    int32_t levelOffset = 2;  // Mercator zoom = base-map level + levelOffset
    int32_t tileSize = 256;   // pixels per Mercator tile edge
};

// A raster of 32-bit RGBA pixels (bytes R, G, B, A in memory); no pixels when there is no
// image.
struct TextureDataRGBA {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
};

struct MercatorPixel {
    int32_t x = 0, y = 0;
    bool operator==(const MercatorPixel&) const = default;
};

// Mercator tile indices, inclusive, at one zoom.
struct MercatorTileRange {
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0, zoom = 0;
    bool operator==(const MercatorTileRange&) const = default;
    int32_t columns() const { return maxX - minX + 1; }
    int32_t rows() const { return maxY - minY + 1; }
};

// The Web Mercator pixel of a latitude and longitude (degrees) at a zoom, x eastwards from
// 180 W and y southwards from the northern limit of 85.05112878 degrees; clamped to the map.
MercatorPixel MercatorLatLonToPixel(const PluviMercatorServiceProperties& properties,
                                    double latitude, double longitude, int32_t zoom);
// The Mercator tiles that cover base-map tile (x, y) of `level`.
MercatorTileRange MercatorTileRangeForTile(const PluviMercatorServiceProperties& properties,
                                           int32_t x, int32_t y, int32_t level);
// Fills `output` (the range's columns x tileSize pixels square) from the fetched tiles, given
// row by row from minY and in each row from minX, each tileSize pixels square. Answers false,
// writing nothing, when the tiles or the output do not have those sizes.
bool MercatorReprojectRows(const PluviMercatorServiceProperties& properties, int32_t x, int32_t y,
                           int32_t level, const MercatorTileRange& range,
                           const std::vector<TextureDataRGBA>& tiles, TextureDataRGBA& output);

class WorldMapMercatorService : public std::enable_shared_from_this<WorldMapMercatorService> {
public:
    static constexpr double kTimeoutSeconds = 40;

    // `tileURLTemplate`: the address of a Mercator tile with "{z}", "{x}" and "{y}" standing
    // for its zoom, column and row.
    explicit WorldMapMercatorService(std::string tileURLTemplate = {});

    int32_t targetTileSize() const { return targetTileSize_; }
    const PluviMercatorServiceProperties& mercatorService() const { return mercatorService_; }
    const std::string& tileURLTemplate() const { return tileURLTemplate_; }
    // The address of one Mercator tile; empty without a template.
    std::string urlForMercatorTile(int32_t zoom, int32_t x, int32_t y) const;

    // A request for base-map tile (x, y) of `level`, loading at once; it is filled on the
    // global queue: an image, or one more failure.
    std::shared_ptr<NGImageDescriptor> downloadMapTileAtLevel(int32_t level, int32_t x, int32_t y);
    // The base-map tile, or no pixels when any of its Mercator tiles cannot be had.
    TextureDataRGBA LoadWorldMapFileFromMercatorServiceForLevel(int32_t level, int32_t x,
                                                                int32_t y);
    // One fetched and decoded tile.
    TextureDataRGBA LoadTextureFromWebWithUrl(const std::string& url);
    // The answer's bytes; nothing for a failed request or an error status.
    std::optional<std::vector<uint8_t>> loadDataForUrl(const std::string& url);

    // The image's RGBA pixels with the alpha bytes cleared.
    static TextureDataRGBA createImageDataRGBAFromImage(const QImage& image);
    // An opaque image of RGBA pixels (the fourth byte is not read).
    static QImage createImageFormByteArray(const uint32_t* pixels, int32_t width, int32_t height);
    static QImage createImageFormTextureDataRGBA(const TextureDataRGBA& texture);

private:
    int32_t targetTileSize_ = 512;
    PluviMercatorServiceProperties mercatorService_;
    std::string tileURLTemplate_;
};

}  // namespace streaming
