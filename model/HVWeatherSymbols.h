#pragma once
// The weather-symbol image set and the symbol caches. The set is the folder
// "symbols_<n>.bundle" of the app's resources, n the setting "symbolSet" (0 when absent).
// Finished images are kept in a memory cache that drops entries when it grows too large,
// backed by one PNG file per key in Documents/"symbolCache"; both caches serve the named
// images here and the composed symbols of HVCompoundSymbol.
//
// Meant for the main thread; the caches lock all the same, so a stray call from elsewhere
// cannot corrupt them.
#include <QCache>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <mutex>
#include <optional>
#include <string>

namespace model {

// The evictable key-to-image memory cache.
class SymbolMemoryCache {
public:
    explicit SymbolMemoryCache(qsizetype maxKilobytes) : cache_(maxKilobytes) {}
    std::optional<QImage> objectForKey(const QString& key) const;
    void setObject(const QImage& image, const QString& key);
    void removeAllObjects();
    qsizetype count() const;

private:
    mutable std::mutex mutex_;
    QCache<QString, QImage> cache_;  // cost in kilobytes
};

class HVWeatherSymbols {
public:
    // The selected image set's folder; nothing while there is none (every call looks again
    // until one is found, then it stays).
    static std::optional<std::string> symbolBundle();
    // The image "<set>/<name>.png", else the app's own image of that name; without a set the
    // app's image "symbols_0/<name>". A null image when there is none.
    static QImage imageForSymbolName(const QString& name);
    // The named image fitted into `size` points at the main screen's scale, centred on a
    // transparent canvas of that size; from and into the caches.
    static QImage imageForSymbolName(const QString& name, const QSizeF& size);

    // Memory cache, else the file Documents/"symbolCache"/key (then also kept in memory).
    static QImage imageFromCacheForKey(const QString& key);
    // Into the memory cache and, as PNG, into the file Documents/"symbolCache"/key.
    static void addObjectToCache(const QImage& image, const QString& key);
    // Empties the memory cache and deletes the cache folder.
    static void clearCache();
    static SymbolMemoryCache& symbolCache();
    // Documents/"symbolCache", created on first use; the path is kept for the process.
    static const std::string& documentsDir();

    // Pixels per point of the main screen (1 without a screen).
    static double mainScreenScale();
};

}  // namespace model
