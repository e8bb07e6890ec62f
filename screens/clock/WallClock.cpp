#include "screens/clock/WallClock.h"

#include <errno.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace screens {
namespace {

// A timer on the kernel's real-time clock for an absolute moment. A relative delay runs on the
// monotonic clock, which stands still while the machine sleeps: a clock due at the next minute
// would then be late by as long as the sleep. This one fires on waking once its moment has
// passed, and looks again whenever the wall clock is set.
class SystemWallTimer final : public WallTimer {
public:
    SystemWallTimer(std::function<void()> task, WallTimerKernel kernel)
        : task_(std::move(task)), kernel_(std::move(kernel)) {
        fd_ = kernel_.create();
        if (fd_ < 0) {
            // No timer descriptor: a relative delay, right while the machine stays awake.
            fallback_.setSingleShot(true);
            fallback_.setTimerType(Qt::PreciseTimer);
            QObject::connect(&fallback_, &QTimer::timeout, [this] { fire(); });
            return;
        }
        notifier_.emplace(fd_, QSocketNotifier::Read);
        QObject::connect(&*notifier_, &QSocketNotifier::activated, [this] { onReadable(); });
    }
    ~SystemWallTimer() override {
        notifier_.reset();
        if (fd_ >= 0) ::close(fd_);
    }

    void startAt(const QDateTime& at) override {
        at_ = at;
        arm();
    }

private:
    void arm() {
        if (!at_) return;
        if (fd_ < 0) {
            const qint64 delay = QDateTime::currentDateTimeUtc().msecsTo(*at_);
            fallback_.start(int(std::clamp<qint64>(delay, 0, std::numeric_limits<int>::max())));
            return;
        }
        if (kernel_.settime(fd_, at_->toMSecsSinceEpoch()) == 0) return;
        // Refused (the clock was set that very moment): look again when the moment is due.
        const qint64 delay = QDateTime::currentDateTimeUtc().msecsTo(*at_);
        QTimer::singleShot(int(std::clamp<qint64>(delay, 0, std::numeric_limits<int>::max())),
                           &*notifier_, [this] { due(); });
    }

    // The moment has passed, or the timer waits for it again.
    void due() {
        if (at_ && *at_ <= QDateTime::currentDateTimeUtc())
            fire();
        else
            arm();
    }

    void onReadable() {
        std::uint64_t expirations = 0;
        const ssize_t n = kernel_.read(fd_, &expirations, sizeof expirations);
        if (n == ssize_t(sizeof expirations)) {
            fire();
            return;
        }
        // ECANCELED: the wall clock jumped (set by hand or by time sync, or the machine woke).
        // The moment may have passed meanwhile; if not, the timer waits for it again.
        if (n < 0 && errno == EAGAIN) return;
        due();
    }

    void fire() {
        if (!at_) return;
        at_.reset();
        task_();  // may start the timer again, or destroy it
    }

    std::function<void()> task_;
    WallTimerKernel kernel_;
    std::optional<QDateTime> at_;
    int fd_ = -1;
    std::optional<QSocketNotifier> notifier_;
    QTimer fallback_;
};

class SystemWallClock final : public WallClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::unique_ptr<WallTimer> makeTimer(std::function<void()> task) override {
        return makeSystemWallTimer(std::move(task), WallTimerKernel::system());
    }
};

}  // namespace

WallTimerKernel WallTimerKernel::system() {
    WallTimerKernel kernel;
    kernel.create = [] { return ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC); };
    kernel.settime = [](int fd, qint64 msecsSinceEpoch) {
        // A moment at or before the epoch would disarm the timer: the epoch's first
        // nanosecond has long passed, so it fires at once.
        const qint64 ms = std::max<qint64>(msecsSinceEpoch, 0);
        itimerspec moment{};
        moment.it_value.tv_sec = time_t(ms / 1000);
        moment.it_value.tv_nsec = long(ms % 1000) * 1000000L;
        if (moment.it_value.tv_sec == 0 && moment.it_value.tv_nsec == 0)
            moment.it_value.tv_nsec = 1;
        return ::timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &moment,
                                 nullptr);
    };
    kernel.read = [](int fd, void* buffer, unsigned long size) {
        return long(::read(fd, buffer, size));
    };
    return kernel;
}

std::unique_ptr<WallTimer> makeSystemWallTimer(std::function<void()> task,
                                               WallTimerKernel kernel) {
    return std::make_unique<SystemWallTimer>(std::move(task), std::move(kernel));
}

WallClock& WallClock::system() {
    static SystemWallClock clock;
    return clock;
}

}  // namespace screens
