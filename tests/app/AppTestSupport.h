#pragma once
// The app's tests need a QApplication (widgets, fonts, images); the first test to ask makes it.
#include <QApplication>

namespace apptest {

inline QApplication& ensureApplication() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)app;
    return *static_cast<QApplication*>(QApplication::instance());
}

}  // namespace apptest
