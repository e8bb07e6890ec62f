#pragma once
// The streaming driver's conversion side: downloaded or bundled bytes of a request become the
// decoded rasters of its ImageDownloadData on the global queue, and base-map and overlay tiles
// become textures on a context that shares the main one's objects. Also the conversion tables
// between the request, parameter, slot, facade and container numbering schemes.
//
// The per-frame request and hand-over step builds on this class.
#include <QImage>
#include <cstdint>
#include <memory>

#include "streaming/ImageDownloadData.h"
#include "streaming/TextureUploader.h"

namespace streaming {

class WorldMapStreamingService {
public:
    // `concurrentContext` makes the tile textures; without one, tiles keep texture 0 (their
    // pixels still arrive), which is how tests without GL run.
    explicit WorldMapStreamingService(std::shared_ptr<TextureUploader> concurrentContext = nullptr);

    std::shared_ptr<TextureUploader> concurrentContext() const { return concurrentContext_; }

    // Request type to parameter index; NotImplementedException for a type without parameter.
    static int32_t IDDT2HLDT(int32_t requestType);
    // Engine slot type to request type; 0 outside 1 to 14.
    static int32_t JSDMT2IDDT(int32_t slotType);
    // Request type to engine slot type; 0 outside 3 to 18 and for the second of a wind pair.
    static int32_t IDDT2JSDMT(int32_t requestType);
    // HVG content type to request type; NotImplementedException outside 1 to 8.
    static int32_t HVGCT2IDDT(int32_t contentType);
    // Facade data type to parameter index; NotImplementedException outside 1 to 6.
    static int32_t WMSSDT2HLDT(int32_t dataType);

    // Queues the conversion of the request on the global queue and returns at once. The
    // request's `isAsyncConvertingComplete` is set last, whether or not it succeeded; a failure
    // leaves type 0.
    void loadTextureData(std::shared_ptr<ImageDownloadData> request);
    // The conversion itself, on the calling thread.
    void convert(ImageDownloadData& request);

    static ImageData createImageDataFromImage(const QImage& image, bool loadAsGrayscale);
    static ImageData createImageDataFromHVG(const std::vector<uint8_t>* bytes);

    // Each fills the request's image records or sets its type to 0.
    static void load16BitData(ImageDownloadData& request);
    static void loadPrecipitationData(ImageDownloadData& request);
    static void loadCloudSimData(ImageDownloadData& request);
    static void loadGRIBData(ImageDownloadData& request);

private:
    void loadImage(ImageDownloadData& request);

    std::shared_ptr<TextureUploader> concurrentContext_;
};

}  // namespace streaming
