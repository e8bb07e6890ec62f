// Real GFS fields converted to GRIB edition 1 by ecCodes: the decoder must give the values
// ecCodes reads from them (tools/fixtures/make_grib_fixtures.sh remakes both).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "streaming/GRIBMessage.h"
#include "tests/streaming/GribTestSupport.h"

using gribtest::ReadFixture;

namespace {

// What ecCodes reads from one fixture: named header numbers and statistics in keys, sampled grid
// points in points. A point's index counts from 0 in message order, the same index r.values uses.
struct Expected {
    std::map<std::string, double> keys;
    std::vector<std::pair<size_t, double>> points;  // NaN for a missing point
};

// Reads a text file of one entry per line: "point <index> <value>" adds a sample, any other first
// word is a key followed by its number. Empty lines and lines starting with # are skipped. A file
// that cannot be opened gives an empty result, which the caller catches by requiring more than 50
// points.
Expected ReadExpected(const std::string& name) {
    std::ifstream in(std::string(NUBI_SOURCE_DIR) + "/tests/fixtures/grib/" + name + ".expected");
    Expected e;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "point") {
            size_t index;
            // Read as text first, because the word "missing" would fail a numeric extraction.
            std::string value;
            words >> index >> value;
            e.points.emplace_back(index, value == "missing" ? NAN : std::stod(value));
        } else {
            // The entry is created before the number is read, so a key whose number does not parse
            // ends up as 0 rather than absent.
            words >> e.keys[key];
        }
    }
    return e;
}

// The tolerance is relative above 1 and absolute below: an expected 100000 allows 0.1, an expected
// 0.2 allows 0.000001. Without the floor of 1, values at or near zero would have to match almost
// exactly. A NaN on either side compares false.
bool Near(double actual, double expected) {
    return std::fabs(actual - expected) <= 1e-6 * std::max(1.0, std::fabs(expected));
}

class GribFixture : public testing::TestWithParam<const char*> {};

// Checks one message through both entry points: DecodeGRIBRecord for the exact header and float
// values, then ReadGRIBMessage for the quantised bytes made from the same input.
TEST_P(GribFixture, GivesTheValuesEcCodesReads) {
    const std::string name = GetParam();
    const auto bytes = ReadFixture(name + ".grib1");
    const Expected e = ReadExpected(name);
    ASSERT_FALSE(bytes.empty());
    ASSERT_GT(e.points.size(), 50u);

    grib::GRIBRecord r;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(grib::DecodeGRIBRecord(bytes.data(), bytes.size(), r));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // at() throws for a key the expected file lacks, so the test fails instead of comparing with a
    // silent 0.
    auto key = [&](const char* k) { return e.keys.at(k); };
    EXPECT_EQ(r.Ni, key("Ni"));
    EXPECT_EQ(r.Nj, key("Nj"));
    EXPECT_DOUBLE_EQ(r.La1, key("latitudeOfFirstGridPointInDegrees"));
    EXPECT_DOUBLE_EQ(r.Lo1, key("longitudeOfFirstGridPointInDegrees"));
    EXPECT_DOUBLE_EQ(r.La2, key("latitudeOfLastGridPointInDegrees"));
    EXPECT_DOUBLE_EQ(r.Lo2, key("longitudeOfLastGridPointInDegrees"));
    EXPECT_EQ(r.scanPositiveJ, key("jScansPositively") == 1);
    EXPECT_EQ(r.bitsPerValue, key("bitsPerValue"));
    EXPECT_EQ(r.hasBitmap, key("bitmapPresent") == 1);
    EXPECT_EQ(r.binaryScale, key("binaryScaleFactor"));
    EXPECT_EQ(r.decimalScale, key("decimalScaleFactor"));

    ASSERT_EQ(r.values.size(), size_t(r.Ni) * size_t(r.Nj));
    double minimum = INFINITY, maximum = -INFINITY, sum = 0;
    size_t missing = 0;
    for (float v : r.values) {
        // Missing points must stay out of the minimum, maximum and sum, since the marker is an
        // ordinary float and would distort them.
        if (v == grib::kMissingValue) {
            ++missing;
            continue;
        }
        minimum = std::min(minimum, double(v));
        maximum = std::max(maximum, double(v));
        sum += v;
    }
    EXPECT_EQ(missing, key("numberOfMissing"));
    EXPECT_TRUE(Near(minimum, key("min"))) << minimum;
    EXPECT_TRUE(Near(maximum, key("max"))) << maximum;
    // The mean is taken over present points only, so the missing count is subtracted from the
    // divisor.
    EXPECT_TRUE(Near(sum / double(r.values.size() - missing), key("average")));
    for (const auto& [index, value] : e.points) {
        ASSERT_LT(index, r.values.size());
        if (std::isnan(value))
            EXPECT_EQ(r.values[index], grib::kMissingValue) << index;
        else
            EXPECT_TRUE(Near(r.values[index], value))
                << index << ": " << r.values[index] << " != " << value;
    }

    // The bytes the wind-detail path makes of them.
    GRIBMessage<uint8_t> m{};
    // Scale 1, offset 127.5 and bounds 0 to 255: a value of -3.2 becomes 124.3 and is stored as
    // 124.
    ASSERT_EQ(ReadGRIBMessage(bytes.data(), bytes.size(), &m, 1.0, 127.5, 0.0, 255.0), 0);
    EXPECT_EQ(m.Ni, r.Ni);
    EXPECT_EQ(m.Nj, r.Nj);
    EXPECT_FLOAT_EQ(m.La1, float(key("latitudeOfFirstGridPointInDegrees")));
    EXPECT_FLOAT_EQ(m.Lo2, float(key("longitudeOfLastGridPointInDegrees")));
    for (const auto& [index, value] : e.points) {
        const double shifted = 127.5 + value;
        // Clamping comes before the cast, and the cast truncates: 3.7 gives 131.2 and then 131,
        // while 200 gives 327.5, clamped to 255. A missing point takes the upper bound, 255.
        const int expected = std::isnan(value) ? 255 : int(std::clamp(shifted, 0.0, 255.0));
        // A value a rounding step from a whole number may land on either side of it.
        const int slack = std::fabs(shifted - std::round(shifted)) < 1e-4 ? 1 : 0;
        EXPECT_NEAR(m.data[index], expected, slack) << index;
    }
    // After a return of 0 the caller owns data and must release it with free, not delete.
    std::free(m.data);
}

// Each name is a file stem: the test adds .grib1 for the message and .expected for the numbers to
// compare with.
INSTANTIATE_TEST_SUITE_P(Gfs, GribFixture,
                         testing::Values("gfs_10u_13bit", "gfs_lsm_2bit", "gfs_sd_8bit",
                                         "gfs_2t_16bit", "gfs_sp_24bit", "gfs_gh1000_25bit",
                                         "gfs_orog_28bit", "gfs_soilt_bitmap",
                                         "gfs_10v_south_north", "gfs_2t_constant"));

// The first latitude stays at the south pole, so a reader of the result must take the row
// direction from La1 and La2 and not assume north comes first.
TEST(GribFixtures, SouthToNorthKeepsTheMessageOrder) {
    const auto bytes = ReadFixture("gfs_10v_south_north.grib1");
    GRIBMessage<uint8_t> m{};
    ASSERT_EQ(ReadGRIBMessage(bytes.data(), bytes.size(), &m, 1.0, 127.5, 0.0, 255.0), 0);
    EXPECT_FLOAT_EQ(m.La1, -90.0f);
    EXPECT_FLOAT_EQ(m.La2, 90.0f);
    std::free(m.data);
}

// A fixture the decoder must turn down, with the exact text it writes to stderr; an empty string
// means it must write nothing.
struct Refused {
    const char* file;
    const char* errors;
};

class GribRefusedFixture : public testing::TestWithParam<Refused> {};

TEST_P(GribRefusedFixture, IsRefused) {
    const auto bytes = ReadFixture(GetParam().file);
    ASSERT_FALSE(bytes.empty());
    // Recognisable values are put in beforehand, so the checks below show that a refusal leaves
    // the caller's struct untouched.
    GRIBMessage<uint8_t> m{1, 2, nullptr, 3, 4, 5, 6};
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadGRIBMessage(bytes.data(), bytes.size(), &m, 1.0, 127.5, 0.0, 255.0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().errors);
    EXPECT_EQ(m.Ni, 1);
    EXPECT_EQ(m.data, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, GribRefusedFixture,
    testing::Values(Refused{"gfs_r30_edition2.grib2", "Message GRIB version is not 1: 2\n"},
                    // A rotated grid (type 10) is no regular one, and is refused as such, in
                    // silence: its GDS is 370 bytes long only by its 82 vertical coordinates.
                    Refused{"rotated_ll_constant.grib1", ""},
                    Refused{"regular_gg_constant.grib1", ""},
                    // Complex packing does not divide into whole values.
                    Refused{"spherical_pressure_level.grib1", "Inconsistent harmonic BDS !!!!\n"}));

// Each case spoils a message that decodes well, so the refusal can only come from the damage. The
// first three contradict the buffer size and fail silently; the last is consistent on the outside
// and fails with a message.
TEST(GribFixtures, DamagedCopiesAreRefused) {
    const auto good = ReadFixture("gfs_10u_13bit.grib1");
    ASSERT_GT(good.size(), 1000u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* errors;
    };
    std::vector<Case> cases;
    // Cut inside the data section: the message runs past the buffer.
    cases.push_back({"cut in the data", {good.begin(), good.begin() + long(good.size() / 2)}, ""});
    // Half of the four-byte end marker is gone, so the stated total is 2 bytes more than the
    // buffer.
    cases.push_back({"cut before the end section", {good.begin(), good.end() - 2}, ""});
    // The total length claims more than the buffer holds.
    auto longer = good;
    // Octets 4 to 6 hold the total length, high byte first, so one step in the middle byte is
    // worth 256 bytes.
    longer[5] += 1;
    cases.push_back({"length past the buffer", longer, ""});
    // The data section claims fewer bytes than the packed values need.
    auto shortData = good;
    shortData.resize(good.size() - 1000);
    // The total is rewritten to match the shortened buffer; otherwise the message would already be
    // refused for running past it and the data section check would not be reached.
    const uint32_t total = uint32_t(shortData.size());
    shortData[4] = uint8_t(total >> 16);
    shortData[5] = uint8_t(total >> 8);
    shortData[6] = uint8_t(total);
    // Offset of the data section: 8 bytes of indicator, 28 of product definition and 32 of grid
    // description, with no bitmap section in between.
    const size_t bds = 8 + 28 + 32;
    // The section takes what is left before the 4-byte end marker. A message cut to 4000 bytes
    // would give 4000 - 68 - 4 = 3928.
    const uint32_t bdsLength = total - uint32_t(bds) - 4;
    shortData[bds] = uint8_t(bdsLength >> 16);
    shortData[bds + 1] = uint8_t(bdsLength >> 8);
    shortData[bds + 2] = uint8_t(bdsLength);
    // The cut removed the end marker, so it is put back over the last four bytes; only the lack of
    // packed values remains wrong.
    std::copy(good.end() - 4, good.end(), shortData.end() - 4);
    cases.push_back({"data section too short", shortData, "Message GRIB lenght is inconsistent\n"});

    for (const Case& c : cases) {
        GRIBMessage<uint8_t> m{1, 2, nullptr, 3, 4, 5, 6};
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadGRIBMessage(c.bytes.data(), c.bytes.size(), &m, 1.0, 127.5, 0.0, 255.0), -1)
            << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors) << c.name;
        EXPECT_EQ(m.data, nullptr) << c.name;
    }
}

}  // namespace
