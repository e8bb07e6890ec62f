/*
 * Makes a second EGL context that shares objects with the calling thread's current one and lends
 * it to one thread at a time. The factory takes display and config from the current context;
 * perform then swaps the new context in, runs the work and puts the caller's bindings back. One
 * mutex covers both perform and teardown, so destruction waits for work that is still running.
 */
#include "engine/SharedGLContext.h"

#include <EGL/egl.h>

#include <cstdio>
#include <cstring>

std::unique_ptr<SharedGLContext> SharedGLContext::createSharingCurrent() {
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLContext share = eglGetCurrentContext();
    if (display == EGL_NO_DISPLAY || share == EGL_NO_CONTEXT) return nullptr;
    EGLint configId = 0;
    if (!eglQueryContext(display, share, EGL_CONFIG_ID, &configId)) return nullptr;
    // Looks the config up by the share context's own id, so that both contexts use the same one.
    const EGLint wanted[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, &config, 1, &count) || count < 1) return nullptr;
    EGLint api = EGL_OPENGL_ES_API;
    eglQueryContext(display, share, EGL_CONTEXT_CLIENT_TYPE, &api);
    // eglCreateContext makes a context for the API bound to the thread, so the bind must come
    // first.
    eglBindAPI(EGLenum(api));
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    const EGLContext context = eglCreateContext(display, config, share, attributes);
    if (context == EGL_NO_CONTEXT) return nullptr;
    // Without surfaceless contexts a 1x1 pixel buffer gives the context something to bind.
    EGLSurface surface = EGL_NO_SURFACE;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context")) {
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, size);
        if (surface == EGL_NO_SURFACE) {
            eglDestroyContext(display, context);
            return nullptr;
        }
    }
    return std::unique_ptr<SharedGLContext>(new SharedGLContext(display, context, surface));
}

SharedGLContext::~SharedGLContext() {
    std::lock_guard lock(mutex_);
    eglDestroyContext(display_, context_);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
}

bool SharedGLContext::perform(const std::function<void()>& work) {
    // The mutex is not recursive: work must not call perform on the same object.
    std::lock_guard lock(mutex_);
    const EGLDisplay oldDisplay = eglGetCurrentDisplay();
    const EGLContext oldContext = eglGetCurrentContext();
    const EGLSurface oldDraw = eglGetCurrentSurface(EGL_DRAW);
    const EGLSurface oldRead = eglGetCurrentSurface(EGL_READ);
    if (!eglMakeCurrent(display_, surface_, surface_, context_)) {
        std::fprintf(stderr, "SharedGLContext: cannot make the context current\n");
        return false;
    }
    work();
    // A thread that had no context ends with none, which frees this one to become current on
    // another thread.
    if (oldContext != EGL_NO_CONTEXT)
        eglMakeCurrent(oldDisplay, oldDraw, oldRead, oldContext);
    else
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return true;
}
