/*
 * Checks the static geometry and product-choice functions of MapService: longitudes and latitudes
 * turned into tile columns and rows, coverage rectangles compared with a wanted area, and the
 * nested product menu searched and flattened. Products come from one small builder, and two of
 * them, a worldwide and a European one, are shared read-only by several tests. Results that are
 * products or groups are compared as shared pointers, so a test passes only if the very same
 * object comes back, not one with equal contents. The tests keep no state between them and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include "streaming/MapService.h"

using namespace streaming;

namespace {

// Zoom limits are passed as text because the area's setters take strings. An empty rects list
// still gives the product an area, one without rectangles, which TileValidity tells apart from a
// product with no area at all.
std::shared_ptr<MapParameterDescriptor> lookupProduct(const std::string& id,
                                                std::initializer_list<std::array<float, 4>> rects,
                                                const std::string& minZoom = "0",
                                                const std::string& maxZoom = "10") {
    auto p = std::make_shared<MapParameterDescriptor>();
    p->setParamID(id);
    auto area = std::make_shared<MapArea>();
    area->setMinZoom(minZoom);
    area->setMaxZoom(maxZoom);
    // {latitude1, longitude1, latitude2, longitude2}
    for (const auto& r : rects)
        area->boundingRects().push_back(std::make_shared<BoundingRect>(r[0], r[1], r[2], r[3]));
    p->setMapArea(area);
    return p;
}

const auto world = lookupProduct("world", {{{90, -180, -90, 180}}});
const auto europe = lookupProduct("europe", {{{72, -25, 34, 45}}});

}  // namespace

TEST(TileGeometry, GridAtZoomZero) {
    // Zoom 0 has 180-degree tiles counted from -180, so longitude 0 gives (0 + 180) / 180 = 1.
    EXPECT_EQ(MapService::columnForLongitude(0, 0), 1);
    EXPECT_EQ(MapService::columnForLongitude(-180, 0), 0);
    EXPECT_EQ(MapService::columnForLongitude(180, 0), 2);  // past the grid, not clamped
    EXPECT_EQ(MapService::rowForLatitude(90, 0), 0);
    // Rows count down from the north pole: (90 + 90) / 180 = 1, one past the single row 0.
    EXPECT_EQ(MapService::rowForLatitude(-90, 0), 1);
    EXPECT_EQ(MapService::columnForLongitude(-179.9f, 3), 0);
    // At zoom 3 a tile is 22.5 degrees wide: 190 / 22.5 = 8.4, cut to column 8. Latitude 50
    // likewise gives 40 / 22.5 = 1.8, cut to row 1.
    EXPECT_EQ(MapService::columnForLongitude(10, 3), 8);
    EXPECT_EQ(MapService::rowForLatitude(50, 3), 1);
    // The x and y forms keep the fraction: 270 / 90 = 3.0 and 45 / 90 = 0.5.
    EXPECT_DOUBLE_EQ(MapService::xForLongitude(90, 1), 3.0);
    EXPECT_DOUBLE_EQ(MapService::yForLatitude(45, 1), 0.5);
}

TEST(TileGeometry, EdgesAndScale) {
    EXPECT_FLOAT_EQ(MapService::degPerTileInZoom(0), 180.0f);
    EXPECT_FLOAT_EQ(MapService::degPerTileInZoom(3), 22.5f);
    EXPECT_DOUBLE_EQ(MapService::latitudeForY(0, 2), 90.0);
    EXPECT_DOUBLE_EQ(MapService::latitudeForY(4, 2), -90.0);
    EXPECT_DOUBLE_EQ(MapService::longitudeForX(0, 2), -180.0);
    EXPECT_DOUBLE_EQ(MapService::longitudeForX(8, 2), 180.0);
    // The point is {longitude, latitude} and the result counts 512 units per tile: at zoom 1 the
    // origin lies 2 tiles right and 1 down, hence 1024 and 512.
    EXPECT_EQ(MapService::calculateScaledPosition({0, 0}, 1), (GeoPoint{1024, 512}));
    EXPECT_EQ(MapService::calculateScaledPosition({-180, 90}, 0), (GeoPoint{0, 0}));
}

TEST(ProductLookup, IntersectionPercentage) {
    EXPECT_EQ(MapService::descriptorIntersection(*world, {10, 10, 20, 20}), 100);
    // The rectangle is {longitude, latitude, width, height}. It runs from 170 to 190, and only the
    // half up to 180 is covered; the part beyond does not wrap round to -180.
    EXPECT_EQ(MapService::descriptorIntersection(*world, {170, 0, 20, 10}), 50);
    EXPECT_EQ(MapService::descriptorIntersection(*world, {190, 0, 20, 10}), 0);
    // Negative sizes describe the same rectangle.
    EXPECT_EQ(MapService::descriptorIntersection(*world, {190, 10, -20, -10}), 50);
    // Overlapping coverage counts twice.
    auto doubled = lookupProduct("d", {{{90, -180, -90, 180}}, {{90, -180, -90, 180}}});
    EXPECT_EQ(MapService::descriptorIntersection(*doubled, {0, 0, 10, 10}), 200);
    // A rectangle without width has no area to take a share of, and the answer is 0.
    EXPECT_EQ(MapService::descriptorIntersection(*world, {0, 0, 0, 10}), 0);
}

TEST(ProductLookup, TestFitPrefersTheSmallestFittingCoverage) {
    const streaming::GeoRect insideEurope{0, 40, 10, 10};
    // Longitudes 40 to 50 cross Europe's eastern edge at 45, so only the world contains the whole
    // rectangle.
    const streaming::GeoRect acrossEuropesEdge{40, 40, 10, 10};
    EXPECT_EQ(MapService::testFit({world, europe}, insideEurope), europe);
    // The same question with the list reversed shows that size decides, not position.
    EXPECT_EQ(MapService::testFit({europe, world}, insideEurope), europe);
    EXPECT_EQ(MapService::testFit({world, europe}, acrossEuropesEdge), world);
    // Shared edges fit.
    EXPECT_EQ(MapService::testFit({europe}, {-25, 34, 70, 38}), europe);
    // Nothing fits: the largest overlap wins, the first on ties.
    auto east = lookupProduct("east", {{{10, 100, 0, 120}}});
    auto west = lookupProduct("west", {{{10, -120, 0, -100}}});
    // Longitudes 95 to 105 overlap half of east and nothing of west.
    EXPECT_EQ(MapService::testFit({east, west}, {95, 0, 10, 5}), east);
    // Neither product overlaps here, yet a non-empty list still yields its first entry.
    EXPECT_EQ(MapService::testFit({east, west}, {0, 0, 1, 1}), east);
    EXPECT_EQ(MapService::testFit({}, {0, 0, 1, 1}), nullptr);
}

TEST(ProductLookup, AreaHelpers) {
    EXPECT_EQ(MapService::descriptorWithSmallerArea({world, europe}), europe);
    auto twin = lookupProduct("twin", {{{72, -25, 34, 45}}});
    // Both areas are equal, so the earlier entry is kept.
    EXPECT_EQ(MapService::descriptorWithSmallerArea({europe, twin}), europe);
    EXPECT_EQ(MapService::descriptorWithLargestIntersection({europe, world}, {100, 0, 10, 10}),
              world);
    EXPECT_EQ(MapService::descriptorWithLargestIntersection({}, {0, 0, 1, 1}), nullptr);
}

TEST(ProductLookup, DoubleProductsPerPrefix) {
    auto radarEu = lookupProduct("radar_eu", {{{72, -25, 34, 45}}});
    auto radarWorld = lookupProduct("radar_world", {{{90, -180, -90, 180}}});
    auto other = lookupProduct("sat", {{{90, -180, -90, 180}}});
    // The world radar stands first, so getting the European one back cannot be due to list order.
    const MapService::ProductList list{radarWorld, radarEu, other};
    const streaming::GeoRect inEurope{0, 40, 10, 10};
    EXPECT_EQ(MapService::filterDoubleParamsFromArrayRectWithPrefix(list, inEurope, "radar"),
              MapService::ProductList{radarEu});
    EXPECT_TRUE(MapService::filterDoubleParamsFromArrayRectWithPrefix(list, inEurope, "x").empty());
    // Without a given prefix, each prefix keeps one product: the two radars shrink to one and the
    // lone satellite product stays.
    EXPECT_EQ(MapService::filterDoubleParamsFromArrayRect(list, inEurope),
              (MapService::ProductList{radarEu, other}));
    // Far from Europe the world radar wins its prefix.
    EXPECT_EQ(MapService::filterDoubleParamsFromArrayRect(list, {100, -40, 20, 20}),
              (MapService::ProductList{radarWorld, other}));
}

TEST(ProductLookup, TileValidity) {
    // The rectangle covers every tile, so only the zoom range decides, and both of its ends are
    // included.
    auto ranged = lookupProduct("r", {{{90, -180, -90, 180}}}, "2", "5");
    EXPECT_FALSE(MapService::isTileValidAtRow(0, 0, *ranged, 1));
    EXPECT_TRUE(MapService::isTileValidAtRow(0, 0, *ranged, 2));
    EXPECT_TRUE(MapService::isTileValidAtRow(0, 0, *ranged, 5));
    EXPECT_FALSE(MapService::isTileValidAtRow(0, 0, *ranged, 6));

    // Europe at zoom 2 (45-degree tiles): columns 3 and 4, row 0 (90..45 N) and 1 (45..0 N).
    EXPECT_TRUE(MapService::isTileValidAtRow(0, 3, *europe, 2));
    EXPECT_TRUE(MapService::isTileValidAtRow(1, 4, *europe, 2));
    // Row 2 spans latitudes 0 to -45, south of Europe's limit at 34.
    EXPECT_FALSE(MapService::isTileValidAtRow(2, 4, *europe, 2));
    EXPECT_FALSE(MapService::isTileValidAtRow(0, 0, *europe, 2));

    // An all-zero rectangle in first place makes the product valid everywhere, even for this tile
    // far outside Europe. In a later place it adds nothing, as the next product shows.
    auto zeroFirst = lookupProduct("z", {{{0, 0, 0, 0}}, {{72, -25, 34, 45}}});
    EXPECT_TRUE(MapService::isTileValidAtRow(3, 0, *zeroFirst, 2));
    auto zeroLater = lookupProduct("z", {{{72, -25, 34, 45}}, {{0, 0, 0, 0}}});
    EXPECT_FALSE(MapService::isTileValidAtRow(3, 0, *zeroLater, 2));
    EXPECT_TRUE(MapService::isTileValidAtRow(0, 3, *zeroLater, 2));

    // With no rectangles only the zoom range limits the tiles.
    auto noRects = lookupProduct("n", {}, "0", "3");
    EXPECT_TRUE(MapService::isTileValidAtRow(7, 7, *noRects, 3));
    // Without an area, zoom 0 is accepted and zoom 1 refused.
    MapParameterDescriptor noArea;
    EXPECT_TRUE(MapService::isTileValidAtRow(0, 0, noArea, 0));
    EXPECT_FALSE(MapService::isTileValidAtRow(0, 0, noArea, 1));
}

TEST(ProductLookup, CatalogueLists) {
    auto p = lookupProduct("p", {});
    auto q = lookupProduct("q", {});
    auto top = lookupProduct("top", {});
    auto inner = std::make_shared<MapGroupDescriptor>();
    inner->setGroupType("2");
    inner->items() = {p};
    auto outer = std::make_shared<MapGroupDescriptor>();
    outer->setGroupType("1");
    outer->items() = {inner, q};
    auto typed = std::make_shared<MapGroupDescriptor>();
    typed->setGroupType("2");
    const MapMenu menu{top, outer, typed};

    auto flat = MapService::ungroupParameterList(menu);
    // Groups are opened where they stand, depth first, and the empty one contributes nothing.
    EXPECT_EQ(flat, (std::vector<std::shared_ptr<MapParameterDescriptor>>{top, p, q}));

    // The path lists the enclosing groups from the outermost inwards; a null parent adds no entry.
    EXPECT_EQ(MapService::groupArrayForParameterInArrayParent(p, menu, nullptr),
              (MapMenu{outer, inner}));
    EXPECT_EQ(MapService::groupArrayForParameterInArrayParent(top, menu, outer), MapMenu{outer});
    // A product that is not found gives an empty path, even though a parent was passed.
    EXPECT_TRUE(
        MapService::groupArrayForParameterInArrayParent(lookupProduct("x", {}), menu, outer).empty());
    EXPECT_EQ(MapService::groupArrayForParameterInArray(q, menu), MapMenu{outer});

    // The number 2 matches the group type stored as the text "2", at any depth of this menu.
    auto groups = MapService::filterParameterList(menu, 2);
    EXPECT_EQ(groups, (std::vector<std::shared_ptr<MapGroupDescriptor>>{inner, typed}));
    EXPECT_EQ(MapService::filterParameterList(menu, 1),
              std::vector<std::shared_ptr<MapGroupDescriptor>>{outer});
}

TEST(TileGeometry, FarOutsideTheGridStaysDefined) {
    // Converting a float outside the integer's range is undefined in C++, so the result must be
    // held at the limits. Rows grow southwards, which is why a huge latitude ends at the minimum.
    EXPECT_EQ(MapService::columnForLongitude(1e30f, 3), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(MapService::rowForLatitude(1e30f, 3), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(MapService::columnForLongitude(std::nanf(""), 3), 0);
}
