#include <gtest/gtest.h>

#include <QCursor>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <memory>

#include "app/globe/MapViewController.h"
#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverHost.h"
#include "app/root/ScenePanel.h"
#include "app/root/Storyboard.h"
#include "app/scenes/PluviSceneManager.h"
#include "app/traits/DeviceTraits.h"
#include "screens/PanelScreens.h"
#include "screens/scenes/EditScenesViewController.h"
#include "screens/scenes/SceneItemView.h"
#include "screens/scenes/ScenePanelLayout.h"
#include "screens/scenes/SceneViewController.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"
#include "tests/support/GoldenImage.h"

namespace {

using screens::SceneViewController;

TEST(ScenePanelLayout, FitsTheButtonsAndItemsToTheStripsThickness) {
    struct Case {
        const char* name;
        bool tablet, landscape;
        QSize view;
        QRect close, edit, play, container;
        int ring;
        QSize item;
        QRect disc;
        bool titles;
    };
    const QSize titled(84, 96);
    const QRect titledDisc(10, 4, 64, 64);
    // clang-format off
    const Case cases[] = {
        // A tablet's strips hold full-size buttons 30 points either side of the centre line and
        // titled items, inside margins.
        {"tablet portrait", true, false, {384, 120}, {20, 38, 44, 44}, {320, 8, 44, 44},
         {320, 68, 44, 44}, {74, 0, 226, 120}, 40, titled, titledDisc, true},
        {"tablet landscape", true, true, {140, 300}, {48, 20, 44, 44}, {18, 236, 44, 44},
         {78, 236, 44, 44}, {0, 74, 140, 142}, 40, titled, titledDisc, true},
        {"long tablet column", true, true, {120, 600}, {38, 20, 44, 44}, {8, 536, 44, 44},
         {68, 536, 44, 44}, {0, 74, 120, 442}, 40, titled, titledDisc, true},
        // A phone's 60-point strip: edit and play share its thickness, the discs fill it but
        // for a small margin and go without titles.
        {"phone portrait", false, false, {207, 60}, {0, 8, 44, 44}, {163, 2, 44, 28},
         {163, 30, 44, 28}, {44, 0, 119, 60}, 24, {52, 52}, {0, 0, 52, 52}, false},
        {"phone landscape", false, true, {60, 160}, {8, 0, 44, 44}, {2, 116, 28, 44},
         {30, 116, 28, 44}, {0, 44, 60, 72}, 24, {52, 52}, {0, 0, 52, 52}, false},
        // Centres on a half point go away from zero.
        {"odd phone strip", false, false, {200, 61}, {0, 9, 44, 44}, {156, 3, 44, 28},
         {156, 31, 44, 28}, {44, 0, 112, 61}, 24, {53, 53}, {0, 0, 53, 53}, false},
        // A phone's strip thick enough for everything: no margins, full sizes.
        {"thick phone strip", false, false, {500, 121}, {0, 39, 44, 44}, {456, 9, 44, 44},
         {456, 69, 44, 44}, {44, 0, 412, 121}, 40, titled, titledDisc, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const screens::ScenePanelFrames f =
            screens::scenePanelLayout(c.view, c.landscape, c.tablet);
        EXPECT_EQ(f.vertical, c.landscape);
        EXPECT_STREQ(f.closeImage, c.landscape ? "arrow_left" : "arrow_up");
        EXPECT_EQ(f.close, c.close);
        EXPECT_EQ(f.edit, c.edit);
        EXPECT_EQ(f.play, c.play);
        EXPECT_EQ(f.container, c.container);
        EXPECT_EQ(f.ring, c.ring);
        EXPECT_EQ(f.item, c.item);
        EXPECT_EQ(f.disc, c.disc);
        EXPECT_EQ(f.titles, c.titles);
        EXPECT_EQ(f.contentInsets, c.landscape ? QMargins(0, 10, 0, 10) : QMargins(10, 0, 10, 0));
        // Nothing leaves the panel or overlaps, and an item fits across the strip.
        const QRect panel(QPoint(0, 0), c.view);
        for (const QRect& r : {f.close, f.edit, f.play, f.container}) {
            EXPECT_TRUE(panel.contains(r))
                << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        }
        EXPECT_FALSE(f.edit.intersects(f.play));
        EXPECT_FALSE(f.close.intersects(f.container));
        EXPECT_FALSE(f.edit.intersects(f.container));
        EXPECT_LE(f.ring, std::min(f.play.width(), f.play.height()));
        EXPECT_TRUE(QRect(QPoint(0, 0), f.item).contains(f.disc));
        const int across = c.landscape ? f.item.width() : f.item.height();
        EXPECT_LE(across + 4, c.landscape ? f.container.width() : f.container.height());
    }
    EXPECT_EQ(screens::centredOffset(10, 3), 4);
    EXPECT_EQ(screens::centredOffset(3, 10), -4);
}

QStringList sceneTitles(const app::PluviSceneManager& manager) {
    QStringList list;
    for (const app::PluviScenePtr& scene : manager.scenes())
        list << scene->title().value_or(QString());
    return list;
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

// The name entry lies on the popover's dark chrome under the black bar: its bar buttons, the
// field and the help text all read.
TEST_F(ScenePanelWidget, GoldenAddScenePopoverReadsOnItsDarkChrome) {
    QCursor::setPos(1000, 1000);  // no button drawn as hovered
    // A globe's blue behind it; the window keeps the platform's palette, as the app's does.
    auto* globe = new QWidget(window_.get());
    globe->setAutoFillBackground(true);
    QPalette blue = globe->palette();
    blue.setColor(QPalette::Window, QColor(70, 110, 150));
    globe->setPalette(blue);
    globe->setGeometry(window_->rect());
    globe->lower();
    globe->show();
    panel_->item(2)->click();
    ASSERT_NE(panel_->popover(), nullptr);
    screens::AddSceneViewController* add = panel_->addSceneViewController();
    ASSERT_NE(add, nullptr);
    QApplication::processEvents();
    // No caret, which blinks.
    add->textField()->deselect();
    add->textField()->clearFocus();

    const app::NavigationItem item = add->navigationItem();
    for (QWidget* widget : {item.leftBarButtonItem, item.rightBarButtonItem}) {
        auto* button = qobject_cast<QToolButton*>(widget);
        ASSERT_NE(button, nullptr);
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_TRUE(button->autoRaise());  // words in the bar, no boxes
        const QPalette& palette = button->palette();
        EXPECT_GE(apptest::contrastRatio(palette.color(QPalette::ButtonText), Qt::black), 4.5);
        EXPECT_GE(apptest::contrastRatio(palette.color(QPalette::ButtonText),
                                         palette.color(QPalette::Button)),
                  4.5);
    }
    const QRect frame = panel_->popover()->geometry();
    const QImage pixels = window_->grab(frame).toImage().convertToFormat(QImage::Format_RGBA8888);
    // The help text's last line is short: the end of the label shows the chrome behind it.
    const QLabel& help = *add->descriptionLabel();
    const QPoint blank =
        help.mapTo(window_.get(), QPoint(help.width() - 3, help.height() - 3)) - frame.topLeft();
    const QColor behind = pixels.pixelColor(blank);
    EXPECT_GE(apptest::contrastRatio(help.palette().color(QPalette::WindowText), behind), 4.5)
        << behind.name().toStdString();
    EXPECT_TRUE(testsupport::matchesGolden("screens/add-scene-popover", pixels.constBits(),
                                           pixels.width(), pixels.height()));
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
        ASSERT_NE(table->deleteConfirmation(0), nullptr);
        table->deleteConfirmation(0)->click();
        QApplication::processEvents();
    }
    EXPECT_EQ(table->numberOfRows(), 0);
    EXPECT_EQ(panel_->numberOfItems(), 1);
    EXPECT_FALSE(panel_->editButton()->isEnabled());
    EXPECT_FALSE(panel_->playButton()->isEnabled());
    EXPECT_TRUE(app::PluviSceneManager(*defaults_).scenes().empty());
}

// A delete asks first, as in the favourites' table: the row's delete control only offers
// "Delete"; taking the offer back (the control again, or a press on another row) keeps the
// scene, in the list and as saved.
TEST_F(ScenePanelWidget, DeletingASceneAsksFirstAndACancelledConfirmKeepsIt) {
    panel_->editButton()->click();
    screens::EditScenesViewController* table = panel_->editingViewController();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->numberOfRows(), 2);
    EXPECT_EQ(table->deleteConfirmation(1), nullptr);
    // Wide enough for a row's title, buttons and the offered "Delete".
    ASSERT_NE(panel_->popover(), nullptr);
    EXPECT_GE(panel_->popover()->width(), table->preferredContentSize().width());

    struct Cancel {
        const char* name;
        std::function<void()> takeBack;
    };
    const std::vector<Cancel> cancels = {
        {"the delete control again", [&] { table->deleteButton(1)->click(); }},
        {"a press on another row",
         [&] {
             QWidget* other = table->titleField(0)->parentWidget();
             const QPointF at(2, 2);
             QMouseEvent press(QEvent::MouseButtonPress, at, other->mapToGlobal(at), Qt::LeftButton,
                               Qt::LeftButton, {});
             QApplication::sendEvent(other, &press);
         }},
    };
    for (const Cancel& cancel : cancels) {
        SCOPED_TRACE(cancel.name);
        table->deleteButton(1)->click();
        QApplication::processEvents();
        ASSERT_NE(table->deleteConfirmation(1), nullptr) << "offered, not done";
        EXPECT_TRUE(table->deleteConfirmation(1)->isVisible());
        EXPECT_EQ(sceneTitles(*map_->sceneMgr()), QStringList({"Alps", "Andes"}));
        EXPECT_EQ(sceneTitles(app::PluviSceneManager(*defaults_)), QStringList({"Alps", "Andes"}));
        cancel.takeBack();
        QApplication::processEvents();
        EXPECT_EQ(table->deleteConfirmation(1), nullptr);
        EXPECT_EQ(table->numberOfRows(), 2);
        EXPECT_EQ(panel_->numberOfItems(), 3);
        EXPECT_EQ(sceneTitles(app::PluviSceneManager(*defaults_)), QStringList({"Alps", "Andes"}));
    }

    // Confirmed: the scene goes, from the table, the strip and the saved list.
    table->deleteButton(1)->click();
    table->deleteConfirmation(1)->click();
    QApplication::processEvents();
    EXPECT_EQ(table->numberOfRows(), 1);
    EXPECT_EQ(table->titleField(0)->text(), "Alps");
    EXPECT_EQ(panel_->numberOfItems(), 2);
    EXPECT_EQ(sceneTitles(app::PluviSceneManager(*defaults_)), QStringList({"Alps"}));
}

// A click of the mouse on `target` as the window system delivers it: to the window, at the
// target's middle.
void userClick(QWidget* target) {
    QWidget* window = target->window();
    const QPointF at = target->mapTo(window, QPointF(target->rect().center()));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, window->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(window->windowHandle(), &event);
    }
    QApplication::processEvents();
}

// While a row offers "Delete", a click anywhere but on it takes the offer back and does nothing
// else: another row's name field, refresh button or move arrows, the row's own arrows or delete
// control, the bar above the list. Afterwards the list's controls act again.
TEST_F(ScenePanelWidget, AClickOutsideTheOfferedDeleteOnlyTakesItBack) {
    // A refresh would take the view as it is now, another one than the scenes'.
    engine_->viewRect = {60, 10, 90, -30};
    panel_->editButton()->click();
    screens::EditScenesViewController* table = panel_->editingViewController();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->numberOfRows(), 2);
    auto* bar = panel_->popover()->findChild<app::NavigationStack*>();
    ASSERT_NE(bar, nullptr);
    const float alpsX = map_->sceneMgr()->scenes()[0]->viewRect().x;

    struct Click {
        const char* name;
        std::function<QWidget*()> target;
    };
    const std::vector<Click> clicks = {
        {"another row's name field", [&] { return table->titleField(0); }},
        {"another row's refresh button", [&] { return table->refreshButton(0); }},
        {"another row's move arrow", [&] { return table->moveDownButton(0); }},
        {"the row's own move arrow", [&] { return table->moveUpButton(1); }},
        {"the row's own delete control", [&] { return table->deleteButton(1); }},
        {"another row's delete control", [&] { return table->deleteButton(0); }},
        {"the title bar above the list", [&] { return bar->titleLabel(); }},
    };
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.name);
        table->deleteButton(1)->click();
        ASSERT_NE(table->deleteConfirmation(1), nullptr);
        QWidget* target = click.target();
        ASSERT_NE(target, nullptr);
        userClick(target);
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(table->deleteConfirmation(1), nullptr) << "taken back";
        EXPECT_EQ(table->deleteConfirmation(0), nullptr) << "nothing else offered";
        EXPECT_FALSE(table->titleField(0)->hasFocus()) << "no name field edited";
        EXPECT_EQ(sceneTitles(*map_->sceneMgr()), QStringList({"Alps", "Andes"}))
            << "nothing moved";
        EXPECT_EQ(sceneTitles(app::PluviSceneManager(*defaults_)), QStringList({"Alps", "Andes"}));
        EXPECT_EQ(map_->sceneMgr()->scenes()[0]->viewRect().x, alpsX) << "no refresh";
        EXPECT_EQ(table->numberOfRows(), 2);
    }

    // With the offer gone, the arrows act at the first click.
    userClick(table->moveDownButton(0));
    EXPECT_EQ(sceneTitles(app::PluviSceneManager(*defaults_)), QStringList({"Andes", "Alps"}));
}

// A key as the window system gives it: to the window, whose shortcuts look at it first, and
// from there to the widget with the keyboard.
void userKey(QWidget* inWindow, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(inWindow->window()->windowHandle(), key, modifiers);
    QApplication::processEvents();
}

// Escape as the root takes it, before the widget with the keyboard: it closes the popover.
class EscapeClosesPopover : public QObject {
public:
    explicit EscapeClosesPopover(SceneViewController& panel) : panel_(panel) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !panel_.popover())
            return false;
        panel_.popover()->dismissPopover();
        return true;
    }

private:
    SceneViewController& panel_;
};

// While a row offers "Delete", the keyboard is on it, and any key but its own takes the offer
// back and does nothing else: Tab moves the keyboard into no other row, Space on a move arrow
// moves nothing, typing renames nothing, Escape leaves the editor open. The window's shortcuts
// still act. Afterwards the keys act again.
TEST_F(ScenePanelWidget, WhileDeleteIsOfferedAKeyOnlyTakesItBack) {
    // A refresh would take the view as it is now, another one than the scenes'.
    engine_->viewRect = {60, 10, 90, -30};
    panel_->editButton()->click();
    screens::EditScenesViewController* table = panel_->editingViewController();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->numberOfRows(), 2);
    window_->activateWindow();
    QApplication::processEvents();
    EscapeClosesPopover escape(*panel_);
    int shortcuts = 0;
    QShortcut quit(QKeySequence(Qt::CTRL | Qt::Key_Q), window_.get());
    quit.setContext(Qt::ApplicationShortcut);
    QObject::connect(&quit, &QShortcut::activated, [&] { ++shortcuts; });
    const auto keyboard = [&] { return table->window()->focusWidget(); };

    struct Key {
        const char* name;
        std::function<QWidget*()> focus;  // where the keyboard is put first; none: on the offer
        std::function<void()> press;
        std::function<QWidget*()> keyboardAfter;
        int shortcuts = 0;
    };
    const std::vector<Key> keys = {
        {"Tab", nullptr, [&] { userKey(table, Qt::Key_Tab); },
         [&] { return table->deleteButton(1); }},
        {"Shift+Tab", nullptr, [&] { userKey(table, Qt::Key_Backtab, Qt::ShiftModifier); },
         [&] { return table->deleteButton(1); }},
        {"Space on another row's move arrow", [&] { return table->moveDownButton(0); },
         [&] { userKey(table, Qt::Key_Space); }, [&] { return table->moveDownButton(0); }},
        {"a letter in the row's own name field", [&] { return table->titleField(1); },
         [&] { userKey(table, Qt::Key_X, Qt::ShiftModifier); },
         [&] { return table->titleField(1); }},
        {"Space on another row's refresh button", [&] { return table->refreshButton(0); },
         [&] { userKey(table, Qt::Key_Space); }, [&] { return table->refreshButton(0); }},
        {"a letter in another row's name field", [&] { return table->titleField(0); },
         [&] { userKey(table, Qt::Key_X, Qt::ShiftModifier); },
         [&] { return table->titleField(0); }},
        {"Backspace in another row's name field", [&] { return table->titleField(0); },
         [&] { userKey(table, Qt::Key_Backspace); }, [&] { return table->titleField(0); }},
        {"Enter in another row's name field", [&] { return table->titleField(0); },
         [&] { userKey(table, Qt::Key_Return); }, [&] { return table->titleField(0); }},
        {"an input method's text in another row's name field", [&] { return table->titleField(0); },
         [&] {
             QInputMethodEvent typed;
             typed.setCommitString(QStringLiteral("\u00d6"));
             QApplication::sendEvent(table->titleField(0), &typed);
         },
         [&] { return table->titleField(0); }},
        {"Escape", nullptr, [&] { userKey(table, Qt::Key_Escape); },
         [&] { return table->deleteButton(1); }},
        {"Ctrl+Q, the application's shortcut", nullptr,
         [&] { userKey(table, Qt::Key_Q, Qt::ControlModifier); },
         [&] { return table->deleteButton(1); }, 1},
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        shortcuts = 0;
        userClick(table->deleteButton(1));
        ASSERT_NE(table->deleteConfirmation(1), nullptr);
        EXPECT_EQ(keyboard(), table->deleteConfirmation(1)) << "the keyboard is on the offer";
        // The offered row's own buttons give way to its name: the keyboard cannot reach them.
        for (QWidget* button :
             {table->moveUpButton(1), table->moveDownButton(1), table->refreshButton(1)})
            EXPECT_FALSE(button->isVisible());
        if (key.focus) {
            QWidget* target = key.focus();
            ASSERT_TRUE(target->isVisible());
            target->setFocus();
            ASSERT_EQ(keyboard(), target);
        }
        key.press();
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(table->deleteConfirmation(1), nullptr) << "taken back";
        EXPECT_EQ(table->deleteConfirmation(0), nullptr) << "nothing else offered";
        EXPECT_EQ(keyboard(), key.keyboardAfter()) << "the keyboard stays in its row";
        EXPECT_EQ(table->titleField(0)->text(), "Alps") << "nothing typed";
        EXPECT_EQ(table->titleField(1)->text(), "Andes") << "nothing typed";
        EXPECT_EQ(sceneTitles(*map_->sceneMgr()), QStringList({"Alps", "Andes"}))
            << "nothing moved";
        EXPECT_EQ(sceneTitles(app::PluviSceneManager(*defaults_)), QStringList({"Alps", "Andes"}));
        EXPECT_EQ(map_->sceneMgr()->scenes()[0]->viewRect().x, 0.0f) << "no refresh";
        EXPECT_EQ(table->numberOfRows(), 2);
        ASSERT_NE(panel_->popover(), nullptr);
        EXPECT_TRUE(panel_->popover()->isPopoverVisible()) << "the editor stays open";
        EXPECT_EQ(shortcuts, key.shortcuts);
        if (table->deleteConfirmation(1)) table->deleteButton(1)->click();  // the next case's
    }

    // With the offer gone, the keys act at once: Space on an arrow moves its row, and Escape
    // closes the editor.
    table->moveDownButton(0)->setFocus();
    userKey(table, Qt::Key_Space);
    EXPECT_EQ(sceneTitles(app::PluviSceneManager(*defaults_)), QStringList({"Andes", "Alps"}));
    userKey(table, Qt::Key_Escape);
    EXPECT_FALSE(panel_->popover() && panel_->popover()->isPopoverVisible());
}

// The offered "Delete" confirms from the keyboard, with Enter or Space, as by a click.
TEST_F(ScenePanelWidget, TheOfferedDeleteConfirmsWithEnterOrSpace) {
    engine_->viewRect = {60, 10, 90, -30};
    map_->sceneMgr()->createSceneAtViewRect({0, 40, 30, -20}, "Rockies", 0, {});
    panel_->mapViewDidLoad();
    panel_->editButton()->click();
    screens::EditScenesViewController* table = panel_->editingViewController();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->numberOfRows(), 3);
    window_->activateWindow();
    QApplication::processEvents();
    struct Confirm {
        Qt::Key key;
        int row;
        QStringList left;
    };
    const Confirm confirms[] = {
        {Qt::Key_Return, 1, {"Alps", "Rockies"}},
        {Qt::Key_Enter, 1, {"Alps"}},
        {Qt::Key_Space, 0, {}},
    };
    for (const Confirm& confirm : confirms) {
        SCOPED_TRACE(QKeySequence(confirm.key).toString().toStdString());
        userClick(table->deleteButton(confirm.row));
        ASSERT_NE(table->deleteConfirmation(confirm.row), nullptr);
        ASSERT_EQ(table->window()->focusWidget(), table->deleteConfirmation(confirm.row));
        userKey(table, confirm.key);
        QApplication::processEvents();
        EXPECT_EQ(sceneTitles(*map_->sceneMgr()), confirm.left);
        EXPECT_EQ(sceneTitles(app::PluviSceneManager(*defaults_)), confirm.left) << "as saved";
        EXPECT_EQ(table->numberOfRows(), int(confirm.left.size()));
        EXPECT_EQ(panel_->numberOfItems(), int(confirm.left.size()) + 1);
        // The rows left are as they were: no refresh, no rename.
        for (const app::PluviScenePtr& scene : map_->sceneMgr()->scenes())
            EXPECT_EQ(scene->viewRect().x, 0.0f);
    }
    EXPECT_FALSE(panel_->editButton()->isEnabled());
}

// A title typed into one row and not yet committed belongs to that row's scene, whatever
// another row's button does to the list first: it is committed before, and the rows read again
// afterwards rename nothing.
TEST_F(ScenePanelWidget, ATitleBeingTypedStaysWithItsSceneWhenAnotherRowChangesTheList) {
    struct Case {
        const char* name;
        std::function<void(screens::EditScenesViewController&)> press;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"move Andes down",
         [](auto& table) { table.moveDownButton(1)->click(); },
         {"Alps", "Himalaya", "Andes"}},
        {"move Andes up",
         [](auto& table) { table.moveUpButton(1)->click(); },
         {"Andes", "Alps", "Himalaya"}},
        {"delete Alps",
         [](auto& table) {
             table.deleteButton(0)->click();
             table.deleteConfirmation(0)->click();
         },
         {"Andes", "Himalaya"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<app::PluviScenePtr>& scenes = map_->sceneMgr()->scenes();
        scenes.resize(2);
        scenes[0]->setTitle(QString("Alps"));
        scenes[1]->setTitle(QString("Andes"));
        map_->sceneMgr()->createSceneAtViewRect({0, 40, 30, -20}, "Rockies", 0, {});
        panel_->editButton()->click();
        screens::EditScenesViewController* table = panel_->editingViewController();
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->numberOfRows(), 3);
        // Typed, as a user does: the field has the focus and its editing has not ended.
        window_->activateWindow();
        QLineEdit* field = table->titleField(2);
        field->setFocus();
        field->selectAll();
        field->insert("Himalaya");
        c.press(*table);
        QApplication::processEvents();
        EXPECT_EQ(sceneTitles(*map_->sceneMgr()), c.expected);
        EXPECT_EQ(sceneTitles(app::PluviSceneManager(*defaults_)), c.expected) << "as saved";
        ASSERT_EQ(table->numberOfRows(), int(c.expected.size()));
        for (int row = 0; row < table->numberOfRows(); ++row)
            EXPECT_EQ(table->titleField(row)->text(), c.expected[row]) << row;
        panel_->editButton()->click();  // closes the table
        QApplication::processEvents();
    }
}

// A phone's panel: half of the 60-point strip under the top bar in portrait, half of the
// 60-point column beside the globe in landscape.
class ScenePanelOnAPhone : public ::testing::Test {
protected:
    void SetUp() override {
        screenstest::widgetsApp();
        traits_.windowDidResize({414, 736});
        map_ = std::make_unique<app::MapViewController>(*defaults_);
        map_->viewDidLoad(std::make_unique<testsupport::FakeGlobeEngine>());
        // Thumbnails of their own, so that a drawn disc shows where it lies.
        QImage picture(128, 128, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        for (int y = 64; y < 128; ++y)
            for (int x = 0; x < 128; ++x) picture.setPixel(x, y, qRgb(230, 200, 40));
        for (const char* title : {"Alps", "Andes"})
            map_->sceneMgr()->createSceneAtViewRect({0, 40, 30, -20}, title, 0, picture);
        SceneViewController::Environment environment{screenstest::appStrings(), images()};
        environment.traits = &traits_;
        panel_ = std::make_unique<SceneViewController>(std::move(environment));
        app::linkScenePanel(panel_.get(), &root_, *map_);
    }
    void TearDown() override { panel_.reset(); }

    static screens::ImageLookup images() {
        return [](const QString& name) {
            return screens::bundleImageNamed(QStringLiteral(NUBI_SOURCE_DIR "/resources"), name,
                                             2.0);
        };
    }
    void turn(bool landscape) {
        traits_.windowDidResize(landscape ? QSize(736, 414) : QSize(414, 736));
        panel_->resize(landscape ? QSize(60, 159) : QSize(207, 60));
        panel_->show();
        QApplication::processEvents();
    }

    app::DeviceTraits traits_{app::DeviceIdiom::Phone};
    screenstest::TempDefaults defaults_;
    std::unique_ptr<app::MapViewController> map_;
    std::unique_ptr<SceneViewController> panel_;
    Root root_;
};

TEST_F(ScenePanelOnAPhone, EverythingFitsTheThinStripAndStaysReachable) {
    for (const bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        turn(landscape);
        const QRect panel = panel_->rect();
        for (QWidget* part : {static_cast<QWidget*>(panel_->closeButton()),
                              static_cast<QWidget*>(panel_->editButton()),
                              static_cast<QWidget*>(panel_->playButton()),
                              static_cast<QWidget*>(panel_->containerView())})
            EXPECT_TRUE(panel.contains(part->geometry())) << part->metaObject()->className();
        EXPECT_FALSE(panel_->closeButton()->icon().isNull());  // the bundle's arrow
        // The edit button's text fits it, and the ring the play button.
        const QToolButton& edit = *panel_->editButton();
        EXPECT_LE(QFontMetrics(edit.font()).horizontalAdvance(edit.text()), edit.width() - 6);
        EXPECT_TRUE(QRect(QPoint(0, 0), panel_->playButton()->size())
                        .contains(panel_->playProgressView()->geometry()));
        // Bare discs, 4 points off either side of the strip, titles only for a pointer's tip.
        const QWidget* strip = panel_->containerView()->widget();
        for (int i = 0; i < panel_->numberOfItems(); ++i) {
            const screens::SceneItemView& item = *panel_->item(i);
            EXPECT_EQ(item.size(), QSize(52, 52));
            EXPECT_EQ(item.discRect(), QRect(0, 0, 52, 52));
            EXPECT_FALSE(item.showsTitle());
            const int across = landscape ? strip->width() - item.geometry().right() - 1
                                         : strip->height() - item.geometry().bottom() - 1;
            EXPECT_EQ(landscape ? item.x() : item.y(), 4);
            EXPECT_EQ(across, 4);
        }
        EXPECT_EQ(panel_->item(0)->toolTip(), "Alps");
        EXPECT_EQ(panel_->item(0)->thumbnail().deviceIndependentSize(), QSizeF(52, 52));
        // Both small buttons still answer a click.
        const size_t shown = root_.shown.size();
        apptest::click(panel_->playButton());
        EXPECT_TRUE(panel_->isSlideShowTimerActive());
        EXPECT_EQ(root_.shown.size(), shown + 1);
        apptest::click(panel_->editButton());
        EXPECT_FALSE(panel_->isSlideShowTimerActive());
        EXPECT_NE(panel_->editingViewController(), nullptr);
        panel_->popover()->dismissPopover();
        QApplication::processEvents();
    }
}

TEST_F(ScenePanelOnAPhone, GoldenPortraitStrip) {
    QCursor::setPos(1000, 1000);  // no button drawn as hovered
    turn(false);
    panel_->didSelectItemAtIndex(1);
    const QImage pixels = screenstest::renderedRgba(*panel_);
    EXPECT_TRUE(testsupport::matchesGolden("screens/scenes-phone-portrait", pixels.constBits(),
                                           pixels.width(), pixels.height()));
}

}  // namespace
