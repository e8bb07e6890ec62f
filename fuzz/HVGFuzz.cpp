// The HVG reader and validation over arbitrary bytes: every entry and blob the reader hands
// out is read whole, and a valid container must hand out every blob it lists.
#include <cstddef>
#include <cstdint>

#include "streaming/HVGReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool valid = validateHVG(data, size);
    HVGReader reader;
    if (!HVGReaderInit(&reader, data, size)) {
        if (valid) __builtin_trap();
        return 0;
    }
    volatile uint8_t sum = 0;
    for (int32_t i = -1; i <= int32_t(reader.entryCount); ++i) {
        HVGEntry entry;
        const bool exists = HVGReaderGetEntry(&reader, i, &entry);
        const int32_t subs = exists ? entry.subCount : 1;
        for (int32_t j = -1; j <= subs && j <= 32; ++j) {
            const uint8_t* blob = nullptr;
            const uint32_t n = HVGReaderGetBlob(&reader, i, j, &blob);
            for (uint32_t k = 0; k < n; ++k) sum = sum + blob[k];
            const bool listed = exists && j >= 0 && j < entry.subCount;
            if (valid && listed && !blob) __builtin_trap();
            if (!listed && blob) __builtin_trap();
        }
    }
    return 0;
}
