#include "app/globe/GlobePointRules.h"

namespace app {

ViewRect viewRectCenteredOn(const ViewRect& current, float longitude, float latitude) {
    // The height runs south (negative), so the north-west corner lies above the centre.
    return {longitude - current.width / 2.0f, latitude - current.height / 2.0f, current.width,
            current.height};
}

ViewRect currentLocationViewRect(const ViewRect& current, float currentScale, float longitude,
                                 float latitude) {
    ViewRect size = current;
    if (currentScale < 2.0f) {
        size.width *= currentScale * 0.5f;
        size.height *= currentScale * 0.5f;
    }
    return viewRectCenteredOn(size, longitude, latitude);
}

}  // namespace app
