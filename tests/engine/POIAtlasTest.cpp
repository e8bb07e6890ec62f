// The point-of-interest atlas: shelf layout, the full atlas, pivots, names and the drawing of
// images into premultiplied RGBA.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/POIRenderer.h"

namespace {

std::shared_ptr<const RgbaImage> solidImage(int w, int h, uint8_t r, uint8_t g, uint8_t b,
                                            uint8_t a = 255) {
    auto image = std::make_shared<RgbaImage>();
    image->width = w;
    image->height = h;
    for (int i = 0; i < w * h; ++i) image->pixels.insert(image->pixels.end(), {r, g, b, a});
    return image;
}

std::shared_ptr<POI> imagePOI(int w, int h, uint64_t lid) {
    return POI::initWithImage(solidImage(w, h, uint8_t(lid), 0, 0), 0.0f, 0.0f, lid);
}

struct Cell {
    float x, y, width, height;
};

// A raster with a fixed-width label font that records where names were drawn.
class FontRaster : public POIAtlasRaster {
public:
    bool hasLabelFont() const override { return true; }
    float labelXHeight() const override { return 6.0f; }  // lines of 1.5 x 6 + 3 = 12
    float labelWidth(const std::string& name) const override { return 7.0f * float(name.size()); }
    float labelBulletWidth() const override { return 4.0f; }
    void drawLabel(const std::string& name, float x, float top, float width,
                   float height) override {
        labels.push_back({name, {x, top, width, height}});
    }
    std::vector<std::pair<std::string, Cell>> labels;
};

}  // namespace

// Shelves of a 100-pixel atlas: a new shelf starts where an image would pass the right edge,
// and the first image that would pass the bottom ends the layout, even when later ones
// would fit.
TEST(POIAtlas, ShelfLayoutAndTheFullCut) {
    struct Case {
        int w, h;
        bool placed;
        Cell cell;  // y is the bottom edge from the top
    };
    const std::vector<Case> cases = {
        {40, 20, true, {0, 20, 40, 20}},    // first shelf
        {50, 30, true, {40, 30, 50, 30}},   // same shelf; shelf height becomes 30
        {30, 10, true, {0, 40, 30, 10}},    // 90 + 30 > 100: second shelf at 30
        {100, 50, true, {0, 90, 100, 50}},  // 30 + 100 > 100: third shelf at 40
        {10, 20, false, {}},                // fourth shelf at 90: 90 + 20 > 100, full
        {5, 5, false, {}},                  // would fit, but the atlas is full
    };
    std::vector<std::shared_ptr<POI>> pois;
    for (size_t i = 0; i < cases.size(); ++i)
        pois.push_back(imagePOI(cases[i].w, cases[i].h, i + 1));

    std::vector<uint8_t> pixels(100 * 100 * 4, 0);
    POIAtlasRaster raster;
    raster.begin(pixels.data(), 100, 100);
    const POIAtlasContents atlas = POIRenderer::renderPOIAtlasOnContext(raster, 100, pois);
    raster.end();

    size_t placed = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto it = atlas.poiTileIndexMapping.find(i + 1);
        ASSERT_EQ(it != atlas.poiTileIndexMapping.end(), cases[i].placed);
        if (!cases[i].placed) continue;
        const POIAtlasTile& t = atlas.poiTiles[size_t(it->second)];
        EXPECT_EQ(t.x, cases[i].cell.x);
        EXPECT_EQ(t.y, cases[i].cell.y);
        EXPECT_EQ(t.width, cases[i].cell.width);
        EXPECT_EQ(t.height, cases[i].cell.height);
        EXPECT_EQ(atlas.pois[size_t(it->second)], pois[i]);
        // The image was drawn in its cell: top-left and bottom-right pixels carry its mark.
        const int top = int(t.y - t.height), left = int(t.x);
        EXPECT_EQ(pixels[(size_t(top) * 100 + size_t(left)) * 4], uint8_t(i + 1));
        const int bottom = int(t.y) - 1, right = int(t.x + t.width) - 1;
        EXPECT_EQ(pixels[(size_t(bottom) * 100 + size_t(right)) * 4], uint8_t(i + 1));
        ++placed;
    }
    EXPECT_EQ(atlas.poiTiles.size(), placed);
    EXPECT_EQ(atlas.pois.size(), placed);
}

// An image that can never fit is left out; the layout goes on with the next.
TEST(POIAtlas, AnImageLargerThanTheAtlasIsLeftOut) {
    const std::vector<std::shared_ptr<POI>> pois = {imagePOI(65, 10, 1), imagePOI(10, 65, 2),
                                                    imagePOI(8, 8, 3)};
    std::vector<uint8_t> pixels(64 * 64 * 4, 0);
    POIAtlasRaster raster;
    raster.begin(pixels.data(), 64, 64);
    const POIAtlasContents atlas = POIRenderer::renderPOIAtlasOnContext(raster, 64, pois);
    ASSERT_EQ(atlas.pois.size(), 1u);
    EXPECT_EQ(atlas.pois[0]->lid(), 3u);
    EXPECT_EQ(atlas.poiTiles[0].x, 0.0f);
    EXPECT_EQ(atlas.poiTiles[0].y, 8.0f);
}

// The pivot is the image's centre with autoPivot, else the point's own; flags and the
// position travel with the tile; full 64-bit ids are told apart.
TEST(POIAtlas, TilesCarryPivotFlagsAndTheFullId) {
    auto a = POI::initWithImage(solidImage(10, 6, 1, 2, 3), 12.5f, -33.0f, (uint64_t(1) << 40) | 7);
    auto b = POI::initWithImage(solidImage(20, 30, 1, 2, 3), -120.0f, 45.0f, 7);
    b->autoPivot = false;
    b->pivotX = 10;
    b->pivotY = 30;
    b->occludesOthers = false;
    b->isVisible = false;
    std::vector<uint8_t> pixels(64 * 64 * 4, 0);
    POIAtlasRaster raster;
    raster.begin(pixels.data(), 64, 64);
    const POIAtlasContents atlas = POIRenderer::renderPOIAtlasOnContext(raster, 64, {a, b});
    ASSERT_EQ(atlas.poiTiles.size(), 2u);
    EXPECT_EQ(atlas.poiTileIndexMapping.at((uint64_t(1) << 40) | 7), 0);
    EXPECT_EQ(atlas.poiTileIndexMapping.at(7), 1);
    const POIAtlasTile& ta = atlas.poiTiles[0];
    EXPECT_EQ(ta.pivotX, 5.0f);
    EXPECT_EQ(ta.pivotY, 3.0f);
    EXPECT_TRUE(ta.occludesOthers);
    EXPECT_TRUE(ta.isVisible);
    EXPECT_EQ(ta.longitude, 12.5f);
    EXPECT_EQ(ta.latitude, -33.0f);
    const POIAtlasTile& tb = atlas.poiTiles[1];
    EXPECT_EQ(tb.pivotX, 10.0f);
    EXPECT_EQ(tb.pivotY, 30.0f);
    EXPECT_FALSE(tb.occludesOthers);
    EXPECT_FALSE(tb.isVisible);
}

// Names follow the images on lines of 1.5 x-heights + 3 below the shelf top, wrapping at the
// right edge; without a label font they are left out.
TEST(POIAtlas, NamesGoOnLinesAfterTheImages) {
    const std::vector<std::shared_ptr<POI>> pois = {
        imagePOI(30, 20, 1), POI::initWithName("abcd", 1, 2, 2),  // 28 + 3 wide
        POI::initWithName("ef", 3, 4, 3),                         // 14 + 3: wraps at 64
        POI::initWithName("ghij", 5, 6, 4)};
    std::vector<uint8_t> pixels(64 * 64 * 4, 0);

    FontRaster font;
    font.begin(pixels.data(), 64, 64);
    const POIAtlasContents atlas = POIRenderer::renderPOIAtlasOnContext(font, 64, pois);
    ASSERT_EQ(atlas.poiTiles.size(), 4u);
    const POIAtlasTile& first = atlas.poiTiles[1];
    EXPECT_EQ(first.x, 30.0f);  // on from the image cursor
    EXPECT_EQ(first.y, 12.0f);  // shelf top + L
    EXPECT_EQ(first.width, 31.0f);
    EXPECT_EQ(first.height, 12.0f);
    EXPECT_EQ(first.pivotX, 2.0f);  // half a bullet
    EXPECT_EQ(first.pivotY, 3.0f);  // half the x-height
    const POIAtlasTile& second = atlas.poiTiles[2];
    EXPECT_EQ(second.x, 0.0f);   // 61 + 17 > 64: next line
    EXPECT_EQ(second.y, 32.0f);  // + max(shelf height 20, 12)
    const POIAtlasTile& third = atlas.poiTiles[3];
    EXPECT_EQ(third.x, 17.0f);
    EXPECT_EQ(third.y, 32.0f);
    ASSERT_EQ(font.labels.size(), 3u);
    EXPECT_EQ(font.labels[0].first, "abcd");
    EXPECT_EQ(font.labels[0].second.x, 30.0f);
    EXPECT_EQ(font.labels[0].second.y, 0.0f);  // the cell's top
    EXPECT_EQ(font.labels[0].second.height, 12.0f);

    POIAtlasRaster plain;
    plain.begin(pixels.data(), 64, 64);
    EXPECT_EQ(POIRenderer::renderPOIAtlasOnContext(plain, 64, pois).poiTiles.size(), 1u);
}

// Images go in premultiplied and over what is there, clipped to the atlas.
TEST(POIAtlas, RasterDrawsPremultipliedAndClips) {
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    POIAtlasRaster raster;
    raster.begin(pixels.data(), 4, 4);
    raster.drawImage(*solidImage(2, 2, 255, 100, 0, 128), 3, 3);  // only (3, 3) lands
    raster.drawImage(*solidImage(1, 1, 0, 0, 255, 255), -1, -1);  // entirely outside
    const uint8_t* p = &pixels[(3 * 4 + 3) * 4];
    EXPECT_EQ(p[0], 128);
    EXPECT_EQ(p[1], 50);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 128);
    size_t touched = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) touched += pixels[i + 3] != 0;
    EXPECT_EQ(touched, 1u);
}
