#include "tools/standin/TileTree.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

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

// One axis of an enlargement: per output pixel, the stored pixel left of (or above) its centre,
// relative to the ancestor tile (-1 and the tile's size reach into the neighbours), and the
// weight of the next one.
struct Tap {
    int index;
    float weight;
};

std::vector<Tap> taps(int first, float scale) {
    std::vector<Tap> out(kTileSize);
    for (int o = 0; o < kTileSize; ++o) {
        const float s = (float(first + o) + 0.5f) * scale - 0.5f;
        const float floor = std::floor(s);
        out[o] = {int(floor), s - floor};
    }
    return out;
}

// A tile of a finer level cut from its ancestor (level, column, row): bilinear between pixel
// centres, channel by channel (alpha carries the city lights, not coverage, so the colour
// must not be weighted by it). The pixels next to the part come from the ancestor's
// neighbours, across the date line too, so that neighbouring tiles join without a seam;
// a neighbour that is not stored (or the world's top and bottom edge) repeats the ancestor's
// edge.
QImage enlarged(const DataSet& data, const std::string& folder, const QImage& ancestor, int level,
                int column, int row, const TileAddress& tile, int up) {
    const int side = ancestor.width();
    const int columns = 2 << level, rows = 1 << level;
    const QImage* around[3][3] = {};
    QImage neighbours[3][3];
    around[1][1] = &ancestor;
    const auto load = [&](int dx, int dy) {
        const QImage*& slot = around[dy + 1][dx + 1];
        if (slot || row + dy < 0 || row + dy >= rows) return;
        const int c = (column + dx + columns) % columns;
        for (const std::string& form : {tile.form, std::string(tile.form == "hvg" ? "png" : "hvg")})
            if (const auto bytes = data.read(folder + "/" + tileName(level, c, row + dy, form))) {
                QImage image = decodeTile(*bytes, form);
                if (image.size() != ancestor.size()) return;
                neighbours[dy + 1][dx + 1] = std::move(image);
                slot = &neighbours[dy + 1][dx + 1];
                return;
            }
    };
    const float scale = float(side) / float(kTileSize << up);
    const int mask = (1 << up) - 1;
    const std::vector<Tap> xs = taps((tile.column & mask) * kTileSize, scale);
    const std::vector<Tap> ys = taps((tile.row & mask) * kTileSize, scale);
    const auto sideOf = [side](int i) { return i < 0 ? -1 : i >= side ? 1 : 0; };
    // Only the neighbours the part's edge pixels reach into.
    for (int dx : {sideOf(xs.front().index), 0, sideOf(xs.back().index + 1)})
        for (int dy : {sideOf(ys.front().index), 0, sideOf(ys.back().index + 1)}) load(dx, dy);
    // The stored pixel (x, y), relative to the ancestor, as a pointer to its four bytes.
    const auto pixel = [&](int x, int y) {
        const int dx = sideOf(x), dy = sideOf(y);
        if (const QImage* image = around[dy + 1][dx + 1])
            return image->constScanLine(y - dy * side) + 4 * (x - dx * side);
        return ancestor.constScanLine(std::clamp(y, 0, side - 1)) + 4 * std::clamp(x, 0, side - 1);
    };
    QImage out(kTileSize, kTileSize, QImage::Format_RGBA8888);
    for (int y = 0; y < kTileSize; ++y) {
        const Tap& v = ys[y];
        uchar* o = out.scanLine(y);
        for (int x = 0; x < kTileSize; ++x) {
            const Tap& u = xs[x];
            const uchar* a = pixel(u.index, v.index);
            const uchar* b = pixel(u.index + 1, v.index);
            const uchar* c = pixel(u.index, v.index + 1);
            const uchar* d = pixel(u.index + 1, v.index + 1);
            for (int k = 0; k < 4; ++k) {
                const float top = float(a[k]) + (float(b[k]) - float(a[k])) * u.weight;
                const float bottom = float(c[k]) + (float(d[k]) - float(c[k])) * u.weight;
                o[4 * x + k] = uchar(top + (bottom - top) * v.weight + 0.5f);
            }
        }
    }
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
                if (image.width() != image.height())
                    return StandinReply::text(500, "stored tile is not square");
                image = enlarged(data, folder, image.convertToFormat(QImage::Format_RGBA8888),
                                 level, column, row, tile, up);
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
