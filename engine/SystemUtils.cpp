/*
 * Supplies small platform helpers: monotonic nanosecond ticks, aligned heap blocks, malloc tuning,
 * and scalar loops that treat four floats or sixteen bytes as separate lanes.
 */
#include "engine/SystemUtils.h"

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

uint64_t GetTimeTicks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

double GetSecondsPerTick() {
    // The monotonic clock counts nanoseconds: a timebase of 1/1.
    static std::atomic<double> secondsPerTick{0.0};
    // Zero marks the value as not computed yet. Relaxed order is enough, since racing threads all
    // store the same 1e-9.
    double s = secondsPerTick.load(std::memory_order_relaxed);
    if (s == 0.0) {
        const double numerator = 1.0, denominator = 1.0;
        s = numerator / denominator / 1000.0 / 1000000.0;
        secondsPerTick.store(s, std::memory_order_relaxed);
    }
    return s;
}

double TicksToSeconds(int64_t ticks) { return double(ticks) * GetSecondsPerTick(); }

void* AlignedAlloc(size_t size, size_t alignment) {
    // posix_memalign needs a power of two that is a multiple of the pointer size. Small values are
    // raised; one such as 24 still fails and gives null.
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size ? size : 1) != 0) return nullptr;
    return block;
}

void AlignedFree(void* block) { std::free(block); }

void RetainFreedHeap() {
    // Blocks below 32 MiB come from the heap instead of their own mapping, and up to 64 MiB free
    // at its top is kept for reuse.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

int IsNEONAvailable() {
#if defined(__SSE2__)
    return 1;  // the four-lane paths run on SSE2 here
#else
    return 0;
#endif
}

std::array<float, 4> Cos4(const std::array<float, 4>& in) {
    std::array<float, 4> out;
    for (int i = 0; i < 4; ++i) {
        const float x = std::fabs(in[i]);
        int j = int(x * 1.2732395f);
        // Rounding up to even brings y within about pi/4 of zero. For x = 2, j = 2, y = 0.4292 and
        // k = 0, so the negated sine polynomial gives -0.416.
        j = (j + 1) & ~1;
        const float fj = float(j);
        // pi/4 in three parts keeps the reduction exact in single precision.
        const float y = ((x - fj * 0.78515625f) - fj * 2.4187565e-4f) - fj * 3.7748951e-8f;
        const float z = y * y;
        const float cosPoly =
            ((2.4433157e-5f * z - 1.3887316e-3f) * z + 4.1666646e-2f) * z * z - 0.5f * z + 1.0f;
        const float sinPoly =
            ((-1.9515296e-4f * z + 8.3321612e-3f) * z - 1.6666655e-1f) * z * y + y;
        const int k = j - 2;
        float r = (k & 2) == 0 ? sinPoly : cosPoly;
        if ((k & 4) == 0) r = -r;
        out[i] = r;
    }
    return out;
}

void AddBytes16(uint8_t out[16], const uint32_t a[4], const uint32_t b[4]) {
    for (int i = 0; i < 16; ++i) {
        const int shift = 8 * (i % 4);
        // Each byte wraps without a carry into the next: 0xff + 0x02 gives 0x01.
        out[i] = uint8_t(((a[i / 4] >> shift) & 0xff) + ((b[i / 4] >> shift) & 0xff));
    }
}

void ShiftBytesRight16(uint8_t out[16], const uint32_t v[4], int shift) {
    if (shift >= 8 || shift < 0) {
        std::memset(out, 0, 16);
        return;
    }
    // Masking before the shift keeps the neighbouring byte's bits out.
    for (int i = 0; i < 16; ++i) out[i] = uint8_t(((v[i / 4] >> (8 * (i % 4))) & 0xff) >> shift);
}
