#pragma once
// The mini picker's globe over the globe screen: its camera turns view points into places and
// back, its switches say which main layers are on, and the engine (the mirrored partner's
// while mirroring) gives the values.
#include "screens/minipicker/PickerGlobe.h"

namespace app {
class MapViewController;
}

namespace screens {

class MapPickerGlobe : public PickerGlobe {
public:
    explicit MapPickerGlobe(app::MapViewController& screen) : screen_(screen) {}

    app::GeoPoint geoCoordinateForViewLocation(app::ViewPoint location) const override;
    GlobeViewPoint isGeoCoordinateOnScreen(app::GeoPoint place) const override;
    HVPointData dataAtCoord(float longitude, float latitude, int dataType) override;
    MainLayers mainLayers() const override;

private:
    app::MapViewController& screen_;
};

}  // namespace screens
