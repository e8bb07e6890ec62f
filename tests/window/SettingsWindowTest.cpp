// The settings as a user meets them in a window: the settings root opened in the root's
// place, a row pressed with the mouse, the FAQ page loaded from the stand-in; the quick
// settings panel at the settings button and the units picker on a phone. With
// NUBI_KEEP_SHOTS set, the windows are saved to the test output folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>

#include "app/presentation/NavigationStack.h"
#include "app/presentation/Presenter.h"
#include "app/root/QuickSettingsViewControllerDelegate.h"
#include "app/root/SettingsPresentation.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "screens/quicksettings/QuickSettingsControls.h"
#include "screens/quicksettings/QuickSettingsViewController.h"
#include "screens/settings/InfoViewController.h"
#include "screens/settings/SettingsDVCWeatherUnits.h"
#include "screens/settings/SettingsRootViewController.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/web/GenericWebViewController.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/WindowApplication.h"
#ifdef NUBI_HAVE_WEBENGINE
#include "screens/web/optional/WebEngineWebView.h"
#endif

namespace {

// A press and release of the left button where the user sees `widget`'s point: delivered to
// whatever lies on top there in its window, as a real click is. (The window's own view of the
// point, not the screen's: a loaded X server may not have told Qt where the window lies yet.)
void click(QWidget* widget, QPoint at) {
    QWidget* window = widget->window();
    const QPoint inWindow = widget->mapTo(window, at);
    ASSERT_TRUE(window->rect().contains(inWindow)) << "outside the window";
    QWidget* target = window->childAt(inWindow);
    if (!target) target = window;
    const QPointF local = target->mapFrom(window, QPointF(inWindow));
    const QPoint global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(global), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(global), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}
void click(QWidget* widget) { click(widget, widget->rect().center()); }

void settle() {
    platform::runMainLoopUntil([] { return false; }, 0.2);
}

void keepSettingsShot(QWidget& window, const char* name) {
    if (!qEnvironmentVariableIsSet("NUBI_KEEP_SHOTS")) return;
    QDir().mkpath(QStringLiteral(NUBI_TEST_OUTPUT_DIR));
    window.grab().save(QStringLiteral(NUBI_TEST_OUTPUT_DIR "/") + QLatin1String(name) +
                       QStringLiteral(".png"));
}

class SettingsWindow : public ::testing::Test, public app::QuickSettingsViewControllerDelegate {
protected:
    void open(bool isPhone, const std::string& site) {
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        traits_ = std::make_unique<app::DeviceTraits>(isPhone ? app::DeviceIdiom::Phone
                                                              : app::DeviceIdiom::Tablet);
        window_.resize(isPhone ? 414 : 1024, isPhone ? 736 : 768);
        window_.setAutoFillBackground(true);
        QPalette palette = window_.palette();
        palette.setColor(QPalette::Window, QColor(40, 70, 110));
        window_.setPalette(palette);
        presenter_ = std::make_unique<app::Presenter>(&window_, *traits_);
        screens::SettingsScreensEnvironment environment;
        environment.defaults = defaults_.get();
        environment.isPhone = [isPhone] { return isPhone; };
        environment.version = [] { return QStringLiteral("0.1"); };
        const QString host = QString::fromStdString(site);
        environment.sites = {host, host, QUrl(host + "/social")};
        environment.localizations = [] { return QStringList{"en", "de"}; };
        environment.locale = [] { return QLocale(QLocale::German, QLocale::Germany); };
        screens::registerSettingsScreens(storyboard_, std::move(environment));
        window_.show();
        ASSERT_TRUE(platform::runMainLoopUntil(
            [this] { return window_.windowHandle() && window_.windowHandle()->isExposed(); },
            30.0));
        settle();
    }
    void dismissQuickSettingsAndOpenSettingsRoot(app::QuickSettingsPanel&) override {
        app::presentSettingsRoot(*presenter_, storyboard_);
    }
    void dismissQuickSettings(app::QuickSettingsPanel&) override {
        app::dismissQuickSettings(*presenter_);
    }
    template <class Screen>
    Screen* shown() const {
        return qobject_cast<Screen*>(presenter_->presentedViewController());
    }

    QApplication& application_ = windowtest::application();
    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    std::unique_ptr<app::DeviceTraits> traits_;
    QWidget window_;
    std::unique_ptr<app::Presenter> presenter_;
    app::Storyboard storyboard_;
};

#ifdef NUBI_HAVE_WEBENGINE
// The settings root in its sheet: the FAQ row pressed with the mouse pushes the page viewer,
// which loads the FAQ section in the page language from the stand-in's pages.php.
TEST_F(SettingsWindow, TheFaqOpensFromTheSettingsRoot) {
    screens::useWebEngineWebViews();
    testsupport::StandinProcess standin;
    open(false, standin.base());
    app::presentSettingsRoot(*presenter_, storyboard_);
    auto* root = shown<screens::SettingsRootViewController>();
    ASSERT_NE(root, nullptr);
    settle();
    keepSettingsShot(window_, "settings-root");
    app::NavigationStack* stack = presenter_->navigationStack();
    click(root->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_EQ(stack->count(), 2);
    auto* faq = qobject_cast<screens::GenericWebViewController*>(stack->topViewController());
    ASSERT_NE(faq, nullptr);
    EXPECT_EQ(stack->titleLabel()->text(), "FAQ");
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return faq->loadStatus() == screens::GenericWebViewController::Loaded; }, 60.0))
        << standin.log();
    EXPECT_TRUE(
        standin.waitForLog("/fileadmin/ombrelo/pages.php?loadSection=nubiglobe_faq"
                           "&langCode=de 200"))
        << standin.log();
    settle();
    keepSettingsShot(window_, "settings-faq");
    // Back to the root.
    click(stack->leftItem());
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->titleLabel()->text(), "Settings");
    // The imprint names the version as it is.
    click(root->tableView()->cellForRowAtIndexPath({2, 0}));
    auto* info = qobject_cast<screens::InfoViewController*>(stack->topViewController());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(stack->titleLabel()->text(), "Imprint");
    EXPECT_EQ(info->version()->text(), "0.1");
    settle();
    keepSettingsShot(window_, "settings-imprint");
}
#endif

// The settings button's panel on a tablet: a popover under the button whose switches and
// "More" answer the mouse; "More" puts the settings root in its place, from which the units
// picker opens in a popover at its row.
TEST_F(SettingsWindow, TheQuickSettingsAnswerTheMouse) {
    open(false, "http://127.0.0.1:9");
    ASSERT_TRUE(app::presentQuickSettings(*presenter_, storyboard_, this, {900, 10, 40, 40}));
    auto* quick = shown<screens::QuickSettingsViewController>();
    ASSERT_NE(quick, nullptr);
    settle();
    EXPECT_TRUE(quick->isVisible());
    EXPECT_TRUE(window_.rect().contains(quick->mapTo(&window_, quick->rect().topLeft())));
    click(quick->combineLayersSwitch());
    EXPECT_EQ(defaults_->boolIfPresent("combineLayers"), true);
    settle();
    keepSettingsShot(window_, "quick-settings-tablet");
    click(quick->moreButton());
    auto* root = shown<screens::SettingsRootViewController>();
    ASSERT_NE(root, nullptr);
    settle();
    EXPECT_TRUE(presenter_->navigationStack()->isVisible());

    // On to the units: the pressure picker opens in a popover at its row, at "hPa".
    click(root->tableView()->cellForRowAtIndexPath({1, 0}));
    auto* units = qobject_cast<screens::SettingsDVCWeatherUnits*>(
        presenter_->navigationStack()->topViewController());
    ASSERT_NE(units, nullptr);
    settle();
    click(units->tableView()->cellForRowAtIndexPath({0, 2}));
    settle();
    ASSERT_NE(units->popover(), nullptr);
    EXPECT_TRUE(units->popover()->isVisible());
    QListWidget* list = units->pickController()->pickerView();
    EXPECT_EQ(list->currentRow(), 0);
    click(list->viewport(), list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(defaults_->integerIfPresent("pressure"), 2);
    settle();
    keepSettingsShot(window_, "units-popover-tablet");
    EXPECT_EQ(units->tableView()->cellForRowAtIndexPath({0, 2})->detailText(), "Torr");
}

// On a phone: "More" in the panel's tool bar opens the settings; the units picker slides up
// over the dimmed screen; the mouse picks an entry, which the row then shows.
TEST_F(SettingsWindow, TheUnitsPickerSlidesUpOnAPhone) {
    open(true, "http://127.0.0.1:9");
    ASSERT_TRUE(app::presentQuickSettings(*presenter_, storyboard_, this, {370, 690, 40, 40}));
    auto* quick = shown<screens::QuickSettingsViewController>();
    ASSERT_NE(quick, nullptr);
    settle();
    keepSettingsShot(window_, "quick-settings-phone");
    click(quick->moreButton());
    auto* root = shown<screens::SettingsRootViewController>();
    ASSERT_NE(root, nullptr);
    settle();
    keepSettingsShot(window_, "settings-root-phone");
    click(root->tableView()->cellForRowAtIndexPath({1, 0}));
    auto* units = qobject_cast<screens::SettingsDVCWeatherUnits*>(
        presenter_->navigationStack()->topViewController());
    ASSERT_NE(units, nullptr);
    settle();
    click(units->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !units->pickerAnimation(); }, 5.0));
    QListWidget* list = units->pickController()->pickerView();
    click(list->viewport(), list->visualItemRect(list->item(4)).center());
    EXPECT_EQ(defaults_->integerIfPresent("wind"), 4);
    settle();
    keepSettingsShot(window_, "units-picker-phone");
    click(units->pickController()->doneItem());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !units->pickerAnimation(); }, 5.0));
    EXPECT_FALSE(units->backgroundView()->isVisible());
    EXPECT_EQ(units->tableView()->cellForRowAtIndexPath({0, 1})->detailText(), "mph");
    keepSettingsShot(window_, "units-phone");
}

}  // namespace
