// PVR texture files: header checks, level sizes and software PVRTC decoding.
#include "engine/PVRTexture.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PVRImage image;
    std::string error;
    if (!PVRReadMemory(data, size, &image, &error)) return 0;
    if (image.format != PVRPixelFormat::PVRTC2 && image.format != PVRPixelFormat::PVRTC4) return 0;
    const int bpp = image.format == PVRPixelFormat::PVRTC2 ? 2 : 4;
    for (const PVRLevel& level : image.levels) {
        // Large images decode slowly; the checks above are what matters for them.
        if (size_t(level.width) * size_t(level.height) > 256 * 256) continue;
        PVRTCDecompress(level.bytes.data(), level.bytes.size(), level.width, level.height, bpp);
    }
    return 0;
}
