// Makes the three border files of the globe from Natural Earth shapefiles (as Debian's
// libmagics++-data ships them under /usr/share/magics):
//   border_inside.psg   country borders on land (admin-0 boundary lines),
//   border_outside.psg  coast lines (the outlines of the land polygons, without the cuts the
//                       data set makes along the date line and the south pole),
//   border_admin1.psg   first-level administrative lines (states, provinces).
// Level k of a file matches world-map tile level k: 2^(k+1) x 2^k cells of 180 / 2^k degrees.
// Every level is simplified to two pixels of a 512-pixel tile (state lines to four) and cut
// into its cells. Country borders and coasts come from the 110 m data set at level 0 and the
// 50 m one above; state lines from the 10 m one, appearing level by level following the data
// set's min_zoom. The three cells of a tile together stay below 65,536 vertices (the level is
// simplified further if not). Each level's tag holds its tolerance in micro-degrees.
//
//   makeborders --magics DIR --out DIR [--levels 7]
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/makeborders/PSGWriter.h"

namespace {

struct Point {
    double x, y;  // longitude, latitude in degrees
};
using Line = std::vector<Point>;

struct Feature {
    Line line;
    double minZoom = 0;  // state lines: the web-map zoom from which the data set shows them
    bool closed = false;
};

// Reads every part of every shape; polygon parts are closed rings.
std::vector<Feature> readShapes(const std::string& path, const char* zoomField) {
    std::vector<Feature> out;
    SHPHandle shp = SHPOpen(path.c_str(), "rb");
    if (!shp) {
        std::fprintf(stderr, "makeborders: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    DBFHandle dbf = zoomField ? DBFOpen(path.c_str(), "rb") : nullptr;
    const int zoomIndex = dbf ? DBFGetFieldIndex(dbf, zoomField) : -1;
    int count = 0, type = 0;
    SHPGetInfo(shp, &count, &type, nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
        SHPObject* o = SHPReadObject(shp, i);
        if (!o) continue;
        const double zoom = zoomIndex >= 0 ? DBFReadDoubleAttribute(dbf, i, zoomIndex) : 0.0;
        for (int part = 0; part < o->nParts; ++part) {
            const int begin = o->panPartStart[part];
            const int end = part + 1 < o->nParts ? o->panPartStart[part + 1] : o->nVertices;
            Feature f;
            f.minZoom = zoom;
            f.closed = o->nSHPType == SHPT_POLYGON;
            for (int v = begin; v < end; ++v) f.line.push_back({o->padfX[v], o->padfY[v]});
            if (f.line.size() >= 2) out.push_back(std::move(f));
        }
        SHPDestroyObject(o);
    }
    if (dbf) DBFClose(dbf);
    SHPClose(shp);
    return out;
}

double segmentDistance(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Douglas-Peucker: keeps the points that lie farther than `tolerance` from the simplified line.
Line simplify(const Line& line, double tolerance) {
    if (line.size() < 3) return line;
    std::vector<char> keep(line.size(), 0);
    keep.front() = keep.back() = 1;
    std::vector<std::pair<size_t, size_t>> stack = {{0, line.size() - 1}};
    while (!stack.empty()) {
        const auto [first, last] = stack.back();
        stack.pop_back();
        double worst = -1;
        size_t at = first;
        for (size_t i = first + 1; i < last; ++i) {
            const double d = segmentDistance(line[i], line[first], line[last]);
            if (d > worst) worst = d, at = i;
        }
        if (at != first && worst > tolerance) {
            keep[at] = 1;
            stack.push_back({first, at});
            stack.push_back({at, last});
        }
    }
    Line out;
    for (size_t i = 0; i < line.size(); ++i)
        if (keep[i]) out.push_back(line[i]);
    return out;
}

// The coast lines of a land ring: the rings are cut along the date line and close along the
// south pole, and those edges are not coast. Runs after simplification, which may straighten
// a cut that wandered off the date line into one along it.
std::vector<Line> coastPieces(const Line& ring) {
    auto artificial = [](Point a, Point b) {
        const bool dateLine =
            std::fabs(a.x) > 179.999 && std::fabs(b.x) > 179.999 && std::fabs(a.x - b.x) < 1e-3;
        const bool pole = a.y < -89.9 && b.y < -89.9;
        return dateLine || pole;
    };
    std::vector<Line> out;
    Line current;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const Point a = ring[i], b = ring[i + 1];
        if (artificial(a, b)) {
            if (current.size() >= 2) out.push_back(current);
            current.clear();
            continue;
        }
        if (current.empty()) current.push_back(a);
        current.push_back(b);
    }
    if (current.size() >= 2) out.push_back(current);
    return out;
}

double extent(const Line& line) {
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (Point p : line) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return std::max(x1 - x0, y1 - y0);
}

// The segments of one level, cell by cell, with shared vertices stored once.
class LevelBuilder {
public:
    explicit LevelBuilder(int level)
        : columns_(2 << level),
          rows_(1 << level),
          cellSize_(180.0 / double(1 << level)),
          cells_(size_t(columns_) * size_t(rows_)) {}

    // Cuts the line at every cell edge and, so that the lines follow the curved land mesh on
    // the globe, into pieces of at most 1/32 of a cell.
    void addLine(const Line& line) {
        for (size_t i = 0; i + 1 < line.size(); ++i) addSegment(line[i], line[i + 1]);
    }

    psgwrite::PSGWriterLevel finish(uint32_t tag) {
        psgwrite::PSGWriterLevel out;
        out.tag = tag;
        out.width = uint32_t(columns_);
        out.height = uint32_t(rows_);
        out.cells.resize(cells_.size());
        for (size_t c = 0; c < cells_.size(); ++c) {
            out.cells[c].vertices = std::move(cells_[c].vertices);
            out.cells[c].indices = std::move(cells_[c].indices);
        }
        return out;
    }

    size_t vertexCount(size_t cell) const { return cells_[cell].vertices.size() / 2; }

private:
    struct Cell {
        std::vector<float> vertices;
        std::vector<uint16_t> indices;
        std::unordered_map<uint64_t, uint32_t> lookup;
        bool overflow = false;
    };

    void addSegment(Point a, Point b) {
        // Parameters where the segment crosses cell edges.
        std::vector<double> ts = {0.0, 1.0};
        auto crossings = [&](double p0, double p1, double origin) {
            const double lo = std::min(p0, p1), hi = std::max(p0, p1);
            for (double e = std::ceil((lo - origin) / cellSize_); origin + e * cellSize_ < hi;
                 e += 1.0) {
                const double edge = origin + e * cellSize_;
                if (edge > lo) ts.push_back((edge - p0) / (p1 - p0));
            }
        };
        crossings(a.x, b.x, -180.0);
        crossings(a.y, b.y, -90.0);
        std::sort(ts.begin(), ts.end());
        auto at = [&](double t) { return Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; };
        // A chord of length L sags L^2 R / 8 below the sphere: a quarter pixel at twice the
        // level's own magnification (R = 512 / cellSize pixels per radian).
        const double maxLength = std::sqrt(0.2238 * cellSize_);
        for (size_t i = 0; i + 1 < ts.size(); ++i) {
            if (ts[i + 1] <= ts[i]) continue;
            const Point p = at(ts[i]), q = at(ts[i + 1]);
            const Point mid = at(0.5 * (ts[i] + ts[i + 1]));
            const int column =
                std::clamp(int(std::floor((mid.x + 180.0) / cellSize_)), 0, columns_ - 1);
            const int row = std::clamp(int(std::floor((90.0 - mid.y) / cellSize_)), 0, rows_ - 1);
            Cell& cell = cells_[size_t(row) * size_t(columns_) + size_t(column)];
            const double length = std::hypot(q.x - p.x, q.y - p.y);
            const int pieces = std::max(1, int(std::ceil(length / maxLength)));
            uint32_t previous = vertex(cell, p);
            for (int k = 1; k <= pieces; ++k) {
                const double s = double(k) / pieces;
                const uint32_t next = vertex(
                    cell, k == pieces ? q : Point{p.x + (q.x - p.x) * s, p.y + (q.y - p.y) * s});
                if (next != previous && next <= 0xffff && previous <= 0xffff) {
                    cell.indices.push_back(uint16_t(previous));
                    cell.indices.push_back(uint16_t(next));
                }
                previous = next;
            }
        }
    }

    uint32_t vertex(Cell& cell, Point p) {
        const float lon = float(p.x * M_PI / 180.0), lat = float(p.y * M_PI / 180.0);
        uint32_t bx, by;
        std::memcpy(&bx, &lon, 4);
        std::memcpy(&by, &lat, 4);
        const uint64_t key = uint64_t(bx) << 32 | by;
        const auto found = cell.lookup.find(key);
        if (found != cell.lookup.end()) return found->second;
        const uint32_t index = uint32_t(cell.vertices.size() / 2);
        cell.lookup.emplace(key, index);
        cell.vertices.push_back(lon);
        cell.vertices.push_back(lat);
        return index;
    }

    int columns_, rows_;
    double cellSize_;
    std::vector<Cell> cells_;
};

struct Sources {
    std::vector<Feature> inside[3], outside[3];  // 110 m, 50 m, 10 m
    std::vector<Feature> admin1;                 // 10 m
};

// The country borders and coast lines of level 0 come from the 110 m data set, the others from
// the 50 m one: the 10 m coast alone would take more than ten times the room.
int scaleFor(int level) { return level == 0 ? 0 : 1; }

struct LevelResult {
    psgwrite::PSGWriterLevel files[3];
    size_t vertices[3] = {0, 0, 0};
    size_t largestTile = 0;
};

// `pixel`: one pixel of the level's 512-pixel tiles in degrees; lines are simplified to `scale`
// pixels, state lines to twice that.
LevelResult buildLevel(const Sources& s, int level, double pixel, double scale) {
    const double tolerance = scale * pixel;
    const uint32_t tag = uint32_t(std::lround(tolerance * 1e6));  // micro-degrees
    LevelResult result;
    LevelBuilder builders[3] = {LevelBuilder(level), LevelBuilder(level), LevelBuilder(level)};
    auto add = [&](LevelBuilder& b, const std::vector<Feature>& features, bool states) {
        const double t = states ? 2.0 * tolerance : tolerance;
        for (const Feature& f : features) {
            // State lines appear two web-map zooms before the data set shows them (a
            // 512-pixel tile at level k is about zoom k + 2): the big countries' at once, the
            // small ones' when zoomed in.
            if (states && f.minZoom > level + 4) continue;
            if (!f.closed) {
                b.addLine(simplify(f.line, t));
                continue;
            }
            if (extent(f.line) < 2 * t) continue;  // islands below two pixels
            for (const Line& piece : coastPieces(simplify(f.line, t))) b.addLine(piece);
        }
    };
    add(builders[0], s.inside[scaleFor(level)], false);
    add(builders[1], s.outside[scaleFor(level)], false);
    add(builders[2], s.admin1, true);
    const size_t cells = (size_t(2) << level) << level;
    for (size_t c = 0; c < cells; ++c) {
        size_t sum = 0;
        for (int f = 0; f < 3; ++f) {
            sum += builders[f].vertexCount(c);
            result.vertices[f] += builders[f].vertexCount(c);
        }
        result.largestTile = std::max(result.largestTile, sum);
    }
    for (int f = 0; f < 3; ++f) result.files[f] = builders[f].finish(tag);
    return result;
}

int usage() {
    std::fprintf(stderr, "usage: makeborders --magics DIR --out DIR [--levels N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string magics, out;
    int numLevels = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--magics")
            magics = argv[i + 1];
        else if (arg == "--out")
            out = argv[i + 1];
        else if (arg == "--levels")
            numLevels = std::atoi(argv[i + 1]);
        else
            return usage();
    }
    if (magics.empty() || out.empty() || numLevels < 1 || numLevels > 9) return usage();

    Sources s;
    const char* scales[3] = {"110m", "50m", "10m"};
    for (int k = 0; k < 3; ++k) {
        const std::string dir = magics + "/" + scales[k] + "/ne_" + scales[k];
        s.inside[k] = readShapes(dir + "_admin_0_boundary_lines_land.shp", nullptr);
        s.outside[k] = readShapes(dir + "_land.shp", nullptr);
    }
    s.admin1 = readShapes(magics + "/10m/ne_10m_admin_1_states_provinces_lines.shp", "min_zoom");

    std::vector<psgwrite::PSGWriterLevel> files[3];
    for (int level = 0; level < numLevels; ++level) {
        // Two pixels of a 512-pixel tile; more if a tile would not fit 16-bit indices.
        const double pixel = 180.0 / double(1 << level) / 512.0;
        double scale = 2.0;
        LevelResult r = buildLevel(s, level, pixel, scale);
        while (r.largestTile > 65535) {
            scale *= 1.5;
            r = buildLevel(s, level, pixel, scale);
        }
        std::printf("level %d: tolerance %.1f px, vertices %zu / %zu / %zu, largest tile %zu\n",
                    level, scale, r.vertices[0], r.vertices[1], r.vertices[2], r.largestTile);
        for (int f = 0; f < 3; ++f) files[f].push_back(std::move(r.files[f]));
    }
    const char* names[3] = {"border_inside", "border_outside", "border_admin1"};
    for (int f = 0; f < 3; ++f) {
        const std::vector<uint8_t> bytes = psgwrite::PSGWrite(files[f]);
        const std::string path = out + "/" + names[f] + ".psg";
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!file) {
            std::fprintf(stderr, "makeborders: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    }
    return 0;
}
