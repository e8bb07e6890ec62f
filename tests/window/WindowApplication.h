#pragma once
// The widgets application of the window tests, made once for the whole program and kept to its
// end (Qt's and Mesa's exit handlers still use it), with the app's GL set-up, as strict as the
// test context.
#include <QApplication>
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

}  // namespace windowtest
