#include "tests/support/QtApp.h"

#include <QCoreApplication>

namespace testsupport {

QCoreApplication& ensureQtApp() {
    // argc/argv must outlive the application; the object stays alive to the end of the
    // program because Qt's global statics may still refer to it at exit.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* created =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)created;
    return *QCoreApplication::instance();
}

}  // namespace testsupport
