#pragma once
// Notifications: named broadcasts with a sender and a user-info dictionary, delivered to the
// observers registered for the name. The notification queue posts "as soon as possible" on the
// main thread, several of one name coalesced into one.
#include <QVariantMap>
#include <functional>
#include <memory>
#include <string>

namespace platform {

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender; observers may filter on it
    QVariantMap userInfo;
};

namespace detail {
struct NotificationRegistry;
struct NotificationObserverEntry;
}  // namespace detail

// Keeps an observer registered while it lives. Once reset() or the destructor returns, the
// callback is never called again and no call of it is running on another thread.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(std::weak_ptr<detail::NotificationRegistry> registry,
                  std::shared_ptr<detail::NotificationObserverEntry> entry);
    ~ObserverToken() { reset(); }
    ObserverToken(ObserverToken&& other) noexcept = default;
    ObserverToken& operator=(ObserverToken&& other) noexcept;

    void reset();
    bool isActive() const { return entry_ != nullptr; }

private:
    std::weak_ptr<detail::NotificationRegistry> registry_;
    std::shared_ptr<detail::NotificationObserverEntry> entry_;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Observes notifications called `name` (an empty name: all of them) whose object is `object`
    // (null: any object). Observers are called in the order they were added.
    [[nodiscard]] ObserverToken addObserver(std::string name, const void* object,
                                            Callback callback);

    // Delivers at once, on the calling thread. Observers added during the delivery get the next
    // notification; observers removed during it are not called any more.
    void postNotification(const Notification& notification);
    void postNotificationName(std::string name, const void* object = nullptr,
                              QVariantMap userInfo = {});

private:
    friend class NotificationQueue;
    std::shared_ptr<detail::NotificationRegistry> registry_;
};

// Posts notifications from the main queue, soon after the enqueueing code returns to the event
// loop. Needs a Qt application object; without one it posts at once.
class NotificationQueue {
public:
    // The queue of the default center.
    static NotificationQueue& defaultQueue();

    explicit NotificationQueue(NotificationCenter& center);
    ~NotificationQueue();
    NotificationQueue(const NotificationQueue&) = delete;
    NotificationQueue& operator=(const NotificationQueue&) = delete;

    // Posts as soon as possible, coalesced on the name: while a notification of this name waits,
    // later ones of the same name are dropped. Callable from any thread.
    void enqueueNotification(Notification notification);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform
