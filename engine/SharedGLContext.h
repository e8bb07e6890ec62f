#pragma once
// A second GL context in the share group of the one current where it is made, for uploads on
// worker threads: textures made on it are seen by the main context once they are finished.
// On EGL (the app's GL integration and the headless tests).
#include <functional>
#include <memory>
#include <mutex>

class SharedGLContext {
public:
    // A context of the same API sharing objects with the calling thread's current context;
    // null when there is no current EGL context or the driver refuses.
    static std::unique_ptr<SharedGLContext> createSharingCurrent();
    ~SharedGLContext();
    SharedGLContext(const SharedGLContext&) = delete;
    SharedGLContext& operator=(const SharedGLContext&) = delete;

    // Runs `work` with this context current on the calling thread, under the context's lock
    // (one thread at a time), and puts back whatever the thread had current. False, without
    // running `work`, when the context cannot be made current.
    bool perform(const std::function<void()>& work);

private:
    SharedGLContext(void* display, void* context, void* surface)
        : display_(display), context_(context), surface_(surface) {}

    std::mutex mutex_;
    void* display_;
    void* context_;
    void* surface_;
};
