#include "streaming/WorldMapStreamingService.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/PixelRoutines.h"
#include "platform/Dispatch.h"
#include "streaming/GRIBMessage.h"
#include "streaming/HVGReader.h"
#include "streaming/PluviJP2Image.h"
#include "streaming/StreamedImage.h"
#include "streaming/StreamingExceptions.h"

namespace streaming {
namespace {

// Decodes a whole JPEG 2000 field and checks that it is one 16-bit component.
bool decode16BitField(const uint8_t* bytes, size_t size, PluviJP2Image* jp2) {
    if (!PluviJP2ImageInitWithMemory(jp2, bytes, size)) return false;
    return PluviJP2ImageDecode(jp2) && jp2->pixels && jp2->numComponents == 1 &&
           jp2->precision == 16 && jp2->width > 0 && jp2->height > 0 &&
           jp2->pixelBytes == size_t(jp2->width) * jp2->height * 2;
}

bool hasBytes(const std::shared_ptr<const std::vector<uint8_t>>& data) {
    return data && !data->empty();
}

}  // namespace

WorldMapStreamingService::WorldMapStreamingService(std::shared_ptr<TextureUploader> context)
    : concurrentContext_(std::move(context)) {}

// MARK: conversion tables

int32_t WorldMapStreamingService::IDDT2HLDT(int32_t requestType) {
    switch (requestType) {
        case ImageDownloadDataTypeTemperature:
            return HeightLevelDataTypeT;
        case ImageDownloadDataTypeWindU:
            return HeightLevelDataTypeU;
        case ImageDownloadDataTypeWindV:
            return HeightLevelDataTypeV;
        case ImageDownloadDataTypeWindDetailU:
            return HeightLevelDataTypeDU;
        case ImageDownloadDataTypeWindDetailV:
            return HeightLevelDataTypeDV;
        case ImageDownloadDataTypePressure:
            return HeightLevelDataTypeMsl;
        case ImageDownloadDataTypePrecipitation:
            return HeightLevelDataTypePreca;
        case ImageDownloadDataTypeCloudSim:
            return HeightLevelDataTypeCloudSimC;
        case ImageDownloadDataTypeSeaSurfaceTemperature:
            return HeightLevelDataTypeSst;
        case ImageDownloadDataTypeTemperatureMin:
            return HeightLevelDataTypeTmin;
        case ImageDownloadDataTypeTemperatureMax:
            return HeightLevelDataTypeTmax;
        case ImageDownloadDataTypePrecipitationDays:
            return HeightLevelDataTypePrecDays;
        case ImageDownloadDataTypePrecipitationAmount:
            return HeightLevelDataTypePrecAmount;
        case ImageDownloadDataTypeSunshine:
            return HeightLevelDataTypeMds;
        default:
            throw NotImplementedException(kNewImageDownloadDataTypeReason);
    }
}

int32_t WorldMapStreamingService::JSDMT2IDDT(int32_t slotType) {
    static constexpr int32_t kRequestType[14] = {4, 6, 8, 3, 9, 12, 10, 11, 13, 14, 15, 16, 17, 18};
    return slotType >= 1 && slotType <= 14 ? kRequestType[slotType - 1] : 0;
}

int32_t WorldMapStreamingService::IDDT2JSDMT(int32_t requestType) {
    static constexpr int32_t kSlotType[16] = {4, 1, 0, 2, 0, 3, 5, 7, 8, 6, 9, 10, 11, 12, 13, 14};
    return requestType >= 3 && requestType <= 18 ? kSlotType[requestType - 3] : 0;
}

int32_t WorldMapStreamingService::HVGCT2IDDT(int32_t contentType) {
    if (contentType < HVGCTypeWindU || contentType > HVGCTypeCloudSimSingleLevel)
        throw NotImplementedException(kNewHVGCTypeReason);
    return ::HVGCT2IDDT(contentType);
}

int32_t WorldMapStreamingService::WMSSDT2HLDT(int32_t dataType) {
    switch (dataType) {
        case WorldMapStreamingDataTypeWind:
            return HeightLevelDataTypeU;
        case WorldMapStreamingDataTypeWindDetail:
            return HeightLevelDataTypeDU;
        case WorldMapStreamingDataTypeTemperature:
            return HeightLevelDataTypeT;
        case WorldMapStreamingDataTypePrecipitation:
            return HeightLevelDataTypePreca;
        case WorldMapStreamingDataTypeClouds:
            return HeightLevelDataTypeCloudSimC;
        case WorldMapStreamingDataTypePressure:
            return HeightLevelDataTypeMsl;
        default:
            throw NotImplementedException(kNewDataTypeReason);
    }
}

// MARK: conversion

void WorldMapStreamingService::loadTextureData(std::shared_ptr<ImageDownloadData> request) {
    if (!request) return;
    // The block holds the request and the upload context, so neither goes away under it.
    platform::dispatchGlobal([request, context = concurrentContext_] {
        WorldMapStreamingService(context).convert(*request);
    });
}

void WorldMapStreamingService::convert(ImageDownloadData& request) {
    switch (request.type()) {
        case ImageDownloadDataTypePressure:
            load16BitData(request);
            break;
        case ImageDownloadDataTypePrecipitation:
            loadPrecipitationData(request);
            break;
        case ImageDownloadDataTypeCloudSim:
            loadCloudSimData(request);
            break;
        case ImageDownloadDataTypeWindDetailU:
        case ImageDownloadDataTypeWindDetailV:
            loadGRIBData(request);
            break;
        default:
            loadImage(request);
            break;
    }
    request.setIsAsyncConvertingComplete(true);
}

void WorldMapStreamingService::loadImage(ImageDownloadData& request) {
    const std::shared_ptr<NGImageDescriptor> desc = request.imageDesc();
    const int32_t type = request.type();
    ImageData pixels{0, 0, nullptr};
    if (desc) {
        const QImage image = desc->image();
        if (type == ImageDownloadDataTypeWorldMapTile && image.isNull()) {
            const auto data = desc->imageData();
            pixels = createImageDataFromHVG(data.get());
        } else {
            pixels = createImageDataFromImage(image, request.loadAsGrayscale());
        }
    }
    if (!pixels.data) {
        request.setType(ImageDownloadDataTypeNone);
        return;
    }
    uint32_t texture = 0;
    if ((type == ImageDownloadDataTypeWorldMapTile || type == ImageDownloadDataTypeMapEngineTile) &&
        concurrentContext_)
        texture = concurrentContext_->uploadRGBA(pixels.width, pixels.height, pixels.data);
    ImageDataMipmapped* record = request.createOneImageWithNumMipmaps(1);
    if (!record || !record->mipmaps) {
        std::free(pixels.data);
        request.setType(ImageDownloadDataTypeNone);
        return;
    }
    record->width = pixels.width;
    record->height = pixels.height;
    record->mipmaps[0] = pixels.data;
    record->texture = texture;
}

ImageData WorldMapStreamingService::createImageDataFromImage(const QImage& image,
                                                             bool loadAsGrayscale) {
    return imageDataFromImage(image, loadAsGrayscale);
}

ImageData WorldMapStreamingService::createImageDataFromHVG(const std::vector<uint8_t>* bytes) {
    if (!bytes || bytes->empty()) return {0, 0, nullptr};
    return imageDataFromHVGPlanes(bytes->data(), bytes->size());
}

void WorldMapStreamingService::load16BitData(ImageDownloadData& request) {
    const auto desc = request.imageDesc();
    const auto data = desc ? desc->imageData() : nullptr;
    PluviJP2ImageScope jp2;
    if (!hasBytes(data) || !decode16BitField(data->data(), data->size(), &jp2.image)) {
        request.setType(ImageDownloadDataTypeNone);
        return;
    }
    auto* samples = static_cast<uint8_t*>(std::malloc(jp2.image.pixelBytes));
    ImageDataMipmapped* record = samples ? request.createOneImageWithNumMipmaps(1) : nullptr;
    if (!record || !record->mipmaps) {
        std::free(samples);
        request.setType(ImageDownloadDataTypeNone);
        return;
    }
    std::memcpy(samples, jp2.image.pixels, jp2.image.pixelBytes);
    record->type = request.type();
    record->width = int32_t(jp2.image.width);
    record->height = int32_t(jp2.image.height);
    record->mipmaps[0] = samples;
}

void WorldMapStreamingService::loadPrecipitationData(ImageDownloadData& request) {
    const auto desc = request.imageDesc();
    const auto data = desc ? desc->imageData() : nullptr;
    auto fail = [&request] { request.setType(ImageDownloadDataTypeNone); };
    // The container is checked whole before any offset in it is followed.
    if (!hasBytes(data) || !validateHVG(data->data(), data->size())) return fail();
    HVGReader reader;
    if (!HVGReaderInit(&reader, data->data(), data->size()) || reader.magic != kHVGMagic ||
        reader.entryCount <= 1)
        return fail();
    const uint8_t* amountsBlob = nullptr;
    const uint32_t amountsSize = HVGReaderGetBlob(&reader, 1, 0, &amountsBlob);
    if (amountsSize == 0) return fail();
    PluviJP2ImageScope jp2;
    if (!decode16BitField(amountsBlob, amountsSize, &jp2.image)) return fail();

    const uint8_t* typesBlob = nullptr;
    const uint32_t typesSize = HVGReaderGetBlob(&reader, 0, 0, &typesBlob);
    const QImage typeImage = decodeStreamedImage(typesBlob, typesSize);
    ImageData types = createImageDataFromImage(typeImage, true);
    // The packing reads one amount and one type byte per pixel and writes one 16-bit value:
    // both images must cover the same pixels, and the buffer is sized from them.
    const bool sameSize = types.data && typeImage.format() == QImage::Format_Grayscale8 &&
                          uint32_t(types.width) == jp2.image.width &&
                          uint32_t(types.height) == jp2.image.height;
    const size_t count = size_t(jp2.image.width) * jp2.image.height;
    auto* packed = sameSize ? static_cast<uint16_t*>(std::malloc(count * 2)) : nullptr;
    ImageDataMipmapped* record = packed ? request.createOneImageWithNumMipmaps(1) : nullptr;
    if (!record || !record->mipmaps) {
        std::free(types.data);
        std::free(packed);
        return fail();
    }
    PackPrecipitationValueAndType(packed, reinterpret_cast<const uint16_t*>(jp2.image.pixels),
                                  types.data, count);
    std::free(types.data);
    record->type = ImageDownloadDataTypePrecipitation;
    record->width = types.width;
    record->height = types.height;
    record->mipmaps[0] = reinterpret_cast<uint8_t*>(packed);
}

void WorldMapStreamingService::loadCloudSimData(ImageDownloadData& request) {
    const auto desc = request.imageDesc();
    const auto data = desc ? desc->imageData() : nullptr;
    auto fail = [&request] { request.setType(ImageDownloadDataTypeNone); };
    if (!hasBytes(data) || !validateHVG(data->data(), data->size())) return fail();
    HVGReader reader;
    if (!HVGReaderInit(&reader, data->data(), data->size()) || reader.magic != kHVGMagic)
        return fail();
    const int32_t count = int32_t(reader.entryCount);
    ImageDataMipmapped* records = request.createNumImages(count);
    if (count > 0 && !records) return fail();
    bool failed = false;
    for (int32_t i = 0; i < count; ++i) {
        HVGEntry entry;
        HVGReaderGetEntry(&reader, i, &entry);
        ImageDataMipmapped& record = records[i];
        record.level = entry.entryId;
        try {
            record.type = HVGCT2IDDT(entry.contentType);
        } catch (const NotImplementedException& e) {
            // A content type this build does not know came with the file: the whole
            // container is refused, never the application.
            std::fprintf(stderr, "%s (content type %d)\n", e.what(), int(entry.contentType));
            record.type = ImageDownloadDataTypeNone;
            failed = true;
        }
        if (entry.subCount <= 0) continue;
        record.mipmaps =
            static_cast<uint8_t**>(std::calloc(size_t(entry.subCount), sizeof(uint8_t*)));
        if (!record.mipmaps) {
            failed = true;
            continue;
        }
        record.numMipmaps = entry.subCount;
        for (int32_t v = 0; v < entry.subCount; ++v) {
            const uint8_t* blob = nullptr;
            const uint32_t size = HVGReaderGetBlob(&reader, i, v, &blob);
            const ImageData image = createImageDataFromImage(decodeStreamedImage(blob, size), true);
            if (!image.data) {
                failed = true;  // the other entries are still decoded: shutdown frees them all
                continue;
            }
            record.mipmaps[v] = image.data;
            if (v == 0) {
                record.width = image.width;
                record.height = image.height;
            }
        }
    }
    if (failed) fail();
}

void WorldMapStreamingService::loadGRIBData(ImageDownloadData& request) {
    const auto desc = request.imageDesc();
    const auto data = desc ? desc->imageData() : nullptr;
    GRIBMessage<uint8_t> message{};
    if (!hasBytes(data) ||
        ReadGRIBMessage(data->data(), data->size(), &message, 1.0, 127.5, 0.0, 255.0) != 0) {
        request.setType(ImageDownloadDataTypeNone);
        return;
    }
    ImageDataMipmapped* record = request.createOneImageWithNumMipmaps(1);
    if (!record || !record->mipmaps) {
        std::free(message.data);
        request.setType(ImageDownloadDataTypeNone);
        return;
    }
    record->type = request.type();
    record->width = message.Ni;
    record->height = message.Nj;
    record->mipmaps[0] = message.data;  // the record takes the samples over
    request.setLatS(message.La1);
    request.setLatN(message.La2);
    request.setLongW(message.Lo1);
    request.setLongE(message.Lo2);
}

}  // namespace streaming
