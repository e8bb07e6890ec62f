// The buttons whose text is looked up show all of it, at a size that reads, in each of the app's
// nine languages: the scene panel's edit button on a tablet and a phone held either way, the
// scene editor's offered "Delete", the new scene's Cancel and Save, and the buttons of the point
// and webcam panels.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontInfo>
#include <QLayout>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/globe/MapViewController.h"
#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverHost.h"
#include "app/root/ScenePanel.h"
#include "app/scenes/PluviSceneManager.h"
#include "app/strings/LocalizedStrings.h"
#include "app/traits/DeviceTraits.h"
#include "model/LocationResult.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "screens/BundleImages.h"
#include "screens/pointpanel/MaxiPickerViewController.h"
#include "screens/scenes/AddSceneViewController.h"
#include "screens/scenes/EditScenesViewController.h"
#include "screens/scenes/SceneItemView.h"
#include "screens/scenes/SceneViewController.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

using screens::MaxiPickerViewController;
using screens::SceneViewController;

// The room the style keeps either side of a button's text, and the least text size that reads.
constexpr int kSideRoom = 2;
constexpr int kLeastPixelSize = 9;

const QString kBundle = QStringLiteral(NUBI_SOURCE_DIR "/resources");

screens::StringLookup stringsIn(const std::string& language) {
    auto strings = std::make_shared<const app::LocalizedStrings>(
        kBundle.toStdString(), QLocale(QString::fromStdString(language)));
    return [strings](const QString& key) { return strings->localizedString(key); };
}

// The whole text shows: in the button's font it fits inside the button, the button inside its
// parent, and the font is not shrunk past reading. A tool button too narrow for any of that
// shows an icon instead, with the text as its tip.
void expectWholeText(const QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    SCOPED_TRACE(button->text().toStdString());
    ASSERT_TRUE(button->isVisibleTo(button->window()));
    const QWidget* parent = button->parentWidget();
    EXPECT_TRUE(parent->rect().contains(button->geometry()))
        << "at " << button->x() << "," << button->y() << " " << button->width() << "x"
        << button->height() << " in " << parent->width() << "x" << parent->height();
    if (const auto* tool = qobject_cast<const QToolButton*>(button);
        tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) {
        EXPECT_EQ(tool->toolTip(), tool->text());
        EXPECT_LE(tool->iconSize().width(), tool->width());
        return;
    }
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    EXPECT_LE(text + 2 * kSideRoom, button->width());
    EXPECT_GE(QFontInfo(button->font()).pixelSize(), kLeastPixelSize);
}

class TextsRoot : public app::SceneViewControllerDelegate {
public:
    void sceneViewcontrollerSceneWithIndexWasSelected(app::ScenePanel&, int) override {}
};

// The scene panel and its popovers over a fake globe with two scenes, in the texts of one
// language, on a device held one way.
class TextsScenePanel {
public:
    TextsScenePanel(const std::string& language, app::DeviceIdiom idiom, QSize window, QSize panel)
        : traits_(idiom) {
        traits_.windowDidResize(window);
        map_ = std::make_unique<app::MapViewController>(*defaults_);
        map_->viewDidLoad(std::make_unique<testsupport::FakeGlobeEngine>());
        for (const char* title : {"Alps", "Andes"})
            map_->sceneMgr()->createSceneAtViewRect({0, 40, 30, -20}, title, 0, {});
        window_.resize(window);
        SceneViewController::Environment environment{stringsIn(language), screens::bundleImages()};
        environment.traits = &traits_;
        panel_ = new SceneViewController(std::move(environment), &window_);
        app::linkScenePanel(panel_, &root_, *map_);
        panel_->resize(panel);
        window_.show();
        QApplication::processEvents();
    }
    ~TextsScenePanel() {
        delete panel_;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    SceneViewController& panel() { return *panel_; }

private:
    app::DeviceTraits traits_;
    screenstest::TempDefaults defaults_;
    std::unique_ptr<app::MapViewController> map_;
    TextsRoot root_;
    QWidget window_;
    SceneViewController* panel_;
};

// The scene panel as the root lays it out: a tablet's column (landscape) and strip (portrait),
// a phone's strip and column.
struct Holding {
    const char* name;
    app::DeviceIdiom idiom;
    QSize window, panel;
};
const Holding kHoldings[] = {
    {"tablet landscape", app::DeviceIdiom::Tablet, {1280, 800}, {140, 560}},
    {"tablet portrait", app::DeviceIdiom::Tablet, {800, 1280}, {560, 120}},
    {"phone portrait", app::DeviceIdiom::Phone, {450, 900}, {225, 60}},
    {"phone landscape", app::DeviceIdiom::Phone, {900, 450}, {60, 225}},
};

std::shared_ptr<model::LocationResult> viennaPlace() {
    auto place = std::make_shared<model::LocationResult>();
    place->setUid(7);
    place->setName(QStringLiteral("Wien"));
    place->setLongitude(16.37);
    place->setLatitude(48.21);
    return place;
}

class ButtonTexts : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { screenstest::widgetsApp(); }
};

TEST_P(ButtonTexts, TheScenePanelsEditButtonShowsItsWholeText) {
    for (const Holding& holding : kHoldings) {
        SCOPED_TRACE(holding.name);
        TextsScenePanel scenes(GetParam(), holding.idiom, holding.window, holding.panel);
        expectWholeText(scenes.panel().editButton());
    }
}

TEST_P(ButtonTexts, TheSceneEditorsDeleteAndTheNewScenesButtonsShowTheirWholeText) {
    TextsScenePanel scenes(GetParam(), app::DeviceIdiom::Tablet, {1280, 800}, {140, 560});
    SceneViewController& panel = scenes.panel();
    panel.editButton()->click();
    screens::EditScenesViewController* editor = panel.editingViewController();
    ASSERT_NE(editor, nullptr);
    editor->deleteButton(0)->click();
    QApplication::processEvents();
    expectWholeText(editor->deleteConfirmation(0));

    panel.item(panel.numberOfItems() - 1)->click();  // the add item
    ASSERT_NE(panel.addSceneViewController(), nullptr);
    QApplication::processEvents();
    const app::NavigationItem item = panel.addSceneViewController()->navigationItem();
    for (QWidget* button : {item.leftBarButtonItem, item.rightBarButtonItem})
        expectWholeText(qobject_cast<QAbstractButton*>(button));
}

TEST_P(ButtonTexts, ThePointAndWebcamPanelsButtonsShowTheirWholeText) {
    screenstest::TempDefaults defaults;
    platform::NotificationCenter center;
    for (const bool tablet : {true, false}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        for (const auto kind :
             {MaxiPickerViewController::Kind::Point, MaxiPickerViewController::Kind::WebCam}) {
            MaxiPickerViewController::Environment environment;
            environment.strings = stringsIn(GetParam());
            environment.defaults = defaults.defaults.get();
            environment.center = &center;
            auto panel = std::make_unique<MaxiPickerViewController>(environment, kind);
            QWidget host;
            app::PopoverHost popover(&host);
            if (tablet) panel->setMaxiPickerPopover(&popover);
            if (kind == MaxiPickerViewController::Kind::Point) panel->setLocation(viennaPlace());
            panel->resize(panel->preferredContentSize());
            panel->show();
            QApplication::processEvents();
            int measured = 0;
            for (QAbstractButton* button : panel->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(panel.get()) || button->text().isEmpty()) continue;
                expectWholeText(button);
                ++measured;
            }
            EXPECT_GT(measured, 0) << "no button measured";
            panel.reset();
        }
    }
}

std::vector<std::string> bundleLanguages() {
    std::vector<std::string> languages;
    for (const QString& language :
         platform::Localization::bundleLocalizations(kBundle.toStdString()))
        languages.push_back(language.toStdString());
    return languages;
}

TEST(ButtonTextsLanguages, AreTheBundlesNine) { EXPECT_EQ(bundleLanguages().size(), 9); }

INSTANTIATE_TEST_SUITE_P(Languages, ButtonTexts, ::testing::ValuesIn(bundleLanguages()),
                         [](const auto& info) { return info.param; });

}  // namespace
