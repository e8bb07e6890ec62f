#include "model/ImageCache.h"

namespace model {

ImageCache& ImageCache::sharedManager() {
    static ImageCache* instance = new ImageCache();  // lives until the process ends
    return *instance;
}

ImageCache::ImageCache() : cacheDict_(kBudgetKilobytes) {
    backgroundObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kApplicationDidEnterBackgroundNotification, nullptr,
        [this](const platform::Notification&) { clearCache(); });
}

QImage ImageCache::imageForKey(const QString& key) {
    std::lock_guard lock(mutex_);
    const QImage* image = cacheDict_.object(key);
    return image ? *image : QImage();
}

void ImageCache::setImage(const QImage& image, const QString& key) {
    std::lock_guard lock(mutex_);
    if (image.isNull()) {
        cacheDict_.remove(key);
        return;
    }
    // The cost is the image's size in kilobytes; one larger than the budget is not kept.
    cacheDict_.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
}

void ImageCache::clearCache() {
    std::lock_guard lock(mutex_);
    cacheDict_.clear();
}

qsizetype ImageCache::count() {
    std::lock_guard lock(mutex_);
    return cacheDict_.count();
}

}  // namespace model
