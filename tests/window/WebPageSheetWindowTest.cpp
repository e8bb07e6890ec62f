// A web page in a sheet over the live globe (Qt WebEngine), as what's new and the help pages
// show: the loading cover with its turning spinner stays while the stand-in holds the page
// back, and the page's text shows once it comes; a page that cannot be loaded shows the offline
// picture. Behind the sheet the globe holds its draws while the page loads; they come back
// when the sheet goes.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <memory>
#include <string>

#include "app/globe/GlobeView.h"
#include "app/links/LinkTarget.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootKeys.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenRegistration.h"
#include "screens/web/ActivityIndicatorView.h"
#include "screens/web/GenericWebViewController.h"
#include "screens/web/WebPageSheet.h"
#include "services/WebPages.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/LiveRoot.h"
#include "tests/window/TestFolders.h"
#include "tests/window/WindowApplication.h"
#ifdef NUBI_HAVE_WEBENGINE
#include "screens/web/optional/WebEngineWebView.h"
#endif

namespace {

#ifdef NUBI_HAVE_WEBENGINE

using Viewer = screens::GenericWebViewController;

// The top of a page's view on the screen, where the page's heading is (dark text on white):
// whether it shows text.
bool headingOnScreen(const app::NubiglobeViewController& root, QWidget* view) {
    const QRect area(view->mapTo(&root, QPoint(0, 0)), QSize(view->width(), view->height() / 4));
    const QImage image =
        root.screen()
            ->grabWindow(root.winId(), area.x(), area.y(), area.width(), area.height())
            .toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100) ++dark;
    return dark > 50 && dark < image.width() * image.height() / 3;
}

class WebPageSheetWindow : public ::testing::TestWithParam<app::DeviceIdiom> {
protected:
    void SetUp() override {
        windowtest::application();
        screens::useWebEngineWebViews();
        ASSERT_TRUE(folders_.isValid());
        defaults_ = std::make_unique<platform::UserDefaults>(
            folders_.filePath("defaults.plist").toStdString());
        windowtest::useStandinSettings(standin_);
        storyboard_.setTraits(&traits_);
        screens::registerScreens(storyboard_);
        root_ = std::make_unique<app::NubiglobeViewController>(
            windowtest::liveRootEnvironment(*defaults_, storyboard_, traits_));
        root_->resize(phone() ? QSize(450, 900) : QSize(1280, 800));
        root_->show();
    }
    void TearDown() override {
        root_.reset();
        windowtest::forgetStandinSettings();
    }
    bool phone() const { return GetParam() == app::DeviceIdiom::Phone; }
    app::GlobeView* globe() const { return root_->mapView(); }
    QPointer<Viewer> open(const std::string& section) {
        app::WebPageRequest request;
        request.url = services::pageURL(QString::fromStdString(standin_.base()),
                                        QString::fromStdString(section), QStringLiteral("en"));
        request.title = QStringLiteral("FAQ");
        return screens::presentWebPageSheet(*root_, request);
    }
    // The globe's draws over `seconds`.
    int64_t drawsOver(double seconds) {
        const int64_t from = globe()->frameCount();
        platform::runMainLoopFor(seconds);
        return globe()->frameCount() - from;
    }
    // Whether the globe draws `count` more times (the bound is a hang guard: a busy machine
    // draws slowly).
    bool drawsAgain(int64_t count) {
        const int64_t from = globe()->frameCount();
        return platform::runMainLoopUntil([&] { return globe()->frameCount() >= from + count; },
                                          30.0);
    }

    windowtest::TestFolders folders_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    testsupport::StandinProcess standin_;
    app::DeviceTraits traits_{GetParam()};
    app::Storyboard storyboard_;
    std::unique_ptr<app::NubiglobeViewController> root_;
};

TEST_P(WebPageSheetWindow, TheSpinnerTurnsUntilThePageComesAndTheGlobeHoldsItsDrawsMeanwhile) {
    // The globe moves (the wind's streaks) and keeps drawing before the sheet.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return globe()->showsWeather(); }, 60.0))
        << standin_.log();
    ASSERT_TRUE(drawsAgain(5));

    ASSERT_EQ(standin_.setFault("/fileadmin/", "slow:4", 1), 200);
    QPointer<Viewer> page = open("nubiglobe_faq");
    ASSERT_TRUE(page);
    EXPECT_TRUE(root_->mapViewController().isBehindModalScreen());
    // While the stand-in holds the page back: the cover and its turning spinner.
    const int64_t draws = drawsOver(2.0);
    ASSERT_EQ(page->loadStatus(), Viewer::Loading);
    EXPECT_TRUE(page->loadingView()->isVisible());
    EXPECT_TRUE(page->activityView()->isVisible());
    EXPECT_TRUE(page->activityView()->isAnimating());
    EXPECT_FALSE(page->offlineView()->isVisible());
    EXPECT_EQ(draws, 0);

    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return page->loadStatus() == Viewer::Loaded; }, 60.0));
    EXPECT_FALSE(page->loadingView()->isVisible());
    EXPECT_FALSE(page->offlineView()->isVisible());
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] { return headingOnScreen(*root_, page->webView().widget()); }, 30.0));

    ASSERT_TRUE(app::escapePressed(*root_));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return page.isNull(); }, 10.0));
    EXPECT_FALSE(root_->mapViewController().isBehindModalScreen());
    // Behind a sheet the complete globe would draw only what is new, once a second at most:
    // the wind's moving streaks alone are not new.
    EXPECT_TRUE(drawsAgain(5));
}

TEST_P(WebPageSheetWindow, APageThatCannotLoadShowsTheOfflinePicture) {
    ASSERT_EQ(standin_.setFault("/fileadmin/", "cut", 1), 200);
    QPointer<Viewer> page = open("nubiglobe_faq");
    ASSERT_TRUE(page);
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return page->loadStatus() == Viewer::Failed; }, 60.0))
        << "status " << page->loadStatus();
    EXPECT_TRUE(page->offlineView()->isVisible());
    EXPECT_FALSE(page->offlineView()->pixmap().isNull());
    EXPECT_FALSE(page->loadingView()->isVisible());
    EXPECT_FALSE(page->activityView()->isVisible());
    EXPECT_FALSE(page->activityView()->isAnimating());
}

INSTANTIATE_TEST_SUITE_P(Idioms, WebPageSheetWindow,
                         ::testing::Values(app::DeviceIdiom::Tablet, app::DeviceIdiom::Phone),
                         [](const auto& info) {
                             return info.param == app::DeviceIdiom::Tablet ? "Tablet" : "Phone";
                         });

#endif

}  // namespace
