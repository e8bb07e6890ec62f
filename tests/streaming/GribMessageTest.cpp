/*
 * Builds small GRIB edition 1 messages in memory, decodes them and compares the values, header
 * fields and error text with numbers worked out by hand. A MessageFields describes the message,
 * BuildMessage turns it into bytes, and the bytes go either through Decode, which quantises to
 * uint8_t, or straight to ReadGRIBMessage or DecodeGRIBRecord where a test needs other bounds,
 * another element type or the float record. Refusals are recognised by a status of -1 together
 * with the exact stderr text, so stderr is captured around the call and collected before the next
 * capture starts. A successful ReadGRIBMessage hands over a buffer that has to be released with
 * free.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "streaming/GRIBMessage.h"
#include "tests/streaming/GribTestSupport.h"

using gribtest::BuildMessage;
using gribtest::MessageFields;

namespace {

// The outcome of one decode. After success message.data points to memory already freed, so tests
// read the grid from values and use message only for its sizes and coordinates.
struct Decoded {
    int status = 0;
    GRIBMessage<uint8_t> message{};
    std::vector<uint8_t> values;
    std::string errors;
};

// Decodes with the wind-detail quantisation (scale 1, offset 127.5, range 0 to 255).
Decoded Decode(const std::vector<uint8_t>& bytes) {
    Decoded d;
    testing::internal::CaptureStderr();
    d.status = ReadGRIBMessage(bytes.data(), bytes.size(), &d.message, 1.0, 127.5, 0.0, 255.0);
    d.errors = testing::internal::GetCapturedStderr();
    // Only a status of 0 comes with a buffer. After a refusal values stays empty and message keeps
    // its zeroes.
    if (d.status == 0) {
        d.values.assign(d.message.data, d.message.data + d.message.Ni * d.message.Nj);
        std::free(d.message.data);
    }
    return d;
}

// R = -32 with D = 1: the packed integer X is the value in tenths above -3.2.
MessageFields WindMessage(std::vector<uint64_t> packed) {
    // The value is (R + X) / 10^D here: X = 0 gives -3.2, X = 32 gives 0 and X = 2032 gives 200.
    MessageFields s;
    s.decimalScale = 1;
    s.reference = {0xC2, 0x20, 0x00, 0x00};  // -32.0
    s.bitsPerValue = 16;
    s.packed = std::move(packed);
    return s;
}

TEST(GribMessage, QuantisesLikeTheWindDetailFields) {
    // -3.2 m/s, +200 m/s, and the four values around zero.
    const Decoded d = Decode(BuildMessage(WindMessage({0, 2032, 31, 32, 33, 27})));
    ASSERT_EQ(d.status, 0) << d.errors;
    // The sums are 124.3, 327.5, 127.4, 127.5, 127.6 and 127.0. The second is clamped to 255, and
    // the rest are truncated: rounding would make the fifth 128.
    EXPECT_EQ(d.values, (std::vector<uint8_t>{124, 255, 127, 127, 127, 127}));
    EXPECT_EQ(d.errors, "");
}

// The data section holds only the points marked true, so four packed values fill six grid points
// and the decoder must advance through them only at marked points. The last value, X = 100, is
// 6.8, giving 134.3 and then 134.
TEST(GribMessage, PointMissingInTheBitmapBecomesTheMaximum) {
    MessageFields s = WindMessage({0, 32, 34, 100});
    s.hasBitmap = true;
    s.bitmap = {true, false, true, true, false, true};
    const Decoded d = Decode(BuildMessage(s));
    ASSERT_EQ(d.status, 0) << d.errors;
    EXPECT_EQ(d.values, (std::vector<uint8_t>{124, 255, 127, 127, 255, 134}));
}

TEST(GribMessage, EightBitsOverThreeByTwoKeepMessageOrder) {
    MessageFields s;
    s.packed = {10, 20, 30, 40, 50, 60};
    s.scanning = 0x40;  // south to north: the order must still be the message's
    const auto bytes = BuildMessage(s);
    GRIBMessage<float> m{};
    // Scale 1, offset 0 and very wide bounds let the decoded floats through unchanged, so the
    // order can be compared directly.
    ASSERT_EQ(ReadGRIBMessage(bytes.data(), bytes.size(), &m, 1.0, 0.0, -1e9, 1e9), 0);
    EXPECT_EQ(m.Ni, 3);
    EXPECT_EQ(m.Nj, 2);
    EXPECT_EQ(std::vector<float>(m.data, m.data + 6), (std::vector<float>{10, 20, 30, 40, 50, 60}));
    // The corners also come back as the header states them; the scanning flag does not swap La1
    // and La2.
    EXPECT_FLOAT_EQ(m.La1, 1.0f);
    EXPECT_FLOAT_EQ(m.Lo1, 0.0f);
    EXPECT_FLOAT_EQ(m.La2, 0.0f);
    EXPECT_FLOAT_EQ(m.Lo2, 2.0f);
    std::free(m.data);
}

TEST(GribMessage, NegativeCoordinateIsSignAndMagnitude) {
    MessageFields s;
    s.packed = {1, 2, 3, 4, 5, 6};
    s.la1 = -1000;  // octets 0x80 0x03 0xE8
    s.lo2 = -179500;
    const auto bytes = BuildMessage(s);
    // La1 sits 10 bytes into the grid section, which starts after 8 + 28 bytes. Coordinates are in
    // thousandths of a degree with the top bit as the sign; in two's complement -1000 would be
    // 0xFF 0xFC 0x18 instead.
    ASSERT_EQ(bytes[8 + 28 + 10], 0x80);
    ASSERT_EQ(bytes[8 + 28 + 11], 0x03);
    ASSERT_EQ(bytes[8 + 28 + 12], 0xE8);
    const Decoded d = Decode(bytes);
    ASSERT_EQ(d.status, 0);
    EXPECT_FLOAT_EQ(d.message.La1, -1.0f);
    EXPECT_FLOAT_EQ(d.message.Lo2, -179.5f);
}

TEST(GribMessage, DecodesFromTheFirstGribAndIgnoresASecondMessage) {
    MessageFields first;
    first.packed = {1, 2, 3, 4, 5, 6};
    MessageFields second = first;
    second.packed = {9, 9, 9, 9, 9, 9};
    // Seven bytes of noise ahead of the message. GRIX shares three letters with the real marker,
    // so a search that stops comparing early would start in the wrong place.
    std::vector<uint8_t> bytes = {'G', 'R', 'I', 'X', 0, 1, 2};
    const auto one = BuildMessage(first);
    const auto two = BuildMessage(second);
    bytes.insert(bytes.end(), one.begin(), one.end());
    bytes.insert(bytes.end(), two.begin(), two.end());
    const Decoded d = Decode(bytes);
    ASSERT_EQ(d.status, 0);
    // The first message's 1 gives 128.5, stored as 128. Had the second message been taken, every
    // value would be 136.
    EXPECT_EQ(d.values, (std::vector<uint8_t>{128, 129, 130, 131, 132, 133}));
}

TEST(GribMessage, WideValuesAreGatheredExactly) {
    // 25 bits still go through the 32-bit buffer; 26 to 40 bits are gathered in doubles.
    for (int bits : {25, 26, 31, 40}) {
        MessageFields s;
        s.bitsPerValue = bits;
        // The largest integer the width can hold: 33554431 for 25 bits.
        const uint64_t top = (uint64_t(1) << bits) - 1;
        // The two ends of the range with their neighbours, the top bit alone and an ordinary
        // number. At widths that are not whole bytes the values start in the middle of a byte, so
        // a lost carry or a wrong shift shows up.
        s.packed = {0, 1, top, top - 1, uint64_t(1) << (bits - 1), 12345};
        // For 25 bits this is -17, and 33554431 / 2^17 is just under 256.
        s.binaryScale = -(bits - 8);  // brings top near 256
        const auto bytes = BuildMessage(s);
        grib::GRIBRecord r;
        ASSERT_TRUE(grib::DecodeGRIBRecord(bytes.data(), bytes.size(), r)) << bits;
        for (size_t i = 0; i < s.packed.size(); ++i)
            EXPECT_FLOAT_EQ(r.values[i], float(std::ldexp(double(s.packed[i]), s.binaryScale)))
                << bits << " bits, value " << i;
    }
}

TEST(GribMessage, ZeroBitsGiveTheReferenceEverywhereExceptMissingPoints) {
    MessageFields s;
    // With a width of 0 no packed integers are stored, and each present point equals R / 10^D,
    // here -10 / 10 = -1.
    s.bitsPerValue = 0;
    s.decimalScale = 1;
    s.reference = {0xC1, 0xA0, 0x00, 0x00};  // -10.0
    s.hasBitmap = true;
    s.bitmap = {true, true, false, true, true, true};
    const auto bytes = BuildMessage(s);
    grib::GRIBRecord r;
    ASSERT_TRUE(grib::DecodeGRIBRecord(bytes.data(), bytes.size(), r));
    // The float record keeps the missing marker itself; turning it into the upper bound is done
    // only when ReadGRIBMessage quantises.
    EXPECT_EQ(r.values, (std::vector<float>{-1, -1, grib::kMissingValue, -1, -1, -1}));
}

// The first byte holds the sign and a power of 16 offset by 64, the other three a fraction. In
// 0x42640000 the power is 2 and the fraction 0x64 / 256, so 256 x 100 / 256 = 100. A zero fraction
// gives 0 whatever the exponent, and the last case is the negative number of greatest size.
TEST(GribMessage, IbmFloats) {
    struct Case {
        std::array<uint8_t, 4> bytes;
        double value;
    };
    for (const Case& c :
         {Case{{0x42, 0x64, 0x00, 0x00}, 100.0}, Case{{0xC1, 0x10, 0x00, 0x00}, -1.0},
          Case{{0xC2, 0x20, 0x00, 0x00}, -32.0}, Case{{0x40, 0x80, 0x00, 0x00}, 0.5},
          Case{{0x3F, 0x10, 0x00, 0x00}, 1.0 / 256}, Case{{0x7F, 0x00, 0x00, 0x00}, 0.0},
          Case{{0xFF, 0xFF, 0xFF, 0xFF}, -std::ldexp(1.0 - std::ldexp(1.0, -24), 252)}})
        EXPECT_DOUBLE_EQ(grib::IBMFloat(c.bytes.data()), c.value);
}

// The two level octets a and b are read either as one 16-bit number or as two separate bytes,
// depending on the type. Type 100 joins them: 3 x 256 + 32 = 800. Type 101 scales each by 10: 50
// and 70 give 500 and 700. Type 114 subtracts each from 475: 75 gives 400.
TEST(GribMessage, LevelTable) {
    struct Case {
        int type, a, b;
        // Whether the type yields a first and a second value. Types such as 1 and 102 are known
        // but carry neither.
        bool first, second;
        double v1, v2;
    };
    const Case cases[] = {
        {1, 3, 4, false, false, 0, 0},          {102, 3, 4, false, false, 0, 0},
        {201, 3, 4, false, false, 0, 0},        {20, 1, 44, true, false, 3.0, 0},
        {101, 50, 70, true, true, 500, 700},    {104, 2, 3, true, true, 200, 300},
        {106, 2, 3, true, true, 200, 300},      {107, 39, 16, true, false, 1.0, 0},
        {118, 39, 16, true, false, 1.0, 0},     {108, 50, 70, true, true, 0.5, 0.7},
        {110, 5, 9, true, true, 5, 9},          {116, 5, 9, true, true, 5, 9},
        {114, 75, 100, true, true, 400, 375},   {120, 100, 200, true, true, 1000, 900},
        {123, 250, 70, true, true, 0.25, 0.07}, {124, 5, 100, true, true, 5, 1000},
        {100, 3, 32, true, false, 800, 0},      {105, 0, 10, true, false, 10, 0},
        {160, 1, 0, true, false, 256, 0},
    };
    for (const Case& c : cases) {
        const grib::GRIBLevel l = grib::GRIBLevelValues(c.type, c.a, c.b);
        EXPECT_TRUE(l.known) << c.type;
        EXPECT_EQ(l.hasFirst, c.first) << c.type;
        EXPECT_EQ(l.hasSecond, c.second) << c.type;
        // Where a flag is false the number in the table is only filler, so it is not compared.
        if (c.first) {
            EXPECT_DOUBLE_EQ(l.first, c.v1) << c.type;
        }
        if (c.second) {
            EXPECT_DOUBLE_EQ(l.second, c.v2) << c.type;
        }
    }
    // Mostly the neighbours of known types, such as 19 and 21 around 20 or 159 and 161 around 160,
    // to catch a range that reaches too far.
    for (int type : {0, 9, 19, 21, 99, 125, 159, 161, 199, 202, 255})
        EXPECT_FALSE(grib::GRIBLevelValues(type, 1, 2).known) << type;
}

// Text on stderr does not by itself mean failure: an unknown level type is reported, yet the
// status is 0.
TEST(GribMessage, UnknownLevelIsReportedAndDecodingGoesOn) {
    MessageFields s;
    s.levelType = 9;
    s.packed = {1, 2, 3, 4, 5, 6};
    const Decoded d = Decode(BuildMessage(s));
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.errors, "Unknown Level is used !!!!\n");
}

// Uses the full record, since GRIBMessage carries only the grid size, the corners and the data.
// Parameter 11 is looked up as T in K, and level octets 3 and 32 join to 800.
TEST(GribMessage, ProductDefinitionIsRead) {
    MessageFields s = WindMessage({0, 1, 2, 3, 4, 5});
    s.levelType = 100;
    s.levelA = 3;
    s.levelB = 32;
    s.parameter = 11;
    const auto bytes = BuildMessage(s);
    grib::GRIBRecord r;
    ASSERT_TRUE(grib::DecodeGRIBRecord(bytes.data(), bytes.size(), r));
    EXPECT_EQ(r.centre, 7);
    EXPECT_EQ(r.decimalScale, 1);
    EXPECT_EQ(r.year, 2024);
    EXPECT_EQ(r.referenceTime, "2024-06-15 12:30:00 UTC");
    EXPECT_EQ(r.timeRangeText, "Forecast product valid for 6 hour");
    EXPECT_DOUBLE_EQ(r.level1, 800);
    EXPECT_EQ(r.abbreviation, "T");
    EXPECT_EQ(r.unit, "K");
    EXPECT_TRUE(r.incrementsGiven);
    EXPECT_DOUBLE_EQ(r.Di, 1.0);
}

// Messages the decoder refuses: what it writes to the error stream, if anything.
struct Refusal {
    const char* name;
    MessageFields message;
    const char* errors;
};

// The baseline for the refusal cases: six values for the default grid of 3 by 2, a message that
// decodes.
MessageFields Good() {
    MessageFields s;
    s.packed = {1, 2, 3, 4, 5, 6};
    return s;
}

// Applies one change to a fresh copy of the good message, so a case differs from a decodable
// message only in what its lambda sets.
template <typename F>
MessageFields With(F change) {
    MessageFields s = Good();
    change(s);
    return s;
}

// Whether a refusal speaks is part of what is checked: unsupported grid types and oversized or
// empty grids fail silently, while wrong editions, thinned grids and inconsistent lengths each
// write their own line.
TEST(GribMessage, RefusedMessagesLeaveTheResultAlone) {
    const Refusal cases[] = {
        {"edition 2", With([](MessageFields& s) { s.edition = 2; }),
         "Message GRIB version is not 1: 2\n"},
        {"edition 0", With([](MessageFields& s) { s.edition = 0; }),
         "Message GRIB version is not 1: 0\n"},
        {"no GDS", With([](MessageFields& s) { s.hasGds = false; }), ""},
        {"Gaussian grid", With([](MessageFields& s) { s.representationType = 4; }), ""},
        {"rotated grid", With([](MessageFields& s) { s.representationType = 10; }), ""},
        // 82 vertical coordinates make the GDS 370 bytes long; the grid is not thinned.
        {"rotated grid with vertical coordinates", With([](MessageFields& s) {
             s.representationType = 10;
             s.verticalCoordinates = 82;
             s.gdsLength = 42 + 4 * 82;
         }),
         ""},
        {"thinned: a row list after the vertical coordinates", With([](MessageFields& s) {
             s.verticalCoordinates = 2;
             // 32 bytes of grid description, 8 of coordinates, then 26 bytes of row lengths. Those
             // extra 26 bytes are what marks the grid as thinned, not the coordinates before them.
             s.gdsLength = 32 + 4 * 2 + 2 * 13;
         }),
         "Sorry, thinned grids NOT supported.\n"},
        {"thinned: long GDS", With([](MessageFields& s) { s.gdsLength = 46; }),
         "Sorry, thinned grids NOT supported.\n"},
        {"thinned: Ni 65535", With([](MessageFields& s) { s.Ni = 65535; }),
         "Sorry, thinned grids NOT supported.\n"},
        {"GDS too short for a lat/lon grid", With([](MessageFields& s) { s.gdsLength = 20; }),
         "Message GRIB lenght is inconsistent\n"},
        {"data section too short", With([](MessageFields& s) { s.extraDataBytes = -3; }),
         "Message GRIB lenght is inconsistent\n"},
        {"more bits per value than the data holds", With([](MessageFields& s) {
             // Six points of 9 bits need 54 bits, but four packed values supply only 36, and
             // padding does not make up the difference.
             s.bitsPerValue = 9;
             s.packed.resize(4);
         }),
         "Message GRIB lenght is inconsistent\n"},
        {"bitmap shorter than the grid", With([](MessageFields& s) {
             s.hasBitmap = true;
             s.bitmap.assign(6, true);
             s.bitmapBits = 0;
         }),
         "Message GRIB lenght is inconsistent\n"},
        {"bitmap marks more points than the data holds", With([](MessageFields& s) {
             // The bitmap asks for six values and only four are packed. The amount of data has to
             // be checked against the marked points, not just against the grid.
             s.hasBitmap = true;
             s.bitmap.assign(6, true);
             s.packed.resize(4);
         }),
         "Message GRIB lenght is inconsistent\n"},
        {"grid of 2^30 points or more, Ni x Nj past 32 bits", With([](MessageFields& s) {
             s.Ni = 65534;
             s.Nj = 65534;
         }),
         ""},
        {"grid of 32768 x 32768", With([](MessageFields& s) {
             // Exactly 2^30 points, so the limit itself is refused too. The data is far too short
             // for such a grid, yet no length error appears: the size is checked first.
             s.Ni = 32768;
             s.Nj = 32768;
         }),
         ""},
        {"constant grid over 2^22 points", With([](MessageFields& s) {
             s.Ni = 2049;  // 2^22 + 2048 points
             s.Nj = 2048;
             // With 0 bits the length of the data says nothing about the grid, so a message of
             // under a hundred bytes could ask for a huge buffer; such grids have their own limit
             // of 2^22 points.
             s.bitsPerValue = 0;
             s.packed.clear();
         }),
         ""},
        {"empty grid", With([](MessageFields& s) { s.Ni = 0; }), ""},
        {"harmonic BDS, consistent", With([](MessageFields& s) {
             // The top flag bit marks harmonic data, which is refused either way. The next two
             // cases differ only in also writing an error, because their data does not divide into
             // whole values.
             s.bdsFlags = 0x80;
             s.bitsPerValue = 8;
             s.packed.assign(8, 1);  // 4 bytes of first value, then 4 values
         }),
         ""},
        {"harmonic BDS, inconsistent", With([](MessageFields& s) {
             s.bdsFlags = 0x80;
             s.bitsPerValue = 16;
             s.packed.assign(3, 1);  // 6 bytes: 2 after the first value, then a 1-byte pad
         }),
         "Inconsistent harmonic BDS !!!!\n"},
        {"harmonic BDS with 0 bits", With([](MessageFields& s) {
             // There is no width to divide the data by, so zero bits count as inconsistent.
             s.bdsFlags = 0x80;
             s.bitsPerValue = 0;
             s.extraDataBytes = 6;
         }),
         "Inconsistent harmonic BDS !!!!\n"},
    };
    for (const Refusal& c : cases) {
        // Marker values again: Ni, data and Lo1 are checked below to be unchanged after the
        // refusal.
        GRIBMessage<uint8_t> m{7, 7, nullptr, 1, 2, 3, 4};
        const auto bytes = BuildMessage(c.message);
        testing::internal::CaptureStderr();
        const int status = ReadGRIBMessage(bytes.data(), bytes.size(), &m, 1.0, 0.0, 0.0, 255.0);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, -1) << c.name;
        EXPECT_EQ(errors, c.errors) << c.name;
        EXPECT_EQ(m.Ni, 7) << c.name;
        EXPECT_EQ(m.data, nullptr) << c.name;
        EXPECT_EQ(m.Lo1, 4.0f) << c.name;
    }
}

// Each case overwrites a single length byte in a good message. Only a total that exceeds the
// buffer fails silently; the contradictions inside the message are reported.
TEST(GribMessage, BrokenSectionLengths) {
    const auto good = BuildMessage(Good());
    const size_t bds = 8 + 28 + 32;
    struct Case {
        const char* name;
        // Offset of the byte to replace. Lengths are three bytes, high byte first, so the 0x10 at
        // offset 9 is the middle byte of the PDS length and turns 28 into 4096 + 28 = 4124. The 19
        // at bds + 2 is one more than the 18 bytes the section really has: 11 of header, 6 of
        // values and 1 of padding.
        size_t at;
        uint8_t value;
        const char* errors;
    };
    const Case cases[] = {
        {"total length past the buffer", 6, uint8_t(good.size() + 1), ""},
        {"total length longer than the sections", 6, uint8_t(good.size() - 1),
         "Message GRIB lenght is inconsistent\n"},
        {"PDS shorter than its octets", 10, 27, "Message GRIB lenght is inconsistent\n"},
        {"PDS past the message", 9, 0x10, "Message GRIB lenght is inconsistent\n"},
        {"GDS length zero", 8 + 28 + 2, 0, "Message GRIB lenght is inconsistent\n"},
        {"BDS longer than the message", bds + 2, 19, "Message GRIB lenght is inconsistent\n"},
        {"BDS shorter than its header", bds + 2, 10, "Message GRIB lenght is inconsistent\n"},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        bytes[c.at] = c.value;
        const Decoded d = Decode(bytes);
        EXPECT_EQ(d.status, -1) << c.name;
        EXPECT_EQ(d.errors, c.errors) << c.name;
    }
}

// Tries each length from 0 up to one byte short of the message, so a cut inside any section or
// between two of them is covered.
TEST(GribMessage, TruncatedBuffersFailQuietly) {
    const auto good = BuildMessage(Good());
    for (size_t size = 0; size < good.size(); ++size) {
        // A copy of exactly that size, so that the sanitizer sees any read past it.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + long(size));
        const Decoded d = Decode(cut);
        EXPECT_EQ(d.status, -1) << size;
        EXPECT_EQ(d.errors, "") << size;
    }
    // The uncut message still decodes, which shows that the failures above come from the cut
    // alone.
    EXPECT_EQ(Decode(good).status, 0);
    // Null input and a null result are refused too. The element type is spelled out because it
    // cannot be deduced from nullptr.
    EXPECT_EQ(ReadGRIBMessage<uint8_t>(nullptr, 10, nullptr, 1, 0, 0, 255), -1);
}

// Converting a NaN or an out-of-range double to uint8_t is undefined in C++, so the limits must be
// applied before the cast. Infinities end at the bound on their side, 255 or 0, and NaN takes 255
// as a missing point does. In the underflow case 200 x 0 = 0, which gives 127.5 and then 127.
TEST(GribMessage, NonFiniteValuesAreClampedNotConverted) {
    struct Case {
        const char* name;
        int decimalScale, binaryScale;
        std::array<uint8_t, 4> reference;
        uint64_t packed;
        uint8_t expected;
    };
    const Case cases[] = {
        // 10^32767 overflows: 0 x inf is NaN, which counts as missing.
        {"NaN", -32767, 0, {0, 0, 0, 0}, 0, 255},
        {"+inf", -32767, 0, {0x41, 0x10, 0, 0}, 0, 255},
        {"-inf", -32767, 0, {0xC1, 0x10, 0, 0}, 0, 0},
        {"2^E overflows", 0, 32767, {0, 0, 0, 0}, 1, 255},
        {"2^E underflows", 0, -32767, {0, 0, 0, 0}, 200, 127},
        {"largest IBM float", 0, 0, {0x7F, 0xFF, 0xFF, 0xFF}, 0, 255},
    };
    for (const Case& c : cases) {
        MessageFields s;
        s.decimalScale = c.decimalScale;
        s.binaryScale = c.binaryScale;
        s.reference = c.reference;
        s.packed.assign(6, c.packed);
        const Decoded d = Decode(BuildMessage(s));
        ASSERT_EQ(d.status, 0) << c.name;
        EXPECT_EQ(d.values, std::vector<uint8_t>(6, c.expected)) << c.name;
    }
}

// The accepting side of the limit for constant grids: 2048 x 2048 is exactly 2^22 points, while
// one more column is refused above.
TEST(GribMessage, ConstantGridOfTheLargestSizeDecodes) {
    MessageFields s;
    s.Ni = 2048;
    s.Nj = 2048;
    s.bitsPerValue = 0;
    s.reference = {0x41, 0x10, 0x00, 0x00};  // 1.0
    const auto bytes = BuildMessage(s);
    GRIBMessage<uint8_t> m{};
    ASSERT_EQ(ReadGRIBMessage(bytes.data(), bytes.size(), &m, 1.0, 127.5, 0.0, 255.0), 0);
    // 1 + 127.5 = 128.5, stored as 128. Looking at both the first and the last element shows that
    // the buffer is filled to its end.
    EXPECT_EQ(m.data[0], 128);
    EXPECT_EQ(m.data[2048 * 2048 - 1], 128);
    std::free(m.data);
}

// A regular grid of a model's hybrid levels carries the level coefficients in its GDS, which
// makes it long but not thinned.
TEST(GribMessage, RegularGridWithVerticalCoordinatesDecodes) {
    MessageFields s = With([](MessageFields& s) {
        s.verticalCoordinates = 20;
        // The section ends exactly where the 20 four-byte coefficients do, at 112 bytes, leaving
        // no room for a row list. A check on length alone would take it for thinned.
        s.gdsLength = 32 + 4 * 20;
    });
    const auto bytes = BuildMessage(s);
    GRIBMessage<uint8_t> m{};
    testing::internal::CaptureStderr();
    ASSERT_EQ(ReadGRIBMessage(bytes.data(), bytes.size(), &m, 1.0, 0.0, 0.0, 255.0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(std::vector<uint8_t>(m.data, m.data + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    std::free(m.data);
}

TEST(GribMessage, QuantisationClampsToTheElementType) {
    MessageFields s;
    s.packed = {0, 100, 200, 255, 1, 2};
    const auto bytes = BuildMessage(s);
    GRIBMessage<int8_t> m{};
    // Bounds wider than int8_t are narrowed to it.
    ASSERT_EQ(ReadGRIBMessage(bytes.data(), bytes.size(), &m, 1.0, -100.0, -1000.0, 1000.0), 0);
    // With offset -100 the packed 0 becomes -100 and 200 becomes 100, while 255 becomes 155 and is
    // held at 127, the largest int8_t, instead of wrapping to a negative number.
    EXPECT_EQ(std::vector<int8_t>(m.data, m.data + 6),
              (std::vector<int8_t>{-100, 0, 100, 127, -99, -98}));
    std::free(m.data);
    // A lower bound above the upper one leaves no valid range, so the call is refused although the
    // message itself is good.
    EXPECT_EQ(ReadGRIBMessage(bytes.data(), bytes.size(), &m, 1.0, 0.0, 10.0, 5.0), -1);
}

}  // namespace
