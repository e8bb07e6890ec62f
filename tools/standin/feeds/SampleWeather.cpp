/*
 * Decodes the set's forecast rasters into grids of physical values and works out the weather at a
 * point and hour from them. load builds the steps, sorts them by hour and prepares the ground
 * heights and the mean wind of each latitude row; it gives nothing if a needed field is missing.
 * at then mixes the two steps around the asked hour, or beyond the steps shifts the nearest one
 * along the mean wind. The 2 m temperature takes its own path, and the precipitation type is
 * derived last from the finished temperatures.
 */
#include "tools/standin/feeds/SampleWeather.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/PluviJP2Image.h"
#include "streaming/HVGReader.h"
#include "tools/makesample/PrecipitationType.h"

namespace standin {

namespace {

using Grid = SampleWeather::Grid;

// Pads the hour to three digits as the file names have it: 6 gives "006".
std::string stepTag(int hour) {
    char tag[8];
    std::snprintf(tag, sizeof tag, "%03d", hour);
    return tag;
}

// A one-channel PNG of the set, each byte mapped by `value`.
template <class Map>
std::optional<Grid> greyGrid(const std::string& bytes, Map value) {
    const QImage image =
        QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()))
            .convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull()) return std::nullopt;
    Grid grid{image.width(), image.height(), {}};
    grid.values.reserve(size_t(grid.width) * grid.height);
    // The set's rasters are stored first row first: row 0 is the southern edge.
    for (int y = 0; y < grid.height; ++y) {
        // Rows are fetched one by one because QImage may pad each to a four-byte boundary.
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < grid.width; ++x) grid.values.push_back(float(value(row[x])));
    }
    return grid;
}

// A 16-bit JPEG 2000 field of the set, each word mapped by `value`.
template <class Map>
std::optional<Grid> wordGrid(const void* bytes, size_t size, Map value) {
    PluviJP2ImageScope scope;
    PluviJP2Image* image = &scope.image;
    // The order matters: the header gives the channel count and depth, and these are checked
    // before the decoded pixels are read as 16-bit words.
    if (!PluviJP2ImageInitWithMemory(image, bytes, size) || !PluviJP2ImageReadHeader(image) ||
        image->numComponents != 1 || image->precision != 16 || !PluviJP2ImageDecode(image))
        return std::nullopt;
    Grid grid{int(image->width), int(image->height), {}};
    const auto* words = reinterpret_cast<const uint16_t*>(image->pixels);
    grid.values.reserve(size_t(grid.width) * grid.height);
    for (size_t i = 0; i < size_t(grid.width) * grid.height; ++i)
        grid.values.push_back(float(value(words[i])));
    return grid;
}

// The first blob of an HVG entry.
std::optional<std::string> hvgBlob(const std::string& file, int32_t type, int32_t id) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    HVGReader reader;
    // The file is validated before the reader walks its entries.
    if (!validateHVG(bytes, file.size()) || !HVGReaderInit(&reader, bytes, file.size()))
        return std::nullopt;
    for (int32_t i = 0; i < int32_t(reader.entryCount); ++i) {
        HVGEntry entry;
        if (!HVGReaderGetEntry(&reader, i, &entry) || entry.contentType != type ||
            entry.entryId != id)
            continue;
        const uint8_t* blob = nullptr;
        const uint32_t length = HVGReaderGetBlob(&reader, i, 0, &blob);
        // The first entry with this type and id decides: without a blob the search ends here and
        // does not go on to a later match.
        if (!blob) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(blob), length);
    }
    return std::nullopt;
}

// The codings of the map service's rasters.
double celsiusOfByte(uint8_t v) { return v * 128.0 / 255.0 - 64.0; }
// Byte 128 is calm; the range is -128 to 127 metres per second, the sign giving the direction
// along the axis.
double windOfByte(uint8_t v) { return v - 128.0; }
double fractionOfByte(uint8_t v) { return v / 255.0; }
// Word 0 is 880 hPa and word 65535 is 1080 hPa.
double hPaOfWord(uint16_t v) { return v * 200.0 / 65535.0 + 880.0; }
double millimetresOfWord(uint16_t v) { return v / 256.0; }

// Brings a longitude into -180 up to but not including 180. fmod keeps the sign of its input,
// hence the correction: -190 becomes -10, then 350, then 170. 180 itself becomes -180.
double wrapLongitude(double longitude) {
    longitude = std::fmod(longitude + 180.0, 360.0);
    return (longitude < 0 ? longitude + 360.0 : longitude) - 180.0;
}

}  // namespace

// Bilinear mix of the four cells around the point; the grid needs at least one row and one column.
// Values belong to cell centres, hence the half cell taken off: with 360 columns, longitude 0
// gives x = 179.5, halfway between columns 179 and 180. Longitude wraps round the globe, while
// latitude stops at the centres of the outermost rows.
float Grid::sample(double latitude, double longitude) const {
    const double x = (wrapLongitude(longitude) + 180.0) / 360.0 * width - 0.5;
    const double y = std::clamp((latitude + 90.0) / 180.0 * height - 0.5, 0.0, height - 1.0);
    // floor, not a plain cast: at longitude -180 x is -0.5, which must give column -1 with a
    // fraction of 0.5.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const auto at = [&](int column, int row) {
        // Column -1 becomes the last one and column `width` the first. The second remainder is
        // needed because % keeps a negative sign.
        column = ((column % width) + width) % width;
        row = std::min(row, height - 1);
        return double(values[size_t(row) * width + column]);
    };
    const double south = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
    const double north = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
    return float(south * (1 - fy) + north * fy);
}

// The value of the cell that contains the point, with no mixing. The clamp catches the upper edge:
// with 180 rows, latitude 90 gives 180 and is held at row 179.
float Grid::nearest(double latitude, double longitude) const {
    const int x = std::clamp(int((wrapLongitude(longitude) + 180.0) / 360.0 * width), 0, width - 1);
    const int y = std::clamp(int((latitude + 90.0) / 180.0 * height), 0, height - 1);
    return values[size_t(y) * width + x];
}

std::shared_ptr<const SampleWeather> SampleWeather::load(const DataSet& data) {
    auto weather = std::make_shared<SampleWeather>();
    const auto file = [&](const std::string& product, const std::string& level, int hour,
                          const char* extension) {
        // For example "grib/t/850/t_850_006.png".
        return data.read("grib/" + product + "/" + level + "/" + product + "_" + level + "_" +
                         stepTag(hour) + extension);
    };
    const auto grey = [&](const std::optional<std::string>& bytes, auto value) {
        return bytes ? greyGrid(*bytes, value) : std::nullopt;
    };
    // The 2 m temperature files decide which hours exist; the other fields are looked up for the
    // same hours.
    for (const std::string& name : data.list("grib/t/2", false)) {
        const auto hour = DataSet::stepHour(name);
        if (!hour) continue;
        Step step;
        step.hour = *hour;
        const auto t = grey(file("t", "2", *hour, ".png"), celsiusOfByte);
        const auto t850 = grey(file("t", "850", *hour, ".png"), celsiusOfByte);
        const auto u = grey(file("u", "10", *hour, ".png"), windOfByte);
        const auto v = grey(file("v", "10", *hour, ".png"), windOfByte);
        const auto msl = file("msl", "0", *hour, ".jp2");
        const auto pressure =
            msl ? wordGrid(msl->data(), msl->size(), hPaOfWord) : std::optional<Grid>();
        const auto preca = file("preca", "0", *hour, ".hvg");
        const auto clouds = file("cloudsimc", "0", *hour, ".hvg");
        // One missing or undecodable field rejects the whole set, so the steps that at mixes are
        // complete.
        if (!t || !t850 || !u || !v || !pressure || !preca || !clouds) return nullptr;
        const auto amountBlob = hvgBlob(*preca, HVGCTypePrecipitation, 1);
        const auto amount =
            amountBlob ? wordGrid(amountBlob->data(), amountBlob->size(), millimetresOfWord)
                       : std::nullopt;
        const auto cover = [&](int level) {
            return grey(hvgBlob(*clouds, HVGCTypeCloudSimulation, level), fractionOfByte);
        };
        const auto low = cover(850), middle = cover(500), high = cover(300);
        const auto humidity = grey(hvgBlob(*clouds, HVGCTypeCloudSimLevel, 850), fractionOfByte);
        const auto thunder = grey(hvgBlob(*clouds, HVGCTypeCloudSimSingleLevel, 0), fractionOfByte);
        if (!amount || !low || !middle || !high || !humidity || !thunder) return nullptr;
        step.temperature = *t;
        step.temperature850 = *t850;
        step.u = *u;
        step.v = *v;
        step.pressure = *pressure;
        step.precipitation = *amount;
        step.low = *low;
        step.middle = *middle;
        step.high = *high;
        step.humidity = *humidity;
        step.thunder = *thunder;
        weather->steps_.push_back(std::move(step));
    }
    if (weather->steps_.empty()) return nullptr;
    // The listing's order is not relied on: at searches by hour and takes the first and last steps
    // as the ends of the range.
    std::sort(weather->steps_.begin(), weather->steps_.end(),
              [](const Step& a, const Step& b) { return a.hour < b.hour; });

    // The flow aloft comes from the first step alone and serves for all hours.
    const auto steering = grey(file("u", "500", weather->steps_.front().hour, ".png"), windOfByte);
    const auto ground = grey(data.read(makesample::kGroundHeightFile), makesample::groundMetres);
    if (!steering || !ground) return nullptr;
    weather->ground_ = *ground;
    weather->steering_ = *steering;
    // Averages the eastward wind round each latitude row. The rows keep the grid's order, southern
    // edge first, which driftPerHour relies on.
    for (int y = 0; y < steering->height; ++y) {
        double sum = 0;
        for (int x = 0; x < steering->width; ++x)
            sum += steering->values[size_t(y) * steering->width + x];
        weather->zonalMean_.push_back(sum / steering->width);
    }
    return weather;
}

// Degrees of longitude that the weather moves in an hour, positive to the east. A row mean of 20
// m/s counts as 10 m/s, or 36000 m an hour: about 0.32 degrees at the equator and 0.65 at latitude
// 60, where a degree is half as long.
double SampleWeather::driftPerHour(double latitude) const {
    const int rows = int(zonalMean_.size());
    const int row = std::clamp(int((latitude + 90.0) / 180.0 * rows), 0, rows - 1);
    // Surface systems move at about half the speed of the flow aloft.
    const double metresPerSecond = 0.5 * zonalMean_[size_t(row)];
    // The clamp to 85 degrees keeps the divisor well above zero near the poles.
    const double metresPerDegree =
        111320.0 * std::cos(std::clamp(latitude, -85.0, 85.0) * M_PI / 180);
    return metresPerSecond * 3600.0 / metresPerDegree;
}

SampleWeather::Values SampleWeather::sampleStep(const Step& step, double latitude,
                                                double longitude) const {
    // precipitationType is not set here; at fills it in once the temperatures are final.
    Values values;
    values.temperature = step.temperature.sample(latitude, longitude);
    values.temperature850 = step.temperature850.sample(latitude, longitude);
    values.u = step.u.sample(latitude, longitude);
    values.v = step.v.sample(latitude, longitude);
    values.pressure = step.pressure.sample(latitude, longitude);
    values.precipitation = std::max(0.0f, step.precipitation.sample(latitude, longitude));
    values.low = step.low.sample(latitude, longitude);
    values.middle = step.middle.sample(latitude, longitude);
    values.high = step.high.sample(latitude, longitude);
    values.humidity = step.humidity.sample(latitude, longitude);
    values.thunder = step.thunder.sample(latitude, longitude);
    return values;
}

// `hours` is on the same scale as the steps' hours, and there must be at least one step, which
// load ensures.
SampleWeather::Values SampleWeather::at(double latitude, double longitude, double hours) const {
    const Step& first = steps_.front();
    const Step& last = steps_.back();
    const auto within = [&](double time, auto sampleAt) {
        // Finds the first step later than `time`, so the one before it is at or before `time` and
        // the divisor below is never zero. With steps at 6 and 12, time 9 gives the fraction 0.5.
        // A time on or after the last step gets that step with fraction 0.
        const auto next = std::upper_bound(steps_.begin(), steps_.end(), time,
                                           [](double t, const Step& s) { return t < s.hour; });
        if (next == steps_.begin()) return sampleAt(*next, 0.0, *next);
        if (next == steps_.end()) return sampleAt(last, 0.0, last);
        const Step& before = *(next - 1);
        return sampleAt(before, (time - before.hour) / (next->hour - before.hour), *next);
    };

    Values values;
    if (hours < first.hour || hours > last.hour) {
        // Synthetic: the weather upstream (or, before the first step, downstream).
        const Step& edge = hours < first.hour ? first : last;
        // With the last step at 48, hour 58 and a drift of 0.3, the value comes from 3 degrees
        // further west. Before the first step the hour difference is negative, so the shift goes
        // the other way.
        values =
            sampleStep(edge, latitude, longitude - driftPerHour(latitude) * (hours - edge.hour));
    } else {
        values = within(hours, [&](const Step& a, double f, const Step& b) {
            Values x = sampleStep(a, latitude, longitude);
            // Exactly on a step the second one adds nothing, so its sampling is skipped.
            if (f <= 0) return x;
            const Values y = sampleStep(b, latitude, longitude);
            const auto mix = [f](double p, double q) { return p + (q - p) * f; };
            x.u = mix(x.u, y.u);
            x.v = mix(x.v, y.v);
            x.temperature850 = mix(x.temperature850, y.temperature850);
            x.pressure = mix(x.pressure, y.pressure);
            x.precipitation = mix(x.precipitation, y.precipitation);
            x.low = mix(x.low, y.low);
            x.middle = mix(x.middle, y.middle);
            x.high = mix(x.high, y.high);
            x.humidity = mix(x.humidity, y.humidity);
            x.thunder = mix(x.thunder, y.thunder);
            return x;
        });
    }
    // The 2 m temperature stays in place and repeats the set's first day.
    const double period = last.hour - first.hour;
    // Folds the hour into the span of the steps, whatever its length. With steps from 0 to 24,
    // hour 30 reads as 6, hour -3 as 21 and hour 24 as 0; the inner fmod can be negative, so the
    // period is added before the outer one. A single step has period 0, which fmod cannot divide
    // by, and `within` then returns that step for any hour.
    double time = hours;
    if (period > 0)
        time = first.hour + std::fmod(std::fmod(hours - first.hour, period) + period, period);
    // Replaces the temperature set above, which was shifted with the drift or taken from the
    // earlier step unmixed.
    values.temperature = within(time, [&](const Step& a, double f, const Step& b) {
        const double p = a.temperature.sample(latitude, longitude);
        return f <= 0 ? p : p + (b.temperature.sample(latitude, longitude) - p) * f;
    });
    // Must come last: it needs the final temperatures at both levels, together with the ground
    // height at the point.
    values.precipitationType = makesample::precipitationType(
        values.temperature, values.temperature850, ground_.sample(latitude, longitude));
    return values;
}

}  // namespace standin
