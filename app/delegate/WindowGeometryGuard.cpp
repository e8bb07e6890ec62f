// The size of a window that is gone, as the software GL reads it.
//
// Mesa 22's GLX loader of the software rasteriser asks a window's size with XGetGeometry when
// a context made current on it draws, and when the call fails, as it does once the window is
// destroyed (Qt's Xlib error handler swallows the error), it takes the width and height from its
// own uninitialised variables. A frame that the window's compositing draws between another
// client's destroy (a window manager's close, `xdotool windowclose`) and the app's hearing of
// it would get buffers of a made-up size, and the rasteriser would write outside them: the
// process would crash or hang before the quit saves. Later Mesa empties the size before the
// call; the program defines XGetGeometry ahead of libX11's (exported by the link options of the
// app library) to do the same for every caller, so the driver sees an empty window and draws
// nothing. Xlib is not included: its macros (None, Bool, KeyPress, ...) would reach the other
// files of a unity build.
#include <dlfcn.h>

#include <initializer_list>

struct _XDisplay;

namespace {

using GetGeometryFunction = int (*)(_XDisplay*, unsigned long, unsigned long*, int*, int*,
                                    unsigned*, unsigned*, unsigned*, unsigned*);

GetGeometryFunction libX11GetGeometry() {
    static const GetGeometryFunction function = [] {
        // Next after the program: libX11, loaded with the Qt libraries. Else the copy a plugin
        // brought in (a caller of this function has loaded libX11).
        void* found = ::dlsym(RTLD_NEXT, "XGetGeometry");
        if (!found) {
            if (void* library = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
                found = ::dlsym(library, "XGetGeometry");
        }
        return reinterpret_cast<GetGeometryFunction>(found);
    }();
    return function;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int XGetGeometry(
    _XDisplay* display, unsigned long drawable, unsigned long* root, int* x, int* y,
    unsigned* width, unsigned* height, unsigned* borderWidth, unsigned* depth) {
    // Xlib writes every result when the call succeeds and none when it fails.
    for (unsigned* value : {width, height, borderWidth, depth})
        if (value) *value = 0;
    for (int* value : {x, y})
        if (value) *value = 0;
    if (root) *root = 0;
    const GetGeometryFunction function = libX11GetGeometry();
    return function ? function(display, drawable, root, x, y, width, height, borderWidth, depth)
                    : 0;
}
