/*
 * Registers factories for the scene panel, the scene adding and editing screens and five layer
 * settings screens. Each factory builds a new controller when it is called, with strings from the
 * shared localized table.
 */
#include "screens/PanelScreens.h"

#include "app/root/LayerSettingsScreens.h"
#include "app/root/ScenePanel.h"
#include "app/root/Storyboard.h"
#include "app/strings/LocalizedStrings.h"
#include "platform/UserDefaults.h"
#include "screens/BundleImages.h"
#include "screens/layeroptions/LayerSettingsViewController.h"
#include "screens/scenes/AddSceneViewController.h"
#include "screens/scenes/EditScenesViewController.h"
#include "screens/scenes/SceneViewController.h"

namespace screens {

namespace {

StringLookup bundleStrings() {
    return [](const QString& key) { return app::LocalizedStrings::shared().localizedString(key); };
}

}  // namespace

void registerPanelScreens(app::Storyboard& storyboard) {
    // The pointer is copied into the factory and followed when that runs, so the storyboard must
    // outlive it. Reading traits() there, not here, gives the scene controller the traits of that
    // moment.
    const app::Storyboard* board = &storyboard;
    storyboard.registerViewController(QString::fromLatin1(app::kSceneViewController), [board] {
        SceneViewController::Environment environment{bundleStrings(), bundleImages()};
        environment.traits = board->traits();
        return std::make_unique<SceneViewController>(std::move(environment));
    });
    storyboard.registerViewController(QString::fromLatin1(AddSceneViewController::kIdentifier), [] {
        return std::make_unique<AddSceneViewController>(bundleStrings());
    });
    storyboard.registerViewController(
        QString::fromLatin1(EditScenesViewController::kIdentifier),
        [] { return std::make_unique<EditScenesViewController>(bundleStrings(), bundleImages()); });
    for (const char* identifier :
         {app::kTemperatureSettings, app::kCloudSettings, app::kWindSettings,
          app::kMeanTemperatureSettings, app::kClimatePrecipitationSettings}) {
        // The result is dereferenced untested, so an identifier added to this list must be one
        // that variantForIdentifier knows. The variant is worked out at registration and captured
        // by value, as the loop's variables are gone when the factory runs.
        const auto variant =
            *LayerSettingsViewController::variantForIdentifier(QString::fromLatin1(identifier));
        storyboard.registerViewController(QString::fromLatin1(identifier), [variant] {
            return std::make_unique<LayerSettingsViewController>(
                variant, platform::UserDefaults::standardUserDefaults(), bundleStrings());
        });
    }
}

}  // namespace screens
