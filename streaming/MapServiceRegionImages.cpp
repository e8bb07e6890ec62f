// Region images of MapService: flat pictures of a region composed from a product's tiles,
// cached as PNG files in the composed-image folder, and single tiles composed over the
// background map.
#include <QBuffer>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "streaming/FeedText.h"
#include "streaming/MapService.h"
#include "streaming/NGImageDescriptor.h"

namespace streaming {
namespace {

namespace fs = std::filesystem;

// Builds flat pictures from 512-pixel tiles. The public region and overlay entry points all run
// through one composition routine, which fixes the region's shape, looks for a finished PNG in the
// cache folder, and otherwise works out the covering tiles, loads them one after another through
// the service and paints them. The finished picture is then stored under the name that was looked
// up. Merging an overlay with its background map tile is a separate path that writes into the tile
// store instead. The freshness check reads only file names and times, so it depends on the naming
// scheme used by the composition.
constexpr double kTileSize = 512;
constexpr double kCacheFreshSeconds = 600;
constexpr int kMaxZoom = 24;  // a catalogue value beyond this names no grid we draw
const QColor kSeaBlue(0, 96, 172);
const QColor kHalfBlack(0, 0, 0, 128);

// Truncation toward zero that stays defined past the integer range.
int32_t truncatedCoordinate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// Which of the two composition forms runs.
enum class Form { Region, Overlay };

// The tiles that cover a region at the product's highest zoom level and where they land.
struct TileCover {
    unsigned zoom = 0;
    double scale = 0;  // output pixels per tile pixel
    double side = 0;   // output size of one tile
    // Output pixels by which the picture's top left corner lies inside the first tile; subtracting
    // them moves that tile partly out of the picture.
    double offsetX = 0, offsetY = 0;
    // Both ends are inclusive, and the values are not yet wrapped round the globe.
    int32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
};

// A product without a map area gets zoom 0, and values outside the range are clamped: -3 becomes 0
// and 30 becomes 24.
unsigned productZoom(const MapParameterDescriptor& product) {
    const long long zoom = product.mapArea() ? feedIntegerValue(product.mapArea()->maxZoom()) : 0;
    return unsigned(std::clamp<long long>(zoom, 0, kMaxZoom));
}

TileCover coverFor(const MapParameterDescriptor& product, const GeoRect& region, int width) {
    TileCover c;
    c.zoom = productZoom(product);
    const double degrees = MapService::degPerTileInZoom(c.zoom);
    // Output pixels per degree divided by tile pixels per degree. With 256 pixels for 90 degrees
    // and 45 degrees per tile, that is 2.84 / 11.38 = 0.25, so a tile is drawn 128 pixels wide and
    // two of them fill the picture.
    c.scale = (double(width) / region.width) / (kTileSize / degrees);
    c.side = kTileSize * c.scale;
    // A west edge beyond -180 moves to -180 while the width stays, so the scale above still holds.
    const float x0 = region.x < -180.0f ? -180.0f : region.x;
    c.firstColumn = MapService::columnForLongitude(x0, c.zoom);
    c.lastColumn = MapService::columnForLongitude(x0 + region.width, c.zoom);
    // region.y is the northern edge; the region extends southwards from it by its height.
    c.firstRow = MapService::rowForLatitude(region.y, c.zoom);
    c.lastRow = MapService::rowForLatitude(region.y - region.height, c.zoom);
    const GeoPoint corner = MapService::calculateScaledPosition({x0, region.y}, c.zoom);
    // A corner at tile pixel 700 with first column 1 lies 700 - 512 = 188 pixels into that tile,
    // which at scale 0.25 gives an offset of 47.
    c.offsetX = c.scale * (corner.x - double(c.firstColumn) * kTileSize);
    c.offsetY = c.scale * (corner.y - double(c.firstRow) * kTileSize);
    return c;
}

// Whether index `first + i` is still within the range up to `last`: the region form compares
// as unsigned numbers, the overlay form as signed ones.
bool withinRange(Form form, int32_t first, int64_t i, int32_t last) {
    // With first -1 and last 2 this compares 4294967295 with 2, so the loop never starts, whereas
    // the signed form below runs four times. The sum is taken in 64 bits so that it cannot wrap.
    if (form == Form::Region) return uint64_t(uint32_t(first)) + uint64_t(i) <= uint32_t(last);
    return int64_t(first) + i <= int64_t(last);
}

// The corner is written in tenths of a degree, so 12.37 becomes 123. haveCacheForArea rebuilds the
// first two groups to find region pictures, so their order and scaling must change in both places.
// The "ovr_" prefix keeps the overlay form's files apart from those.
std::string cacheFileName(Form form, const GeoRect& region, const MapParameterDescriptor& product,
                          const QDateTime& dtg, int width, int height, float screenScale) {
    // The longest possible name, with every number at full length, is 115 characters, so nothing
    // is cut off.
    char name[160];
    // Numbers only: nothing from the catalogue reaches the file name.
    std::snprintf(name, sizeof name, "%s{%d}{%d}{%lu}{%lu}{%d%d}{%d}.png",
                  form == Form::Overlay ? "ovr_" : "", truncatedCoordinate(double(region.x) * 10.0),
                  truncatedCoordinate(double(region.y) * 10.0),
                  static_cast<unsigned long>(qHash(QString::fromStdString(product.paramID()))),
                  static_cast<unsigned long>(qHash(dtg.toMSecsSinceEpoch())), width, height,
                  truncatedCoordinate(screenScale));
    return name;
}

// An empty parameter makes the store pick the background map's path and URL instead of a
// product's.
std::shared_ptr<NGImageDescriptor> tileRequest(const std::string& parameter, const QDateTime& dtg,
                                               unsigned zoom, int32_t column, int32_t row) {
    auto request = std::make_shared<NGImageDescriptor>();
    request->setParameter(parameter);
    request->setDtg(dtg);
    request->setZoomLevel(int32_t(zoom));
    request->setCol(column);
    request->setRow(row);
    // The name becomes the cached file's name, and zoom and column become its folders: row 7 is
    // stored as tile_7 below its level and column.
    request->setName("tile_" + std::to_string(static_cast<unsigned long>(uint32_t(row))));
    return request;
}

// Quality -1 leaves the choice to Qt's default for the format.
QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// The composition shared by both forms.
QImage compose(MapService& service, Form form, const MapParameterDescriptor& product,
               const QDateTime& dtg, GeoRect region, QSizeF size, float screenScale,
               const QVariantList* locations) {
    const int width = truncatedCoordinate(size.width() * screenScale);
    const int height = truncatedCoordinate(size.height() * screenScale);
    // Written as negated comparisons so that a NaN extent is refused too. The divisions further
    // down rely on these four values being positive.
    if (width <= 0 || height <= 0 || !(region.width > 0) || !(region.height > 0)) return {};

    if (form == Form::Region) {
        // Widened to the picture's shape about the region's centre, so that all of the
        // region asked for stays in the picture.
        if (height > width && region.height <= region.width) {
            // The scale comes from the width alone, so the height is fitted to the same degrees
            // per pixel. A 40 by 20 region in a 100 by 200 picture becomes 80 high and its top
            // edge moves up by 30, which leaves the centre where it was.
            const float taller = region.width * float(height) / float(width);
            region.y += (taller - region.height) / 2;
            region.height = taller;
        } else if (width > height && region.width <= region.height) {
            // The same for a wide picture: half of the added width goes to the west. This can push
            // the edge past -180, which coverFor then handles.
            const float wider = region.height * float(width) / float(height);
            region.x -= (wider - region.width) / 2;
            region.width = wider;
        }
    }

    const std::string folder = MapService::getCacheDirectory();
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);
    // The name is built after the region was widened, so lookup and storage both use the adjusted
    // corner. An empty folder switches off both.
    const std::string file = platform::paths::join(
        folder, cacheFileName(form, region, product, dtg, width, height, screenScale));
    if (!folder.empty() && fs::is_regular_file(file, ec)) {
        QImage cached(QString::fromStdString(file));
        // A file that does not decode is passed over; the picture is composed anew and written
        // over it.
        if (!cached.isNull()) return cached;
    }

    QImage bitmap(width, height, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) return {};  // too large to allocate
    // QImage leaves new pixels uninitialised, and places no tile covers must stay transparent.
    bitmap.fill(Qt::transparent);

    const TileCover c = coverFor(product, region, width);
    // The grid has 2^(zoom + 1) columns, for example 8 at zoom 2.
    const int64_t columns = int64_t(1) << (c.zoom + 1);
    const bool overBackground = product.transparent() && feedBoolValue(*product.transparent());
    {
        // The enclosing block ends the painter before the bitmap is encoded.
        QPainter painter(&bitmap);
        // Tiles that reach the picture only: a region far larger than its picture must not
        // ask for tiles that would not show.
        for (int64_t i = 0; withinRange(form, c.firstColumn, i, c.lastColumn) &&
                            double(i) * c.side - c.offsetX < width;
             ++i) {
            const int64_t column = int64_t(c.firstColumn) + i;
            // Columns past the date line start again: at zoom 2, column 9 asks for tile 1. In the
            // region form -1 becomes 4294967295, whose remainder by 8 is 7, the last column.
            const int32_t wrapped = form == Form::Region
                                        ? int32_t(uint64_t(uint32_t(column)) % uint64_t(columns))
                                        : int32_t(column % columns);
            for (int64_t k = 0; withinRange(form, c.firstRow, k, c.lastRow) &&
                                double(k) * c.side - c.offsetY < height;
                 ++k) {
                const int32_t row = int32_t(int64_t(c.firstRow) + k);
                // Corner in a bitmap whose origin is the lower left, y upwards.
                QRectF square;
                if (form == Form::Region) {
                    // Rounding the position down and the side up makes neighbours overlap rather
                    // than leave a gap. With side 100.4 the tiles start at 0 and 100 and are 101
                    // wide.
                    const double left = std::floor(double(i) * c.side - c.offsetX);
                    const double lower =
                        std::floor(double(height) - double(k + 1) * c.side + c.offsetY);
                    const double side = std::ceil(c.side);
                    // Turns the lower-left origin into Qt's top-left one. For height 200 and side
                    // 100.4, the first row has lower 99 and top 200 - 99 - 101 = 0.
                    square = QRectF(left, double(height) - lower - side, side, side);
                } else {
                    const double left = std::trunc(double(i) * c.side - c.offsetX);
                    const double lower =
                        std::trunc(double(height) - double(k + 1) * c.side + c.offsetY);
                    square = QRectF(left, double(height) - lower - c.side, c.side, c.side);
                    // Transparent parts of an overlay tile therefore show black.
                    painter.fillRect(square, Qt::black);
                }
                // A request per tile: a reused one would keep the last tile's image when the
                // next one is missing.
                if (form == Form::Region && overBackground) {
                    // This reads the disk cache and downloads on a miss, so the caller is blocked
                    // meanwhile.
                    const QImage background = service.syncLoadImageForImageDescriptor(
                        tileRequest({}, dtg, c.zoom, wrapped, row), false);
                    if (background.isNull())
                        painter.fillRect(square, kSeaBlue);
                    else
                        painter.drawImage(square, background);
                }
                const QImage tile = service.syncLoadImageForImageDescriptor(
                    tileRequest(product.paramID(), dtg, c.zoom, wrapped, row), false);
                // A missing product tile darkens what is already painted there instead of hiding
                // it.
                if (tile.isNull())
                    painter.fillRect(square, kHalfBlack);
                else
                    painter.drawImage(square, tile);
            }
        }

        // Markers come after all tiles so that none is painted over.
        if (form == Form::Region && locations) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Qt::white, screenScale));
            painter.setBrush(Qt::red);
            for (const QVariant& entry : *locations) {
                const QVariantMap location = entry.toMap();
                const GeoPoint q = MapService::calculateScaledPosition(
                    {location.value("longitude").toFloat(), location.value("latitude").toFloat()},
                    c.zoom);
                // Uses the tiles' own scale and offsets so that markers line up with them: at
                // scale 0.25, first column 1 and offset 47, tile pixel 956 lands at 111 - 47 = 64.
                const QPointF centre(
                    c.scale * (q.x - double(c.firstColumn) * kTileSize) - c.offsetX,
                    c.scale * (q.y - double(c.firstRow) * kTileSize) - c.offsetY);
                // The radius is 4 units of the requested size, so 8 pixels at screen scale 2.
                painter.drawEllipse(centre, 4.0 * screenScale, 4.0 * screenScale);
            }
        }
    }

    // A failed write leaves no cache file; the picture is still answered.
    if (!folder.empty()) {
        const QByteArray png = encoded(bitmap, "PNG");
        (void)platform::writeFileAtomically(file,
                                            std::string_view(png.constData(), size_t(png.size())));
    }
    return bitmap;
}

}  // namespace

QImage MapService::imageForParameterDtgInRegionSizeScreenScaleLocations(
    const MapParameterDescriptor& product, const QDateTime& dtg, const GeoRect& region, QSizeF size,
    float screenScale, const QVariantList* locations) {
    return compose(*this, Form::Region, product, dtg, region, size, screenScale, locations);
}

QImage MapService::imageForParameterDtgInRegionSize(const MapParameterDescriptor& product,
                                                    const QDateTime& dtg, const GeoRect& region,
                                                    QSizeF size) {
    // At scale 1 the size is taken directly as pixels.
    return compose(*this, Form::Region, product, dtg, region, size, 1.0f, nullptr);
}

QImage MapService::overlayImageForParameter(const MapParameterDescriptor& product,
                                            const QDateTime& dtg, const GeoRect& region,
                                            QSizeF size, float screenScale) {
    return compose(*this, Form::Overlay, product, dtg, region, size, screenScale, nullptr);
}

// Returns the merged tile as JPEG bytes, and also stores them and sets the descriptor's image. A
// null descriptor gives an empty result.
std::vector<std::uint8_t> MapService::composeImageForDescriptor(
    const std::shared_ptr<NGImageDescriptor>& descriptor,
    const std::vector<std::uint8_t>& overlay) {
    if (!descriptor) return {};
    const QImage image = imageImmediateLoadWithData(overlay, false);
    // The parameter is left unset on purpose: this is what selects the background map tile at the
    // same level, column and row.
    auto background = std::make_shared<NGImageDescriptor>();
    background->setName(descriptor->name());
    background->setZoomLevel(descriptor->zoomLevel());
    background->setRow(descriptor->row());
    background->setCol(descriptor->col());
    const QImage map = syncLoadImageForImageDescriptor(background, false);

    const int side = int(kTileSize);
    QImage canvas(side, side, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        const QRectF whole(0, 0, kTileSize, kTileSize);
        // Either picture may be missing; the canvas then keeps black or the map alone.
        if (!map.isNull()) painter.drawImage(whole, map);
        if (!image.isNull()) painter.drawImage(whole, image);
    }
    const QByteArray jpeg = encoded(canvas, "JPEG", 100);  // the encoder's highest quality
    std::vector<std::uint8_t> bytes(jpeg.begin(), jpeg.end());
    // Stored under the descriptor's own path, so a later load from disk finds the merged tile.
    saveImageToDisk(bytes, *descriptor);
    // Decoded from the JPEG bytes rather than taken from the canvas, so the image matches what a
    // later read of the file gives.
    descriptor->setImage(imageImmediateLoadWithData(bytes, false));
    return bytes;
}

bool MapService::haveCacheForArea(const GeoRect& region) {
    char prefix[32];
    // A corner at 7.25, 50 gives "{72}{500}", the start of a region picture's name.
    std::snprintf(prefix, sizeof prefix, "{%d}{%d}", truncatedCoordinate(double(region.x) * 10.0),
                  truncatedCoordinate(double(region.y) * 10.0));
    const std::string folder = getCacheDirectory();
    if (folder.empty()) return false;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    // Taken from the file system's own clock, because file times can only be subtracted from a
    // time of the same clock.
    const auto now = fs::file_time_type::clock::now();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        // Searching backwards from position 0 tests only the start of the name.
        if (it->path().filename().string().rfind(prefix, 0) != 0) continue;
        // A separate error code, so that a file removed during the walk is skipped without ending
        // it.
        std::error_code timeError;
        const auto modified = fs::last_write_time(it->path(), timeError);
        // An age of 599 seconds counts as fresh and 600 does not.
        if (!timeError && now - modified < std::chrono::duration<double>(kCacheFreshSeconds))
            return true;
    }
    return false;
}

}  // namespace streaming
