#pragma once
// A point of interest: a small image (or, in principle, a text label) pinned to a geographic
// point and drawn as a screen-aligned sprite over the globe. The globe screen makes them for
// webcams; `lid` is then the webcam's full 64-bit id.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/RgbaImage.h"

class POI {
public:
    // A named point; no image. Occludes others, visible, pivot chosen automatically.
    static std::shared_ptr<POI> initWithName(std::string name, float geoX, float geoY,
                                             uint64_t lid);
    // A point shown by an image; no name. Occludes others, visible, pivot chosen automatically.
    static std::shared_ptr<POI> initWithImage(std::shared_ptr<const RgbaImage> image, float geoX,
                                              float geoY, uint64_t lid);

    bool occludesOthers = true;
    bool isVisible = true;
    bool autoPivot = true;
    std::optional<std::string> name;
    // Null or empty: the point has no image.
    std::shared_ptr<const RgbaImage> image;
    float longitude = 0.0f, latitude = 0.0f;  // degrees
    // The pixel of the image that sits on the location, from its top-left corner (used when
    // autoPivot is off).
    float pivotX = 0.0f, pivotY = 0.0f;

    uint64_t lid() const { return lid_.load(); }
    void setLid(uint64_t lid) { lid_.store(lid); }

    bool hasImage() const { return image && !image->isEmpty(); }
    bool hasName() const { return name.has_value(); }

private:
    std::atomic<uint64_t> lid_{0};
};
