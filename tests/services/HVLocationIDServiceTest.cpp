// The location-id lookup: the raster geometry, the cell decoding, and how tiles are fetched,
// kept and read, against an in-process server.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <array>
#include <filesystem>
#include <limits>

#include "platform/AtomicFile.h"
#include "platform/Dispatch.h"
#include "platform/NSDataExtension.h"
#include "platform/Paths.h"
#include "services/HVLocationIDService.h"
#include "tests/support/HttpServer.h"
#include "tests/support/QtApp.h"

using services::HVLocationIDService;

namespace {

// The counters are how the tests see a download end. With the path "/" tile 4 is requested as
// "/4.plist.gz", the form serveTile registers.
struct LocationIDOwner : model::HVServiceDelegate {
    std::string server, path = "/";
    int started = 0, completed = 0, failed = 0, notNeeded = 0;
    std::string serverForService(model::ServiceClient&) override { return server; }
    std::string pathForService(model::ServiceClient&) override { return path; }
    void downloadStartedForService(model::ServiceClient&) override { ++started; }
    void downloadCompleteForService(model::ServiceClient&) override { ++completed; }
    void downloadNotNeededForService(model::ServiceClient&) override { ++notNeeded; }
    void downloadFailedForService(model::ServiceClient&, const platform::Error&) override {
        ++failed;
    }
};

// A whole inflated tile with one cell set.
QByteArray tileWithCell(int x, int y, std::array<uint8_t, 4> cell) {
    // Zero bytes decode to no location, so the rest of the tile reads as empty.
    QByteArray tile(HVLocationIDService::kTileBytes, '\0');
    // Rows follow one another from the north, with four bytes to a cell: x 134 starts 536 bytes
    // into its row.
    const qsizetype offset = qsizetype(y) * HVLocationIDService::kRowBytes + x * 4;
    for (int i = 0; i < 4; ++i) tile[offset + i] = char(cell[size_t(i)]);
    return tile;
}

// Goes through std::string with its length kept, as compressed data contains zero bytes. The
// result of gzipDeflate is dereferenced unchecked, so it must have succeeded.
std::string gzip(const QByteArray& bytes) { return gzipDeflate(bytes)->toStdString(); }

// A fresh caches directory per test means that no tile is on the device at the start, unless the
// test writes one itself.
struct HVLocationIDServiceTest : ::testing::Test {
    QTemporaryDir caches;
    testsupport::HttpServer server;
    std::shared_ptr<LocationIDOwner> owner = std::make_shared<LocationIDOwner>();
    std::shared_ptr<HVLocationIDService> service = HVLocationIDService::create();

    void SetUp() override {
        testsupport::ensureQtApp();
        ASSERT_TRUE(caches.isValid());
        platform::paths::setCachesDirectory(caches.path().toStdString());
        owner->server = server.url("");
        service->setDelegate(owner);
    }
    // Delegate calls still queued get their turn before the caches directory is reset.
    void TearDown() override {
        platform::runMainLoopFor(0.01);
        platform::paths::setCachesDirectory("");
    }
    // Setting a tile again replaces its earlier reply, which lets a test turn an error into a good
    // answer.
    void serveTile(int tile, const std::string& body) {
        server.on("/" + std::to_string(tile) + ".plist.gz",
                  testsupport::HttpServerReply(200, body, "application/octet-stream"));
    }
    // Returns as soon as either counter is above zero, so a test that waits for a second download
    // must reset the first one's count.
    bool waitForDownload() {
        return platform::runMainLoopUntil(
            [&] { return owner->completed + owner->failed > 0; }, 30);
    }
};

}  // namespace

TEST(HVLocationIDGeometry, PositionsAndTilesOfKnownPlaces) {
    struct Case {
        float lat, lon;
        int column, row, tile, x, y;
    };
    // Degrees are rounded to tenths before the shift to the north-west corner. Berlin: 525 and 134
    // give row 900 - 525 = 375 and column 1800 + 134 = 1934. Tiles are 450 cells square, eight to
    // a band: 1934 / 450 is 4 with 134 left, and row 375 is in band 0, so tile 4. Sydney: row 1239
    // is band 2 with 339 left, column 3312 is 7 with 162 left, so 2 * 8 + 7 = 23. In the last case
    // 0.5 rounds to 1, giving row 899 and not 900.
    const Case cases[] = {
        {52.52f, 13.40f, 1934, 375, 4, 134, 375},      // Berlin
        {-33.87f, 151.21f, 3312, 1239, 23, 162, 339},  // Sydney
        {90.0f, -180.0f, 0, 0, 0, 0, 0},               // north-west corner
        {-89.94f, 179.94f, 3599, 1799, 31, 449, 449},  // last cell
        {0.05f, -0.05f, 1799, 899, 11, 449, 449},      // halves round away from zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << "," << c.lon);
        EXPECT_EQ(HVLocationIDService::picPositionForLon(c.lon), c.column);
        EXPECT_EQ(HVLocationIDService::picPositionForLat(c.lat), c.row);
        EXPECT_EQ(HVLocationIDService::imageForLat(c.lat, c.lon), c.tile);
        EXPECT_EQ(HVLocationIDService::xPositionInTileForLon(c.lon), c.x);
        EXPECT_EQ(HVLocationIDService::yPositionInTileForLat(c.lat), c.y);
    }
    // A byte offset into the whole raster, not into a tile: 375 rows of 3600 cells plus 1934 are
    // 1,351,934 cells, times four bytes.
    EXPECT_EQ(HVLocationIDService::indexForCoordinate(52.52f, 13.40f), 4 * (375 * 3600 + 1934));
}

TEST(HVLocationIDGeometry, TheFarEdgesLieOffTheTiles) {
    // Column 3600 and row 1800 would otherwise be read as cells of another tile.
    EXPECT_EQ(HVLocationIDService::imageForLat(10.0f, 179.95f), -1);
    // Latitude 10 is row 800, band 1. Column 3600 divided by 450 is 8, so plain arithmetic would
    // give 1 * 8 + 8 = 16, a tile of the next band.
    EXPECT_EQ(HVLocationIDService::imageForLat(10.0f, 180.0f), -1);
    // -899.5 rounds away from zero to -900, which makes row 1800, one past the last.
    EXPECT_EQ(HVLocationIDService::imageForLat(-89.95f, 10.0f), -1);
    EXPECT_EQ(HVLocationIDService::imageForLat(90.1f, 10.0f), -1);
    // Converting NaN or infinity to an integer is undefined in C++, so these have to be turned
    // away before a row or column is computed.
    EXPECT_EQ(HVLocationIDService::imageForLat(std::numeric_limits<float>::quiet_NaN(), 0), -1);
    EXPECT_EQ(HVLocationIDService::imageForLat(0, std::numeric_limits<float>::infinity()), -1);
    auto service = HVLocationIDService::create();  // no delegate: nothing is fetched
    // Off the raster the answer is 0, the same as for a cell without a location.
    EXPECT_EQ(service->findLocationIdForLat(10.0f, 179.95f), 0);
}

TEST(HVLocationIDGeometry, CellsDecodeToPrefixAndNumber) {
    struct Case {
        std::array<uint8_t, 4> cell;
        int64_t id;
    };
    // The first three bytes are the number, high byte first: 0x039447 is 234567. The prefix is
    // (255 - fourth byte) / 2, rounded down: 0xFC and 0xFD give 1, 0xEC gives 9, 0x00 gives 127.
    // Number 0 must be caught before the prefix is applied, or four zero bytes would decode to
    // 127. The last case exceeds 32 bits, hence int64_t.
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0xFC}, 0},                 // no location, whatever the fourth byte
        {{0x00, 0x00, 0x00, 0x00}, 0},
        {{0x03, 0x94, 0x47, 0xFC}, 1234567},           // 234,567 after prefix 1
        {{0x03, 0x94, 0x47, 0xFD}, 1234567},           // the lowest bit is ignored
        {{0x01, 0x86, 0xA1, 0xFE}, 100001},            // prefix 0 adds no digits
        {{0x95, 0x89, 0xB0, 0xEC}, 99800112},          // prefix 9, number 9,800,112
        {{0xFF, 0xFF, 0xFF, 0x00}, 12716777215},       // the largest prefix and number
    };
    for (const Case& c : cases)
        EXPECT_EQ(HVLocationIDService::decodeCell(c.cell.data()), c.id)
            << int(c.cell[0]) << " " << int(c.cell[1]) << " " << int(c.cell[2]);
    // The prefix goes in front of the decimal digits: 234567 has six, so 1 * 1,000,000 is added.
    // Zero counts as having no digits, which leaves the prefix alone.
    EXPECT_EQ(HVLocationIDService::prependNumber(234567, 1), 1234567);
    EXPECT_EQ(HVLocationIDService::prependNumber(0, 5), 5);
}

// A lookup does not wait for the network. It answers 0 and starts the download, so a caller has to
// ask again once the delegate has heard of its completion.
TEST_F(HVLocationIDServiceTest, AMissingTileIsFetchedOnceStoredAndRead) {
    serveTile(4, gzip(tileWithCell(134, 375, {0x03, 0x94, 0x47, 0xFC})));
    EXPECT_EQ(service->findLocationIdForLat(52.52f, 13.40f), 0) << "not on the device yet";
    EXPECT_EQ(service->findLocationIdForLat(52.52f, 13.40f), 0) << "still loading";
    ASSERT_TRUE(waitForDownload());
    EXPECT_EQ(owner->completed, 1);
    EXPECT_EQ(server.requestCount("/4.plist.gz"), 1) << "one download per tile at a time";
    EXPECT_TRUE(std::filesystem::exists(HVLocationIDService::tilePath(4)));
    EXPECT_EQ(service->findLocationIdForLat(52.52f, 13.40f), 1234567);
    // 13.50 is column 1935, so x is 135 in the same tile.
    EXPECT_EQ(service->findLocationIdForLat(52.52f, 13.50f), 0) << "the empty neighbour cell";
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return owner->notNeeded == 1; }, 10));
    // Cleared so that the count below belongs to the second service.
    owner->notNeeded = 0;
    // Another service finds the stored tile and fetches nothing.
    auto other = HVLocationIDService::create();
    other->setDelegate(owner);
    EXPECT_EQ(other->findLocationIdForLat(52.52f, 13.40f), 1234567);
    platform::runMainLoopUntil([&] { return owner->notNeeded > 0; }, 10);
    EXPECT_EQ(owner->notNeeded, 1);
    EXPECT_EQ(server.requestCount("/4.plist.gz"), 1);
}

TEST_F(HVLocationIDServiceTest, OnlyAWholeTileIsStored) {
    struct Case {
        const char* what;
        testsupport::HttpServerReply reply;
    };
    const std::string whole = gzip(tileWithCell(0, 0, {0, 0, 1, 0xFE}));
    // The first two are not a complete gzip stream; the last two inflate without error but to the
    // wrong length. So the size has to be checked after inflating, four bytes too many included.
    const Case cases[] = {
        {"an error page", {404, "<html>not found</html>"}},
        {"a cut answer", {200, whole.substr(0, whole.size() / 2)}},
        {"half a tile", {200, gzip(QByteArray(HVLocationIDService::kTileBytes / 2, '\0'))}},
        {"too much", {200, gzip(QByteArray(HVLocationIDService::kTileBytes + 4, '\0'))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner->failed = owner->completed = 0;
        server.on("/9.plist.gz", c.reply);
        // downloadTile is called directly and waits for the answer, so the file can be checked
        // right after it.
        EXPECT_FALSE(service->downloadTile(9).has_value());
        EXPECT_FALSE(std::filesystem::exists(HVLocationIDService::tilePath(9)));
    }
    // The same service then takes a good answer for the same tile, so the refusals before it left
    // no lasting mark.
    serveTile(9, whole);
    EXPECT_TRUE(service->downloadTile(9).has_value());
    EXPECT_TRUE(std::filesystem::exists(HVLocationIDService::tilePath(9)));
}

TEST_F(HVLocationIDServiceTest, AFailedDownloadIsReportedAndTriedAgainLater) {
    server.on("/4.plist.gz", testsupport::HttpServerReply(500, "busy"));
    EXPECT_EQ(service->findLocationIdForLat(52.52f, 13.40f), 0);
    ASSERT_TRUE(waitForDownload());
    EXPECT_EQ(owner->failed, 1);
    serveTile(4, gzip(tileWithCell(134, 375, {0, 0, 7, 0xFE})));
    // Without this reset waitForDownload would return at once on the old failure.
    owner->failed = 0;
    // This lookup must start a new download, so the failed one may not leave the tile marked as
    // loading.
    EXPECT_EQ(service->findLocationIdForLat(52.52f, 13.40f), 0);
    ASSERT_TRUE(waitForDownload());
    EXPECT_EQ(service->findLocationIdForLat(52.52f, 13.40f), 7);
}

TEST_F(HVLocationIDServiceTest, AShortStoredTileAnswersZeroAndIsNotFetchedAgain) {
    std::filesystem::create_directories(caches.path().toStdString() + "/locations");
    // Only the first two rows: Berlin's row 375 lies beyond the end.
    QByteArray rows(2 * HVLocationIDService::kRowBytes, '\0');
    // Column 134 of row 0 gets the bytes 01 00 00 FE: number 0x010000 is 65536, and 0xFE is prefix
    // 0.
    rows[4 * 134] = 1;
    rows[4 * 134 + 3] = char(0xFE);
    ASSERT_TRUE(platform::writeFileAtomically(HVLocationIDService::tilePath(4), gzip(rows)));
    EXPECT_EQ(service->findLocationIdForLat(52.52f, 13.40f), 0);
    // 89.99 rounds to 90.0 and so to row 0, and the longitude is Berlin's, which leads to the cell
    // set above.
    EXPECT_EQ(service->findLocationIdForLat(89.99f, 13.40f), 65536) << "a cell it holds";
    // Leaves time for an unwanted request to reach the server before the count is read.
    platform::runMainLoopFor(0.2);
    EXPECT_EQ(server.totalRequestCount(), 0);
}

TEST_F(HVLocationIDServiceTest, ACorruptStoredTileIsFetchedAgain) {
    std::filesystem::create_directories(caches.path().toStdString() + "/locations");
    // The two bytes that open a gzip file, followed by text that does not inflate. Unlike the
    // short tile above, which inflates, such a file counts as missing.
    ASSERT_TRUE(platform::writeFileAtomically(HVLocationIDService::tilePath(23), "\x1f\x8b junk"));
    serveTile(23, gzip(tileWithCell(162, 339, {0x01, 0x86, 0xA1, 0xFE})));
    EXPECT_EQ(service->findLocationIdForLat(-33.87f, 151.21f), 0);
    ASSERT_TRUE(waitForDownload());
    EXPECT_EQ(server.requestCount("/23.plist.gz"), 1);
    EXPECT_EQ(service->findLocationIdForLat(-33.87f, 151.21f), 100001);
}
