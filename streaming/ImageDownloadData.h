#pragma once
// One streamed map on its way from the engine's wish to its pixels: the request record of the
// streaming driver, the decoded rasters it carries, and the numbering schemes that meet here
// (request type, the data service's parameter index, the engine's slot type, the facade's data
// type and the content type of an HVG entry).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "streaming/NGImageDescriptor.h"

namespace streaming {

// Request types.
enum ImageDownloadDataType : int32_t {
    ImageDownloadDataTypeNone = 0,                    // failed or discarded
    ImageDownloadDataTypeWorldMapTile = 1,            // base-map tile, RGBA, uploaded as a texture
    ImageDownloadDataTypeMapEngineTile = 2,           // overlay tile, RGBA, uploaded as a texture
    ImageDownloadDataTypeTemperature = 3,             // "t", server image, 8-bit grey
    ImageDownloadDataTypeWindU = 4,                   // "u", first of a pair
    ImageDownloadDataTypeWindV = 5,                   // "v", second of a pair
    ImageDownloadDataTypeWindDetailU = 6,             // "du", bundle GRIB, first of a pair
    ImageDownloadDataTypeWindDetailV = 7,             // "dv", bundle GRIB, with the area bounds
    ImageDownloadDataTypeCloudSimLevel = 8,           // only inside a cloud-simulation container
    ImageDownloadDataTypePressure = 9,                // "msl", JPEG 2000, one 16-bit component
    ImageDownloadDataTypePrecipitation = 10,          // "preca", HVG: amounts and types, 16-bit
    ImageDownloadDataTypeCloudSimSingleLevel = 11,    // only inside a cloud-simulation container
    ImageDownloadDataTypeCloudSim = 12,               // "cloudsimc", HVG of grey mipmap chains
    ImageDownloadDataTypeSeaSurfaceTemperature = 13,  // "sst", bundle image
    ImageDownloadDataTypeTemperatureMin = 14,         // "tmin", bundle image
    ImageDownloadDataTypeTemperatureMax = 15,         // "tmax", bundle image
    ImageDownloadDataTypePrecipitationDays = 16,      // "prec_days", bundle image
    ImageDownloadDataTypePrecipitationAmount = 17,    // "prec_amount", bundle image
    ImageDownloadDataTypeSunshine = 18,               // "mds", bundle image
};

// Index into the weather-data service's parameter list.
enum HeightLevelDataType : int32_t {
    HeightLevelDataTypeT = 0,
    HeightLevelDataTypeU = 1,
    HeightLevelDataTypeV = 2,
    HeightLevelDataTypeDU = 3,
    HeightLevelDataTypeDV = 4,
    HeightLevelDataTypePreca = 5,
    HeightLevelDataTypeCloudSimC = 6,
    HeightLevelDataTypeMsl = 7,
    HeightLevelDataTypeSst = 8,
    HeightLevelDataTypeTmin = 9,
    HeightLevelDataTypeTmax = 10,
    HeightLevelDataTypePrecDays = 11,
    HeightLevelDataTypePrecAmount = 12,
    HeightLevelDataTypeMds = 13,
    HeightLevelDataTypeTc = 14,
};
inline constexpr int kNumHeightLevelDataTypes = 15;

// The globe facade's data types.
enum WorldMapStreamingDataType : int32_t {
    WorldMapStreamingDataTypeWind = 1,
    WorldMapStreamingDataTypeWindDetail = 2,
    WorldMapStreamingDataTypeTemperature = 3,
    WorldMapStreamingDataTypePrecipitation = 4,
    WorldMapStreamingDataTypeClouds = 5,
    WorldMapStreamingDataTypePressure = 6,
};

// One decoded raster. The buffers are malloc'd and owned by the record (through its request);
// the texture belongs to whoever receives it.
struct ImageDataMipmapped {
    int32_t type;  // request type of the raster (0 for rasters made from images)
    int32_t width;
    int32_t height;
    int32_t level;       // pressure level in hPa of a cloud-simulation entry, else 0
    int32_t numMipmaps;  // buffers in `mipmaps`, largest first
    uint8_t** mipmaps;
    uint32_t texture;  // GL texture of an uploaded tile, else 0
};

// A plain decoded image: 1 byte a pixel for grey, 4 for RGBA, times the source's bytes per
// component. `data` is malloc'd and owned by the receiver; null when there are no pixels.
struct ImageData {
    int32_t width;
    int32_t height;
    uint8_t* data;
};

class ImageDownloadData {
public:
    // Type 0, no descriptor, no images, all flags off.
    ImageDownloadData() = default;
    // A world-map base tile (type 1).
    static std::shared_ptr<ImageDownloadData> initWithLevel(int32_t level, int32_t x, int32_t y);
    // A map-engine overlay tile (type 2).
    static std::shared_ptr<ImageDownloadData> initMapEngineDataWithLevel(int32_t level, int32_t x,
                                                                         int32_t y);
    // A data request; images are taken as grey. The cloud-simulation container carries all its
    // levels, so its height-level index is always 0.
    static std::shared_ptr<ImageDownloadData> initGRIBDataType(int32_t type, int32_t timeIndex,
                                                               int32_t heightLevelIndex);
    // Frees what is left if shutdown was never called, so that no path leaks a raster.
    ~ImageDownloadData();
    ImageDownloadData(const ImageDownloadData&) = delete;
    ImageDownloadData& operator=(const ImageDownloadData&) = delete;

    // One zeroed record with room for n buffer pointers (filled by the caller).
    ImageDataMipmapped* createOneImageWithNumMipmaps(int32_t n);
    // n zeroed records without buffers.
    ImageDataMipmapped* createNumImages(int32_t n);
    // Frees every buffer, every pointer array and the records, and clears `images` and
    // `numImages`. Textures are left alone: they belong to the world map by then.
    void shutdown();

    int32_t type() const { return type_.load(); }
    void setType(int32_t v) {
        int32_t none = ImageDownloadDataTypeNone;
        if (v != ImageDownloadDataTypeNone) requestedType_.compare_exchange_strong(none, v);
        type_.store(v);
    }
    // The first type the request was given: kept when a failed conversion or a discard clears
    // `type`, so that the driver knows which map failed.
    int32_t requestedType() const { return requestedType_.load(); }
    std::shared_ptr<NGImageDescriptor> imageDesc() const;
    void setImageDesc(std::shared_ptr<NGImageDescriptor> v);
    bool loadAsGrayscale() const { return loadAsGrayscale_.load(); }
    void setLoadAsGrayscale(bool v) { loadAsGrayscale_.store(v); }
    bool isAsyncConverting() const { return isAsyncConverting_.load(); }
    void setIsAsyncConverting(bool v) { isAsyncConverting_.store(v); }
    // Written last by the conversion: once it reads true the records are complete.
    bool isAsyncConvertingComplete() const { return isAsyncConvertingComplete_.load(); }
    void setIsAsyncConvertingComplete(bool v) { isAsyncConvertingComplete_.store(v); }
    int32_t numImages() const { return numImages_.load(); }
    void setNumImages(int32_t v) { numImages_.store(v); }
    ImageDataMipmapped* images() const { return images_.load(); }
    void setImages(ImageDataMipmapped* v) { images_.store(v); }
    int32_t level() const { return level_.load(); }
    void setLevel(int32_t v) { level_.store(v); }
    int32_t x() const { return x_.load(); }
    void setX(int32_t v) { x_.store(v); }
    int32_t y() const { return y_.load(); }
    void setY(int32_t v) { y_.store(v); }
    int32_t timeIndex() const { return timeIndex_.load(); }
    void setTimeIndex(int32_t v) { timeIndex_.store(v); }
    int32_t heightLevelIndex() const { return heightLevelIndex_.load(); }
    void setHeightLevelIndex(int32_t v) { heightLevelIndex_.store(v); }
    float latN() const { return latN_.load(); }
    void setLatN(float v) { latN_.store(v); }
    float latS() const { return latS_.load(); }
    void setLatS(float v) { latS_.store(v); }
    float longE() const { return longE_.load(); }
    void setLongE(float v) { longE_.store(v); }
    float longW() const { return longW_.load(); }
    void setLongW(float v) { longW_.store(v); }

private:
    std::atomic<int32_t> type_{0}, requestedType_{0};
    mutable std::mutex descMutex_;
    std::shared_ptr<NGImageDescriptor> imageDesc_;
    std::atomic<bool> loadAsGrayscale_{false}, isAsyncConverting_{false},
        isAsyncConvertingComplete_{false};
    std::atomic<int32_t> numImages_{0};
    std::atomic<ImageDataMipmapped*> images_{nullptr};
    std::atomic<int32_t> level_{0}, x_{0}, y_{0}, timeIndex_{0}, heightLevelIndex_{0};
    std::atomic<float> latN_{0}, latS_{0}, longE_{0}, longW_{0};
};

}  // namespace streaming
