#pragma once
// The settings screens as the app makes them: the class registry behind the settings menu
// (the page viewer, the information screen and the units screen by class name), the menu
// itself, kept for the life of the app, the settings root screen made from both, and the
// quick settings panel. The storyboard makes the root under "SettingsRootViewController" and
// the panel under "quickSettingsViewController".
#include <QLocale>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

#include "screens/StringLookup.h"
#include "screens/settings/HVViewControllerConfig.h"
#include "screens/settings/SettingsViewConfig.h"
#include "screens/web/WebView.h"
#include "services/WebPages.h"

namespace app {
class Storyboard;
}
namespace platform {
class NotificationQueue;
class UserDefaults;
}  // namespace platform

namespace screens {

class HelpViewController;
class QuickSettingsViewController;
class SettingsRootViewController;

struct SettingsScreensEnvironment {
    StringLookup strings;                          // null: the app bundle's texts
    platform::UserDefaults* defaults = nullptr;    // null: the standard ones
    platform::NotificationQueue* queue = nullptr;  // null: the default queue
    // Asked when a screen is made: the device is a phone (null: a tablet).
    std::function<bool()> isPhone;
    // The app's version (null: the app state's, read when the information screen is made).
    std::function<QString()> version;
    services::WebPageSites sites = services::WebPageSites::fromSettings();
    // The views of the page viewers (null: makeWebView()).
    WebViewFactory webViews;
    // Opens an address in the system's browser (null: the desktop's).
    std::function<void(const QUrl&)> openURL;
    // The bundle's localisations and the locale for the page language (null: the app's).
    std::function<QStringList()> localizations;
    std::function<QLocale()> locale;
};

class SettingsScreens {
public:
    explicit SettingsScreens(SettingsScreensEnvironment environment);
    SettingsScreens(const SettingsScreens&) = delete;
    SettingsScreens& operator=(const SettingsScreens&) = delete;

    const ViewControllerClassRegistry& classes() const { return classes_; }
    const SettingsViewConfig& config() const { return *config_; }

    // A new settings root screen.
    std::unique_ptr<SettingsRootViewController> makeSettingsRoot() const;
    // A new quick settings panel.
    std::unique_ptr<QuickSettingsViewController> makeQuickSettings() const;
    // A new help overlay over the globe screen, naming its controls.
    std::unique_ptr<HelpViewController> makeHelp() const;

private:
    SettingsScreensEnvironment env_;
    ViewControllerClassRegistry classes_;
    std::unique_ptr<SettingsViewConfig> config_;
};

// Registers the settings root screen and the quick settings panel in the storyboard, over one
// SettingsScreens kept for the storyboard's life.
void registerSettingsScreens(app::Storyboard& storyboard,
                             SettingsScreensEnvironment environment = {});

}  // namespace screens
