#include "streaming/StreamedImage.h"

#include <QFile>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/PixelRoutines.h"
#include "streaming/HVGReader.h"
#include "streaming/PluviJP2Image.h"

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
