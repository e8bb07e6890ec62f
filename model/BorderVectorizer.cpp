/*
 * Copies an image into a framed byte bitmap, scans it row by row for bright pixels outside the
 * outlines found so far, and follows the border from each into a closed path. polygonListForImage
 * drives this and must call setBitmap before scanning, because the pixel reads of both the scan
 * and the walk go through layout_ and rawImg_. Each call replaces that bitmap, so one object
 * cannot serve two images at once.
 */
#include "model/BorderVectorizer.h"

#include <QDebug>
#include <QPainter>

#include "model/Components.h"
#include "model/HVPath.h"

namespace model {
namespace {

// Step and neighbourhood index of each direction (y grows downward).
struct Direction {
    int dx, dy, index;
};
// Counter-clockwise on screen from east, so the opposite of d is (d + 4) % 8. The index is (dy +
// 1) * 3 + dx + 1; east gives 5.
constexpr Direction kDirections[8] = {{1, 0, 5},  {1, -1, 2}, {0, -1, 1}, {-1, -1, 0},
                                      {-1, 0, 3}, {-1, 1, 6}, {0, 1, 7},  {1, 1, 8}};

// Replaces unreadable neighbours; its red is 0, so a walk does not step onto them.
const QColor kOpaqueBlack = QColor::fromRgbF(0, 0, 0, 1);

}  // namespace

void BorderVectorizer::setBitmap(std::vector<uint8_t> raw, const BitmapLayout& layout) {
    rawImg_ = std::move(raw);
    layout_ = layout;
}

std::optional<QColor> BorderVectorizer::colorAtX(int32_t x, int32_t y) const {
    if (layout_.bitsPerPixel != 32 || x < 0 || y < 0) return std::nullopt;
    const size_t offset = size_t(x) * 4 + size_t(y) * layout_.bytesPerRow;
    // Without the width test, an x past the row's end would read the next row. The buffer length
    // bounds y.
    if (size_t(x) >= size_t(layout_.size.width()) || offset + 4 > rawImg_.size())
        return std::nullopt;
    const uint8_t* p = rawImg_.data() + offset;
    int r, g, b, a;
    switch (layout_.imageAlphaInfo) {
        case AlphaPremultipliedFirst:
        // Premultiplied and straight alpha are read alike; the colour bytes are not divided by
        // alpha.
        case AlphaFirst:
            a = p[0], r = p[1], g = p[2], b = p[3];
            break;
        case AlphaPremultipliedLast:
        case AlphaLast:
            r = p[0], g = p[1], b = p[2], a = p[3];
            break;
        default:
            return std::nullopt;
    }
    return QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

std::optional<std::array<uint8_t, 4>> BorderVectorizer::copyPixelForX(uint32_t x,
                                                                      uint32_t y) const {
    const size_t width = size_t(layout_.size.width());
    const size_t offset = size_t(y) * width * 4 + size_t(x) * 4;
    if (x >= width || offset + 4 > rawImg_.size()) return std::nullopt;
    return std::array<uint8_t, 4>{rawImg_[offset], rawImg_[offset + 1], rawImg_[offset + 2],
                                  rawImg_[offset + 3]};
}

BorderVectorizer::Neighbourhood BorderVectorizer::neighbourhood(const EPoint& point) const {
    Neighbourhood colours;
    for (int k = 0; k < 9; ++k) {
        // Signed 64-bit arithmetic lets coordinate 0 yield -1, which is rejected below instead of
        // wrapping round.
        const int64_t x = int64_t(point.x()) + k % 3 - 1;
        const int64_t y = int64_t(point.y()) + k / 3 - 1;
        std::optional<QColor> colour;
        if (x >= 0 && y >= 0 && x <= INT32_MAX && y <= INT32_MAX)
            colour = colorAtX(int32_t(x), int32_t(y));
        colours[k] = colour.value_or(kOpaqueBlack);
    }
    return colours;
}

EPoint BorderVectorizer::stepWithEPoint(const EPoint& point, const Neighbourhood& raster) {
    // back points to the pixel the walk came from. After a step east it is 4, so the search begins
    // at 5, south-west, and tries 4 last, which lets a walk turn round at the tip of a line.
    uint32_t d = (point.back() + 1) % 8;
    for (int tries = 0; tries < 8; ++tries, d = (d + 1) % 8) {
        // Any non-zero red counts as set; threshold_ plays no part in this static method.
        if (Components::redComponent(raster[kDirections[d].index]) == 0) continue;
        return EPoint(uint32_t(int64_t(point.x()) + kDirections[d].dx),
                      uint32_t(int64_t(point.y()) + kDirections[d].dy), (d + 4) % 8);
    }
    return EPoint(point.x(), point.y(), EPoint::kStuckBack);
}

std::vector<EPoint> BorderVectorizer::walkBorderX(uint32_t x, uint32_t y) {
    std::vector<EPoint> points{EPoint(x, y, EPoint::kStartBack)};
    // A copy, since push_back may move the vector's storage.
    const EPoint start = points.front();
    for (int steps = 1;; ++steps) {
        const EPoint current = points.back();
        const EPoint next = stepWithEPoint(current, neighbourhood(current));
        points.push_back(next);
        // An unchanged position means no neighbour was set; otherwise the walk ends on its first
        // return to the start.
        if (next.samePosition(current) || next.samePosition(start)) break;
        if (steps == kMaxSteps) {
            qWarning("%s", kTooManyPointsMessage);
            break;
        }
    }
    return points;
}

QPainterPath BorderVectorizer::copyPolygonFromEpointArray(const std::vector<EPoint>& points) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (points.empty()) return path;
    path.moveTo(points.front().x(), points.front().y());
    // A point becomes a vertex when the step leaving it has another direction than the step
    // reaching it. For (1,1), (2,1), (3,1), (3,2) the corner (3,1) is kept and (2,1) dropped. The
    // last point is not added; on a finished walk it repeats the start, which closeSubpath
    // reaches.
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].back() != points[i - 1].back())
            path.lineTo(points[i - 1].x(), points[i - 1].y());
    path.closeSubpath();
    return path;
}

std::vector<QPainterPath> BorderVectorizer::polygonListForImage(const QImage& image) {
    std::vector<QPainterPath> polygons;
    if (image.isNull()) return polygons;
    // The frame gives pixels on the image's edge black neighbours, so a walk stays inside the
    // bitmap.
    const int width = image.width() + 2, height = image.height() + 2;

    QImage framed(width, height, QImage::Format_ARGB32_Premultiplied);
    if (framed.isNull()) return polygons;  // too large to allocate
    framed.fill(QColor(0, 0, 0, 255));
    {
        // The block ends the painter before the pixels are read. Transparent parts of the image
        // leave the black fill showing and count as unset.
        QPainter painter(&framed);
        painter.drawImage(QPoint(1, 1), image.mirrored(false, true));
    }
    // Kept as alpha, red, green, blue bytes whatever the machine's byte order.
    BitmapLayout layout;
    layout.size = QSizeF(float(width), float(height));
    layout.bitsPerComponent = 8;
    layout.bitsPerPixel = 32;
    // Rows carry no padding, so the width * 4 stride of copyPixelForX matches this one.
    layout.bytesPerRow = uint32_t(width) * 4;
    layout.bitmapInfo = AlphaPremultipliedFirst;
    layout.imageAlphaInfo = AlphaPremultipliedFirst;
    layout.colorSpaceGetModel = kColorSpaceModelRGB;
    layout.colorSpaceGetNumberOfComponents = 3;
    std::vector<uint8_t> raw(size_t(layout.bytesPerRow) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(framed.constScanLine(y));
        uint8_t* out = raw.data() + size_t(y) * layout.bytesPerRow;
        for (int x = 0; x < width; ++x, out += 4) {
            out[0] = uint8_t(qAlpha(line[x]));
            out[1] = uint8_t(qRed(line[x]));
            out[2] = uint8_t(qGreen(line[x]));
            out[3] = uint8_t(qBlue(line[x]));
        }
    }
    setBitmap(std::move(raw), layout);

    std::vector<HVPath> found;
    const int lastRow = image.height() - 1, lastColumn = image.width() - 1;
    for (int y = 1; y <= lastRow; ++y) {
        for (int x = 1; x <= lastColumn; ++x) {
            const auto colour = colorAtX(x, y);
            if (!colour || Components::redComponent(*colour) <= threshold_) continue;
            bool inside = false;
            // Keeps a traced region from being walked again from its other pixels; bright pixels
            // in a hole of an outline are skipped too.
            for (const HVPath& polygon : found)
                if ((inside = polygon.containsPoint(QPointF(x, y)))) break;
            if (inside) continue;
            const std::vector<EPoint> walk = walkBorderX(uint32_t(x), uint32_t(y));
            // A lone pixel yields two points, the start and the stuck one, and gives no polygon;
            // two adjacent pixels yield three and pass.
            if (walk.size() < 3) continue;
            polygons.push_back(copyPolygonFromEpointArray(walk));
            found.emplace_back(polygons.back());
        }
    }
    return polygons;
}

}  // namespace model
