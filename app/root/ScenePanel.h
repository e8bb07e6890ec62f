#pragma once
// The scene panel and the root screen as they see each other. The root makes the panel from
// the storyboard under "SceneViewController" as a child in its container and links it with
// `linkScenePanel`: the root becomes the panel's delegate, the panel gets the globe screen,
// and the globe screen gets the panel, which it tells of every user interaction (that stops
// the slide show).
#include "app/globe/GlobeScreenLinks.h"

namespace app {

class MapViewController;
class ViewController;

inline constexpr char kSceneViewController[] = "SceneViewController";

class SceneViewControllerDelegate;

class ScenePanel : public GlobeScenePanel {
public:
    // The root, told of the user's wishes; it outlives the panel (null: nobody is told).
    virtual void setDelegate(SceneViewControllerDelegate* delegate) = 0;
};

// Implemented by the root.
class SceneViewControllerDelegate {
public:
    virtual ~SceneViewControllerDelegate() = default;
    // The close button.
    virtual void sceneViewControllerShouldHide(ScenePanel& panel) {}
    // A tap on a scene and each step of the slide show: the globe should show scene `index`
    // of the globe screen's scene manager (MapViewController::sceneWithIndexWasSelected).
    virtual void sceneViewcontrollerSceneWithIndexWasSelected(ScenePanel& panel, int index) = 0;
};

// Links a panel the storyboard made (see above); answers it, or null when `controller` is
// not a scene panel (then nothing is linked).
ScenePanel* linkScenePanel(ViewController* controller, SceneViewControllerDelegate* delegate,
                           MapViewController& map);

}  // namespace app
