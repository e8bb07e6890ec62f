#pragma once
// The widgets application of the window tests, made once for the whole program and kept to its
// end (Qt's and Mesa's exit handlers still use it), with the app's GL set-up, as strict as the
// test context.
#include <QApplication>
#include <QColor>
#include <cstdlib>

#include "app/delegate/Startup.h"

namespace windowtest {

inline QApplication& application() {
    static QApplication* created = [] {
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
        app::configureOpenGL();
        static int argc = 1;
        static char name[] = "test_window";
        static char* argv[] = {name, nullptr};
        return app::createApplication(argc, argv).release();
    }();
    return *created;
}

// Temperature colours: the warm end of the scale (yellow to red), which neither the sea, the
// land's own colours nor the sky show.
inline bool isWarm(QRgb pixel) {
    return qRed(pixel) > 180 && qGreen(pixel) > 60 && qBlue(pixel) < 90 &&
           qRed(pixel) - qBlue(pixel) > 120;
}

}  // namespace windowtest
