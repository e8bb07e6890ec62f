// The streaming request record, its rasters, the conversion tables and the height levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "streaming/HeightLevel.h"
#include "streaming/ImageDownloadData.h"
#include "streaming/StreamingExceptions.h"
#include "streaming/WorldMapStreamingService.h"

using namespace streaming;
using S = WorldMapStreamingService;

// These tests pin down plain values: what each way of making a streaming request record sets, what
// the record frees, how type numbers convert between the tables, and how a server's level text
// becomes a pressure and an altitude. The tests share no state and can run in any order. The
// conversion expectations are written out number by number, so renumbering a type breaks a test
// here even if the tables still agree with each other. Conversions report unknown input in two
// ways, some by throwing NotImplementedException and others by returning 0, and both are checked.
TEST(ImageDownloadDataTest, Constructors) {
    ImageDownloadData plain;
    EXPECT_EQ(plain.type(), 0);
    EXPECT_FALSE(plain.imageDesc());
    EXPECT_EQ(plain.images(), nullptr);
    EXPECT_FALSE(plain.loadAsGrayscale() || plain.isAsyncConverting() ||
                 plain.isAsyncConvertingComplete());

    auto tile = ImageDownloadData::initWithLevel(3, 12, 5);
    EXPECT_EQ(tile->type(), ImageDownloadDataTypeWorldMapTile);
    EXPECT_EQ(tile->level(), 3);
    EXPECT_EQ(tile->x(), 12);
    EXPECT_EQ(tile->y(), 5);
    EXPECT_FALSE(tile->loadAsGrayscale());
    EXPECT_EQ(ImageDownloadData::initMapEngineDataWithLevel(1, 2, 3)->type(),
              ImageDownloadDataTypeMapEngineTile);

    auto wind = ImageDownloadData::initGRIBDataType(ImageDownloadDataTypeWindU, 7, 3);
    EXPECT_EQ(wind->timeIndex(), 7);
    EXPECT_EQ(wind->heightLevelIndex(), 3);
    EXPECT_TRUE(wind->loadAsGrayscale());
    // The cloud-simulation container carries all its levels.
    auto clouds = ImageDownloadData::initGRIBDataType(ImageDownloadDataTypeCloudSim, 2, 3);
    // The 3 passed as the level is dropped for this type, while the time index of 2 is kept.
    EXPECT_EQ(clouds->heightLevelIndex(), 0);
    EXPECT_EQ(clouds->timeIndex(), 2);
}

TEST(ImageDownloadDataTest, ShutdownFreesEveryBufferAndClears) {
    // Under the sanitizer preset a buffer left behind fails the run as a leak.
    ImageDownloadData r;
    ImageDataMipmapped* images = r.createNumImages(2);
    ASSERT_TRUE(images);
    EXPECT_EQ(r.numImages(), 2);
    EXPECT_EQ(images[0].mipmaps, nullptr);  // zeroed
    // The counts differ on purpose: freeing both images by the first count would read past the
    // second's one-entry array, and by the second count would leak two buffers of the first.
    const int32_t counts[2] = {3, 1};
    for (int i = 0; i < 2; ++i) {
        images[i].numMipmaps = counts[i];
        images[i].mipmaps =
            static_cast<uint8_t**>(std::calloc(size_t(counts[i]), sizeof(uint8_t*)));
        for (int m = 0; m < counts[i]; ++m)
            images[i].mipmaps[m] = static_cast<uint8_t*>(std::malloc(16));
        images[i].texture = 77;  // belongs to the world map: nothing here deletes it
    }
    r.shutdown();
    EXPECT_EQ(r.images(), nullptr);
    EXPECT_EQ(r.numImages(), 0);
    r.shutdown();  // nothing left to free

    // A record that was shut down can be filled again.
    ImageDataMipmapped* one = r.createOneImageWithNumMipmaps(3);
    ASSERT_TRUE(one);
    EXPECT_EQ(r.numImages(), 1);
    EXPECT_EQ(one->numMipmaps, 3);
    EXPECT_EQ(one->texture, 0u);
    for (int m = 0; m < 3; ++m) EXPECT_EQ(one->mipmaps[m], nullptr);
    // Only the middle entry is filled, so the release has to pass over a null entry and still
    // reach the buffer behind it.
    one->mipmaps[1] = static_cast<uint8_t*>(std::malloc(8));
    // Freed by the destructor when nobody calls shutdown.
}

TEST(ConversionTablesTest, RequestTypeToParameter) {
    // Pairs of request type and parameter index. Types 3 to 7 are the index plus 3 and 13 to 18
    // the index plus 5, but 9, 10 and 12 follow neither rule, so arithmetic can't replace the
    // table.
    const std::pair<int, int> table[] = {{3, 0},   {4, 1},   {5, 2},   {6, 3},  {7, 4},
                                         {9, 7},   {10, 5},  {12, 6},  {13, 8}, {14, 9},
                                         {15, 10}, {16, 11}, {17, 12}, {18, 13}};
    for (auto [type, index] : table) EXPECT_EQ(S::IDDT2HLDT(type), index) << type;
    // 8 and 11 lie between convertible types, so a plain range check would let them through.
    for (int type : {0, 1, 2, 8, 11, 19, -1}) {
        try {
            S::IDDT2HLDT(type);
            // This records a failure without leaving the loop, so the remaining types are still
            // tried.
            ADD_FAILURE() << type << " converted";
        } catch (const NotImplementedException& e) {
            EXPECT_EQ(e.name(), "NotImplementedException");
            EXPECT_EQ(e.reason(), "Please Implement this new ImageDownloadDataType!");
        }
    }
}

TEST(ConversionTablesTest, SlotAndRequestTypes) {
    const int slotToRequest[15] = {0, 4, 6, 8, 3, 9, 12, 10, 11, 13, 14, 15, 16, 17, 18};
    for (int slot = 0; slot <= 14; ++slot) EXPECT_EQ(S::JSDMT2IDDT(slot), slotToRequest[slot]);
    // Outside 0 to 14 the answer is 0, not an exception.
    EXPECT_EQ(S::JSDMT2IDDT(15), 0);
    EXPECT_EQ(S::JSDMT2IDDT(-1), 0);

    // Indexed by request type. Types 1, 2, 5 and 7 have no slot and give 0, so the round trip
    // holds only when it starts from a slot: slot 4 gives type 3 and then 4 again, but type 5
    // gives 0.
    const int requestToSlot[19] = {0, 0, 0, 4, 1, 0, 2, 0, 3, 5, 7, 8, 6, 9, 10, 11, 12, 13, 14};
    for (int type = 0; type <= 18; ++type) EXPECT_EQ(S::IDDT2JSDMT(type), requestToSlot[type]);
    EXPECT_EQ(S::IDDT2JSDMT(19), 0);
    // Every slot's request type leads back to the same slot.
    for (int slot = 1; slot <= 14; ++slot) EXPECT_EQ(S::IDDT2JSDMT(S::JSDMT2IDDT(slot)), slot);
}

TEST(ConversionTablesTest, ContainerAndFacadeTypes) {
    // Entry 0 only fills the place so that the index equals the type; 0 itself must throw, as
    // checked below.
    const int contentToRequest[9] = {0, 4, 5, 12, 3, 9, 10, 8, 11};
    for (int t = 1; t <= 8; ++t) EXPECT_EQ(S::HVGCT2IDDT(t), contentToRequest[t]);
    for (int t : {0, 9, -3}) {
        try {
            S::HVGCT2IDDT(t);
            ADD_FAILURE() << t;
        } catch (const NotImplementedException& e) {
            EXPECT_EQ(e.reason(), "Please Implement this new HVGCType!");
        }
    }
    const int facadeToParameter[7] = {-1, 1, 3, 0, 5, 6, 7};
    for (int t = 1; t <= 6; ++t) EXPECT_EQ(S::WMSSDT2HLDT(t), facadeToParameter[t]);
    for (int t : {0, 7}) {
        try {
            S::WMSSDT2HLDT(t);
            ADD_FAILURE() << t;
        } catch (const NotImplementedException& e) {
            EXPECT_EQ(e.reason(), "Please Implement this new data type!");
        }
    }
}

// One server text with the number read from it and the pressure (hPa) and altitude (m) expected,
// which need not repeat that number.
struct LevelCase {
    const char* server;
    int serverPressure, pressure, altitude;
};

TEST(HeightLevelTest, ServerLevels) {
    // Large numbers are pressures and stay as they are. The small "10" is taken as a height: 10 m
    // gives about 1012.05 hPa, kept as 1012. For "0" the altitude is 2 because it fits the
    // whole-number pressure 1013, not the exact 1013.25. Letters after the digits don't disturb
    // the reading.
    const LevelCase cases[] = {
        {"850", 850, 850, 1457},   {"500", 500, 500, 5574}, {"300", 300, 300, 9163},
        {"10", 10, 1012, 10},      {"0", 0, 1013, 2},       {"", 0, 1013, 2},
        {"925hPa", 925, 925, 761},
    };
    for (const LevelCase& c : cases) {
        const HeightLevel level = HeightLevel::initWithServerLevel(c.server);
        // The text is kept exactly as given, so "925hPa" keeps its suffix.
        EXPECT_EQ(level.serverPressureStr(), c.server);
        EXPECT_EQ(level.serverPressure(), c.serverPressure) << c.server;
        EXPECT_EQ(level.pressure(), c.pressure) << c.server;
        EXPECT_EQ(level.altitude(), c.altitude) << c.server;
        EXPECT_FALSE(level.files());
    }
}

TEST(HeightLevelTest, BarometricFormula) {
    // The formula raises 1 - h / 44330.7607 to a fractional power, and above that height the base
    // is negative. The result must then be 0, not a NaN; 44331 lies just past the limit.
    EXPECT_EQ(HeightLevel::HeightToAtmPressureInhPa(50000), 0.0);
    EXPECT_EQ(HeightLevel::HeightToAtmPressureInhPa(44331), 0.0);
    EXPECT_NEAR(HeightLevel::HeightToAtmPressureInhPa(0), 1013.25, 1e-9);
    // Pressures of zero and below all give the height at which the formula's pressure reaches
    // zero.
    EXPECT_DOUBLE_EQ(HeightLevel::AtmPressureToHeightInM(-5), 44330.7607);
    EXPECT_DOUBLE_EQ(HeightLevel::AtmPressureToHeightInM(0), 44330.7607);
    EXPECT_NEAR(HeightLevel::AtmPressureToHeightInM(1013.25), 0.0, 1e-9);
    // Powers whose values are known, not the formula again.
    const struct {
        double base, exponent, value;
    } powers[] = {{2, 10, 1024},   {9, 0.5, 3},    {0.25, 0.5, 0.5},
                  {1, 5.25588, 1}, {10, -2, 0.01}, {1013.25, 1, 1013.25}};
    // The tolerance scales with the expected value, about 1e-6 for 1024 and 1e-11 for 0.01, so
    // small results are held as strictly as large ones.
    for (const auto& p : powers)
        EXPECT_NEAR(HeightLevel::adequatePow(p.base, p.exponent), p.value, 1e-9 * p.value)
            << p.base << "^" << p.exponent;
    // The two conversions undo each other within the formula's range.
    for (double h : {0.0, 1500.0, 9000.0, 30000.0})
        EXPECT_NEAR(HeightLevel::AtmPressureToHeightInM(HeightLevel::HeightToAtmPressureInhPa(h)),
                    h, 1e-6);
}
