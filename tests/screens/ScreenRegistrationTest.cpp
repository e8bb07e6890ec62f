#include <gtest/gtest.h>

#include "app/globe/MapViewController.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootScreens.h"
#include "app/root/Storyboard.h"
#include "app/scenes/PluviSceneDataType.h"
#include "app/traits/DeviceTraits.h"
#include "screens/ScreenRegistration.h"
#include "screens/clock/HVClock.h"
#include "screens/connection/ConnectionIssueViewController.h"
#include "screens/connection/ConnectionScreenViewController.h"
#include "screens/layers/LayerViewController.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

// The root made from the app's storyboard holds the layer panel, the connection screen and the
// clock, wired to its globe screen; the layer panel switches the globe's layers.
TEST(ScreenRegistration, TheRootsChildrenComeFromTheScreensLibrary) {
    screenstest::widgetsApp();
    screenstest::TempDefaults defaults;
    app::DeviceTraits traits(app::DeviceIdiom::Phone);
    traits.windowDidResize({414, 736});
    app::Storyboard storyboard;
    storyboard.setTraits(&traits);
    screens::registerScreens(storyboard);

    app::NubiglobeViewController::Environment environment;
    environment.defaults = defaults.defaults.get();
    environment.storyboard = &storyboard;
    environment.traits = &traits;
    app::NubiglobeViewController root(std::move(environment));
    auto* panel = qobject_cast<screens::LayerViewController*>(root.layerViewController());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(root.mapViewController().layerViewController(),
              static_cast<app::GlobeLayerPanel*>(panel));
    auto* connection = qobject_cast<screens::ConnectionScreenViewController*>(
        root.connectionScreenViewController());
    ASSERT_NE(connection, nullptr);
    // It turns with the window.
    EXPECT_EQ(connection->interfaceOrientation(), traits.interfaceOrientation());
    traits.windowDidResize({414, 736});
    EXPECT_EQ(connection->interfaceOrientation(), app::kInterfaceOrientationPortrait);
    EXPECT_NE(qobject_cast<screens::HVClock*>(root.clock()), nullptr);
    std::unique_ptr<app::ViewController> issue =
        storyboard.instantiateViewControllerWithIdentifier(app::kConnectionIssueViewController);
    EXPECT_NE(qobject_cast<screens::ConnectionIssueViewController*>(issue.get()), nullptr);

    auto engine = std::make_unique<testsupport::FakeGlobeEngine>();
    testsupport::FakeGlobeEngine* e = engine.get();
    root.mapViewController().viewDidLoad(std::move(engine));
    emit root.mapView()->engineCreated();
    const int wind = panel->model().indexOfType(app::kLayerWind);
    EXPECT_TRUE(e->isWindEnabled());  // every start's layer, shown selected
    EXPECT_TRUE(panel->model().isSelected(wind));
    panel->model().tapItem(panel->model().indexOfType(app::kLayerTemperature));
    EXPECT_TRUE(e->isTemperatureEnabled());
    EXPECT_FALSE(e->isWindEnabled());  // one main layer at a time
    EXPECT_FALSE(panel->model().isSelected(wind));

    // Layers a scene's mask switches show in the panel.
    root.mapViewController().layerSwitches().setLayersForPluviSceneDataType(
        app::scenetype::kPrecipitation);
    EXPECT_EQ(panel->model().selectedIndices(),
              std::vector<int>{panel->model().indexOfType(app::kLayerPrecipitation)});
}

}  // namespace
