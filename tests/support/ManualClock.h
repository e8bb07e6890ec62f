#pragma once
// A clock the test moves by hand, and the timer on it: work set to run later runs, in order,
// when the clock passes its time.
#include <algorithm>
#include <functional>
#include <map>

namespace testsupport {

struct ManualClock {
    explicit ManualClock(double start = 0) : now(start) {}

    double now;
    std::multimap<double, std::function<void()>> due;

    // A timer that runs work `seconds` from now on this clock.
    std::function<void(double, std::function<void()>)> after() {
        return [this](double seconds, std::function<void()> work) {
            due.emplace(now + seconds, std::move(work));
        };
    }
    // Runs the work due up to `seconds` from now, in order, and moves the clock there.
    void advance(double seconds) {
        const double end = now + seconds;
        while (!due.empty() && due.begin()->first <= end + 1e-9) {
            auto work = std::move(due.begin()->second);
            now = std::max(now, due.begin()->first);
            due.erase(due.begin());
            work();
        }
        now = end;
    }
};

}  // namespace testsupport
