#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

TEST(Dispatch, AfterWaitsItsDelay) {
    ensureQtApp();
    bool ran = false;
    auto start = std::chrono::steady_clock::now();
    dispatchMainAfter(0.2, [&] { ran = true; });
    runMainLoopFor(0.05);
    EXPECT_FALSE(ran);
    ASSERT_TRUE(runMainLoopUntil([&] { return ran; }, 5));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
}
