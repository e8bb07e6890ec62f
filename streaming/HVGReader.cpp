/*
 * Reads a little-endian container in place: an 8-byte header, a table of 16-byte entries, and for
 * each entry a sub-table of offset and size pairs that locate blobs. HVGReaderInit must succeed
 * before the getters are used, and the reader and blobs point into the caller's buffer, which must
 * outlive them. validateHVG walks the whole structure at once, while HVGCT2IDDT separately maps
 * content types to request types.
 */
#include "streaming/HVGReader.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kHeaderBytes = 8;
constexpr size_t kEntryBytes = 16;
constexpr size_t kSubEntryBytes = 8;

// Assembles the value byte by byte, so neither the alignment of p nor the host's byte order
// matters.
uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Whether [offset, offset + length) lies within `size` bytes; 64-bit sums cannot wrap here.
bool fits(uint64_t offset, uint64_t length, size_t size) { return offset + length <= size; }

HVGEntry entryAt(const uint8_t* p) {
    return {int32_t(read32(p)), int32_t(read32(p + 4)), read32(p + 8), int32_t(read32(p + 12))};
}

}  // namespace

// Records the magic without judging it; validateHVG compares it. Two entries, for example, need 8
// + 2 x 16 = 40 bytes.
bool HVGReaderInit(HVGReader* reader, const uint8_t* bytes, size_t size) {
    *reader = HVGReader{};
    if (!bytes || size < kHeaderBytes) return false;
    reader->magic = read32(bytes);
    reader->base = bytes;
    reader->size = size;
    const uint32_t count = read32(bytes + 4);
    if (!fits(kHeaderBytes, uint64_t(count) * kEntryBytes, size)) return false;
    reader->entryCount = count;
    reader->entries = bytes + kHeaderBytes;
    return true;
}

bool HVGReaderGetEntry(const HVGReader* reader, int32_t i, HVGEntry* entry) {
    if (i < 0 || uint32_t(i) >= reader->entryCount) return false;
    *entry = entryAt(reader->entries + size_t(i) * kEntryBytes);
    return true;
}

// Returns 0 with a null blob on failure; an empty blob also returns 0, but with a non-null
// pointer.
uint32_t HVGReaderGetBlob(const HVGReader* reader, int32_t i, int32_t j, const uint8_t** blob) {
    *blob = nullptr;
    HVGEntry entry;
    if (!HVGReaderGetEntry(reader, i, &entry) || j < 0 || j >= entry.subCount) return 0;
    const uint64_t sub = entry.subTableOffset + uint64_t(j) * kSubEntryBytes;
    if (!fits(sub, kSubEntryBytes, reader->size)) return 0;
    const uint32_t offset = read32(reader->base + sub);
    const uint32_t size = read32(reader->base + sub + 4);
    if (!fits(offset, size, reader->size)) return 0;
    *blob = reader->base + offset;
    return size;
}

bool validateHVG(const uint8_t* bytes, size_t size) {
    HVGReader reader;
    if (!HVGReaderInit(&reader, bytes, size)) return false;
    if (reader.magic != kHVGMagic || reader.entryCount > kHVGMaxEntries) return false;
    for (uint32_t i = 0; i < reader.entryCount; ++i) {
        const HVGEntry entry = entryAt(reader.entries + size_t(i) * kEntryBytes);
        if (entry.entryId >= kHVGEntryIdLimit || entry.subCount > kHVGMaxSubCount) return false;
        // A negative count is treated as no sub-entries, just as HVGReaderGetBlob refuses every j
        // for it.
        const uint32_t subs = uint32_t(std::max(entry.subCount, 0));
        // The whole sub-table must fit before the loop reads from it.
        if (!fits(entry.subTableOffset, uint64_t(subs) * kSubEntryBytes, size)) return false;
        for (uint32_t j = 0; j < subs; ++j) {
            const uint8_t* sub = bytes + entry.subTableOffset + size_t(j) * kSubEntryBytes;
            if (!fits(read32(sub), read32(sub + 4), size)) return false;
        }
    }
    return true;
}

int32_t HVGCT2IDDT(int32_t contentType) {
    // Request types: 4 wind u, 5 wind v, 12 cloud simulation, 3 temperature, 9 pressure,
    // 10 precipitation, 8 cloud-simulation level field, 11 single-level field.
    static constexpr int32_t kRequestType[] = {4, 5, 12, 3, 9, 10, 8, 11};
    if (contentType < HVGCTypeWindU || contentType > HVGCTypeCloudSimSingleLevel) {
        std::fprintf(stderr, "Please Implement this new HVGCType! (content type %d)\n",
                     int(contentType));
        return 0;
    }
    // Content types count from 1, so type 3 reads index 2 and gives 12. The 0 returned above
    // matches no request type.
    return kRequestType[contentType - 1];
}
