#pragma once
// One Qt application object per test program, made on first use on the calling thread (which
// becomes the main thread). Tests that need the main queue or Qt's event loop call this first.
class QCoreApplication;

namespace testsupport {

// Returns the running application, creating a QCoreApplication if there is none yet. A test
// program that needs a QGuiApplication creates it itself before the first call.
QCoreApplication& ensureQtApp();

}  // namespace testsupport
