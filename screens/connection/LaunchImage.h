#pragma once
// Which launch image the connection screen shows, by device idiom and interface orientation
// (1 and 2 portrait, 3 and 4 landscape), and how it is read: a tablet reads the bundle's file
// and falls back to the named image of the same name; a phone takes the named image.
#include <QImage>
#include <QString>

#include "screens/BundleImages.h"

namespace screens {

struct LaunchDevice {
    bool isTablet = true;
    // A phone's screen height in points, portrait (568 for the taller phones).
    double screenHeight = 480;
};

struct LaunchImageSource {
    QString resourceFile;  // a tablet's file in the bundle's folder; empty on a phone
    QString imageName;     // the named bundle image (a tablet's fallback)
};

LaunchImageSource launchImageSource(const LaunchDevice& device, int orientation);

// Whether turning from one orientation to the other changes the image: only a turn between
// the portrait pair and the landscape pair does.
bool rotationChangesLaunchImage(int from, int to);

// The image of `source`: the file in `resourceDirectory` when it reads, else the named image.
QImage loadLaunchImage(const LaunchImageSource& source, const QString& resourceDirectory,
                       const ImageLookup& images);

}  // namespace screens
