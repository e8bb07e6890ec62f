#include "screens/clock/WallClock.h"

#include <QTimer>
#include <algorithm>
#include <limits>

namespace screens {
namespace {

class SystemWallTimer final : public WallTimer {
public:
    explicit SystemWallTimer(std::function<void()> task) {
        timer_.setSingleShot(true);
        // A coarse timer may fire a twentieth of its interval early: seconds for a minute.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, std::move(task));
    }
    void startAt(const QDateTime& at) override {
        const qint64 delay = QDateTime::currentDateTimeUtc().msecsTo(at);
        timer_.start(int(std::clamp<qint64>(delay, 0, std::numeric_limits<int>::max())));
    }

private:
    QTimer timer_;
};

class SystemWallClock final : public WallClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::unique_ptr<WallTimer> makeTimer(std::function<void()> task) override {
        return std::make_unique<SystemWallTimer>(std::move(task));
    }
};

}  // namespace

WallClock& WallClock::system() {
    static SystemWallClock clock;
    return clock;
}

}  // namespace screens
