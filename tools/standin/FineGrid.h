#pragma once
// The field files the stand-in serves, on a grid finer than the set stores.
//
// The sample set keeps its fields as coarse as their GFS source (2.5 degrees): rasters of
// 256 x 128 (cloud simulation 128 x 64) and GRIB messages of 144 x 73 points. The app's wind
// particles read the wind and their colour at the nearest pixel of its maps, so a close view of
// such a grid shows every pixel as a block of its own colour and motion. The stand-in serves
// each field file on a grid kRasterFactor (GRIB: kGribFactor) times finer, interpolated from
// the stored one (made once, at build time, and kept: FineFolder.h):
//   - scalar fields (temperature, pressure, precipitation amount, cloud fields) bilinearly;
//   - the wind components (u and v maps, the wind of the cloud simulation, the GRIB wind) by
//     a bicubic (Catmull-Rom) kernel held to the range of the four surrounding points, so it
//     never overshoots: no wind is stronger than its neighbours';
//   - the precipitation type (0 rain, 1 a mix, 2 snow) by rounding the bilinear blend, so
//     rain and snow meet through a band of mix along a smooth line.
// Rasters keep the engine's power-of-two sizes; the cloud simulation's reduced chains are
// built again from the fine map (each level the largest of its 2 x 2 block, as before).
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

inline constexpr int kRasterFactor = 8;  // 256 x 128 -> 2048 x 1024, 128 x 64 -> 1024 x 512
inline constexpr int kGribFactor = 10;   // 2.5 degrees -> 0.25 degrees

enum class Kernel { Bilinear, Bicubic, Categorical };

// A field of width x height values, row after row.
struct FieldGrid {
    int width = 0, height = 0;
    std::vector<float> values;
};

// A raster of the map service (pixel centres at (x + 0.5) / width of the globe's width,
// columns wrapping round the globe, rows clamped at the poles) on a grid `factor` times finer.
FieldGrid refineRaster(const FieldGrid& coarse, int factor, Kernel kernel);
// A grid of points (point i at i x increment from the first), `factor` times finer: a grid
// round the globe (`wrapsColumns`) gets width x factor columns, else (width - 1) x factor + 1;
// rows (height - 1) x factor + 1. The corner points keep their values.
FieldGrid refinePoints(const FieldGrid& coarse, int factor, bool wrapsColumns, Kernel kernel);

// The refinement the file `name` of the product's folder takes, by its form (its extension:
// ".png", ".jp2", ".hvg", ".grb") and, for a map, whether it holds a wind component: "png
// cubic", "png linear", "jp2", "hvg" or "grb"; empty for another form.
std::string_view fieldForm(std::string_view product, std::string_view name);

// The file `name` of the product's folder on the finer grid; nothing when its bytes do not
// decode as its form, or for another form.
std::optional<std::string> refineFieldFile(std::string_view product, std::string_view name,
                                           const std::string& bytes);

// Refined files made in the stand-in, once each (those it finds in no kept folder,
// FineFolder.h): the first request makes a file, requests for it in the meantime wait for
// it, later ones take the kept bytes.
class FineFieldCache {
public:
    // The kept bytes of `key`, or those `make` gives (kept when it gives some; nothing or a
    // failure is not kept, and the next request makes the file again).
    std::optional<std::string> get(const std::string& key,
                                   const std::function<std::optional<std::string>()>& make);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_future<std::optional<std::string>>> files_;
};

}  // namespace standin
