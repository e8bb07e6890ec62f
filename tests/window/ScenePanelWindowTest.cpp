// The scene panel and the layer options over the live globe: scenes captured from the drawn
// globe, kept across a restart and played as a slide show; the altitude slider moving the
// engine's height level.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <set>

#include "app/delegate/AppWiring.h"
#include "app/globe/GlobeView.h"
#include "app/globe/MapViewController.h"
#include "app/root/LayerSettingsScreens.h"
#include "app/root/ScenePanel.h"
#include "app/root/Storyboard.h"
#include "app/scenes/PluviSceneManager.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "screens/PanelScreens.h"
#include "screens/layeroptions/LayerSettingsViewController.h"
#include "screens/scenes/EditScenesViewController.h"
#include "screens/scenes/SceneItemView.h"
#include "screens/scenes/SceneViewController.h"
#include "screens/slider/HVSliderNumeric.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/TestFolders.h"
#include "tests/window/WindowApplication.h"
#include "tests/window/XdoTool.h"

namespace {

using app::GlobeView;
using screens::SceneViewController;

// The root's answer to the panel: the globe flies to the scene.
class GlobeRoot : public app::SceneViewControllerDelegate {
public:
    explicit GlobeRoot(app::MapViewController& map) : map_(map) {}
    void sceneViewcontrollerSceneWithIndexWasSelected(app::ScenePanel&, int index) override {
        map_.sceneWithIndexWasSelected(index);
    }

private:
    app::MapViewController& map_;
};

// A window with the globe above the scene panel, as the root lays them out in portrait.
struct GlobeWithPanel {
    GlobeWithPanel(platform::UserDefaults& defaults, double interval,
                   GlobeView::StreamingFactory streaming = {}) {
        window.resize(640, 480);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        view = new GlobeView(defaults);
        if (streaming) view->setStreamingFactory(std::move(streaming));
        column->addWidget(view, 1);
        panel = new SceneViewController({{}, screens::bundleImages(), interval});
        panel->setFixedHeight(130);
        column->addWidget(panel);
        root = std::make_unique<GlobeRoot>(view->mapViewController());
        app::linkScenePanel(panel, root.get(), view->mapViewController());
        QObject::connect(view, &GlobeView::engineCreated, panel,
                         [this] { panel->mapViewDidLoad(); });
        window.show();
    }
    bool drawing(double seconds = 10.0) {
        return platform::runMainLoopUntil([this] { return view->frameCount() > 2; }, seconds);
    }

    QWidget window;
    GlobeView* view = nullptr;
    SceneViewController* panel = nullptr;
    std::unique_ptr<GlobeRoot> root;
};

QStringList sceneTitles(const app::PluviSceneManager& manager) {
    QStringList list;
    for (const app::PluviScenePtr& scene : manager.scenes())
        list << scene->title().value_or(QString());
    return list;
}

class ScenePanelWindow : public ::testing::Test {
protected:
    void SetUp() override {
        windowtest::application();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
    }
    // Alps, Andes and Rockies, stored before the panel reads them.
    void storeThreeScenes() {
        app::PluviSceneManager stored(*defaults_);
        for (const char* title : {"Alps", "Andes", "Rockies"})
            stored.createSceneAtViewRect({0, 40, 30, -20}, title, 0, {});
    }
    // The panel's edit table of three rows, opened by a click once the window has the keyboard;
    // null when it did not show.
    static screens::EditScenesViewController* openEditTable(GlobeWithPanel& app) {
        const QString window = QString::number(app.window.winId());
        if (!windowtest::xdotool({"windowactivate", "--sync", window}) &&
            !windowtest::xdotool({"windowfocus", "--sync", window}))
            return nullptr;
        if (!windowtest::clickAt(windowtest::centreOf(app.panel->editButton()))) return nullptr;
        const bool shown = platform::runMainLoopUntil(
            [&] {
                const auto* table = app.panel->editingViewController();
                return table && table->numberOfRows() == 3 && table->titleField(2)->isVisible();
            },
            10.0);
        return shown ? app.panel->editingViewController() : nullptr;
    }

    windowtest::TestFolders dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
};

// Distinct colours in an image: a drawn globe has many, a blank one or a plain fill few.
size_t colours(const QImage& image) {
    std::set<QRgb> seen;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) seen.insert(rgb.pixel(x, y));
    return seen.size();
}

TEST_F(ScenePanelWindow, AnAddedSceneShowsInTheStripWithItsThumbnailAndSurvivesARestart) {
    testsupport::StandinProcess standin;
    qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(standin.base()));
    {
        GlobeWithPanel app(*defaults_, screens::kSlideShowInterval, app::makeStreamingService);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return app.view->showsWeather(); }, 30.0))
            << standin.log();
        ASSERT_EQ(app.panel->numberOfItems(), 1);  // the add item alone
        app.panel->item(0)->click();
        screens::AddSceneViewController* add = app.panel->addSceneViewController();
        ASSERT_NE(add, nullptr);
        ASSERT_TRUE(add->isVisible());
        add->textField()->setText("Here");
        add->didSave();
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return app.panel->numberOfItems() == 2; }, 10.0));
        EXPECT_EQ(app.panel->item(0)->title(), "Here");
        EXPECT_GT(colours(app.panel->item(0)->thumbnail()), 50u);
        ASSERT_TRUE(defaults_->synchronize().ok());
    }
    // The next start reads the scene back, with its picture.
    platform::UserDefaults again(dir_.filePath("defaults.plist").toStdString());
    GlobeWithPanel app(again, screens::kSlideShowInterval);
    ASSERT_TRUE(app.drawing());
    ASSERT_EQ(app.panel->numberOfItems(), 2);
    EXPECT_EQ(app.panel->item(0)->title(), "Here");
    EXPECT_GT(colours(app.panel->item(0)->thumbnail()), 50u);
    qunsetenv("NUBI_MAP_SERVICE_URL");
}

TEST_F(ScenePanelWindow, ASlideShowOfTwoScenesMovesTheGlobeBetweenThem) {
    GlobeWithPanel app(*defaults_, 2.0);
    ASSERT_TRUE(app.drawing());
    app::MapViewController& map = app.view->mapViewController();
    // Two places half a world apart, with the view's own size.
    const auto now = map.getCurrentViewRect();
    ASSERT_GT(now.width, 0.0);
    const float places[2] = {-100.0f, 60.0f};
    for (int i = 0; i < 2; ++i)
        map.sceneMgr()->createSceneAtViewRect(
            {places[i], float(now.y), float(now.width), float(now.height)},
            QString("Place %1").arg(i), map.layerSwitches().currentPluviSceneDataType(), {});
    app.panel->mapViewDidLoad();
    const auto centreNear = [&map](float west) {
        const auto shown = map.getCurrentViewRect();
        return std::abs(shown.x - west) < 5.0;
    };
    app.panel->playButton()->click();
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return centreNear(places[0]); }, 10.0))
        << map.getCurrentViewRect().x;
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return centreNear(places[1]); }, 10.0))
        << map.getCurrentViewRect().x;
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return centreNear(places[0]); }, 10.0))
        << map.getCurrentViewRect().x;
    EXPECT_TRUE(app.panel->isSlideShowTimerActive());
}

// The edit table as a user drives it: a title typed into one row (not yet confirmed) and then
// another row moved. The typed title stays with its scene, and so it is stored.
TEST_F(ScenePanelWindow, ARenameInProgressStaysWithItsSceneWhenAnotherRowMoves) {
    storeThreeScenes();
    GlobeWithPanel app(*defaults_, screens::kSlideShowInterval);
    ASSERT_TRUE(app.drawing());
    screens::EditScenesViewController* table = openEditTable(app);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(windowtest::clickAt(windowtest::centreOf(table->titleField(2))));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return table->titleField(2)->hasFocus(); }, 5.0));
    ASSERT_TRUE(windowtest::xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(windowtest::xdotool({"type", "--delay", "30", "Himalaya"}));
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return table->titleField(2)->text() == "Himalaya"; }, 5.0));
    // Andes down, past the row being typed in.
    ASSERT_TRUE(windowtest::clickAt(windowtest::centreOf(table->moveDownButton(1))));
    const QStringList expected{"Alps", "Himalaya", "Andes"};
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] { return sceneTitles(*app.view->mapViewController().sceneMgr()) == expected; }, 5.0))
        << sceneTitles(*app.view->mapViewController().sceneMgr()).join(", ").toStdString();
    platform::runMainLoopFor(0.3);
    EXPECT_EQ(sceneTitles(*app.view->mapViewController().sceneMgr()), expected)
        << "and no later rename";
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            return app.panel->editingViewController() &&
                   app.panel->editingViewController()->numberOfRows() == 3;
        },
        5.0));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(app.panel->editingViewController()->titleField(row)->text(), expected[row]);
    // As stored: the next start reads the same list.
    platform::UserDefaults again(dir_.filePath("defaults.plist").toStdString());
    EXPECT_EQ(sceneTitles(app::PluviSceneManager(again)), expected);
}

// The edit table's offered "Delete" and the keyboard of the display: the offer has the
// keyboard; Tab and typed letters only take it back (nothing moves or is renamed, the keyboard
// stays in the row); Enter and Space on the offer delete, and so it is stored.
TEST_F(ScenePanelWindow, TheKeyboardOnTheOfferedDeleteConfirmsItOrTakesItBack) {
    storeThreeScenes();
    GlobeWithPanel app(*defaults_, screens::kSlideShowInterval);
    ASSERT_TRUE(app.drawing());
    screens::EditScenesViewController* table = openEditTable(app);
    ASSERT_NE(table, nullptr);
    app::PluviSceneManager& scenes = *app.view->mapViewController().sceneMgr();
    int offers = 0;
    const auto offer = [&](int row) {
        // A point of the control the pointer is not on yet: a move with --sync to where the
        // pointer already is waits for a motion that never comes.
        const QPoint at = windowtest::centreOf(table->deleteButton(row)) + QPoint(++offers % 3, 0);
        if (!windowtest::clickAt(at)) return false;
        return platform::runMainLoopUntil(
            [&] {
                QAbstractButton* confirm = table->deleteConfirmation(row);
                return confirm && confirm->hasFocus();
            },
            5.0);
    };
    const auto takenBack = [&] {
        return platform::runMainLoopUntil(
            [&] { return !table->deleteConfirmation(1) && table->deleteButton(1)->hasFocus(); },
            5.0);
    };
    const QStringList all{"Alps", "Andes", "Rockies"};

    ASSERT_TRUE(offer(1));
    ASSERT_TRUE(windowtest::xdotool({"key", "Tab"}));
    EXPECT_TRUE(takenBack()) << "Tab";
    ASSERT_TRUE(offer(1));
    ASSERT_TRUE(windowtest::xdotool({"type", "--delay", "30", "Xy z"}));
    EXPECT_TRUE(takenBack()) << "typing";
    platform::runMainLoopFor(0.3);
    EXPECT_EQ(sceneTitles(scenes), all);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(table->titleField(row)->text(), all[row]);

    ASSERT_TRUE(offer(1));
    ASSERT_TRUE(windowtest::xdotool({"key", "Return"}));
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return table->numberOfRows() == 2; }, 5.0));
    EXPECT_EQ(sceneTitles(scenes), QStringList({"Alps", "Rockies"}));
    ASSERT_TRUE(offer(0));
    ASSERT_TRUE(windowtest::xdotool({"key", "space"}));
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return table->numberOfRows() == 1; }, 5.0));
    EXPECT_EQ(sceneTitles(scenes), QStringList({"Rockies"}));
    // As stored: the next start reads the same list.
    platform::UserDefaults again(dir_.filePath("defaults.plist").toStdString());
    EXPECT_EQ(sceneTitles(app::PluviSceneManager(again)), QStringList({"Rockies"}));
}

TEST_F(ScenePanelWindow, TheAltitudeSliderMovesTheEnginesHeightLevelAndItsLabel) {
    testsupport::StandinProcess standin;
    qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(standin.base()));
    GlobeWithPanel app(*defaults_, screens::kSlideShowInterval, app::makeStreamingService);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return app.view->showsWeather(); }, 30.0))
        << standin.log();
    app::MapViewController& map = app.view->mapViewController();
    float low = 0, high = 0;
    map.getDataMinHeight(&low, &high);
    ASSERT_LT(low, high);

    app::Storyboard storyboard;
    screens::registerPanelScreens(storyboard);
    std::unique_ptr<app::ViewController> options =
        app::makeLayerSettingsViewController(storyboard, 3, map);
    auto* wind = dynamic_cast<screens::LayerSettingsViewController*>(options.get());
    ASSERT_NE(wind, nullptr);
    options->setParent(&app.window);
    options->setGeometry(0, 0, 240, 300);
    options->show();
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return !wind->labelAltitude()->text().isEmpty(); }, 5.0));
    const QString before = wind->labelAltitude()->text();
    const int heightBefore = map.earthController()->dataHeightInMeters();

    // A press near the top of the track: the highest levels.
    screens::HVSliderNumeric* slider = wind->sliderAltitude();
    const QPointF at(slider->width() / 2.0, slider->sliderBounds().top() + 16);
    QMouseEvent press(QEvent::MouseButtonPress, at, slider->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, slider->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &release);
    EXPECT_GT(map.altitude(), 0.9f);
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] { return map.earthController()->dataHeightInMeters() > heightBefore; }, 10.0))
        << heightBefore;
    EXPECT_TRUE(
        platform::runMainLoopUntil([&] { return wind->labelAltitude()->text() != before; }, 5.0))
        << before.toStdString();
    // The popover goes: the globe screen draws on without its label.
    options.reset();
    const int64_t frames = app.view->frameCount();
    EXPECT_TRUE(
        platform::runMainLoopUntil([&] { return app.view->frameCount() > frames + 3; }, 120.0));
    qunsetenv("NUBI_MAP_SERVICE_URL");
}

}  // namespace
