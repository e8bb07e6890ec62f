#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <memory>

#include "app/globe/MapViewController.h"
#include "app/root/ScenePanel.h"
#include "app/root/Storyboard.h"
#include "app/scenes/PluviSceneManager.h"
#include "screens/PanelScreens.h"
#include "screens/scenes/SceneItemView.h"
#include "screens/scenes/ScenePanelLayout.h"
#include "screens/scenes/SceneViewController.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

using screens::SceneViewController;

TEST(ScenePanelLayout, PlacesTheButtonsAndTheStripByOrientationAndIdiom) {
    const QSize button(44, 44);
    // Landscape on a tablet: a vertical strip between the close button and the pair below.
    screens::ScenePanelFrames f =
        screens::scenePanelLayout({120, 600}, button, button, button, true, true);
    EXPECT_TRUE(f.vertical);
    EXPECT_STREQ(f.closeImage, "arrow_left");
    EXPECT_EQ(f.close, QRect(38, 20, 44, 44));
    EXPECT_EQ(f.edit, QRect(8, 536, 44, 44));
    EXPECT_EQ(f.play, QRect(68, 536, 44, 44));
    EXPECT_EQ(f.container, QRect(0, 74, 120, 536 - 20 - 74));
    // Portrait on a phone: no margins, a horizontal strip.
    f = screens::scenePanelLayout({500, 121}, button, button, button, false, false);
    EXPECT_FALSE(f.vertical);
    EXPECT_STREQ(f.closeImage, "arrow_up");
    EXPECT_EQ(f.close, QRect(0, 39, 44, 44));  // (121 - 44) / 2 = 38.5, away from zero
    EXPECT_EQ(f.edit, QRect(456, 9, 44, 44));
    EXPECT_EQ(f.play, QRect(456, 69, 44, 44));
    EXPECT_EQ(f.container, QRect(44, 0, 456 - 44, 121));
    EXPECT_EQ(screens::centredOffset(10, 3), 4);
    EXPECT_EQ(screens::centredOffset(3, 10), -4);
}

class Root : public app::SceneViewControllerDelegate {
public:
    void sceneViewControllerShouldHide(app::ScenePanel&) override { ++hides; }
    void sceneViewcontrollerSceneWithIndexWasSelected(app::ScenePanel&, int index) override {
        shown.push_back(index);
    }
    std::vector<int> shown;
    int hides = 0;
};

class ScenePanelWidget : public ::testing::Test {
protected:
    void SetUp() override {
        screenstest::widgetsApp();
        auto engine = std::make_unique<testsupport::FakeGlobeEngine>();
        engine_ = engine.get();
        engine_->viewRect = {0, 40, 30, -20};
        map_ = std::make_unique<app::MapViewController>(*defaults_);
        map_->viewDidLoad(std::move(engine));
        for (const char* title : {"Alps", "Andes"})
            map_->sceneMgr()->createSceneAtViewRect({0, 40, 30, -20}, title, 0, {});
        screens::registerPanelScreens(storyboard_);
        window_ = std::make_unique<QWidget>();
        window_->resize(800, 600);
        panelScreen_ =
            storyboard_.instantiateViewControllerWithIdentifier(app::kSceneViewController);
        panel_ = dynamic_cast<SceneViewController*>(panelScreen_.get());
        ASSERT_NE(panel_, nullptr);
        panelScreen_->setParent(window_.get());
        panelScreen_->setGeometry(0, 0, 700, 130);
        ASSERT_EQ(app::linkScenePanel(panel_, &root_, *map_), panel_);
        window_->show();
    }
    void TearDown() override {
        panelScreen_.reset();
        EXPECT_EQ(map_->sceneViewController(), nullptr);  // it unlinked itself
    }
    void frame() {
        map_->update();
        map_->glkViewDrawInRect(0, 320, 200);
    }

    screenstest::TempDefaults defaults_;
    testsupport::FakeGlobeEngine* engine_ = nullptr;
    std::unique_ptr<app::MapViewController> map_;
    app::Storyboard storyboard_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<app::ViewController> panelScreen_;
    SceneViewController* panel_ = nullptr;
    Root root_;
};

TEST_F(ScenePanelWidget, ShowsTheScenesThenTheAddItemAndForwardsTaps) {
    EXPECT_EQ(map_->sceneViewController(), panel_);
    ASSERT_EQ(panel_->numberOfItems(), 3);
    EXPECT_EQ(panel_->item(0)->title(), "Alps");
    EXPECT_TRUE(panel_->item(2)->isAddItem());
    // The thumbnail is a disc: its corners are clear, its centre not.
    const QImage disc = panel_->item(0)->thumbnail();
    EXPECT_EQ(qAlpha(disc.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(disc.pixel(disc.width() / 2, disc.height() / 2)), 255);

    panel_->item(1)->click();
    EXPECT_EQ(root_.shown, std::vector<int>{1});
    EXPECT_TRUE(panel_->item(1)->isItemSelected());
    EXPECT_FALSE(panel_->item(0)->isItemSelected());
    panel_->closeButton()->click();
    EXPECT_EQ(root_.hides, 1);
}

TEST_F(ScenePanelWidget, ThePlayButtonRunsTheShowWithItsRing) {
    EXPECT_TRUE(panel_->playButton()->isEnabled());
    panel_->playButton()->click();
    EXPECT_TRUE(panel_->playButton()->isChecked());
    EXPECT_TRUE(panel_->isSlideShowTimerActive());
    EXPECT_TRUE(panel_->playProgressView()->isVisible());
    EXPECT_EQ(root_.shown, std::vector<int>{0});
    // A touch on the globe stops it.
    map_->gestures().touchesBegan({10, 10});
    EXPECT_FALSE(panel_->playButton()->isChecked());
    EXPECT_FALSE(panel_->isSlideShowTimerActive());
    EXPECT_FALSE(panel_->playProgressView()->isVisible());
    EXPECT_FALSE(panel_->item(0)->isItemSelected());
}

TEST_F(ScenePanelWidget, TheAddItemProposesANameAndSavingAddsTheScene) {
    panel_->item(2)->click();
    ASSERT_NE(panel_->popover(), nullptr);
    screens::AddSceneViewController* add = panel_->addSceneViewController();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->textField()->text(), "View #3");
    // An empty name cannot be saved.
    add->textField()->clear();
    add->didSave();
    EXPECT_NE(panel_->popover(), nullptr);
    add->textField()->setText("Pyrenees");
    add->didSave();
    EXPECT_EQ(panel_->popover(), nullptr);
    frame();  // the capture
    ASSERT_EQ(panel_->numberOfItems(), 4);
    EXPECT_EQ(panel_->item(2)->title(), "Pyrenees");
    EXPECT_TRUE(panel_->item(3)->isAddItem());
}

TEST_F(ScenePanelWidget, TheEditTableDeletesRenamesAndDisablesTheButtonsWhenEmpty) {
    panel_->playButton()->click();
    panel_->editButton()->click();
    EXPECT_FALSE(panel_->isSlideShowTimerActive());  // editing stops the show
    screens::EditScenesViewController* table = panel_->editingViewController();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->numberOfRows(), 2);
    table->titleField(1)->setText("Patagonia");
    emit table->titleField(1)->editingFinished();
    QApplication::processEvents();
    EXPECT_EQ(panel_->item(1)->title(), "Patagonia");
    table->moveDownButton(0)->click();
    EXPECT_EQ(panel_->item(0)->title(), "Patagonia");
    EXPECT_EQ(table->titleField(1)->text(), "Alps");
    for (int i = 0; i < 2; ++i) {
        table->deleteButton(0)->click();
        QApplication::processEvents();
    }
    EXPECT_EQ(table->numberOfRows(), 0);
    EXPECT_EQ(panel_->numberOfItems(), 1);
    EXPECT_FALSE(panel_->editButton()->isEnabled());
    EXPECT_FALSE(panel_->playButton()->isEnabled());
    EXPECT_TRUE(app::PluviSceneManager(*defaults_).scenes().empty());
}

}  // namespace
