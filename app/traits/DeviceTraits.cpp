/*
 * Settles the idiom from text settings and turns window sizes and scales into change signals. A
 * size is first reduced to an orientation, and neither it nor the scale emits unless it differs
 * from the stored value.
 */
#include "app/traits/DeviceTraits.h"

#include <cstdio>

namespace app {

std::optional<DeviceIdiom> parseDeviceIdiom(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("phone")) return DeviceIdiom::Phone;
    if (t == QLatin1String("tablet")) return DeviceIdiom::Tablet;
    return std::nullopt;
}

DeviceTraits::DeviceTraits(DeviceIdiom idiom, QObject* parent) : QObject(parent), idiom_(idiom) {}

std::optional<DeviceIdiom> DeviceTraits::idiomFor(const std::optional<QString>& commandLine,
                                                  const QString& environment) {
    // A bad command-line value ends here as nullopt; the environment isn't tried.
    if (commandLine) return parseDeviceIdiom(*commandLine);
    if (!environment.isEmpty()) {
        if (const std::optional<DeviceIdiom> idiom = parseDeviceIdiom(environment)) return idiom;
        std::fprintf(stderr, "nubiglobe: %s=%s is neither phone nor tablet; a tablet it is.\n",
                     kIdiomEnvironment, qPrintable(environment));
    }
    return DeviceIdiom::Tablet;
}

// 800 x 600 gives 3 and 600 x 800 gives 1; 700 x 700 returns `current`, so a square causes no
// rotation.
int DeviceTraits::orientationForSize(QSize size, int current) {
    if (size.width() > size.height()) return kInterfaceOrientationLandscape;
    if (size.height() > size.width()) return kInterfaceOrientationPortrait;
    return current;
}

void DeviceTraits::windowDidResize(QSize size) {
    const int to = orientationForSize(size, orientation_);
    if (to == orientation_) return;
    const int from = orientation_;
    // Directly connected slots still read the old orientation here, and the new one in the signal
    // below.
    emit willRotateToInterfaceOrientation(to);
    orientation_ = to;
    emit didRotateFromInterfaceOrientation(from);
}

void DeviceTraits::setScreenScale(float scale) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(scale > 0.0f) || scale == screenScale_) return;
    screenScale_ = scale;
    emit screenScaleChanged(scale);
}

}  // namespace app
