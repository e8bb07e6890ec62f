#include "screens/ScreenRegistration.h"

#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "app/storms/StormListScreen.h"
#include "app/strings/LocalizedStrings.h"
#include "screens/layers/TemperatureSwitch.h"
#include "screens/storms/NGStormListViewController.h"

namespace screens {

void registerScreens(app::Storyboard& storyboard) {
    // The layer panel's place holds the temperature switch until the panel exists.
    storyboard.registerViewController(
        QString::fromLatin1(app::NubiglobeViewController::kLayerViewController),
        [] { return std::make_unique<TemperatureSwitch>(); });
    storyboard.registerViewController(QString::fromLatin1(app::kStormListViewController), [] {
        NGStormListViewController::Environment environment;
        environment.strings = [](const QString& key) {
            return app::LocalizedStrings::shared().localizedString(key);
        };
        return std::make_unique<NGStormListViewController>(std::move(environment));
    });
}

}  // namespace screens
