/*
 * Plain loops over caller-owned buffers: two merge separate byte planes into interleaved elements,
 * one shrinks a byte map, one packs two arrays into 16-bit words. They share no state, allocate
 * nothing and check no sizes, so the caller must provide room for the full output. Where SSE2 is
 * available the merges take 16 elements per step, then a scalar loop finishes from the same index.
 */
#include "engine/PixelRoutines.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void InterleaveTwoByteChannels(uint8_t* dst, const uint8_t* first, const uint8_t* second,
                               size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    // Loads and stores are the unaligned forms, so no pointer needs 16-byte alignment. With count
    // 20, this loop does 16 elements and the scalar loop the last 4.
    for (; i + 16 <= count; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_unpacklo_epi8(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 16), _mm_unpackhi_epi8(a, b));
    }
#endif
    for (; i < count; ++i) {
        dst[2 * i] = first[i];
        dst[2 * i + 1] = second[i];
    }
}

void InterleaveFourByteChannels(uint8_t* dst, const uint8_t* plane0, const uint8_t* plane1,
                                const uint8_t* plane2, const uint8_t* plane3, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane0 + i));
        __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane1 + i));
        __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane2 + i));
        __m128i p3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane3 + i));
        // Bytes are paired first, then the pairs are joined as 16-bit units, which keeps plane
        // order: lo01 and lo23 give elements 0-3 and 4-7, hi01 and hi23 give 8-11 and 12-15.
        __m128i lo01 = _mm_unpacklo_epi8(p0, p1), hi01 = _mm_unpackhi_epi8(p0, p1);
        __m128i lo23 = _mm_unpacklo_epi8(p2, p3), hi23 = _mm_unpackhi_epi8(p2, p3);
        auto* out = reinterpret_cast<__m128i*>(dst + 4 * i);
        _mm_storeu_si128(out + 0, _mm_unpacklo_epi16(lo01, lo23));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(lo01, lo23));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(hi01, hi23));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(hi01, hi23));
    }
#endif
    for (; i < count; ++i) {
        dst[4 * i] = plane0[i];
        dst[4 * i + 1] = plane1[i];
        dst[4 * i + 2] = plane2[i];
        dst[4 * i + 3] = plane3[i];
    }
}

void DownsampleMax2x2(uint8_t* dst, int width, int height, const uint8_t* src) {
    const size_t srcWidth = size_t(width) * 2;
    for (int y = 0; y < height; ++y) {
        // Output row y reads source rows 2y and 2y + 1; row 3 reads 6 and 7.
        const uint8_t* row0 = src + size_t(2 * y) * srcWidth;
        const uint8_t* row1 = row0 + srcWidth;
        uint8_t* out = dst + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            out[x] = std::max(std::max(row0[2 * x], row0[2 * x + 1]),
                              std::max(row1[2 * x], row1[2 * x + 1]));
        }
    }
}

void PackPrecipitationValueAndType(uint16_t* dst, const uint16_t* amounts, const uint8_t* types,
                                   size_t count) {
    // The cap 0x3F00 lies below bit 14, so an amount cannot spill into the type. Amount 0x5000
    // with type 2 gives 0x3F00 | 0x8000 = 0xBF00. The cast keeps only the low two bits of a type.
    for (size_t i = 0; i < count; ++i)
        dst[i] = uint16_t(std::min<uint16_t>(amounts[i], 0x3F00) | uint16_t(types[i] << 14));
}
