#pragma once
// What the second screen shows: a window of its own with a globe screen of its own (its own
// engine and GL context). MirrorWindow is the real one; tests give one over a fake engine.
#include "app/mirroring/ScreenProvider.h"

namespace app {

class MapViewController;

class MirrorDisplay {
public:
    virtual ~MirrorDisplay() = default;
    // The globe screen that draws there; it lives as long as the display.
    virtual MapViewController& mapViewController() = 0;
    // Shows the window over the whole of `screen` (again on another one, keeping its globe).
    virtual void showOn(const ExternalScreen& screen) = 0;
    // Stops its globe's engine, which frees its GL objects in the display's own context.
    virtual void shutdown() = 0;
};

}  // namespace app
