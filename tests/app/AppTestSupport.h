#pragma once
// The widgets application of the app tests: made on first use, on the offscreen platform the
// test environment names (no display, no GL).
#include <QApplication>

namespace apptest {

inline QApplication& widgetsApp() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static QApplication* application =
        qobject_cast<QApplication*>(QCoreApplication::instance())
            ? qobject_cast<QApplication*>(QCoreApplication::instance())
            : new QApplication(argc, argv);
    return *application;
}

inline QApplication& ensureApplication() { return widgetsApp(); }

}  // namespace apptest
