#pragma once
// Rules of the things that follow a point on the turning globe (the location marker, the mini
// picker, the point weather panel) and of flying the camera to a place.
#include <algorithm>
#include <cmath>

#include "app/scenes/ViewRect.h"

namespace app {

// The opacity of a mark at depth `z` (above 0 on the visible side of the globe): it fades out
// over the last tenth before the rim, 0 behind it.
inline float depthAlpha(float z) {
    if (!(z > 0.0f)) return 0.0f;  // also no number
    return std::min(1.0f, 10.0f * z);
}

// Where the camera flies to show a place: a view of `current`'s size centred on it.
ViewRect viewRectCenteredOn(const ViewRect& current, float longitude, float latitude);

// Where the camera flies when the current location changes: from a wide view (zoom scale
// below 2) it also zooms in, the size times scale x 0.5 (half at scale 1); closer views keep
// their size.
ViewRect currentLocationViewRect(const ViewRect& current, float currentScale, float longitude,
                                 float latitude);

}  // namespace app
