// The catalogue's pure operations: list walks, area selection, tile validity, tile maths.
#include <cmath>
#include <limits>
#include <map>

#include "streaming/FeedText.h"
#include "streaming/MapService.h"

namespace streaming {
namespace {

double pow2(double exponent) { return std::exp2(exponent); }

// Truncation toward zero that stays defined for values past the integer range.
std::int32_t truncated(double v) {
    // NaN is caught first because it fails both comparisons below, and converting it to an integer
    // is undefined.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

// The prefix is the id up to its first underscore, so "abc_def" gives "abc". An id without one is
// its own prefix, as find then returns npos and substr takes the whole text.
std::optional<std::string> prefixOf(const MapParameterDescriptor& product) {
    const std::string& id = product.paramID();
    if (id.empty()) return std::nullopt;
    return id.substr(0, id.find('_'));
}

// Null rectangles are dropped. A product without an area gives an empty list, so it fits nothing
// in testFit and has an intersection sum of 0.
std::vector<GeoRect> areaRects(const MapParameterDescriptor& product) {
    std::vector<GeoRect> rects;
    if (const auto& area = product.mapArea())
        for (const auto& r : area->boundingRects())
            if (r) rects.push_back(r->areaRect());
    return rects;
}

// Each rectangle is measured on its own, so ground covered by two rectangles of the product counts
// twice.
double intersectionSum(const MapParameterDescriptor& product, const GeoRect& rect) {
    double sum = 0;
    for (const GeoRect& r : areaRects(product)) sum += r.intersection(rect).absArea();
    return sum;
}

// Walks depth first, so products come out in menu order with each group's content in the group's
// place. The groups themselves are left out.
void flatten(const MapMenu& list, std::vector<std::shared_ptr<MapParameterDescriptor>>& out) {
    for (const auto& item : list) {
        if (auto p = std::dynamic_pointer_cast<MapParameterDescriptor>(item)) {
            out.push_back(std::move(p));
        } else if (auto g = std::dynamic_pointer_cast<MapGroupDescriptor>(item)) {
            flatten(g->items(), out);
        }
    }
}

// The best product of each prefix, in the order the prefixes first appear.
std::map<std::string, std::shared_ptr<MapParameterDescriptor>> bestPerPrefix(
    const MapService::ProductList& list, const GeoRect& rect) {
    std::map<std::string, std::shared_ptr<MapParameterDescriptor>> best;
    for (const auto& product : list) {
        if (!product) continue;
        auto prefix = prefixOf(*product);
        if (!prefix) continue;
        auto it = best.find(*prefix);
        if (it == best.end()) {
            best.emplace(*prefix, product);
        } else if (auto winner = MapService::testFit({it->second, product}, rect)) {
            // The holder goes in first and testFit keeps the earlier of equals, so on a tie the
            // product listed first stays. The result is not null, as both candidates exist.
            it->second = winner;
        }
    }
    return best;
}

}  // namespace

// MARK: catalogue lists

std::vector<std::shared_ptr<MapParameterDescriptor>> MapService::ungroupParameterList(
    const MapMenu& list) {
    std::vector<std::shared_ptr<MapParameterDescriptor>> out;
    flatten(list, out);
    return out;
}

MapMenu MapService::groupArrayForParameterInArray(const MapMenuItemPtr& parameter,
                                                  const MapMenu& array) {
    // A product found at the top level has no enclosing group, so the first item of the array is
    // reported in its place.
    return groupArrayForParameterInArrayParent(parameter, array,
                                               array.empty() ? nullptr : array.front());
}

// Returns the groups leading to the product, outermost first. With A holding B and B holding the
// product, the innermost call returns {B}, the call for A's items returns {B}, and the top call
// puts A before it: {A, B}. An empty result means not found, which the recursion relies on.
MapMenu MapService::groupArrayForParameterInArrayParent(const MapMenuItemPtr& parameter,
                                                        const MapMenu& array,
                                                        const MapMenuItemPtr& parent) {
    MapMenu chain;  // an ordered set
    auto contains = [&chain](const MapMenuItemPtr& item) {
        return std::find(chain.begin(), chain.end(), item) != chain.end();
    };
    for (const auto& item : array) {
        if (std::dynamic_pointer_cast<MapParameterDescriptor>(item)) {
            // Compares pointers, not ids, so the caller must pass the very object that is in the
            // menu.
            if (item == parameter) return parent ? MapMenu{parent} : MapMenu{};
        } else if (auto group = std::dynamic_pointer_cast<MapGroupDescriptor>(item)) {
            // The group is entered before its content is searched so that it precedes its inner
            // groups; it is taken out again if the search finds nothing.
            if (!contains(item)) chain.push_back(item);
            MapMenu inner = groupArrayForParameterInArrayParent(parameter, group->items(), item);
            if (inner.empty()) {
                chain.erase(std::find(chain.begin(), chain.end(), item));
            } else {
                for (const auto& g : inner)
                    if (!contains(g)) chain.push_back(g);
            }
        }
    }
    return chain;
}

std::vector<std::shared_ptr<MapGroupDescriptor>> MapService::filterParameterList(
    const MapMenu& list, long long groupType) {
    std::vector<std::shared_ptr<MapGroupDescriptor>> out;
    for (const auto& item : list) {
        auto group = std::dynamic_pointer_cast<MapGroupDescriptor>(item);
        if (!group) continue;
        if (group->iGroupType() == groupType) {
            // A matching group is not searched further, so groups of the same type nested inside
            // it are not listed.
            out.push_back(group);
        } else {
            auto inner = filterParameterList(group->items(), groupType);
            out.insert(out.end(), inner.begin(), inner.end());
        }
    }
    return out;
}

// MARK: area selection

std::shared_ptr<MapParameterDescriptor> MapService::descriptorWithSmallerArea(
    const ProductList& list) {
    std::shared_ptr<MapParameterDescriptor> best;
    double bestArea = 0;
    for (const auto& product : list) {
        if (!product) continue;
        const std::vector<GeoRect> rects = areaRects(*product);
        double area = 0;
        if (!rects.empty()) {
            // A product is measured by the box around all its rectangles: two of 10 by 10 at x 0
            // and x 20 give 30 by 10, or 300, not 200. The min and max below need non-negative
            // sizes, hence the standardized copies.
            GeoRect u = rects.front().standardized();
            for (const GeoRect& r0 : rects) {
                const GeoRect r = r0.standardized();
                const float x0 = std::min(u.x, r.x), y0 = std::min(u.y, r.y);
                const float x1 = std::max(u.x + u.width, r.x + r.width);
                const float y1 = std::max(u.y + u.height, r.y + r.height);
                u = {x0, y0, x1 - x0, y1 - y0};
            }
            area = u.absArea();
        }
        // The strict comparison keeps the earlier of two equal areas. A product without rectangles
        // counts as 0 and beats larger ones.
        if (!best || area < bestArea) {
            best = product;
            bestArea = area;
        }
    }
    return best;
}

// The share of the query rectangle that is covered, in whole percent: 50 of 200 gives 25. It can
// pass 100 where the product's rectangles overlap each other.
long MapService::descriptorIntersection(const MapParameterDescriptor& product,
                                        const GeoRect& rect) {
    const double queryArea = rect.absArea();
    if (queryArea == 0) return 0;  // no meaningful share of nothing
    return std::lround(intersectionSum(product, rect) / queryArea * 100.0);
}

std::shared_ptr<MapParameterDescriptor> MapService::descriptorWithLargestIntersection(
    const ProductList& list, const GeoRect& rect) {
    std::shared_ptr<MapParameterDescriptor> best;
    double bestSum = 0;
    for (const auto& product : list) {
        if (!product) continue;
        const double sum = intersectionSum(*product, rect);
        // The first product is taken even with a sum of 0, so the result is null only when the
        // list holds no product.
        if (!best || sum > bestSum) {
            best = product;
            bestSum = sum;
        }
    }
    return best;
}

std::shared_ptr<MapParameterDescriptor> MapService::testFit(const ProductList& list,
                                                            const GeoRect& rect) {
    ProductList fitting;
    for (const auto& product : list) {
        if (!product) continue;
        for (const GeoRect& r : areaRects(*product)) {
            // One rectangle must hold the whole query; two that cover it only together do not
            // count.
            if (r.contains(rect)) {
                fitting.push_back(product);
                break;
            }
        }
    }
    if (fitting.size() == 1) return fitting.front();
    if (fitting.empty()) return descriptorWithLargestIntersection(list, rect);
    return descriptorWithSmallerArea(fitting);
}

MapService::ProductList MapService::filterDoubleParamsFromArrayRectWithPrefix(
    const ProductList& list, const GeoRect& rect, const std::string& prefix) {
    auto best = bestPerPrefix(list, rect);
    auto it = best.find(prefix);
    return it == best.end() ? ProductList{} : ProductList{it->second};
}

MapService::ProductList MapService::filterDoubleParamsFromArrayRect(const ProductList& list,
                                                                    const GeoRect& rect) {
    auto best = bestPerPrefix(list, rect);
    // The middle half in each direction, a quarter of the area: 0, 0, 40, 20 becomes 10, 5, 20,
    // 10.
    const GeoRect centre{rect.x + rect.width / 4, rect.y + rect.height / 4, rect.width / 2,
                         rect.height / 2};
    ProductList out;
    for (const auto& product : list) {
        if (!product) continue;
        auto prefix = prefixOf(*product);
        if (!prefix) continue;
        // The lookup cannot throw, since bestPerPrefix skips the same null products and empty ids
        // as this loop.
        const auto& keeper = best.at(*prefix);
        // The winner is chosen on the full rectangle but must also cover at least 51 percent of
        // the centre. If it does not, its prefix is dropped and no runner-up steps in.
        if (keeper->paramID() == product->paramID() &&
            descriptorIntersection(*keeper, centre) >= 51)
            out.push_back(keeper);
    }
    return out;
}

// MARK: tile validity

bool MapService::isTileValidAtRow(std::int32_t row, std::int32_t col,
                                  const MapParameterDescriptor& product, std::int32_t zoom) {
    const auto& area = product.mapArea();
    // Without an area both limits are 0, so such a product is valid at zoom 0 only.
    const long long minZoom = area ? feedIntegerValue(area->minZoom()) : 0;
    const long long maxZoom = area ? feedIntegerValue(area->maxZoom()) : 0;
    if (zoom < minZoom || zoom > maxZoom) return false;
    if (!area || area->boundingRects().empty()) return true;
    if (zoom < 0) return false;  // no grid for it
    const float d = degPerTileInZoom(unsigned(zoom));
    // The origin is the tile's north-west corner and the height is negative, as rows count
    // southwards. At zoom 1, row 0 and column 1 start at longitude -90, latitude 90 and span 90
    // degrees.
    const GeoRect tile{float(longitudeForX(float(col), float(zoom))),
                       float(latitudeForY(float(row), float(zoom))), d, -d};
    bool first = true;
    for (const auto& r : area->boundingRects()) {
        if (!r) continue;
        const GeoRect frame = r->boundingFrame();
        if (frame.isZero()) {
            // An empty first rectangle stands for the whole zoom range; later ones are slips.
            if (first) return true;
        } else if (frame.intersects(tile)) {
            return true;
        }
        // Null entries skip this line, so "first" means the first rectangle that exists.
        first = false;
    }
    return false;
}

// MARK: tile maths

std::int32_t MapService::columnForLongitude(float longitude, unsigned zoom) {
    // There are 2^(zoom+1) columns from -180 eastwards, so longitude 0 at zoom 1 gives 2.
    // Longitude 180 gives one past the last column.
    return truncated(xForLongitude(longitude, zoom));
}

std::int32_t MapService::rowForLatitude(float latitude, unsigned zoom) {
    const double n = pow2(zoom);
    // Adds in double, whereas yForLatitude adds in float, so the two can differ slightly right at
    // a tile edge.
    return truncated(n - (double(latitude) + 90.0) * n / 180.0);
}

double MapService::xForLongitude(float longitude, unsigned zoom) {
    const float sum = longitude + 180.0f;
    return double(sum) * pow2(double(zoom) + 1) / 360.0;
}

double MapService::yForLatitude(float latitude, unsigned zoom) {
    const double n = pow2(zoom);
    const float sum = latitude + 90.0f;
    return n - double(sum) * n / 180.0;
}

double MapService::longitudeForX(float x, float zoom) {
    const float product = x * 360.0f;
    // Inverse of xForLongitude up to float rounding: x 2 at zoom 1 gives 720 / 4 - 180 = 0.
    return double(product) / pow2(double(zoom) + 1) - 180.0;
}

double MapService::latitudeForY(float y, float zoom) {
    const float product = y * 180.0f;
    return 90.0 - double(product) / pow2(zoom);
}

// One value serves both directions, because the grid has twice as many columns as rows over twice
// as many degrees.
float MapService::degPerTileInZoom(unsigned zoom) { return 180.0f / float(pow2(zoom)); }

// Takes longitude in x and latitude in y, and counts 512 units per tile from the north-west
// corner: (0, 0) at zoom 0 becomes (512, 256).
GeoPoint MapService::calculateScaledPosition(GeoPoint position, unsigned zoom) {
    return {float(xForLongitude(position.x, zoom) * 512.0),
            float(yForLatitude(position.y, zoom) * 512.0)};
}

}  // namespace streaming
