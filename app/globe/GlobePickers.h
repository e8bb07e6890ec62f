#pragma once
// The globe screen's pickers: the mini picker that follows the globe, the point weather panel,
// the favourite labels and the marker of the device's position. The globe screen calls these
// at the places of its set-up and frame draw where the pickers act; what each does arrives
// with the pickers and the point weather panel. Until then they have nothing to update.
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
};

}  // namespace app
