/*
 * Paints the bar's background through its palette: the constructor sets an opaque grey, and
 * setBackgroundAlpha swaps in the same grey with another alpha.
 */
#include "app/root/RootBar.h"

#include <algorithm>

#include "app/presentation/LightOnDark.h"

namespace app {

RootBar::RootBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = lightOnDarkPalette(this->palette());
    palette.setColor(QPalette::Window, QColor(kGray, kGray, kGray));
    setPalette(palette);
}

void RootBar::setBackgroundAlpha(qreal alpha) {
    // Clamped so the colour's alpha stays within 0 to 255; 0.5 gives 128.
    backgroundAlpha_ = std::clamp(alpha, 0.0, 1.0);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(kGray, kGray, kGray, qRound(backgroundAlpha_ * 255)));
    setPalette(palette);
}

}  // namespace app
