#pragma once
// A wall clock whose time the test moves: timers fire, in time order, as it passes them.
#include <QDateTime>
#include <algorithm>
#include <optional>
#include <vector>

#include "screens/clock/WallClock.h"

namespace screenstest {

class FakeWallClock final : public screens::WallClock {
public:
    explicit FakeWallClock(QDateTime now) : now_(std::move(now)) {}
    ~FakeWallClock() override {
        for (Timer* timer : timers_) timer->clock_ = nullptr;
    }

    QDateTime now() const override { return now_; }
    std::unique_ptr<screens::WallTimer> makeTimer(std::function<void()> task) override {
        auto timer = std::make_unique<Timer>(this, std::move(task));
        timers_.push_back(timer.get());
        return timer;
    }

    // Moves the clock to `to`, firing every timer due on the way at its own time.
    void advanceTo(const QDateTime& to) {
        while (Timer* due = nextDue(to)) {
            now_ = *due->at_;
            due->at_.reset();
            fired_.push_back(now_);
            due->task_();
        }
        now_ = to;
    }
    void advanceBy(qint64 msecs) { advanceTo(now_.addMSecs(msecs)); }
    // The machine sleeps until `to`: timers due meanwhile fire once each on waking, at `to`,
    // as the kernel's timers of the real-time clock do.
    void wakeAt(const QDateTime& to) {
        now_ = to;
        while (Timer* due = nextDue(to)) {
            due->at_.reset();
            fired_.push_back(now_);
            due->task_();
        }
    }

    // Timers that exist (made and not yet destroyed), and those of them set to fire.
    int liveTimers() const { return int(timers_.size()); }
    int armedTimers() const {
        return int(std::count_if(timers_.begin(), timers_.end(),
                                 [](const Timer* t) { return t->at_.has_value(); }));
    }
    // The times at which timers fired.
    const std::vector<QDateTime>& fired() const { return fired_; }

private:
    class Timer final : public screens::WallTimer {
    public:
        Timer(FakeWallClock* clock, std::function<void()> task)
            : clock_(clock), task_(std::move(task)) {}
        ~Timer() override {
            if (clock_) std::erase(clock_->timers_, this);
        }
        void startAt(const QDateTime& at) override {
            at_ = clock_ && at < clock_->now_ ? clock_->now_ : at;
        }
        FakeWallClock* clock_;
        std::function<void()> task_;
        std::optional<QDateTime> at_;
    };

    Timer* nextDue(const QDateTime& limit) const {
        Timer* next = nullptr;
        for (Timer* timer : timers_)
            if (timer->at_ && *timer->at_ <= limit && (!next || *timer->at_ < *next->at_))
                next = timer;
        return next;
    }

    QDateTime now_;
    std::vector<Timer*> timers_;
    std::vector<QDateTime> fired_;
};

}  // namespace screenstest
