// The background conversion over arbitrary bodies: the first byte picks the request type, the
// rest is the downloaded file. Every failure ends as type 0 and every record it leaves is
// complete and freed by shutdown (leaks and overreads are found by the sanitizers).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "streaming/StreamedImage.h"
#include "streaming/WorldMapStreamingService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const int32_t kTypes[] = {1, 3, 6, 7, 9, 10, 12, 13};
    const int32_t type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const bool asImage = data[0] & 0x80;
    auto request = type <= 2 ? streaming::ImageDownloadData::initWithLevel(0, 0, 0)
                             : streaming::ImageDownloadData::initGRIBDataType(type, 0, 0);
    auto desc = std::make_shared<streaming::NGImageDescriptor>();
    std::vector<uint8_t> body(data + 1, data + size);
    if (asImage) desc->setImage(streaming::decodeStreamedImage(body.data(), body.size()));
    desc->setImageData(std::move(body));
    request->setImageDesc(desc);
    streaming::WorldMapStreamingService service;
    service.convert(*request);
    if (!request->isAsyncConvertingComplete()) __builtin_trap();
    const streaming::ImageDataMipmapped* images = request->images();
    volatile uint8_t sum = 0;
    if (request->type() != 0) {
        for (int32_t i = 0; i < request->numImages(); ++i) {
            const auto& r = images[i];
            if (r.numMipmaps > 0 && (!r.mipmaps || !r.mipmaps[0])) __builtin_trap();
            if (r.numMipmaps > 0 && r.width > 0 && r.height > 0)
                sum = sum + r.mipmaps[0][size_t(r.width) * size_t(r.height) - 1];
        }
    }
    request->shutdown();
    return 0;
}
