#pragma once
// The appearance of the app's own popover chrome, kept as the platform's appearance proxy keeps
// it for a class: what every chrome made from then on takes, unless it is given its own. The
// globe screen's set-up tints it black; the chrome (screens/popover) reads it when it is made.
// Main thread.
#include <QColor>
#include <optional>

namespace app {

class PopoverChromeAppearance {
public:
    // Nothing until set: the chrome's own default fill then.
    static std::optional<QColor> tintColor();
    static void setTintColor(std::optional<QColor> color);
};

}  // namespace app
