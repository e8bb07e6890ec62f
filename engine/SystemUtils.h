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

// Keeps freed heap in the process instead of handing it back to the system at every free. The
// software GL allocates and frees megabytes in every frame (its scenes and vertex copies); with
// the C library's default thresholds the top of the heap goes back to the system and comes
// back page by page in the next frame, and those page faults cost as much as the drawing. The
// thresholds are those the library's own adaptive scheme ends at (blocks up to 32 MB from the
// heap, 64 MB of free top kept). Call once, before the GL starts.
void RetainFreedHeap();

// Chooses the four-lane paths of the engines (SSE2 on x86, where the phone used NEON).
int IsNEONAvailable();

std::array<float, 4> Cos4(const std::array<float, 4>& x);
// Byte i of the result is (byte i of a + byte i of b) mod 256, bytes little-endian in the words.
void AddBytes16(uint8_t out[16], const uint32_t a[4], const uint32_t b[4]);
// Byte i of the result is byte i of v shifted right by `shift`; all 0 from a shift of 8.
void ShiftBytesRight16(uint8_t out[16], const uint32_t v[4], int shift);
