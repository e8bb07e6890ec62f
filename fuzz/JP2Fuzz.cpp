// The JPEG 2000 in-memory image over arbitrary bytes: header read, whole decode and a reduced
// window decode. Run with -close_fd_mask=2 to silence the decoder's messages.
#include <cstddef>
#include <cstdint>

#include "engine/PluviJP2Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PluviJP2ImageScope scope;
    PluviJP2Image& image = scope.image;
    if (!PluviJP2ImageInitWithMemory(&image, data, size)) return 0;
    if (PluviJP2ImageDecode(&image) && (!image.pixels || image.pixelBytes == 0)) __builtin_trap();
    if (!PluviJP2ImageReadHeader(&image)) return 0;
    // The elevation streamer's way: a window of the header's size at a reduced resolution.
    const PluviJP2DecodeRegion region{int32_t(data[size - 1] % 36) - 1, 0, 0,
                                      int32_t((image.width + 1) / 2),
                                      int32_t((image.height + 1) / 2)};
    if (PluviJP2ImageDecodeRegion(&image, &region)) {
        // Touch every sample so that a short buffer shows.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < image.pixelBytes; ++i) sum = sum + image.pixels[i];
    }
    return 0;
}
