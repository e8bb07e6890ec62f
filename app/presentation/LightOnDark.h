#pragma once
// White text and icons on the app's dark bars, panels and popovers. A button draws its panel
// in the palette's button colour when it is hovered, pressed or selected, and the platform's
// is a light grey that hides white text; here the panel is a dark grey instead. Every screen
// that shows white button text takes this palette rather than setting the text colour alone,
// and its icons are light glyphs, which read on the dark panel too.
#include <QColor>
#include <QIcon>
#include <QPalette>

class QWidget;

namespace app {

// The panel behind a hovered, pressed or selected button.
inline constexpr QColor kLightOnDarkButtonPanel{70, 70, 70};

// `palette` with white text and the dark button panel; the background is the caller's.
QPalette lightOnDarkPalette(QPalette palette);
// Gives `widget` (and the buttons in it) that palette over its own.
void setLightOnDark(QWidget* widget);

// The glyphs of the app's own buttons, drawn white so that they stand out on the dark bars and
// panels, on their dark button panel and on the globe: the play and pause of the time bar,
// entering and leaving full-screen mode, and closing a panel. Disabled, they are dimmed.
enum class BarGlyph { Play, Pause, EnterFullScreen, ExitFullScreen, Close };
QIcon barGlyphIcon(BarGlyph glyph, int side);

}  // namespace app
