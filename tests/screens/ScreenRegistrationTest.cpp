#include <gtest/gtest.h>

#include "app/globe/MapViewController.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/QuickSettingsViewControllerDelegate.h"
#include "app/root/Storyboard.h"
#include "screens/ScreenRegistration.h"
#include "screens/layers/TemperatureSwitch.h"
#include "screens/quicksettings/QuickSettingsViewController.h"
#include "screens/settings/SettingsRootViewController.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

// The layer panel's place holds the temperature switch, which the root makes from the
// storyboard and which switches the temperature layer of the globe screen's engine.
TEST(ScreenRegistration, TheLayerPlaceHoldsTheTemperatureSwitch) {
    screenstest::widgetsApp();
    screenstest::TempDefaults defaults;
    app::Storyboard storyboard;
    screens::registerScreens(storyboard);
    ASSERT_TRUE(storyboard.hasViewController(app::NubiglobeViewController::kLayerViewController));

    app::NubiglobeViewController::Environment environment;
    environment.defaults = defaults.defaults.get();
    environment.storyboard = &storyboard;
    app::NubiglobeViewController root(std::move(environment));
    auto* temperature = qobject_cast<screens::TemperatureSwitch*>(
        root.childViewController(app::NubiglobeViewController::kLayerViewController));
    ASSERT_NE(temperature, nullptr);

    auto engine = std::make_unique<testsupport::FakeGlobeEngine>();
    testsupport::FakeGlobeEngine* e = engine.get();
    root.mapViewController().viewDidLoad(std::move(engine));
    EXPECT_FALSE(e->isTemperatureEnabled());
    EXPECT_TRUE(e->isWindEnabled());       // the first start's layer
    emit root.mapView()->engineCreated();  // on at start
    EXPECT_TRUE(e->isTemperatureEnabled());
    EXPECT_TRUE(e->isTemperatureOnLand());
    EXPECT_FALSE(e->isWindEnabled());  // one main layer at a time, as the layer panel's
    temperature->button()->click();
    EXPECT_FALSE(e->isTemperatureEnabled());
    EXPECT_FALSE(e->isTemperatureOnLand());
}

// The root opens the quick settings panel and the settings root by their identifiers; the
// panel takes the root as its delegate.
TEST(ScreenRegistration, TheSettingsScreensAreMadeByTheirIdentifiers) {
    screenstest::widgetsApp();
    app::Storyboard storyboard;
    screens::registerScreens(storyboard);
    auto quick = storyboard.instantiateViewControllerWithIdentifier(
        QString::fromLatin1(app::kQuickSettingsViewController));
    ASSERT_NE(qobject_cast<screens::QuickSettingsViewController*>(quick.get()), nullptr);
    EXPECT_EQ(quick->identifier(), "quickSettingsViewController");
    EXPECT_NE(dynamic_cast<app::QuickSettingsPanel*>(quick.get()), nullptr);
    auto root = storyboard.instantiateViewControllerWithIdentifier(
        QString::fromLatin1(app::kSettingsRootViewController));
    auto* settings = qobject_cast<screens::SettingsRootViewController*>(root.get());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->tableView()->numberOfSections(), 3);
}

}  // namespace
