/*
 * Sets up an off-screen OpenGL ES 2.0 context with its own framebuffer and hands the drawn pixels
 * back to the test. The constructor goes through display, config, context and framebuffer in that
 * order; the first step that fails leaves its reason in error_ and returns with ok_ still false.
 * The destructor goes by the handles that were set, so it also copes with a half-built object.
 */
#include "tests/support/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

GlContext::GlContext(int width, int height) : width_(width), height_(height) {
    // A strict 2.0 context, whatever the caller's environment says.
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
    // An extension's entry point has to be looked up at run time. When the lookup gives null,
    // display stays EGL_NO_DISPLAY and the check below reports it.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = EGL_NO_DISPLAY;
    if (getPlatformDisplay)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        error_ = "no surfaceless EGL display";
        return;
    }
    if (!eglInitialize(display, nullptr, nullptr)) {
        error_ = "eglInitialize failed";
        return;
    }
    display_ = display;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,    EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_ES2_BIT,  EGL_RED_SIZE,    8,
                                    EGL_GREEN_SIZE,      8,               EGL_BLUE_SIZE,
                                    8,                   EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches, so count has to be checked as well.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count == 0) {
        // The surfaceless platform may offer configs without surface types.
        const EGLint anyAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
        if (!eglChooseConfig(display, anyAttribs, &config, 1, &count) || count == 0) {
            error_ = "no GL ES 2.0 EGL config";
            return;
        }
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context_ == EGL_NO_CONTEXT) {
        // makeCurrent() and the destructor test context_ for null to decide whether there is
        // anything to work on.
        context_ = nullptr;
        error_ = "eglCreateContext failed";
        return;
    }
    // With no surface bound there is no default framebuffer to draw into, hence the one built
    // below.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
        error_ = "eglMakeCurrent failed";
        return;
    }

    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // ES 2.0 itself promises only 16 bits of depth; 24 need the extension.
    bool depth24 = ext && std::strstr(ext, "GL_OES_depth24");
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, depth24 ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16,
                          width, height);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error_ = "offscreen framebuffer incomplete";
        return;
    }
    // A context first made current without a surface starts with an empty viewport, so it is set
    // here.
    glViewport(0, 0, width, height);
    ok_ = true;
}

GlContext::~GlContext() {
    if (context_) {
        // The GL deletes act on whichever context is current, which may by now be another one.
        makeCurrent();
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
        if (color_) glDeleteTextures(1, &color_);
        // Released first, because EGL puts off destroying a context that is still current.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    // The display stays initialised: Mesa shares it between contexts of the process.
}

void GlContext::makeCurrent() {
    if (context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

// Reads from the current context, so this one must be current on the calling thread. Four-byte
// pixels keep rows aligned, so GL adds no padding: a width of 256 gives rows of 1024 bytes.
std::vector<uint8_t> GlContext::readPixels() const {
    std::vector<uint8_t> pixels(size_t(width_) * height_ * 4);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    // GL's first row is the bottom one.
    const size_t row = size_t(width_) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside in. With a height of 5, rows 0 and 4 then 1 and 3 change places,
    // and row 2 stays.
    for (int y = 0; y < height_ / 2; ++y) {
        uint8_t* a = pixels.data() + y * row;
        uint8_t* b = pixels.data() + (height_ - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    return pixels;
}

}  // namespace testsupport
