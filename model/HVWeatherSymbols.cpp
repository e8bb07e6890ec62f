/*
 * Finds weather symbols by name, fits them to a requested size and caches the results in memory
 * and as PNG files. A sized request tries memory, then the folder, and only then loads and scales
 * the original, storing the result in both. The unsized lookup bypasses the cache and reads from
 * the chosen symbol bundle, falling back to the app's own images.
 */
#include "model/HVWeatherSymbols.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <filesystem>

#include "platform/Paths.h"
#include "platform/UserDefaults.h"

namespace model {

namespace {

// A key names a file in the cache folder only when it is a plain file name.
bool isFileName(const QString& key) {
    // The key becomes the last part of a path, so a slash would point into another folder and a
    // leading dot would allow "..".
    return !key.isEmpty() && !key.contains(u'/') && !key.startsWith(u'.');
}

// The app's own image of that name (".png" added when the name has no extension).
QImage namedImage(const QString& name) {
    QString file = name;
    if (QFileInfo(name).suffix().isEmpty()) file += QStringLiteral(".png");
    const std::string path =
        platform::paths::join(platform::paths::resourcesDirectory(), file.toStdString());
    return QImage(QString::fromStdString(path));
}

}  // namespace

std::optional<QImage> SymbolMemoryCache::objectForKey(const QString& key) const {
    std::lock_guard lock(mutex_);
    // The copy is made under the lock because the cache owns the stored image and may delete it on
    // a later insert. QImage shares its pixels, so copying is cheap.
    if (const QImage* image = cache_.object(key)) return *image;
    return std::nullopt;
}

void SymbolMemoryCache::setObject(const QImage& image, const QString& key) {
    std::lock_guard lock(mutex_);
    // The cache takes ownership of the new image. Cost is counted in KB with a minimum of 1, so
    // tiny images still use up the limit: 64 x 64 pixels of 4 bytes cost 16.
    cache_.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

void SymbolMemoryCache::removeAllObjects() {
    std::lock_guard lock(mutex_);
    cache_.clear();
}

qsizetype SymbolMemoryCache::count() const {
    std::lock_guard lock(mutex_);
    return cache_.count();
}

std::optional<std::string> HVWeatherSymbols::symbolBundle() {
    static std::mutex mutex;
    static std::optional<std::string> found;
    std::lock_guard lock(mutex);
    // Only a bundle that was found is remembered; while there is none, each call looks again.
    // After a hit, a changed "symbolSet" has no effect for the rest of the process.
    if (found) return found;
    const qint64 set = platform::UserDefaults::standardUserDefaults().integerForKey("symbolSet");
    const std::string path = platform::paths::join(platform::paths::resourcesDirectory(),
                                                   "symbols_" + std::to_string(set) + ".bundle");
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) found = path;
    return found;
}

QImage HVWeatherSymbols::imageForSymbolName(const QString& name) {
    if (const auto set = symbolBundle()) {
        const QImage image(QString::fromStdString(*set) + u'/' + name + QStringLiteral(".png"));
        if (!image.isNull()) return image;
        return namedImage(name);
    }
    return namedImage(QStringLiteral("symbols_0/") + name);
}

QImage HVWeatherSymbols::imageForSymbolName(const QString& name, const QSizeF& size) {
    const double scale = mainScreenScale();
    // Size and scale are part of the key, so each combination has its own entry: "sun" at 40 x 30
    // and scale 2 becomes "sun+40.00+30.00+2.00.png".
    const QString key = QString::asprintf("%s+%04.2f+%04.2f+%2.2f.png", qPrintable(name),
                                          size.width(), size.height(), scale);
    QImage cached = imageFromCacheForKey(key);
    if (!cached.isNull()) return cached;
    const QImage image = imageForSymbolName(name);
    if (image.isNull()) return QImage();
    // Fractions of a pixel are cut off: 33.3 points at scale 1.5 give 49 pixels. A size that ends
    // at 0 or below gives a null image and nothing is cached.
    const QSize pixels(int(size.width() * scale), int(size.height() * scale));
    if (pixels.width() <= 0 || pixels.height() <= 0) return QImage();
    QImage fitted(pixels, QImage::Format_ARGB32_Premultiplied);
    fitted.fill(Qt::transparent);
    {
        // The symbol keeps its proportions and is centred on a transparent ground: a 100 x 50
        // image in 80 x 80 pixels becomes 80 x 40, drawn 20 pixels down. The block ends the
        // painter before the image is cached and returned.
        const QImage scaled = image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&fitted);
        painter.drawImage((pixels.width() - scaled.width()) / 2,
                          (pixels.height() - scaled.height()) / 2, scaled);
    }
    addObjectToCache(fitted, key);
    return fitted;
}

QImage HVWeatherSymbols::imageFromCacheForKey(const QString& key) {
    if (auto image = symbolCache().objectForKey(key)) return *image;
    if (!isFileName(key)) return QImage();
    const QString path = QString::fromStdString(documentsDir()) + u'/' + key;
    QImage image;
    // An unreadable file counts as a miss too, so the sized lookup draws the symbol again and
    // saves over it.
    if (!QFileInfo::exists(path) || !image.load(path, "PNG")) return QImage();  // a miss
    symbolCache().setObject(image, key);
    return image;
}

void HVWeatherSymbols::addObjectToCache(const QImage& image, const QString& key) {
    if (image.isNull()) return;
    // Memory comes first, so an image whose key is no file name, or whose file cannot be written,
    // is still cached for this run.
    symbolCache().setObject(image, key);
    if (!isFileName(key)) return;
    // The folder may have been cleared since the path was made; write errors are ignored.
    const QString folder = QString::fromStdString(documentsDir());
    QDir().mkpath(folder);
    image.save(folder + u'/' + key, "PNG");
}

void HVWeatherSymbols::clearCache() {
    symbolCache().removeAllObjects();
    std::error_code ec;
    // The folder itself goes as well; addObjectToCache makes it again, since documentsDir creates
    // it only on its first call.
    std::filesystem::remove_all(documentsDir(), ec);
}

SymbolMemoryCache& HVWeatherSymbols::symbolCache() {
    static SymbolMemoryCache cache(32 * 1024);  // 32 MB of pixels
    return cache;
}

const std::string& HVWeatherSymbols::documentsDir() {
    static const std::string path = [] {
        const std::string dir =
            platform::paths::join(platform::paths::documentsDirectory(), "symbolCache");
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        return dir;
    }();
    return path;
}

double HVWeatherSymbols::mainScreenScale() {
    // Without a GUI application there is no screen to ask, so the scale is 1, as it is when no
    // screen is connected.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 1;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1;
}

}  // namespace model
