#include "screens/minipicker/PickerUpdate.h"

#include "screens/minipicker/NGPickerViewController.h"
#include "screens/minipicker/PickerGlobe.h"
#include "app/globe/GlobePointRules.h"

namespace screens {

bool pickerUpdate(NGPickerViewController& picker, PickerGlobe& globe, const PickerUnits& units,
                  const StringLookup& strings) {
    if (!picker.isVisible()) return true;
    const app::GeoPoint place = picker.geoCoordinate();
    const GlobeViewPoint spot = globe.isGeoCoordinateOnScreen(place);
    picker.setOnScreen(spot.onScreen);
    picker.setCentre({spot.point.x, spot.point.y});
    // A pop sets the opacity itself.
    if (!picker.isAnimating()) picker.setAlpha(app::depthAlpha(spot.z));

    const MainLayers layers = globe.mainLayers();
    const std::optional<int> dataType = pickerDataType(layers);
    if (!dataType) {
        picker.popOut();
        return false;
    }
    const HVPointData data = globe.dataAtCoord(place.longitude, place.latitude, *dataType);
    const std::optional<PickerReadout> readout = pickerReadout(layers, data, units, strings);
    if (picker.pickerLabel()) picker.pickerLabel()->setText(readout->value);
    picker.setUnitLabelText(readout->unit);
    return true;
}

}  // namespace screens
