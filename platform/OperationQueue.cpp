#include "platform/OperationQueue.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>

namespace platform {

namespace detail {

// The queue whose worker the calling thread is, and whether that thread is inside an
// operation that still counts as unfinished (its main or its completion block).
thread_local const OperationQueueCore* currentQueue = nullptr;
thread_local bool insideUnfinishedOperation = false;

// The queue's state, shared with its operations so that Operation::cancel() can take a queued
// operation out at once. The workers are plain threads made when work needs them (so that the
// thread sanitizer sees every hand-over); they live until the queue is destroyed. Each worker
// holds the state, so a queue destroyed by one of its own operations leaves its workers
// running on safely until they are done.
struct OperationQueueCore : std::enable_shared_from_this<OperationQueueCore> {
    using OperationPtr = std::shared_ptr<Operation>;

    mutable std::mutex mutex;  // guards what follows
    std::condition_variable allFinished;
    std::condition_variable workAvailable;
    std::vector<OperationPtr> operations;  // queued and running, oldest first
    // Queued operations, higher priority first, then oldest first.
    std::map<std::pair<int, std::uint64_t>, OperationPtr> queued;
    std::deque<OperationPtr> cancelledToComplete;  // taken out of `queued` by a cancel
    std::uint64_t nextSequence = 0;
    int maxConcurrent = OperationQueue::defaultMaxConcurrentOperationCount;
    int running = 0;     // operations taken off `queued` whose main has not returned
    int unfinished = 0;  // operations added whose completion block has not returned
    std::vector<std::thread> workers;
    int idleWorkers = 0;
    bool stopping = false;

    int widthLocked() const {
        if (maxConcurrent > 0) return maxConcurrent;
        return std::max(2, int(std::thread::hardware_concurrency()));
    }

    // Wakes or makes the workers that the waiting work needs. Beyond the width there is room
    // for completion blocks, which run after an operation has given its place to the next.
    void wakeWorkersLocked() {
        const int startable =
            std::min<int>(int(queued.size()), std::max(0, widthLocked() - running));
        const int needed = startable + int(cancelledToComplete.size());
        if (needed == 0 || stopping) return;
        if (idleWorkers > 0) workAvailable.notify_all();
        const int limit = 2 * widthLocked() + 1;
        for (int missing = needed - idleWorkers; missing > 0 && int(workers.size()) < limit;
             --missing)
            workers.emplace_back([self = shared_from_this()] { self->work(); });
    }

    void work() {
        currentQueue = this;
        std::unique_lock lock(mutex);
        for (;;) {
            if (!cancelledToComplete.empty()) {
                OperationPtr op = std::move(cancelledToComplete.front());
                cancelledToComplete.pop_front();
                lock.unlock();
                complete(op);
                op.reset();  // its captures may own this queue: never dropped under the lock
                lock.lock();
            } else if (running < widthLocked() && !queued.empty()) {
                OperationPtr op = std::move(queued.begin()->second);
                queued.erase(queued.begin());
                ++running;
                lock.unlock();
                insideUnfinishedOperation = true;
                runMain(*op);
                lock.lock();
                --running;
                removeFromOperationsLocked(op.get());
                wakeWorkersLocked();
                lock.unlock();
                complete(op);
                op.reset();
                lock.lock();
            } else if (stopping) {
                return;
            } else {
                ++idleWorkers;
                workAvailable.wait(lock);
                --idleWorkers;
            }
        }
    }

    static void runMain(Operation& op) {
        if (op.isCancelled()) return;
        op.executing_ = true;
        try {
            op.main();
        } catch (const std::exception& e) {
            // An escaping exception would end the process from a worker thread.
            std::fprintf(stderr, "OperationQueue: operation ended with exception: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "OperationQueue: operation ended with an exception\n");
        }
        op.executing_ = false;
    }

    // Marks `op` finished (it has left `operations`) and runs its completion block.
    void complete(const OperationPtr& op) {
        insideUnfinishedOperation = true;
        std::function<void()> block;
        {
            std::lock_guard lock(op->mutex_);
            op->finished_ = true;
            block = std::move(op->completion_);
            op->completion_ = nullptr;
            op->queue_.reset();
        }
        op->finishedChanged_.notify_all();
        if (block) {
            try {
                block();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "OperationQueue: completion block threw: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "OperationQueue: completion block threw\n");
            }
        }
        block = nullptr;  // drop its captures before the queue may count as finished
        std::lock_guard lock(mutex);
        --unfinished;
        insideUnfinishedOperation = false;
        allFinished.notify_all();
    }

    void removeFromOperationsLocked(const Operation* op) {
        auto it = std::find_if(operations.begin(), operations.end(),
                               [op](const OperationPtr& p) { return p.get() == op; });
        if (it != operations.end()) operations.erase(it);
    }

    void add(const OperationPtr& op) {
        {
            std::lock_guard lock(op->mutex_);
            if (op->enqueued_)
                throw std::invalid_argument("OperationQueue: operation was already added");
            op->enqueued_ = true;
            op->queue_ = weak_from_this();
        }
        std::lock_guard lock(mutex);
        ++unfinished;
        if (op->isCancelled()) {
            cancelledToComplete.push_back(op);
        } else {
            const int priority = int(op->queuePriority());
            queued.emplace(std::make_pair(-priority, nextSequence++), op);
            operations.push_back(op);
        }
        wakeWorkersLocked();
    }

    void cancelQueued(const Operation* op) {
        std::lock_guard lock(mutex);
        for (auto it = queued.begin(); it != queued.end(); ++it) {
            if (it->second.get() != op) continue;
            cancelledToComplete.push_back(std::move(it->second));
            queued.erase(it);
            removeFromOperationsLocked(op);
            wakeWorkersLocked();
            return;
        }
    }

    void cancelAll() {
        std::lock_guard lock(mutex);
        for (const OperationPtr& op : operations) op->cancelled_ = true;
        for (auto& entry : queued) {
            removeFromOperationsLocked(entry.second.get());
            cancelledToComplete.push_back(std::move(entry.second));
        }
        queued.clear();
        wakeWorkersLocked();
    }

    // Waits until every operation has finished; on one of this queue's own workers, every
    // operation but the caller's own.
    void waitAll() {
        const int own = currentQueue == this && insideUnfinishedOperation ? 1 : 0;
        std::unique_lock lock(mutex);
        allFinished.wait(lock, [this, own] { return unfinished == own; });
    }

    // Called once nothing is left to do. On one of this queue's own workers the workers are
    // let go instead of joined: that one is still inside the call, and each holds the state.
    void stop() {
        std::vector<std::thread> all;
        {
            std::lock_guard lock(mutex);
            stopping = true;
            all.swap(workers);
            workAvailable.notify_all();
        }
        const bool fromOwnWorker = currentQueue == this;
        for (std::thread& t : all) {
            if (fromOwnWorker)
                t.detach();
            else
                t.join();
        }
    }
};

}  // namespace detail

// Operation

Operation::Operation(Body body, std::string key) : body_(std::move(body)), key_(std::move(key)) {}

void Operation::main() {
    if (body_) body_(*this);
}

void Operation::cancel() {
    if (cancelled_.exchange(true)) return;
    std::shared_ptr<detail::OperationQueueCore> queue;
    {
        std::lock_guard lock(mutex_);
        queue = queue_.lock();
    }
    if (queue) queue->cancelQueued(this);
}

void Operation::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    finishedChanged_.wait(lock, [this] { return finished_.load(); });
}

std::string Operation::key() const {
    std::lock_guard lock(mutex_);
    return key_;
}

void Operation::setKey(std::string key) {
    std::lock_guard lock(mutex_);
    key_ = std::move(key);
}

void Operation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    if (!finished_) completion_ = std::move(block);
}

// OperationQueue

OperationQueue::OperationQueue(int maxConcurrentOperationCount)
    : core_(std::make_shared<detail::OperationQueueCore>()) {
    setMaxConcurrentOperationCount(maxConcurrentOperationCount);
}

OperationQueue::~OperationQueue() {
    core_->cancelAll();
    core_->waitAll();
    core_->stop();
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    if (count == 0 || count < defaultMaxConcurrentOperationCount)
        throw std::invalid_argument("OperationQueue: maximum concurrent operation count " +
                                    std::to_string(count));
    std::lock_guard lock(core_->mutex);
    core_->maxConcurrent = count;
    core_->wakeWorkersLocked();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    if (!operation) throw std::invalid_argument("OperationQueue: null operation");
    core_->add(operation);
}

std::shared_ptr<Operation> OperationQueue::addOperationWithBlock(std::function<void()> block) {
    auto op = std::make_shared<Operation>([block = std::move(block)](Operation&) { block(); });
    addOperation(op);
    return op;
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    std::lock_guard lock(core_->mutex);
    return core_->operations;
}

int OperationQueue::operationCount() const {
    std::lock_guard lock(core_->mutex);
    return int(core_->operations.size());
}

bool OperationQueue::hasOperationWithKey(const std::string& key) const {
    std::lock_guard lock(core_->mutex);
    return std::any_of(core_->operations.begin(), core_->operations.end(),
                       [&](const std::shared_ptr<Operation>& op) {
                           return !op->isCancelled() && op->key() == key;
                       });
}

void OperationQueue::cancelAllOperations() { core_->cancelAll(); }

void OperationQueue::waitUntilAllOperationsAreFinished() { core_->waitAll(); }

}  // namespace platform
