/*
 * Makes the streaming driver's request records and manages the heap memory of the rasters attached
 * to them. The factory functions stamp a request with its type and its tile or data indices. Its
 * rasters are allocated later through createNumImages or createOneImageWithNumMipmaps, which hand
 * back zeroed records for the caller to fill. The request keeps ownership through images_ and
 * numImages_, and shutdown, which the destructor also runs, releases everything.
 */
#include "streaming/ImageDownloadData.h"

#include <cstdlib>

namespace streaming {
namespace {

// Copes with partly filled records: a buffer pointer still null from calloc is harmless to free.
// Buffers go before their pointer array, and the arrays before the records, because each is
// reached through the next.
void freeRecords(ImageDataMipmapped* images, int32_t count) {
    if (!images) return;
    for (int32_t i = 0; i < count; ++i) {
        ImageDataMipmapped& image = images[i];
        if (!image.mipmaps) continue;
        for (int32_t m = 0; m < image.numMipmaps; ++m) std::free(image.mipmaps[m]);
        std::free(image.mipmaps);
    }
    std::free(images);
}

std::shared_ptr<ImageDownloadData> tileRequest(int32_t type, int32_t level, int32_t x, int32_t y) {
    auto r = std::make_shared<ImageDownloadData>();
    r->setType(type);
    r->setLevel(level);
    r->setX(x);
    r->setY(y);
    return r;
}

}  // namespace

std::shared_ptr<ImageDownloadData> ImageDownloadData::initWithLevel(int32_t level, int32_t x,
                                                                    int32_t y) {
    return tileRequest(ImageDownloadDataTypeWorldMapTile, level, x, y);
}

std::shared_ptr<ImageDownloadData> ImageDownloadData::initMapEngineDataWithLevel(int32_t level,
                                                                                 int32_t x,
                                                                                 int32_t y) {
    return tileRequest(ImageDownloadDataTypeMapEngineTile, level, x, y);
}

std::shared_ptr<ImageDownloadData> ImageDownloadData::initGRIBDataType(int32_t type,
                                                                       int32_t timeIndex,
                                                                       int32_t heightLevelIndex) {
    auto r = std::make_shared<ImageDownloadData>();
    r->setType(type);
    r->setTimeIndex(timeIndex);
    r->setHeightLevelIndex(type == ImageDownloadDataTypeCloudSim ? 0 : heightLevelIndex);
    r->setLoadAsGrayscale(true);
    return r;
}

ImageDownloadData::~ImageDownloadData() { shutdown(); }

std::shared_ptr<NGImageDescriptor> ImageDownloadData::imageDesc() const {
    std::lock_guard lock(descMutex_);
    // The returned copy shares ownership, so the descriptor stays alive for the caller even if
    // another thread replaces it.
    return imageDesc_;
}

void ImageDownloadData::setImageDesc(std::shared_ptr<NGImageDescriptor> v) {
    std::lock_guard lock(descMutex_);
    imageDesc_ = std::move(v);
}

ImageDataMipmapped* ImageDownloadData::createOneImageWithNumMipmaps(int32_t n) {
    ImageDataMipmapped* image = createNumImages(1);
    if (!image) return nullptr;
    if (n > 0) {
        image->mipmaps = static_cast<uint8_t**>(std::calloc(size_t(n), sizeof(uint8_t*)));
        // The count is set only once the array exists. If n is 0 or less, or the allocation fails,
        // the record still comes back, with numMipmaps 0 and mipmaps null.
        if (image->mipmaps) image->numMipmaps = n;
    }
    image->texture = 0;
    return image;
}

ImageDataMipmapped* ImageDownloadData::createNumImages(int32_t n) {
    // A request is converted once; records made before are released rather than lost.
    shutdown();
    if (n <= 0) return nullptr;
    auto* images =
        static_cast<ImageDataMipmapped*>(std::calloc(size_t(n), sizeof(ImageDataMipmapped)));
    if (!images) return nullptr;
    setImages(images);
    setNumImages(n);
    return images;
}

void ImageDownloadData::shutdown() {
    // Taking the pointer out before freeing makes repeated calls harmless: the destructor's call
    // after an explicit one gets null and frees nothing twice.
    ImageDataMipmapped* images = images_.exchange(nullptr);
    const int32_t count = numImages_.exchange(0);
    freeRecords(images, count);
}

}  // namespace streaming
