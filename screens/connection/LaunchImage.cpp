/*
 * Chooses an image by device and orientation, then loads it, trying a file before the named image.
 */
#include "screens/connection/LaunchImage.h"

#include <QDir>

namespace screens {
namespace {

// Any number other than 3 or 4 counts as portrait.
bool isLandscape(int orientation) { return orientation == 3 || orientation == 4; }

}  // namespace

LaunchImageSource launchImageSource(const LaunchDevice& device, int orientation) {
    const bool landscape = isLandscape(orientation);
    if (device.isTablet) {
        const QString file =
            QStringLiteral("Default-%1~ipad.png")
                .arg(landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait"));
        // Orientation 3 gives Default-Landscape~ipad.png, both as the file and as the name to fall
        // back on.
        return {file, file};
    }
    // Only exactly 568 selects the taller images; any other height takes the last pair.
    if (device.screenHeight == 568)
        return {{},
                landscape ? QStringLiteral("Default-Landscape-iphone5")
                          : QStringLiteral("Default-568h")};
    return {{},
            landscape ? QStringLiteral("Default-Landscape-iphone4") : QStringLiteral("Default")};
}

bool rotationChangesLaunchImage(int from, int to) { return isLandscape(from) != isLandscape(to); }

QImage loadLaunchImage(const LaunchImageSource& source, const QString& resourceDirectory,
                       const ImageLookup& images) {
    if (!source.resourceFile.isEmpty()) {
        QImage file(QDir(resourceDirectory).filePath(source.resourceFile));
        if (!file.isNull()) return file;
    }
    // May be a null image, so callers must handle that.
    return images ? images(source.imageName) : QImage();
}

}  // namespace screens
