/*
 * Checks gzipDeflate and gzipInflate through round trips, damaged input and output limits. The
 * inputs are pseudo-random bytes from fixed seeds, so each run sees the same data, or long runs of
 * one byte. Two helpers call zlib directly, to make a zlib-wrapped stream and a huge but
 * tiny-packed gzip stream without going through the code under test. Failure shows as an empty
 * optional, which is distinct from an optional holding empty data.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "platform/NSDataExtension.h"

namespace {

// Bytes that compress somewhat, like text: random words from a small alphabet.
QByteArray SampleBytes(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = "abcdefgh <>/\n"[random() % 13];
    return bytes;
}

QByteArray ZlibCompress(const QByteArray& data) {
    // size goes in as the room available and comes back as the length written, hence the truncate
    // below.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), 6),
              Z_OK);
    out.truncate(qsizetype(size));
    return out;
}

// A gzip member of `size` zero bytes, made quickly (fastest level, fed a megabyte at a time).
QByteArray GzipOfZeros(qsizetype size) {
    z_stream stream{};
    // Window bits of 31 are 15 for the largest window plus 16, which asks zlib for a gzip wrapper.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    const QByteArray chunk(1 << 20, '\0');
    QByteArray out(1 << 20, Qt::Uninitialized);
    qsizetype left = size;
    int status = Z_OK;
    while (status == Z_OK) {
        // New input is given only once the last chunk is used up. The same chunk of zeros serves
        // each time, as deflate does not write to its input.
        if (stream.avail_in == 0 && left > 0) {
            const qsizetype take = std::min(left, chunk.size());
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData()));
            stream.avail_in = uInt(take);
            left -= take;
        }
        // The output does not grow. Were it to fill up, deflate would return Z_BUF_ERROR, ending
        // the loop and failing the check for Z_STREAM_END.
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
        stream.avail_out = uInt(out.size() - qsizetype(stream.total_out));
        // Z_FINISH goes along with the last chunk and is repeated while deflate answers Z_OK;
        // Z_STREAM_END then ends the loop.
        status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    EXPECT_EQ(status, Z_STREAM_END);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

TEST(Gzip, RoundTripsEverySize) {
    // The sizes straddle 16384, where an output buffer of that size would just fit or just
    // overflow.
    for (qsizetype size : {1, 2, 3, 100, 16383, 16384, 16385, 50000, 200000}) {
        const QByteArray original = SampleBytes(size, unsigned(size));
        const auto packed = gzipDeflate(original);
        ASSERT_TRUE(packed) << size;
        ASSERT_GE(packed->size(), 18) << size;  // gzip header and trailer
        EXPECT_EQ(uint8_t(packed->at(0)), 0x1F) << size;
        EXPECT_EQ(uint8_t(packed->at(1)), 0x8B) << size;
        const auto unpacked = gzipInflate(*packed);
        ASSERT_TRUE(unpacked) << size;
        EXPECT_EQ(*unpacked, original) << size;
    }
}

TEST(Gzip, IncompressibleDataRoundTrips) {
    // Grows past its first 16384-byte output buffer.
    std::mt19937 random(7);
    QByteArray noise(70000, Qt::Uninitialized);
    for (char& c : noise) c = char(random());
    const auto packed = gzipDeflate(noise);
    ASSERT_TRUE(packed);
    // Random bytes do not shrink, so the header and trailer make the result larger than the input.
    EXPECT_GT(packed->size(), noise.size());
    EXPECT_EQ(gzipInflate(*packed), noise);
}

TEST(Gzip, InflatesZlibData) {
    const QByteArray original = SampleBytes(30000, 3);
    const QByteArray packed = ZlibCompress(original);
    ASSERT_EQ(uint8_t(packed[0]), 0x78);
    EXPECT_EQ(gzipInflate(packed), original);
}

TEST(Gzip, EmptyDataComesBackAsItIs) {
    const QByteArray empty;
    // The result holds a value, an empty array; an optional without one would not compare equal.
    EXPECT_EQ(gzipInflate(empty), empty);
    EXPECT_EQ(gzipDeflate(empty), empty);
}

TEST(Gzip, DamagedStreamsGiveNothing) {
    const QByteArray original = SampleBytes(40000, 5);
    const QByteArray gzip = *gzipDeflate(original);
    const QByteArray zlib = ZlibCompress(original);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray flipped = gzip;
    // The last eight bytes are the CRC and then the length, four each, so the sixth from the end
    // lies in the CRC.
    flipped[gzip.size() - 6] = char(flipped[gzip.size() - 6] ^ 0x40);  // the CRC no longer fits
    QByteArray badHeader = gzip;
    badHeader[2] = 9;  // no such method
    // The stream without its trailer still has all its compressed data, so it is refused only if
    // the inflater insists on reaching the end of the stream.
    const Case cases[] = {
        {"gzip cut in the middle", gzip.left(gzip.size() / 2)},
        {"gzip without its trailer", gzip.left(gzip.size() - 8)},
        {"gzip cut by one byte", gzip.left(gzip.size() - 1)},
        {"zlib cut by one byte", zlib.left(zlib.size() - 1)},
        {"header only", gzip.left(10)},
        {"one byte", gzip.left(1)},
        {"CRC mismatch", flipped},
        {"bad method", badHeader},
        {"not compressed", QByteArray("plain text, not a stream")},
    };
    for (const Case& c : cases) EXPECT_FALSE(gzipInflate(c.bytes)) << c.name;
}

TEST(Gzip, HighlyCompressedDataGrowsTheBufferUntilItFits) {
    // 8 MB of zeros pack into about 8 KB: the output grows far past 1.5 times the input.
    const QByteArray zeros(8 << 20, '\0');
    const QByteArray packed = *gzipDeflate(zeros);
    ASSERT_LT(packed.size(), 20000);
    const auto unpacked = gzipInflate(packed);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(*unpacked, zeros);
}

TEST(Gzip, OutputIsCapped) {
    const QByteArray data(100000, 'x');
    const QByteArray packed = *gzipDeflate(data);
    struct Case {
        qsizetype cap;
        bool fits;
    };
    // The cap is inclusive: 100000 bytes fit in 100000 but not in 99999. A cap of 0 means no
    // output at all, not no limit.
    for (const Case& c : {Case{100000, true}, Case{99999, false}, Case{1, false}, Case{0, false},
                          Case{1 << 20, true}}) {
        const auto unpacked = gzipInflate(packed, c.cap);
        EXPECT_EQ(bool(unpacked), c.fits) << c.cap;
        if (unpacked) {
            EXPECT_EQ(*unpacked, data);
        }
    }
    // The default cap stops a gzip bomb: a megabyte past it, in well under a megabyte.
    const QByteArray bomb = GzipOfZeros(kGzipInflateDefaultLimit + (1 << 20));
    ASSERT_LT(bomb.size(), 400000);
    EXPECT_FALSE(gzipInflate(bomb));
}

}  // namespace
