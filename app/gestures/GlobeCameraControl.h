#pragma once
// What the globe's gestures need of its camera: the zoom scale and pan offset they write
// directly, the fling velocity, the transition flag, the view rectangle and the transitions
// they start, and the conversion of a view point to a place on the globe.
#include "app/gestures/GestureEvents.h"
#include "app/scenes/ViewRect.h"

namespace app {

class GlobeCameraControl {
public:
    virtual ~GlobeCameraControl() = default;

    virtual float currentScale() const = 0;
    virtual void setCurrentScale(float scale) = 0;
    // In the engine's offset units.
    virtual ViewPoint currentOffset() const = 0;
    virtual void setCurrentOffset(ViewPoint offset) = 0;
    // Points per second.
    virtual ViewPoint panVelocity() const = 0;
    virtual void setPanVelocity(ViewPoint velocity) = 0;
    virtual float minScale() const = 0;
    virtual float maxScale() const = 0;
    // How much faster a horizontal pan moves towards the poles of the 3-D globe.
    virtual float scrollFactor3D() const = 0;
    virtual bool isViewRectAnimated() const = 0;
    virtual void setIsViewRectAnimated(bool animated) = 0;
    // The view's bounds in points.
    virtual ViewSize viewBounds() const = 0;

    // The view rectangle of the last frame.
    virtual ViewRect viewRectGeoCoords() const = 0;
    virtual void startAnimationToViewRect(const ViewRect& target) = 0;
    // Longitude and latitude in degrees under a view point; the longitude is the largest
    // finite float when the point misses the globe.
    virtual GeoPoint geoCoordinateForViewLocation(ViewPoint location) const = 0;
};

}  // namespace app
