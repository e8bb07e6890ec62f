#pragma once
// What the process must settle before its QApplication exists: the GL integration and
// surface format, and whether there is a display to open at all.
#include <string>

namespace app {

// Asks Qt for OpenGL ES 2.0 with a 24-bit depth buffer in every context it makes, and for
// the EGL integration on X11 unless the environment chose one.
void configureOpenGL();

// Why no window can be opened (such as "DISPLAY is not set."), or empty when a display is set
// for the platform plugin Qt will load.
std::string displayProblem();

// Why this window system cannot give an OpenGL ES 2.0 context, or empty when it can. Asked
// after the QApplication exists and before any GL widget is shown: some platforms crash
// rather than fail when a widget needs GL they lack.
std::string openGLProblem();

// Makes a fatal error of the window system while the QApplication is being made print a
// plain message and exit with status 1 instead of aborting; the returned object undoes it.
class PlainStartupFailure {
public:
    PlainStartupFailure();
    ~PlainStartupFailure();
    PlainStartupFailure(const PlainStartupFailure&) = delete;
    PlainStartupFailure& operator=(const PlainStartupFailure&) = delete;
};

}  // namespace app
