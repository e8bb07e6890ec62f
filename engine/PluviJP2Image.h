#pragma once
// A JPEG 2000 file (JP2 boxes) held in memory, decoded whole or as a window at a reduced
// resolution into interleaved samples: rows top to bottom, pixels left to right, the
// components of a pixel in order; one byte per sample (the low 8 bits) for precision 8 to 15,
// one 16-bit value (the low 16 bits) for precision 16 to 23.
//
// The file is fed to OpenJPEG through a memory stream whose user data is the record. OpenJPEG's
// errors and warnings, and our own refusals, are printed to standard error; the result is told
// by the fields (and the return values): after a failed header read `width` and `pixelBytes`
// are 0, after a failed decode `pixels` is null.
//
// A record belongs to one thread at a time; separate records decode on separate threads.
#include <cstddef>
#include <cstdint>

struct PluviJP2Image {
    uint8_t* data = nullptr;  // owned copy of the encoded file
    uint32_t dataSize = 0;
    int64_t position = 0;       // the memory stream's read position
    uint8_t* pixels = nullptr;  // owned decoded samples, 16-byte aligned
    uint32_t pixelBytes = 0;    // components x bytes per sample x width x height
    uint32_t width = 0;         // of the decoded image
    uint32_t height = 0;
    uint32_t numComponents = 0;
    uint32_t precision = 0;  // bits per sample, 8 to 23
    uint32_t isSigned = 0;
};

struct PluviJP2DecodeRegion {
    int32_t reduce;  // resolution levels to discard; each halves width and height
    int32_t x0;      // window in full-resolution coordinates, x1 and y1 exclusive
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

// Decoding holds four bytes per sample inside OpenJPEG: a decode of more samples than this
// (components x width x height of the decoded window at its reduction) is refused before
// anything is allocated. Of a tile only the part a window needs is held, so a small window of
// a raster stored as one large tile is fine.
inline constexpr uint64_t kPluviJP2MaxSamples = uint64_t(1) << 26;
// OpenJPEG sets up a record for every code-block and precinct of each tile it decodes (about a
// hundred bytes each): a tile with more (counted from the main header's coding parameters) is
// refused too.
inline constexpr uint64_t kPluviJP2MaxTileBlocks = uint64_t(1) << 20;
// OpenJPEG walks and sets up every tile a window touches: a file of tens of thousands of
// one-pixel-wide tiles took seconds for a few hundred bytes. More tiles than this (a 16384-pixel
// square of 128-pixel tiles) are refused.
inline constexpr uint64_t kPluviJP2MaxTiles = uint64_t(1) << 14;

// Clears the record and takes a copy of the bytes; false (and no data) when the copy fails or
// the file is larger than 32-bit sizes allow.
bool PluviJP2ImageInitWithMemory(PluviJP2Image* image, const void* bytes, size_t size);
// Frees the encoded copy and the samples and clears the record.
void PluviJP2ImageRelease(PluviJP2Image* image);
// Reads only the header: width, height, components, precision, sign and the byte count a
// whole decode would give. A count beyond 32 bits fails the read.
bool PluviJP2ImageReadHeader(PluviJP2Image* image);
// Decodes the whole image (region null) or the region; frees earlier samples first.
bool PluviJP2ImageDecodeRegion(PluviJP2Image* image, const PluviJP2DecodeRegion* region);
bool PluviJP2ImageDecode(PluviJP2Image* image);

// The memory stream's callbacks (OpenJPEG's read, skip and seek signatures); user data is the
// record. Read copies what remains up to the count, and answers -1 (OpenJPEG's end of stream)
// when nothing remains; skip stops at the end and answers the distance moved; seek refuses
// positions outside 0 to dataSize.
size_t PluviJP2MemoryRead(void* destination, size_t count, void* image);
int64_t PluviJP2MemorySkip(int64_t count, void* image);
int PluviJP2MemorySeek(int64_t position, void* image);

// Releases the record when it goes out of scope.
struct PluviJP2ImageScope {
    PluviJP2Image image;
    PluviJP2ImageScope() = default;
    PluviJP2ImageScope(const PluviJP2ImageScope&) = delete;
    PluviJP2ImageScope& operator=(const PluviJP2ImageScope&) = delete;
    ~PluviJP2ImageScope() { PluviJP2ImageRelease(&image); }
};
