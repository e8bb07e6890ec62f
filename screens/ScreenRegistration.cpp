/*
 * Binds the app's screen identifiers to factories that build a controller or view on demand.
 * Registration itself makes no screen: each factory fills an Environment with strings, traits or
 * hand-offs and moves it into the new object. Phone or tablet is decided through isTablet() on the
 * storyboard's traits at the time of asking. The panel screens and the settings screens are added
 * by their own functions, called from here with the same storyboard.
 */
#include "screens/ScreenRegistration.h"

#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/globe/GlobePanels.h"
#include "app/links/DesktopURLs.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootScreens.h"
#include "app/root/SettingsBar.h"
#include "app/root/Storyboard.h"
#include "app/storms/StormListScreen.h"
#include "app/strings/LocalizedStrings.h"
#include "app/traits/DeviceTraits.h"
#include "platform/UserDefaults.h"
#include "screens/PanelScreens.h"
#include "screens/clock/HVClock.h"
#include "screens/connection/ConnectionIssueViewController.h"
#include "screens/connection/ConnectionScreenViewController.h"
#include "screens/favourites/HVFavoritesViewController.h"
#include "screens/layers/LayerViewController.h"
#include "screens/legends/LegendInfoViewController.h"
#include "screens/minipicker/MapMiniPicker.h"
#include "screens/pointpanel/ClimateMaxiPickerViewController.h"
#include "screens/pointpanel/MaxiPickerViewController.h"
#include "screens/search/SearchPluginController.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/storms/NGStormListViewController.h"
#include "screens/toolbar/SettingsBarViewController.h"

namespace screens {
namespace {

// A desktop phone window is of the taller kind of phone.
constexpr double kPhonePortraitHeightPoints = 568;

// The shared table is asked anew for each key, so nothing is looked up when the screen is
// registered.
StringLookup appStrings() {
    return [](const QString& key) { return app::LocalizedStrings::shared().localizedString(key); };
}

// A storyboard without traits counts as a tablet, so isPhone below answers false until traits are
// set.
bool isTablet(const app::Storyboard& storyboard) {
    return !storyboard.traits() || storyboard.traits()->isTablet();
}

// The panel's hand-offs go to the application's delegate of the moment.
MaxiPickerHandOffs appHandOffs() {
    MaxiPickerHandOffs handOffs;
    // With no delegate the answer is false, so a caller that asks first is told the URL can't be
    // opened.
    handOffs.canOpenURL = [](const QUrl& url) {
        app::NubiglobeAppDelegate* delegate = app::NubiglobeAppDelegate::shared();
        return delegate && delegate->canOpenURL(url);
    };
    // Without a delegate this hand-off and the web cam one do nothing. The location is passed on
    // as a bare pointer and is not kept here.
    handOffs.openLocationInOmbrelo = [](const model::LocationResult* location) {
        if (app::NubiglobeAppDelegate* delegate = app::NubiglobeAppDelegate::shared())
            delegate->openLocationInOmbrelo(location);
    };
    handOffs.openWebCamInWebView = [](uint64_t webcamId) {
        if (app::NubiglobeAppDelegate* delegate = app::NubiglobeAppDelegate::shared())
            delegate->openWebCamInWebView(webcamId);
    };
    // Plain URLs go straight to the browser and need no delegate, unlike the three hand-offs
    // above.
    handOffs.openURL = [](const QUrl& url) { app::openURLInBrowser(url); };
    return handOffs;
}

// Shared by the three maxi picker factories below, so a hand-off added to appHandOffs() reaches
// them all. Each call builds a fresh Environment.
MaxiPickerViewController::Environment panelEnvironment() {
    MaxiPickerViewController::Environment environment;
    environment.handOffs = appHandOffs();
    return environment;
}

}  // namespace

void registerScreens(app::Storyboard& storyboard) {
    // The factories capture this pointer by value; capturing the reference parameter's name by
    // reference would be harder to see as a lifetime tie. The storyboard must live as long as any
    // factory, or any isPhone copy, that can still be called.
    const app::Storyboard* board = &storyboard;
    storyboard.registerViewController(
        QString::fromLatin1(app::NubiglobeViewController::kLayerViewController), [board] {
            LayerViewController::Environment environment;
            environment.strings = appStrings();
            environment.traits = board->traits();
            return std::make_unique<LayerViewController>(std::move(environment));
        });
    storyboard.registerViewController(
        QString::fromLatin1(app::kSettingsBarViewController), [board] {
            SettingsBarViewController::Environment environment;
            environment.traits = board->traits();
            return std::make_unique<SettingsBarViewController>(std::move(environment));
        });
    storyboard.registerViewController(
        QString::fromLatin1(app::kConnectionScreenViewController), [board] {
            // Traits may be null here. The device is then a tablet by isTablet() and the
            // orientation falls back to landscape, so the two defaults go together.
            const app::DeviceTraits* traits = board->traits();
            ConnectionScreenViewController::Environment environment;
            environment.strings = appStrings();
            // The phone height is passed for a tablet as well; the flag beside it tells the screen
            // which kind of device it is on.
            environment.device = {isTablet(*board), kPhonePortraitHeightPoints};
            environment.interfaceOrientation =
                traits ? traits->interfaceOrientation() : app::kInterfaceOrientationLandscape;
            return std::make_unique<ConnectionScreenViewController>(std::move(environment));
        });
    // Takes the tablet flag as a plain value, fixed when the screen is made, where isPhone below
    // can be asked again later.
    storyboard.registerViewController(
        QString::fromLatin1(app::kConnectionIssueViewController), [board] {
            return std::make_unique<ConnectionIssueViewController>(
                ConnectionIssueViewController::Environment{appStrings(), isTablet(*board)});
        });
    storyboard.registerView(QString::fromLatin1(app::kHVClock),
                            [] { return std::make_unique<HVClock>(); });
    // A function and not a bool: registration may come before the traits are known, and a value
    // taken now would freeze the tablet answer. It is copied into the settings, favourites and
    // search environments, so they share one rule.
    const auto isPhone = [board] { return !isTablet(*board); };
    // A phone's quick settings fill the screen with their own dark background.
    SettingsScreensEnvironment settings;
    settings.isPhone = isPhone;
    // The environment is moved from, so settings must not be used after this call; isPhone itself
    // was copied and stays good for the factories below.
    registerSettingsScreens(storyboard, std::move(settings));
    storyboard.registerViewController(QString::fromLatin1(app::kNGPickerController),
                                      [] { return std::make_unique<MapMiniPicker>(); });
    storyboard.registerViewController(QString::fromLatin1(app::kMaxiPicker), [] {
        return std::make_unique<MaxiPickerViewController>(panelEnvironment());
    });
    // The same controller class as the entry above, told apart only by its Kind argument.
    storyboard.registerViewController(QString::fromLatin1(app::kWebCamMaxiPicker), [] {
        return std::make_unique<MaxiPickerViewController>(panelEnvironment(),
                                                          MaxiPickerViewController::Kind::WebCam);
    });
    storyboard.registerViewController(QString::fromLatin1(app::kClimateMaxiPicker), [] {
        return std::make_unique<ClimateMaxiPickerViewController>(panelEnvironment());
    });

    storyboard.registerViewController(
        QString::fromLatin1(HVFavoritesViewController::kIdentifier), [board, isPhone] {
            HVFavoritesViewController::Environment environment;
            // The favourites controller receives the storyboard itself, not just values read from
            // it, so it too depends on the storyboard staying alive.
            environment.storyboard = board;
            // A phone's favourites carry their add and edit buttons in the navigation bar.
            environment.isPhone = isPhone;
            return std::make_unique<HVFavoritesViewController>(std::move(environment));
        });
    storyboard.registerViewController(
        QString::fromLatin1(SearchPluginController::kIdentifier), [isPhone] {
            // A pick on a phone makes a favourite; on a tablet the globe shows the place.
            SearchPluginController::Environment environment;
            // The predicate is passed on uncalled, leaving the controller to ask it when it needs
            // the answer.
            environment.isPhone = isPhone;
            return std::make_unique<SearchPluginController>(std::move(environment));
        });
    storyboard.registerViewController(QString::fromLatin1(app::kStormListViewController), [] {
        NGStormListViewController::Environment environment;
        environment.strings = [](const QString& key) {
            return app::LocalizedStrings::shared().localizedString(key);
        };
        return std::make_unique<NGStormListViewController>(std::move(environment));
    });

    // Works on the standard user defaults, the same store that the layer settings screens are
    // given.
    storyboard.registerViewController(QString::fromLatin1(app::kLegendInfoViewController), [] {
        return std::make_unique<LegendInfoViewController>(
            platform::UserDefaults::standardUserDefaults(), appStrings());
    });

    // Must get the same storyboard, as the scene panel's factory reads its traits from the one it
    // was registered in.
    registerPanelScreens(storyboard);
}

}  // namespace screens
