#pragma once
// The HVG container: one file bundling up to 24 entries, each a short list of blobs (encoded
// images or data streams) that travel and are cached together.
//
// Layout, all fields 32-bit little-endian, offsets from the first byte of the file:
//   0  magic " HVG"        4  entry count (at most 24)     8  entry table, 16 bytes an entry
//   entry:     content type, entry id (signed, below 12001), sub-table offset, sub count
//              (signed, at most 24; 0 or less means no blobs)
//   sub-entry: blob offset, blob size (8 bytes each, sub count of them at the sub-table offset)
//
// The reader works over bytes it does not own. Every access is checked against the data
// length, so a container that did not pass validateHVG() can still be read without harm.
#include <cstddef>
#include <cstdint>

// Content type of an entry.
enum HVGCType : int32_t {
    HVGCTypeWindU = 1,                // product "u"
    HVGCTypeWindV = 2,                // product "v"
    HVGCTypeCloudSimulation = 3,      // product "cloudsimc"
    HVGCTypeTemperature = 4,          // product "t"
    HVGCTypePressure = 5,             // product "msl"
    HVGCTypePrecipitation = 6,        // product "preca"
    HVGCTypeCloudSimLevel = 7,        // cloud-simulation level field
    HVGCTypeCloudSimSingleLevel = 8,  // cloud-simulation single-level field
};

inline constexpr uint32_t kHVGMagic = 0x47564820;  // " HVG" read little-endian
inline constexpr uint32_t kHVGMaxEntries = 24;
inline constexpr int32_t kHVGMaxSubCount = 24;
inline constexpr int32_t kHVGEntryIdLimit = 12001;  // ids are below this

struct HVGReader {
    uint32_t magic = 0;
    uint32_t entryCount = 0;
    const uint8_t* entries = nullptr;  // the entry table, base + 8
    const uint8_t* base = nullptr;     // the first byte of the file
    size_t size = 0;                   // bytes at base; bounds every read
};

struct HVGEntry {
    int32_t contentType = 0;
    int32_t entryId = 0;
    uint32_t subTableOffset = 0;
    int32_t subCount = 0;
};

// Fills the reader from the header. False, with no entries to read, when the data are shorter
// than the header or than the entry table the header announces. The magic is read but not
// judged: callers compare `magic` with kHVGMagic.
bool HVGReaderInit(HVGReader* reader, const uint8_t* bytes, size_t size);
// Entry i; false for an index outside the table.
bool HVGReaderGetEntry(const HVGReader* reader, int32_t i, HVGEntry* entry);
// Blob j of entry i: sets *blob to its first byte and returns its size. For indices outside
// the tables, or a sub-entry or blob that does not lie within the data, sets *blob to null
// and returns 0.
uint32_t HVGReaderGetBlob(const HVGReader* reader, int32_t i, int32_t j, const uint8_t** blob);

// Whether the container may be cached and read: header, magic, entry count, the entry table,
// each entry's id and sub count, its sub-table and every blob lie within the data.
bool validateHVG(const uint8_t* bytes, size_t size);

// The request data type (`ImageDownloadDataType`) of a content type, or 0 (no request type)
// for a value outside 1 to 8. Such values arrive in downloaded files; the caller skips the
// entry or fails the conversion, and never stops the application.
int32_t HVGCT2IDDT(int32_t contentType);
