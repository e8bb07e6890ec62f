#pragma once
// Clock, aligned memory and the lane routines of the engines. Safe on any thread.
#include <array>
#include <cstddef>
#include <cstdint>

uint64_t GetTimeTicks();
double GetSecondsPerTick();
double TicksToSeconds(int64_t ticks);

// A block aligned to `alignment` (a power of two), or null; free it with AlignedFree.
void* AlignedAlloc(size_t size, size_t alignment);
void AlignedFree(void* block);
// `value` rounded up to a multiple of `alignment` (a power of two).
constexpr size_t AlignUp(size_t value, size_t alignment) {
    return (value + alignment - 1) & (0 - alignment);
}

// Chooses the four-lane paths of the engines (SSE2 on x86, where the phone used NEON).
int IsNEONAvailable();

std::array<float, 4> Cos4(const std::array<float, 4>& x);
// Byte i of the result is (byte i of a + byte i of b) mod 256, bytes little-endian in the words.
void AddBytes16(uint8_t out[16], const uint32_t a[4], const uint32_t b[4]);
// Byte i of the result is byte i of v shifted right by `shift`; all 0 from a shift of 8.
void ShiftBytesRight16(uint8_t out[16], const uint32_t v[4], int shift);
