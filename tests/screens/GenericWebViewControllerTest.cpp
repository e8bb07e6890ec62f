// The web page viewer on a fake web view: the states a load goes through, the back/forward
// control after a followed link, a push message's page and its addresses, and the system
// browser's view that builds without Qt WebEngine use.
#include <gtest/gtest.h>

#include <QToolButton>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/NetworkActivityIndicator.h"
#include "screens/web/ActivityIndicatorView.h"
#include "screens/web/ExternalBrowserWebView.h"
#include "screens/web/GenericWebViewController.h"
#include "screens/web/SegmentedControl.h"
#include "tests/screens/ScreensTestSupport.h"

using screens::GenericWebViewController;

namespace {

// A web view whose loads the test moves on: each request waits until the test starts and
// finishes (or fails) it, as a page loads from the network.
class FakeWebView : public screens::WebView {
public:
    // A member rather than a heap object, so it goes away with the fake. The application object
    // has to exist before the fake is made.
    QWidget page;
    std::vector<QUrl> requests;  // every load asked for
    std::vector<QUrl> history;
    // Position of the current page in `history`; -1 until a first load has finished.
    int index = -1;
    // The address last requested. It enters the history when finish() is called, not before.
    QUrl pending;
    bool loading = false;
    // Points to a flag of the test's own, because the fake has been destroyed by the time the flag
    // is read.
    bool* stopped = nullptr;  // set when a load is stopped

    QWidget* widget() override { return &page; }
    void loadRequest(const QUrl& url) override {
        requests.push_back(url);
        pending = url;
        loading = true;
    }
    // During a second load this is still the page before it, since the index moves only at the
    // end.
    QUrl url() const override { return index < 0 ? pending : history[size_t(index)]; }
    void stopLoading() override {
        loading = false;
        if (stopped) *stopped = true;
    }
    bool isLoading() const override { return loading; }
    // With two pages, index 1 allows only back and index 0 only forward. A single page allows
    // neither, and nor does an empty history.
    bool canGoBack() const override { return index > 0; }
    bool canGoForward() const override { return index + 1 < int(history.size()); }
    // Moves the index and nothing else. The test reports the load that follows with start() and
    // settle(), and callers check canGoBack() first.
    void goBack() override { --index; }
    void goForward() override { ++index; }

    // The user follows a link inside the page; the delegate may refuse it.
    void follow(const QUrl& url) {
        // A refused link leaves no trace in `requests`, which is how tests recognise a refusal.
        if (delegate()->webViewShouldStartLoadWithRequest(*this, url)) loadRequest(url);
    }
    // Only informs the delegate; `loading` has been true since loadRequest().
    void start() { delegate()->webViewDidStartLoad(*this); }
    void finish() {
        // Cuts off the pages ahead, as a browser does when a new page is opened after going back.
        // At index 0 with two pages, one is kept and the new one becomes index 1.
        history.resize(size_t(index + 1));
        history.push_back(pending);
        index = int(history.size()) - 1;
        // Cleared before the delegate is told, so that isLoading() is already false inside its
        // callback.
        loading = false;
        delegate()->webViewDidFinishLoad(*this);
    }
    // A load of the history (back or forward) ends.
    void settle() {
        // Leaves the history alone; finish() here would add the pending page again and cut off the
        // pages ahead.
        loading = false;
        delegate()->webViewDidFinishLoad(*this);
    }
    void fail() {
        // The history is unchanged, so after a failed first load there is still no page to go back
        // to.
        loading = false;
        delegate()->webViewDidFailLoadWithError(*this, {"NSURLErrorDomain", -1009, "offline"});
    }
};

struct WebViewerTest : ::testing::Test {
    // Belongs to the viewer and dangles once the viewer is reset.
    FakeWebView* view = nullptr;
    std::unique_ptr<GenericWebViewController> viewer;

    void SetUp() override {
        screenstest::widgetsApp();
        auto fake = std::make_unique<FakeWebView>();
        // Taken before the fake is moved into the viewer, the last moment it can be reached
        // through `fake`.
        view = fake.get();
        viewer = std::make_unique<GenericWebViewController>(GenericWebViewController::kNib,
                                                            std::move(fake));
    }
    // The indicator belongs to the whole process, so a test that ends in the middle of a load must
    // not leave it on for the next one.
    void TearDown() override { platform::setNetworkActivityIndicatorVisible(false); }

    // What shows: cover, spinner (and whether it turns), offline picture.
    struct Shown {
        // The order matters, as tests fill it in by position: {true, true, true, false} is a load
        // in progress.
        bool cover, spinner, animating, offline;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const {
        // Uses isHidden() because most tests never show the viewer, and isVisible() is false for
        // each child of a window that is not shown.
        return {!viewer->loadingView()->isHidden(), !viewer->activityView()->isHidden(),
                viewer->activityView()->isAnimating(), !viewer->offlineView()->isHidden()};
    }
    QWidget* rightItem() const { return viewer->navigationItem().rightBarButtonItem; }
};

TEST_F(WebViewerTest, WithoutARequestTheCoverShowsWithoutASpinnerAndNothingLoads) {
    viewer->setTitle("FAQ");
    viewer->loadViewIfNeeded();
    EXPECT_EQ(viewer->loadStatus(), GenericWebViewController::Idle);
    EXPECT_EQ(shown(), (Shown{true, false, false, false}));
    EXPECT_TRUE(viewer->segControl()->isHidden());
    EXPECT_FALSE(platform::isNetworkActivityIndicatorVisible());
    EXPECT_EQ(viewer->navigationItem().title, "FAQ");
    // Showing the window is a separate step from building the view, and it must not start a load
    // either.
    viewer->show();
    QApplication::processEvents();
    EXPECT_EQ(viewer->loadStatus(), GenericWebViewController::Idle);
    EXPECT_TRUE(view->requests.empty());
}

TEST_F(WebViewerTest, AfterAFollowedLinkOnlyBackIsEnabled) {
    const QUrl faq("https://pages.example/fileadmin/ombrelo/pages.php?loadSection=nubiglobe_faq");
    viewer->setCurrentRequest(faq);
    viewer->loadViewIfNeeded();
    // Building the view issues the request, once. The state is Loading before the page has
    // reported its start.
    EXPECT_EQ(view->requests, std::vector<QUrl>{faq});
    EXPECT_EQ(viewer->loadStatus(), GenericWebViewController::Loading);
    EXPECT_EQ(shown(), (Shown{true, true, true, false}));
    EXPECT_TRUE(platform::isNetworkActivityIndicatorVisible());

    view->start();
    view->finish();
    EXPECT_EQ(viewer->loadStatus(), GenericWebViewController::Loaded);
    EXPECT_EQ(shown(), (Shown{false, false, false, false}));
    EXPECT_FALSE(platform::isNetworkActivityIndicatorVisible());
    EXPECT_EQ(rightItem(), nullptr);  // a page without history

    // The delegate allows the link, so this ends in loadRequest() and, after finish(), in a
    // history of two pages at index 1.
    view->follow(QUrl("https://pages.example/fileadmin/ombrelo/pages.php?loadSection=om_terms"));
    view->start();
    EXPECT_EQ(viewer->loadStatus(), GenericWebViewController::Loading);
    view->finish();
    screens::SegmentedControl* control = viewer->segControl();
    EXPECT_EQ(rightItem(), control);
    EXPECT_FALSE(control->isHidden());
    EXPECT_TRUE(control->isEnabledForSegment(0));
    EXPECT_FALSE(control->isEnabledForSegment(1));

    // Back: only the pressed segment is refreshed; the load that follows refreshes both.
    control->press(0);
    EXPECT_EQ(view->index, 0);
    EXPECT_FALSE(control->isEnabledForSegment(0));
    // Forward is possible by now, as 0 + 1 < 2, but this segment still shows the state from before
    // the press.
    EXPECT_FALSE(control->isEnabledForSegment(1));
    view->start();
    view->settle();
    // After the load both are worked out again: at index 0 there is nothing behind and one page
    // ahead.
    EXPECT_FALSE(control->isEnabledForSegment(0));
    EXPECT_TRUE(control->isEnabledForSegment(1));
    control->press(1);
    EXPECT_EQ(view->index, 1);
    // Back at index 1 of two pages nothing lies ahead, so the pressed segment is switched off at
    // once.
    EXPECT_FALSE(control->isEnabledForSegment(1));
}

TEST_F(WebViewerTest, APushPopupKeepsItsRightItem) {
    QToolButton done;
    viewer->setPushPopup(true);
    // This is a copy, so the button has no effect until the whole item is set again.
    app::NavigationItem item = viewer->navigationItem();
    item.rightBarButtonItem = &done;
    viewer->setNavigationItem(item);
    viewer->setCurrentRequest(QUrl("https://pages.example/news"));
    viewer->loadViewIfNeeded();
    view->start();
    view->finish();
    EXPECT_EQ(rightItem(), &done);
    view->follow(QUrl("http://pages.example/more"));
    view->start();
    view->finish();
    // Makes sure there is a page to go back to, which in an ordinary viewer would put the
    // back/forward control in this place.
    ASSERT_TRUE(view->canGoBack());
    EXPECT_EQ(rightItem(), &done);
    EXPECT_TRUE(viewer->segControl()->isHidden());
}

TEST_F(WebViewerTest, AFailureShowsTheOfflinePicture) {
    viewer->setCurrentRequest(QUrl("https://pages.example/news"));
    viewer->loadViewIfNeeded();
    view->start();
    view->fail();
    EXPECT_EQ(viewer->loadStatus(), GenericWebViewController::Failed);
    // A failure takes away the cover and the spinner and leaves only the picture.
    EXPECT_EQ(shown(), (Shown{false, false, false, true}));
    EXPECT_FALSE(platform::isNetworkActivityIndicatorVisible());
    const QPixmap picture = viewer->offlineView()->pixmap();
    ASSERT_FALSE(picture.isNull());  // the bundle's picture was found and read
    EXPECT_EQ(picture.size(), QSize(160, 120));
}

TEST_F(WebViewerTest, APushPopupLoadsOnlyWebAddresses) {
    const std::pair<const char*, bool> addresses[] = {
        {"https://pages.example/a", true},
        {"HTTP://pages.example/a", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"ftp://pages.example/a", false},
        {"ombrelo://?location=x", false},
        {"http:///nohost", false},
        {"", false},
    };
    for (const auto& [address, allowed] : addresses)
        EXPECT_EQ(GenericWebViewController::isPushPopupAddress(QUrl(address)), allowed) << address;

    viewer->setPushPopup(true);
    viewer->setCurrentRequest(QUrl("file:///etc/passwd"));
    viewer->loadViewIfNeeded();
    // The address is refused before the web view hears of it, and the viewer goes straight to
    // Failed with the offline picture.
    EXPECT_TRUE(view->requests.empty());
    EXPECT_EQ(viewer->loadStatus(), GenericWebViewController::Failed);
    EXPECT_EQ(shown(), (Shown{false, false, false, true}));
}

TEST_F(WebViewerTest, APushPopupFollowsNoLinkToAnotherScheme) {
    viewer->setPushPopup(true);
    viewer->setCurrentRequest(QUrl("https://pages.example/a"));
    viewer->loadViewIfNeeded();
    view->start();
    view->finish();
    // The refused link must not block the next one: only the https address is added to the
    // requests.
    view->follow(QUrl("file:///home"));
    view->follow(QUrl("https://pages.example/b"));
    EXPECT_EQ(view->requests, (std::vector<QUrl>{QUrl("https://pages.example/a"),
                                                 QUrl("https://pages.example/b")}));

    // Other viewers follow what the page links to.
    auto fake = std::make_unique<FakeWebView>();
    // Bound before the move; the object stays at the same address under its new owner.
    FakeWebView& other = *fake;
    GenericWebViewController settingsPage(GenericWebViewController::kSettingsHelpNib,
                                          std::move(fake));
    settingsPage.setCurrentRequest(QUrl("https://pages.example/a"));
    settingsPage.loadViewIfNeeded();
    other.follow(QUrl("mailto:help@pages.example"));
    // The first page and the mailto link, which a viewer that is no push popup lets through.
    EXPECT_EQ(other.requests.size(), 2u);
}

TEST_F(WebViewerTest, LeavingDuringALoadStopsIt) {
    bool stopped = false;
    // The flag is local to the test and so survives the web view that sets it.
    view->stopped = &stopped;
    viewer->setCurrentRequest(QUrl("https://pages.example/a"));
    viewer->loadViewIfNeeded();
    view->start();
    ASSERT_TRUE(platform::isNetworkActivityIndicatorVisible());
    // Destroys the viewer together with its web view, so `view` must not be used from here on.
    viewer.reset();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(platform::isNetworkActivityIndicatorVisible());
}

TEST_F(WebViewerTest, DismissAsksWhoeverPresentedIt) {
    int asked = 0;
    // Without a receiver object the lambda is called directly, so the count is up to date when
    // dismiss() returns.
    QObject::connect(viewer.get(), &GenericWebViewController::dismissRequested, [&] { ++asked; });
    viewer->dismiss();
    EXPECT_EQ(asked, 1);
}

// The system browser's view: the same states as a page view, reported from the event loop.
struct BrowserViewTest : ::testing::Test, screens::WebViewDelegate {
    // The callbacks in order of arrival, as text: "ask" with the address, "start", "finish", or
    // "fail" with the error code.
    std::vector<std::string> events;
    // The answer given to the next question about a load.
    bool allow = true;

    bool webViewShouldStartLoadWithRequest(screens::WebView&, const QUrl& url) override {
        events.push_back("ask " + url.toString().toStdString());
        return allow;
    }
    void webViewDidStartLoad(screens::WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(screens::WebView&) override { events.push_back("finish"); }
    void webViewDidFailLoadWithError(screens::WebView&, const platform::Error& e) override {
        events.push_back("fail " + std::to_string(e.code));
    }
    void SetUp() override { screenstest::widgetsApp(); }
};

TEST_F(BrowserViewTest, TheBrowserTakesTheAddressOrTheLoadFails) {
    std::vector<QUrl> opened;
    bool opens = true;
    // The first function looks up texts and here returns the key itself. The second opens an
    // address and tells whether that worked; it captures by reference, so changing `opens` later
    // takes effect.
    screens::ExternalBrowserWebView view([](const QString& key) { return key; },
                                         [&](const QUrl& url) {
                                             opened.push_back(url);
                                             return opens;
                                         });
    view.setDelegate(this);
    const QUrl page("https://pages.example/a");
    view.loadRequest(page);
    // The question is asked inside loadRequest(). Start and finish come later from the event loop,
    // so there is just one event yet.
    EXPECT_EQ(events, std::vector<std::string>{"ask https://pages.example/a"});
    EXPECT_TRUE(view.isLoading());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return events.size() == 3; }, 5));
    EXPECT_EQ(events[1], "start");
    EXPECT_EQ(events[2], "finish");
    EXPECT_EQ(opened, std::vector<QUrl>{page});
    EXPECT_FALSE(view.canGoBack());

    // Emptied so that waiting for three events works the same way for the second load.
    events.clear();
    opens = false;
    view.loadRequest(page);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return events.size() == 3; }, 5));
    // When the opener returns false, the load still starts and then fails with this code.
    EXPECT_EQ(events[2], "fail -1002");

    events.clear();
    allow = false;
    view.loadRequest(QUrl("file:///etc/passwd"));
    // Gives a deferred start or finish the chance to arrive, so that its absence means something.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(events.size(), 1u);
    // The two earlier loads, the failed one included; the refused address never reached the
    // opener.
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_FALSE(view.isLoading());
}

TEST_F(BrowserViewTest, AStoppedLoadReportsNothing) {
    int opened = 0;
    screens::ExternalBrowserWebView view([](const QString& key) { return key; },
                                         [&](const QUrl&) { return ++opened > 0; });
    view.setDelegate(this);
    view.loadRequest(QUrl("https://pages.example/a"));
    // Stopped before the event loop has run, so neither the start is reported nor the browser
    // opened.
    view.stopLoading();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(events.size(), 1u);  // only the question
    EXPECT_EQ(opened, 0);
}

TEST_F(BrowserViewTest, InTheViewerTheStatesOfAPageView) {
    auto browser = std::make_unique<screens::ExternalBrowserWebView>(
        [](const QString& key) { return "«" + key + "»"; }, [](const QUrl&) { return true; });
    // Taken before the move, while the browser view can still be reached; the widget lives on
    // inside the viewer.
    auto* notice = browser->widget();
    GenericWebViewController viewer(GenericWebViewController::kNib, std::move(browser));
    // The ampersand is there on purpose: it has to be escaped in the notice's HTML.
    viewer.setCurrentRequest(QUrl("https://pages.example/a?b=1&c=2"));
    viewer.loadViewIfNeeded();
    EXPECT_EQ(viewer.loadStatus(), GenericWebViewController::Loading);
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return viewer.loadStatus() == GenericWebViewController::Loaded; }, 5));
    // The cast is unchecked and relies on the notice being a QLabel.
    const QString text = static_cast<QLabel*>(notice)->text();
    EXPECT_TRUE(text.startsWith("«The page opens in your web browser.»")) << text.toStdString();
    // The link's text shows "&" as "&amp;", because the label reads its text as markup.
    EXPECT_TRUE(text.contains("a?b=1&amp;c=2</a>")) << text.toStdString();
    // This view has no history to go back to, so the back/forward control is not put in the bar.
    EXPECT_EQ(viewer.navigationItem().rightBarButtonItem, nullptr);
}

}  // namespace
