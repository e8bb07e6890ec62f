#pragma once
// White text and icons on the app's dark bars, panels and popovers. A button draws its panel
// in the palette's button colour when it is hovered, pressed or selected, and the platform's
// is a light grey that hides white text; here the panel is a dark grey instead.
#include <QColor>
#include <QPalette>

namespace app {

// The panel behind a hovered, pressed or selected button.
inline constexpr QColor kLightOnDarkButtonPanel{70, 70, 70};

// `palette` with white text and the dark button panel; the background is the caller's.
QPalette lightOnDarkPalette(QPalette palette);

}  // namespace app
