#include "streaming/StreamedImage.h"

#include <QFile>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/PixelRoutines.h"
#include "streaming/HVGReader.h"
#include "streaming/PluviJP2Image.h"

// libjpeg's header needs FILE and size_t declared before it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace streaming {
namespace {

constexpr uint8_t kJP2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kJ2KCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};

QImage decodeJPEG2000(const uint8_t* bytes, size_t size) {
    PluviJP2ImageScope jp2;
    if (!PluviJP2ImageInitWithMemory(&jp2.image, bytes, size)) return {};
    if (!PluviJP2ImageDecode(&jp2.image) || !jp2.image.pixels) return {};
    const PluviJP2Image& j = jp2.image;
    const bool wide = j.precision > 8;
    QImage::Format format = QImage::Format_Invalid;
    if (j.numComponents == 1)
        format = wide ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
    else if (j.numComponents == 3 && !wide)
        format = QImage::Format_RGB888;
    else if (j.numComponents == 4 && !wide)
        format = QImage::Format_RGBA8888;
    if (format == QImage::Format_Invalid || j.width == 0 || j.height == 0) return {};
    QImage image(int(j.width), int(j.height), format);
    if (image.isNull()) return {};
    const size_t row = size_t(j.width) * j.numComponents * (wide ? 2 : 1);
    if (row * j.height != j.pixelBytes) return {};
    for (uint32_t y = 0; y < j.height; ++y)
        std::memcpy(image.scanLine(int(y)), j.pixels + row * y, row);
    return image;
}

// JPEG through libjpeg with its warnings caught: a file whose entropy-coded data carry a few
// flipped bits decodes with "Corrupt JPEG data" warnings into a picture with smeared blocks,
// which the platform decoder hands back as if nothing had happened. Such a file is damaged.
constexpr uint8_t kJPEGSignature[3] = {0xFF, 0xD8, 0xFF};
// The platform decoder's ceiling for one picture's pixels.
constexpr size_t kMaxJPEGImageBytes = size_t(256) << 20;
// A progressive file of thousands of tiny scans takes minutes to decode: none is that long.
constexpr int kMaxJPEGScans = 500;

struct JPEGErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JPEGErrors*>(info->err)->jump, 1);
}

void jpegMessage(j_common_ptr info, int level) {
    // Level -1 is a warning: the data are corrupt or cut short, and the rest was made up.
    if (level < 0) jpegFail(info);
}

void jpegProgress(j_common_ptr info) {
    const auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->is_decompressor && d->input_scan_number > kMaxJPEGScans) jpegFail(info);
}

// Fills *out; false for anything but a clean decode. No object with a destructor lives in this
// frame: a failure jumps back to its start.
bool readJPEG(const uint8_t* bytes, size_t size, QImage* out) {
    jpeg_decompress_struct info;
    JPEGErrors errors;
    jpeg_progress_mgr progress;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFail;
    errors.manager.emit_message = jpegMessage;
    progress.progress_monitor = jpegProgress;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        jpegFail(reinterpret_cast<j_common_ptr>(&info));
    QImage::Format format = QImage::Format_Invalid;
    size_t pixelBytes = 4;
    if (info.num_components == 1) {
        info.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
        pixelBytes = 1;
    } else if (info.num_components == 3) {
#if defined(JCS_EXTENSIONS) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        info.out_color_space = JCS_EXT_BGRX;  // the platform decoder's layout
        format = QImage::Format_RGB32;
#else
        info.out_color_space = JCS_RGB;
        format = QImage::Format_RGB888;
        pixelBytes = 3;
#endif
    } else if (info.num_components == 4 &&
               (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)) {
        info.out_color_space = JCS_CMYK;  // made RGB below
        format = QImage::Format_RGB32;
    } else {
        jpegFail(reinterpret_cast<j_common_ptr>(&info));
    }
    jpeg_calc_output_dimensions(&info);
    const size_t width = info.output_width, height = info.output_height;
    if (width == 0 || height == 0 || width > size_t(std::numeric_limits<int>::max() / 4) ||
        height > size_t(std::numeric_limits<int>::max()) ||
        width * height > kMaxJPEGImageBytes / pixelBytes)
        jpegFail(reinterpret_cast<j_common_ptr>(&info));
    // Started before the picture is allocated: a file whose scans are broken fails here, before
    // its size is claimed.
    jpeg_start_decompress(&info);
    *out = QImage(int(width), int(height), format);
    if (out->isNull()) jpegFail(reinterpret_cast<j_common_ptr>(&info));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    if (info.out_color_space == JCS_CMYK) {
        // Inverted CMYK, as the files that carry it write it.
        for (size_t y = 0; y < height; ++y) {
            auto* pixel = reinterpret_cast<QRgb*>(out->scanLine(int(y)));
            const uint8_t* cmyk = out->constScanLine(int(y));
            for (size_t x = 0; x < width; ++x) {
                const uint8_t* in = cmyk + 4 * x;
                const int k = in[3];
                pixel[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
            }
        }
    }
    // The end of the file is read too: data cut short or damaged past the last row warn here.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

QImage decodeJPEG(const uint8_t* bytes, size_t size) {
    QImage image;
    if (!readJPEG(bytes, size, &image)) return {};
    return image;
}

bool isGrey(const QImage& image) {
    return image.format() == QImage::Format_Grayscale8 ||
           image.format() == QImage::Format_Grayscale16;
}

}  // namespace

bool isJPEG2000(const uint8_t* bytes, size_t size) {
    if (!bytes) return false;
    return (size >= sizeof kJP2Signature &&
            std::memcmp(bytes, kJP2Signature, sizeof kJP2Signature) == 0) ||
           (size >= sizeof kJ2KCodestream &&
            std::memcmp(bytes, kJ2KCodestream, sizeof kJ2KCodestream) == 0);
}

QImage decodeStreamedImage(const uint8_t* bytes, size_t size) {
    if (!bytes || size == 0) return {};
    if (isJPEG2000(bytes, size)) return decodeJPEG2000(bytes, size);
    if (size >= sizeof kJPEGSignature &&
        std::memcmp(bytes, kJPEGSignature, sizeof kJPEGSignature) == 0)
        return decodeJPEG(bytes, size);
    if (size > size_t(std::numeric_limits<int>::max())) return {};
    return QImage::fromData(bytes, int(size));
}

QImage decodeStreamedImageFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return decodeStreamedImage(reinterpret_cast<const uint8_t*>(bytes.constData()),
                               size_t(bytes.size()));
}

ImageData imageDataFromImage(const QImage& source, bool grayscale) {
    ImageData result{source.width(), source.height(), nullptr};
    if (source.isNull()) return result;
    QImage image = source;
    if (grayscale) {
        // An 8-bit palette image whose entries are all grey is a grey image in another dress.
        if (image.format() == QImage::Format_Indexed8 && image.allGray())
            image = image.convertToFormat(QImage::Format_Grayscale8);
        if (!isGrey(image)) return result;
    } else if (image.format() != QImage::Format_RGBA8888) {
        image = image.convertToFormat(QImage::Format_RGBA8888);
        if (image.isNull()) return result;
    }
    const size_t sample = image.format() == QImage::Format_Grayscale16 ? 2 : 1;
    const size_t row = size_t(image.width()) * (grayscale ? 1 : 4) * sample;
    auto* data = static_cast<uint8_t*>(std::malloc(row * size_t(image.height())));
    if (!data) return result;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(data + row * size_t(y), image.constScanLine(y), row);
    result.data = data;
    return result;
}

ImageData imageDataFromHVGPlanes(const uint8_t* bytes, size_t size) {
    ImageData result{0, 0, nullptr};
    if (!bytes || size == 0 || !validateHVG(bytes, size)) return result;
    HVGReader reader;
    if (!HVGReaderInit(&reader, bytes, size) || reader.entryCount < 4) return result;
    ImageData planes[4] = {};
    bool ok = true;
    for (int32_t i = 0; i < 4 && ok; ++i) {
        const uint8_t* blob = nullptr;
        const uint32_t blobSize = HVGReaderGetBlob(&reader, i, 0, &blob);
        const QImage image = decodeStreamedImage(blob, blobSize);
        planes[i] = imageDataFromImage(image, true);
        ok = planes[i].data && image.format() == QImage::Format_Grayscale8 &&
             planes[i].width == planes[0].width && planes[i].height == planes[0].height;
    }
    if (ok) {
        const size_t count = size_t(planes[0].width) * size_t(planes[0].height);
        result.width = planes[0].width;
        result.height = planes[0].height;
        result.data = static_cast<uint8_t*>(std::malloc(count * 4));
        if (result.data)
            InterleaveFourByteChannels(result.data, planes[0].data, planes[1].data, planes[2].data,
                                       planes[3].data, count);
    }
    for (ImageData& plane : planes) std::free(plane.data);
    return result;
}

}  // namespace streaming
