// The webcam's page inside the app window (Qt WebEngine): opened as "Open Webcam" opens it,
// closed with Escape, and opened again, it shows the page each time, not an empty box.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <memory>

#include "app/links/LinkTarget.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootKeys.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenRegistration.h"
#include "screens/web/GenericWebViewController.h"
#include "screens/web/WebPageSheet.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/WindowApplication.h"
#ifdef NUBI_HAVE_WEBENGINE
#include "screens/web/optional/WebEngineWebView.h"
#endif

namespace {

#ifdef NUBI_HAVE_WEBENGINE

// The share of the area's pixels that are dark: the stand-in's webcam page is dark, an empty
// page or the loading cover white.
double darkShare(const QImage& image) {
    // A grab without pixels counts as not dark, so the wait in the test goes on polling, and the
    // division below never has a zero divisor.
    if (image.isNull() || image.width() == 0 || image.height() == 0) return 0;
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 80) ++dark;
    // The cast keeps the fraction: 600 dark pixels in a 40 by 25 image give 0.6, where
    // whole-number division would give 0.
    return double(dark) / (image.width() * image.height());
}

TEST(WebCamPageWindow, ThePageShowsItsContentEveryTimeItOpens) {
    windowtest::application();
    screens::useWebEngineWebViews();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    platform::UserDefaults defaults(dir.filePath("defaults.plist").toStdString());
    platform::paths::setCachesDirectory(dir.filePath("Caches").toStdString());
    testsupport::StandinProcess standin;
    for (const app::DeviceIdiom idiom : {app::DeviceIdiom::Tablet, app::DeviceIdiom::Phone}) {
        SCOPED_TRACE(idiom == app::DeviceIdiom::Tablet ? "tablet" : "phone");
        app::DeviceTraits traits(idiom);
        app::Storyboard storyboard;
        storyboard.setTraits(&traits);
        screens::registerScreens(storyboard);
        // The environment holds plain pointers. The objects behind them are declared before the
        // root, so they are destroyed after it.
        app::NubiglobeViewController::Environment environment;
        environment.defaults = &defaults;
        environment.storyboard = &storyboard;
        environment.traits = &traits;
        app::NubiglobeViewController root(std::move(environment));
        if (idiom == app::DeviceIdiom::Phone)
            root.resize(450, 900);
        else
            root.resize(1280, 800);
        root.show();

        app::WebPageRequest request;
        request.url = QUrl(QString::fromStdString(standin.url("/webcam/4294968296")));
        request.title = QStringLiteral("webcams.travel");
        for (int open = 0; open < 3; ++open) {
            SCOPED_TRACE(open);
            // The QPointer turns null when the page is destroyed, which is how the wait after
            // Escape sees that the sheet is gone.
            QPointer<screens::GenericWebViewController> page =
                screens::presentWebPageSheet(root, request);
            ASSERT_TRUE(page);
            ASSERT_TRUE(platform::runMainLoopUntil(
                [&] {
                    return page->loadStatus() == screens::GenericWebViewController::Loaded;
                },
                60.0));
            EXPECT_TRUE(page->loadingView()->isHidden());
            QWidget* shown = page->webView().widget();
            ASSERT_NE(shown, nullptr);
            double share = 0;
            // A loaded status does not prove that the content has been painted, so the screen is
            // polled until more than half of the area is dark.
            const bool content = platform::runMainLoopUntil(
                [&] {
                    // Worked out anew on each poll, so the grab follows the view if the layout
                    // moves it. The origin is relative to the root, as grabWindow expects for the
                    // root's window id.
                    const QRect area(shown->mapTo(&root, QPoint(0, 0)), shown->size());
                    const QImage image = root.screen()
                                             ->grabWindow(root.winId(), area.x(), area.y(),
                                                          area.width(), area.height())
                                             .toImage();
                    // Kept outside the lambda so that a failure can report the last share
                    // measured.
                    share = darkShare(image);
                    return share > 0.5;
                },
                60.0);
            // An expectation, not an assertion: after a blank page the sheet is still closed and
            // the remaining openings still run.
            EXPECT_TRUE(content) << "the page shows " << share * 100 << " % dark pixels";
            ASSERT_TRUE(app::escapePressed(root));
            ASSERT_TRUE(platform::runMainLoopUntil([&] { return page.isNull(); }, 10.0));
        }
    }
    platform::paths::setCachesDirectory("");
}

#endif

}  // namespace
