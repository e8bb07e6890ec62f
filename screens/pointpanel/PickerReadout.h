#pragma once
// What the mini picker reads out at its point: the value of the first main weather layer that
// is on, formatted in the user's unit, and its unit label.
#include <QString>
#include <optional>

#include "engine/HVEarthController.h"
#include "screens/StringLookup.h"

namespace platform {
class UserDefaults;
}

namespace screens {

// The unit settings at the moment of reading (the user-defaults integers "temperature",
// "wind", "pressure" and "precipitation").
struct PickerUnits {
    unsigned temperature = 0;
    int wind = 0;
    unsigned pressure = 0;
    unsigned precipitation = 0;
    static PickerUnits fromDefaults(const platform::UserDefaults& defaults);
};

// The globe's main layers that are on, and the climate view's data type (0 days with
// precipitation, 1 precipitation amount, 2 sunshine hours).
struct MainLayers {
    bool temperature = false, wind = false, precipitation = false, isobars = false, clouds = false,
         climate = false;
    int climateDataType = 0;
};

struct PickerReadout {
    QString value, unit;
    bool operator==(const PickerReadout&) const = default;
};

// The engine data bits the readout needs, in the order temperature (4), wind (1),
// precipitation (16 | 32), isobars (8), clouds (64), climate (256); nothing when no main layer
// is on (the picker then goes).
std::optional<int> pickerDataType(const MainLayers& layers);

// The readout of `data` for the first layer on; nothing when none is. A missing value reads
// "-". Snow comes in centimetres: metric it keeps its amount under the label "cm", imperial it
// is taken times ten as millimetres. Localised number formats come through `strings`.
std::optional<PickerReadout> pickerReadout(const MainLayers& layers, const HVPointData& data,
                                           const PickerUnits& units, const StringLookup& strings);

// `value` through a localised single-number format such as "%1.1f" (the format's text from
// `strings`, the locale's decimal separator). A localised text that is not one plain "%f"
// conversion is not used: the key's own format is.
QString localizedNumber(const QString& formatKey, double value, const StringLookup& strings);

}  // namespace screens
