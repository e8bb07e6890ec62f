#pragma once
// The shared memory cache of map pictures by key. Entries may be dropped to stay within its
// budget (the most recently used stay), and all of them go when the app enters the background.
#include <QCache>
#include <QImage>
#include <QString>
#include <mutex>

#include "platform/NotificationCenter.h"

namespace model {

// Posted by the app shell when the app goes to the background.
inline constexpr char kApplicationDidEnterBackgroundNotification[] =
    "UIApplicationDidEnterBackgroundNotification";

class ImageCache {
public:
    // Kilobytes of pixels the cache keeps at most.
    static constexpr qsizetype kBudgetKilobytes = 64 * 1024;

    // The one instance, made on first use.
    static ImageCache& sharedManager();

    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // A null image when the key is not cached.
    QImage imageForKey(const QString& key);
    void setImage(const QImage& image, const QString& key);
    void clearCache();
    qsizetype count();

private:
    ImageCache();

    std::mutex mutex_;
    QCache<QString, QImage> cacheDict_;
    platform::ObserverToken backgroundObserver_;
};

}  // namespace model
