/*
 * Loads a named image from a folder, trying the double-resolution and the plain file in the order
 * the scale asks for, behind a cache keyed by name.
 */
#include "screens/BundleImages.h"

#include <QDir>
#include <QGuiApplication>
#include <QHash>

#include "platform/Paths.h"

namespace screens {

QImage bundleImageNamed(const QString& bundleDirectory, const QString& name, qreal scale) {
    QString base = name;
    // "icon.PNG" and "icon" both give "icon"; a name that is only ".png" gives no image.
    if (base.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) base.chop(4);
    if (base.isEmpty()) return {};
    const QDir dir(bundleDirectory);
    const QString retina = dir.filePath(base + QLatin1String("@2x.png"));
    const QString plain = dir.filePath(base + QLatin1String(".png"));
    const QString order[2] = {scale >= 2 ? retina : plain, scale >= 2 ? plain : retina};
    for (const QString& path : order) {
        QImage image(path);
        if (image.isNull()) continue;
        if (path == retina) image.setDevicePixelRatio(2);
        return image;
    }
    return {};
}

ImageLookup bundleImages() {
    return [](const QString& name) {
        // One cache serves all the lookups bundleImages() hands out, and it is not locked.
        static QHash<QString, QImage> cache;
        const auto found = cache.constFind(name);
        if (found != cache.constEnd()) return *found;
        const qreal scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
        QImage image = bundleImageNamed(
            QString::fromStdString(platform::paths::resourcesDirectory()), name, scale);
        // A null image is stored too, so a missing name is not searched for on disk again.
        cache.insert(name, image);
        return image;
    };
}

}  // namespace screens
