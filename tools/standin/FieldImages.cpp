/*
 * Encodes raw grey samples in memory: 8-bit ones as PNG through Qt, 16-bit ones as lossless JPEG
 * 2000 in a JP2 container through OpenJPEG. OpenJPEG writes through callbacks, so the memory
 * functions here take the place of a file and share the bytes and position of one MemoryStream. A
 * failure that an encoder reports comes back as an empty vector.
 */
#include "tools/standin/FieldImages.h"

#include <openjpeg.h>

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <cstring>
#include <memory>

namespace standin {

using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kFastPNGQuality = 80;

Bytes pngOf(const QImage& image, bool fast = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Qt's PNG quality: 0 the strongest compression, 100 none.
    if (!image.save(&buffer, "PNG", fast ? kFastPNGQuality : 0)) return {};
    return Bytes(bytes.begin(), bytes.end());
}

// An OpenJPEG output stream into memory; the JP2 writer seeks back to fill in box lengths.
struct MemoryStream {
    Bytes bytes;
    size_t position = 0;
};

OPJ_SIZE_T memoryWrite(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    // Grows only when the write passes the end, so going back to patch four bytes leaves the later
    // data and the size unchanged.
    if (s->position + count > s->bytes.size()) s->bytes.resize(s->position + count);
    std::memcpy(s->bytes.data() + s->position, buffer, count);
    s->position += count;
    return count;
}

OPJ_OFF_T memorySkip(OPJ_OFF_T count, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    // A skip backwards past the start is refused with -1. One beyond the end fills the gap with
    // zeros, which keeps position within bytes.
    if (count < 0 && size_t(-count) > s->position) return -1;
    s->position += count;
    if (s->position > s->bytes.size()) s->bytes.resize(s->position);
    return count;
}

OPJ_BOOL memorySeek(OPJ_OFF_T position, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (position < 0) return OPJ_FALSE;
    s->position = size_t(position);
    if (s->position > s->bytes.size()) s->bytes.resize(s->position);
    return OPJ_TRUE;
}

void quiet(const char*, void*) {}
void printError(const char* message, void*) { std::fprintf(stderr, "openjpeg: %s", message); }

}  // namespace

Bytes greyPNG(const std::vector<uint8_t>& pixels, int width, int height, bool fast) {
    QImage image(width, height, QImage::Format_Grayscale8);
    // Copied row by row because QImage pads its scan lines to four bytes while `pixels` is packed:
    // at width 6 a row takes 8 bytes in the image and 6 in `pixels`. `pixels` must hold at least
    // width * height values.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels.data() + size_t(y) * width, size_t(width));
    return pngOf(image, fast);
}

Bytes gray16JP2(const std::vector<uint16_t>& samples, int width, int height) {
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;  // lossless
    parameters.cp_disto_alloc = 1;
    // Five resolutions mean four halvings: a width of 256 goes down to 16.
    parameters.numresolution = 5;

    opj_image_cmptparm_t component{};
    component.dx = component.dy = 1;
    component.w = OPJ_UINT32(width);
    component.h = OPJ_UINT32(height);
    component.prec = 16;
    component.sgnd = 0;
    std::unique_ptr<opj_image_t, decltype(&opj_image_destroy)> image(
        opj_image_create(1, &component, OPJ_CLRSPC_GRAY), &opj_image_destroy);
    if (!image) return {};
    // The component's size does not set the image's own extent, so it is given here; with dx and
    // dy of 1 the two are equal.
    image->x1 = OPJ_UINT32(width);
    image->y1 = OPJ_UINT32(height);
    // The component has room for width * height values, so `samples` must not be longer. Its
    // elements are 32-bit integers, which rules out a plain memcpy.
    for (size_t i = 0; i < samples.size(); ++i) image->comps[0].data[i] = samples[i];

    std::unique_ptr<opj_codec_t, decltype(&opj_destroy_codec)> codec(
        opj_create_compress(OPJ_CODEC_JP2), &opj_destroy_codec);
    opj_set_info_handler(codec.get(), quiet, nullptr);
    opj_set_warning_handler(codec.get(), quiet, nullptr);
    opj_set_error_handler(codec.get(), printError, nullptr);
    if (!opj_setup_encoder(codec.get(), &parameters, image.get())) return {};

    // Declared before the stream, which keeps its address, so that it is destroyed after it. The
    // null free function below leaves ownership here.
    MemoryStream memory;
    std::unique_ptr<opj_stream_t, decltype(&opj_stream_destroy)> stream(
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE), &opj_stream_destroy);
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    opj_stream_set_write_function(stream.get(), memoryWrite);
    opj_stream_set_skip_function(stream.get(), memorySkip);
    opj_stream_set_seek_function(stream.get(), memorySeek);
    // The three calls must run in this order; the first failure stops the chain, and the bytes
    // written so far are dropped.
    if (!opj_start_compress(codec.get(), image.get(), stream.get()) ||
        !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
        return {};
    return memory.bytes;
}

}  // namespace standin
