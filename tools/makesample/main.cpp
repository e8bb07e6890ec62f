// makesample --grib DIR --out DIR [--steps 9] [--step-hours 3] [--width 256]
//
// Turns single GFS fields (GRIB edition 1 files named as make_sample.sh writes them) into the
// stand-in map service's sample set: the two catalogue feeds, the gridded-data files of every
// product at every level and time step, the cloud-cover overlay tiles and the storm feed.
// Step 0 holds the real fields. Later steps are made from them: weather systems drift east or
// west with the mean 500 hPa wind of their latitude, and the 2 m temperature follows a daily
// cycle over land.
//
// Times inside the set are written relative to the forecast start ("${TIME+6}" is six hours
// later); the stand-in puts real dates in when it serves them.
#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/hvgwrite/HVGWriter.h"
#include "tools/makesample/PrecipitationType.h"
#include "tools/makesample/SampleField.h"
#include "tools/makesample/SampleWriters.h"

using namespace makesample;

namespace {

struct Options {
    std::string gribDir, outDir;
    int steps = 9, stepHours = 3, width = 256;
    int overlayTileSize = 512;
};

// The GFS fields by the names make_sample.sh gives their files.
class Fields {
public:
    explicit Fields(std::string dir) : dir_(std::move(dir)) {}
    const GribGrid& operator[](const std::string& name) {
        auto it = grids_.find(name);
        if (it != grids_.end()) return it->second;
        auto grid = readGribGrid(dir_ + "/" + name + ".grib1");
        if (!grid) {
            std::fprintf(stderr, "makesample: field %s is missing\n", name.c_str());
            std::exit(1);
        }
        return grids_.emplace(name, std::move(*grid)).first->second;
    }
    Bytes message(const std::string& name) const { return readFile(dir_ + "/" + name + ".grib1"); }

private:
    std::string dir_;
    std::map<std::string, GribGrid> grids_;
};

std::string stepTag(int hours) {
    char tag[8];
    std::snprintf(tag, sizeof tag, "%03d", hours);
    return tag;
}

std::string dataFile(const Options& o, const std::string& product, const std::string& level,
                     int hours, const char* extension) {
    return o.outDir + "/grib/" + product + "/" + level + "/" + product + "_" + level + "_" +
           stepTag(hours) + extension;
}

std::vector<uint8_t> bytesOf(const Raster& r, uint8_t (*code)(float)) {
    std::vector<uint8_t> out(r.values.size());
    std::transform(r.values.begin(), r.values.end(), out.begin(), code);
    return out;
}

// One image and its halvings, largest first.
std::vector<Bytes> mipmapChain(std::vector<uint8_t> pixels, int width, int height, int count) {
    std::vector<Bytes> chain;
    for (int i = 0; i < count && width >= 2 && height >= 2; ++i) {
        chain.push_back(greyPNG(pixels, width, height));
        pixels = downsampleMax(pixels, width, height);
        width /= 2;
        height /= 2;
    }
    return chain;
}

// Fraction of the hottest hour's warmth in a daily cycle peaking at 15 h local solar time.
double dailyCycle(double utcHour, double longitude) {
    const double local = utcHour + longitude / 15.0;
    return std::cos(2 * M_PI * (local - 15.0) / 24.0);
}

constexpr double kDailyAmplitudeLand = 5.0;  // kelvin, half the day-night range over land
constexpr int kCloudChain = 3;
const char* const kLevels[] = {"850", "500", "300"};

struct Level {
    std::string name;    // as the catalogue writes it
    std::string tField;  // temperature field
    std::string uField, vField;
};

bool writeStep(const Options& o, Fields& f, const SteeringFlow& flow, int step) {
    const int hours = step * o.stepHours;
    const int w = o.width, h = o.width / 2;
    bool ok = true;

    // Temperature: 2 m with its daily cycle, the pressure levels carried along.
    const GribGrid& t2 = f["2t"];
    const GribGrid& land = f["lsm"];
    Raster t2m = advected(t2, flow, 0, w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double lon = t2m.longitude(x), lat = t2m.latitude(y);
            const double change =
                dailyCycle(t2.validHourUTC + hours, lon) - dailyCycle(t2.validHourUTC, lon);
            t2m.at(x, y) += float(kDailyAmplitudeLand * land.sample(lon, lat) * change);
        }
    }
    ok &= writeFile(dataFile(o, "t", "2", hours, ".png"),
                    greyPNG(bytesOf(t2m, temperatureByte), w, h));
    for (const char* level : kLevels) {
        const Raster t = advected(f[std::string("t") + level], flow, hours, w, h);
        ok &= writeFile(dataFile(o, "t", level, hours, ".png"),
                        greyPNG(bytesOf(t, temperatureByte), w, h));
    }

    // Wind: 10 m and the pressure levels.
    for (const char* c : {"u", "v"}) {
        const std::string component(c);
        std::vector<std::pair<std::string, std::string>> levels = {{"10", "10" + component}};
        for (const char* level : kLevels) levels.emplace_back(level, component + level);
        for (const auto& [level, field] : levels) {
            const auto bytes = bytesOf(advected(f[field], flow, hours, w, h), windByte);
            ok &= writeFile(dataFile(o, component, level, hours, ".png"), greyPNG(bytes, w, h));
        }
    }

    // Mean sea-level pressure: one 16-bit JPEG 2000 component.
    {
        const Raster p = advected(f["prmsl"], flow, hours, w, h);
        std::vector<uint16_t> words(p.values.size());
        std::transform(p.values.begin(), p.values.end(), words.begin(), pressureWord);
        ok &= writeFile(dataFile(o, "msl", "0", hours, ".jp2"), gray16JP2(words, w, h));
    }

    // Precipitation over the step (millimetres in 3 hours) and its type (0 rain, 1 a mix,
    // 2 snow) by the temperatures near the ground and aloft, as the stand-in's feed reads them
    // from the set: the temperatures as the set stores them (to the half degree).
    const Raster rate = advected(f["prate"], flow, hours, w, h);
    Raster amount(w, h);
    for (size_t i = 0; i < rate.values.size(); ++i)
        amount.values[i] = std::max(0.0f, rate.values[i]) * 3 * 3600;
    {
        const Raster t850 = advected(f["t850"], flow, hours, w, h);
        const Raster ground = advected(f["orog"], flow, 0, w, h);
        std::vector<uint8_t> type(size_t(w) * h);
        std::vector<uint16_t> words(size_t(w) * h);
        const auto stored = [](float kelvin) {
            return temperatureByte(kelvin) * 128.0 / 255.0 - 64.0;
        };
        for (size_t i = 0; i < type.size(); ++i) {
            type[i] = uint8_t(precipitationType(stored(t2m.values[i]), stored(t850.values[i]),
                                                groundMetres(groundByte(ground.values[i]))));
            words[i] = precipitationWord(amount.values[i]);
        }
        const Bytes hvg =
            hvgwrite::HVGWrite({{6, 0, {greyPNG(type, w, h)}}, {6, 1, {gray16JP2(words, w, h)}}});
        ok &= writeFile(dataFile(o, "preca", "0", hours, ".hvg"), hvg);
    }

    // Cloud simulation: per level the wind (v, then u), the relative humidity as the
    // cloud-layer field and the cloud cover; then the thunderstorm field from CAPE where it
    // rains.
    {
        // Half the size of the other maps: the model grid is no finer, and billboards need
        // no more.
        const int cw = w / 2, ch = h / 2;
        const std::map<std::string, std::string> cover = {
            {"850", "tcc_low"}, {"500", "tcc_mid"}, {"300", "tcc_high"}};
        std::vector<hvgwrite::HVGWriterEntry> entries;
        for (const char* level : kLevels) {
            const int id = std::stoi(level);
            const std::string lv(level);
            for (const char* c : {"v", "u"}) {
                const Raster wind = advected(f[c + lv], flow, hours, cw, ch);
                entries.push_back({std::string(c) == "v" ? 2 : 1, id,
                                   mipmapChain(bytesOf(wind, windByte), cw, ch, kCloudChain)});
            }
            Raster humidity = advected(f["r" + lv], flow, hours, cw, ch);
            for (float& v : humidity.values) v /= 100;
            entries.push_back(
                {7, id, mipmapChain(bytesOf(humidity, fractionByte), cw, ch, kCloudChain)});
            Raster cloud = advected(f[cover.at(lv)], flow, hours, cw, ch);
            for (float& v : cloud.values) v /= 100;
            entries.push_back(
                {3, id, mipmapChain(bytesOf(cloud, fractionByte), cw, ch, kCloudChain)});
        }
        Raster storm = advected(f["cape"], flow, hours, cw, ch);
        for (size_t i = 0; i < storm.values.size(); ++i)
            storm.values[i] = std::clamp(storm.values[i] / 2000.0f, 0.0f, 1.0f) *
                              std::clamp(amount.values[i] / 3.0f, 0.0f, 1.0f);
        entries.push_back({8, 0, mipmapChain(bytesOf(storm, fractionByte), cw, ch, kCloudChain)});
        ok &= writeFile(dataFile(o, "cloudsimc", "0", hours, ".hvg"), hvgwrite::HVGWrite(entries));
    }

    // The 10 m wind as GRIB edition 1, rows from south to north.
    for (const char* c : {"10u", "10v"}) {
        const GribGrid& g = f[c];
        const std::vector<float> values = step == 0 ? g.values : advectedOnGrid(g, flow, hours);
        const long forecastHour = 72 + hours;  // the sample's step 0 is GFS hour 72
        ok &= writeFile(dataFile(o, std::string("gfs_") + c, "10", hours, ".grb"),
                        gribWithValues(f.message(c), values, forecastHour));
    }

    // Cloud-cover overlay tiles of level 0 (north up, as map tiles are).
    {
        const GribGrid& total = f["tcc"];
        const int size = o.overlayTileSize;
        for (int column = 0; column < 2; ++column) {
            std::vector<uint8_t> alpha(size_t(size) * size);
            for (int py = 0; py < size; ++py) {
                for (int px = 0; px < size; ++px) {
                    double lon = -180.0 + (column * size + px + 0.5) * 360.0 / (2 * size);
                    double lat = 90.0 - (py + 0.5) * 180.0 / size;
                    if (hours) departurePoint(flow, hours, &lon, &lat);
                    const float cover = std::clamp(total.sample(lon, lat) / 100.0f, 0.0f, 1.0f);
                    // In steps of 1/32: the model grid holds no finer detail, and the
                    // file is a third of the size.
                    alpha[size_t(py) * size + px] = uint8_t(std::lround(cover * 28) * 8);
                }
            }
            char path[96];
            std::snprintf(path, sizeof path, "/tiles/clouds/%s/level0/%04d/tile_0000.png",
                          stepTag(hours).c_str(), column);
            ok &= writeFile(o.outDir + path, whitePNG(alpha, size, size));
        }
    }
    return ok;
}

std::string levelsXML(const std::vector<std::string>& levels) {
    std::string s = "        <PressureLevels>";
    for (const auto& l : levels) s += "<Level>" + l + "</Level>";
    return s + "</PressureLevels>\n";
}

std::string gribProduct(const std::string& id, const std::string& name,
                        const std::string& description, const std::vector<std::string>& levels,
                        const std::string& legend) {
    return "      <MapParameterDescriptor id=\"" + id + "\" name=\"" + name + "\" description=\"" +
           description + "\" baseURL=\"${BASE}/grib/" + id +
           "\" pattern=\"/$dtg/$pressurelevel/$filename\" legend=\"" + legend +
           "\" forecast=\"1\" preview=\"0\">\n" + levelsXML(levels) +
           "      </MapParameterDescriptor>\n";
}

std::string gribMenu() {
    const std::vector<std::string> t = {"2", "850", "500", "300"};
    const std::vector<std::string> wind = {"10", "850", "500", "300"};
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- Sample set of the stand-in map service: GFS fields (NOAA/NCEP), see the set's "
        "sources in resources/README.md. -->\n"
        "<GribMenu>\n"
        "  <Config version=\"1\"/>\n"
        "  <MapGroup name=\"Forecast\" groupType=\"1\" description=\"GFS 2.5 degree\">\n"
        "    <MapGroup name=\"Temperature and wind\" groupType=\"2\">\n";
    s += gribProduct("t", "Temperature", "Air temperature", t, "temperature");
    s += gribProduct("u", "Wind east", "Wind, eastward component", wind, "wind");
    s += gribProduct("v", "Wind north", "Wind, northward component", wind, "wind");
    s += "    </MapGroup>\n    <MapGroup name=\"Surface\" groupType=\"2\">\n";
    s += gribProduct("msl", "Pressure", "Mean sea-level pressure", {"0"}, "pressure");
    s += gribProduct("preca", "Precipitation", "Precipitation in 3 hours and its type", {"0"},
                     "precipitation");
    s += "    </MapGroup>\n    <MapGroup name=\"Clouds\" groupType=\"2\">\n";
    s += gribProduct("cloudsimc", "Clouds",
                     "Cloud simulation: cover, humidity and wind at "
                     "850, 500 and 300 hPa",
                     {"0"}, "clouds");
    s += "    </MapGroup>\n    <MapGroup name=\"Tropical storms\" groupType=\"3\">\n"
         "      <MapParameterDescriptor id=\"tc\" name=\"Tropical storms\" description=\"Storm "
         "tracks and cones\" baseURL=\"${BASE}/storms\" pattern=\"/tc.xml\" forecast=\"1\"/>\n"
         "    </MapGroup>\n  </MapGroup>\n"
         "  <MapGroup name=\"Model fields\" groupType=\"4\">\n"
         "    <MapGroup name=\"GRIB edition 1\" groupType=\"4\">\n";
    s += gribProduct("gfs_10u", "10 m wind east", "GRIB edition 1, south to north", {"10"}, "wind");
    s +=
        gribProduct("gfs_10v", "10 m wind north", "GRIB edition 1, south to north", {"10"}, "wind");
    s += "    </MapGroup>\n  </MapGroup>\n</GribMenu>\n";
    return s;
}

std::string mapMenu() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!-- Sample set of the stand-in map service: Blue Marble and city lights (NASA), "
           "cloud cover from GFS (NOAA/NCEP). -->\n"
           "<MapMenu>\n"
           "  <Config version=\"1\" backgroundBaseURL=\"${BASE}/tiles/earth\" "
           "ext=\"${BACKGROUND_EXT}\"/>\n"
           "  <MapGroup id=\"overlays\" name=\"Overlays\" groupType=\"1\" prefix=\"overlay\" "
           "description=\"Maps drawn over the globe\">\n"
           "    <MapParameterDescriptor id=\"clouds\" name=\"Cloud cover\" description=\"Total "
           "cloud cover\" transparent=\"1\" baseURL=\"${BASE}/tiles/clouds\" "
           "pattern=\"/$dtg/level$lvl/$col/tile_$row.png\" preview=\"0\" opacity=\"0.9\" "
           "legend=\"clouds\" forecast=\"1\" ngalias=\"1\" serviceType=\"0\">\n"
           "      <MapArea name=\"world\" minZoom=\"0\" maxZoom=\"6\">\n"
           "        <BoundingRect latitude1=\"90\" longitude1=\"-180\" latitude2=\"-90\" "
           "longitude2=\"180\"/>\n"
           "      </MapArea>\n"
           "    </MapParameterDescriptor>\n"
           "  </MapGroup>\n"
           "</MapMenu>\n";
}

// ---- The made-up tropical storm --------------------------------------------------------

struct TrackPoint {
    int hour;  // from the forecast start
    double lon, lat;
    double windKt;
};

std::string basinOf(double lon, double lat) {
    if (lat < 0) return "SH";
    if (lon < -140) return "CP";
    if (lon < -100 || (lon < -85 && lat < 15)) return "EP";
    if (lon < 0) return "AL";
    if (lon < 100) return "IO";
    return "WP";
}

std::string stage(double kt) { return kt >= 64 ? "HU" : kt >= 34 ? "TS" : "TD"; }
int category(double kt) {
    if (kt >= 137) return 5;
    if (kt >= 113) return 4;
    if (kt >= 96) return 3;
    if (kt >= 83) return 2;
    if (kt >= 64) return 1;
    return 0;
}

std::string timeToken(int hours) {
    return "${TIME" + std::string(hours < 0 ? "-" : "+") + std::to_string(std::abs(hours)) + "}";
}

std::string fixed(double v, int decimals = 1) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(decimals);
    s << v;
    return s.str();
}

// Two made-up storms for the cases a feed must survive. "Sample Dateline" is observed west
// of 180 degrees and forecast across it (only its forecast track crosses); its cone is the
// flanks of the forecast track, widening by 3 degrees in 72 hours, cut at 180 degrees into
// two polygons as such feeds give it. "Sample Sparse" leaves fields out: a gust and a motion
// speed, a stage and category, a forecast hour, one forecast's time, and winds.
const char* const kFixedStorms =
    R"feed(  <stormdata name="Sample Dateline" basin="WP" advdate="${TIME+0}">
    <obs_track>
      <position><lon>174.2</lon><lat>22.1</lat><stormtype>TS</stormtype><category>0</category><maxwind>45</maxwind><gust>56</gust><tcspd>10</tcspd><validtime>${TIME-24}</validtime></position>
      <position><lon>175.1</lon><lat>22.8</lat><stormtype>TS</stormtype><category>0</category><maxwind>50</maxwind><gust>62</gust><tcspd>10</tcspd><validtime>${TIME-18}</validtime></position>
      <position><lon>176.1</lon><lat>23.6</lat><stormtype>TS</stormtype><category>0</category><maxwind>55</maxwind><gust>69</gust><tcspd>11</tcspd><validtime>${TIME-12}</validtime></position>
      <position><lon>177.2</lon><lat>24.4</lat><stormtype>HU</stormtype><category>1</category><maxwind>65</maxwind><gust>81</gust><tcspd>11</tcspd><validtime>${TIME-6}</validtime></position>
    </obs_track>
    <fcst_track>
      <fcst_hour hour="0"><lon>178.4</lon><lat>25.3</lat><stormtype>HU</stormtype><category>1</category><maxwind>70</maxwind><gust>88</gust><tcspd>12</tcspd><validtime>${TIME+0}</validtime></fcst_hour>
      <fcst_hour hour="12"><lon>179.8</lon><lat>26.6</lat><stormtype>HU</stormtype><category>1</category><maxwind>75</maxwind><gust>94</gust><tcspd>12</tcspd><validtime>${TIME+12}</validtime></fcst_hour>
      <fcst_hour hour="24"><lon>-178.6</lon><lat>28.0</lat><stormtype>HU</stormtype><category>1</category><maxwind>70</maxwind><gust>88</gust><tcspd>13</tcspd><validtime>${TIME+24}</validtime></fcst_hour>
      <fcst_hour hour="36"><lon>-176.8</lon><lat>29.5</lat><stormtype>TS</stormtype><category>0</category><maxwind>60</maxwind><gust>75</gust><tcspd>13</tcspd><validtime>${TIME+36}</validtime></fcst_hour>
      <fcst_hour hour="48"><lon>-174.9</lon><lat>31.1</lat><stormtype>TS</stormtype><category>0</category><maxwind>50</maxwind><gust>62</gust><tcspd>14</tcspd><validtime>${TIME+48}</validtime></fcst_hour>
      <fcst_hour hour="60"><lon>-173.0</lon><lat>32.8</lat><stormtype>TS</stormtype><category>0</category><maxwind>40</maxwind><gust>50</gust><tcspd>15</tcspd><validtime>${TIME+60}</validtime></fcst_hour>
      <fcst_hour hour="72"><lon>-171.0</lon><lat>34.5</lat><stormtype>TD</stormtype><category>0</category><maxwind>30</maxwind><gust>38</gust><tcspd>16</tcspd><validtime>${TIME+72}</validtime></fcst_hour>
    </fcst_track>
    <cone_10>MULTIPOLYGON(((178.20 25.52,179.27 27.20,180.00 28.21,180.00 25.82,178.60 25.08,178.20 25.52)),((-180.00 28.21,-179.43 29.00,-177.96 30.88,-176.43 32.81,-174.81 34.93,-173.14 37.01,-168.86 31.99,-171.19 30.67,-173.37 29.39,-175.64 28.12,-177.77 27.00,-179.67 26.00,-180.00 25.82,-180.00 28.21)))</cone_10>
  </stormdata>
  <stormdata name="Sample Sparse" basin="SH" advdate="${TIME+0}">
    <obs_track>
      <position><lon>78.4</lon><lat>-12.9</lat><stormtype>TS</stormtype><category>0</category><maxwind>40</maxwind><gust>50</gust><tcspd>8</tcspd><validtime>${TIME-18}</validtime></position>
      <position><lon>77.6</lon><lat>-13.5</lat><stormtype>TS</stormtype><category>0</category><maxwind>50</maxwind><validtime>${TIME-12}</validtime></position>
      <position><lon>76.9</lon><lat>-14.2</lat><maxwind>60</maxwind><gust>74</gust><tcspd>9</tcspd><validtime>${TIME-6}</validtime></position>
    </obs_track>
    <fcst_track>
      <fcst_hour hour="0"><lon>76.1</lon><lat>-14.9</lat><stormtype>HU</stormtype><category>1</category><maxwind>65</maxwind><gust>81</gust><tcspd>9</tcspd><validtime>${TIME+0}</validtime></fcst_hour>
      <fcst_hour><lon>75.2</lon><lat>-15.8</lat><stormtype>HU</stormtype><category>1</category><maxwind>75</maxwind><gust>94</gust><tcspd>10</tcspd><validtime>${TIME+12}</validtime></fcst_hour>
      <fcst_hour hour="24"><lon>74.1</lon><lat>-16.9</lat><stormtype>HU</stormtype><category>2</category><maxwind>85</maxwind><gust>106</gust><tcspd>10</tcspd></fcst_hour>
      <fcst_hour hour="36"><lon>73.0</lon><lat>-18.1</lat><stormtype>HU</stormtype><category>1</category><maxwind>75</maxwind><gust>94</gust><tcspd>11</tcspd><validtime>${TIME+36}</validtime></fcst_hour>
      <fcst_hour hour="48"><lon>71.8</lon><lat>-19.4</lat><stormtype>TS</stormtype><category>0</category><validtime>${TIME+48}</validtime></fcst_hour>
      <fcst_hour hour="72"><lon>69.5</lon><lat>-22.0</lat><stormtype>TD</stormtype><category>0</category><maxwind>30</maxwind><gust>38</gust><tcspd>8</tcspd><validtime>${TIME+72}</validtime></fcst_hour>
    </fcst_track>
    <cone_10>POLYGON((76.31 -15.11,75.77 -16.37,75.06 -17.78,74.32 -19.32,73.52 -20.92,71.97 -24.19,67.03 -19.81,70.08 -17.88,71.68 -16.88,73.14 -16.02,74.63 -15.23,75.89 -14.69,76.31 -15.11))</cone_10>
  </stormdata>
)feed";

// A storm at the deepest low of the tropical oceans in the real pressure field, moved by the
// wind aloft with the usual poleward drift; its name, strength and cone are made up.
std::string stormFeed(Fields& f) {
    const GribGrid& p = f["prmsl"];
    const GribGrid& land = f["lsm"];
    const GribGrid& u500 = f["u500"];
    const GribGrid& v500 = f["v500"];
    double bestLon = -60, bestLat = 15, best = 1e9;
    for (int j = 0; j < p.nj; ++j) {
        const double lat = p.latitude(j);
        if (std::abs(lat) < 8 || std::abs(lat) > 28) continue;
        for (int i = 0; i < p.ni; ++i) {
            double lon = p.longitude(i);
            if (lon > 180) lon -= 360;
            const float v = p.values[size_t(j) * p.ni + i];
            if (land.sample(lon, lat) < 0.2 && v < best) best = v, bestLon = lon, bestLat = lat;
        }
    }
    const double pole = bestLat >= 0 ? 1 : -1;
    auto move = [&](TrackPoint q, int hours) {
        // Steered by the 500 hPa wind around it (the mean over a box of 16 degrees, in which
        // the storm's own circulation cancels), plus 1.5 m/s towards the pole and 1 m/s
        // westward (the beta drift).
        double lon = q.lon, lat = q.lat, u = 0, v = 0;
        int n = 0;
        for (double dy = -8; dy <= 8; dy += 2) {
            for (double dx = -8; dx <= 8; dx += 2, ++n) {
                u += u500.sample(lon + dx, lat + dy);
                v += v500.sample(lon + dx, lat + dy);
            }
        }
        u = u / n - 1.0;
        v = v / n + 1.5 * pole;
        const double s = hours * 3600.0;
        const double c = std::cos(lat * M_PI / 180.0);
        q.lon = lon + u * s / (111320.0 * c);
        q.lat = lat + v * s / 111320.0;
        q.hour += hours;
        return q;
    };
    const double obsWind[] = {35, 45, 55, 65, 70};
    const double fcstWind[] = {70, 80, 85, 75, 60, 45, 30};
    std::vector<TrackPoint> obs, fcst;
    TrackPoint q{0, bestLon, bestLat, 0};
    for (int k = 4; k >= 0; --k) {
        q.windKt = obsWind[k];
        obs.insert(obs.begin(), q);
        q = move(q, -6);
    }
    q = obs.back();
    for (int k = 0; k < 7; ++k) {
        q.windKt = fcstWind[k];
        fcst.push_back(q);
        q = move(q, 12);
    }

    auto sample = [&](const char* element, const TrackPoint& t, const TrackPoint* next,
                      bool forecast) {
        const double speedKt = next ? std::hypot((next->lon - t.lon) * std::cos(t.lat * M_PI / 180),
                                                 next->lat - t.lat) *
                                          60.0 / std::abs(next->hour - t.hour)
                                    : 8.0;
        std::string s = "      <" + std::string(element);
        if (forecast) s += " hour=\"" + std::to_string(t.hour) + "\"";
        s += "><lon>" + fixed(t.lon) + "</lon><lat>" + fixed(t.lat) + "</lat><stormtype>" +
             stage(t.windKt) + "</stormtype><category>" + std::to_string(category(t.windKt)) +
             "</category><maxwind>" + fixed(t.windKt, 0) + "</maxwind><gust>" +
             fixed(t.windKt * 1.25, 0) + "</gust><tcspd>" + fixed(speedKt, 0) +
             "</tcspd><validtime>" + timeToken(t.hour) + "</validtime></" + element + ">\n";
        return s;
    };

    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- MADE UP: no storms of these names existed. \"Sample\" sits at the deepest "
        "tropical low of the real GFS field and moves with its steering flow; its strength, "
        "track and cone are invented for the sample set. \"Sample Dateline\" and \"Sample "
        "Sparse\" are invented whole: a forecast that crosses 180 degrees with its cone split "
        "there, and samples that leave fields out. -->\n"
        "<tropicalstorms>\n"
        "  <stormdata name=\"Sample\" basin=\"" +
        basinOf(bestLon, bestLat) + "\" advdate=\"" + timeToken(0) + "\">\n    <obs_track>\n";
    for (size_t i = 0; i < obs.size(); ++i)
        s += sample("position", obs[i], i + 1 < obs.size() ? &obs[i + 1] : nullptr, false);
    s += "    </obs_track>\n    <fcst_track>\n";
    for (size_t i = 0; i < fcst.size(); ++i)
        s += sample("fcst_hour", fcst[i], i + 1 < fcst.size() ? &fcst[i + 1] : nullptr, true);
    s += "    </fcst_track>\n    <cone_10>POLYGON((";
    // The cone: both flanks of the forecast track, widening by about 3 degrees in 72 hours.
    std::vector<std::pair<double, double>> left, right;
    for (size_t i = 0; i < fcst.size(); ++i) {
        const auto& a = fcst[std::min(i, fcst.size() - 2)];
        const auto& b = fcst[std::min(i + 1, fcst.size() - 1)];
        double dx = b.lon - a.lon, dy = b.lat - a.lat;
        const double n = std::max(1e-6, std::hypot(dx, dy));
        dx /= n, dy /= n;
        const double r = 0.3 + 3.0 * fcst[i].hour / 72.0;
        left.emplace_back(fcst[i].lon - dy * r, fcst[i].lat + dx * r);
        right.emplace_back(fcst[i].lon + dy * r, fcst[i].lat - dx * r);
    }
    std::vector<std::pair<double, double>> ring(left.begin(), left.end());
    ring.insert(ring.end(), right.rbegin(), right.rend());
    ring.push_back(ring.front());
    for (size_t i = 0; i < ring.size(); ++i)
        s += (i ? "," : "") + fixed(ring[i].first, 2) + " " + fixed(ring[i].second, 2);
    s += "))</cone_10>\n  </stormdata>\n";
    s += kFixedStorms;
    s += "</tropicalstorms>\n";
    return s;
}

int usage() {
    std::fprintf(stderr,
                 "usage: makesample --grib DIR --out DIR [--steps N] [--step-hours H] "
                 "[--width W]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // image plugins
    Options o;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const std::string value = args[i + 1].toStdString();
        if (args[i] == "--grib")
            o.gribDir = value;
        else if (args[i] == "--out")
            o.outDir = value;
        else if (args[i] == "--steps")
            o.steps = std::stoi(value);
        else if (args[i] == "--step-hours")
            o.stepHours = std::stoi(value);
        else if (args[i] == "--width")
            o.width = std::stoi(value);
        else
            return usage();
    }
    // Power-of-two rasters: the weather-layer engine takes no other sizes.
    const bool powerOfTwo = o.width >= 16 && (o.width & (o.width - 1)) == 0;
    if (o.gribDir.empty() || o.outDir.empty() || o.steps < 1 || o.stepHours < 1 || !powerOfTwo)
        return usage();

    Fields fields(o.gribDir);
    const SteeringFlow flow(fields["u500"], 0.5);
    bool ok = true;
    for (int step = 0; step < o.steps; ++step) ok &= writeStep(o, fields, flow, step);
    {
        // The height of the ground, for the stand-in's feed (its rule of precipitation types).
        const Raster ground = advected(fields["orog"], flow, 0, o.width, o.width / 2);
        std::vector<uint8_t> bytes(ground.values.size());
        std::transform(ground.values.begin(), ground.values.end(), bytes.begin(), groundByte);
        ok &= writeFile(o.outDir + "/" + kGroundHeightFile, greyPNG(bytes, o.width, o.width / 2));
    }
    ok &= writeText(o.outDir + "/catalogue/getParameters.xml", mapMenu());
    ok &= writeText(o.outDir + "/catalogue/getGribParameters.xml", gribMenu());
    ok &= writeText(o.outDir + "/storms/tc.xml", stormFeed(fields));
    return ok ? 0 : 1;
}
