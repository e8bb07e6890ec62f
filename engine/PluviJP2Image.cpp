#include "engine/PluviJP2Image.h"

#include <openjpeg.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>

#include "engine/SystemUtils.h"

static_assert(std::is_same_v<OPJ_SIZE_T, size_t> && std::is_same_v<OPJ_OFF_T, int64_t> &&
              std::is_same_v<OPJ_BOOL, int>);

namespace {

struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using Codec = std::unique_ptr<opj_codec_t, CodecDeleter>;
using Stream = std::unique_ptr<opj_stream_t, StreamDeleter>;
using Image = std::unique_ptr<opj_image_t, ImageDeleter>;

void printMessage(const char* kind, const char* message) {
    // OpenJPEG ends its messages with a newline; ours do not.
    size_t length = std::strlen(message);
    while (length > 0 && message[length - 1] == '\n') --length;
    std::fprintf(stderr, "JPEG 2000 %s: %.*s\n", kind, int(length), message);
}
void onError(const char* message, void*) { printMessage("error", message); }
void onWarning(const char* message, void*) { printMessage("warning", message); }

Codec makeCodec(uint32_t reduce) {
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    parameters.cp_reduce = reduce;
    Codec codec(opj_create_decompress(OPJ_CODEC_JP2));
    if (!codec) return {};
    opj_set_error_handler(codec.get(), onError, nullptr);
    opj_set_warning_handler(codec.get(), onWarning, nullptr);
    if (!opj_setup_decoder(codec.get(), &parameters)) return {};
    // A cut-off download must fail, not decode as a picture with missing detail.
    opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);
    return codec;
}

Stream makeStream(PluviJP2Image* image) {
    Stream stream(opj_stream_create(image->dataSize, OPJ_TRUE));
    if (!stream) return {};
    opj_stream_set_user_data(stream.get(), image, nullptr);
    opj_stream_set_user_data_length(stream.get(), image->dataSize);
    opj_stream_set_read_function(stream.get(), PluviJP2MemoryRead);
    opj_stream_set_skip_function(stream.get(), PluviJP2MemorySkip);
    opj_stream_set_seek_function(stream.get(), PluviJP2MemorySeek);
    return stream;
}

// Frees the samples and clears every field from `pixels` on.
void clearDecoded(PluviJP2Image* image) {
    AlignedFree(image->pixels);
    image->position = 0;
    image->pixels = nullptr;
    image->pixelBytes = 0;
    image->width = image->height = 0;
    image->numComponents = image->precision = image->isSigned = 0;
}

bool fail(PluviJP2Image* image, const char* what) {
    std::fprintf(stderr, "JPEG 2000: %s (%" PRIu32 " bytes of data)\n", what, image->dataSize);
    clearDecoded(image);
    return false;
}

// Fills the size fields from a header or a decoded image. Refuses what the interleaved layout
// cannot hold: an unsupported precision, components of different sizes (subsampled planes
// would be read past their end) and byte counts beyond 32 bits.
bool describe(PluviJP2Image* image, const opj_image_t* decoded) {
    if (decoded->numcomps == 0 || !decoded->comps) return fail(image, "image has no components");
    const opj_image_comp_t& first = decoded->comps[0];
    if (first.prec < 8 || first.prec > 23) {
        char what[64];
        std::snprintf(what, sizeof what, "unsupported precision of %u bits", first.prec);
        return fail(image, what);
    }
    for (uint32_t c = 1; c < decoded->numcomps; ++c) {
        if (decoded->comps[c].w != first.w || decoded->comps[c].h != first.h)
            return fail(image, "components of different sizes are not supported");
    }
    const uint64_t bytes =
        uint64_t(decoded->numcomps) * (first.prec / 8) * uint64_t(first.w) * first.h;
    if (bytes == 0 || bytes > std::numeric_limits<uint32_t>::max())
        return fail(image, "image size out of range");
    image->pixelBytes = uint32_t(bytes);
    image->width = first.w;
    image->height = first.h;
    image->numComponents = decoded->numcomps;
    image->precision = first.prec;
    image->isSigned = first.sgnd ? 1 : 0;
    return true;
}

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The number of tiles that the codestream's size marker announces, read before OpenJPEG sees
// the file: its header read sets up every tile, which for tens of thousands of them takes
// seconds and hundreds of megabytes. Nothing when the bytes are not laid out as expected
// (OpenJPEG then judges them).
std::optional<uint64_t> announcedTiles(const uint8_t* data, size_t size) {
    // The JP2 boxes, up to the contiguous codestream box.
    size_t position = 0;
    const uint8_t* codestream = nullptr;
    size_t available = 0;
    while (size - position >= 8) {
        uint64_t length = bigEndian32(data + position);
        const uint32_t type = bigEndian32(data + position + 4);
        size_t header = 8;
        if (length == 1) {
            if (size - position < 16) return std::nullopt;
            length = uint64_t(bigEndian32(data + position + 8)) << 32 |
                     bigEndian32(data + position + 12);
            header = 16;
        } else if (length == 0) {
            length = size - position;  // the last box runs to the end
        }
        if (length < header) return std::nullopt;
        if (type == 0x6A703263) {  // "jp2c"
            codestream = data + position + header;
            available = size - position - header;
            break;
        }
        if (length > size - position) return std::nullopt;
        position += size_t(length);
    }
    // Start of codestream, then the size marker: Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz,
    // YTsiz, XTOsiz, YTOsiz.
    if (!codestream || available < 4 + 38 || codestream[0] != 0xFF || codestream[1] != 0x4F ||
        codestream[2] != 0xFF || codestream[3] != 0x51)
        return std::nullopt;
    const uint8_t* siz = codestream + 4;
    const uint64_t width = bigEndian32(siz + 6), height = bigEndian32(siz + 10);
    const uint64_t tileWidth = bigEndian32(siz + 22), tileHeight = bigEndian32(siz + 26);
    const uint64_t tileX0 = bigEndian32(siz + 30), tileY0 = bigEndian32(siz + 34);
    if (tileWidth == 0 || tileHeight == 0 || width <= tileX0 || height <= tileY0)
        return std::nullopt;
    return ((width - tileX0 + tileWidth - 1) / tileWidth) *
           ((height - tileY0 + tileHeight - 1) / tileHeight);
}

// A decoder and a stream over the record with the header read: how both the header read and
// the decode begin.
struct Reading {
    Codec codec;
    Stream stream;
    Image image;
};

bool startReading(PluviJP2Image* image, uint32_t reduce, Reading* reading) {
    if (image->dataSize == 0) return fail(image, "no data");
    if (const auto tiles = announcedTiles(image->data, image->dataSize);
        tiles && *tiles > kPluviJP2MaxTiles)
        return fail(image, "too many tiles");
    reading->codec = makeCodec(reduce);
    if (!reading->codec) return fail(image, "cannot set up the decoder");
    reading->stream = makeStream(image);
    if (!reading->stream) return fail(image, "cannot set up the stream");
    opj_image_t* header = nullptr;
    const bool read = opj_read_header(reading->stream.get(), reading->codec.get(), &header);
    reading->image.reset(header);
    if (!read || !header) return fail(image, "cannot read the header");
    return true;
}

uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }
uint64_t ceilDivPow2(uint64_t a, uint32_t n) { return (a + (uint64_t(1) << n) - 1) >> n; }

// Code-blocks and precincts OpenJPEG sets up for one tile of `w` x `h` samples of a component
// with these coding parameters: every resolution, every band.
uint64_t tileBlocks(uint64_t w, uint64_t h, const opj_tccp_info_t& tccp) {
    uint64_t blocks = 0;
    const uint32_t levels = std::min<uint32_t>(tccp.numresolutions, OPJ_J2K_MAXRLVLS);
    for (uint32_t res = 0; res < levels; ++res) {
        const uint32_t k = levels - 1 - res;
        const uint64_t rw = ceilDivPow2(w, k), rh = ceilDivPow2(h, k);
        const bool precincts = tccp.csty & 0x01;
        const uint32_t pw = precincts ? tccp.prcw[res] : 15, ph = precincts ? tccp.prch[res] : 15;
        blocks += (ceilDivPow2(rw, pw) + 1) * (ceilDivPow2(rh, ph) + 1);
        // Resolution 0 is one band of its size, the others three of half their size.
        const uint32_t cw = std::min(tccp.cblkw, res == 0 ? pw : std::max(pw, 1u) - 1);
        const uint32_t ch = std::min(tccp.cblkh, res == 0 ? ph : std::max(ph, 1u) - 1);
        const uint64_t bw = res == 0 ? rw : ceilDiv(rw, 2), bh = res == 0 ? rh : ceilDiv(rh, 2);
        blocks += (res == 0 ? 1 : 3) * (ceilDivPow2(bw, cw) + 1) * (ceilDivPow2(bh, ch) + 1);
    }
    return blocks;
}

// What a decode of the current window (set by opj_set_decode_area, or the whole image) at the
// given reduction allocates inside OpenJPEG: the window's samples at that reduction (OpenJPEG
// keeps of a tile only the part a window needs), and the code-block and precinct records of
// one whole tile, which it sets up for every tile it decodes.
bool withinDecodeLimits(opj_codec_t* codec, const opj_image_t* header, uint32_t reduce,
                        uint64_t imageWidth, uint64_t imageHeight) {
    uint64_t samples = 0;
    for (uint32_t c = 0; c < header->numcomps; ++c) {
        const opj_image_comp_t& comp = header->comps[c];
        if (comp.dx == 0 || comp.dy == 0) return false;
        const uint64_t w = ceilDivPow2(ceilDiv(header->x1, comp.dx), reduce) -
                           ceilDivPow2(ceilDiv(header->x0, comp.dx), reduce);
        const uint64_t h = ceilDivPow2(ceilDiv(header->y1, comp.dy), reduce) -
                           ceilDivPow2(ceilDiv(header->y0, comp.dy), reduce);
        samples += w * h;
    }
    if (samples > kPluviJP2MaxSamples) return false;
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
    if (!info) return false;
    if (uint64_t(info->tw) * info->th > kPluviJP2MaxTiles) {
        opj_destroy_cstr_info(&info);
        return false;
    }
    uint64_t blocks = 0;
    const opj_tccp_info_t* tccps = info->m_default_tile_info.tccp_info;
    for (uint32_t c = 0; tccps && c < header->numcomps && c < info->nbcomps; ++c) {
        const opj_image_comp_t& comp = header->comps[c];
        // A tile is no larger than the image.
        const uint64_t w = ceilDiv(std::min<uint64_t>(info->tdx, imageWidth), comp.dx);
        const uint64_t h = ceilDiv(std::min<uint64_t>(info->tdy, imageHeight), comp.dy);
        blocks += tileBlocks(w, h, tccps[c]);
    }
    opj_destroy_cstr_info(&info);
    return tccps && blocks <= kPluviJP2MaxTileBlocks;
}

template <typename T>
void interleave(const opj_image_t* decoded, size_t count, T* out) {
    const uint32_t n = decoded->numcomps;
    if (n == 1) {
        const int32_t* in = decoded->comps[0].data;
        for (size_t i = 0; i < count; ++i) out[i] = T(in[i]);
        return;
    }
    for (uint32_t c = 0; c < n; ++c) {
        const int32_t* in = decoded->comps[c].data;
        T* o = out + c;
        for (size_t i = 0; i < count; ++i) o[i * n] = T(in[i]);
    }
}

}  // namespace

bool PluviJP2ImageInitWithMemory(PluviJP2Image* image, const void* bytes, size_t size) {
    PluviJP2ImageRelease(image);
    if (!bytes || size == 0 || size > std::numeric_limits<uint32_t>::max()) return false;
    image->data = static_cast<uint8_t*>(std::malloc(size));
    if (!image->data) return false;
    std::memcpy(image->data, bytes, size);
    image->dataSize = uint32_t(size);
    return true;
}

void PluviJP2ImageRelease(PluviJP2Image* image) {
    std::free(image->data);
    AlignedFree(image->pixels);
    *image = PluviJP2Image{};
}

bool PluviJP2ImageReadHeader(PluviJP2Image* image) {
    clearDecoded(image);
    Reading reading;
    if (!startReading(image, 0, &reading)) return false;
    const bool ok = describe(image, reading.image.get());
    image->position = 0;
    return ok;
}

bool PluviJP2ImageDecodeRegion(PluviJP2Image* image, const PluviJP2DecodeRegion* region) {
    clearDecoded(image);
    // A codestream has at most 33 resolution levels, so at most 32 can be discarded.
    if (region && (region->reduce < 0 || region->reduce > 32))
        return fail(image, "reduction out of range");
    const uint32_t reduce = region ? uint32_t(region->reduce) : 0;
    Reading reading;
    if (!startReading(image, reduce, &reading)) return false;
    opj_codec_t* codec = reading.codec.get();
    opj_image_t* decoded = reading.image.get();
    const uint64_t imageWidth = decoded->x1 - decoded->x0, imageHeight = decoded->y1 - decoded->y0;
    if (region &&
        !opj_set_decode_area(codec, decoded, region->x0, region->y0, region->x1, region->y1))
        return fail(image, "decode window outside the image");
    // Checked before decoding: a header may claim any size, and the decoder would allocate it.
    if (!withinDecodeLimits(codec, decoded, reduce, imageWidth, imageHeight))
        return fail(image, "image too large to decode");
    if (!opj_decode(codec, reading.stream.get(), decoded))
        return fail(image, "cannot decode the image");
    if (!describe(image, decoded)) return false;
    for (uint32_t c = 0; c < decoded->numcomps; ++c) {
        if (!decoded->comps[c].data) return fail(image, "a component was not decoded");
    }

    image->pixels = static_cast<uint8_t*>(AlignedAlloc(size_t(image->pixelBytes), 16));
    if (!image->pixels) return fail(image, "out of memory");
    const size_t count = size_t(image->width) * image->height;
    if (image->precision >= 16)
        interleave(decoded, count, reinterpret_cast<uint16_t*>(image->pixels));
    else
        interleave(decoded, count, image->pixels);
    image->position = 0;
    return true;
}

bool PluviJP2ImageDecode(PluviJP2Image* image) { return PluviJP2ImageDecodeRegion(image, nullptr); }

size_t PluviJP2MemoryRead(void* destination, size_t count, void* user) {
    auto* image = static_cast<PluviJP2Image*>(user);
    if (count == 0) return 0;
    // OpenJPEG knows the end of the stream only by -1; on 0 it asks again, for ever.
    if (image->position < 0 || image->position >= int64_t(image->dataSize)) return size_t(-1);
    const size_t n = std::min(count, size_t(image->dataSize - image->position));
    std::memcpy(destination, image->data + image->position, n);
    image->position += int64_t(n);
    return n;
}

int64_t PluviJP2MemorySkip(int64_t count, void* user) {
    auto* image = static_cast<PluviJP2Image*>(user);
    if (count < 0) return -1;
    const int64_t n = std::clamp<int64_t>(int64_t(image->dataSize) - image->position, 0, count);
    image->position += n;
    return n;
}

int PluviJP2MemorySeek(int64_t position, void* user) {
    auto* image = static_cast<PluviJP2Image*>(user);
    if (position < 0 || position > int64_t(image->dataSize)) return 0;
    image->position = position;
    return 1;
}
