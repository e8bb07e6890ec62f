// The system's wall timer when the wall clock is set (by hand, by time sync, or on waking from
// a sleep): the kernel cancels the wait and says so (ECANCELED); the timer fires when its
// moment has passed meanwhile, and otherwise waits for it again. The kernel is played by the
// test: nothing here may set the machine's clock.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QDateTime>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Dispatch.h"
#include "screens/clock/WallClock.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

// A kernel whose timer descriptor is an event descriptor the test makes readable, and whose
// read answers what the test says: the moment came, or the clock was set.
struct PlayedKernel {
    enum class Answer { Expired, ClockWasSet, NothingYet };
    int fd = -1;
    std::vector<qint64> settings;  // every moment the timer was set for
    Answer next = Answer::NothingYet;
    int reads = 0;

    screens::WallTimerKernel kernel() {
        screens::WallTimerKernel k;
        k.create = [this] { return fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); };
        k.settime = [this](int, qint64 ms) {
            settings.push_back(ms);
            return 0;
        };
        k.read = [this](int descriptor, void* buffer, unsigned long size) -> long {
            ++reads;
            uint64_t drained = 0;
            (void)::read(descriptor, &drained, sizeof drained);
            const Answer answer = std::exchange(next, Answer::NothingYet);
            if (answer == Answer::Expired) {
                const uint64_t one = 1;
                std::memcpy(buffer, &one, std::min<unsigned long>(size, sizeof one));
                return long(sizeof one);
            }
            errno = answer == Answer::ClockWasSet ? ECANCELED : EAGAIN;
            return -1;
        };
        return k;
    }
    // The kernel reports `answer` through the descriptor; the loop hands it to the timer.
    void report(Answer answer) {
        next = answer;
        const uint64_t one = 1;
        ASSERT_EQ(::write(fd, &one, sizeof one), ssize_t(sizeof one));
        const int before = reads;
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return reads > before; }, 5));
    }
};

TEST(SystemWallTimer, AClockSetBeforeTheMomentWaitsForItAgainAndOnePastItFires) {
    screenstest::widgetsApp();
    PlayedKernel played;
    int fired = 0;
    auto timer = screens::makeSystemWallTimer([&] { ++fired; }, played.kernel());
    ASSERT_GE(played.fd, 0);

    // Set an hour ahead; the clock is set (by a minute, say): the moment is still ahead, so
    // the timer is set for it again and does not fire.
    const QDateTime inAnHour = QDateTime::currentDateTimeUtc().addSecs(3600);
    timer->startAt(inAnHour);
    ASSERT_EQ(played.settings, std::vector<qint64>{inAnHour.toMSecsSinceEpoch()});
    played.report(PlayedKernel::Answer::ClockWasSet);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(played.settings,
              (std::vector<qint64>{inAnHour.toMSecsSinceEpoch(), inAnHour.toMSecsSinceEpoch()}))
        << "not set again after the clock was set";
    // A descriptor that was read empty changes nothing.
    played.report(PlayedKernel::Answer::NothingYet);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(played.settings.size(), 2u);
    // Its moment comes: it fires once.
    played.report(PlayedKernel::Answer::Expired);
    EXPECT_EQ(fired, 1);

    // A moment that passes while the clock is set forward (or the machine sleeps): the cancel
    // alone fires it.
    const QDateTime soon = QDateTime::currentDateTimeUtc().addMSecs(50);
    timer->startAt(soon);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const size_t settingsBefore = played.settings.size();
    played.report(PlayedKernel::Answer::ClockWasSet);
    EXPECT_EQ(fired, 2) << "a moment passed during the jump did not fire";
    EXPECT_EQ(played.settings.size(), settingsBefore);
    // Fired timers wait for nothing: a later cancel fires nothing.
    played.report(PlayedKernel::Answer::ClockWasSet);
    EXPECT_EQ(fired, 2);
}

}  // namespace
