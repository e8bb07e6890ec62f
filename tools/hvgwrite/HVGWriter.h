#pragma once
// Writes HVG containers: the header (" HVG", entry count), the entry table, then each
// entry's sub-table, then the blobs in entry order. All fields 32-bit little-endian.
// Header-only so that the stand-in service and the tests can use it without another library.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace hvgwrite {

struct HVGWriterEntry {
    int32_t contentType = 0;
    int32_t entryId = 0;
    std::vector<std::vector<uint8_t>> blobs;
};

namespace detail {
inline void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(value >> (8 * i));
}
}  // namespace detail

// The container bytes, or nothing when the offsets would not fit in 32 bits. Entry and
// blob counts are not limited here, so that tests can write containers a reader refuses.
inline std::vector<uint8_t> HVGWrite(const std::vector<HVGWriterEntry>& entries) {
    uint64_t size = 8 + 16 * uint64_t(entries.size());
    for (const auto& e : entries) {
        size += 8 * uint64_t(e.blobs.size());
        for (const auto& b : e.blobs) size += b.size();
    }
    if (size > std::numeric_limits<uint32_t>::max()) return {};

    std::vector<uint8_t> out(size);
    out[0] = ' ', out[1] = 'H', out[2] = 'V', out[3] = 'G';
    detail::put32(out, 4, uint32_t(entries.size()));
    size_t subTable = 8 + 16 * entries.size();
    size_t blob = subTable;
    for (const auto& e : entries) blob += 8 * e.blobs.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        const size_t at = 8 + 16 * i;
        detail::put32(out, at, uint32_t(e.contentType));
        detail::put32(out, at + 4, uint32_t(e.entryId));
        detail::put32(out, at + 8, uint32_t(subTable));
        detail::put32(out, at + 12, uint32_t(e.blobs.size()));
        for (const auto& b : e.blobs) {
            detail::put32(out, subTable, uint32_t(blob));
            detail::put32(out, subTable + 4, uint32_t(b.size()));
            subTable += 8;
            std::copy(b.begin(), b.end(), out.begin() + blob);
            blob += b.size();
        }
    }
    return out;
}

}  // namespace hvgwrite
