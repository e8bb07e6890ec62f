#pragma once
// The scene panel, its popovers and the layer options in the storyboard (registerScreens calls
// this).
namespace app {
class Storyboard;
}

namespace screens {

void registerPanelScreens(app::Storyboard& storyboard);

}  // namespace screens
