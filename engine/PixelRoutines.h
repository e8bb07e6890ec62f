#pragma once
// Byte-plane routines shared by the streamed-data decoders and the weather-layer engine.
// The SSE2 forms give the same bytes as the plain loops.
#include <cstddef>
#include <cstdint>

// dst[2i] = first[i], dst[2i+1] = second[i] for i < count.
void InterleaveTwoByteChannels(uint8_t* dst, const uint8_t* first, const uint8_t* second,
                               size_t count);
// dst[4i + k] = plane_k[i] for i < count.
void InterleaveFourByteChannels(uint8_t* dst, const uint8_t* plane0, const uint8_t* plane1,
                                const uint8_t* plane2, const uint8_t* plane3, size_t count);
// Halves an 8-bit map: each destination byte is the largest of its 2x2 source block; the
// source is (2 * width) x (2 * height).
void DownsampleMax2x2(uint8_t* dst, int width, int height, const uint8_t* src);
// dst[i] = min(amount[i], 0x3F00) | (type[i] << 14): the type in the top two bits.
void PackPrecipitationValueAndType(uint16_t* dst, const uint16_t* amounts, const uint8_t* types,
                                   size_t count);
