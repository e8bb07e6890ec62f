// The HVG container reader and its validation, over containers written by hvgwrite and then
// broken byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "streaming/HVGReader.h"
#include "engine/PluviJP2Image.h"
#include "tests/streaming/JP2TestSupport.h"
#include "tools/hvgwrite/HVGWriter.h"

using hvgwrite::HVGWrite;
using hvgwrite::HVGWriterEntry;
using Bytes = std::vector<uint8_t>;

namespace {

// Lowest byte first, the order of the container's numbers. Neither helper checks its range: at + 3
// must lie inside the bytes.
void put32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}
uint32_t get32(const Bytes& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(bytes[at + i]) << (8 * i);
    return v;
}

// Field offsets of entry i and of sub-entry j of entry i.
size_t entryAt(size_t i) { return 8 + 16 * i; }
// An entry holds type, id, sub-table offset and sub-count, 4 bytes each; a sub-entry holds blob
// offset and length. The sub-table offset is read from the container itself, so positions must be
// taken before that field is overwritten. For entry 1 it stands at 24 + 8 = 32.
size_t subAt(const Bytes& bytes, size_t i, size_t j) {
    return get32(bytes, entryAt(i) + 8) + 8 * j;
}

// Two entries: type 6 id 0 with blobs of 3 and 5 bytes, type 7 id 500 with one of 4.
Bytes twoEntries() {
    // Types, ids, sub-counts and blob lengths all differ between the entries, so a mixed-up index
    // shows in the result.
    return HVGWrite({{6, 0, {{1, 2, 3}, {4, 5, 6, 7, 8}}}, {7, 500, {{9, 9, 9, 9}}}});
}

// Every entry has the same type and id, so the accepted count of 24 also shows that duplicates
// pass validation.
Bytes entries(size_t count) {
    std::vector<HVGWriterEntry> list(count, HVGWriterEntry{1, 850, {{42}}});
    return HVGWrite(list);
}

// The container comes from a function, so it is built when its test runs and not when the cases
// are registered.
struct ValidityCase {
    const char* name;
    std::function<Bytes()> make;
    bool valid;
};

// GoogleTest finds this by argument type and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const ValidityCase& c, std::ostream* os) { *os << c.name; }

class HVGValidityTest : public testing::TestWithParam<ValidityCase> {};

TEST_P(HVGValidityTest, Validate) {
    const Bytes bytes = GetParam().make();
    // For NoData the vector is empty, so the pointer may be null; the size of 0 has to be enough
    // for a refusal.
    EXPECT_EQ(validateHVG(bytes.data(), bytes.size()), GetParam().valid);
}

// The last blob of the container (entry 1, blob 0) is its last 4 bytes.
Bytes lastBlobEndsAt(int64_t past) {
    Bytes b = twoEntries();
    // The length of 4 stays and only the offset moves: 0 puts the blob back where it was, 1 makes
    // it end one byte past the data.
    put32(b, subAt(b, 1, 0), uint32_t(int64_t(b.size()) - 4 + past));
    return b;
}

// Works on its own copy and changes a single field, so a case built with it depends on one rule
// alone.
Bytes with(Bytes b, size_t at, uint32_t value) {
    put32(b, at, value);
    return b;
}

// Limits are tested on both sides: 24 and 25 entries, ids 12000 and 12001, 24 and 25 sub-entries.
// Ids and sub-counts are compared as signed numbers: -1 read as unsigned would be far above 24,
// yet it passes, as does id -7. The names become test names, so they must be unique and contain
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, HVGValidityTest,
    testing::Values(
        ValidityCase{"EmptyContainer", [] { return HVGWrite({}); }, true},
        ValidityCase{"NoData", [] { return Bytes{}; }, false},
        ValidityCase{"ShortHeader", [] { return Bytes{' ', 'H', 'V', 'G', 0, 0, 0}; }, false},
        ValidityCase{"BadMagic", [] { return with(twoEntries(), 0, 0x20475648); }, false},
        ValidityCase{"TwoEntries", twoEntries, true},
        ValidityCase{"TwentyFourEntries", [] { return entries(24); }, true},
        ValidityCase{"TwentyFiveEntries", [] { return entries(25); }, false},
        ValidityCase{"EntryTableCut",
                     [] {
                         Bytes b = twoEntries();
                         // Header, first entry and half of the second remain, while the header
                         // still announces two entries.
                         b.resize(8 + 16 + 8);
                         return b;
                     },
                     false},
        ValidityCase{"Id12000", [] { return with(twoEntries(), entryAt(1) + 4, 12000); }, true},
        ValidityCase{"Id12001", [] { return with(twoEntries(), entryAt(1) + 4, 12001); }, false},
        ValidityCase{"NegativeId", [] { return with(twoEntries(), entryAt(1) + 4, uint32_t(-7)); },
                     true},
        ValidityCase{"SubCount24",
                     [] {
                         return HVGWrite({{3, 300, std::vector<Bytes>(24, Bytes{1})}});
                     },
                     true},
        ValidityCase{"SubCount25",
                     [] {
                         // The writer produces this container without complaint; the limit belongs
                         // to the validation.
                         return HVGWrite({{3, 300, std::vector<Bytes>(25, Bytes{1})}});
                     },
                     false},
        ValidityCase{"SubCountZero", [] { return with(twoEntries(), entryAt(0) + 12, 0); }, true},
        ValidityCase{"SubCountNegative",
                     [] { return with(twoEntries(), entryAt(0) + 12, uint32_t(-1)); }, true},
        ValidityCase{"BlobEndsAtTheEnd", [] { return lastBlobEndsAt(0); }, true},
        ValidityCase{"BlobEndsOneBytePast", [] { return lastBlobEndsAt(1); }, false},
        ValidityCase{"BlobOffsetWraps",
                     [] {
                         Bytes b = twoEntries();
                         // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, an end that lies inside the
                         // data. The check must not rely on a 32-bit sum.
                         put32(b, subAt(b, 0, 0), 0xFFFFFFF0u);
                         put32(b, subAt(b, 0, 0) + 4, 0x20);
                         return b;
                     },
                     false},
        ValidityCase{"SubTableOutside",
                     [] {
                         Bytes b = twoEntries();
                         // The offset itself equals the size, so not a single byte of the
                         // sub-entry exists.
                         return with(b, entryAt(1) + 8, uint32_t(b.size()));
                     },
                     false},
        ValidityCase{"SubTableHalfOutside",
                     [] {
                         Bytes b = twoEntries();
                         // The first 4 bytes of the sub-entry, its blob offset, are still inside;
                         // the length is not. Checking only where the table starts would let this
                         // through.
                         return with(b, entryAt(1) + 8, uint32_t(b.size() - 4));
                     },
                     false},
        // Content types are judged where they are converted, not by the validation.
        ValidityCase{"ContentTypeZero", [] { return with(twoEntries(), entryAt(0), 0); }, true},
        ValidityCase{"ContentTypeNine", [] { return with(twoEntries(), entryAt(0), 9); }, true}),
    [](const testing::TestParamInfo<ValidityCase>& info) { return info.param.name; });

TEST(HVGReader, ReadsEntriesAndBlobs) {
    const Bytes b = twoEntries();
    HVGReader reader;
    // The reader keeps a pointer to the bytes and does not copy them, so b must outlive it.
    ASSERT_TRUE(HVGReaderInit(&reader, b.data(), b.size()));
    EXPECT_EQ(reader.magic, kHVGMagic);
    EXPECT_EQ(reader.entryCount, 2u);
    EXPECT_EQ(reader.base, b.data());
    // The entry table follows the 8-byte header directly.
    EXPECT_EQ(reader.entries, b.data() + 8);

    HVGEntry entry;
    ASSERT_TRUE(HVGReaderGetEntry(&reader, 1, &entry));
    EXPECT_EQ(entry.contentType, 7);
    EXPECT_EQ(entry.entryId, 500);
    EXPECT_EQ(entry.subCount, 1);

    const uint8_t* blob = nullptr;
    // The size is asserted, not merely expected, because the next line reads that many bytes
    // through the pointer.
    ASSERT_EQ(HVGReaderGetBlob(&reader, 0, 1, &blob), 5u);
    EXPECT_EQ(Bytes(blob, blob + 5), (Bytes{4, 5, 6, 7, 8}));
    ASSERT_EQ(HVGReaderGetBlob(&reader, 1, 0, &blob), 4u);
    // The blob is a place inside the container, not a copy.
    EXPECT_EQ(blob, b.data() + b.size() - 4);
}

TEST(HVGReader, IndicesOutsideTheTablesGiveNothing) {
    const Bytes b = twoEntries();
    HVGReader reader;
    ASSERT_TRUE(HVGReaderInit(&reader, b.data(), b.size()));
    // Each pair has one index just outside: 2 is one past the last entry, {0, 2} one past the two
    // blobs of entry 0, {1, 1} one past the only blob of entry 1.
    const struct { int32_t i, j; } outside[] = {{-1, 0}, {2, 0}, {0, 2}, {0, -1}, {1, 1}};
    for (const auto& at : outside) {
        // Starts as a valid pointer, so the null below proves that the call itself cleared it.
        const uint8_t* blob = b.data();
        EXPECT_EQ(HVGReaderGetBlob(&reader, at.i, at.j, &blob), 0u) << at.i << "," << at.j;
        EXPECT_EQ(blob, nullptr);
    }
    HVGEntry entry;
    EXPECT_FALSE(HVGReaderGetEntry(&reader, 2, &entry));
    EXPECT_FALSE(HVGReaderGetEntry(&reader, -1, &entry));
}

// A container that fails validation can still be read: whatever points outside the data
// gives nothing (the sanitizer build checks that nothing outside is touched).
TEST(HVGReader, ChecksEveryOffsetAgainstTheData) {
    Bytes b = twoEntries();
    put32(b, subAt(b, 0, 0), uint32_t(b.size()));      // blob 0 starts at the end, 3 bytes long
    put32(b, subAt(b, 0, 1) + 4, 0xFFFFFFFFu);         // blob 1 far too long
    put32(b, entryAt(1) + 8, uint32_t(b.size() - 4));  // entry 1's sub-table half outside
    // Exactly sized, so that any read past the end is caught.
    const std::unique_ptr<uint8_t[]> data(new uint8_t[b.size()]);
    // Copied only after all three edits, so the reader sees the broken offsets.
    std::memcpy(data.get(), b.data(), b.size());

    HVGReader reader;
    // Header and entry table are intact, so Init succeeds; blob and sub-table offsets are checked
    // at each access.
    ASSERT_TRUE(HVGReaderInit(&reader, data.get(), b.size()));
    const uint8_t* blob = nullptr;
    EXPECT_EQ(HVGReaderGetBlob(&reader, 0, 0, &blob), 0u);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(HVGReaderGetBlob(&reader, 0, 1, &blob), 0u);
    EXPECT_EQ(HVGReaderGetBlob(&reader, 1, 0, &blob), 0u);
    EXPECT_EQ(blob, nullptr);
}

TEST(HVGReader, InitRefusesAHeaderOrEntryTableOutsideTheData) {
    Bytes b = twoEntries();
    HVGReader reader;
    // One byte less than the header. The vector is still whole, so only the size passed in can
    // cause the refusal.
    EXPECT_FALSE(HVGReaderInit(&reader, b.data(), 7));
    EXPECT_EQ(reader.entryCount, 0u);
    // Two entries need 8 + 2 * 16 = 40 bytes; this gives 39.
    EXPECT_FALSE(HVGReaderInit(&reader, b.data(), 8 + 16 + 15));  // second entry cut
    EXPECT_EQ(reader.entryCount, 0u);
    // The entry count stands at offset 4. The value now asks for far more entries than the data
    // hold.
    put32(b, 4, 0xFFFFFFFFu);
    EXPECT_FALSE(HVGReaderInit(&reader, b.data(), b.size()));
    const uint8_t* blob = nullptr;
    // Even after a failed Init the reader can be asked, and gives nothing.
    EXPECT_EQ(HVGReaderGetBlob(&reader, 0, 0, &blob), 0u);
}

TEST(HVGReader, ContentTypesConvertToRequestTypes) {
    const int32_t expected[] = {4, 5, 12, 3, 9, 10, 8, 11};
    // Content types start at 1, hence the shifted index: type 1 gives 4 and type 8 gives 11.
    for (int32_t type = 1; type <= 8; ++type) EXPECT_EQ(HVGCT2IDDT(type), expected[type - 1]);
}

TEST(HVGReader, UnknownContentTypeIsAnErrorNotAnAbort) {
    testing::internal::CaptureStderr();
    // 0 marks an unknown type; none of the eight known types converts to it.
    EXPECT_EQ(HVGCT2IDDT(0), 0);
    EXPECT_EQ(HVGCT2IDDT(9), 0);
    EXPECT_EQ(HVGCT2IDDT(-1), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Please Implement this new HVGCType!"),
              std::string::npos);
}

// The precipitation fixture: entry 0 an 8-bit type image, entry 1 the JPEG 2000 amounts.
TEST(HVGReader, PrecipitationContainerCarriesAJP2Field) {
    const Bytes b = jp2test::readFile(jp2test::fixture("hvg/preca.hvg"));
    // Validation and Init are separate calls. Init alone does not look at the blobs.
    ASSERT_TRUE(validateHVG(b.data(), b.size()));
    HVGReader reader;
    ASSERT_TRUE(HVGReaderInit(&reader, b.data(), b.size()));
    ASSERT_EQ(reader.entryCount, 2u);

    const uint8_t* blob = nullptr;
    const uint32_t size = HVGReaderGetBlob(&reader, 1, 0, &blob);
    ASSERT_GT(size, 0u);
    PluviJP2ImageScope scope;
    ASSERT_TRUE(PluviJP2ImageInitWithMemory(&scope.image, blob, size));
    ASSERT_TRUE(PluviJP2ImageDecode(&scope.image));
    const jp2test::Pnm expected = jp2test::readPnm(jp2test::fixture("jp2/grey16.pgm"));
    // The sizes must agree first, because the comparison reads pixelBytes bytes from both buffers.
    ASSERT_EQ(scope.image.pixelBytes, expected.samples.size());
    EXPECT_EQ(std::memcmp(scope.image.pixels, expected.samples.data(), scope.image.pixelBytes), 0);

    const uint32_t typeSize = HVGReaderGetBlob(&reader, 0, 0, &blob);
    const std::string header = "P5\n256 128\n255\n";
    // The blob is a whole PGM file, not bare samples: 15 bytes of header and 32768 of pixels make
    // 32783.
    ASSERT_EQ(typeSize, header.size() + 256 * 128);
    EXPECT_EQ(std::string(blob, blob + header.size()), header);
}

TEST(HVGReader, CloudSimulationContainerHasLevelsAndSubImages) {
    const Bytes b = jp2test::readFile(jp2test::fixture("hvg/cloudsim.hvg"));
    ASSERT_TRUE(validateHVG(b.data(), b.size()));
    HVGReader reader;
    ASSERT_TRUE(HVGReaderInit(&reader, b.data(), b.size()));
    ASSERT_EQ(reader.entryCount, 2u);
    HVGEntry level, single;
    ASSERT_TRUE(HVGReaderGetEntry(&reader, 0, &level));
    ASSERT_TRUE(HVGReaderGetEntry(&reader, 1, &single));
    // Stored type 7 converts to 8, and the type 8 of the second entry to 11.
    EXPECT_EQ(HVGCT2IDDT(level.contentType), 8);
    EXPECT_EQ(level.entryId, 500);
    EXPECT_EQ(level.subCount, 3);
    EXPECT_EQ(HVGCT2IDDT(single.contentType), 11);
    EXPECT_EQ(single.entryId, 850);
    const Bytes reduced = jp2test::readFile(jp2test::fixture("jp2/grey8_r1.pgm"));
    const uint8_t* blob = nullptr;
    // Sub-image 2 is the last of three. It must equal the PGM file byte for byte, header included,
    // and the length is asserted before the bytes are read.
    ASSERT_EQ(HVGReaderGetBlob(&reader, 0, 2, &blob), reduced.size());
    EXPECT_EQ(Bytes(blob, blob + reduced.size()), reduced);
}

}  // namespace
