#pragma once
// The globe screen's pickers: the mini picker that follows the globe, the point weather panel,
// the favourite labels and the marker of the device's position. The globe screen calls these
// at the places of its set-up, frame draw, camera step and gestures where the pickers act;
// what each does arrives with the pickers and the point weather panel. Until then there is no
// panel: nothing is shown, and nothing is updated.
#include <QString>
#include <cstdint>
#include <optional>

#include "app/gestures/GestureEvents.h"

namespace app {

class GlobePickers {
public:
    // Set-up: the favourite labels handed to the engine.
    void updatePois() {}
    // Every draw, after the frame: the mini picker, the point weather panel and the position
    // marker follow the globe.
    void pickerUpdate() {}
    void maxiPickerUpdate() {}
    void myLocationUpdate() {}

    // The point weather panel for a place in degrees. A point without a title (nothing)
    // differs from a webcam's empty title.
    void showMaxiPickerForPOITitle(const std::optional<QString>& /*title*/, double /*longitude*/,
                                   double /*latitude*/, uint64_t /*poiId*/,
                                   bool /*isWebcam*/ = false) {}
    void dismissMaxiPickerAnimated(bool /*animated*/) {}
    // The title of the point the panel shows; nothing without one.
    std::optional<QString> currentPOITitle() const { return std::nullopt; }
    // The panel is shown on a phone, where it follows the view's centre.
    bool isMaxiPickerShownOnPhone() const { return false; }
    // Moves the shown panel to a place and forgets its location.
    void setMaxiPickerCoord(GeoPoint /*coordinate*/) {}
};

}  // namespace app
