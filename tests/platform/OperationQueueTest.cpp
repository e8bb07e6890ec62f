/*
 * Exercises a queue that runs Operation objects on worker threads, up to a set number at once, by
 * priority and then in the order added. To control the timing, several tests fill the slots with
 * operations that block on a Gate or until cancelled, act on what is still queued, then let the
 * blocked work go. Whether an operation ran, was cancelled or threw, it ends as finished and its
 * completion block runs; waiting for the queue covers that block too. Progress across threads is
 * followed through atomics polled by waitFor.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/OperationQueue.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// A latch the test opens to let blocked operations go on.
struct Gate {
    // Must stay declared before future, whose initialiser calls get_future(): members are
    // initialised in declaration order.
    std::promise<void> promise;
    std::shared_future<void> future = promise.get_future().share();
    void open() { promise.set_value(); }
    // Gives up after 10 s so that a failed test cannot hang for good; a blocked operation then
    // goes on although the gate stayed shut.
    bool wait() const { return future.wait_for(10s) == std::future_status::ready; }
};

// Records values from many threads.
struct Log {
    std::mutex mutex;
    std::vector<int> values;
    void add(int v) {
        std::lock_guard lock(mutex);
        values.push_back(v);
    }
    std::vector<int> get() {
        std::lock_guard lock(mutex);
        return values;
    }
};

// Polls pred about once a millisecond on the calling thread, so pred should read only atomics or
// locked state. Past the limit it is asked once more, which still counts a condition that came
// true during the last sleep.
template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 60000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return pred();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Occupies a serial queue until the gate opens, so that later operations stay queued.
std::shared_ptr<Operation> addBlocker(OperationQueue& queue, const Gate& gate,
                                      std::atomic<bool>& started, std::string key = {}) {
    // gate and started are captured by reference, so both must live until the operation has ended.
    // Callers declare them before the queue, whose destructor waits for it.
    auto op = std::make_shared<Operation>(
        [&gate, &started](Operation&) {
            started = true;
            gate.wait();
        },
        std::move(key));
    queue.addOperation(op);
    // Returns only when the operation is running. Otherwise one added next with a higher priority
    // could take the only slot first.
    EXPECT_TRUE(waitFor([&] { return started.load(); }));
    return op;
}

}  // namespace

TEST(OperationQueue, SerialQueueRunsOperationsInTheOrderAdded) {
    OperationQueue queue(1);
    Log log;
    for (int i = 0; i < 20; ++i) queue.addOperationWithBlock([&log, i] { log.add(i); });
    queue.waitUntilAllOperationsAreFinished();
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[i] = i;
    EXPECT_EQ(log.get(), expected);
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(OperationQueue, HigherPriorityQueuedOperationsStartFirst) {
    Gate gate;  // outlives the queue, whose destructor waits for the blocker
    std::atomic<bool> started{false};
    OperationQueue queue(1);
    addBlocker(queue, gate, started);

    // By falling priority the indexes run 2 (VeryHigh), 4 (High), 1 and 5 (Normal), 0 (Low), 3
    // (VeryLow), which is the order the log must show.
    const OperationQueuePriority priorities[] = {
        OperationQueuePriority::Low,      OperationQueuePriority::Normal,
        OperationQueuePriority::VeryHigh, OperationQueuePriority::VeryLow,
        OperationQueuePriority::High,     OperationQueuePriority::Normal,
    };
    Log log;
    std::vector<std::shared_ptr<Operation>> added;
    for (int i = 0; i < 6; ++i) {
        auto op = std::make_shared<Operation>([&log, i](Operation&) { log.add(i); });
        op->setQueuePriority(priorities[i]);
        queue.addOperation(op);
        added.push_back(op);
    }
    // The list stays oldest first whatever the priorities.
    auto listed = queue.operations();
    ASSERT_EQ(listed.size(), 7u);
    EXPECT_TRUE(listed[0]->isExecuting());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(listed[i + 1], added[i]);

    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    // Equal priorities keep their order.
    EXPECT_EQ(log.get(), (std::vector<int>{2, 4, 1, 5, 0, 3}));
}

TEST(OperationQueue, NeverRunsMoreThanTheMaximumAtOnce) {
    for (int limit : {1, 2, 3}) {
        OperationQueue queue(limit);
        EXPECT_EQ(queue.maxConcurrentOperationCount(), limit);
        std::atomic<int> inFlight{0};
        std::atomic<int> most{0};
        // The limits 1, 2 and 3 give 6, 10 and 14 operations, enough for a queue that ignored its
        // limit to exceed it.
        for (int i = 0; i < 4 * limit + 2; ++i) {
            queue.addOperationWithBlock([&] {
                const int now = ++inFlight;
                int seen = most.load();
                // Raises most to now unless it is already as high. A failed exchange loads the
                // current value into seen, so the loop also ends when another thread has stored an
                // equal or larger figure.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                // Held until the maximum has run at once, however late a loaded machine starts
                // the others (the limit guards a queue that never runs that many).
                waitFor([&] { return most.load() >= limit; }, 10000ms);
                // Keeps the slot taken a little longer, so that an operation started beyond the
                // limit would be counted alongside the others.
                std::this_thread::sleep_for(20ms);
                --inFlight;
            });
        }
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(most.load(), limit) << "limit " << limit;
    }
}

TEST(OperationQueue, RaisingTheMaximumStartsQueuedOperations) {
    Gate gate;  // outlives the queue, whose destructor waits for the blocker
    std::atomic<bool> started{false};
    OperationQueue queue(1);
    addBlocker(queue, gate, started);
    std::atomic<bool> second{false};
    queue.addOperationWithBlock([&] { second = true; });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(second);
    // No operation finishes here to free a slot, so the queued one can start only if raising the
    // limit itself makes the queue start more work.
    queue.setMaxConcurrentOperationCount(2);
    EXPECT_TRUE(waitFor([&] { return second.load(); }));
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
}

TEST(OperationQueue, CancelAllSkipsQueuedOperationsAndTellsRunningOnes) {
    OperationQueue queue(1);
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    std::atomic<int> completions{0};
    // Cancelling does not interrupt running code; it sets a state that the operation has to look
    // at. This one normally ends only when it sees isCancelled().
    auto running = std::make_shared<Operation>([&](Operation& self) {
        started = true;
        sawCancel = waitFor([&] { return self.isCancelled(); });
    });
    running->setCompletionBlock([&] { ++completions; });
    queue.addOperation(running);
    ASSERT_TRUE(waitFor([&] { return started.load(); }));

    std::atomic<int> queuedRuns{0};
    std::vector<std::shared_ptr<Operation>> queued;
    for (int i = 0; i < 4; ++i) {
        auto op = std::make_shared<Operation>([&](Operation&) { ++queuedRuns; });
        // Captures a raw pointer: a shared_ptr held by the operation's own completion block would
        // make the operation own itself, and it would not be freed.
        op->setCompletionBlock([&completions, op = op.get()] {
            // A completion block runs only once the operation counts as finished.
            if (op->isFinished()) ++completions;
        });
        queue.addOperation(op);
        queued.push_back(op);
    }
    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(queuedRuns.load(), 0);
    // One running and four queued operations make five: completion blocks also run for work that
    // was cancelled before it started.
    EXPECT_EQ(completions.load(), 5);
    for (const auto& op : queued) {
        EXPECT_TRUE(op->isCancelled());
        EXPECT_TRUE(op->isFinished());
        EXPECT_FALSE(op->isExecuting());
    }
    EXPECT_EQ(queue.operationCount(), 0);

    // The queue goes on working after a cancel.
    std::atomic<bool> later{false};
    queue.addOperationWithBlock([&] { later = true; });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(later);
}

TEST(OperationQueue, CancellingOneQueuedOperationCompletesItWithoutWaitingItsTurn) {
    Gate gate;  // outlives the queue, whose destructor waits for the blocker
    std::atomic<bool> started{false};
    OperationQueue queue(1);
    addBlocker(queue, gate, started);

    std::atomic<bool> ran{false};
    std::atomic<bool> completed{false};
    auto op = std::make_shared<Operation>([&](Operation&) { ran = true; });
    op->setCompletionBlock([&] { completed = true; });
    queue.addOperation(op);
    EXPECT_EQ(queue.operationCount(), 2);

    // The blocker holds the only slot, so the cancelled operation has to be completed outside its
    // turn. That takes the count from 2 to 1 before the gate opens.
    op->cancel();
    EXPECT_TRUE(waitFor([&] { return completed.load(); }));  // while the blocker still runs
    EXPECT_EQ(queue.operationCount(), 1);
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(ran);
}

TEST(OperationQueue, CompletionRunsAfterMainAndWaitIncludesIt) {
    OperationQueue queue(2);
    std::atomic<int> mains{0};
    std::atomic<int> inOrder{0};
    for (int i = 0; i < 6; ++i) {
        // One flag per operation, shared by its main and completion blocks, so another operation's
        // progress cannot hide a completion that came too early.
        auto mainDone = std::make_shared<std::atomic<bool>>(false);
        auto op = std::make_shared<Operation>([&, mainDone](Operation&) {
            std::this_thread::sleep_for(10ms);
            ++mains;
            *mainDone = true;
        });
        op->setCompletionBlock([&, mainDone] {
            // The delay exposes a wait that ends with the main blocks: it would return while
            // inOrder is still below 6.
            std::this_thread::sleep_for(10ms);
            if (*mainDone) ++inOrder;
        });
        queue.addOperation(op);
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(mains.load(), 6);
    EXPECT_EQ(inOrder.load(), 6);
}

TEST(OperationQueue, WaitUntilFinishedOnOneOperation) {
    OperationQueue queue;
    std::atomic<bool> done{false};
    auto op = queue.addOperationWithBlock([&] {
        std::this_thread::sleep_for(30ms);
        done = true;
    });
    op->waitUntilFinished();
    EXPECT_TRUE(done);
    EXPECT_TRUE(op->isFinished());
}

TEST(OperationQueue, TellsWhetherAnOperationWithAKeyIsQueuedOrRunning) {
    Gate gate;  // outlives the queue, whose destructor waits for the blocker
    std::atomic<bool> started{false};
    OperationQueue queue(1);
    auto blocker = addBlocker(queue, gate, started, "tile/3/4/5");
    auto waiting = std::make_shared<Operation>([](Operation&) {});
    waiting->setKey("tile/3/4/6");
    queue.addOperation(waiting);

    EXPECT_TRUE(queue.hasOperationWithKey("tile/3/4/5"));  // running
    EXPECT_TRUE(queue.hasOperationWithKey("tile/3/4/6"));  // queued
    EXPECT_FALSE(queue.hasOperationWithKey("tile/3/4/7"));
    EXPECT_FALSE(queue.hasOperationWithKey(""));

    // A cancelled download will not deliver: a new request for it must be allowed.
    waiting->cancel();
    EXPECT_FALSE(queue.hasOperationWithKey("tile/3/4/6"));
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(queue.hasOperationWithKey("tile/3/4/5"));
}

TEST(OperationQueue, DestroyingTheQueueCancelsQueuedWorkAndWaitsForRunningWork) {
    std::atomic<int> started{0};
    std::atomic<int> runningEnded{0};
    std::atomic<int> queuedRuns{0};
    std::atomic<int> completions{0};
    {
        OperationQueue queue(2);
        for (int i = 0; i < 2; ++i) {
            auto op = std::make_shared<Operation>([&](Operation& self) {
                ++started;
                waitFor([&] { return self.isCancelled(); });
                std::this_thread::sleep_for(20ms);  // still busy after the cancel
                ++runningEnded;
            });
            op->setCompletionBlock([&] { ++completions; });
            queue.addOperation(op);
        }
        // Both slots must be held before the next ten are added, so that none of those can start.
        ASSERT_TRUE(waitFor([&] { return started.load() == 2; }));
        for (int i = 0; i < 10; ++i) {
            auto op = std::make_shared<Operation>([&](Operation&) { ++queuedRuns; });
            op->setCompletionBlock([&] { ++completions; });
            queue.addOperation(op);
        }
    }
    // The destructor has returned by now. It must cancel the two running operations as well, since
    // they wait for that, and stay until they have ended and the completion blocks, 2 + 10, have
    // run.
    EXPECT_EQ(runningEnded.load(), 2);
    EXPECT_EQ(queuedRuns.load(), 0);
    EXPECT_EQ(completions.load(), 12);
}

TEST(OperationQueue, AnOperationCancelledBeforeItIsAddedNeverRuns) {
    OperationQueue queue;
    std::atomic<bool> ran{false};
    std::atomic<bool> completed{false};
    auto op = std::make_shared<Operation>([&](Operation&) { ran = true; });
    op->setCompletionBlock([&] { completed = true; });
    op->cancel();
    // Adding a cancelled operation is allowed. Its main block is skipped, yet it finishes and
    // completes, so whoever waits for it is not left hanging.
    queue.addOperation(op);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(completed);
    EXPECT_TRUE(op->isFinished());
}

TEST(OperationQueue, SubclassesOverrideMain) {
    // Passes no block to the base and overrides main() instead, which the queue ends up calling.
    // The counter is held by reference and belongs to the test.
    struct Download : Operation {
        explicit Download(std::atomic<int>& runs) : runs(runs) { setKey("download"); }
        void main() override { ++runs; }
        std::atomic<int>& runs;
    };
    OperationQueue queue;
    std::atomic<int> runs{0};
    queue.addOperation(std::make_shared<Download>(runs));
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(runs.load(), 1);
}

TEST(OperationQueue, AnExceptionEndsOnlyItsOwnOperation) {
    OperationQueue queue(1);
    std::atomic<bool> completed{false};
    // An exception that leaves a thread's function ends the process through std::terminate, so it
    // has to be caught around the operation. With a single slot, next also shows that the queue
    // can go on.
    auto failing =
        std::make_shared<Operation>([](Operation&) { throw std::runtime_error("broken feed"); });
    failing->setCompletionBlock([&] { completed = true; });
    queue.addOperation(failing);
    std::atomic<bool> next{false};
    queue.addOperationWithBlock([&] { next = true; });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(completed);
    EXPECT_TRUE(next);
    EXPECT_TRUE(failing->isFinished());
}

TEST(OperationQueue, RejectsBadArguments) {
    EXPECT_THROW(OperationQueue(0), std::invalid_argument);
    EXPECT_THROW(OperationQueue(-2), std::invalid_argument);

    OperationQueue queue;
    // A refused limit must leave the old one in force, which the next check compares with the
    // default.
    EXPECT_THROW(queue.setMaxConcurrentOperationCount(0), std::invalid_argument);
    EXPECT_EQ(queue.maxConcurrentOperationCount(),
              OperationQueue::defaultMaxConcurrentOperationCount);
    EXPECT_THROW(queue.addOperation(nullptr), std::invalid_argument);

    auto op = std::make_shared<Operation>([](Operation&) {});
    queue.addOperation(op);
    // op may be waiting, running or finished at this point, and a second add is refused in each
    // case, by another queue as well. An operation object can be added only once.
    EXPECT_THROW(queue.addOperation(op), std::invalid_argument);
    OperationQueue other;
    EXPECT_THROW(other.addOperation(op), std::invalid_argument);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_THROW(queue.addOperation(op), std::invalid_argument);  // finished ones too
}

// An object that owns a queue may lose its last reference inside one of that queue's
// operations. The queue then goes away on its own worker: it must wait for the other running
// work, but not for the operation that destroys it.
TEST(OperationQueue, AQueueDestroyedByItsOwnOperationWaitsOnlyForTheOthers) {
    struct Shared {
        std::unique_ptr<OperationQueue> queue = std::make_unique<OperationQueue>(2);
        Gate gate;
        std::atomic<bool> otherStarted{false}, otherEnded{false}, otherEndedFirst{false};
        std::promise<void> destroyed;
    };
    auto shared = std::make_shared<Shared>();
    // Taken before any operation is added, so the test can wait on it without reading shared while
    // a worker destroys the queue.
    std::future<void> destroyed = shared->destroyed.get_future();
    shared->queue->addOperationWithBlock([shared] {
        shared->otherStarted = true;
        shared->gate.wait();
        std::this_thread::sleep_for(20ms);
        shared->otherEnded = true;
    });
    ASSERT_TRUE(waitFor([&] { return shared->otherStarted.load(); }));
    // Takes the second slot and destroys the queue from one of its own workers. If reset() waited
    // for this very operation, it would never return and destroyed would never be set.
    shared->queue->addOperationWithBlock([shared] {
        shared->queue.reset();
        shared->otherEndedFirst = shared->otherEnded.load();
        shared->destroyed.set_value();
    });
    // Gives the second operation time to enter reset() while the other is still held at the gate,
    // so that the destructor really has something to wait for.
    std::this_thread::sleep_for(20ms);
    shared->gate.open();
    ASSERT_EQ(destroyed.wait_for(10s), std::future_status::ready) << "the queue waited for itself";
    EXPECT_TRUE(shared->otherEndedFirst);
}
