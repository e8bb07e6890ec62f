#include "screens/ScreenRegistration.h"

#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "screens/layers/TemperatureSwitch.h"
#include "screens/settings/SettingsScreens.h"

namespace screens {

void registerScreens(app::Storyboard& storyboard) {
    // The layer panel's place holds the temperature switch until the panel exists.
    storyboard.registerViewController(
        QString::fromLatin1(app::NubiglobeViewController::kLayerViewController),
        [] { return std::make_unique<TemperatureSwitch>(); });
    registerSettingsScreens(storyboard);
}

}  // namespace screens
