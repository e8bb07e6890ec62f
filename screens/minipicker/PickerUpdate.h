#pragma once
// The mini picker's part of every frame of the globe screen: the bubble over its place, faded
// towards the globe's rim, and the readout of the first main layer that is on at that place.
#include "screens/StringLookup.h"
#include "screens/pointpanel/PickerReadout.h"

namespace screens {

class NGPickerViewController;
class PickerGlobe;

// Does nothing while the picker is not visible. Answers false when no main layer is on: the
// picker was told to pop out, and the globe screen deselects its picker button.
bool pickerUpdate(NGPickerViewController& picker, PickerGlobe& globe, const PickerUnits& units,
                  const StringLookup& strings);

}  // namespace screens
