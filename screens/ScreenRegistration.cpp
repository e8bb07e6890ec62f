#include "screens/ScreenRegistration.h"

#include "app/root/NubiglobeViewController.h"
#include "app/root/RootScreens.h"
#include "app/root/Storyboard.h"
#include "app/strings/LocalizedStrings.h"
#include "app/traits/DeviceTraits.h"
#include "screens/clock/HVClock.h"
#include "screens/connection/ConnectionIssueViewController.h"
#include "screens/connection/ConnectionScreenViewController.h"
#include "screens/layers/LayerViewController.h"

namespace screens {
namespace {

// A desktop phone window is of the taller kind of phone.
constexpr double kPhonePortraitHeightPoints = 568;

StringLookup appStrings() {
    return [](const QString& key) { return app::LocalizedStrings::shared().localizedString(key); };
}

bool isTablet(const app::Storyboard& storyboard) {
    return !storyboard.traits() || storyboard.traits()->isTablet();
}

}  // namespace

void registerScreens(app::Storyboard& storyboard) {
    const app::Storyboard* board = &storyboard;
    storyboard.registerViewController(
        QString::fromLatin1(app::NubiglobeViewController::kLayerViewController), [board] {
            LayerViewController::Environment environment;
            environment.strings = appStrings();
            environment.traits = board->traits();
            return std::make_unique<LayerViewController>(std::move(environment));
        });
    storyboard.registerViewController(
        QString::fromLatin1(app::kConnectionScreenViewController), [board] {
            const app::DeviceTraits* traits = board->traits();
            ConnectionScreenViewController::Environment environment;
            environment.strings = appStrings();
            environment.device = {isTablet(*board), kPhonePortraitHeightPoints};
            environment.interfaceOrientation =
                traits ? traits->interfaceOrientation() : app::kInterfaceOrientationLandscape;
            return std::make_unique<ConnectionScreenViewController>(std::move(environment));
        });
    storyboard.registerViewController(
        QString::fromLatin1(app::kConnectionIssueViewController), [board] {
            return std::make_unique<ConnectionIssueViewController>(
                ConnectionIssueViewController::Environment{appStrings(), isTablet(*board)});
        });
    storyboard.registerView(QString::fromLatin1(app::kHVClock),
                            [] { return std::make_unique<HVClock>(); });
}

}  // namespace screens
