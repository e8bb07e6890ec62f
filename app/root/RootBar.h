#pragma once
// A bar of the root screen over the globe: white text on the bars' dark grey. Its background's
// opacity is a property of its own, apart from the bar's, so that the head-up bar of full-screen
// mode lets the globe show through while its controls stay opaque.
#include <QIcon>
#include <QWidget>

namespace app {

class RootBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal backgroundAlpha READ backgroundAlpha WRITE setBackgroundAlpha)
public:
    // The bars' background: white 20/255.
    static constexpr int kGray = 20;

    explicit RootBar(QWidget* parent = nullptr);

    qreal backgroundAlpha() const { return backgroundAlpha_; }
    void setBackgroundAlpha(qreal alpha);

private:
    qreal backgroundAlpha_ = 1.0;
};

// The glyphs of the root's own buttons, drawn white so that they stand out on the dark bars
// and on the globe: the play and pause of the time bar and the exit of full-screen mode.
enum class BarGlyph { Play, Pause, ExitFullScreen };
QIcon barGlyphIcon(BarGlyph glyph, int side);

}  // namespace app
