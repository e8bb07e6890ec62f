#pragma once
// Starting the app: the GL integration and surface format, settled before the QApplication
// exists, and plain messages instead of obscure failures when there is no display or no GL.
#include <memory>
#include <string>

class QApplication;
class QString;
class QWidget;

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

// Tells the user in a plain dialog why the app cannot start, and waits until it is closed: an
// app started from the desktop's menu has no terminal for its standard error.
void showStartFailure(const QString& message);
// The dialog's title.
QString startFailureTitle();

// Brings a window to the front, out of the minimised state, and gives it the focus.
void raiseWindow(QWidget& window);

// Makes the QApplication. A window system that cannot be opened ends the process with a plain
// message and status 1 rather than Qt's abort.
std::unique_ptr<QApplication> createApplication(int& argc, char** argv);

// SIGTERM (a session's logout, `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal
// closed) quit the application the normal way, so that it saves what the user set and removes
// its lock. The process ends at the latest `quitBoundSeconds` after the first signal, also when
// its main thread never gets to the quit; a further signal during the save does not cut it
// short. A closed terminal's output no longer ends the process by SIGPIPE.
void quitOnTerminationSignals(QApplication& application, double quitBoundSeconds);
// Runs the event loop for `ms` (where a termination signal is read) before the app's own loop
// runs; answers false when a termination signal came.
bool waitUnlessTerminationAsked(int ms);
// Quits once the event loop runs when a signal came before it did (a quit asked for while no
// loop runs is lost). Called just before QApplication::exec.
void quitIfTerminationAsked();

// Quits the application the normal way when the window system destroys the native window of
// `window` (a window manager's "destroy", `xdotool windowclose`): Qt alone runs on without it.
void quitWhenWindowDestroyed(QWidget& window);

// Removes the lock file `lockPath` at every end of the process while it still names this
// process: also when Qt ends the process because the display's connection broke, and when
// endProcessWithin ends it.
void removeLockFileAtExit(const std::string& lockPath);

// Ends the process (with the end status, 0 unless set, and a line on standard error) `seconds`
// from now unless it ended before; asked again, the deadline only moves nearer. A quit that has
// saved must not hang on work that outlives its purpose, such as a download still waiting for
// its server.
void endProcessWithin(double seconds);

// The status the process ends with after a quit: 1 when it lost the user's data (a save that
// failed). endProcessWithin ends with it, and main returns it.
void setEndStatus(int status);
int endStatus();

}  // namespace app
