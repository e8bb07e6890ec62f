/*
 * Checks the pixel routines on small hand-made buffers: interleaving byte planes, halving a map by
 * block maximum, and packing a capped amount with a type into 16 bits.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/PixelRoutines.h"

// Counts around the 16-pixel blocks of the vector forms, so both the block loop and the
// one-by-one tail are exercised.
TEST(PixelRoutines, InterleaversWriteEveryByteForAnyCount) {
    for (size_t count : {0u, 1u, 15u, 16u, 17u, 20u, 33u, 64u}) {
        std::vector<uint8_t> p[4];
        for (int k = 0; k < 4; ++k) {
            p[k].resize(count);
            // At any one index the four planes differ, being 61 apart modulo 256, so a swapped
            // channel shows up.
            for (size_t i = 0; i < count; ++i) p[k][i] = uint8_t(i * 7 + k * 61 + 3);
        }
        // The extra 0xEE byte is a guard against overruns, and it keeps back() valid when count is
        // 0.
        std::vector<uint8_t> two(2 * count + 1, 0xEE), four(4 * count + 1, 0xEE);
        InterleaveTwoByteChannels(two.data(), p[0].data(), p[1].data(), count);
        InterleaveFourByteChannels(four.data(), p[0].data(), p[1].data(), p[2].data(),
                                   p[3].data(), count);
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(two[2 * i], p[0][i]) << count << " " << i;
            ASSERT_EQ(two[2 * i + 1], p[1][i]) << count << " " << i;
            for (int k = 0; k < 4; ++k) ASSERT_EQ(four[4 * i + k], p[k][i]) << count << " " << i;
        }
        EXPECT_EQ(two.back(), 0xEE) << "wrote past the end for count " << count;
        EXPECT_EQ(four.back(), 0xEE) << "wrote past the end for count " << count;
    }
}

TEST(PixelRoutines, DownsampleTakesTheBlockMaximum) {
    const uint8_t src[] = {1, 5, 2, 2,
                           3, 0, 9, 1};
    uint8_t dst[2] = {};
    // The size passed is that of the output: 2 x 1 here, read from a 4 x 2 source. The left block
    // 1, 5, 3, 0 gives 5.
    DownsampleMax2x2(dst, 2, 1, src);
    EXPECT_EQ(dst[0], 5);
    EXPECT_EQ(dst[1], 9);

    // Rows of a taller map stay apart.
    const uint8_t tall[] = {0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255};
    uint8_t out[4] = {};
    // The 7 at row 0, column 2 lands in output 1, and the 255 at row 3, column 3 in output 3.
    DownsampleMax2x2(out, 2, 2, tall);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 7, 0, 255}));
}

TEST(PixelRoutines, PrecipitationAmountIsCappedAndTypeGoesOnTop) {
    const uint16_t amounts[] = {0, 100, 0x3F00, 0x3F01, 0xFFFF};
    const uint8_t types[] = {0, 1, 2, 3, 1};
    uint16_t dst[5];
    PackPrecipitationValueAndType(dst, amounts, types, 5);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 100 | (1 << 14));
    EXPECT_EQ(dst[2], 0x3F00 | (2 << 14));
    // 0x3F01 is one over the cap and comes out as 0x3F00, which leaves bits 14 and 15 free for the
    // type.
    EXPECT_EQ(dst[3], 0x3F00 | (3 << 14));
    EXPECT_EQ(dst[4], 0x3F00 | (1 << 14));
}
