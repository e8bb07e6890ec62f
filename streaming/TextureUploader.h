#pragma once
// Where decoded tiles become GL textures off the main thread: a GL context that shares its
// objects with the main one. Uploads from several worker threads are serialised inside, because
// one context must not be current on two threads at once.
#include <cstdint>
#include <memory>

namespace streaming {

class TextureUploader {
public:
    virtual ~TextureUploader() = default;
    // One 2-D texture of the RGBA pixels, linear filtering and clamped edges, finished so that
    // the main context can draw it at once. 0 when no texture could be made.
    virtual uint32_t uploadRGBA(int32_t width, int32_t height, const uint8_t* pixels) = 0;
};

// An EGL context that shares the objects of the context current on the calling thread (and
// takes its configuration). Null when no EGL context is current or none can be made.
std::unique_ptr<TextureUploader> createSharedEGLTextureUploader();

}  // namespace streaming
