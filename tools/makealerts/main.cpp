// Makes the stand-in's weather alerts from the sample set's own fields: for every place of its
// place list, the 10 m wind (grib/u/10 and grib/v/10) and the precipitation over 3 hours
// (grib/preca/0) at each step, at the nearest grid point. A run of steps at or above a level's
// threshold becomes one alert of that level, from the first step's hour to 3 hours after the
// last; a place gets at most one alert per kind and level.
//
//   makealerts --sample tools/standin/sample --out tools/standin/sample/alerts/alerts.txt
// Lines: uid, type, severity, start hour, end hour (hours after the forecast start), tab
// separated. Types: 1 wind, 2 precipitation.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/PluviJP2Image.h"
#include "platform/NSDataExtension.h"
#include "streaming/HVGReader.h"

namespace {

struct Grid {
    int width = 0, height = 0;
    std::vector<float> values;  // row 0 at the southern edge, column 0 at 180 W

    float nearest(double lat, double lon) const {
        const int x = std::clamp(int((lon + 180.0) / 360.0 * width), 0, width - 1);
        const int y = std::clamp(int((lat + 90.0) / 180.0 * height), 0, height - 1);
        return values[size_t(y) * size_t(width) + size_t(x)];
    }
};

// The set's wind rasters: grey bytes, metres per second plus 128.
std::optional<Grid> windGrid(const QString& path) {
    const QImage image = QImage(path).convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull()) return std::nullopt;
    Grid grid{image.width(), image.height(), {}};
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x) grid.values.push_back(image.constScanLine(y)[x] - 128.0f);
    return grid;
}

// The set's precipitation: the amount entry of the HVG file, 16-bit JPEG 2000 in 1/256 mm.
std::optional<Grid> precipitationGrid(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    HVGReader reader;
    if (!validateHVG(data, size_t(bytes.size())) || !HVGReaderInit(&reader, data, size_t(bytes.size())))
        return std::nullopt;
    for (int32_t i = 0; i < int32_t(reader.entryCount); ++i) {
        HVGEntry entry;
        if (!HVGReaderGetEntry(&reader, i, &entry) || entry.contentType != HVGCTypePrecipitation ||
            entry.entryId != 1)
            continue;
        const uint8_t* blob = nullptr;
        const uint32_t length = HVGReaderGetBlob(&reader, i, 0, &blob);
        PluviJP2ImageScope scope;
        if (!blob || !PluviJP2ImageInitWithMemory(&scope.image, blob, length) ||
            !PluviJP2ImageReadHeader(&scope.image) || scope.image.precision != 16 ||
            !PluviJP2ImageDecode(&scope.image))
            return std::nullopt;
        Grid grid{int(scope.image.width), int(scope.image.height), {}};
        const auto* words = reinterpret_cast<const uint16_t*>(scope.image.pixels);
        for (size_t k = 0; k < size_t(grid.width) * size_t(grid.height); ++k)
            grid.values.push_back(words[k] / 256.0f);
        return grid;
    }
    return std::nullopt;
}

struct Place {
    int64_t uid;
    double lat, lon;
};

std::vector<Place> readPlaces(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const auto text = gzipInflate(file.readAll());
    std::vector<Place> places;
    if (!text) return places;
    for (const QByteArray& line : text->split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> f = line.split('\t');
        if (f.size() == 9 || f.size() == 10)
            places.push_back({f[0].toLongLong(), f[6].toDouble(), f[7].toDouble()});
    }
    return places;
}

struct Kind {
    int type;
    std::array<float, 3> thresholds;  // levels 1 to 3
};
// Wind in m/s (Beaufort 6, 7 and 8), precipitation in mm over 3 hours.
constexpr Kind kWind{1, {10.8f, 13.9f, 17.2f}};
constexpr Kind kPrecipitation{2, {6.0f, 15.0f, 30.0f}};

}  // namespace

int main(int argc, char** argv) {
    QString sample, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--sample") sample = argv[i + 1];
        if (flag == "--out") out = argv[i + 1];
    }
    if (sample.isEmpty() || out.isEmpty()) {
        std::fprintf(stderr, "usage: makealerts --sample DIR --out FILE\n");
        return 2;
    }
    const std::vector<Place> places = readPlaces(sample + "/search/places.txt.gz");
    struct Step {
        int hour;
        Grid wind, precipitation;
    };
    std::vector<Step> steps;
    for (const QString& name : QDir(sample + "/grib/u/10").entryList({"u_10_*.png"}, QDir::Files, QDir::Name)) {
        const QString tag = name.mid(5, 3);
        const auto u = windGrid(sample + "/grib/u/10/" + name);
        const auto v = windGrid(sample + "/grib/v/10/v_10_" + tag + ".png");
        const auto p = precipitationGrid(sample + "/grib/preca/0/preca_0_" + tag + ".hvg");
        if (!u || !v || !p || u->values.size() != v->values.size()) {
            std::fprintf(stderr, "makealerts: step %s is incomplete\n", qPrintable(tag));
            return 1;
        }
        Grid speed = *u;
        for (size_t k = 0; k < speed.values.size(); ++k)
            speed.values[k] = std::hypot(u->values[k], v->values[k]);
        steps.push_back({tag.toInt(), std::move(speed), *p});
    }
    if (places.empty() || steps.empty()) {
        std::fprintf(stderr, "makealerts: no places or no steps in %s\n", qPrintable(sample));
        return 1;
    }
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    file.write("# Weather alerts of the stand-in, made by tools/makealerts from the sample set's 10 m\n"
               "# wind and 3-hour precipitation at its places (see resources/README.md).\n"
               "# uid\ttype\tseverity\tstart hour\tend hour\n");
    std::map<int, int> counts;
    for (const Place& place : places) {
        for (const Kind* kind : {&kWind, &kPrecipitation}) {
            for (int level = 3; level >= 1; --level) {
                const float threshold = kind->thresholds[size_t(level - 1)];
                int first = -1, last = -1;
                for (const Step& step : steps) {
                    const Grid& grid = kind == &kWind ? step.wind : step.precipitation;
                    if (grid.nearest(place.lat, place.lon) < threshold) continue;
                    if (first < 0) first = step.hour;
                    last = step.hour;
                }
                if (first < 0) continue;
                file.write(QByteArray::number(qlonglong(place.uid)) + '\t' +
                           QByteArray::number(kind->type) + '\t' + QByteArray::number(level) + '\t' +
                           QByteArray::number(first) + '\t' + QByteArray::number(last + 3) + '\n');
                ++counts[kind->type * 10 + level];
                break;  // the highest level only
            }
        }
    }
    for (const auto& [key, count] : counts)
        std::printf("makealerts: type %d level %d: %d places\n", key / 10, key % 10, count);
    return 0;
}
