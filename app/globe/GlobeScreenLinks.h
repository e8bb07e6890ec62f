#pragma once
// The screens around the globe that the globe screen tells of its changes. Each implements its
// interface and links itself to the globe screen (MapViewController's setters), and unlinks
// itself (links null) before it goes; with no screen linked the globe screen tells nobody.
namespace app {

// The layer panel: it keeps no layer state of its own and reads the globe screen's again.
class GlobeLayerPanel {
public:
    virtual ~GlobeLayerPanel() = default;
    // The shown layers changed.
    virtual void selectedDataChanged() = 0;
    // The list of layers changed (climate view in or out, webcams available or not).
    virtual void updateLayers() = 0;
    // Combining layers was switched off.
    virtual void clearMultiSelectionIfNecessary() = 0;
};

// The scene panel: any user action on the layers or the globe stops its slide show.
class GlobeScenePanel {
public:
    virtual ~GlobeScenePanel() = default;
    virtual void notifyUserInteraction() = 0;
};

// The screen that holds the globe and its bars.
class GlobeParentController {
public:
    virtual ~GlobeParentController() = default;
    // Shows or hides the bars over the globe.
    virtual void toggleHUDBar() = 0;
};

}  // namespace app
