// The root screen's containers, arrows, full-screen mode and head-up bar, on the offscreen
// platform with a fake engine; the slides end at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/globe/GlobePanels.h"
#include "app/globe/MapViewController.h"
#include "app/presentation/PopoverHost.h"
#include "app/presentation/Presenter.h"
#include "app/presentation/ViewController.h"
#include "app/root/LayerSettingsScreens.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootAnimator.h"
#include "app/root/RootScreens.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeRootGlobe.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

using app::NubiglobeViewController;

class FakeLayerPanel : public app::ViewController, public app::LayerPanel {
public:
    void setDelegate(app::LayerViewControllerDelegate*) override {}
    QRect rectForLayerItem(int) const override { return {}; }
    std::optional<QString> nameForLayerItem(int) const override { return std::nullopt; }
    void selectedDataChanged() override {}
    bool isLightingEnabled() const override { return false; }
};

class FakeScenePanel : public app::ViewController, public app::ScenePanel {
public:
    app::SceneViewControllerDelegate* delegate = nullptr;
    void setDelegate(app::SceneViewControllerDelegate* d) override { delegate = d; }
    void notifyUserInteraction() override {}
};

class ContainerToolBar : public app::ViewController, public app::SettingsBarPanel {
public:
    app::SettingsBarViewControllerDelegate* delegate = nullptr;
    app::MapViewController* map = nullptr;
    void setDelegate(app::SettingsBarViewControllerDelegate* d) override { delegate = d; }
    void setMapViewController(app::MapViewController* m) override { map = m; }
    void selectedDataChanged() override {}
    void setPickerItemSelected(bool selected) override { pickerSelected.push_back(selected); }
    std::vector<bool> pickerSelected;
    QRect rectForItem(int) const override { return {}; }
    QSize sizeHint() const override { return {80, 80}; }
};

class FakeLayerSettings : public app::ViewController, public app::LayerSettingsScreen {
public:
    int type() const override { return app::kLayerTemperature; }
    void setType(int) override {}
};

// A mini picker that records what it is asked, one line each.
class ContainerMiniPicker : public app::ViewController, public app::GlobeMiniPicker {
public:
    std::vector<std::string> calls;
    bool visible = false, onScreen = false;
    bool isPickerVisible() const override { return visible; }
    bool isPickerOnScreen() const override { return onScreen; }
    void showInView(QWidget*) override { calls.push_back("show"); }
    void setPosition(QPointF p) override {
        calls.push_back(QString("position %1 %2").arg(p.x()).arg(p.y()).toStdString());
    }
    void popIn() override { calls.push_back("in"); }
    void popOut() override { calls.push_back("out"); }
    bool pickerUpdate() override { return true; }
};

// What a test compares of an item: where it is and whether it shows.
struct Place {
    QRect frame;
    bool hidden;
    bool operator==(const Place&) const = default;
};
Place placeOf(const QWidget* w) { return {w->geometry(), w->isHidden()}; }
void PrintTo(const Place& p, std::ostream* os) {
    *os << (p.hidden ? "hidden " : "shown ") << p.frame.x() << "," << p.frame.y() << " "
        << p.frame.width() << "x" << p.frame.height();
}

class RootContainers : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        registerFake(QString::fromLatin1(NubiglobeViewController::kLayerViewController),
                     layerPanel_);
        registerFake(QString::fromLatin1(app::kSceneViewController), scenePanel_);
        registerFake(QString::fromLatin1(app::kSettingsBarViewController), toolBar_);
        registerFake(QString::fromLatin1(app::kNGPickerController), picker_);
    }

    // The storyboard makes a `Fake` under `identifier` and keeps it in `made`.
    template <class Fake>
    void registerFake(const QString& identifier, Fake*& made) {
        storyboard_.registerViewController(identifier, [&made] {
            auto child = std::make_unique<Fake>();
            made = child.get();
            return child;
        });
    }

    // A root (a new one: a restart) of `idiom` in a window of `size`, shown; its first layout's
    // slides take `durationMs` (0: they end at once).
    NubiglobeViewController& start(app::DeviceIdiom idiom, QSize size, int durationMs = 0) {
        root_.reset();
        traits_ = std::make_unique<app::DeviceTraits>(idiom);
        NubiglobeViewController::Environment environment;
        environment.defaults = defaults_.get();
        environment.storyboard = &storyboard_;
        environment.traits = traits_.get();
        environment.globe = &globe_;
        root_ = std::make_unique<NubiglobeViewController>(std::move(environment));
        root_->animator().setDuration(0);
        auto engine = std::make_unique<testsupport::FakeGlobeEngine>();
        engine_ = engine.get();
        root_->mapViewController().viewDidLoad(std::move(engine));
        turn(size);
        root_->animator().setDuration(durationMs);
        root_->viewWillAppear();
        return *root_;
    }
    // The window's resize: a rotation when it crosses between portrait and landscape.
    void turn(QSize size) {
        root_->resize(size);
        traits_->windowDidResize(size);
        root_->layoutBars();
    }
    void draw() {
        root_->mapViewController().update();
        root_->mapViewController().glkViewDrawInRect(0, root_->width(), root_->height());
    }
    std::optional<bool> stored(const char* key) const {
        return defaults_->boolIfPresent(QString::fromLatin1(key));
    }
    QRect scene() const { return root_->sceneContainerView()->geometry(); }
    QRect layers() const { return root_->layerContainerView()->geometry(); }
    int barTop() const { return root_->bottomBar()->geometry().top(); }

    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    app::Storyboard storyboard_;
    std::unique_ptr<app::DeviceTraits> traits_;
    apptest::FakeRootGlobe globe_;
    FakeLayerPanel* layerPanel_ = nullptr;
    FakeScenePanel* scenePanel_ = nullptr;
    ContainerToolBar* toolBar_ = nullptr;
    ContainerMiniPicker* picker_ = nullptr;
    testsupport::FakeGlobeEngine* engine_ = nullptr;
    std::unique_ptr<NubiglobeViewController> root_;
};

TEST_F(RootContainers, TheToolBarAndTheScenePanelShareTheSceneContainer) {
    NubiglobeViewController& root = start(app::DeviceIdiom::Tablet, {1024, 768});
    app::MapViewController& map = root.mapViewController();
    ASSERT_NE(toolBar_, nullptr);
    ASSERT_NE(scenePanel_, nullptr);
    EXPECT_EQ(toolBar_->delegate, static_cast<app::SettingsBarViewControllerDelegate*>(&root));
    EXPECT_EQ(toolBar_->map, &map);
    EXPECT_EQ(scenePanel_->delegate, static_cast<app::SceneViewControllerDelegate*>(&root));
    EXPECT_EQ(map.sceneViewController(), static_cast<app::GlobeScenePanel*>(scenePanel_));
    EXPECT_EQ(map.parentController(), static_cast<app::GlobeParentController*>(&root));
    EXPECT_EQ(root.settingsBar(), toolBar_);
    EXPECT_TRUE(root.sceneContainerView()->isAncestorOf(toolBar_));
    EXPECT_TRUE(root.sceneContainerView()->isAncestorOf(scenePanel_));

    // Landscape: a column at the left between the bars, the tool bar on top.
    const int top = root.topBar()->geometry().bottom() + 1;
    EXPECT_EQ(scene(), QRect(0, top, 140, barTop() - top));
    root.sceneContainerView()->layout()->activate();
    EXPECT_EQ(toolBar_->x(), scenePanel_->x());
    EXPECT_LT(toolBar_->y(), scenePanel_->y());
    // The webcam button beside it, under the top bar; hidden until the webcams show.
    EXPECT_TRUE(root.webcamTravelButton()->isHidden());
    const QSize webcam = root.webcamTravelButton()->size();
    EXPECT_EQ(root.webcamTravelButton()->geometry(), QRect(QPoint(140, top), webcam));

    // Portrait: a strip under the top bar, the tool bar at its left.
    turn({768, 1024});
    EXPECT_EQ(scene(), QRect(0, top, 768, 120));
    root.sceneContainerView()->layout()->activate();
    EXPECT_EQ(toolBar_->y(), scenePanel_->y());
    EXPECT_EQ(toolBar_->width(), 80);
    EXPECT_EQ(scenePanel_->x(), 80);
    EXPECT_EQ(root.webcamTravelButton()->geometry(), QRect(QPoint(0, top + 120), webcam));

    // A phone shares its strip half and half.
    NubiglobeViewController& phone = start(app::DeviceIdiom::Phone, {414, 736});
    EXPECT_EQ(scene(), QRect(0, top, 414, 60));
    phone.sceneContainerView()->layout()->activate();
    EXPECT_EQ(toolBar_->width(), scenePanel_->width());
}

// A phone turned to landscape: the 60-point-high strips become 60-point-wide columns and the
// arrows point the other way.
TEST_F(RootContainers, APhoneTurnsItsStripsIntoColumns) {
    NubiglobeViewController& root = start(app::DeviceIdiom::Phone, {414, 736});
    const int top = root.topBar()->geometry().bottom() + 1;
    EXPECT_EQ(scene(), QRect(0, top, 414, 60));
    EXPECT_EQ(layers(), QRect(0, barTop() - 60, 414, 60));
    EXPECT_EQ(root.btnShowSceneView()->property("imageName"), "arrow_down");
    EXPECT_EQ(root.btnShowLayerView()->property("imageName"), "arrow_up");
    turn({736, 414});
    EXPECT_EQ(scene(), QRect(0, top, 60, barTop() - top));
    EXPECT_EQ(layers(), QRect(736 - 60, top, 60, barTop() - top));
    EXPECT_EQ(root.btnShowSceneView()->property("imageName"), "arrow_right");
    EXPECT_EQ(root.btnShowLayerView()->property("imageName"), "arrow_left");
    EXPECT_FALSE(root.sceneContainerView()->isHidden());
    EXPECT_FALSE(root.layerContainerView()->isHidden());
    // The date label stands over the globe between the columns: a press on it reaches the
    // globe.
    const QRect date = root.timestamp()->geometry();
    EXPECT_GT(date.left(), scene().right());
    EXPECT_LT(date.right(), layers().left());
    QWidget* pressed = root.childAt(date.center());
    ASSERT_NE(pressed, nullptr);
    EXPECT_TRUE(pressed == root.mapView() || root.mapView()->isAncestorOf(pressed));
}

// A phone's date stands over the globe: never over a panel or an arrow button, whose own text
// and images it would hide, and whole within the window with room for a long date, upright
// and sideways, with the panels shown or closed, at the start or by the user.
TEST_F(RootContainers, APhonesDateLiesClearOfThePanelsAndTheirArrows) {
    enum Press { kNone, kOpenScenes, kCloseScenes, kOpenLayers, kCloseLayers };
    struct Case {
        const char* name;
        QSize window;
        bool closeScenes, closeLayers;
        Press press;
    } cases[] = {
        {"sideways", {900, 450}, false, false, kNone},
        {"sideways, the scenes closed", {900, 450}, true, false, kNone},
        {"sideways, the layers closed", {900, 450}, false, true, kNone},
        {"sideways, small", {568, 320}, false, false, kNone},
        {"sideways, the scenes opened", {900, 450}, true, false, kOpenScenes},
        {"sideways, the layers opened", {900, 450}, false, true, kOpenLayers},
        {"sideways, the scenes closed by the user", {900, 450}, false, false, kCloseScenes},
        {"upright", {450, 900}, false, false, kNone},
        {"upright, the layers closed", {450, 900}, false, true, kNone},
        {"upright, the layers closed by the user", {450, 900}, false, false, kCloseLayers},
    };
    const QString longDate = QStringLiteral("Wednesday, 30 September 2026 23:45 UTC");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults_->setBool(c.closeScenes,
                           QString::fromLatin1(NubiglobeViewController::kSceneViewHidden));
        defaults_->setBool(c.closeLayers,
                           QString::fromLatin1(NubiglobeViewController::kLayerViewHidden));
        NubiglobeViewController& root = start(app::DeviceIdiom::Phone, c.window);
        ASSERT_EQ(root.sceneContainerView()->isHidden(), c.closeScenes);
        ASSERT_EQ(root.layerContainerView()->isHidden(), c.closeLayers);
        // The panels and arrows slide as they do for the user, and settle.
        root.animator().setDuration(app::RootAnimator::kDurationMs);
        switch (c.press) {
            case kNone:
                break;
            case kOpenScenes:
                root.btnShowSceneView()->click();
                break;
            case kCloseScenes:
                root.sceneViewControllerShouldHide(*scenePanel_);
                break;
            case kOpenLayers:
                root.btnShowLayerView()->click();
                break;
            case kCloseLayers:
                root.layerViewControllerShouldHide(*layerPanel_);
                break;
        }
        root.animator().finishAll();
        QLabel* label = root.timestamp();
        label->setText(longDate);
        const QRect date = label->geometry();
        EXPECT_FALSE(label->isHidden());
        EXPECT_TRUE(root.rect().contains(date));
        EXPECT_GE(date.width(), label->sizeHint().width());
        const std::pair<const char*, QWidget*> items[] = {
            {"scene panel", root.sceneContainerView()},
            {"layer panel", root.layerContainerView()},
            {"scene arrow", root.btnShowSceneView()},
            {"layer arrow", root.btnShowLayerView()}};
        for (const auto& [name, item] : items) {
            if (item->isHidden()) continue;
            EXPECT_FALSE(date.intersects(item->geometry())) << name;
        }
    }
}

// A resize while the strips or their arrows slide (a window manager's right after the window
// shows, the user's at any time) moves where the slides end: the strips, the arrows and the
// phone's date end where the new size puts them, not where the old one did.
TEST_F(RootContainers, ASlideUnderWayEndsWhereTheNewSizePutsIt) {
    enum Slide { kFirstLayout, kClosing, kArrowsComing };
    struct Case {
        const char* name;
        app::DeviceIdiom idiom;
        QSize from, to;
        Slide slide;
    } cases[] = {
        {"phone, the first layout", app::DeviceIdiom::Phone, {414, 736}, {700, 1000}, kFirstLayout},
        {"phone, closing", app::DeviceIdiom::Phone, {414, 736}, {700, 1000}, kClosing},
        {"phone, arrows coming", app::DeviceIdiom::Phone, {414, 736}, {700, 1000}, kArrowsComing},
        {"phone sideways, the first layout",
         app::DeviceIdiom::Phone,
         {736, 414},
         {1000, 600},
         kFirstLayout},
        {"tablet, the first layout",
         app::DeviceIdiom::Tablet,
         {1024, 768},
         {1400, 900},
         kFirstLayout},
        {"tablet, closing", app::DeviceIdiom::Tablet, {1024, 768}, {1400, 900}, kClosing},
        {"tablet, arrows coming",
         app::DeviceIdiom::Tablet,
         {1024, 768},
         {1400, 900},
         kArrowsComing},
        {"tablet upright, closing", app::DeviceIdiom::Tablet, {768, 1024}, {900, 1200}, kClosing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool closed = c.slide == kArrowsComing;
        defaults_->setBool(closed, QString::fromLatin1(NubiglobeViewController::kSceneViewHidden));
        defaults_->setBool(closed, QString::fromLatin1(NubiglobeViewController::kLayerViewHidden));
        NubiglobeViewController& root =
            start(c.idiom, c.from, c.slide == kFirstLayout ? app::RootAnimator::kDurationMs : 0);
        root.animator().setDuration(app::RootAnimator::kDurationMs);
        QWidget* sceneContainer = root.sceneContainerView();
        QWidget* layerContainer = root.layerContainerView();
        if (c.slide == kClosing) {
            root.sceneViewControllerShouldHide(*scenePanel_);
            root.layerViewControllerShouldHide(*layerPanel_);
        } else if (c.slide == kArrowsComing) {
            root.showArrowButtonForContainerView(sceneContainer);
            root.showArrowButtonForContainerView(layerContainer);
        }
        ASSERT_TRUE(root.animator().isAnimating(c.slide == kArrowsComing
                                                    ? static_cast<QWidget*>(root.btnShowLayerView())
                                                    : layerContainer,
                                                "geometry"));
        turn(c.to);
        root.animator().finishAll();

        const int w = c.to.width(), h = c.to.height();
        const bool tablet = c.idiom == app::DeviceIdiom::Tablet, landscape = w > h;
        const int strip = tablet ? 120 : 60, column = tablet ? 140 : 60;
        const int top = root.topBar()->geometry().bottom() + 1, bottom = barTop();
        ASSERT_EQ(bottom, h - root.bottomBar()->height());
        QRect sceneFrame(0, top, w, strip), layerFrame(0, bottom - strip, w, strip);
        QPoint sceneArrow(0, top), layerArrow(0, bottom - 30);
        if (landscape) {
            sceneFrame = QRect(0, top, column, bottom - top);
            layerFrame = QRect(w - column, top, column, bottom - top);
            layerArrow = QPoint(w - 30, top);
        }
        const bool out = c.slide != kFirstLayout;
        if (out) {
            // Off the screen across their own edges.
            if (landscape) {
                sceneFrame.moveRight(-1);
                layerFrame.moveLeft(w);
            } else {
                sceneFrame.moveBottom(-1);
                layerFrame.moveTop(h);
            }
        }
        EXPECT_EQ(placeOf(sceneContainer), (Place{sceneFrame, out}));
        EXPECT_EQ(placeOf(layerContainer), (Place{layerFrame, out}));
        EXPECT_EQ(placeOf(root.btnShowSceneView()),
                  (Place{QRect(sceneArrow, QSize(30, 30)), !out}));
        EXPECT_EQ(placeOf(root.btnShowLayerView()),
                  (Place{QRect(layerArrow, QSize(30, 30)), !out}));
        if (!tablet) {
            const int above = landscape || out ? bottom : layerFrame.top();
            EXPECT_EQ(root.timestamp()->geometry().bottom(), above - 1);
        }
    }
}

// Outside full-screen mode the user's choice is kept: a closed panel is closed in the next run,
// its arrow ready to bring it back.
TEST_F(RootContainers, APanelTheUserClosedStaysClosedAfterARestart) {
    NubiglobeViewController& first = start(app::DeviceIdiom::Tablet, {1024, 768});
    first.sceneViewControllerShouldHide(*scenePanel_);
    first.layerViewControllerShouldHide(*layerPanel_);
    EXPECT_EQ(stored(NubiglobeViewController::kSceneViewHidden), true);
    EXPECT_EQ(stored(NubiglobeViewController::kLayerViewHidden), true);
    EXPECT_TRUE(first.sceneContainerView()->isHidden());
    EXPECT_EQ(scene().right(), -1);  // slid out at the left
    EXPECT_FALSE(first.btnShowSceneView()->isHidden());

    NubiglobeViewController& second = start(app::DeviceIdiom::Tablet, {1024, 768});
    EXPECT_TRUE(second.sceneContainerView()->isHidden());
    EXPECT_TRUE(second.layerContainerView()->isHidden());
    EXPECT_FALSE(second.btnShowSceneView()->isHidden());
    EXPECT_FALSE(second.btnShowLayerView()->isHidden());
    const int top = second.topBar()->geometry().bottom() + 1;
    EXPECT_EQ(second.btnShowLayerView()->geometry().topRight(), QPoint(1023, top));

    // The arrow brings the layers back, and so they stay.
    second.btnShowLayerView()->click();
    EXPECT_FALSE(second.layerContainerView()->isHidden());
    EXPECT_TRUE(second.btnShowLayerView()->isHidden());
    EXPECT_EQ(layers(), QRect(1024 - 140, top, 140, barTop() - top));
    EXPECT_EQ(stored(NubiglobeViewController::kLayerViewHidden), false);
    // The tool bar's close button closes the scene container as the scene panel's does.
    second.btnShowSceneView()->click();
    EXPECT_EQ(stored(NubiglobeViewController::kSceneViewHidden), false);
    second.settingsBarViewControllerShouldHide(*toolBar_);
    EXPECT_EQ(stored(NubiglobeViewController::kSceneViewHidden), true);

    NubiglobeViewController& third = start(app::DeviceIdiom::Tablet, {1024, 768});
    EXPECT_TRUE(third.sceneContainerView()->isHidden());
    EXPECT_FALSE(third.layerContainerView()->isHidden());
}

// On a phone in full-screen mode the exit button moves under the scene strip when that comes
// back, and back to the corner when it goes; it never lies behind it.
TEST_F(RootContainers, TheExitButtonKeepsClearOfTheSceneStrip) {
    NubiglobeViewController& root = start(app::DeviceIdiom::Phone, {450, 900});
    root.fullscreenBarButton()->click();
    const QRect corner = root.fullscreenButton()->geometry();
    EXPECT_LT(corner.top(), 20);
    root.btnShowSceneView()->click();
    ASSERT_FALSE(root.sceneContainerView()->isHidden());
    EXPECT_FALSE(
        root.fullscreenButton()->geometry().intersects(root.sceneContainerView()->geometry()));
    EXPECT_GT(root.fullscreenButton()->y(), root.sceneContainerView()->geometry().bottom());
    // Its glyph is white, not the style's grey.
    const QImage glyph = root.fullscreenButton()->icon().pixmap(24).toImage();
    int white = 0;
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
            white += qAlpha(glyph.pixel(x, y)) > 200 && qGray(glyph.pixel(x, y)) > 230;
    EXPECT_GT(white, 20);
}

// On a phone the date stands over the globe above the layer strip, where the strip's popovers
// (the storm list) open: popovers are translucent, so the date stands aside while one lies
// over it, and comes back when it goes.
TEST_F(RootContainers, APhonesDateStandsAsideForAPopoverOverIt) {
    NubiglobeViewController& root = start(app::DeviceIdiom::Phone, {450, 900});
    QLabel* date = root.timestamp();
    ASSERT_EQ(date->parentWidget(), &root);
    EXPECT_FALSE(date->isHidden());
    auto* popover = new app::PopoverHost(&root);
    auto* content = new QWidget;
    content->resize(300, 200);
    popover->setContentViewController(content);
    popover->setPopoverContentSize({300, 200});
    // Anchored on the layer strip, it opens upwards over the date.
    const QRect strip = root.layerContainerView()->geometry();
    popover->presentPopoverFromRect(QRect(strip.center(), QSize(1, 1)),
                                    app::kPopoverArrowDirectionDown);
    ASSERT_TRUE(popover->geometry().intersects(date->geometry()));
    EXPECT_TRUE(date->isHidden());
    popover->dismissPopover();
    EXPECT_FALSE(date->isHidden());
    popover->presentPopoverFromRect(QRect(strip.center(), QSize(1, 1)),
                                    app::kPopoverArrowDirectionDown);
    EXPECT_TRUE(date->isHidden());
    delete popover;
    QApplication::processEvents();
    EXPECT_FALSE(date->isHidden());
}

// The play button of the bottom bar is drawn light on the bar's dark grey, playing or not.
TEST_F(RootContainers, ThePlayButtonStandsOutOnTheBar) {
    NubiglobeViewController& root = start(app::DeviceIdiom::Tablet, {1280, 800});
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QToolButton* play = root.playPauseButton();
        const QImage glyph = play->icon().pixmap(play->iconSize()).toImage();
        int light = 0;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x)
                light += qAlpha(glyph.pixel(x, y)) > 200 && qGray(glyph.pixel(x, y)) > 200;
        EXPECT_GT(light, glyph.width() * glyph.height() / 8);
        play->click();  // and the pause glyph
    }
}

// Full-screen mode: the bars slide out, the globe's borders go to 0 and the containers go;
// the floating button brings everything back as it was. The head-up bar in between lies over
// the globe without giving it borders again.
TEST_F(RootContainers, FullScreenGivesTheGlobeTheWholeWindowAndTheHeadUpBarLiesOverIt) {
    NubiglobeViewController& root = start(app::DeviceIdiom::Tablet, {1024, 768});
    app::MapViewController& map = root.mapViewController();
    const int topHeight = root.topBar()->height(), barHeight = root.bottomBar()->height();
    draw();
    EXPECT_EQ(engine_->topBorder, float(topHeight));
    EXPECT_EQ(engine_->bottomBorder, float(768 - barHeight));
    EXPECT_TRUE(root.fullscreenButton()->isHidden());

    root.fullscreenBarButton()->click();
    EXPECT_TRUE(root.isFullscreen());
    EXPECT_TRUE(root.prefersStatusBarHidden());
    EXPECT_TRUE(root.topBar()->isHidden());
    EXPECT_TRUE(root.bottomBar()->isHidden());
    EXPECT_EQ(root.topBar()->geometry().bottom(), -1);
    EXPECT_EQ(barTop(), 768);
    EXPECT_TRUE(root.sceneContainerView()->isHidden());
    EXPECT_TRUE(root.layerContainerView()->isHidden());
    EXPECT_FALSE(root.btnShowLayerView()->isHidden());
    EXPECT_FALSE(root.fullscreenButton()->isHidden());
    // At the top right, beside the layer container's arrow.
    EXPECT_FALSE(
        root.fullscreenButton()->geometry().intersects(root.btnShowLayerView()->geometry()));
    EXPECT_GT(root.fullscreenButton()->x(), 1024 - 100);
    EXPECT_EQ(map.topBorderHeight(), 0.0f);
    EXPECT_EQ(map.bottomBorderHeight(), 0.0f);
    draw();
    EXPECT_EQ(engine_->topBorder, 0.0f);
    EXPECT_EQ(engine_->bottomBorder, 768.0f);
    // Closing in full-screen mode is not the user's lasting choice.
    EXPECT_EQ(stored(NubiglobeViewController::kLayerViewHidden), std::nullopt);

    // A tap on the globe brings the bottom bar in, over the globe.
    root.toggleHUDBar();
    EXPECT_FALSE(root.bottomBar()->isHidden());
    EXPECT_EQ(barTop(), 768 - barHeight);
    EXPECT_EQ(root.bottomBar()->property("backgroundAlpha").toDouble(), 0.7);
    EXPECT_TRUE(root.fullscreenButton()->isHidden());
    root.layoutBars();  // as a resize would
    EXPECT_EQ(barTop(), 768 - barHeight);
    EXPECT_EQ(map.bottomBorderHeight(), 0.0f);
    // The layer column follows the bar's edge.
    EXPECT_EQ(layers().bottom() + 1, 768 - barHeight);
    draw();
    EXPECT_EQ(engine_->bottomBorder, 768.0f);
    root.toggleHUDBar();
    EXPECT_TRUE(root.bottomBar()->isHidden());
    EXPECT_EQ(barTop(), 768);
    EXPECT_FALSE(root.fullscreenButton()->isHidden());
    EXPECT_EQ(map.bottomBorderHeight(), 0.0f);

    root.fullscreenButton()->click();
    EXPECT_FALSE(root.isFullscreen());
    EXPECT_FALSE(root.topBar()->isHidden());
    EXPECT_FALSE(root.bottomBar()->isHidden());
    EXPECT_EQ(root.topBar()->geometry().top(), 0);
    EXPECT_EQ(barTop(), 768 - barHeight);
    EXPECT_EQ(root.bottomBar()->property("backgroundAlpha").toDouble(), 1.0);
    EXPECT_TRUE(root.fullscreenButton()->isHidden());
    EXPECT_FALSE(root.sceneContainerView()->isHidden());
    EXPECT_FALSE(root.layerContainerView()->isHidden());
    EXPECT_EQ(map.topBorderHeight(), float(topHeight));
    EXPECT_EQ(map.bottomBorderHeight(), float(barHeight));
    draw();
    EXPECT_EQ(engine_->topBorder, float(topHeight));
    EXPECT_EQ(engine_->bottomBorder, float(768 - barHeight));
}

// While the bars slide, their moves must not hand the globe its borders back early.
TEST_F(RootContainers, TheBordersComeBackOnlyWhenTheBarsAreBack) {
    NubiglobeViewController& root = start(app::DeviceIdiom::Tablet, {1024, 768});
    app::MapViewController& map = root.mapViewController();
    root.animator().setDuration(app::RootAnimator::kDurationMs);
    root.btnFullscreenWasPressed();
    EXPECT_EQ(map.topBorderHeight(), 0.0f);
    root.animator().finishAll();
    root.btnFullscreenWasPressed();
    // The bars show again at once, off screen, and start to slide.
    EXPECT_FALSE(root.topBar()->isHidden());
    root.topBar()->move(0, -10);
    root.bottomBar()->move(0, 700);
    root.layoutBars();  // as a resize would
    EXPECT_EQ(map.topBorderHeight(), 0.0f);
    EXPECT_EQ(map.bottomBorderHeight(), 0.0f);
    root.animator().finishAll();
    EXPECT_EQ(map.topBorderHeight(), float(root.topBar()->height()));
    EXPECT_EQ(map.bottomBorderHeight(), float(root.bottomBar()->height()));
}

// A container visible in full-screen mode before a rotation is visible after it; one hidden
// stays hidden with its arrow.
TEST_F(RootContainers, FullScreenKeepsWhatShowsAcrossARotation) {
    NubiglobeViewController& root = start(app::DeviceIdiom::Tablet, {1024, 768});
    root.btnFullscreenWasPressed();
    root.btnOpenSceneWasPressed();
    EXPECT_FALSE(root.sceneContainerView()->isHidden());
    EXPECT_EQ(stored(NubiglobeViewController::kSceneViewHidden), std::nullopt);

    turn({768, 1024});
    // The bars are out: the strip lies at the top edge, the arrow on the bottom edge.
    EXPECT_FALSE(root.sceneContainerView()->isHidden());
    EXPECT_EQ(scene(), QRect(0, 0, 768, 120));
    EXPECT_TRUE(root.btnShowSceneView()->isHidden());
    EXPECT_TRUE(root.layerContainerView()->isHidden());
    EXPECT_FALSE(root.btnShowLayerView()->isHidden());
    EXPECT_EQ(root.btnShowLayerView()->geometry().bottom(), 1023);
    EXPECT_EQ(root.btnShowLayerView()->property("imageName"), "arrow_up");

    turn({1024, 768});
    EXPECT_FALSE(root.sceneContainerView()->isHidden());
    EXPECT_EQ(scene(), QRect(0, 0, 140, 768));
    EXPECT_TRUE(root.layerContainerView()->isHidden());
    EXPECT_FALSE(root.btnShowLayerView()->isHidden());
    EXPECT_EQ(root.btnShowLayerView()->geometry().topRight(), QPoint(1023, 0));
    EXPECT_EQ(stored(NubiglobeViewController::kSceneViewHidden), std::nullopt);
    EXPECT_EQ(stored(NubiglobeViewController::kLayerViewHidden), std::nullopt);
}

TEST_F(RootContainers, TheHeadUpBarIsFullScreensOnly) {
    NubiglobeViewController& root = start(app::DeviceIdiom::Tablet, {768, 1024});
    const std::vector<QWidget*> items = {root.topBar(),
                                         root.bottomBar(),
                                         root.sceneContainerView(),
                                         root.layerContainerView(),
                                         root.btnShowSceneView(),
                                         root.btnShowLayerView(),
                                         root.fullscreenButton()};
    std::vector<Place> before;
    for (QWidget* item : items) before.push_back(placeOf(item));
    root.toggleHUDBar();
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(placeOf(items[i]), before[i]) << i;
    EXPECT_EQ(root.mapViewController().bottomBorderHeight(), float(root.bottomBar()->height()));
}

// A tablet's climate view has no scenes, but the tool bar beside them keeps its place: its
// climate item is the way back. The container itself follows full-screen mode as always.
TEST_F(RootContainers, ATabletInTheClimateViewHidesOnlyTheScenes) {
    NubiglobeViewController& root = start(app::DeviceIdiom::Tablet, {1024, 768});
    root.mapViewController().layerSwitches().setClimateViewEnabled(true);
    root.layoutScreenItems();
    EXPECT_TRUE(root.sceneContainerView()->isVisibleTo(&root));
    EXPECT_TRUE(toolBar_->isVisibleTo(&root));
    EXPECT_FALSE(scenePanel_->isVisibleTo(&root));
    root.btnFullscreenWasPressed();
    EXPECT_TRUE(root.sceneContainerView()->isHidden());
    root.btnFullscreenWasPressed();
    EXPECT_TRUE(root.sceneContainerView()->isVisibleTo(&root));
    EXPECT_EQ(stored(NubiglobeViewController::kSceneViewHidden), false);
    root.mapViewController().layerSwitches().setClimateViewEnabled(false);
    root.layoutScreenItems();
    EXPECT_TRUE(scenePanel_->isVisibleTo(&root));

    // A phone keeps its scenes in the climate view.
    NubiglobeViewController& phone = start(app::DeviceIdiom::Phone, {736, 414});
    phone.mapViewController().layerSwitches().setClimateViewEnabled(true);
    phone.layoutScreenItems();
    EXPECT_TRUE(scenePanel_->isVisibleTo(&phone));
}

// The options of a layer point at the layer panel: they go with it; other screens stay.
TEST_F(RootContainers, ClosingTheLayerPanelClosesTheLayerOptions) {
    NubiglobeViewController& root = start(app::DeviceIdiom::Tablet, {1024, 768});
    app::Presenter& presenter = root.presenter();
    auto other = std::make_unique<app::ViewController>();
    other->setIdentifier(app::kConnectionIssueViewController);
    presenter.present(std::move(other), QRect(500, 40, 10, 10), app::kPopoverArrowDirectionUp);
    root.layerViewControllerShouldHide(*layerPanel_);
    EXPECT_TRUE(presenter.isPresenting());
    root.btnOpenLayerWasPressed();
    auto options = std::make_unique<FakeLayerSettings>();
    options->setIdentifier(app::kTemperatureSettings);
    presenter.present(std::move(options), QRect(900, 100, 10, 10), app::kPopoverArrowDirectionUp);
    ASSERT_NE(presenter.popover(), nullptr);
    root.layerViewControllerShouldHide(*layerPanel_);
    EXPECT_FALSE(presenter.isPresenting());
}

// The picker button: in at the globe's centre, out, and in again where it is.
TEST_F(RootContainers, ThePickerButtonTogglesTheMiniPicker) {
    NubiglobeViewController& root = start(app::DeviceIdiom::Tablet, {1024, 768});
    ASSERT_NE(picker_, nullptr);
    root.btnDataPickerWasPressed();
    EXPECT_EQ(picker_->calls, (std::vector<std::string>{"show", "position 512 384", "in"}));
    EXPECT_EQ(toolBar_->pickerSelected, std::vector<bool>{true});
    picker_->calls.clear();
    picker_->visible = picker_->onScreen = true;
    root.btnDataPickerWasPressed();
    EXPECT_EQ(picker_->calls, (std::vector<std::string>{"out"}));
    EXPECT_EQ(toolBar_->pickerSelected, (std::vector<bool>{true, false}));
    // Dragged over space, it is in the view but not on the globe: back to the centre.
    picker_->calls.clear();
    picker_->onScreen = false;
    root.btnDataPickerWasPressed();
    EXPECT_EQ(picker_->calls, (std::vector<std::string>{"position 512 384", "in"}));
    EXPECT_EQ(toolBar_->pickerSelected, (std::vector<bool>{true, false, true}));
}

}  // namespace
