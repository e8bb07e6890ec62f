/*
 * Delivers named notifications to registered observers, at once through NotificationCenter or
 * later and merged through NotificationQueue. A registry, shared by the center and its queues and
 * only weakly held by tokens, lists the observers. Posting copies the matching entries under the
 * registry's lock, then calls them on the posting thread with no lock held. Each entry counts its
 * running calls, so removal can wait until no other thread is inside the callback. A queue
 * collects notifications and posts them in one batch from a block given to dispatchMain.
 */
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Dispatch.h"

namespace platform {

namespace detail {

// name, object and callback are set before the entry joins the registry and are not changed
// afterwards, so they are read without the mutex.
struct NotificationObserverEntry {
    std::string name;
    const void* object = nullptr;
    NotificationCenter::Callback callback;

    std::mutex mutex;  // guards what follows
    std::condition_variable idle;
    bool removed = false;
    int calls = 0;  // calls of `callback` in progress, on all threads
};

namespace {
// The observers whose callback this thread is inside, so that an observer removing itself (or
// one that called it) does not wait for its own call to return.
thread_local std::vector<const NotificationObserverEntry*> callsOnThisThread;

void deliver(NotificationObserverEntry& entry, const Notification& notification) {
    {
        std::lock_guard lock(entry.mutex);
        // Checking `removed` and raising `calls` under one lock leaves no gap: either the removal
        // sees this call and waits, or this call sees the removal and skips.
        if (entry.removed) return;
        ++entry.calls;
    }
    callsOnThisThread.push_back(&entry);
    // A destructor does the cleanup so that the count also drops when the callback throws;
    // otherwise a later removal would wait forever.
    struct Leave {
        NotificationObserverEntry& entry;
        ~Leave() {
            callsOnThisThread.pop_back();
            std::lock_guard lock(entry.mutex);
            --entry.calls;
            entry.idle.notify_all();
        }
    } leave{entry};
    entry.callback(notification);
}
}  // namespace

struct NotificationRegistry {
    std::mutex mutex;                                                   // guards `observers`
    std::vector<std::shared_ptr<NotificationObserverEntry>> observers;  // oldest first

    void add(std::shared_ptr<NotificationObserverEntry> entry) {
        std::lock_guard lock(mutex);
        observers.push_back(std::move(entry));
    }

    // Once this returns, no other thread is in the callback and none will enter it, so what the
    // callback uses may be destroyed. The caller must not hold a lock that a running callback
    // needs.
    void remove(NotificationObserverEntry& entry) {
        {
            // Released before the wait below, so callbacks still running can post, add or remove
            // meanwhile.
            std::lock_guard lock(mutex);
            auto it = std::find_if(observers.begin(), observers.end(),
                                   [&](const auto& e) { return e.get() == &entry; });
            if (it != observers.end()) observers.erase(it);
        }
        // Calls can nest, so the entry may occur several times. With one call here and one on
        // another thread, own is 1 and calls is 2, and the wait ends when the other returns.
        const int own = int(std::count(callsOnThisThread.begin(), callsOnThisThread.end(), &entry));
        std::unique_lock lock(entry.mutex);
        entry.removed = true;
        entry.idle.wait(lock, [&] { return entry.calls == own; });
    }

    // An empty name or a null object matches everything; objects are compared by address only. An
    // observer added during delivery misses this notification, and one removed before its turn is
    // skipped by deliver().
    void post(const Notification& notification) {
        // Deliver from a snapshot: callbacks may add and remove observers meanwhile.
        std::vector<std::shared_ptr<NotificationObserverEntry>> targets;
        {
            std::lock_guard lock(mutex);
            for (const auto& e : observers) {
                if ((e->name.empty() || e->name == notification.name) &&
                    (!e->object || e->object == notification.object))
                    targets.push_back(e);
            }
        }
        for (const auto& e : targets) deliver(*e, notification);
    }
};

}  // namespace detail

// ObserverToken

ObserverToken::ObserverToken(std::weak_ptr<detail::NotificationRegistry> registry,
                             std::shared_ptr<detail::NotificationObserverEntry> entry)
    : registry_(std::move(registry)), entry_(std::move(entry)) {}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        // Ends the registration held so far; overwriting the pointers alone would leave the old
        // observer listed with no token to remove it.
        reset();
        registry_ = std::move(other.registry_);
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void ObserverToken::reset() {
    if (!entry_) return;
    // A token may outlive the center: once the registry is gone there is nothing to remove from.
    // Clearing both pointers makes a second reset do nothing.
    if (auto registry = registry_.lock()) registry->remove(*entry_);
    entry_.reset();
    registry_.reset();
}

// NotificationCenter

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: worker threads may still post while the program exits.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter()
    : registry_(std::make_shared<detail::NotificationRegistry>()) {}

NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserver(std::string name, const void* object,
                                              Callback callback) {
    auto entry = std::make_shared<detail::NotificationObserverEntry>();
    entry->name = std::move(name);
    entry->object = object;
    entry->callback = std::move(callback);
    // From here other threads can call the callback, even before the token is returned.
    registry_->add(entry);
    return ObserverToken(registry_, std::move(entry));
}

void NotificationCenter::postNotification(const Notification& notification) {
    // Held here so that an observer may destroy the center during the delivery.
    std::shared_ptr<detail::NotificationRegistry> registry = registry_;
    registry->post(notification);
}

void NotificationCenter::postNotificationName(std::string name, const void* object,
                                              QVariantMap userInfo) {
    postNotification(Notification{std::move(name), object, std::move(userInfo)});
}

// NotificationQueue

struct NotificationQueue::State {
    std::shared_ptr<detail::NotificationRegistry> registry;
    std::mutex mutex;  // guards what follows
    std::vector<Notification> waiting;
    bool flushScheduled = false;

    // The batch is taken and the flag cleared under one lock, then posted without it. A callback
    // can therefore enqueue again, which schedules a new flush instead of joining this batch.
    void flush() {
        std::vector<Notification> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(waiting);
            flushScheduled = false;
        }
        for (const Notification& n : batch) registry->post(n);
    }
};

NotificationQueue& NotificationQueue::defaultQueue() {
    static NotificationQueue* queue = new NotificationQueue(NotificationCenter::defaultCenter());
    return *queue;
}

NotificationQueue::NotificationQueue(NotificationCenter& center)
    : state_(std::make_shared<State>()) {
    // Sharing the registry, not the center, lets the queue still deliver after the center is
    // destroyed.
    state_->registry = center.registry_;
}

NotificationQueue::~NotificationQueue() = default;

void NotificationQueue::enqueueNotification(Notification notification) {
    if (!QCoreApplication::instance()) {
        // No main loop would ever deliver it.
        state_->registry->post(notification);
        return;
    }
    bool schedule = false;
    {
        std::lock_guard lock(state_->mutex);
        // Only names are compared, and the waiting notification stays: of three with the same name
        // before a flush, the first is delivered with its own object and user info.
        const bool coalesced =
            std::any_of(state_->waiting.begin(), state_->waiting.end(),
                        [&](const Notification& n) { return n.name == notification.name; });
        if (coalesced) return;
        state_->waiting.push_back(std::move(notification));
        // exchange returns the old flag, so only the first notification since the last flush
        // schedules one.
        schedule = !std::exchange(state_->flushScheduled, true);
    }
    if (schedule) {
        // The weak pointer lets the queue be destroyed before the block runs; what still waits is
        // then dropped.
        dispatchMain([weak = std::weak_ptr<State>(state_)] {
            if (auto state = weak.lock()) state->flush();
        });
    }
}

}  // namespace platform
