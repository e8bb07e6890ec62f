/*
 * Answers the picker's questions by forwarding them to the globe screen, holding no state besides
 * the reference to it. The screen must therefore outlive this object.
 */
#include "screens/minipicker/MapPickerGlobe.h"

#include "app/globe/MapViewController.h"

namespace screens {

app::GeoPoint MapPickerGlobe::geoCoordinateForViewLocation(app::ViewPoint location) const {
    return screen_.geoCoordinateForViewLocation(location);
}

// The screen fills in point and z through the pointers, while its return value becomes the
// visibility flag.
GlobeViewPoint MapPickerGlobe::isGeoCoordinateOnScreen(app::GeoPoint place) const {
    GlobeViewPoint spot;
    spot.onScreen = screen_.isGeoCoordinateOnScreen(place, &spot.point, &spot.z);
    return spot;
}

HVPointData MapPickerGlobe::dataAtCoord(float longitude, float latitude, int dataType) {
    // The mirrored partner's engine comes first; a missing partner, or one without an engine,
    // falls back to this screen's own. With neither, the result is a default HVPointData.
    app::MapViewController* partner = screen_.mirrored();
    app::GlobeEngine* engine = partner && partner->earthController() ? partner->earthController()
                                                                     : screen_.earthController();
    return engine ? engine->dataAtCoord(longitude, latitude, dataType) : HVPointData{};
}

MainLayers MapPickerGlobe::mainLayers() const {
    const app::LayerSwitches& s = screen_.layerSwitches();
    // Without an engine the switches are ignored and a default MainLayers is returned.
    if (!screen_.earthController()) return {};
    MainLayers layers;
    layers.temperature = s.isTemperatureEnabled();
    layers.wind = s.isWindEnabled();
    layers.precipitation = s.isPrecipitationEnabled();
    layers.isobars = s.isIsobareEnabled();
    layers.clouds = s.isCloudEnabled();
    layers.climate = s.isClimateDataEnabled();
    layers.climateDataType = s.climateDataType();
    return layers;
}

}  // namespace screens
