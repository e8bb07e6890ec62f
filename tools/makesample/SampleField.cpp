/*
 * Decodes a GRIB message into a row-by-row grid, reads values between its points, shifts whole
 * fields along a wind, and packs physical values into bytes and words. A SteeringFlow is built
 * first from a wind grid; advected and advectedOnGrid then send each target point through
 * departurePoint and read the source field there. Both lookups, sample and nearest, find their
 * place through gridPosition and so share its edge rules. A point outside a regional grid's
 * longitudes reads as 0, which callers cannot tell from a real zero.
 */
#include "tools/makesample/SampleField.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "streaming/GRIBMessage.h"

namespace makesample {

namespace {

constexpr double kMetresPerDegree = 111320.0;

// std::fmod keeps the sign of its argument, so -10 stays -10 and needs the extra turn to become
// 350.
double wrap360(double x) {
    x = std::fmod(x, 360.0);
    return x < 0 ? x + 360.0 : x;
}

// Fractional grid position of a point; false when the longitude lies outside a regional grid.
bool gridPosition(const GribGrid& g, double longitude, double latitude, double* fi, double* fj) {
    // Dividing by the signed step handles either scan direction: with la1 = 90 and dlat = -1,
    // latitude 89.5 gives row 0.5.
    double di = (longitude - g.lo1) / g.dlon;
    if (g.global) {
        di = std::fmod(di, double(g.ni));
        if (di < 0) di += g.ni;
    } else if (di < 0 || di > g.ni - 1) {
        return false;
    }
    *fi = di;
    *fj = std::clamp((latitude - g.la1) / g.dlat, 0.0, double(g.nj - 1));
    return true;
}

}  // namespace

float GribGrid::sample(double longitude, double latitude) const {
    double fi, fj;
    if (!gridPosition(*this, longitude, latitude, &fi, &fj)) return 0;
    const int i0 = int(fi), j0 = int(fj);
    // On a global grid the last column blends with column 0 across the seam; elsewhere the edge
    // repeats, so the index stays inside the row.
    const int i1 = global ? (i0 + 1) % ni : std::min(i0 + 1, ni - 1);
    const int j1 = std::min(j0 + 1, nj - 1);
    const double a = fi - i0, b = fj - j0;
    auto v = [&](int i, int j) { return double(values[size_t(j) * ni + i]); };
    return float((1 - b) * ((1 - a) * v(i0, j0) + a * v(i1, j0)) +
                 b * ((1 - a) * v(i0, j1) + a * v(i1, j1)));
}

float GribGrid::nearest(double longitude, double latitude) const {
    double fi, fj;
    if (!gridPosition(*this, longitude, latitude, &fi, &fj)) return 0;
    // Rounding can reach ni on a global grid (359.6 of 360 columns gives 360), which the modulo
    // turns into column 0.
    const int i = int(std::lround(fi)) % ni, j = int(std::lround(fj));
    return values[size_t(j) * ni + i];
}

std::optional<GribGrid> readGribGrid(const std::string& path) {
    // A file that cannot be opened leaves the vector empty and is reported with the decoding
    // failures below.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    grib::GRIBRecord record;
    if (bytes.empty() || !grib::DecodeGRIBRecord(bytes.data(), bytes.size(), record)) {
        std::fprintf(stderr, "makesample: cannot decode %s\n", path.c_str());
        return std::nullopt;
    }
    // The lookups index values row by row, and the steps below divide by ni - 1 and nj - 1, hence
    // at least two points each way.
    if (record.scanJConsecutive || record.Ni < 2 || record.Nj < 2) {
        std::fprintf(stderr, "makesample: %s is not a plain latitude/longitude grid\n",
                     path.c_str());
        return std::nullopt;
    }
    GribGrid g;
    g.ni = record.Ni;
    g.nj = record.Nj;
    g.la1 = record.La1;
    g.lo1 = record.Lo1;
    g.dlat = (record.La2 - record.La1) / (g.nj - 1);
    // Wrapping the span lets a grid cross the zero meridian: from 350 to 10 is -340, which becomes
    // 20.
    double lonSpan = record.Lo2 - record.Lo1;
    if (record.scanNegativeI) lonSpan = -lonSpan;
    lonSpan = wrap360(lonSpan);
    g.dlon = (record.scanNegativeI ? -1 : 1) * lonSpan / (g.ni - 1);
    // Global means the last column ends one step short of the first: 360 columns of 1 degree, 0 to
    // 359.
    g.global = std::abs(std::abs(g.dlon) * g.ni - 360.0) < 1e-3;
    // The forecast offset p1 is added only when its unit is hours; 18 + 9 gives 3.
    g.validHourUTC = (record.hour + (record.timeUnit == 1 ? record.p1 : 0)) % 24;
    g.values = std::move(record.values);
    return g;
}

SteeringFlow::SteeringFlow(const GribGrid& u500, double factor)
    : factor(factor), la1(u500.la1), dlat(u500.dlat), zonalMean(size_t(u500.nj)) {
    for (int j = 0; j < u500.nj; ++j) {
        double sum = 0;
        for (int i = 0; i < u500.ni; ++i) sum += u500.values[size_t(j) * u500.ni + i];
        zonalMean[size_t(j)] = sum / u500.ni;
    }
}

double SteeringFlow::eastward(double latitude) const {
    // A default-constructed flow has no rows and means no drift.
    if (zonalMean.empty()) return 0;
    const double fj = std::clamp((latitude - la1) / dlat, 0.0, double(zonalMean.size() - 1));
    const size_t j0 = size_t(fj), j1 = std::min(j0 + 1, zonalMean.size() - 1);
    return factor * (zonalMean[j0] + (fj - j0) * (zonalMean[j1] - zonalMean[j0]));
}

// Only the longitude moves, and it may leave -180..180. At the equator 10 m/s over one hour shifts
// it by about 0.32 degrees; the floor of 0.2 takes over beyond about 78 degrees of latitude.
void departurePoint(const SteeringFlow& flow, double hours, double* longitude, double* latitude) {
    // Near the poles a metre of easting is many degrees: keep the step bounded there.
    const double c = std::max(0.2, std::cos(*latitude * M_PI / 180.0));
    *longitude -= flow.eastward(*latitude) * hours * 3600.0 / (kMetresPerDegree * c);
}

// Looking backwards from each output pixel gives every pixel exactly one value, where pushing
// source points forward could leave holes.
Raster advected(const GribGrid& field, const SteeringFlow& flow, double hours, int width,
                int height, bool categorical) {
    Raster out(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double lon = out.longitude(x), lat = out.latitude(y);
            if (hours != 0) departurePoint(flow, hours, &lon, &lat);
            out.at(x, y) = categorical ? field.nearest(lon, lat) : field.sample(lon, lat);
        }
    }
    return out;
}

std::vector<float> advectedOnGrid(const GribGrid& field, const SteeringFlow& flow, double hours) {
    std::vector<float> out(field.values.size());
    for (int j = 0; j < field.nj; ++j) {
        for (int i = 0; i < field.ni; ++i) {
            double lon = field.longitude(i), lat = field.latitude(j);
            departurePoint(flow, hours, &lon, &lat);
            out[size_t(j) * field.ni + i] = field.sample(lon, lat);
        }
    }
    return out;
}

// Clamping comes before the narrowing cast, which would otherwise wrap around. 20 °C gives 84 *
// 255 / 128 = 167.3, stored as 167.
uint8_t temperatureByte(float kelvin) {
    const double celsius = kelvin - 273.15;
    return uint8_t(std::clamp(std::lround((celsius + 64.0) * 255.0 / 128.0), 0L, 255L));
}

uint8_t windByte(float metresPerSecond) {
    return uint8_t(std::clamp(std::lround(metresPerSecond + 128.0), 0L, 255L));
}

// Covers 880 to 1080 hPa; 101325 Pa gives 43663.
uint16_t pressureWord(float pascal) {
    const double hPa = pascal / 100.0;
    return uint16_t(std::clamp(std::lround((hPa - 880.0) * 65535.0 / 200.0), 0L, 65535L));
}

// The cap 0x3F00 is 16128, or 63 mm; 2.5 mm gives 640.
uint16_t precipitationWord(float millimetres) {
    return uint16_t(std::clamp(std::lround(millimetres * 256.0), 0L, 0x3F00L));
}

uint8_t fractionByte(float fraction) {
    return uint8_t(std::clamp(std::lround(fraction * 255.0), 0L, 255L));
}

// Taking the maximum keeps a single-pixel peak that an average would dim. Rows are stepped by the
// full source width, so an odd last column is skipped without shifting later rows.
std::vector<uint8_t> downsampleMax(const std::vector<uint8_t>& bytes, int width, int height) {
    const int w = width / 2, h = height / 2;
    std::vector<uint8_t> out(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* a = &bytes[size_t(2 * y) * width];
        const uint8_t* b = a + width;
        for (int x = 0; x < w; ++x)
            out[size_t(y) * w + x] = std::max({a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]});
    }
    return out;
}

}  // namespace makesample
