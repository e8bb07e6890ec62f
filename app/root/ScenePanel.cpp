/*
 * Ties a scene panel to its delegate and to the globe screen, in both directions.
 */
#include "app/root/ScenePanel.h"

#include "app/globe/MapViewController.h"
#include "app/presentation/ViewController.h"

namespace app {

ScenePanel* linkScenePanel(ViewController* controller, SceneViewControllerDelegate* delegate,
                           MapViewController& map) {
    // A null controller also casts to null, so it is answered like a wrong type.
    auto* panel = dynamic_cast<ScenePanel*>(controller);
    if (!panel) return nullptr;
    panel->setDelegate(delegate);
    controller->setMapViewController(&map);
    map.setSceneViewController(panel);
    return panel;
}

}  // namespace app
