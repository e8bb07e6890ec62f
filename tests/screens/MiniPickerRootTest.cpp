// The mini picker in the root made from the app's storyboard: the tool bar's picker item follows
// the picker when it is dropped over space, and Escape closes it. The pointer and the keys go
// the way the window system sends them, through the application's event filters.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

#include "app/globe/GlobePanels.h"
#include "app/globe/GlobePickers.h"
#include "app/globe/MapViewController.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/SettingsBar.h"
#include "app/scenes/PluviSceneDataType.h"
#include "platform/Dispatch.h"
#include "screens/ScreenRegistration.h"
#include "screens/minipicker/MapMiniPicker.h"
#include "screens/toolbar/SettingsBarViewController.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/screens/SettingsTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

// The root from the app's storyboard over a fake engine, temperature shown. The globe (a flat
// map) fills the left half of the globe's view; its right half is space.
class MiniPickerRoot : public ::testing::Test {
protected:
    void SetUp() override {
        screenstest::widgetsApp();
        screens::registerScreens(storyboard_);
        screens::registerSettingsScreens(
            storyboard_, screenstest::settingsEnvironment(*defaults_, nullptr, false));
        app::NubiglobeViewController::Environment environment;
        environment.defaults = defaults_.defaults.get();
        environment.storyboard = &storyboard_;
        root_ = std::make_unique<app::NubiglobeViewController>(std::move(environment));
        root_->resize(1024, 768);
        auto engine = std::make_unique<testsupport::FakeGlobeEngine>();
        globe_ = engine.get();
        map().viewDidLoad(std::move(engine));
        map().layerSwitches().setLayersForPluviSceneDataType(app::scenetype::kTemperature);
        root_->layoutBars();
        globe_->viewWidth = float(root_->mapView()->width() / 2);
        globe_->viewHeight = float(root_->mapView()->height());
        bar_ = qobject_cast<screens::SettingsBarViewController*>(
            root_->settingsBarViewController());
        ASSERT_NE(bar_, nullptr);
        bar_->selectedDataChanged();
        item_ = bar_->model().indexOfItem(app::kToolItemPicker);
        picker_ = dynamic_cast<screens::MapMiniPicker*>(map().pickers().pickerController());
        ASSERT_NE(picker_, nullptr);
    }

    app::MapViewController& map() { return root_->mapViewController(); }
    void frame() {
        map().update();
        map().glkViewDrawInRect(0, root_->mapView()->width(), root_->mapView()->height());
    }
    bool itemSelected() const { return bar_->model().isSelected(item_); }
    // The picker item tapped: the picker pops in at the globe view's centre (on the globe's
    // right edge: it is moved onto the globe before each test drags it).
    void pickerIn() {
        bar_->model().tapItem(item_);
        frame();
        ASSERT_TRUE(picker_->isPickerVisible());
        ASSERT_TRUE(itemSelected());
    }
    // A drag of the bubble with the mouse from its centre to `to` (a point of the globe's
    // view), released there.
    void drag(QPointF to) {
        QWidget* bubble = picker_->picker().view();
        const QPointF from = QRectF(bubble->rect()).center();
        send(bubble, QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The bubble follows the pointer: where `to` lies in it changes with the move.
        send(bubble, QEvent::MouseMove, bubble->mapFrom(root_->mapView(), to), Qt::LeftButton);
        send(bubble, QEvent::MouseButtonRelease, bubble->mapFrom(root_->mapView(), to),
             Qt::NoButton);
    }
    static void send(QWidget* to, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, to->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    }
    void escape() {
        QWidget* target = root_->mapView();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
    QPointF onTheGlobe() const { return {globe_->viewWidth / 4, globe_->viewHeight / 2}; }
    QPointF inSpace() const { return {globe_->viewWidth * 1.5, globe_->viewHeight / 2}; }

    screenstest::TempDefaults defaults_;
    app::Storyboard storyboard_;
    std::unique_ptr<app::NubiglobeViewController> root_;
    testsupport::FakeGlobeEngine* globe_ = nullptr;
    screens::SettingsBarViewController* bar_ = nullptr;
    int item_ = -1;
    screens::MapMiniPicker* picker_ = nullptr;
};

// Dropped over space, the picker goes at once, and the next frame unselects its item; dragged
// over space and back onto the globe, it stays and so does the item.
TEST_F(MiniPickerRoot, APickerDroppedOverSpaceUnselectsTheToolBarsPickerItem) {
    pickerIn();
    drag(onTheGlobe());
    frame();
    ASSERT_TRUE(picker_->isPickerVisible());
    ASSERT_TRUE(picker_->isPickerOnScreen());
    EXPECT_TRUE(itemSelected());

    drag(inSpace());
    EXPECT_FALSE(picker_->isPickerVisible()) << "a drop over space removes it at once";
    frame();
    EXPECT_FALSE(itemSelected());
    frame();
    EXPECT_FALSE(itemSelected());

    // In again: the item is selected again and stays so over frames.
    pickerIn();
    drag(onTheGlobe());
    frame();
    frame();
    EXPECT_TRUE(itemSelected());
}

// Escape closes the mini picker as its item would, after what lies in front of it and before
// full-screen mode; over space (not on screen) as well.
TEST_F(MiniPickerRoot, EscapeClosesTheMiniPicker) {
    pickerIn();
    drag(onTheGlobe());
    frame();
    escape();
    EXPECT_FALSE(itemSelected());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !picker_->isPickerVisible(); }, 10));
    frame();
    EXPECT_FALSE(itemSelected());

    // Dragged over space but held there (not dropped): not on screen, still closed by Escape.
    pickerIn();
    picker_->setPosition(inSpace());
    frame();
    ASSERT_TRUE(picker_->isPickerVisible());
    ASSERT_FALSE(picker_->isPickerOnScreen());
    root_->btnFullscreenWasPressed();
    ASSERT_TRUE(root_->isFullscreen());
    escape();
    EXPECT_FALSE(itemSelected());
    EXPECT_TRUE(root_->isFullscreen()) << "the picker went first";
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !picker_->isPickerVisible(); }, 10));
    escape();
    EXPECT_FALSE(root_->isFullscreen());
}

}  // namespace
