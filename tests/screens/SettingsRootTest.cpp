// The settings root screen and its small pieces: the sections and headers it shows, the
// screens a row pushes and their titles and pages, the section header geometry, the
// information screen's version and site button, and the help overlay's fade.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/presentation/NavigationStack.h"
#include "screens/settings/HVTableSectionView.h"
#include "screens/settings/HelpViewController.h"
#include "screens/settings/InfoViewController.h"
#include "screens/settings/SettingsDVCWeatherUnits.h"
#include "screens/settings/SettingsRootViewController.h"
#include "screens/web/GenericWebViewController.h"
#include "tests/screens/SettingsTestSupport.h"

using screens::IndexPath;
using screens::SettingsRootViewController;

namespace {

// Puts the settings root screen at the bottom of a navigation stack and drives it as a user would:
// a test presses a row, inspects the screen now on top, and pops it again. Every test on this
// fixture gets new screens, built over temporary defaults, a notification queue and a web view
// that only records addresses. The tests of the section header, the information screen and the
// help overlay don't use the fixture and build their objects directly.
struct SettingsRoot : ::testing::Test {
    // Members are built from top to bottom, so the application exists before the stack and the
    // screens.
    QApplication& application = screenstest::widgetsApp();
    screenstest::TempDefaults defaults;
    platform::NotificationCenter center;
    platform::NotificationQueue queue{center};
    std::unique_ptr<screens::SettingsScreens> settings;
    app::NavigationStack stack;
    // Not owned: the stack holds the root screen once it has been pushed.
    SettingsRootViewController* settingsRoot = nullptr;

    SettingsRoot() {
        // The environment keeps plain pointers to the defaults and the queue. Both are declared
        // above settings and stack, so they are destroyed after them.
        settings = std::make_unique<screens::SettingsScreens>(
            screenstest::settingsEnvironment(*defaults, &queue, false));
        stack.resize(540, 620);
        auto root = settings->makeSettingsRoot();
        // The pointer has to be taken here, because the move below leaves root empty.
        settingsRoot = root.get();
        stack.pushViewController(std::move(root));
    }
    SettingsRootViewController& root() { return *settingsRoot; }
    // ASSERT_NE leaves only this function, not the calling test. After a missing cell the test
    // goes on with nothing pushed, so callers check the stack or the top screen before relying on
    // it.
    void press(IndexPath indexPath) {
        screens::TableRowCell* cell = root().tableView()->cellForRowAtIndexPath(indexPath);
        ASSERT_NE(cell, nullptr) << indexPath.section << "/" << indexPath.row;
        cell->click();
    }
};

TEST_F(SettingsRoot, ShowsHelpSettingsAndAboutWith40PointHeaders) {
    screens::SettingsTableView& table = *root().tableView();
    ASSERT_EQ(table.numberOfSections(), 3);
    const struct {
        const char* title;
        QStringList rows;
    } sections[] = {
        {"Help & Information", {"News & Info", "FAQ", "Nubiglobe on Twitter"}},
        {"Program Settings", {"Weather Units"}},
        {"About", {"Imprint", "Privacy Policy", "Terms and Conditions"}},
    };
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(table.headerForSection(s)->text(), sections[s].title);
        EXPECT_EQ(table.headerForSection(s)->height(), 40);
        // Rows are collected by the table's own count, so a missing, extra or misplaced row shows
        // up as a difference between the two lists.
        QStringList rows;
        for (int r = 0; r < table.numberOfRowsInSection(s); ++r) {
            rows << table.cellForRowAtIndexPath({s, r})->text();
            EXPECT_EQ(table.cellForRowAtIndexPath({s, r})->detailText(), "");
        }
        EXPECT_EQ(rows, sections[s].rows);
    }
    EXPECT_EQ(stack.titleLabel()->text(), "Settings");
    EXPECT_EQ(table.palette().color(QPalette::Window), QColor(216, 218, 224));
    // The kinds the screen never lists.
    EXPECT_EQ(root().model().titleForHeaderInSection(3), std::nullopt);
    EXPECT_EQ(root().model().numberOfRowsInSection(3), 0);
}

TEST_F(SettingsRoot, ARowPushesItsScreenTitledAndLoadedFromTheMenu) {
    // Titles equal the row's text except for {1, 0}: that row reads "Weather Units" but its screen
    // is titled "Program Settings". The menu pages end in langCode=de although the texts are
    // English, because the test environment has a German locale and lists "de" among its
    // localizations. A null page marks a screen that is not a web page.
    const struct {
        IndexPath row;
        const char* className;
        const char* title;
        const char* page;  // the page's address, for a page
    } rows[] = {
        {{0, 0},
         "screens::GenericWebViewController",
         "News & Info",
         "http://pages.test:8080/fileadmin/ombrelo/"
         "pages.php?loadSection=ng-iPhone_info&langCode=de"},
        {{0, 1},
         "screens::GenericWebViewController",
         "FAQ",
         "http://pages.test:8080/fileadmin/ombrelo/"
         "pages.php?loadSection=nubiglobe_faq&langCode=de"},
        {{0, 2},
         "screens::GenericWebViewController",
         "Nubiglobe on Twitter",
         "https://social.test/@nubiglobe"},
        {{1, 0}, "screens::SettingsDVCWeatherUnits", "Program Settings", nullptr},
        {{2, 0}, "screens::InfoViewController", "Imprint", nullptr},
        {{2, 1},
         "screens::GenericWebViewController",
         "Privacy Policy",
         "https://company.test/fileadmin/ombrelo/pages.php?loadSection=om_privacy&langCode=de"},
        {{2, 2},
         "screens::GenericWebViewController",
         "Terms and Conditions",
         "https://company.test/fileadmin/ombrelo/pages.php?loadSection=om_terms&langCode=de"},
    };
    for (const auto& row : rows) {
        press(row.row);
        // Each round starts with the root alone, so one push gives 2. Stopping here keeps the
        // checks below from examining the root screen by mistake.
        ASSERT_EQ(stack.count(), 2) << row.title;
        app::ViewController* top = stack.topViewController();
        EXPECT_STREQ(top->metaObject()->className(), row.className);
        EXPECT_EQ(top->navigationItem().title, row.title);
        EXPECT_EQ(stack.titleLabel()->text(), row.title);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((root().model().currentIndexPath()),
                  (std::pair<int, int>{row.row.section, row.row.row}));
        // The cast gives null for the units and imprint screens, so their null page is never read.
        if (auto* page = qobject_cast<screens::GenericWebViewController*>(top)) {
            EXPECT_EQ(page->title(), row.title);
            EXPECT_EQ(page->nibName(), "SettingsHelp");
            EXPECT_EQ(page->currentRequest().toString(), row.page);
            // The address can already be read before this call. Once the view is loaded, the web
            // view must have been asked for the same one.
            page->loadViewIfNeeded();
            // The static_cast is unchecked. It holds because settingsEnvironment makes every web
            // view a RecordingWebView.
            EXPECT_EQ(static_cast<screenstest::RecordingWebView&>(page->webView()).requested,
                      QUrl(row.page));
        }
        ASSERT_TRUE(stack.popViewController());
        // No event loop runs in the test, so deletions the pop has left pending are carried out
        // here, before the next row is pressed.
        screenstest::deleteLaterNow();
    }
}

TEST_F(SettingsRoot, BackFromADetailScreenTheRowIsNoLongerMarked) {
    stack.show();
    press({2, 0});
    // The row stays selected while its detail screen is on top. The pop must clear both the
    // table's selected path and the cell's own mark.
    EXPECT_EQ(root().tableView()->indexPathForSelectedRow(), (IndexPath{2, 0}));
    stack.popViewController();
    EXPECT_EQ(root().tableView()->indexPathForSelectedRow(), std::nullopt);
    EXPECT_FALSE(root().tableView()->cellForRowAtIndexPath({2, 0})->isSelected());
}

TEST(HVTableSectionView, HeadersKeepTheirMarginsAtEveryWidth) {
    screenstest::widgetsApp();
    // The static height is that of style 0. Styles 1 and 2 are 40 high, as the cases below show.
    EXPECT_EQ(screens::HVTableSectionView::height(), 22);
    // The label is inset equally on both sides. For style 1 the margin is 20 at width 320, 40 from
    // 321 to 540 and 52 from 541, so 541 leaves 541 - 2 * 52 = 437 and 540 leaves 540 - 2 * 40 =
    // 460. Style 0 has a margin of 10 at both widths tried.
    const struct {
        int style;
        float width;
        QRect label;
    } cases[] = {
        {1, 768, {52, 0, 664, 40}}, {1, 541, {52, 0, 437, 40}}, {1, 540, {40, 0, 460, 40}},
        {1, 321, {40, 0, 241, 40}}, {1, 320, {20, 0, 280, 40}}, {2, 320, {20, 0, 280, 40}},
        {0, 768, {10, 0, 748, 22}}, {0, 320, {10, 0, 300, 22}},
    };
    for (const auto& c : cases) {
        const auto view =
            screens::HVTableSectionView::tableSectionViewWithTitle("Wind", c.style, c.width);
        EXPECT_EQ(view->size(), QSize(int(c.width), c.style == 0 ? 22 : 40));
        QLabel* label = screens::HVTableSectionView::titleLabel(*view);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->geometry(), c.label) << c.style << " " << c.width;
        EXPECT_EQ(label->text(), "Wind");
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->font().pointSizeF(), c.style == 0 ? 16 : 17);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    }
}

TEST(InfoViewController, ShowsTheVersionAsItIsAndOpensTheSiteInTheBrowser) {
    screenstest::widgetsApp();
    std::vector<QUrl> opened;
    screens::InfoViewController::Environment environment;
    environment.strings = screenstest::appStrings();
    environment.version = "2.4.1 (907)";
    environment.siteURL = QUrl("http://pages.test:8080/");
    // The function writes to opened by reference, so opened is declared before info and outlives
    // it.
    environment.openURL = [&](const QUrl& url) { opened.push_back(url); };
    screens::InfoViewController info(std::move(environment));
    EXPECT_EQ(info.version()->text(), "2.4.1 (907)");
    EXPECT_EQ(info.palette().color(QPalette::Window), QColor(216, 218, 224));
    // click() runs its handlers before it returns, so the address is recorded by the next line.
    info.siteButton()->click();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("http://pages.test:8080/")});
    EXPECT_EQ(info.version()->text(), "2.4.1 (907)");
}

TEST_F(SettingsRoot, TheImprintShowsTheAppsVersionAndTheProductSite) {
    press({2, 0});
    auto* info = qobject_cast<screens::InfoViewController*>(stack.topViewController());
    ASSERT_NE(info, nullptr);
    // This text comes from the version function in settingsEnvironment, so the settings screens
    // have to hand it on to the information screen.
    EXPECT_EQ(info->version()->text(), "2.4.1 (907)");
}

// 0.3 s after the close button the overlay has left its parent and is gone.
TEST(HelpViewController, FadesOutAndLeavesItsParent) {
    screenstest::widgetsApp();
    QWidget parent;
    // The QPointer turns null when the overlay is destroyed, which lets the test tell an overlay
    // that has left its parent from one that is deleted.
    QPointer<screens::HelpViewController> help = new screens::HelpViewController(&parent);
    parent.show();
    help->closeButton()->click();
    QVariantAnimation* fade = help->fadeAnimation();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 300);
    // Setting the time moves the animation without waiting. At 150 of 300 ms the overlay must
    // still exist and belong to its parent.
    fade->setCurrentTime(150);
    ASSERT_FALSE(help.isNull());
    EXPECT_EQ(help->parentWidget(), &parent);
    // Reaching the full duration ends the fade at once. The overlay loses its parent here, but its
    // deletion is deferred, so the pointer is still valid until pending deletions are run below.
    fade->setCurrentTime(300);
    ASSERT_FALSE(help.isNull());
    EXPECT_EQ(help->parentWidget(), nullptr);
    EXPECT_TRUE(parent.findChildren<screens::HelpViewController*>().isEmpty());
    screenstest::deleteLaterNow();
    EXPECT_TRUE(help.isNull());
}

}  // namespace
