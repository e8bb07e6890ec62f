/*
 * Wires the settings screens to what they need from the app. The constructor fills gaps in the
 * environment, registers a maker for each class name and then builds the menu, which finds its
 * screens through that registry. The make methods hand out new screens that share this one menu
 * and environment, so the object has to outlive them. Registering with the storyboard gives it
 * shared ownership through the stored functions.
 */
#include "screens/settings/SettingsScreens.h"

#include <QLabel>

#include "app/root/QuickSettingsViewControllerDelegate.h"
#include "app/root/RootScreens.h"
#include "app/root/Storyboard.h"
#include "app/strings/LocalizedStrings.h"
#include "model/DataStore.h"
#include "screens/quicksettings/QuickSettingsViewController.h"
#include "screens/settings/HelpViewController.h"
#include "screens/settings/InfoViewController.h"
#include "screens/settings/SettingsDVCWeatherUnits.h"
#include "screens/settings/SettingsRootViewController.h"
#include "screens/web/GenericWebViewController.h"

namespace screens {

SettingsScreens::SettingsScreens(SettingsScreensEnvironment environment)
    : env_(std::move(environment)) {
    // These four are called without a check further on, so each must hold a function from here.
    // The fallbacks read the app's shared objects when called, not now.
    if (!env_.strings)
        env_.strings = [](const QString& key) {
            return app::LocalizedStrings::shared().localizedString(key);
        };
    if (!env_.isPhone) env_.isPhone = [] { return false; };
    if (!env_.version) env_.version = [] { return model::DataStore::sharedManager()->version(); };
    if (!env_.webViews) env_.webViews = [] { return makeWebView(); };

    // The makers run long after this constructor. They refer to the member env_ through this
    // reference, which holds because the object can't be copied and so stays where it is.
    const SettingsScreensEnvironment& env = env_;
    classes_.registerClass(
        QStringLiteral("GenericWebViewController"), [&env](const HVViewControllerConfig& config) {
            return std::make_unique<GenericWebViewController>(config.nibname, env.webViews());
        });
    classes_.registerClass(
        QStringLiteral("InfoViewController"), [&env](const HVViewControllerConfig&) {
            InfoViewController::Environment info;
            info.strings = env.strings;
            // Read for each new screen, so a version known only after start-up still shows.
            info.version = env.version();
            // Resolving "/" keeps the host and drops the path: a product page at /a/b gives the
            // root of the same site.
            info.siteURL = QUrl(env.sites.product).resolved(QUrl(QStringLiteral("/")));
            info.openURL = env.openURL;
            return std::make_unique<InfoViewController>(std::move(info));
        });
    classes_.registerClass(QStringLiteral("SettingsDVCWeatherUnits"),
                           [&env](const HVViewControllerConfig&) {
                               SettingsDVCWeatherUnits::Environment units;
                               units.defaults = env.defaults;
                               units.queue = env.queue;
                               units.strings = env.strings;
                               // Asked for each new screen and then fixed for that screen's life.
                               units.isPhone = env.isPhone();
                               return std::make_unique<SettingsDVCWeatherUnits>(std::move(units));
                           });

    SettingsViewConfig::Environment menu;
    menu.strings = env_.strings;
    // The menu gets only a pointer to the registry. classes_ is declared before config_ and is
    // therefore destroyed after it, so the pointer stays good for as long as the menu exists.
    menu.classes = &classes_;
    menu.sites = env_.sites;
    menu.localizations = env_.localizations;
    menu.locale = env_.locale;
    config_ = std::make_unique<SettingsViewConfig>(std::move(menu));
}

std::unique_ptr<SettingsRootViewController> SettingsScreens::makeSettingsRoot() const {
    // The screen keeps a reference to the menu, not a copy, so it must not outlive this object.
    return std::make_unique<SettingsRootViewController>(*config_, env_.strings);
}

std::unique_ptr<QuickSettingsViewController> SettingsScreens::makeQuickSettings() const {
    QuickSettingsViewController::Environment quick;
    quick.defaults = env_.defaults;
    quick.strings = env_.strings;
    quick.isPhone = env_.isPhone();
    return std::make_unique<QuickSettingsViewController>(std::move(quick));
}

std::unique_ptr<HelpViewController> SettingsScreens::makeHelp() const {
    auto help = std::make_unique<HelpViewController>();
    // The text is looked up when the overlay is made; one already on screen keeps the text it has.
    help->textLabel()->setText(env_.strings(QStringLiteral("HelpOverlayText")));
    return help;
}

void registerSettingsScreens(app::Storyboard& storyboard, SettingsScreensEnvironment environment) {
    // Each of the three functions below holds a share, so the object lives until the last of them
    // is dropped. It is built in place and never moved, as the makers' reference to its
    // environment requires.
    auto screens = std::make_shared<SettingsScreens>(std::move(environment));
    storyboard.registerViewController(QString::fromLatin1(app::kSettingsRootViewController),
                                      [screens] { return screens->makeSettingsRoot(); });
    storyboard.registerViewController(QString::fromLatin1(app::kQuickSettingsViewController),
                                      [screens] { return screens->makeQuickSettings(); });
    storyboard.registerViewController(QString::fromLatin1(app::kHelpViewController),
                                      [screens] { return screens->makeHelp(); });
}

}  // namespace screens
