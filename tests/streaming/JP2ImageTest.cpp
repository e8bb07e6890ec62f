// PluviJP2Image against opj_decompress: the fixtures in tests/fixtures/jp2 were compressed with
// opj_compress and their references decoded with opj_decompress (tools/fixtures/).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

#include "engine/PluviJP2Image.h"
#include "tests/streaming/JP2TestSupport.h"

using jp2test::readFile;
using jp2test::readPnm;

namespace {

bool load(PluviJP2Image* image, const std::string& name) {
    const std::vector<uint8_t> bytes = readFile(jp2test::fixture("jp2/" + name));
    return PluviJP2ImageInitWithMemory(image, bytes.data(), bytes.size());
}

struct DecodeCase {
    const char* file;
    std::optional<PluviJP2DecodeRegion> region;
    const char* reference;
    uint32_t precision;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.file << " -> " << c.reference; }

class JP2DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(JP2DecodeTest, MatchesOpjDecompress) {
    const DecodeCase& c = GetParam();
    const jp2test::Pnm expected = readPnm(jp2test::fixture(std::string("jp2/") + c.reference));
    ASSERT_FALSE(expected.samples.empty()) << c.reference;

    PluviJP2ImageScope scope;
    PluviJP2Image& image = scope.image;
    ASSERT_TRUE(load(&image, c.file));
    ASSERT_TRUE(PluviJP2ImageDecodeRegion(&image, c.region ? &*c.region : nullptr));
    EXPECT_EQ(image.width, expected.width);
    EXPECT_EQ(image.height, expected.height);
    EXPECT_EQ(image.numComponents, expected.components);
    EXPECT_EQ(image.precision, c.precision);
    EXPECT_EQ(image.isSigned, 0u);
    EXPECT_EQ(image.position, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.pixels) % 16, 0u);
    ASSERT_EQ(image.pixelBytes, expected.samples.size());
    EXPECT_EQ(std::memcmp(image.pixels, expected.samples.data(), image.pixelBytes), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, JP2DecodeTest,
    testing::Values(DecodeCase{"grey8.jp2", std::nullopt, "grey8.pgm", 8},
                    DecodeCase{"grey8.jp2", PluviJP2DecodeRegion{1, 0, 0, 64, 48}, "grey8_r1.pgm",
                               8},
                    DecodeCase{"grey16.jp2", std::nullopt, "grey16.pgm", 16},
                    DecodeCase{"tiled16.jp2", std::nullopt, "tiled16.pgm", 16},
                    DecodeCase{"tiled16.jp2", PluviJP2DecodeRegion{0, 20, 10, 100, 70},
                               "tiled16_d20_10_100_70.pgm", 16},
                    DecodeCase{"tiled16.jp2", PluviJP2DecodeRegion{1, 20, 10, 100, 70},
                               "tiled16_r1_d20_10_100_70.pgm", 16},
                    DecodeCase{"rgb4x2.jp2", std::nullopt, "rgb4x2.ppm", 8},
                    DecodeCase{"rgb_lossy.jp2", std::nullopt, "rgb_lossy.ppm", 8},
                    DecodeCase{"big.jp2", PluviJP2DecodeRegion{2, 0, 0, 1024, 1024},
                               "big_r2_d0_0_1024_1024.pgm", 8},
                    // Too large to decode whole, but a window of it is small enough.
                    DecodeCase{"big16k.jp2", PluviJP2DecodeRegion{2, 0, 0, 1024, 1024},
                               "big_r2_d0_0_1024_1024.pgm", 8},
                    // The only tile-part gives no length: it runs to the end of the data.
                    DecodeCase{"psot0.jp2", std::nullopt, "grey8.pgm", 8},
                    // So does the last of twelve, in strict mode too.
                    DecodeCase{"tiled16_psot0.jp2", std::nullopt, "tiled16.pgm", 16}));

TEST(JP2Image, SixteenBitFieldHasTwoBytesPerSample) {
    PluviJP2ImageScope scope;
    ASSERT_TRUE(load(&scope.image, "grey16.jp2"));
    ASSERT_TRUE(PluviJP2ImageDecode(&scope.image));
    EXPECT_EQ(scope.image.width, 256u);
    EXPECT_EQ(scope.image.height, 128u);
    EXPECT_EQ(scope.image.pixelBytes, 65536u);
}

TEST(JP2Image, ThreeComponentsInterleavePixelByPixel) {
    PluviJP2ImageScope scope;
    ASSERT_TRUE(load(&scope.image, "rgb4x2.jp2"));
    ASSERT_TRUE(PluviJP2ImageDecode(&scope.image));
    ASSERT_EQ(scope.image.pixelBytes, 24u);
    // The source image: component c of pixel (x, y) is x * 60 + y * 20 + c * 7.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                EXPECT_EQ(scope.image.pixels[(y * 4 + x) * 3 + c], x * 60 + y * 20 + c * 7);
}

// Signed samples keep their low 16 bits; opj_decompress wrote them little-endian.
TEST(JP2Image, SignedSamplesKeepTheirLowBits) {
    const std::vector<uint8_t> raw = readFile(jp2test::fixture("jp2/signed16.rawl"));
    ASSERT_EQ(raw.size(), 32u * 16u * 2u);
    PluviJP2ImageScope scope;
    ASSERT_TRUE(load(&scope.image, "signed16.jp2"));
    ASSERT_TRUE(PluviJP2ImageDecode(&scope.image));
    EXPECT_EQ(scope.image.isSigned, 1u);
    EXPECT_EQ(scope.image.precision, 16u);
    ASSERT_EQ(scope.image.pixelBytes, raw.size());
    const auto* samples = reinterpret_cast<const uint16_t*>(scope.image.pixels);
    for (size_t i = 0; i < raw.size() / 2; ++i)
        ASSERT_EQ(samples[i], uint16_t(raw[2 * i] | raw[2 * i + 1] << 8)) << "sample " << i;
}

// Separate records decode on separate threads at once.
TEST(JP2Image, RecordsDecodeOnSeveralThreadsAtOnce) {
    const std::vector<uint8_t> bytes = readFile(jp2test::fixture("jp2/tiled16.jp2"));
    const jp2test::Pnm expected = readPnm(jp2test::fixture("jp2/tiled16.pgm"));
    std::atomic<int> matches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                PluviJP2ImageScope scope;
                if (PluviJP2ImageInitWithMemory(&scope.image, bytes.data(), bytes.size()) &&
                    PluviJP2ImageDecode(&scope.image) &&
                    scope.image.pixelBytes == expected.samples.size() &&
                    std::memcmp(scope.image.pixels, expected.samples.data(),
                                scope.image.pixelBytes) == 0)
                    ++matches;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(matches, 20);
}

TEST(JP2Image, HeaderReadFillsSizesWithoutDecoding) {
    PluviJP2ImageScope scope;
    PluviJP2Image& image = scope.image;
    ASSERT_TRUE(load(&image, "big.jp2"));
    ASSERT_TRUE(PluviJP2ImageReadHeader(&image));
    EXPECT_EQ(image.width, 4096u);
    EXPECT_EQ(image.height, 4096u);
    EXPECT_EQ(image.numComponents, 1u);
    EXPECT_EQ(image.precision, 8u);
    EXPECT_EQ(image.pixelBytes, 4096u * 4096u);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.position, 0);
}

// The elevation streamer reads the header once and then decodes many windows of one record.
TEST(JP2Image, OneRecordDecodesSeveralRegions) {
    const jp2test::Pnm whole = readPnm(jp2test::fixture("jp2/tiled16.pgm"));
    const jp2test::Pnm window = readPnm(jp2test::fixture("jp2/tiled16_d20_10_100_70.pgm"));
    PluviJP2ImageScope scope;
    PluviJP2Image& image = scope.image;
    ASSERT_TRUE(load(&image, "tiled16.jp2"));
    ASSERT_TRUE(PluviJP2ImageReadHeader(&image));
    for (int round = 0; round < 2; ++round) {
        const PluviJP2DecodeRegion region{0, 20, 10, 100, 70};
        ASSERT_TRUE(PluviJP2ImageDecodeRegion(&image, &region));
        ASSERT_EQ(image.pixelBytes, window.samples.size());
        EXPECT_EQ(std::memcmp(image.pixels, window.samples.data(), image.pixelBytes), 0);
        ASSERT_TRUE(PluviJP2ImageDecode(&image));
        ASSERT_EQ(image.pixelBytes, whole.samples.size());
        EXPECT_EQ(std::memcmp(image.pixels, whole.samples.data(), image.pixelBytes), 0);
    }
}

TEST(JP2MemoryStream, SeekAcceptsTheEndAndRefusesBeyond) {
    PluviJP2ImageScope scope;
    PluviJP2Image& image = scope.image;
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(PluviJP2ImageInitWithMemory(&image, bytes, sizeof bytes));
    EXPECT_TRUE(PluviJP2MemorySeek(4, &image));
    EXPECT_EQ(image.position, 4);
    EXPECT_FALSE(PluviJP2MemorySeek(11, &image));
    EXPECT_FALSE(PluviJP2MemorySeek(-1, &image));
    EXPECT_EQ(image.position, 4);
    EXPECT_TRUE(PluviJP2MemorySeek(10, &image));
    EXPECT_EQ(image.position, 10);
}

TEST(JP2MemoryStream, ReadStopsAtTheEnd) {
    PluviJP2ImageScope scope;
    PluviJP2Image& image = scope.image;
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(PluviJP2ImageInitWithMemory(&image, bytes, sizeof bytes));
    uint8_t out[16] = {};
    EXPECT_EQ(PluviJP2MemoryRead(out, 3, &image), 3u);
    EXPECT_EQ(out[2], 2);
    ASSERT_TRUE(PluviJP2MemorySeek(7, &image));
    EXPECT_EQ(PluviJP2MemoryRead(out, 16, &image), 3u);  // only what remains
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(image.position, 10);
    // At the end: OpenJPEG's end-of-stream answer, not 0, on which it would ask again for ever.
    EXPECT_EQ(PluviJP2MemoryRead(out, 16, &image), size_t(-1));
    EXPECT_EQ(image.position, 10);
    EXPECT_EQ(PluviJP2MemoryRead(out, 0, &image), 0u);
}

TEST(JP2MemoryStream, SkipStopsAtTheEnd) {
    PluviJP2ImageScope scope;
    PluviJP2Image& image = scope.image;
    const uint8_t bytes[10] = {};
    ASSERT_TRUE(PluviJP2ImageInitWithMemory(&image, bytes, sizeof bytes));
    EXPECT_EQ(PluviJP2MemorySkip(4, &image), 4);
    EXPECT_EQ(PluviJP2MemorySkip(100, &image), 6);
    EXPECT_EQ(image.position, 10);
    EXPECT_EQ(PluviJP2MemorySkip(1, &image), 0);
    EXPECT_EQ(PluviJP2MemorySkip(-3, &image), -1);
    EXPECT_EQ(image.position, 10);
}

TEST(JP2Image, InitRefusesNoData) {
    PluviJP2ImageScope scope;
    EXPECT_FALSE(PluviJP2ImageInitWithMemory(&scope.image, nullptr, 0));
    EXPECT_EQ(scope.image.data, nullptr);
    EXPECT_FALSE(PluviJP2ImageDecode(&scope.image));
    EXPECT_FALSE(PluviJP2ImageReadHeader(&scope.image));
}

// A header that claims a size whose byte count passes 32 bits (60000 x 60000 x 3): a 32-bit
// product would wrap to a small count and under-allocate; here the header read fails.
TEST(JP2Image, HeaderPastThirtyTwoBitsFails) {
    PluviJP2ImageScope scope;
    PluviJP2Image& image = scope.image;
    ASSERT_TRUE(load(&image, "huge.jp2"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PluviJP2ImageReadHeader(&image));
    EXPECT_FALSE(PluviJP2ImageDecode(&image));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("JPEG 2000"), std::string::npos);
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.pixelBytes, 0u);
    EXPECT_EQ(image.pixels, nullptr);
}

// 30000 x 30000 bytes fit in 32 bits: the header tells the truth, the decode is refused
// before OpenJPEG allocates for it.
TEST(JP2Image, HugeImageHeaderReadsButDecodeIsRefused) {
    PluviJP2ImageScope scope;
    PluviJP2Image& image = scope.image;
    ASSERT_TRUE(load(&image, "huge8.jp2"));
    ASSERT_TRUE(PluviJP2ImageReadHeader(&image));
    EXPECT_EQ(image.pixelBytes, 900000000u);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PluviJP2ImageDecode(&image));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("too large"), std::string::npos);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.pixelBytes, 0u);
    EXPECT_EQ(image.position, 0);
}

// A raster stored as one tile of 16384 x 8192 (2^27 samples): a window costs what its own
// samples cost, whatever the tile's size; the whole raster at full resolution is too large.
TEST(JP2Image, WindowsOfOneLargeTileDecode) {
    PluviJP2ImageScope scope;
    PluviJP2Image& image = scope.image;
    ASSERT_TRUE(load(&image, "onetile.jp2"));
    const PluviJP2DecodeRegion corner{0, 0, 0, 256, 256};
    ASSERT_TRUE(PluviJP2ImageDecodeRegion(&image, &corner));
    ASSERT_EQ(image.width, 256u);
    ASSERT_EQ(image.height, 256u);
    for (uint32_t y = 0; y < 256; y += 17)
        for (uint32_t x = 0; x < 256; x += 13)
            ASSERT_EQ(image.pixels[y * 256 + x], (x * 3 + y * 5) % 256) << x << "," << y;
    // The whole raster at a quarter of its size: 4096 x 2048 samples.
    const PluviJP2DecodeRegion quarter{2, 0, 0, 16384, 8192};
    ASSERT_TRUE(PluviJP2ImageDecodeRegion(&image, &quarter));
    EXPECT_EQ(image.width, 4096u);
    EXPECT_EQ(image.height, 2048u);
    EXPECT_EQ(image.pixels[size_t(2047) * 4096 + 4095], 90);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PluviJP2ImageDecode(&image));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("too large"), std::string::npos);
    EXPECT_EQ(image.pixels, nullptr);
}

struct FailureCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::optional<PluviJP2DecodeRegion> region;
    bool headerReads;                   // whether the header alone is fine
    const char* message = "JPEG 2000";  // part of what goes to stderr
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class JP2FailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(JP2FailureTest, FailsCleanlyWithAMessage) {
    const FailureCase& c = GetParam();
    PluviJP2ImageScope scope;
    PluviJP2Image& image = scope.image;
    ASSERT_TRUE(PluviJP2ImageInitWithMemory(&image, c.bytes.data(), c.bytes.size()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(PluviJP2ImageReadHeader(&image), c.headerReads);
    if (!c.headerReads) {
        EXPECT_EQ(image.width, 0u);
        EXPECT_EQ(image.pixelBytes, 0u);
    }
    EXPECT_FALSE(PluviJP2ImageDecodeRegion(&image, c.region ? &*c.region : nullptr));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.pixelBytes, 0u);
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.position, 0);
}

std::vector<uint8_t> jp2FixtureBytes(const char* name) {
    return readFile(jp2test::fixture(std::string("jp2/") + name));
}

// onetile.jp2 with code-blocks of 4 x 4 in its main header: some eleven million records for
// its one tile, whatever window is asked for (the data no longer fit, but nothing gets that far).
std::vector<uint8_t> tinyCodeBlocks() {
    std::vector<uint8_t> bytes = jp2FixtureBytes("onetile.jp2");
    for (size_t i = 0; i + 10 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0x52) {  // COD: Lcod, Scod, SGcod, levels, xcb, ycb
            bytes[i + 10] = 0;
            bytes[i + 11] = 0;
            break;
        }
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Broken, JP2FailureTest,
    testing::Values(
        FailureCase{"NotJP2", {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', '2'}, std::nullopt, false},
        FailureCase{"Pgm", jp2FixtureBytes("grey8.pgm"), std::nullopt, false},
        FailureCase{"Truncated", jp2FixtureBytes("truncated.jp2"), std::nullopt, true},
        FailureCase{"WholeOfAHugeImage", jp2FixtureBytes("big16k.jp2"), std::nullopt, true},
        FailureCase{"TileOfTooManyCodeBlocks", tinyCodeBlocks(),
                    PluviJP2DecodeRegion{0, 0, 0, 256, 256}, true, "too large"},
        FailureCase{"ComponentsOfDifferentSizes", jp2FixtureBytes("sub420.jp2"), std::nullopt, false},
        FailureCase{"WindowOutsideImage", jp2FixtureBytes("grey8.jp2"),
                    PluviJP2DecodeRegion{0, 100, 100, 200, 200}, true},
        FailureCase{"EmptyWindow", jp2FixtureBytes("grey8.jp2"),
                    PluviJP2DecodeRegion{0, 10, 10, 10, 20}, true},
        FailureCase{"NegativeReduce", jp2FixtureBytes("grey8.jp2"),
                    PluviJP2DecodeRegion{-1, 0, 0, 64, 48}, true},
        FailureCase{"ReduceBeyondAnyCodestream", jp2FixtureBytes("grey8.jp2"),
                    PluviJP2DecodeRegion{70, 0, 0, 64, 48}, true},
        FailureCase{"ReduceBeyondResolutions", jp2FixtureBytes("grey8.jp2"),
                    PluviJP2DecodeRegion{4, 0, 0, 64, 48}, true},
        // 213 bytes announcing 60000 tiles of one pixel's width (a fuzz finding): refused
        // before OpenJPEG sets them up, which took seconds and hundreds of megabytes.
        FailureCase{"TooManyTiles", jp2FixtureBytes("manytiles.jp2"),
                    PluviJP2DecodeRegion{5, 0, 0, 100, 100}, false, "too many tiles"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Every cut of a small file fails without touching memory outside the data (the sanitizer
// build checks the latter).
TEST(JP2Image, EveryTruncationFails) {
    const std::vector<uint8_t> bytes = jp2FixtureBytes("grey8.jp2");
    testing::internal::CaptureStderr();
    for (size_t size = 1; size < bytes.size(); size += 3) {
        PluviJP2ImageScope scope;
        ASSERT_TRUE(PluviJP2ImageInitWithMemory(&scope.image, bytes.data(), size));
        EXPECT_FALSE(PluviJP2ImageDecode(&scope.image)) << "cut at " << size;
        EXPECT_EQ(scope.image.pixels, nullptr);
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
