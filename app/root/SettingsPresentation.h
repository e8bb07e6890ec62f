#pragma once
// How the root screen opens and closes the settings: the quick settings panel from the tool
// bar's settings button (a popover pointing up at the button on a tablet, a navigation stack
// over the window on a phone; a second press closes it), and the settings root screen in a
// navigation stack with Done in its place (a sheet on a tablet). The root's button action and
// its QuickSettingsViewControllerDelegate operations call these.
#include <QRect>

#include "app/presentation/Presenter.h"

namespace app {

class QuickSettingsViewControllerDelegate;
class Storyboard;

// The settings button: opens the panel with `delegate` as its delegate, pointing at
// `buttonFrame` (host coordinates) from one of `arrows` (below the button by default), or
// closes it when it shows. Answers whether it opened.
bool presentQuickSettings(Presenter& presenter, const Storyboard& storyboard,
                          QuickSettingsViewControllerDelegate* delegate, QRect buttonFrame,
                          const PresentOptions& options = {},
                          int arrows = kPopoverArrowDirectionUp);
// Closes the panel when it shows.
void dismissQuickSettings(Presenter& presenter);
// Closes whatever shows and opens the settings root screen.
void presentSettingsRoot(Presenter& presenter, const Storyboard& storyboard);

}  // namespace app
