#pragma once
// The one application of the window tests, in the app's GL set-up: made by the first test
// that needs it and kept to the end of the program (Qt's and Mesa's exit handlers still use
// it).
#include <QApplication>
#include <cstdlib>

#include "app/delegate/Startup.h"

namespace windowtest {

inline QApplication& application() {
    static QApplication* created = [] {
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);  // as strict as the test context
        app::configureOpenGL();
        static int argc = 1;
        static char name[] = "test_window";
        static char* argv[] = {name, nullptr};
        return app::createApplication(argc, argv).release();
    }();
    return *created;
}

}  // namespace windowtest
