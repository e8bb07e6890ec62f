#pragma once
// Points of interest for the tests that draw them.
#include <cstdint>
#include <memory>

#include "engine/POI.h"

namespace poitest {

// A webcam-like pin: an opaque `w` x `h` image of (red, 40, 90) whose bottom centre sits on
// the location; it does not occlude others.
inline std::shared_ptr<POI> pin(uint64_t lid, float lon, float lat, uint8_t red, int w = 6,
                                int h = 8) {
    auto image = std::make_shared<RgbaImage>();
    image->width = w;
    image->height = h;
    for (int i = 0; i < w * h; ++i) image->pixels.insert(image->pixels.end(), {red, 40, 90, 255});
    auto poi = POI::initWithImage(image, lon, lat, lid);
    poi->occludesOthers = false;
    poi->autoPivot = false;
    poi->pivotX = float(w) / 2;
    poi->pivotY = float(h);
    return poi;
}

}  // namespace poitest
