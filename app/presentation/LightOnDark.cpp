#include "app/presentation/LightOnDark.h"

namespace app {

QPalette lightOnDarkPalette(QPalette palette) {
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Button, kLightOnDarkButtonPanel);
    return palette;
}

}  // namespace app
