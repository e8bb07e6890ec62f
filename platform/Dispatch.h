#pragma once
// The main queue and the global concurrent queue. The main queue is the Qt event loop of the
// main thread: closures posted to it run there in order. The global queue runs closures on a
// shared pool of worker threads. This header carries no Qt so the engine can use it.
#include <functional>

namespace platform {

// Runs `work` on the main thread's event loop. Posted before a Qt application object exists,
// it waits (with a warning on stderr) until work is posted or the loop is run with one.
void dispatchMain(std::function<void()> work);
// Runs `work` on the main thread after `seconds` (counted from when an application exists).
void dispatchMainAfter(double seconds, std::function<void()> work);
// True on the thread that runs the main queue.
bool isMainThread();
// Runs `work` on the global concurrent queue.
void dispatchGlobal(std::function<void()> work);

// For tests and shutdown paths: processes main-queue events until `done()` holds or
// `timeoutSeconds` pass (the events pending are processed at least once unless `done()`
// holds at the start); returns whether `done()` held.
bool runMainLoopUntil(const std::function<bool()>& done, double timeoutSeconds);
// Processes main-queue events for `seconds`, and at least once.
void runMainLoopFor(double seconds);

}  // namespace platform
