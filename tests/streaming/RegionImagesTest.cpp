// Region images composed from tiles served by the in-process server: placement of the tiles
// and their parts, aspect fit, the date line, missing tiles, locations, the PNG cache and the
// overlay and composed-tile forms.
#include <QPainter>
#include <QTimeZone>
#include <chrono>

#include "tests/streaming/MapServiceStoreTestSupport.h"

using namespace store_test;

namespace {

const QDateTime kRegionDtg(QDate(2013, 8, 8), QTime(12, 0), QTimeZone::utc());

// Tile (col, row) of the product: four quadrants whose colours name the tile.
QRgb quadrant(int col, int row, int q) { return qRgb(40 * col + 10 * q, 60 * row + 20, 200); }
QRgb backgroundColour(int col, int row) { return qRgb(100 + 30 * col, 150, 20 * row); }

std::string encodedImage(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out.toStdString();
}

std::string quadrantTile(int col, int row) {
    QImage image(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) image.setPixel(x, y, quadrant(col, row, (y / 4) * 2 + x / 4));
    return encodedImage(image);
}

std::string solidTile(QRgb colour, int size = 8) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    return encodedImage(image);
}

std::string fourDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", n);
    return text;
}

class RegionImagesTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        const std::string base = server.url("");
        server.on("/api/MapService.php", [base](const testsupport::HttpServerRequest& r) {
            if (r.param("method") != "getParameters") return testsupport::HttpServerReply(404, "");
            auto product = [&base](const char* id, const char* transparent) {
                return std::string("<MapParameterDescriptor id=\"") + id + "\" transparent=\"" +
                       transparent + "\" baseURL=\"" + base + "/" + id +
                       "\" pattern=\"/$lvl/$col/$row.png\">"
                       "<MapArea name=\"world\" minZoom=\"0\" maxZoom=\"1\"/>"
                       "</MapParameterDescriptor>";
            };
            return testsupport::HttpServerReply(
                200,
                "<MapMenu><Config version=\"1\" backgroundBaseURL=\"" + base +
                    "/earth\"/><MapGroup name=\"g\">" + product("radar", "0") +
                    product("clouds", "1") + product("empty", "0") + "</MapGroup></MapMenu>",
                "text/xml");
        });
        service->startMapParameterMenuDownload();
        ASSERT_TRUE(waitFor("menu"));
        // Zoom 1: four columns and two rows of 90-degree tiles.
        for (int col = 0; col < 4; ++col) {
            for (int row = 0; row < 2; ++row) {
                server.on("/radar/1/" + fourDigits(col) + "/" + fourDigits(row) + ".png",
                          testsupport::HttpServerReply(200, quadrantTile(col, row), "image/png"));
                server.on("/earth/level1/" + fourDigits(col) + "/tile_" + fourDigits(row) + ".jpg",
                          testsupport::HttpServerReply(200, solidTile(backgroundColour(col, row)),
                                                       "image/png"));
            }
        }
        radar = service->parameterDescriptorForParameterID("radar");
        clouds = service->parameterDescriptorForParameterID("clouds");
        empty = service->parameterDescriptorForParameterID("empty");
        ASSERT_TRUE(radar && clouds && empty);
        server.resetCounts();
    }

    std::string cacheFolder() { return MapService::getCacheDirectory(); }
    std::vector<std::string> cacheFiles() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(cacheFolder(), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::shared_ptr<MapParameterDescriptor> radar, clouds, empty;
};

QRgb at(const QImage& image, int x, int y) {
    return image.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

TEST_F(RegionImagesTest, TilesAndTheirPartsLandWhereTheRegionSaysByHand) {
    // 90 x 45 degrees from (-135, 67.5) into 120 x 60 pixels: a tile is 120 pixels; the region
    // starts half-way into column 0 (60 pixels) and a quarter into row 0 (30 pixels). Column 0
    // then covers x -60..60 and column 1 x 60..180, row 0 y -30..90.
    const QImage image =
        service->imageForParameterDtgInRegionSize(*radar, kRegionDtg, {-135, 67.5f, 90, 45}, {120, 60});
    ASSERT_EQ(image.size(), QSize(120, 60));
    EXPECT_EQ(at(image, 30, 15), quadrant(0, 0, 1));  // column 0: its right half
    EXPECT_EQ(at(image, 30, 45), quadrant(0, 0, 3));
    EXPECT_EQ(at(image, 90, 15), quadrant(1, 0, 0));  // column 1: its left half
    EXPECT_EQ(at(image, 90, 45), quadrant(1, 0, 2));
    EXPECT_EQ(at(image, 1, 1), quadrant(0, 0, 1));
    EXPECT_EQ(at(image, 118, 58), quadrant(1, 0, 2));
    // Only the two tiles that show were asked for; not transparent: no background map.
    EXPECT_EQ(server.totalRequestCount(), 2);
    EXPECT_EQ(server.requestCount("/radar/1/0000/0000.png"), 1);
    EXPECT_EQ(server.requestCount("/radar/1/0001/0000.png"), 1);
}

TEST_F(RegionImagesTest, ASecondCallIsServedFromTheCachedPicture) {
    const GeoRect region{-135, 67.5f, 90, 45};
    EXPECT_FALSE(MapService::haveCacheForArea(region));
    const QImage first = service->imageForParameterDtgInRegionSize(*radar, kRegionDtg, region, {120, 60});
    const int requests = server.totalRequestCount();
    const auto files = cacheFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("{-1350}{675}{", 0), 0u) << files[0];
    EXPECT_NE(files[0].find("}{12060}{1}.png"), std::string::npos) << files[0];
    EXPECT_TRUE(MapService::haveCacheForArea(region));

    const QImage second =
        service->imageForParameterDtgInRegionSize(*radar, kRegionDtg, region, {120, 60});
    EXPECT_EQ(server.totalRequestCount(), requests);
    EXPECT_EQ(second.convertToFormat(QImage::Format_ARGB32),
              first.convertToFormat(QImage::Format_ARGB32));
    // Another time step is another picture.
    service->imageForParameterDtgInRegionSize(*radar, kRegionDtg.addSecs(3600), region, {120, 60});
    EXPECT_EQ(cacheFiles().size(), 2u);

    // Ten minutes on, the area counts as not cached.
    for (const auto& name : cacheFiles()) setModified(fs::path(cacheFolder()) / name, utcAgo(601));
    EXPECT_FALSE(MapService::haveCacheForArea(region));
}

TEST_F(RegionImagesTest, TheRegionIsWidenedToThePictureAboutItsCentre) {
    // 10 x 10 degrees into 100 x 200 points at scale 2 (200 x 400 pixels): 10 x 20 degrees,
    // five more degrees to the north and to the south.
    const QImage image = service->imageForParameterDtgInRegionSizeScreenScaleLocations(
        *radar, kRegionDtg, {0, 30, 10, 10}, {100, 200}, 2.0f, nullptr);
    EXPECT_EQ(image.size(), QSize(200, 400));
    const auto files = cacheFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("{0}{350}{", 0), 0u) << files[0];
    EXPECT_NE(files[0].find("}{200400}{2}.png"), std::string::npos) << files[0];
    EXPECT_TRUE(MapService::haveCacheForArea({0, 35, 10, 20}));
    // 90 x 45 degrees is already wider than tall for a wide picture: unchanged.
    service->imageForParameterDtgInRegionSize(*radar, kRegionDtg, {-90, 45, 90, 45}, {300, 100});
    EXPECT_TRUE(MapService::haveCacheForArea({-90, 45, 1, 1}));
}

TEST_F(RegionImagesTest, RegionsWestOfTheGridStartAtItsEdgeAndTheDateLineWraps) {
    const QImage edge =
        service->imageForParameterDtgInRegionSize(*radar, kRegionDtg, {-180, 90, 180, 90}, {100, 50});
    const QImage before =
        service->imageForParameterDtgInRegionSize(*radar, kRegionDtg, {-200, 90, 180, 90}, {100, 50});
    EXPECT_EQ(before.convertToFormat(QImage::Format_ARGB32),
              edge.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(at(edge, 12, 12), quadrant(0, 0, 0));
    EXPECT_EQ(at(edge, 87, 37), quadrant(1, 0, 3));
    // Column 2 and row 1 begin where the picture ends: not asked for.
    EXPECT_EQ(server.requestCount("/radar/1/0002/0000.png"), 0);
    EXPECT_EQ(server.requestCount("/radar/1/0000/0001.png"), 0);

    // From 135 E across the date line: column 3, then column 0 again.
    const QImage wrapped =
        service->imageForParameterDtgInRegionSize(*radar, kRegionDtg, {135, 67.5f, 90, 45}, {120, 60});
    EXPECT_EQ(at(wrapped, 30, 15), quadrant(3, 0, 1));
    EXPECT_EQ(at(wrapped, 90, 15), quadrant(0, 0, 0));
    EXPECT_EQ(server.requestCount("/radar/1/0004/0000.png"), 0);
}

TEST_F(RegionImagesTest, MissingTilesAreHalfBlackOverTheBackground) {
    const GeoRect region{-135, 67.5f, 90, 45};
    // Nothing of "empty" exists: black at half alpha.
    const QImage nothing =
        service->imageForParameterDtgInRegionSize(*empty, kRegionDtg, region, {120, 60});
    EXPECT_EQ(qAlpha(at(nothing, 30, 30)), 128);
    EXPECT_EQ(qRed(at(nothing, 30, 30)), 0);
    EXPECT_EQ(qBlue(at(nothing, 90, 30)), 0);

    // "clouds" is transparent: over the background map, which is there for column 0 only.
    server.on("/earth/level1/0001/tile_0000.jpg", testsupport::HttpServerReply(404, ""));
    const QImage over = service->imageForParameterDtgInRegionSize(*clouds, kRegionDtg, region, {120, 60});
    const QRgb overMap = at(over, 30, 30), overSea = at(over, 90, 30);
    EXPECT_EQ(qAlpha(overMap), 255);
    EXPECT_NEAR(qRed(overMap), qRed(backgroundColour(0, 0)) / 2, 1);
    EXPECT_NEAR(qGreen(overMap), qGreen(backgroundColour(0, 0)) / 2, 1);
    // The missing background is the sea blue (0, 96, 172).
    EXPECT_EQ(qAlpha(overSea), 255);
    EXPECT_EQ(qRed(overSea), 0);
    EXPECT_NEAR(qGreen(overSea), 48, 1);
    EXPECT_NEAR(qBlue(overSea), 86, 1);
}

TEST_F(RegionImagesTest, LocationsAreRedDotsWithAWhiteRing) {
    const QVariantList places = {QVariantMap{{"longitude", -112.5}, {"latitude", 45.0}},
                                 QVariantMap{{"longitude", "-67.5"}, {"latitude", "56.25"}}};
    const QImage image = service->imageForParameterDtgInRegionSizeScreenScaleLocations(
        *radar, kRegionDtg, {-135, 67.5f, 90, 45}, {120, 60}, 2.0f, &places);
    ASSERT_EQ(image.size(), QSize(240, 120));
    // (-112.5, 45) is 22.5 degrees east and 22.5 south of the corner: 60 pixels each.
    EXPECT_EQ(at(image, 60, 60), qRgb(255, 0, 0));
    EXPECT_EQ(at(image, 180, 30), qRgb(255, 0, 0));
    // A ring of 2 pixels at a radius of 8 is white; outside it the tile shows.
    for (const QPoint p : {QPoint(68, 60), QPoint(60, 51), QPoint(52, 60)}) {
        const QRgb ring = at(image, p.x(), p.y());
        EXPECT_GT(std::min({qRed(ring), qGreen(ring), qBlue(ring)}), 230) << p.x() << "," << p.y();
    }
    EXPECT_EQ(at(image, 75, 60), quadrant(0, 0, 3));
}

TEST_F(RegionImagesTest, OverlayPicturesHaveNoBackgroundAndAPrefix) {
    const GeoRect region{-135, 67.5f, 90, 45};
    const QImage overlay = service->overlayImageForParameter(*clouds, kRegionDtg, region, {120, 60}, 1);
    EXPECT_EQ(server.requestCount("/earth/level1/0000/tile_0000.jpg"), 0);
    EXPECT_EQ(at(overlay, 30, 30), qRgb(0, 0, 0));  // no tile: opaque black under half black
    const QImage radarOverlay =
        service->overlayImageForParameter(*radar, kRegionDtg, region, {120, 60}, 1);
    EXPECT_EQ(at(radarOverlay, 30, 15), quadrant(0, 0, 1));
    const auto files = cacheFiles();
    ASSERT_EQ(files.size(), 2u);
    for (const auto& name : files) EXPECT_EQ(name.rfind("ovr_{-1350}{675}{", 0), 0u) << name;
    EXPECT_FALSE(MapService::haveCacheForArea(region));  // overlays are not region pictures
}

TEST_F(RegionImagesTest, AComposedTileIsTheOverlayOverTheBackgroundAsJPEG) {
    auto request = std::make_shared<NGImageDescriptor>();
    request->setParameter("radar");
    request->setDtg(kRegionDtg);
    request->setZoomLevel(1);
    request->setCol(2);
    request->setRow(1);
    request->setName("tile_1");
    // An overlay whose left half is clear and right half red.
    QImage overlay(512, 512, QImage::Format_ARGB32);
    overlay.fill(Qt::transparent);
    QPainter(&overlay).fillRect(256, 0, 256, 512, Qt::red);
    const std::string bytes = encodedImage(overlay);
    const auto jpeg = service->composeImageForDescriptor(
        request, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_GT(jpeg.size(), 3u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);  // a JPEG
    const QImage image = request->image();
    ASSERT_EQ(image.size(), QSize(512, 512));
    const QRgb left = image.pixel(100, 256), right = image.pixel(400, 256);
    EXPECT_NEAR(qRed(left), qRed(backgroundColour(2, 1)), 3);
    EXPECT_NEAR(qGreen(left), qGreen(backgroundColour(2, 1)), 3);
    EXPECT_NEAR(qRed(right), 255, 3);
    EXPECT_NEAR(qGreen(right), 0, 3);
    // Stored where the request's tile lives.
    const auto path = service->filePathForImageDescriptor(*request);
    ASSERT_TRUE(path);
    EXPECT_EQ(MapService::dataImmediateLoadWithContentsOfFile(*path), jpeg);
}

}  // namespace
