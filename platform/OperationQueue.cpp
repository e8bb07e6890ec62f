#include "platform/OperationQueue.h"

#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>

namespace platform {

namespace detail {

// The queue's state, shared with its operations so that Operation::cancel() can take a queued
// operation out at once. Worker tasks hold a plain pointer: the queue's destructor waits for them.
struct OperationQueueCore : std::enable_shared_from_this<OperationQueueCore> {
    using OperationPtr = std::shared_ptr<Operation>;

    mutable std::mutex mutex;  // guards what follows
    std::condition_variable allFinished;
    std::vector<OperationPtr> operations;  // queued and running, oldest first
    // Queued operations, higher priority first, then oldest first.
    std::map<std::pair<int, std::uint64_t>, OperationPtr> queued;
    std::uint64_t nextSequence = 0;
    int maxConcurrent = OperationQueue::defaultMaxConcurrentOperationCount;
    int running = 0;     // operations taken off `queued` whose main has not returned
    int unfinished = 0;  // operations added whose completion block has not returned
    QThreadPool pool;

    int widthLocked() const {
        if (maxConcurrent > 0) return maxConcurrent;
        return std::max(2, int(std::thread::hardware_concurrency()));
    }

    void setMaxConcurrentLocked(int count) {
        maxConcurrent = count;
        // Room beyond the width for completion blocks, which run after an operation has given
        // its place to the next one.
        pool.setMaxThreadCount(2 * widthLocked() + 1);
    }

    void removeFromOperationsLocked(const Operation* op) {
        auto it = std::find_if(operations.begin(), operations.end(),
                               [op](const OperationPtr& p) { return p.get() == op; });
        if (it != operations.end()) operations.erase(it);
    }

    void startQueuedLocked() {
        while (running < widthLocked() && !queued.empty()) {
            OperationPtr op = std::move(queued.begin()->second);
            queued.erase(queued.begin());
            ++running;
            pool.start([this, op = std::move(op)] { run(op); });
        }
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
            pool.start([this, op] { complete(op); });
            return;
        }
        const int priority = int(op->queuePriority());
        queued.emplace(std::make_pair(-priority, nextSequence++), op);
        operations.push_back(op);
        startQueuedLocked();
    }

    void run(const OperationPtr& op) {
        if (!op->isCancelled()) {
            op->executing_ = true;
            try {
                op->main();
            } catch (const std::exception& e) {
                // An escaping exception would end the process from a worker thread.
                std::fprintf(stderr, "OperationQueue: operation ended with exception: %s\n",
                             e.what());
            } catch (...) {
                std::fprintf(stderr, "OperationQueue: operation ended with an exception\n");
            }
            op->executing_ = false;
        }
        {
            std::lock_guard lock(mutex);
            --running;
            removeFromOperationsLocked(op.get());
            startQueuedLocked();
        }
        complete(op);
    }

    // Marks `op` finished (it has left `operations`) and runs its completion block.
    void complete(const OperationPtr& op) {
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
        allFinished.notify_all();
    }

    void cancelQueued(const Operation* op) {
        std::lock_guard lock(mutex);
        for (auto it = queued.begin(); it != queued.end(); ++it) {
            if (it->second.get() != op) continue;
            OperationPtr taken = std::move(it->second);
            queued.erase(it);
            removeFromOperationsLocked(op);
            pool.start([this, taken = std::move(taken)] { complete(taken); });
            return;
        }
    }

    void cancelAll() {
        std::lock_guard lock(mutex);
        for (const OperationPtr& op : operations) op->cancelled_ = true;
        if (queued.empty()) return;
        std::vector<OperationPtr> taken;
        taken.reserve(queued.size());
        for (auto& entry : queued) {
            removeFromOperationsLocked(entry.second.get());
            taken.push_back(std::move(entry.second));
        }
        queued.clear();
        pool.start([this, taken = std::move(taken)] {
            for (const OperationPtr& op : taken) complete(op);
        });
    }

    void waitAll() {
        std::unique_lock lock(mutex);
        allFinished.wait(lock, [this] { return unfinished == 0; });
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
    core_->pool.waitForDone();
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
    core_->setMaxConcurrentLocked(count);
    core_->startQueuedLocked();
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
