#pragma once
// Starting the app: the GL integration and surface format, settled before the QApplication
// exists, and plain messages instead of obscure failures when there is no display or no GL.
#include <memory>
#include <string>

class QApplication;
class QLockFile;

namespace app {

// Asks Qt for OpenGL ES 2.0 with a 24-bit depth buffer in every context it makes, contexts
// that share their objects, and the GLX integration on X11 unless the environment chose one;
// keeps the software GL's per-frame memory in the process (RetainFreedHeap).
void configureOpenGL();

// Why no window can be opened (such as "DISPLAY is not set."), or empty when a display is set
// for the platform plugin Qt will load.
std::string displayProblem();

// Why this window system cannot give an OpenGL ES 2.0 context, or empty when it can. Asked
// after the QApplication exists and before any GL widget is shown: some platforms crash
// rather than fail when a widget needs GL they lack.
std::string openGLProblem();

// Takes the app's data folder (the one that holds Documents, the settings and the
// preferences) for this process, by the lock file "nubiglobe.lock" in it: a second instance
// would share the settings, the databases and the caches. Null when another running process
// holds it; `problem` then names that process. A lock left by a process that ended is taken
// over.
std::unique_ptr<QLockFile> lockDataFolder(const std::string& folder, std::string* problem);

// Makes the QApplication. A window system that cannot be opened ends the process with a plain
// message and status 1 rather than Qt's abort.
std::unique_ptr<QApplication> createApplication(int& argc, char** argv);

// SIGTERM (a session's logout, `kill`) and SIGINT (Ctrl+C in a terminal) quit the application
// the normal way, so that it saves what the user set; a second signal ends it at once.
void quitOnTerminationSignals(QApplication& application);

}  // namespace app
