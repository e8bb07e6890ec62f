// The scene strip of a tablet's landscape column, short as at 1280x800: it shows that it
// scrolls and keeps where it was scrolled to when the list changes (a save).
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <memory>

#include "app/globe/MapViewController.h"
#include "app/root/ScenePanel.h"
#include "app/root/Storyboard.h"
#include "app/scenes/PluviSceneManager.h"
#include "screens/PanelScreens.h"
#include "screens/scenes/AddSceneViewController.h"
#include "screens/scenes/SceneItemView.h"
#include "screens/scenes/SceneViewController.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

using screens::SceneViewController;

class NoRoot : public app::SceneViewControllerDelegate {
public:
    void sceneViewControllerShouldHide(app::ScenePanel&) override {}
    void sceneViewcontrollerSceneWithIndexWasSelected(app::ScenePanel&, int) override {}
};

class SceneStrip : public ::testing::Test {
protected:
    void SetUp() override {
        screenstest::widgetsApp();
        auto engine = std::make_unique<testsupport::FakeGlobeEngine>();
        engine->viewRect = {0, 40, 30, -20};
        map_ = std::make_unique<app::MapViewController>(*defaults_);
        map_->viewDidLoad(std::move(engine));
        for (const char* title : {"Alps", "Andes", "Atlas", "Urals"})
            map_->sceneMgr()->createSceneAtViewRect({0, 40, 30, -20}, title, 0, {});
        screens::registerPanelScreens(storyboard_);
        window_ = std::make_unique<QWidget>();
        window_->resize(400, 600);
        screen_ = storyboard_.instantiateViewControllerWithIdentifier(app::kSceneViewController);
        panel_ = dynamic_cast<SceneViewController*>(screen_.get());
        ASSERT_NE(panel_, nullptr);
        screen_->setParent(window_.get());
        // The landscape column's panel at 1280x800: as wide as the tool bar, 280 points long.
        screen_->setGeometry(0, 0, 140, 280);
        ASSERT_EQ(app::linkScenePanel(panel_, &root_, *map_), panel_);
        window_->show();
    }
    void TearDown() override { screen_.reset(); }
    QScrollBar* along() const { return panel_->containerView()->verticalScrollBar(); }
    // The arrows that show lie over no item in sight: they have the strip's ends to themselves.
    void expectArrowsOverNoItem() const {
        const QWidget* viewport = panel_->containerView()->viewport();
        const QRect inSight(viewport->mapTo(panel_, QPoint(0, 0)), viewport->size());
        for (const QToolButton* arrow : {panel_->moreBeforeButton(), panel_->moreAfterButton()}) {
            if (!arrow->isVisible()) continue;
            for (int i = 0; i < panel_->numberOfItems(); ++i) {
                const QWidget* item = panel_->item(i);
                const QRect shown =
                    QRect(item->mapTo(panel_, QPoint(0, 0)), item->size()).intersected(inSight);
                EXPECT_FALSE(shown.intersects(arrow->geometry()))
                    << "item " << i << " at " << shown.y() << " to " << shown.bottom()
                    << ", an arrow at " << arrow->y() << " to " << arrow->geometry().bottom();
            }
        }
    }

    screenstest::TempDefaults defaults_;
    std::unique_ptr<app::MapViewController> map_;
    app::Storyboard storyboard_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<app::ViewController> screen_;
    SceneViewController* panel_ = nullptr;
    NoRoot root_;
};

// A change of the list (a scene saved, renamed or deleted) leaves the strip where the user
// scrolled it.
TEST_F(SceneStrip, KeepsItsScrollPositionWhenTheListChanges) {
    ASSERT_EQ(panel_->numberOfItems(), 5);
    ASSERT_GT(along()->maximum(), 0) << "the scenes do not fit";
    const int at = along()->maximum() / 2 + 1;
    along()->setValue(at);
    // A scene saved from the add item, as the user does.
    panel_->item(4)->click();
    screens::AddSceneViewController* add = panel_->addSceneViewController();
    ASSERT_NE(add, nullptr);
    add->didSave();
    map_->update();
    map_->glkViewDrawInRect(0, 320, 200);  // the capture
    QCoreApplication::processEvents();
    ASSERT_EQ(panel_->numberOfItems(), 6);
    EXPECT_EQ(along()->value(), at);
}

// While scenes lie beyond an end of the strip, an arrow at that end says so and scrolls
// towards it; at the start only the far end's arrow shows, at the far end only the start's.
// Wherever the strip is scrolled, no arrow lies over an item.
TEST_F(SceneStrip, ArrowsShowWhereMoreScenesLieAndScrollThere) {
    QToolButton* before = panel_->moreBeforeButton();
    QToolButton* after = panel_->moreAfterButton();
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(along()->value(), 0);
    EXPECT_FALSE(before->isVisible());
    EXPECT_TRUE(after->isVisible());
    // It lies on the strip's far end, inside the panel.
    const QRect strip = panel_->containerView()->geometry();
    EXPECT_TRUE(strip.contains(after->geometry())) << "on the strip";
    EXPECT_GT(after->geometry().center().y(), strip.center().y()) << "at the far end";
    expectArrowsOverNoItem();

    after->click();
    EXPECT_GT(along()->value(), 0);
    EXPECT_TRUE(before->isVisible());
    expectArrowsOverNoItem();
    while (along()->value() < along()->maximum() && after->isVisible()) after->click();
    EXPECT_EQ(along()->value(), along()->maximum());
    EXPECT_FALSE(after->isVisible());
    EXPECT_TRUE(before->isVisible());
    expectArrowsOverNoItem();
    before->click();
    EXPECT_LT(along()->value(), along()->maximum());

    // All scenes in sight: no arrows.
    screen_->setGeometry(0, 0, 140, 700);
    QCoreApplication::processEvents();
    ASSERT_EQ(along()->maximum(), 0);
    EXPECT_FALSE(before->isVisible());
    EXPECT_FALSE(after->isVisible());
}

}  // namespace
