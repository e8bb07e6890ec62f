#pragma once
// The wall clock a screen reads and the timers it sets for a wall-clock time. The app uses the
// system's; tests pass one whose time they move by hand.
#include <QDateTime>
#include <functional>
#include <memory>

namespace screens {

// A one-shot timer for a moment of the wall clock. Destroying it cancels it.
class WallTimer {
public:
    virtual ~WallTimer() = default;
    // Calls the timer's task on the main thread once the wall clock reaches `at` (at once when
    // it has passed), however it gets there: running on, set forward, or while the machine
    // sleeps (the task then runs on waking). A running timer is moved to the new time.
    virtual void startAt(const QDateTime& at) = 0;
};

// The kernel's calls behind the system's timers (a timer descriptor on the real-time clock).
// Tests stand in for the kernel to play what they cannot cause: the wall clock being set.
struct WallTimerKernel {
    // A timer descriptor, or -1 when there is none.
    std::function<int()> create;
    // Sets it for a moment in ms since 1970, absolute and cancelled when the clock is set; 0,
    // or -1 when refused.
    std::function<int(int fd, qint64 msecsSinceEpoch)> settime;
    // As read(2) of the descriptor (errno ECANCELED when the clock was set).
    std::function<long(int fd, void* buffer, unsigned long size)> read;

    static WallTimerKernel system();
};

// A timer of the system's wall clock on `kernel`.
std::unique_ptr<WallTimer> makeSystemWallTimer(std::function<void()> task,
                                               WallTimerKernel kernel);

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual QDateTime now() const = 0;
    virtual std::unique_ptr<WallTimer> makeTimer(std::function<void()> task) = 0;

    // The system clock; its timers run on the Qt event loop.
    static WallClock& system();
};

}  // namespace screens
