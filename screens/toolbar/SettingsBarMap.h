#pragma once
// The globe screen as the tool bar sees it: the state its items show, by the globe screen's
// own names. The bar keeps no state of its own: it reads these again at every sync. An
// interface so that the bar's rules are tested with a fake; the app's implementation forwards
// to the globe screen (MapSettingsBarMap).
namespace screens {

class SettingsBarMap {
public:
    virtual ~SettingsBarMap() = default;

    virtual bool isClimateViewEnabled() const = 0;
    virtual bool is3DEnabled() const = 0;
    virtual bool isLightingEnabled() const = 0;
    // A layer whose value at a point the picker can read.
    virtual bool isPickableLayerSelected() const = 0;
    // A layer that has a legend.
    virtual bool isLayerWithInfoSelected() const = 0;
    // The mini picker: in the globe view, and over a place on the visible side of the globe
    // (both false without a picker).
    virtual bool isPickerVisible() const = 0;
    virtual bool isPickerOnScreen() const = 0;

    virtual void set3DEnabled(bool on) = 0;
    virtual void setLightingEnabled(bool on) = 0;
};

}  // namespace screens
