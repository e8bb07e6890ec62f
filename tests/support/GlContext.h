#pragma once
// A headless OpenGL ES 2.0 context for tests: EGL on Mesa's surfaceless platform,
// rendering into an offscreen framebuffer of the given size.
#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

namespace testsupport {

class GlContext {
public:
    // Creates the context and makes it current on the calling thread.
    // ok() is false (with a reason in error()) when no GL ES 2.0 context can be made.
    GlContext(int width = 256, int height = 256);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool ok() const { return ok_; }
    const char* error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The framebuffer the test draws into (never 0).
    GLuint framebuffer() const { return fbo_; }
    void makeCurrent();
    // RGBA pixels of the framebuffer, top row first (as an image reads).
    std::vector<uint8_t> readPixels() const;

private:
    bool ok_ = false;
    const char* error_ = "";
    int width_, height_;
    void* display_ = nullptr;
    void* context_ = nullptr;
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
};

}  // namespace testsupport
