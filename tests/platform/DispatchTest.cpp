#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/Dispatch.h"
#include "tests/support/QtApp.h"

using namespace platform;

using testsupport::ensureQtApp;

TEST(Dispatch, GlobalWorkPostsBackToTheMainThreadInOrder) {
    ensureQtApp();
    std::vector<int> order;
    std::atomic<bool> offMain{false};
    dispatchGlobal([&] {
        offMain = !isMainThread();
        dispatchMain([&] { order.push_back(1); });
        dispatchMain([&] { order.push_back(2); });
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return order.size() == 2; }, 5));
    EXPECT_TRUE(offMain);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(isMainThread());
}

// The work runs no sooner than its delay (less the 5 % a coarse timer may take off), however
// late the loop runs it on a busy machine.
TEST(Dispatch, AfterWaitsItsDelay) {
    ensureQtApp();
    std::optional<std::chrono::steady_clock::time_point> ranAt;
    const auto start = std::chrono::steady_clock::now();
    dispatchMainAfter(0.2, [&] { ranAt = std::chrono::steady_clock::now(); });
    ASSERT_TRUE(runMainLoopUntil([&] { return ranAt.has_value(); }, 60));
    EXPECT_GE(*ranAt - start, std::chrono::milliseconds(190));
}

// Running the loop for a time processes what is pending at least once, also when the thread
// got no core until the time had passed.
TEST(Dispatch, RunningTheLoopProcessesPendingWorkAtLeastOnce) {
    ensureQtApp();
    bool ran = false;
    dispatchMain([&] { ran = true; });
    runMainLoopFor(0);
    EXPECT_TRUE(ran);
}

TEST(Dispatch, RunningTheLoopDeletesObjectsScheduledForDeletion) {
    ensureQtApp();
    bool destroyed = false;
    auto* object = new QObject;
    QObject::connect(object, &QObject::destroyed, [&] { destroyed = true; });
    object->deleteLater();
    EXPECT_TRUE(runMainLoopUntil([&] { return destroyed; }, 0.5));
}

TEST(Dispatch, AfterTakesDelaysBeyondTheTimerRange) {
    ensureQtApp();
    static int warnings = 0;
    warnings = 0;
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
            if (type != QtDebugMsg) ++warnings;
        });
    bool ran = false;
    dispatchMainAfter(3e6, [&] { ran = true; });  // past INT_MAX milliseconds
    runMainLoopFor(0.05);
    qInstallMessageHandler(previous);
    EXPECT_FALSE(ran);
    EXPECT_EQ(warnings, 0);
}

// Main-queue work posted before any application object exists waits for one and then runs
// on the main thread: never on the thread that posted it, and it is not lost. Runs in a
// process of its own, where no application object has been made yet.
TEST(DispatchDeathTest, MainWorkWithoutAnApplicationWaitsForOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (QCoreApplication::instance()) std::_Exit(2);
            std::atomic<int> ranOn{0};  // 1 main thread, 2 elsewhere
            std::thread poster([&] { dispatchMain([&] { ranOn = isMainThread() ? 1 : 2; }); });
            poster.join();
            if (ranOn != 0) std::_Exit(3);
            ensureQtApp();
            runMainLoopUntil([&] { return ranOn != 0; }, 5);
            std::_Exit(ranOn == 1 ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}
