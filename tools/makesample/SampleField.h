#pragma once
// Gridded fields of the sample set: a GRIB message's grid as read by the project's decoder,
// sampled onto the map service's rasters (whole globe, equirectangular, column 0 at 180 W,
// row 0 at the southern edge) and moved forward in time for the synthetic steps.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace makesample {

// A regular latitude/longitude grid in message order: point (i, j) lies at
// (lo1 + i * dlon, la1 + j * dlat). Longitudes wrap when the grid goes round the globe.
struct GribGrid {
    int ni = 0, nj = 0;
    double la1 = 0, lo1 = 0, dlat = 0, dlon = 0;
    bool global = false;
    int validHourUTC = 0;  // hour of the day of the message's valid time
    std::vector<float> values;

    double latitude(int j) const { return la1 + j * dlat; }
    double longitude(int i) const { return lo1 + i * dlon; }
    // Bilinear value at a position; latitudes beyond the grid take its edge row.
    float sample(double longitude, double latitude) const;
    // The value of the nearest grid point (for categorical fields).
    float nearest(double longitude, double latitude) const;
};

// Reads the first message of a GRIB edition 1 file; nothing (and a message) on failure.
std::optional<GribGrid> readGribGrid(const std::string& path);

// A raster in the map service's layout: row 0 at latitude -90, column 0 at longitude -180;
// pixel centres at (-180 + (x + 0.5) * 360 / w, -90 + (y + 0.5) * 180 / h).
struct Raster {
    int width = 0, height = 0;
    std::vector<float> values;

    Raster() = default;
    Raster(int w, int h) : width(w), height(h), values(size_t(w) * h) {}
    float& at(int x, int y) { return values[size_t(y) * width + x]; }
    float at(int x, int y) const { return values[size_t(y) * width + x]; }
    double longitude(int x) const { return -180.0 + (x + 0.5) * 360.0 / width; }
    double latitude(int y) const { return -90.0 + (y + 0.5) * 180.0 / height; }
};

// How weather systems drift: each latitude moves east or west as a whole at a fraction of
// the zonal mean of the 500 hPa wind (eastward in middle latitudes, westward in the trade
// winds). Shapes keep: a fixed flow that also turned the air would wind the fields into
// spirals within a day.
struct SteeringFlow {
    double factor = 0.5;  // surface systems move at about half the speed of the flow aloft
    double la1 = 0, dlat = 0;
    std::vector<double> zonalMean;  // metres per second, one a row of the source grid

    SteeringFlow() = default;
    SteeringFlow(const GribGrid& u500, double factor);
    // Metres per second eastward at a latitude.
    double eastward(double latitude) const;
};

// Where the air at (longitude, latitude) was `hours` earlier (or will be, for negative hours).
void departurePoint(const SteeringFlow& flow, double hours, double* longitude, double* latitude);

// The field `hours` after its valid time: its value at each pixel's departure point. With
// `categorical` the nearest grid value is taken instead of a blend.
Raster advected(const GribGrid& field, const SteeringFlow& flow, double hours, int width,
                int height, bool categorical = false);
// The same on the field's own grid, in message order (for GRIB output).
std::vector<float> advectedOnGrid(const GribGrid& field, const SteeringFlow& flow, double hours);

// Value codings of the weather-layer engine's maps.
uint8_t temperatureByte(float kelvin);          // v x 128/255 - 64 degrees Celsius
uint8_t windByte(float metresPerSecond);        // v - 128 m/s
uint16_t pressureWord(float pascal);            // v x 200/65535 + 880 hPa
uint16_t precipitationWord(float millimetres);  // about v / 256 mm, capped at 0x3F00
uint8_t fractionByte(float fraction);           // 0..1 as 0..255

// Each byte of the half-size raster is the largest of its 2 x 2 block (odd edges dropped).
std::vector<uint8_t> downsampleMax(const std::vector<uint8_t>& bytes, int width, int height);

}  // namespace makesample
