#pragma once
// What the mini picker needs of the globe screen, handed to it as a narrow interface: turning
// view points into places and back, the values of the engine at a place, and which main
// layers are on. The globe screen implements it over its engine (the mirrored partner's
// engine for the values while mirroring); tests hand in a fake.
//
// Points are those of the globe view, y downwards; places are degrees.
#include <limits>

#include "app/gestures/GestureEvents.h"
#include "engine/HVEarthController.h"
#include "screens/pointpanel/PickerReadout.h"

namespace screens {

// A place's spot in the globe view.
struct GlobeViewPoint {
    bool onScreen = false;  // within the view's frame
    app::ViewPoint point;   // in points
    float z = 0.0f;         // depth: above 0 on the visible side of the globe
};

class PickerGlobe {
public:
    // The coordinate a place off the globe has in both components.
    static constexpr float kOffGlobe = std::numeric_limits<float>::max();
    static bool isOffGlobe(app::GeoPoint place) {
        return place.longitude == kOffGlobe || place.latitude == kOffGlobe;
    }

    virtual ~PickerGlobe() = default;
    // The place under a view point; kOffGlobe in both coordinates off the globe.
    virtual app::GeoPoint geoCoordinateForViewLocation(app::ViewPoint location) const = 0;
    // Where a place lies in the view.
    virtual GlobeViewPoint isGeoCoordinateOnScreen(app::GeoPoint place) const = 0;
    // The engine's values at a place for the bits of `dataType`.
    virtual HVPointData dataAtCoord(float longitude, float latitude, int dataType) = 0;
    // The main layers that are on now.
    virtual MainLayers mainLayers() const = 0;
};

}  // namespace screens
