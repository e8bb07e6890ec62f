#pragma once
// The layer panel and the root screen as they see each other. The panel (made from the
// storyboard under "LayerViewController") reports the user's wishes to its delegate, the root;
// the root anchors its popovers and tips at the panel's items and asks it to read the globe's
// layers again.
#include <QRect>
#include <QString>
#include <optional>

namespace app {

// The weather layers, numbered as the layer panel, the root's callbacks and the layer options
// number them.
enum LayerType : int {
    kLayerTemperature = 0,
    kLayerPrecipitation = 1,
    kLayerClouds = 2,
    kLayerWind = 3,
    kLayerPressure = 4,
    kLayerTropicalCyclones = 5,
    kLayerWebcams = 6,
    kLayerSeaSurfaceTemperature = 7,
    kLayerClimateMinMaxTemperature = 8,
    kLayerClimatePrecipitation = 9,
    kLayerClimateSunshine = 10,
};
// In a hide-options request: whatever options show.
inline constexpr int kAnyLayer = -1;

class LayerViewControllerDelegate;

class LayerPanel {
public:
    virtual ~LayerPanel() = default;
    // The root, told of the user's wishes; it outlives the panel (null: nobody is told).
    virtual void setDelegate(LayerViewControllerDelegate* delegate) = 0;
    // The frame of the first item of `type` in the panel's own coordinates; the null
    // rectangle when the shown catalogue has none.
    virtual QRect rectForLayerItem(int type) const = 0;
    // The shown title of the first item of `type`; nothing when the catalogue has none.
    virtual std::optional<QString> nameForLayerItem(int type) const = 0;
    // Reads the globe's layer state into the items again.
    virtual void selectedDataChanged() = 0;
    virtual bool isLightingEnabled() const = 0;
    // The user closed the options of `type` (a press outside them, Escape): the item's options
    // button no longer shows them open.
    virtual void settingsForLayerClosed(int type) {}
};

// Implemented by the root. The optional reports have empty bodies.
class LayerViewControllerDelegate {
public:
    virtual ~LayerViewControllerDelegate() = default;
    // The close button.
    virtual void layerViewControllerShouldHide(LayerPanel& panel) = 0;
    // Options of a layer asked for (its options button, a swipe, or a sync while the panel's
    // options toggle is on), or to be closed (`kAnyLayer` at the start of every sync).
    virtual void layerViewControllerShouldShowSettingsForLayer(LayerPanel& panel, int type) = 0;
    virtual void layerViewControllerShouldHideSettingsForLayer(LayerPanel& panel, int type) = 0;
    // The end of every sync of the items with the globe.
    virtual void layerViewControllerDidChangeSelection(LayerPanel& panel) = 0;
    // The tropical-cyclone item was selected by a tap.
    virtual void layerViewControllerShowStormList(LayerPanel& panel) = 0;
    // A tip with the layer's name: on a held press (duration 0: until hidden) or after a tap.
    virtual void layerViewControllerShouldShowTipForLayerDuration(LayerPanel& panel, int type,
                                                                  double duration) {}
    virtual void layerViewControllerShouldHideTipForLayer(LayerPanel& panel, int type) {}
};

}  // namespace app
