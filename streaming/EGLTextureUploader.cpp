/*
 * Turns RGBA pixels into GL textures on a context that the uploader owns and that shares its
 * textures with another one. The factory creates that context and gives null when it cannot; each
 * upload then runs wholly inside perform(). The caller receives the texture name, or 0 on failure,
 * and has to delete it, as the uploader keeps no list.
 */
#include <GLES2/gl2.h>

#include "engine/SharedGLContext.h"
#include "streaming/TextureUploader.h"

namespace streaming {
namespace {

class EGLTextureUploader final : public TextureUploader {
public:
    explicit EGLTextureUploader(std::unique_ptr<SharedGLContext> context)
        : context_(std::move(context)) {}

    uint32_t uploadRGBA(int32_t width, int32_t height, const uint8_t* pixels) override {
        if (width <= 0 || height <= 0 || !pixels) return 0;
        GLuint texture = 0;
        // The lambda borrows locals by reference and the name is returned right after, so
        // perform() must have finished it by then.
        context_->perform([&] {
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            // The default minifying filter needs mipmaps, which are not made here, and ES 2.0
            // samples sizes that are not powers of two only with clamped edges.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         pixels);
            if (glGetError() != GL_NO_ERROR) {
                glDeleteTextures(1, &texture);
                texture = 0;
            }
            glBindTexture(GL_TEXTURE_2D, 0);
            // ES 2.0 has no fences: the upload must be complete before another context draws
            // it.
            glFinish();
        });
        return texture;
    }

private:
    std::unique_ptr<SharedGLContext> context_;
};

}  // namespace

std::unique_ptr<TextureUploader> createSharedEGLTextureUploader() {
    auto context = SharedGLContext::createSharingCurrent();
    if (!context) return nullptr;
    return std::make_unique<EGLTextureUploader>(std::move(context));
}

}  // namespace streaming
