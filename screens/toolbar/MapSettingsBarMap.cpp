/*
 * Answers the tool bar's questions about the globe by asking the map controller again on each
 * call: layer, 3-D and lighting state comes from its layer switches, picker state from its picker
 * controller. No answer is stored here, so there is nothing to refresh when the globe changes.
 */
#include "screens/toolbar/MapSettingsBarMap.h"

#include "app/globe/GlobePanels.h"
#include "app/globe/MapViewController.h"

namespace screens {
namespace {

class MapSettingsBarMap final : public SettingsBarMap {
public:
    explicit MapSettingsBarMap(app::MapViewController& map) : map_(map) {}

    bool isClimateViewEnabled() const override { return layers().isClimateViewEnabled(); }
    bool is3DEnabled() const override { return layers().is3DEnabled(); }
    bool isLightingEnabled() const override { return layers().isLightingEnabled(); }
    bool isPickableLayerSelected() const override { return layers().isPickableLayerSelected(); }
    bool isLayerWithInfoSelected() const override { return layers().isLayerWithInfoSelected(); }
    bool isPickerVisible() const override {
        // The controller may have no picker, which counts as not visible.
        const app::GlobeMiniPicker* picker = map_.pickers().pickerController();
        return picker && picker->isPickerVisible();
    }
    bool isPickerOnScreen() const override {
        const app::GlobeMiniPicker* picker = map_.pickers().pickerController();
        return picker && picker->isPickerOnScreen();
    }
    void set3DEnabled(bool on) override { layers().set3DEnabled(on); }
    void setLightingEnabled(bool on) override { layers().setLightingEnabled(on); }

private:
    // Const, yet it hands out a mutable object: constness covers the reference held here, not the
    // controller behind it.
    app::LayerSwitches& layers() const { return map_.layerSwitches(); }
    app::MapViewController& map_;
};

}  // namespace

std::unique_ptr<SettingsBarMap> makeMapSettingsBarMap(app::MapViewController& map) {
    return std::make_unique<MapSettingsBarMap>(map);
}

}  // namespace screens
