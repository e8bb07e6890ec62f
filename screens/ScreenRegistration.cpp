#include "screens/ScreenRegistration.h"

#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "screens/favourites/HVFavoritesViewController.h"
#include "screens/layers/TemperatureSwitch.h"
#include "screens/search/SearchPluginController.h"

namespace screens {

void registerScreens(app::Storyboard& storyboard) {
    // The layer panel's place holds the temperature switch until the panel exists.
    storyboard.registerViewController(
        QString::fromLatin1(app::NubiglobeViewController::kLayerViewController),
        [] { return std::make_unique<TemperatureSwitch>(); });

    const app::Storyboard* board = &storyboard;
    storyboard.registerViewController(
        QString::fromLatin1(HVFavoritesViewController::kIdentifier), [board] {
            HVFavoritesViewController::Environment environment;
            environment.storyboard = board;
            return std::make_unique<HVFavoritesViewController>(std::move(environment));
        });
    storyboard.registerViewController(QString::fromLatin1(SearchPluginController::kIdentifier),
                                      [] { return std::make_unique<SearchPluginController>(); });
}

}  // namespace screens
