#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "streaming/TextureUploader.h"

namespace streaming {
namespace {

class EGLTextureUploader final : public TextureUploader {
public:
    EGLTextureUploader(EGLDisplay display, EGLContext context, EGLSurface surface)
        : display_(display), context_(context), surface_(surface) {}
    ~EGLTextureUploader() override {
        std::lock_guard lock(mutex_);
        eglDestroyContext(display_, context_);
        if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    }

    uint32_t uploadRGBA(int32_t width, int32_t height, const uint8_t* pixels) override {
        if (width <= 0 || height <= 0 || !pixels) return 0;
        std::lock_guard lock(mutex_);
        // Whatever this worker had current is put back afterwards.
        const EGLDisplay oldDisplay = eglGetCurrentDisplay();
        const EGLContext oldContext = eglGetCurrentContext();
        const EGLSurface oldDraw = eglGetCurrentSurface(EGL_DRAW);
        const EGLSurface oldRead = eglGetCurrentSurface(EGL_READ);
        if (!eglMakeCurrent(display_, surface_, surface_, context_)) {
            std::fprintf(stderr, "EGLTextureUploader: cannot make the upload context current\n");
            return 0;
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels);
        const bool failed = glGetError() != GL_NO_ERROR;
        if (failed) {
            glDeleteTextures(1, &texture);
            texture = 0;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        // ES 2.0 has no fences: the upload must be complete before another context draws it.
        glFinish();
        if (oldContext != EGL_NO_CONTEXT)
            eglMakeCurrent(oldDisplay, oldDraw, oldRead, oldContext);
        else
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        return texture;
    }

private:
    std::mutex mutex_;
    EGLDisplay display_;
    EGLContext context_;
    EGLSurface surface_;
};

}  // namespace

std::unique_ptr<TextureUploader> createSharedEGLTextureUploader() {
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLContext share = eglGetCurrentContext();
    if (display == EGL_NO_DISPLAY || share == EGL_NO_CONTEXT) return nullptr;
    EGLint configId = 0;
    if (!eglQueryContext(display, share, EGL_CONFIG_ID, &configId)) return nullptr;
    const EGLint wanted[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, &config, 1, &count) || count < 1) return nullptr;
    EGLint api = EGL_OPENGL_ES_API;
    eglQueryContext(display, share, EGL_CONTEXT_CLIENT_TYPE, &api);
    eglBindAPI(EGLenum(api));
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    const EGLContext context = eglCreateContext(display, config, share, attributes);
    if (context == EGL_NO_CONTEXT) return nullptr;
    // Without surfaceless contexts a 1x1 pixel buffer gives the context something to bind.
    EGLSurface surface = EGL_NO_SURFACE;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    const bool surfaceless = extensions && std::strstr(extensions, "EGL_KHR_surfaceless_context");
    if (!surfaceless) {
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, size);
        if (surface == EGL_NO_SURFACE) {
            eglDestroyContext(display, context);
            return nullptr;
        }
    }
    return std::make_unique<EGLTextureUploader>(display, context, surface);
}

}  // namespace streaming
