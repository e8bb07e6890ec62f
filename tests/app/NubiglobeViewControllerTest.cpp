#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/globe/MapViewController.h"
#include "app/presentation/ViewController.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "app/slider/HVSlider.h"
#include "app/traits/DeviceTraits.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MirroringFakes.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

using app::NubiglobeViewController;
using testsupport::FakeGlobeEngine;

// A child that records its wiring.
class RecordingChild : public app::ViewController {
public:
    int loads = 0;
    void mapViewDidLoad() override { ++loads; }
};

// The root screen without a window: the globe view is never shown (no GL here), and the test
// gives the globe screen a fake engine as the view would.
class Root : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        storyboard_.registerViewController(NubiglobeViewController::kLayerViewController, [this] {
            auto child = std::make_unique<RecordingChild>();
            made_ = child.get();
            return child;
        });
        NubiglobeViewController::Environment environment;
        environment.defaults = defaults_.get();
        environment.storyboard = &storyboard_;
        environment.traits = &traits_;
        root_ = std::make_unique<NubiglobeViewController>(std::move(environment));
        auto engine = std::make_unique<FakeGlobeEngine>();
        engine_ = engine.get();
        root_->mapViewController().viewDidLoad(std::move(engine));
    }

    // Lays the root out at a size, as a resize of its window would, and draws a frame.
    void layOut(int width, int height) {
        root_->resize(width, height);
        root_->layoutBars();
        draw();
    }
    void draw() {
        root_->mapViewController().glkViewDrawInRect(0, root_->width(), root_->height());
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    app::Storyboard storyboard_;
    app::DeviceTraits traits_;
    RecordingChild* made_ = nullptr;
    std::unique_ptr<NubiglobeViewController> root_;
    FakeGlobeEngine* engine_ = nullptr;
};

TEST_F(Root, BarsLieOverTheGlobeAndTheEngineKeepsTheirStripsFree) {
    layOut(800, 600);
    app::MapViewController& map = root_->mapViewController();
    // The globe fills the root; the bottom bar lies over its lower edge.
    EXPECT_EQ(root_->mapView()->geometry(), QRect(0, 0, 800, 600));
    const QRect bar = root_->bottomBar()->geometry();
    EXPECT_EQ(bar.bottom(), 599);
    EXPECT_EQ(bar.width(), 800);
    ASSERT_GT(bar.height(), 20);
    EXPECT_TRUE(root_->mapView()->geometry().contains(bar));
    EXPECT_EQ(map.bottomBorderHeight(), float(bar.height()));
    EXPECT_EQ(map.topBorderHeight(), 0.0f);  // the top bar has nothing to show yet
    EXPECT_EQ(engine_->topBorder, 0.0f);
    EXPECT_EQ(engine_->bottomBorder, float(600 - bar.height()));

    // A shown top bar covers its height; the engine's insets follow at the screen's scale.
    root_->topBar()->setMinimumHeight(44);
    root_->topBar()->show();
    root_->layoutBars();
    traits_.setScreenScale(2.0f);
    draw();
    EXPECT_EQ(map.topBorderHeight(), 44.0f);
    EXPECT_EQ(engine_->topBorder, 88.0f);
    EXPECT_EQ(engine_->bottomBorder, 2.0f * (600 - bar.height()));

    // Hiding a bar gives its height back.
    root_->bottomBar()->hide();
    draw();
    EXPECT_EQ(map.bottomBorderHeight(), 0.0f);
    EXPECT_EQ(engine_->bottomBorder, 2.0f * 600);
    root_->topBar()->hide();
    draw();
    EXPECT_EQ(engine_->topBorder, 0.0f);

    // A resize keeps the bar on the bottom edge.
    root_->bottomBar()->show();
    layOut(500, 900);
    EXPECT_EQ(root_->bottomBar()->geometry().bottom(), 899);
    EXPECT_EQ(root_->mapViewController().bottomBorderHeight(), float(root_->bottomBar()->height()));
}

TEST_F(Root, ChildrenComeFromTheStoryboardWiredToTheGlobeScreen) {
    ASSERT_NE(made_, nullptr);
    EXPECT_EQ(root_->childViewController(NubiglobeViewController::kLayerViewController), made_);
    EXPECT_EQ(made_->identifier(), NubiglobeViewController::kLayerViewController);
    EXPECT_EQ(made_->mapViewController(), &root_->mapViewController());
    EXPECT_TRUE(root_->bottomBar()->isAncestorOf(made_));
    EXPECT_EQ(NubiglobeViewController::of(made_), root_.get());
    EXPECT_EQ(NubiglobeViewController::of(nullptr), nullptr);
    // They hear of every engine the globe view makes.
    EXPECT_EQ(made_->loads, 0);
    emit root_->mapView()->engineCreated();
    emit root_->mapView()->engineCreated();
    EXPECT_EQ(made_->loads, 2);

    // One storm reader, read and drawn by the globe screen, which is told a storm picked.
    ASSERT_NE(root_->stormReader(), nullptr);
    EXPECT_EQ(root_->mapViewController().storms().stormReader(), root_->stormReader());
    EXPECT_EQ(root_->stormReader()->events().lock(),
              root_->mapViewController().storms().eventDelegate().lock());
    EXPECT_NE(root_->stormReader()->events().lock(), nullptr);

    // Without a storyboard the root has no children and still works.
    NubiglobeViewController bare({defaults_.get()});
    EXPECT_EQ(bare.childViewController(NubiglobeViewController::kLayerViewController), nullptr);
}

TEST_F(Root, PlayButtonPlaysAndTheSliderStopsIt) {
    app::MapViewController& map = root_->mapViewController();
    root_->playPauseButton()->click();
    EXPECT_TRUE(map.isTimeIndexRunning());
    EXPECT_TRUE(root_->playPauseButton()->isChecked());
    emit root_->slider()->valueChanged(0.5f);
    EXPECT_FALSE(map.isTimeIndexRunning());
    EXPECT_FALSE(root_->playPauseButton()->isChecked());
    root_->btnPlayPauseWasPressed();
    root_->btnPlayPauseWasPressed();
    EXPECT_FALSE(map.isTimeIndexRunning());
}

// A phone's bar keeps its width for the slider: the date stands over the globe, above it.
TEST_F(Root, OnAPhoneTheDateStandsAboveTheBar) {
    EXPECT_TRUE(root_->bottomBar()->isAncestorOf(root_->timestamp()));
    app::DeviceTraits phone(app::DeviceIdiom::Phone);
    NubiglobeViewController::Environment environment;
    environment.defaults = defaults_.get();
    environment.traits = &phone;
    NubiglobeViewController onPhone(std::move(environment));
    onPhone.resize(414, 736);
    onPhone.layoutBars();
    EXPECT_FALSE(onPhone.bottomBar()->isAncestorOf(onPhone.timestamp()));
    EXPECT_EQ(onPhone.timestamp()->geometry().bottom() + 1, onPhone.bottomBar()->geometry().top());
    EXPECT_EQ(onPhone.mapViewController().bottomBorderHeight(),
              float(onPhone.bottomBar()->height()));
}

}  // namespace

namespace {

// The root screen mirrors while it shows: a screen attached then brings the second globe,
// the overlay covers the device's globe under the bars, and the quick settings' switch ends
// it. Hidden, the root heeds no screen.
TEST(RootMirroring, TheRootMirrorsWhileItShows) {
    apptest::widgetsApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    platform::UserDefaults defaults(dir.filePath("defaults.plist").toStdString());
    defaults.setBool(true, "appleTV");
    apptest::FakeScreens screens;
    screens.list = {apptest::kDevice};
    apptest::FakeDisplay* display = nullptr;
    NubiglobeViewController::Environment environment;
    environment.defaults = &defaults;
    environment.screens = &screens;
    environment.machine = QStringLiteral("iPad3,1");
    environment.makeMirrorDisplay = [&] {
        auto made = std::make_unique<apptest::FakeDisplay>(defaults, nullptr);
        display = made.get();
        return made;
    };
    NubiglobeViewController root(std::move(environment));
    root.mapViewController().viewDidLoad(std::make_unique<FakeGlobeEngine>());
    root.resize(800, 600);
    root.layoutBars();

    screens.attach(apptest::kTV);  // not shown yet
    EXPECT_EQ(root.mirroredMapViewController(), nullptr);
    root.show();
    screens.detach(apptest::kTV.id);
    screens.attach(apptest::kTV);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(root.mirroredMapViewController(), &display->controller);
    EXPECT_EQ(root.mapViewController().mirrored(), &display->controller);
    QWidget* overlay = root.secondScreenOverlay();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), root.rect());
    const QObjectList& stack = root.children();  // back to front
    EXPECT_GT(stack.indexOf(overlay), stack.indexOf(root.mapView()));
    EXPECT_LT(stack.indexOf(overlay), stack.indexOf(root.topBar()));
    EXPECT_LT(stack.indexOf(overlay), stack.indexOf(root.bottomBar()));

    defaults.setBool(false, "appleTV");
    root.appleTVEnabledChanged(false);
    EXPECT_EQ(root.mirroredMapViewController(), nullptr);
    EXPECT_EQ(root.mapViewController().mirrored(), nullptr);
    EXPECT_FALSE(overlay->isVisible());

    root.hide();
    EXPECT_FALSE(root.mirroring().isObservingScreens());
}

}  // namespace
