#include "tools/standin/TileTree.h"

#include <QBuffer>
#include <cstdio>

#include "streaming/HVGReader.h"
#include "tools/hvgwrite/HVGTile.h"

namespace standin {

namespace {

constexpr int kTileSize = 512;

std::string tileName(int level, int column, int row, const std::string& form) {
    char name[64];
    std::snprintf(name, sizeof name, "level%d/%04d/tile_%04d.%s", level, column, row, form.c_str());
    return name;
}

// A decimal number of exactly `digits` digits (or at least one when digits is 0).
std::optional<int> number(const std::string& s, size_t digits) {
    if (s.empty() || s.size() > 6 || (digits && s.size() != digits)) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    return std::stoi(s);
}

QImage decodeTile(const std::string& bytes, const std::string& form) {
    if (form == "hvg") return imageFromHVGTile(bytes);
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
    return image.convertToFormat(QImage::Format_RGBA8888);
}

std::string encodeTile(const QImage& image, const std::string& form) {
    if (form == "hvg") {
        const auto bytes = hvgwrite::HVGTileFromImage(image);
        return std::string(bytes.begin(), bytes.end());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes.toStdString();
}

// Scaled to a whole tile channel by channel: alpha carries the city lights, not coverage, so
// the colour must not be weighted by it (as a scaler that premultiplies would do).
QImage enlarged(const QImage& part) {
    QImage planes[4];
    for (int c = 0; c < 4; ++c) {
        QImage plane(part.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                plane.scanLine(y)[x] = part.constScanLine(y)[4 * x + c];
        planes[c] =
            plane.scaled(kTileSize, kTileSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage out(kTileSize, kTileSize, QImage::Format_RGBA8888);
    for (int y = 0; y < kTileSize; ++y)
        for (int x = 0; x < kTileSize; ++x)
            for (int c = 0; c < 4; ++c) out.scanLine(y)[4 * x + c] = planes[c].constScanLine(y)[x];
    return out;
}

}  // namespace

std::optional<TileAddress> parseTilePath(const std::string& path, int maxLevel) {
    // level<L>/<CCCC>/tile_<RRRR>.<form>
    const size_t a = path.find('/'), b = a == std::string::npos ? a : path.find('/', a + 1);
    if (b == std::string::npos || path.compare(0, 5, "level") != 0) return std::nullopt;
    const std::string file = path.substr(b + 1);
    const size_t dot = file.rfind('.');
    if (file.compare(0, 5, "tile_") != 0 || dot == std::string::npos) return std::nullopt;
    TileAddress t;
    const auto level = number(path.substr(5, a - 5), 0);
    const auto column = number(path.substr(a + 1, b - a - 1), 4);
    const auto row = number(file.substr(5, dot - 5), 4);
    t.form = file.substr(dot + 1);
    if (!level || !column || !row || (t.form != "hvg" && t.form != "png") || *level > maxLevel)
        return std::nullopt;
    t.level = *level;
    t.column = *column;
    t.row = *row;
    if (t.column >= (2 << t.level) || t.row >= (1 << t.level)) return std::nullopt;
    return t;
}

QImage imageFromHVGTile(const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    HVGReader reader;
    if (!validateHVG(data, bytes.size()) || !HVGReaderInit(&reader, data, bytes.size()) ||
        reader.entryCount < 4)
        return {};
    QImage planes[4];
    for (int c = 0; c < 4; ++c) {
        const uint8_t* blob = nullptr;
        const uint32_t size = HVGReaderGetBlob(&reader, c, 0, &blob);
        if (!size || !planes[c].loadFromData(blob, int(size))) return {};
        planes[c] = planes[c].convertToFormat(QImage::Format_Grayscale8);
        if (planes[c].size() != planes[0].size()) return {};
    }
    QImage out(planes[0].size(), QImage::Format_RGBA8888);
    for (int y = 0; y < out.height(); ++y) {
        uchar* o = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x)
            for (int c = 0; c < 4; ++c) o[4 * x + c] = planes[c].constScanLine(y)[x];
    }
    return out;
}

StandinReply tileReply(const DataSet& data, const std::string& folder, const TileAddress& tile) {
    const std::string other = tile.form == "hvg" ? "png" : "hvg";
    // The tile itself, stored in the form asked for.
    const std::string own = folder + "/" + tileName(tile.level, tile.column, tile.row, tile.form);
    if (auto bytes = data.read(own)) {
        StandinReply reply;
        reply.body = std::move(*bytes);
        reply.contentType = contentTypeFor(own);
        return reply;
    }
    // Else the tile or its nearest ancestor in either form.
    for (int up = 0; up <= tile.level; ++up) {
        const int level = tile.level - up, column = tile.column >> up, row = tile.row >> up;
        for (const std::string& form : {tile.form, other}) {
            const auto bytes = data.read(folder + "/" + tileName(level, column, row, form));
            if (!bytes) continue;
            QImage image = decodeTile(*bytes, form);
            if (image.isNull()) return StandinReply::text(500, "stored tile does not decode");
            if (up) {
                const int part = image.width() >> up;
                const int x = (tile.column & ((1 << up) - 1)) * part;
                const int y = (tile.row & ((1 << up) - 1)) * part;
                image = enlarged(image.copy(x, y, part, part));
            }
            StandinReply reply;
            reply.body = encodeTile(image, tile.form);
            reply.contentType = tile.form == "png" ? "image/png" : "application/octet-stream";
            if (reply.body.empty()) return StandinReply::text(500, "tile does not encode");
            return reply;
        }
    }
    return StandinReply::notFound(own);
}

}  // namespace standin
