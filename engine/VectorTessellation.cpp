#include "engine/VectorTessellation.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#define VOID void
#define ANSI_DECLARATORS
#include <triangle.h>
#undef VOID

// The triangulation library ends the process on an internal error, and on some rings that
// overlap themselves it follows a segment from crossing to crossing, one recursion each,
// without end. It calls the functions below through the dynamic linker, so ours take their
// place: while a call of ours runs, an error, or a recursion deeper than kMaxStack bytes of
// stack, returns to it instead, and every block the library allocated in the call is freed;
// the shape then draws nothing.
namespace {

struct TriangleCall {
    std::jmp_buf escape;
    std::vector<void*> blocks;  // allocated by the library and not yet freed
    const char* stackTop = nullptr;
};
thread_local TriangleCall* triangleCall = nullptr;
constexpr std::ptrdiff_t kMaxStack = 1 << 20;

// Returns the library's enumeration of where a point lies from a triangle.
using FindDirection = int (*)(struct mesh*, struct behavior*, struct otri*, vertex);

}  // namespace

extern "C" void triexit(int status) {
    if (triangleCall) std::longjmp(triangleCall->escape, 1);
    std::exit(status);
}

// The library's first step of every recursion along a segment.
extern "C" int finddirection(struct mesh* m, struct behavior* b, struct otri* searchtri,
                             vertex searchpoint) {
    static const auto next = reinterpret_cast<FindDirection>(dlsym(RTLD_NEXT, "finddirection"));
    const auto* here = static_cast<const char*>(__builtin_frame_address(0));
    if (!next || (triangleCall && triangleCall->stackTop - here > kMaxStack)) triexit(1);
    return next(m, b, searchtri, searchpoint);
}

extern "C" void* trimalloc(int size) {
    void* block = std::malloc(size_t(std::max(size, 1)));
    if (!block) triexit(1);
    if (triangleCall) triangleCall->blocks.push_back(block);
    return block;
}

extern "C" void trifree(void* block) {
    if (triangleCall) {
        auto& blocks = triangleCall->blocks;
        const auto it = std::find(blocks.rbegin(), blocks.rend(), block);
        if (it != blocks.rend()) blocks.erase(std::next(it).base());
    }
    std::free(block);
}

namespace {

struct Vec2 {
    float x, y;
};

Vec2 normalised(float x, float y, Vec2 fallback) {
    const float length = std::sqrt(x * x + y * y);
    if (!(length > 0.0f) || !std::isfinite(length)) return fallback;
    return {x / length, y / length};
}

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

uint8_t saturateByte(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return uint8_t(value);
}

// One piece of a line: the cubic Bezier curve from point i to point i+1 with the two inner
// control values of every quantity.
struct Piece {
    float x[4], y[4], scale[4];
    uint8_t color[4][4];  // [control value][channel]

    static float bezier(const float q[4], float t) {
        const float s = 1.0f - t;
        return s * s * s * q[0] + 3.0f * t * s * s * q[1] + 3.0f * t * t * s * q[2] +
               t * t * t * q[3];
    }
    Vec2 position(float t) const { return {bezier(x, t), bezier(y, t)}; }
    // The length of the control polygon, which the curve does not exceed.
    float controlLength() const {
        return std::hypot(x[1] - x[0], y[1] - y[0]) + std::hypot(x[2] - x[1], y[2] - y[1]) +
               std::hypot(x[3] - x[2], y[3] - y[2]);
    }
    // The direction of the curve at t; along the chord where the curve stands still there.
    Vec2 tangent(float t) const {
        const Vec2 a = position(t), b = position(t + 0.001f);
        const Vec2 chord = normalised(x[3] - x[0], y[3] - y[0], Vec2{1.0f, 0.0f});
        return normalised(b.x - a.x, b.y - a.y, chord);
    }
};

// The piece from point i to point i+1; indices outside the points clamp to the ends.
Piece makePiece(const std::vector<VectorPointRecord>& p, size_t i) {
    const size_t n = p.size();
    const VectorPointRecord& a = p[i == 0 ? 0 : i - 1];
    const VectorPointRecord& b = p[i];
    const VectorPointRecord& c = p[std::min(i + 1, n - 1)];
    const VectorPointRecord& d = p[std::min(i + 2, n - 1)];
    const float k = 0.166666f;
    Piece piece;
    auto fill = [&](float out[4], float qa, float qb, float qc, float qd) {
        out[0] = qb;
        out[1] = qb + (qc - qa) * k;
        out[2] = qc - (qd - qb) * k;
        out[3] = qc;
    };
    fill(piece.x, a.longitude, b.longitude, c.longitude, d.longitude);
    fill(piece.y, a.latitude, b.latitude, c.latitude, d.latitude);
    fill(piece.scale, a.scale, b.scale, c.scale, d.scale);
    for (int ch = 0; ch < 4; ++ch) {
        float q[4];
        fill(q, a.color[ch], b.color[ch], c.color[ch], d.color[ch]);
        for (int j = 0; j < 4; ++j)  // truncated and clamped back to bytes
            piece.color[j][ch] = uint8_t(std::clamp(int(q[j]), 0, 255));
    }
    return piece;
}

// Appends vertex pairs to a line in the scratch area.
struct LineBuilder {
    VectorVertex* out;
    int32_t count = 0;

    void pair(const Piece& piece, float t, float v, float capShift) {
        if (count + 2 > VectorScratchVertices) return;
        const Vec2 p = piece.position(t);
        const Vec2 d = piece.tangent(t);
        const float scale = Piece::bezier(piece.scale, t);
        uint8_t color[4];
        for (int ch = 0; ch < 4; ++ch) {
            float q[4];
            for (int j = 0; j < 4; ++j) q[j] = float(piece.color[j][ch]) / 255.0f;
            color[ch] = saturateByte(Piece::bezier(q, t) * 255.0f);
        }
        const float sides[2][3] = {{-d.y, d.x, -1.0f}, {d.y, -d.x, 1.0f}};
        for (const auto& side : sides) {
            VectorVertex& o = out[count++];
            o.x = p.x;
            o.y = p.y;
            o.dx = side[0] + capShift * d.x;
            o.dy = side[1] + capShift * d.y;
            o.u = side[2];
            o.v = v;
            o.scale = scale;
            std::memcpy(o.color, color, 4);
        }
    }
};

bool finitePoint(const VectorPointRecord& p) {
    return std::isfinite(p.longitude) && std::isfinite(p.latitude) && std::isfinite(p.scale);
}

// The points of a line without repeats: the tangent between two equal points has no direction.
std::vector<VectorPointRecord> linePoints(const std::vector<VectorPointRecord>& points,
                                          size_t limit) {
    std::vector<VectorPointRecord> out;
    out.reserve(std::min(points.size(), limit));
    for (const VectorPointRecord& p : points) {
        if (out.size() == limit) break;
        if (!finitePoint(p)) continue;
        if (!out.empty() && out.back().longitude == p.longitude &&
            out.back().latitude == p.latitude)
            continue;
        out.push_back(p);
    }
    return out;
}

int32_t tessellateMarkers(VectorRecord* r) {
    r->vertices.clear();
    r->indices.clear();
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const VectorPointRecord& p : r->points) {
        if (r->vertices.size() / 4 == size_t(VectorMaxMarkers)) break;
        if (!finitePoint(p)) continue;
        const uint16_t k = uint16_t(r->vertices.size());
        for (const auto& c : corners) {
            VectorVertex v{p.longitude, p.latitude, c[0], c[1], c[0], c[1], p.scale, {}};
            std::memcpy(v.color, p.color, 4);
            r->vertices.push_back(v);
        }
        const uint16_t tri[6] = {
            k, uint16_t(k + 1), uint16_t(k + 2), uint16_t(k + 1), uint16_t(k + 3), uint16_t(k + 2)};
        r->indices.insert(r->indices.end(), tri, tri + 6);
    }
    return r->vertices.empty() ? 0 : 1;
}

int32_t tessellateLine(VectorRecord* r, VectorVertex* scratch) {
    const bool curve = r->type == VectorTypeCurve;
    const std::vector<VectorPointRecord> points =
        linePoints(r->points, curve ? r->points.size() : size_t(VectorMaxLinePoints));
    if (points.size() < 2) return 0;
    const size_t numPieces = points.size() - 1;
    LineBuilder line{scratch};

    Piece piece = makePiece(points, 0);
    line.pair(piece, 0.0f, 1.0f, -1.0f);  // start cap
    Piece last = piece;
    float lastT = 0.0f;
    if (!curve) {
        for (size_t i = 0; i < numPieces; ++i) {
            last = makePiece(points, i);
            line.pair(last, 0.0f, 0.0f, 0.0f);
        }
        line.pair(last, 1.0f, 0.0f, 0.0f);
        lastT = 1.0f;
    } else {
        for (size_t i = 0; i < numPieces && line.count < 9997; ++i) {
            piece = makePiece(points, i);
            const bool lastPiece = i + 1 == numPieces;
            const bool isShort = !(piece.controlLength() >= VectorCurveShortPiece);
            float t = 0.0f;
            while (line.count <= 9994) {
                if (t > 0.999f) {
                    // The next piece starts at this point.
                    if (lastPiece) {
                        line.pair(piece, t, 0.0f, 0.0f);
                        last = piece, lastT = t;
                    }
                    break;
                }
                // The longest step over which the curve is nearly straight, down to the
                // smallest step.
                float s = 1.0f - t;
                while (!isShort && s > VectorCurveMinStep) {
                    const Vec2 d0 = piece.tangent(t), d1 = piece.tangent(t + s);
                    const Vec2 a = piece.position(t), b = piece.position(t + s);
                    const Vec2 chord = normalised(b.x - a.x, b.y - a.y, Vec2{0.0f, 0.0f});
                    if (dot(d0, d1) >= 0.999f && dot(chord, d0) >= 0.999f &&
                        dot(chord, d1) >= 0.999f)
                        break;
                    s = std::max(s * 0.5f, VectorCurveMinStep);
                }
                line.pair(piece, t, 0.0f, 0.0f);
                last = piece, lastT = t;
                t += s;
            }
        }
    }
    line.pair(last, lastT, 1.0f, 1.0f);  // end cap where the line ends
    r->vertices.assign(scratch, scratch + line.count);
    r->indices.clear();
    return line.count > 0 ? 1 : 0;
}

// Output points that the library added where segments cross take the attributes of the
// nearest input point; `order` holds the input indices sorted by longitude.
size_t nearestInput(const std::vector<VectorPointRecord>& p, const std::vector<uint32_t>& order,
                    double x, double y) {
    auto dx = [&](uint32_t i) { return double(p[i].longitude) - x; };
    size_t hi =
        size_t(std::lower_bound(order.begin(), order.end(), x,
                                [&](uint32_t i, double v) { return double(p[i].longitude) < v; }) -
               order.begin());
    size_t lo = hi;
    double best = INFINITY;
    size_t bestIndex = order.empty() ? 0 : order[std::min(hi, order.size() - 1)];
    auto consider = [&](uint32_t i) {
        const double ex = dx(i), ey = double(p[i].latitude) - y;
        const double d = ex * ex + ey * ey;
        if (d < best) best = d, bestIndex = i;
    };
    // Walk outward from x while the longitude gap alone could still beat the best distance.
    while (lo > 0 || hi < order.size()) {
        bool progressed = false;
        if (hi < order.size() && dx(order[hi]) * dx(order[hi]) < best) {
            consider(order[hi++]);
            progressed = true;
        }
        if (lo > 0 && dx(order[lo - 1]) * dx(order[lo - 1]) < best) {
            consider(order[--lo]);
            progressed = true;
        }
        if (!progressed) break;
    }
    return bestIndex;
}

// The library needs three points that span an area: with fewer than two different points it
// recurses without end, and with all points on one line it has no triangle to give.
bool spansAnArea(const std::vector<double>& xy) {
    const size_t n = xy.size() / 2;
    size_t second = 1;
    while (second < n && xy[2 * second] == xy[0] && xy[2 * second + 1] == xy[1]) ++second;
    if (second >= n) return false;
    const double ax = xy[2 * second] - xy[0], ay = xy[2 * second + 1] - xy[1];
    for (size_t k = second + 1; k < n; ++k)
        if (ax * (xy[2 * k + 1] - xy[1]) - ay * (xy[2 * k] - xy[0]) != 0.0) return true;
    return false;
}

void freeOutput(triangulateio& out, const triangulateio& in) {
    void* lists[] = {out.pointlist,
                     out.pointattributelist,
                     out.pointmarkerlist,
                     out.trianglelist,
                     out.triangleattributelist,
                     out.neighborlist,
                     out.segmentlist,
                     out.segmentmarkerlist,
                     out.edgelist,
                     out.edgemarkerlist,
                     out.normlist};
    const void* inputs[] = {in.pointlist,   in.pointattributelist, in.pointmarkerlist,
                            in.segmentlist, in.segmentmarkerlist,  in.holelist,
                            in.regionlist};
    for (void* list : lists) {
        if (!list || std::find(std::begin(inputs), std::end(inputs), list) != std::end(inputs))
            continue;
        trifree(list);
    }
}

// ---- rings that touch or cross themselves ---------------------------------------------------

struct GridPoint {
    int64_t x, y;
};

// Twice the signed area of (a, b, c): exact on the grid (coordinates below 2^31).
__int128 orient(GridPoint a, GridPoint b, GridPoint c) {
    return __int128(b.x - a.x) * (c.y - a.y) - __int128(b.y - a.y) * (c.x - a.x);
}

// Where p lies along a to b, for ordering points on one segment.
__int128 along(GridPoint a, GridPoint b, GridPoint p) {
    return __int128(b.x - a.x) * (p.x - a.x) + __int128(b.y - a.y) * (p.y - a.y);
}

int64_t roundedQuotient(__int128 q, __int128 d) {
    if (d < 0) q = -q, d = -d;
    return int64_t(q >= 0 ? (q + d / 2) / d : -((-q + d / 2) / d));
}

// Splits a ring's segments where a point lies on one and where two cross (the crossing goes
// onto the grid as a new point), so that the library gets segments that meet only at their
// ends: it handles crossings itself, but on some it loops without end. Gives up (the shape is
// not drawn) when the work exceeds a budget or the grid cannot hold the crossings apart.
class RingSplitter {
public:
    using Edge = std::pair<uint32_t, uint32_t>;

    RingSplitter(std::vector<GridPoint>& points, std::vector<Edge>& edges)
        : points_(points), edges_(edges) {}

    bool run() {
        if (!splitAtPoints(false) || !splitAtCrossings(false)) return false;
        // Crossings moved onto the grid may touch or cross again: then the ring is refused.
        return splitAtPoints(true) && splitAtCrossings(true);
    }

private:
    static constexpr int64_t kBudget = 40'000'000;  // pairs looked at

    bool spend() { return ++work_ <= kBudget; }

    // Ends ordered and repeats dropped.
    void normalise() {
        for (Edge& e : edges_)
            if (e.first > e.second) std::swap(e.first, e.second);
        std::sort(edges_.begin(), edges_.end());
        edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());
    }

    // Replaces every edge by its pieces between the points listed for it.
    void split(std::vector<std::vector<uint32_t>>& on) {
        std::vector<Edge> pieces;
        for (size_t e = 0; e < edges_.size(); ++e) {
            const GridPoint a = points_[edges_[e].first], b = points_[edges_[e].second];
            std::vector<uint32_t>& inner = on[e];
            std::sort(inner.begin(), inner.end(), [&](uint32_t u, uint32_t v) {
                return along(a, b, points_[u]) < along(a, b, points_[v]);
            });
            uint32_t from = edges_[e].first;
            for (uint32_t v : inner) {
                if (v != from) pieces.push_back({from, v});
                from = v;
            }
            if (edges_[e].second != from) pieces.push_back({from, edges_[e].second});
        }
        edges_.swap(pieces);
        normalise();
    }

    // Points lying inside a segment split it (this also takes apart segments that overlap).
    bool splitAtPoints(bool verifyOnly) {
        normalise();
        std::vector<uint32_t> byX(points_.size());
        for (uint32_t i = 0; i < byX.size(); ++i) byX[i] = i;
        std::sort(byX.begin(), byX.end(),
                  [&](uint32_t u, uint32_t v) { return points_[u].x < points_[v].x; });
        std::vector<std::vector<uint32_t>> on(edges_.size());
        bool found = false;
        for (size_t e = 0; e < edges_.size(); ++e) {
            const GridPoint a = points_[edges_[e].first], b = points_[edges_[e].second];
            const int64_t x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
            const int64_t y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
            auto it = std::lower_bound(byX.begin(), byX.end(), x0,
                                       [&](uint32_t u, int64_t x) { return points_[u].x < x; });
            for (; it != byX.end() && points_[*it].x <= x1; ++it) {
                if (!spend()) return false;
                const uint32_t v = *it;
                const GridPoint q = points_[v];
                if (v == edges_[e].first || v == edges_[e].second || q.y < y0 || q.y > y1) continue;
                if (orient(a, b, q) != 0) continue;
                if (verifyOnly) return false;
                on[e].push_back(v);
                found = true;
            }
        }
        if (found) split(on);
        return true;
    }

    // Segments that cross get the crossing, on the grid, as a new point of both.
    bool splitAtCrossings(bool verifyOnly) {
        normalise();
        std::vector<uint32_t> order(edges_.size());
        for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        auto minX = [&](uint32_t e) {
            return std::min(points_[edges_[e].first].x, points_[edges_[e].second].x);
        };
        auto maxX = [&](uint32_t e) {
            return std::max(points_[edges_[e].first].x, points_[edges_[e].second].x);
        };
        std::sort(order.begin(), order.end(),
                  [&](uint32_t u, uint32_t v) { return minX(u) < minX(v); });
        std::vector<std::vector<uint32_t>> on(edges_.size());
        std::vector<uint32_t> active;
        std::map<std::pair<int64_t, int64_t>, uint32_t> added;
        for (uint32_t e : order) {
            const int64_t x = minX(e);
            active.erase(std::remove_if(active.begin(), active.end(),
                                        [&](uint32_t f) { return maxX(f) < x; }),
                         active.end());
            const Edge& s = edges_[e];
            const GridPoint a = points_[s.first], b = points_[s.second];
            for (uint32_t f : active) {
                if (!spend()) return false;
                const Edge& t = edges_[f];
                if (s.first == t.first || s.first == t.second || s.second == t.first ||
                    s.second == t.second)
                    continue;
                const GridPoint c = points_[t.first], d = points_[t.second];
                const __int128 o1 = orient(a, b, c), o2 = orient(a, b, d);
                const __int128 o3 = orient(c, d, a), o4 = orient(c, d, b);
                if (!((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0))) continue;
                if (!((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) continue;
                if (verifyOnly) return false;
                // a + (b - a) * o3 / (o3 - o4), rounded onto the grid.
                const GridPoint q = {a.x + roundedQuotient(__int128(b.x - a.x) * o3, o3 - o4),
                                     a.y + roundedQuotient(__int128(b.y - a.y) * o3, o3 - o4)};
                uint32_t v;
                if (q.x == a.x && q.y == a.y)
                    v = s.first;
                else if (q.x == b.x && q.y == b.y)
                    v = s.second;
                else if (q.x == c.x && q.y == c.y)
                    v = t.first;
                else if (q.x == d.x && q.y == d.y)
                    v = t.second;
                else {
                    const auto [it, isNew] = added.insert({{q.x, q.y}, uint32_t(points_.size())});
                    if (isNew) points_.push_back(q);
                    v = it->second;
                }
                on[e].push_back(v);
                on[f].push_back(v);
            }
            active.push_back(e);
        }
        if (!added.empty() ||
            std::any_of(on.begin(), on.end(), [](const auto& l) { return !l.empty(); }))
            split(on);
        return true;
    }

    std::vector<GridPoint>& points_;
    std::vector<Edge>& edges_;
    int64_t work_ = 0;
};

constexpr double kGridPerDegree = 65536.0;

int32_t tessellateFilled(VectorRecord* r) {
    r->vertices.clear();
    r->indices.clear();
    const std::vector<VectorPointRecord>& all = r->points;
    const size_t n = all.size();
    // The library needs three points; with more than 16-bit indices can reach it is not asked.
    if (n < 3 || n >= 65536) return 0;
    // Degrees, perhaps unwrapped past the date line; the library's arithmetic breaks down on
    // coordinates far beyond that (it reads outside its mesh).
    const float kLimit = 10000.0f;
    for (const VectorPointRecord& q : all)
        if (!(std::fabs(q.longitude) <= kLimit) || !(std::fabs(q.latitude) <= kLimit)) return 0;

    // The library's exact arithmetic holds on integers; on arbitrary floats (tiny ones above
    // all) it can recurse without end. Points go in on a grid of 1/65536 degree (under 2 m).
    std::vector<double> grid(2 * n);
    for (size_t i = 0; i < n; ++i) {
        grid[2 * i] = std::nearbyint(double(all[i].longitude) * kGridPerDegree);
        grid[2 * i + 1] = std::nearbyint(double(all[i].latitude) * kGridPerDegree);
    }

    // Each place once: the library leaves a repeated point out of its mesh but would still
    // follow a segment from it through memory it never set. The ring's segments join the first
    // point at each place; a segment that ends where it starts is dropped.
    std::vector<uint32_t> order(n), placeOf(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    auto samePlace = [&](uint32_t a, uint32_t b) {
        return grid[2 * a] == grid[2 * b] && grid[2 * a + 1] == grid[2 * b + 1];
    };
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (grid[2 * a] != grid[2 * b]) return grid[2 * a] < grid[2 * b];
        return grid[2 * a + 1] < grid[2 * b + 1];
    });
    for (size_t k = 0; k < n; ++k)  // runs of one place start with their first point
        placeOf[order[k]] =
            k > 0 && samePlace(order[k - 1], order[k]) ? placeOf[order[k - 1]] : order[k];
    std::vector<VectorPointRecord> p;
    std::vector<double> coordinates;
    std::vector<uint32_t> number(n);
    for (uint32_t i = 0; i < n; ++i)
        if (placeOf[i] == i) {
            number[i] = uint32_t(p.size());
            p.push_back(all[i]);
            coordinates.insert(coordinates.end(), {grid[2 * i], grid[2 * i + 1]});
        }
    for (uint32_t i = 0; i < n; ++i) placeOf[i] = number[placeOf[i]];
    const size_t m = p.size();
    if (!spansAnArea(coordinates)) return 0;

    std::vector<int> segments;
    char switches[8] = "Qz";
    if (r->type == VectorTypePolygon) {
        std::vector<GridPoint> grid(m);
        for (size_t i = 0; i < m; ++i)
            grid[i] = {int64_t(coordinates[2 * i]), int64_t(coordinates[2 * i + 1])};
        std::vector<RingSplitter::Edge> edges;
        for (size_t k = 0; k < n; ++k) edges.push_back({placeOf[k], placeOf[(k + 1) % n]});
        edges.erase(std::remove_if(edges.begin(), edges.end(),
                                   [](const auto& e) { return e.first == e.second; }),
                    edges.end());
        if (!RingSplitter(grid, edges).run() || grid.size() > 65536) return 0;
        for (size_t i = m; i < grid.size(); ++i)
            coordinates.insert(coordinates.end(), {double(grid[i].x), double(grid[i].y)});
        for (const auto& [a, b] : edges) segments.insert(segments.end(), {int(a), int(b)});
        std::strcpy(switches, "pQz");
    }
    triangulateio in{}, out{};
    in.pointlist = coordinates.data();
    in.numberofpoints = int(coordinates.size() / 2);
    if (!segments.empty()) {
        in.segmentlist = segments.data();
        in.numberofsegments = int(segments.size() / 2);
    }

    TriangleCall call;
    TriangleCall* const outer = triangleCall;
    if (setjmp(call.escape) != 0) {
        triangleCall = outer;
        for (void* block : call.blocks) std::free(block);
        return 0;
    }
    call.stackTop = static_cast<const char*>(__builtin_frame_address(0));
    triangleCall = &call;
    triangulate(switches, &in, &out, nullptr);
    triangleCall = outer;  // the output lists are ours now

    const size_t numOut = size_t(std::max(out.numberofpoints, 0));
    const size_t numTriangles = size_t(std::max(out.numberoftriangles, 0));
    if (numOut <= 65536 && numTriangles > 0 && out.pointlist && out.trianglelist &&
        out.numberofcorners >= 3) {
        if (numOut > m) {
            order.resize(m);
            for (uint32_t i = 0; i < m; ++i) order[i] = i;
            std::sort(order.begin(), order.end(),
                      [&](uint32_t a, uint32_t b) { return p[a].longitude < p[b].longitude; });
        }
        r->vertices.resize(numOut);
        for (size_t i = 0; i < numOut; ++i) {
            const double x = out.pointlist[2 * i] / kGridPerDegree;
            const double y = out.pointlist[2 * i + 1] / kGridPerDegree;
            const VectorPointRecord& source = p[i < m ? i : nearestInput(p, order, x, y)];
            VectorVertex& v = r->vertices[i];
            v = VectorVertex{float(x), float(y), 0, 0, 0, 0, source.scale, {}};
            std::memcpy(v.color, source.color, 4);
        }
        r->indices.resize(3 * numTriangles);
        for (size_t t = 0; t < numTriangles; ++t)
            for (int c = 0; c < 3; ++c)
                r->indices[3 * t + size_t(c)] =
                    uint16_t(out.trianglelist[size_t(out.numberofcorners) * t + size_t(c)]);
    }
    freeOutput(out, in);
    if (r->indices.empty()) r->vertices.clear();
    return r->indices.empty() ? 0 : 1;
}

}  // namespace

int32_t VectorTessellate(VectorRecord* r, VectorVertex* scratch) {
    r->geometryValid = 0;
    int32_t ok = 0;
    switch (r->type) {
        case VectorTypeMarkers:
            ok = tessellateMarkers(r);
            break;
        case VectorTypeLine:
        case VectorTypeCurve:
            ok = tessellateLine(r, scratch);
            break;
        case VectorTypePolygon:
        case VectorTypeArea:
            ok = tessellateFilled(r);
            break;
        default:
            break;
    }
    if (!ok) {
        r->vertices.clear();
        r->indices.clear();
    }
    r->geometryValid = ok;
    return ok;
}
