#pragma once
// Operation queues: units of work that run on worker threads under a limit of concurrent
// operations, queued ones ordered by priority. No Qt here so that the engine may use them.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

namespace detail {
struct OperationQueueCore;
}

enum class OperationQueuePriority : int {
    VeryLow = -8,
    Low = -4,
    Normal = 0,
    High = 4,
    VeryHigh = 8,
};

// One unit of work. Give it a body or subclass it and override main(). An operation runs once,
// on one queue; long bodies look at isCancelled() now and then and return early.
class Operation {
public:
    using Body = std::function<void(Operation&)>;

    Operation() = default;
    explicit Operation(Body body, std::string key = {});
    virtual ~Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // A queued operation never runs its main; a running one sees isCancelled() from now on.
    // Its completion block still runs.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const { return executing_.load(); }
    // True once main has returned or was skipped by a cancel; the completion block may still be
    // running then.
    bool isFinished() const { return finished_.load(); }
    void waitUntilFinished();

    // Read when the operation is added to a queue.
    OperationQueuePriority queuePriority() const { return priority_.load(); }
    void setQueuePriority(OperationQueuePriority priority) { priority_.store(priority); }

    // The identity that OperationQueue::hasOperationWithKey looks for (empty: none).
    std::string key() const;
    void setKey(std::string key);

    // Runs once on a worker thread after the operation finished, also when it was cancelled.
    // Set after finishing, it never runs.
    void setCompletionBlock(std::function<void()> block);

protected:
    virtual void main();

private:
    friend struct detail::OperationQueueCore;

    Body body_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<OperationQueuePriority> priority_{OperationQueuePriority::Normal};

    mutable std::mutex mutex_;  // guards what follows
    std::condition_variable finishedChanged_;
    std::string key_;
    std::function<void()> completion_;
    std::weak_ptr<detail::OperationQueueCore> queue_;
    bool enqueued_ = false;
};

class OperationQueue {
public:
    // The system picks the width: the number of processor cores, at least 2.
    static constexpr int defaultMaxConcurrentOperationCount = -1;

    explicit OperationQueue(int maxConcurrentOperationCount = defaultMaxConcurrentOperationCount);
    // Cancels what is queued (their completion blocks run) and waits for what runs. Run by one
    // of the queue's own operations (its owner lost the last reference there), it waits for
    // all the others and lets the workers end on their own.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    int maxConcurrentOperationCount() const;
    // 1 makes the queue serial; throws std::invalid_argument for 0 or below -1.
    void setMaxConcurrentOperationCount(int count);

    // Throws std::invalid_argument for null and for an operation that was added before.
    void addOperation(std::shared_ptr<Operation> operation);
    std::shared_ptr<Operation> addOperationWithBlock(std::function<void()> block);

    // Operations queued or running, oldest first.
    std::vector<std::shared_ptr<Operation>> operations() const;
    int operationCount() const;
    // Whether an operation with this key is queued or running and not cancelled: a cancelled one
    // will not deliver, so a new request for the same thing should go ahead.
    bool hasOperationWithKey(const std::string& key) const;

    void cancelAllOperations();
    // Blocks until every operation added so far has finished and its completion block returned;
    // called from an operation of the same queue, every operation but that one.
    void waitUntilAllOperationsAreFinished();

private:
    std::shared_ptr<detail::OperationQueueCore> core_;
};

}  // namespace platform
