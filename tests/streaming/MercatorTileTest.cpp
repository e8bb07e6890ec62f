// The Mercator tile service: pixel maths and tile ranges by hand, the row reprojection at a
// few output rows, and whole base-map tiles fetched from the in-process server.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/Dispatch.h"
#include "streaming/WorldMapMercatorService.h"
#include "tests/support/HttpServer.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/QtApp.h"

using namespace streaming;

namespace {

const PluviMercatorServiceProperties kProperties;

TEST(MercatorTiles, PixelsOfLatitudesAndLongitudes) {
    struct Case {
        double latitude, longitude;
        int32_t zoom;
        MercatorPixel pixel;
    };
    // x = (lon + 180) / 360 * S + 0.5 and y = (0.5 - ln((1 + s) / (1 - s)) / 4 pi) * S + 0.5,
    // S = 256 * 2^zoom, each cut to the map. For 45 degrees: s = 0.70711, ln 5.82843 = 1.76275,
    // / 12.56637 = 0.14028, so y = 0.35972 * 512 + 0.5 = 184.7 at zoom 1.
    const Case cases[] = {
        {0, 0, 0, {128, 128}},          {90, 180, 0, {255, 0}},
        {-90, -180, 0, {0, 255}},       {45, -90, 1, {128, 184}},
        {52.52, 13.4, 5, {4401, 2687}}, {85.05112878, 0, 2, {512, 0}},
        {1000, 1000, 3, {2047, 0}},     {0, 0, 32, {0, 0}},  // no map at that zoom
    };
    for (const Case& c : cases)
        EXPECT_EQ(MercatorLatLonToPixel(kProperties, c.latitude, c.longitude, c.zoom), c.pixel)
            << c.latitude << "," << c.longitude << " z" << c.zoom;
}

TEST(MercatorTiles, TilesThatCoverABaseMapTile) {
    struct Case {
        int32_t x, y, level;
        MercatorTileRange range;
    };
    const Case cases[] = {
        {0, 0, 0, {0, 0, 1, 3, 2}},  // the western hemisphere
        {1, 0, 0, {2, 0, 3, 3, 2}},
        {1, 0, 1, {2, 0, 3, 3, 3}},  // 90 W to 0, 90 N to 0
        {1, 1, 1, {2, 4, 3, 7, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MercatorTileRangeForTile(kProperties, c.x, c.y, c.level), c.range)
            << c.x << "," << c.y << " level " << c.level;
}

// A tile whose pixels say which tile, row and column they are.
TextureDataRGBA labelledTile(uint32_t index) {
    TextureDataRGBA tile;
    tile.width = tile.height = 256;
    tile.pixels.resize(256 * 256);
    for (uint32_t row = 0; row < 256; ++row)
        for (uint32_t col = 0; col < 256; ++col)
            tile.pixels[row * 256 + col] = index << 16 | row << 8 | col;
    return tile;
}

TEST(MercatorTiles, EachOutputRowTakesTheNearestMercatorRow) {
    const MercatorTileRange range = MercatorTileRangeForTile(kProperties, 0, 0, 0);
    std::vector<TextureDataRGBA> tiles;
    for (uint32_t i = 0; i < 8; ++i) tiles.push_back(labelledTile(i));
    TextureDataRGBA output;
    output.width = output.height = 512;
    output.pixels.assign(512 * 512, 0xFFFFFFFF);
    ASSERT_TRUE(MercatorReprojectRows(kProperties, 0, 0, 0, range, tiles, output));
    // Output row i lies at latitude 90 - 180 i / 512; its Mercator row Y at zoom 2 falls in
    // tile row Y / 256, at row Y mod 256; columns are copied as they are.
    struct Case {
        int row, column;
        uint32_t tile, tileRow, tileColumn;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},          // 90 N, cut to the top: Y 0
        {1, 300, 1, 0, 44},       // 89.6 N: still Y 0; column 300 is tile column 1
        {128, 10, 2, 112, 10},    // 45 N: Y 368, tile row 1
        {255, 511, 3, 255, 255},  // 0.35 N: Y 511
        {256, 256, 5, 0, 0},      // the equator: Y 512, tile row 2
        {384, 100, 4, 144, 100},  // 45 S: Y 656
        {511, 0, 6, 255, 0},      // 89.6 S, cut to the bottom: Y 1023
    };
    for (const Case& c : cases) {
        const uint32_t pixel = output.pixels[size_t(c.row) * 512 + size_t(c.column)];
        EXPECT_EQ(pixel, c.tile << 16 | c.tileRow << 8 | c.tileColumn)
            << "output row " << c.row << " column " << c.column;
    }
}

TEST(MercatorTiles, RowsOfASouthernTileStartAtItsOwnLatitude) {
    // Level 1, tile (1, 1): 90 W to 0, the equator to 90 S; Mercator tiles x 2..3, y 4..7 at
    // zoom 3 (S = 2048).
    const MercatorTileRange range = MercatorTileRangeForTile(kProperties, 1, 1, 1);
    std::vector<TextureDataRGBA> tiles;
    for (uint32_t i = 0; i < 8; ++i) tiles.push_back(labelledTile(i));
    TextureDataRGBA output;
    output.width = output.height = 512;
    output.pixels.assign(512 * 512, 0);
    ASSERT_TRUE(MercatorReprojectRows(kProperties, 1, 1, 1, range, tiles, output));
    // Output row i lies at 90 - 180 (i + 512) / 1024; its Mercator row Y less 4 x 256.
    struct Case {
        int row;
        uint32_t tile, tileRow;
    };
    const Case cases[] = {
        {0, 0, 0},      // the equator: Y 1024
        {256, 2, 31},   // 45 S: Y 1311
        {400, 4, 59},   // 70.3 S: Y 1595
        {511, 6, 255},  // cut to the bottom: Y 2047
    };
    for (const Case& c : cases) {
        EXPECT_EQ(output.pixels[size_t(c.row) * 512 + 3], c.tile << 16 | c.tileRow << 8 | 3)
            << "output row " << c.row;
        EXPECT_EQ(output.pixels[size_t(c.row) * 512 + 260], (c.tile + 1) << 16 | c.tileRow << 8 | 4)
            << "output row " << c.row;
    }
}

TEST(MercatorTiles, TilesOfAnotherSizeAreRefusedRatherThanOverread) {
    const MercatorTileRange range = MercatorTileRangeForTile(kProperties, 0, 0, 0);
    std::vector<TextureDataRGBA> tiles(8, labelledTile(0));
    tiles[5].width = tiles[5].height = 128;
    tiles[5].pixels.resize(128 * 128);
    TextureDataRGBA output;
    output.width = output.height = 512;
    output.pixels.assign(512 * 512, 7);
    EXPECT_FALSE(MercatorReprojectRows(kProperties, 0, 0, 0, range, tiles, output));
    EXPECT_EQ(output.pixels[0], 7u);
    tiles.pop_back();
    tiles[5] = labelledTile(5);
    EXPECT_FALSE(MercatorReprojectRows(kProperties, 0, 0, 0, range, tiles, output));
    tiles.push_back(labelledTile(7));
    output.pixels.resize(100);
    EXPECT_FALSE(MercatorReprojectRows(kProperties, 0, 0, 0, range, tiles, output));
}

TEST(MercatorTiles, ImagesLoseTheirAlphaAndComeBackOpaque) {
    QImage image(2, 1, QImage::Format_RGBA8888);
    image.setPixelColor(0, 0, QColor(10, 20, 30, 40));
    image.setPixelColor(1, 0, QColor(200, 100, 50, 255));
    const TextureDataRGBA data = WorldMapMercatorService::createImageDataRGBAFromImage(image);
    ASSERT_EQ(data.pixels.size(), 2u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.pixels.data());
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(bytes[7], 0);
    EXPECT_EQ(bytes[4], 200);
    const QImage back = WorldMapMercatorService::createImageFormTextureDataRGBA(data);
    EXPECT_EQ(back.pixel(1, 0), qRgb(200, 100, 50));
    EXPECT_FALSE(back.hasAlphaChannel());
    EXPECT_TRUE(WorldMapMercatorService::createImageFormTextureDataRGBA({}).isNull());
    EXPECT_TRUE(WorldMapMercatorService::createImageDataRGBAFromImage(QImage()).empty());
}

std::string png(QRgb colour, int size = 256) {
    return testsupport::pngOfColour(size, size, colour);
}

QRgb tileColour(int x, int y) { return qRgb(30 * x, 40 * y, 90); }

class MercatorServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
                server.on("/merc/2/" + std::to_string(x) + "/" + std::to_string(y) + ".png",
                          testsupport::HttpServerReply(200, png(tileColour(x, y)), "image/png"));
    }
    std::shared_ptr<NGImageDescriptor> load(WorldMapMercatorService& service, int level, int x,
                                            int y) {
        auto d = service.downloadMapTileAtLevel(level, x, y);
        EXPECT_EQ(d->col(), x);
        EXPECT_EQ(d->row(), y);
        EXPECT_EQ(d->zoomLevel(), level);
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return !d->isLoading(); }, 10));
        return d;
    }
    testsupport::HttpServer server;
};

TEST_F(MercatorServiceTest, ABaseMapTileIsBuiltFromItsMercatorTiles) {
    auto service = std::make_shared<WorldMapMercatorService>(server.url("/merc/{z}/{x}/{y}.png"));
    EXPECT_EQ(service->urlForMercatorTile(2, 1, 3), server.url("/merc/2/1/3.png"));
    const auto d = load(*service, 0, 0, 0);
    EXPECT_EQ(d->downloadFailedCount(), 0);
    const QImage image = d->image();
    ASSERT_EQ(image.size(), QSize(512, 512));
    EXPECT_EQ(image.pixel(100, 0), tileColour(0, 0));
    EXPECT_EQ(image.pixel(300, 128), tileColour(1, 1));  // 45 N
    EXPECT_EQ(image.pixel(10, 256), tileColour(0, 2));   // the equator
    EXPECT_EQ(image.pixel(511, 511), tileColour(1, 3));
    EXPECT_EQ(server.totalRequestCount(), 8);
    // The eastern hemisphere takes Mercator columns 2 and 3.
    EXPECT_EQ(load(*service, 0, 1, 0)->image().pixel(0, 0), tileColour(2, 0));
}

TEST_F(MercatorServiceTest, OneFailedFetchFailsTheTile) {
    server.on("/merc/2/1/2.png", testsupport::HttpServerReply(404, ""));
    auto service = std::make_shared<WorldMapMercatorService>(server.url("/merc/{z}/{x}/{y}.png"));
    auto failed = load(*service, 0, 0, 0);
    EXPECT_TRUE(failed->image().isNull());
    EXPECT_EQ(failed->downloadFailedCount(), 1);
    // A tile that is not a picture, or of another size, fails it too.
    server.on("/merc/2/1/2.png", testsupport::HttpServerReply(200, "<html/>", "text/html"));
    EXPECT_EQ(load(*service, 0, 0, 0)->downloadFailedCount(), 1);
    server.on("/merc/2/1/2.png", testsupport::HttpServerReply(200, png(0, 512), "image/png"));
    EXPECT_EQ(load(*service, 0, 0, 0)->downloadFailedCount(), 1);
}

TEST_F(MercatorServiceTest, WithoutATileServerNothingIsFetched) {
    auto service = std::make_shared<WorldMapMercatorService>();
    auto d = load(*service, 0, 0, 0);
    EXPECT_EQ(d->downloadFailedCount(), 1);
    EXPECT_TRUE(d->image().isNull());
    EXPECT_EQ(server.totalRequestCount(), 0);
    EXPECT_FALSE(service->loadDataForUrl(""));
}

}  // namespace
