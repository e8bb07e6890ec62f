// The weather data shipped with the app: the bundle parameters' file lists, the loads from the
// bundle, and every bundle file through the background conversion.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "streaming/WorldMapDataService.h"
#include "streaming/WorldMapStreamingService.h"
#include "tests/support/QtApp.h"

using namespace streaming;

namespace {

// The resources directory is a process-wide setting, so it is set before any load and cleared
// after each test. The data service is a member, and googletest builds a new fixture for every
// test, so a test may replace file lists without affecting the next.
class BundleWeatherDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        platform::paths::setResourcesDirectory(std::string(NUBI_SOURCE_DIR) + "/resources");
        data.createLocalHeightLevelData();
    }
    void TearDown() override { platform::paths::setResourcesDirectory(""); }

    // Loads file t of a bundle parameter and waits for the loader to finish.
    std::shared_ptr<NGImageDescriptor> load(int t, int type) {
        auto d = data.loadLocalGRIBDataAtTimeIndex(t, 0, type);
        if (!d) return d;
        // Not loading is not enough to show a result, so the wait also asks for an image, bytes or
        // a counted failure. Climate maps arrive as images and wind files as bytes; counting
        // failures lets a missing file end the wait early. EXPECT is used because ASSERT cannot
        // leave a function that returns a value.
        EXPECT_TRUE(platform::runMainLoopUntil(
            [&] {
                return !d->isLoading() &&
                       (d->hasImage() || d->imageData() || d->downloadFailedCount() > 0);
            },
            10));
        return d;
    }

    WorldMapDataService data;
};

}  // namespace

// Wind files are numbered from 0, so index 12 is file 12, while climate files are numbered from 1,
// so index 11 is file 12.
TEST_F(BundleWeatherDataTest, FileLists) {
    for (int type : {HeightLevelDataTypeDU, HeightLevelDataTypeDV}) {
        ASSERT_EQ(data.heightLevels(type).size(), 1u);
        const HeightLevel& level = data.heightLevels(type)[0];
        EXPECT_EQ(level.serverPressureStr(), "0");
        ASSERT_TRUE(level.files());
        EXPECT_EQ(level.files()->size(), 13u);
    }
    EXPECT_EQ(data.heightLevels(HeightLevelDataTypeDU)[0].files()->names[0],
              "wrf/wind/20130808_1200_0_10u.grb");
    EXPECT_EQ(data.heightLevels(HeightLevelDataTypeDV)[0].files()->names[12],
              "wrf/wind/20130808_1200_12_10v.grb");
    for (int type = HeightLevelDataTypeSst; type <= HeightLevelDataTypeMds; ++type)
        EXPECT_EQ(data.heightLevels(type)[0].files()->size(), 12u) << type;
    EXPECT_EQ(data.heightLevels(HeightLevelDataTypeTmax)[0].files()->names[11],
              "climate/tmax/tmax_12.jp2");
    EXPECT_TRUE(data.heightLevels(HeightLevelDataTypeT).empty());

    // A first number above the last gives an empty list and replaces the twelve files set up
    // before; the level itself remains. The dv call further down likewise replaces all 13 names
    // with the single file numbered 2.
    data.createLocalHeightLevelDataForParamID("sst", "climate/", 5, 4);
    EXPECT_EQ(data.heightLevels(HeightLevelDataTypeSst)[0].files()->size(), 0u);
    data.createLocalHeightLevelDataForParamID("nope", "climate/", 1, 12);  // not a parameter
    data.createLocalHeightLevelDataForGRIBParamID("dv", "x/", 2, 2);
    EXPECT_EQ(data.heightLevels(HeightLevelDataTypeDV)[0].files()->names,
              std::vector<std::string>{"x/20130808_1200_2_10v.grb"});
}

TEST_F(BundleWeatherDataTest, LocalDataTypes) {
    // The loop starts at -1 to cover a value below the valid types as well as the gaps between the
    // local ones.
    for (int type = -1; type <= 15; ++type) {
        const bool local = type == 3 || type == 4 || (type >= 8 && type <= 13);
        EXPECT_EQ(WorldMapDataService::isLocalDataType(type), local) << type;
    }
}

TEST_F(BundleWeatherDataTest, EveryWindFileDecodes) {
    WorldMapStreamingService service;
    for (int type : {HeightLevelDataTypeDU, HeightLevelDataTypeDV}) {
        for (int t = 0; t < 13; ++t) {
            auto d = load(t, type);
            ASSERT_TRUE(d && d->imageData()) << type << " " << t;
            EXPECT_EQ(d->downloadFailedCount(), 0);
            EXPECT_EQ(d->pressureLevel(), 0);
            auto r =
                ImageDownloadData::initGRIBDataType(type == HeightLevelDataTypeDU ? 6 : 7, t, 0);
            r->setImageDesc(d);
            service.convert(*r);
            ASSERT_NE(r->type(), 0) << d->filename();
            // The grid and its edges agree: 40 steps across 100 degrees of longitude and 22 steps
            // across 55 degrees of latitude are both 2.5 degrees.
            EXPECT_EQ(r->images()[0].width, 41);
            EXPECT_EQ(r->images()[0].height, 23);
            EXPECT_FLOAT_EQ(r->latS(), 20);
            EXPECT_FLOAT_EQ(r->latN(), 75);
            EXPECT_FLOAT_EQ(r->longW(), -40);
            EXPECT_FLOAT_EQ(r->longE(), 60);
            // Wind within a storm's range around the 127.5 offset, not clamped flat.
            const uint8_t* p = r->images()[0].mipmaps[0];
            const auto [lo, hi] = std::minmax_element(p, p + 41 * 23);
            // Values clamped at either end would be 0 or 255 and break the first two bounds; a
            // constant field would have a spread of 0 and break the third.
            EXPECT_GT(*lo, 60);
            EXPECT_LT(*hi, 200);
            EXPECT_GT(*hi - *lo, 10);
        }
    }
}

TEST_F(BundleWeatherDataTest, EveryClimateMapDecodes) {
    WorldMapStreamingService service;
    for (int type = HeightLevelDataTypeSst; type <= HeightLevelDataTypeMds; ++type) {
        for (int t = 0; t < 12; ++t) {
            auto d = load(t, type);
            ASSERT_TRUE(d && d->hasImage()) << type << " " << t;
            // The conversion takes the descriptor's image as it is and refuses a colour one for
            // these types, so the loader has to deliver grey.
            EXPECT_EQ(d->image().format(), QImage::Format_Grayscale8);
            auto r = ImageDownloadData::initGRIBDataType(type + 5, t, 0);  // 13 .. 18
            r->setImageDesc(d);
            service.convert(*r);
            ASSERT_EQ(r->type(), type + 5) << d->filename();
            EXPECT_EQ(r->images()[0].width, 256);
            EXPECT_EQ(r->images()[0].height, 128);
        }
    }
}

TEST_F(BundleWeatherDataTest, MissingFileIsAFailure) {
    // The list has one entry, so index 0 is valid and a descriptor is returned; the failure comes
    // from the load itself.
    data.createLocalHeightLevelDataForParamID("mds", "nowhere/", 1, 1);
    auto d = load(0, HeightLevelDataTypeMds);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->downloadFailedCount(), 1);
    EXPECT_FALSE(d->hasImage());
    EXPECT_FALSE(d->isLoading());
    // Indices outside the tables give no load order at all.
    EXPECT_FALSE(data.loadLocalGRIBDataAtTimeIndex(13, 0, HeightLevelDataTypeDU));
    // Wind has one level and 13 files, so level 1 here and time index 13 above are each the first
    // value past the end. T has no levels, so even index 0 is outside.
    EXPECT_FALSE(data.loadLocalGRIBDataAtTimeIndex(0, 1, HeightLevelDataTypeDU));
    EXPECT_FALSE(data.loadLocalGRIBDataAtTimeIndex(0, 0, HeightLevelDataTypeT));
}
