// Makes the stand-in's 32 location-id tiles from its place list, so that a position's id and
// the place search near that position agree: each 0.1-degree cell holds the place nearest to
// the cell's centre (by the great-circle angle the search feed sorts by, ties to the earlier
// place of the list) within kRadiusKm, else no place. A place whose id cannot be written as a
// cell (prefix above 127, or a number with a leading zero or above 24 bits) is left out.
//
//   makelocations --places tools/standin/sample/search/places.txt.gz --out DIR
// writes DIR/0.plist.gz to DIR/31.plist.gz (gzip, 810,000 bytes inflated each).
#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/NSDataExtension.h"

namespace {

constexpr double kRadiusKm = 50;
constexpr double kEarthRadiusKm = 6371;
constexpr int kColumns = 3600, kRows = 1800, kTileCells = 450;
constexpr double kRad = M_PI / 180.0;

struct Place {
    int64_t uid;
    double lat, lon;
    std::array<uint8_t, 4> cell;
};

// The cell bytes of an id: prefix p (0..127) and number n (1..2^24-1) with id = "p" "n".
std::optional<std::array<uint8_t, 4>> cellFor(int64_t uid) {
    const std::string digits = std::to_string(uid);
    for (size_t split = 0; split < digits.size() && split <= 3; ++split) {
        const int64_t prefix = split == 0 ? 0 : std::stoll(digits.substr(0, split));
        const std::string rest = digits.substr(split);
        if (prefix > 127 || rest[0] == '0' || rest.size() > 8) continue;
        const int64_t number = std::stoll(rest);
        if (number <= 0 || number >= (int64_t(1) << 24)) continue;
        return std::array<uint8_t, 4>{uint8_t(number >> 16), uint8_t(number >> 8), uint8_t(number),
                                      uint8_t((127 - prefix) << 1)};
    }
    return std::nullopt;
}

std::vector<Place> readPlaces(const QString& path, int& skipped) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const auto text = gzipInflate(file.readAll());
    if (!text) return {};
    std::vector<Place> places;
    for (const QByteArray& line : text->split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 9 && fields.size() != 10) continue;  // 10: with an English name
        const int64_t uid = fields[0].toLongLong();
        const auto cell = cellFor(uid);
        if (!cell) {
            ++skipped;
            continue;
        }
        places.push_back({uid, fields[6].toDouble(), fields[7].toDouble(), *cell});
    }
    return places;
}

double angleBetween(double lat1, double lon1, double lat2, double lon2) {
    const double c = std::sin(lat1 * kRad) * std::sin(lat2 * kRad) +
                     std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::cos((lon2 - lon1) * kRad);
    return std::acos(std::clamp(c, -1.0, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
    QString placesPath, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--places") placesPath = argv[i + 1];
        if (flag == "--out") out = argv[i + 1];
    }
    if (placesPath.isEmpty() || out.isEmpty()) {
        std::fprintf(stderr, "usage: makelocations --places FILE --out DIR\n");
        return 2;
    }
    int skipped = 0;
    const std::vector<Place> places = readPlaces(placesPath, skipped);
    if (places.empty()) {
        std::fprintf(stderr, "makelocations: no places in %s\n", qPrintable(placesPath));
        return 1;
    }
    // Places by whole degree of latitude and longitude.
    std::vector<std::vector<uint32_t>> buckets(180 * 360);
    const auto bucketOf = [](double lat, double lon) {
        const int y = std::clamp(int(std::floor(lat + 90)), 0, 179);
        const int x = ((int(std::floor(lon + 180)) % 360) + 360) % 360;
        return y * 360 + x;
    };
    for (uint32_t i = 0; i < places.size(); ++i)
        buckets[size_t(bucketOf(places[i].lat, places[i].lon))].push_back(i);
    const double radius = kRadiusKm / kEarthRadiusKm;
    const double radiusDegrees = radius / kRad;

    std::vector<QByteArray> tiles(32, QByteArray(kTileCells * kTileCells * 4, '\0'));
    int filled = 0;
    for (int row = 0; row < kRows; ++row) {
        const double lat = (900 - row) / 10.0;
        const int y0 = std::max(0, int(std::floor(lat - radiusDegrees + 90)));
        const int y1 = std::min(179, int(std::floor(lat + radiusDegrees + 90)));
        const double cosLat = std::max(std::cos(std::min(89.0, std::fabs(lat) + radiusDegrees) * kRad), 1e-3);
        const int spanX = std::min(180, int(std::ceil(radiusDegrees / cosLat)) + 1);
        for (int column = 0; column < kColumns; ++column) {
            const double lon = (column - 1800) / 10.0;
            double best = radius;
            int64_t bestIndex = -1;
            const int xc = int(std::floor(lon + 180));
            for (int y = y0; y <= y1; ++y)
                for (int dx = -spanX; dx <= spanX; ++dx) {
                    const int x = ((xc + dx) % 360 + 360) % 360;
                    for (const uint32_t i : buckets[size_t(y * 360 + x)]) {
                        const double angle = angleBetween(lat, lon, places[i].lat, places[i].lon);
                        if (angle < best || (angle == best && int64_t(i) < bestIndex)) {
                            best = angle;
                            bestIndex = i;
                        }
                    }
                }
            if (bestIndex < 0) continue;
            ++filled;
            const int tile = column / kTileCells + 8 * (row / kTileCells);
            const int offset = ((row % kTileCells) * kTileCells + column % kTileCells) * 4;
            for (int b = 0; b < 4; ++b)
                tiles[size_t(tile)][offset + b] = char(places[size_t(bestIndex)].cell[size_t(b)]);
        }
    }
    qint64 bytes = 0;
    for (int tile = 0; tile < 32; ++tile) {
        const auto packed = gzipDeflate(tiles[size_t(tile)]);
        QFile file(out + "/" + QString::number(tile) + ".plist.gz");
        if (!packed || !file.open(QIODevice::WriteOnly) || file.write(*packed) != packed->size()) {
            std::fprintf(stderr, "makelocations: cannot write tile %d\n", tile);
            return 1;
        }
        bytes += packed->size();
    }
    std::printf("makelocations: %zu places (%d left out), %d cells, %lld bytes in 32 tiles\n",
                places.size(), skipped, filled, static_cast<long long>(bytes));
    return 0;
}
