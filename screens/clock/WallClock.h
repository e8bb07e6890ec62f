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

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual QDateTime now() const = 0;
    virtual std::unique_ptr<WallTimer> makeTimer(std::function<void()> task) = 0;

    // The system clock; its timers run on the Qt event loop.
    static WallClock& system();
};

}  // namespace screens
