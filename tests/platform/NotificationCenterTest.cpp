/*
 * Exercises two ways of sending notifications. NotificationCenter calls matching observers
 * directly on the posting thread, while NotificationQueue, once a Qt application exists, holds
 * notifications until the main loop runs and merges those waiting under one name. addObserver
 * returns an ObserverToken that owns the registration, so the tests keep it for as long as they
 * expect calls. Callbacks count or record into locals declared before the tokens, which therefore
 * outlive the registrations.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "tests/support/QtApp.h"

using namespace platform;
using namespace std::chrono_literals;
using testsupport::ensureQtApp;

namespace {
const char kChanged[] = "TestChangedNotification";
const char kOther[] = "TestOtherNotification";
}  // namespace

TEST(NotificationCenter, DeliversByNameAndSenderFilter) {
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    struct Case {
        const char* name;
        const void* object;
        std::vector<std::string> expected;  // "<name>/<sender>" of each delivery
    };
    // The posts below are changed/A, changed/B and other/A. The fourth observer gets all three, as
    // neither name nor sender narrows its registration; the last one filters by sender alone and
    // gets just changed/B.
    const Case cases[] = {
        {kChanged, nullptr, {"changed/A", "changed/B"}},
        {kChanged, &senderA, {"changed/A"}},
        {kOther, nullptr, {"other/A"}},
        {"", nullptr, {"changed/A", "changed/B", "other/A"}},
        {"", &senderB, {"changed/B"}},
    };
    // Sized before any observer is added, since each callback writes to its own slot. It captures
    // i by value because the loop is over by the time of the posts.
    std::vector<std::vector<std::string>> received(std::size(cases));
    std::vector<ObserverToken> tokens;
    for (size_t i = 0; i < std::size(cases); ++i) {
        tokens.push_back(
            center.addObserver(cases[i].name, cases[i].object, [&, i](const Notification& n) {
                std::string tag = n.name == kChanged ? "changed/" : "other/";
                tag += n.object == &senderA ? "A" : "B";
                received[i].push_back(tag);
            }));
    }
    center.postNotificationName(kChanged, &senderA);
    center.postNotificationName(kChanged, &senderB);
    center.postNotificationName(kOther, &senderA);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(received[i], cases[i].expected) << "observer " << i;
}

TEST(NotificationCenter, PassesUserInfoAndCallsObserversInTheOrderAdded) {
    NotificationCenter center;
    std::vector<int> order;
    QVariantMap seen;
    std::vector<ObserverToken> tokens;
    for (int i = 0; i < 3; ++i) {
        tokens.push_back(center.addObserver(kChanged, nullptr, [&, i](const Notification& n) {
            order.push_back(i);
            seen = n.userInfo;
        }));
    }
    center.postNotificationName(kChanged, nullptr, QVariantMap{{"uid", 42}, {"kind", "full"}});
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(seen.value("uid").toInt(), 42);
    EXPECT_EQ(seen.value("kind").toString(), QString("full"));
}

TEST(NotificationCenter, DestroyingOrResettingTheTokenUnregisters) {
    NotificationCenter center;
    int calls = 0;
    {
        ObserverToken token = center.addObserver(kChanged, nullptr, [&](auto&) { ++calls; });
        center.postNotificationName(kChanged);
    }
    center.postNotificationName(kChanged);
    EXPECT_EQ(calls, 1);

    ObserverToken token = center.addObserver(kChanged, nullptr, [&](auto&) { ++calls; });
    ObserverToken moved = std::move(token);  // the registration moves with it
    EXPECT_FALSE(token.isActive());
    center.postNotificationName(kChanged);
    EXPECT_EQ(calls, 2);
    moved.reset();
    EXPECT_FALSE(moved.isActive());
    center.postNotificationName(kChanged);
    EXPECT_EQ(calls, 2);

    // Assigning over a live token unregisters what it held.
    ObserverToken first = center.addObserver(kChanged, nullptr, [&](auto&) { calls += 10; });
    first = center.addObserver(kChanged, nullptr, [&](auto&) { calls += 100; });
    center.postNotificationName(kChanged);
    // The count was 2 and only the new callback adds its 100. Had the replaced one stayed
    // registered, the sum would be 112.
    EXPECT_EQ(calls, 102);
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndOthersDuringDelivery) {
    NotificationCenter center;
    std::vector<std::string> calls;
    ObserverToken self, other, late;
    // Removing itself from inside its own call must return at once, since waiting for that call to
    // end would never finish. The callback uses its captures after self.reset(), so delivery has
    // to keep the callable alive until it returns.
    self = center.addObserver(kChanged, nullptr, [&](auto&) {
        calls.push_back("self");
        self.reset();
        other.reset();
        late = center.addObserver(kChanged, nullptr, [&](auto&) { calls.push_back("late"); });
    });
    other = center.addObserver(kChanged, nullptr, [&](auto&) { calls.push_back("other"); });
    center.postNotificationName(kChanged);
    // The observer removed during delivery is skipped; the one added joins from the next post.
    EXPECT_EQ(calls, (std::vector<std::string>{"self"}));
    center.postNotificationName(kChanged);
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "late"}));
}

TEST(NotificationCenter, AnObserverMayDestroyTheCenterDuringDelivery) {
    auto center = std::make_unique<NotificationCenter>();
    int calls = 0;
    // Destroying the centre does not cut short the delivery in progress: second is still called,
    // hence two calls. The delivery therefore must not depend on the centre object once a callback
    // has run.
    ObserverToken first = center->addObserver(kChanged, nullptr, [&](auto&) {
        ++calls;
        center.reset();
    });
    ObserverToken second = center->addObserver(kChanged, nullptr, [&](auto&) { ++calls; });
    center->postNotificationName(kChanged);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(center, nullptr);
    // The tokens outlive their center: releasing them does nothing.
    first.reset();
    second.reset();
}

TEST(NotificationCenter, PostsFromWorkerThreadsReachObserversOnThoseThreads) {
    NotificationCenter center;
    constexpr int kThreads = 4, kPosts = 500;
    std::thread::id ids[kThreads];
    std::atomic<int> delivered{0};
    std::atomic<int> wrongThread{0};
    // Each poster passes the address of its own thread id as the sender, so comparing it with the
    // current thread shows whether the callback runs where the post was made.
    ObserverToken token = center.addObserver(kChanged, nullptr, [&](const Notification& n) {
        auto* id = static_cast<const std::thread::id*>(n.object);
        if (*id != std::this_thread::get_id()) ++wrongThread;
        ++delivered;
    });
    // Holds the threads back until all are created, so that their posts can overlap with each
    // other and with the registrations below.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ids[t] = std::this_thread::get_id();
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kPosts; ++i) center.postNotificationName(kChanged, &ids[t]);
        });
    }
    go = true;
    // Meanwhile observers come and go on this thread.
    for (int i = 0; i < 200; ++i) {
        // The token ends with each pass, so observers are added and removed 200 times while posts
        // may be running; none of the 2000 expected deliveries may get lost through it.
        ObserverToken churn = center.addObserver(kChanged, nullptr, [](auto&) {});
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(delivered.load(), kThreads * kPosts);
    EXPECT_EQ(wrongThread.load(), 0);
}

TEST(NotificationCenter, RemovalWaitsForACallRunningOnAnotherThread) {
    NotificationCenter center;
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    ObserverToken token = center.addObserver(kChanged, nullptr, [&](auto&) {
        entered = true;
        std::this_thread::sleep_for(50ms);
        finished = true;
    });
    std::thread poster([&] { center.postNotificationName(kChanged); });
    while (!entered) std::this_thread::yield();
    // entered was seen first, so the callback is normally still in its 50 ms sleep here. reset()
    // has to block until that call ends; returning early would leave finished false in the next
    // check.
    token.reset();
    // The observer's owner may now be destroyed: its callback has returned.
    EXPECT_TRUE(finished);
    poster.join();
}

TEST(NotificationQueueDeathTest, WithoutAnApplicationPostsAtOnce) {
    // The "threadsafe" style runs the statement in a fresh process, where no other test has
    // made the Qt application yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit status carries the verdict: 0 only if no QCoreApplication existed and the
    // notification had arrived by the time enqueueNotification returned. std::_Exit ends the
    // process there, without running destructors.
    EXPECT_EXIT(
        {
            NotificationCenter center;
            NotificationQueue queue(center);
            int delivered = 0;
            ObserverToken token =
                center.addObserver(kChanged, nullptr, [&](auto&) { ++delivered; });
            queue.enqueueNotification({kChanged, nullptr, {}});
            std::_Exit(QCoreApplication::instance() == nullptr && delivered == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(NotificationQueue, CoalescesByNameAndPostsOnTheMainThread) {
    ensureQtApp();
    int sender = 0;
    std::vector<std::string> names;
    std::vector<QVariantMap> infos;
    bool offMain = false;
    // The default centre is shared by the whole process, so filtering on this test's own sender
    // keeps other notifications out of the lists.
    ObserverToken token =
        NotificationCenter::defaultCenter().addObserver("", &sender, [&](const Notification& n) {
            names.push_back(n.name);
            infos.push_back(n.userInfo);
            offMain |= !isMainThread();
        });
    auto& queue = NotificationQueue::defaultQueue();
    EXPECT_EQ(&queue, &NotificationQueue::defaultQueue());
    // Three entries under one name, with n of 0, 1 and 2, merge into one that keeps n = 0. With
    // kOther after them, two deliveries result.
    for (int i = 0; i < 3; ++i)
        queue.enqueueNotification({kChanged, &sender, QVariantMap{{"n", i}}});
    queue.enqueueNotification({kOther, &sender, {}});
    EXPECT_TRUE(names.empty());  // nothing before the main loop runs
    runMainLoopFor(0.05);
    EXPECT_EQ(names, (std::vector<std::string>{kChanged, kOther}));
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].value("n").toInt(), 0);  // the first one waiting stays
    EXPECT_FALSE(offMain);

    // Once delivered, the name can be queued again.
    queue.enqueueNotification({kChanged, &sender, {}});
    ASSERT_TRUE(runMainLoopUntil([&] { return names.size() == 3; }, 5));
}

TEST(NotificationQueue, EnqueuesFromWorkerThreadsArriveOnceOnTheMainThread) {
    ensureQtApp();
    NotificationCenter center;
    NotificationQueue queue(center);
    std::atomic<int> delivered{0};
    std::atomic<bool> offMain{false};
    ObserverToken token = center.addObserver(kChanged, nullptr, [&](auto&) {
        ++delivered;
        if (!isMainThread()) offMain = true;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) queue.enqueueNotification({kChanged, nullptr, {}});
        });
    // This thread runs no main loop while it joins, so all 400 notifications are enqueued before
    // the first can be delivered, and they merge into one.
    for (auto& t : threads) t.join();
    runMainLoopFor(0.05);
    EXPECT_EQ(delivered.load(), 1);
    EXPECT_FALSE(offMain);
}

TEST(NotificationQueue, AnObserverMayEnqueueTheSameNameAgain) {
    ensureQtApp();
    NotificationCenter center;
    NotificationQueue queue(center);
    int delivered = 0;
    // The name must stop counting as waiting before observers are called; otherwise the new
    // notification would be merged into the one being delivered and lost. Calls one and two
    // enqueue again, the third ends the chain.
    ObserverToken token = center.addObserver(kChanged, nullptr, [&](auto&) {
        if (++delivered < 3) queue.enqueueNotification({kChanged, nullptr, {}});
    });
    queue.enqueueNotification({kChanged, nullptr, {}});
    ASSERT_TRUE(runMainLoopUntil([&] { return delivered == 3; }, 5));
    // Gives a surplus fourth delivery the chance to show up before the final count.
    runMainLoopFor(0.02);
    EXPECT_EQ(delivered, 3);
}

TEST(NotificationQueue, ADestroyedQueueDropsWhatWaits) {
    ensureQtApp();
    NotificationCenter center;
    int delivered = 0;
    ObserverToken token = center.addObserver(kChanged, nullptr, [&](auto&) { ++delivered; });
    {
        NotificationQueue queue(center);
        queue.enqueueNotification({kChanged, nullptr, {}});
    }
    // The queue is gone before the loop first runs, so nothing still pending there may post or
    // touch it.
    runMainLoopFor(0.05);
    EXPECT_EQ(delivered, 0);
}
