#include "screens/ScreenRegistration.h"

#include <QDesktopServices>

#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/globe/GlobePanels.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "app/storms/StormListScreen.h"
#include "app/strings/LocalizedStrings.h"
#include "screens/PanelScreens.h"
#include "screens/favourites/HVFavoritesViewController.h"
#include "screens/layers/TemperatureSwitch.h"
#include "screens/minipicker/MapMiniPicker.h"
#include "screens/pointpanel/ClimateMaxiPickerViewController.h"
#include "screens/pointpanel/MaxiPickerViewController.h"
#include "screens/search/SearchPluginController.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/storms/NGStormListViewController.h"

namespace screens {
namespace {

// The panel's hand-offs go to the application's delegate of the moment.
MaxiPickerHandOffs appHandOffs() {
    MaxiPickerHandOffs handOffs;
    handOffs.canOpenURL = [](const QUrl& url) {
        app::NubiglobeAppDelegate* delegate = app::NubiglobeAppDelegate::shared();
        return delegate && delegate->canOpenURL(url);
    };
    handOffs.openLocationInOmbrelo = [](const model::LocationResult* location) {
        if (app::NubiglobeAppDelegate* delegate = app::NubiglobeAppDelegate::shared())
            delegate->openLocationInOmbrelo(location);
    };
    handOffs.openWebCamInWebView = [](uint64_t webcamId) {
        if (app::NubiglobeAppDelegate* delegate = app::NubiglobeAppDelegate::shared())
            delegate->openWebCamInWebView(webcamId);
    };
    handOffs.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return handOffs;
}

MaxiPickerViewController::Environment panelEnvironment() {
    MaxiPickerViewController::Environment environment;
    environment.handOffs = appHandOffs();
    return environment;
}

}  // namespace

void registerScreens(app::Storyboard& storyboard) {
    // The layer panel's place holds the temperature switch until the panel exists.
    storyboard.registerViewController(
        QString::fromLatin1(app::NubiglobeViewController::kLayerViewController),
        [] { return std::make_unique<TemperatureSwitch>(); });
    registerSettingsScreens(storyboard);
    storyboard.registerViewController(QString::fromLatin1(app::kNGPickerController),
                                      [] { return std::make_unique<MapMiniPicker>(); });
    storyboard.registerViewController(QString::fromLatin1(app::kMaxiPicker), [] {
        return std::make_unique<MaxiPickerViewController>(panelEnvironment());
    });
    storyboard.registerViewController(QString::fromLatin1(app::kWebCamMaxiPicker), [] {
        return std::make_unique<MaxiPickerViewController>(panelEnvironment(),
                                                          MaxiPickerViewController::Kind::WebCam);
    });
    storyboard.registerViewController(QString::fromLatin1(app::kClimateMaxiPicker), [] {
        return std::make_unique<ClimateMaxiPickerViewController>(panelEnvironment());
    });

    const app::Storyboard* board = &storyboard;
    storyboard.registerViewController(
        QString::fromLatin1(HVFavoritesViewController::kIdentifier), [board] {
            HVFavoritesViewController::Environment environment;
            environment.storyboard = board;
            return std::make_unique<HVFavoritesViewController>(std::move(environment));
        });
    storyboard.registerViewController(QString::fromLatin1(SearchPluginController::kIdentifier),
                                      [] { return std::make_unique<SearchPluginController>(); });
    storyboard.registerViewController(QString::fromLatin1(app::kStormListViewController), [] {
        NGStormListViewController::Environment environment;
        environment.strings = [](const QString& key) {
            return app::LocalizedStrings::shared().localizedString(key);
        };
        return std::make_unique<NGStormListViewController>(std::move(environment));
    });

    registerPanelScreens(storyboard);
}

}  // namespace screens
