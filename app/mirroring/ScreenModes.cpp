/*
 * Picks one size in a single pass over the list.
 */
#include "app/mirroring/ScreenModes.h"

namespace app {

QSize chooseScreenMode(const QList<QSize>& availableModes) {
    QSize chosen;
    // Order matters: 1024x1280 followed by 1920x1080 gives 1920x1080, because it is wider.
    for (const QSize& mode : availableModes)
        if (!chosen.isValid() || mode.height() > chosen.height() || mode.width() > chosen.width())
            chosen = mode;
    return chosen;
}

}  // namespace app
