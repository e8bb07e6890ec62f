/*
 * Adapts Qt WebEngine to the WebView interface. useWebEngineWebViews() prepares the Chromium flags
 * and registers the factory. Each view installs a Page that passes navigation requests to
 * acceptNavigation(), where the delegate may refuse them, while loadingChanged() translates the
 * engine's load states into delegate reports. The two share refused_, which keeps a refused
 * address from being reported as a failed load.
 */
#include "screens/web/optional/WebEngineWebView.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "platform/Http.h"

namespace screens {

namespace {

// Navigation can be vetoed only by overriding this virtual method of the page, so the subclass
// exists to pass the question to its owner.
class Page : public QWebEnginePage {
public:
    Page(WebEngineWebView& owner, QObject* parent) : QWebEnginePage(parent), owner_(owner) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return owner_.acceptNavigation(url, isMainFrame);
    }

private:
    WebEngineWebView& owner_;
};

}  // namespace

void useWebEngineWebViews() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    auto add = [&flags](const QByteArray& flag) {
        // Compares whole space-separated words, so a flag the environment already holds is not
        // added twice. Starting from "--no-sandbox", adding "--disable-gpu" gives "--no-sandbox
        // --disable-gpu".
        if (!flags.split(' ').contains(flag)) flags += (flags.isEmpty() ? "" : " ") + flag;
    };
    // Chromium's sandbox refuses to start as root.
    if (geteuid() == 0) add("--no-sandbox");
    // Chromium's own GL needs contexts that the app's shared, strict ES 2.0 set-up cannot give
    // (its context creation fails and the process crashes); without a GPU, as here, drawing
    // pages in software costs nothing extra.
    add("--disable-gpu");
    // WebEngine reads this variable when it starts up, so the function has to run before the first
    // view is made.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // WebEngine draws with GL contexts shared with the application's (the app sets this too).
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    setWebViewFactory([] { return std::make_unique<WebEngineWebView>(); });
}

WebEngineWebView::WebEngineWebView() : view_(new QWebEngineView) {
    // Parented to the view, so the page is destroyed along with it.
    auto* page = new Page(*this, view_);
    view_->setPage(page);
    connect(page, &QWebEnginePage::loadingChanged, this, &WebEngineWebView::loadingChanged);
}

WebEngineWebView::~WebEngineWebView() { delete view_; }

QWidget* WebEngineWebView::widget() { return view_; }

void WebEngineWebView::loadRequest(const QUrl& url) { view_->load(url); }

QUrl WebEngineWebView::url() const { return view_->url(); }

void WebEngineWebView::stopLoading() {
    // Cleared first, so isLoading() is already false if stop() leads to a report.
    loading_ = false;
    view_->stop();
}

bool WebEngineWebView::canGoBack() const { return view_->history()->canGoBack(); }
bool WebEngineWebView::canGoForward() const { return view_->history()->canGoForward(); }
void WebEngineWebView::goBack() { view_->back(); }
void WebEngineWebView::goForward() { view_->forward(); }

bool WebEngineWebView::acceptNavigation(const QUrl& url, bool isMainFrame) {
    // Frames inside a page load without asking; the delegate decides just for the main frame, and
    // with no delegate everything is accepted.
    if (!isMainFrame || !delegate() || delegate()->webViewShouldStartLoadWithRequest(*this, url))
        return true;
    refused_ = url;
    return false;
}

void WebEngineWebView::loadingChanged(const QWebEngineLoadingInfo& info) {
    // Reports for the refused address are swallowed, so the viewer keeps the page it shows instead
    // of turning to its failed state. A start report leaves the mark in place; the report that
    // ends the load removes it, so a later load of the same address is reported normally.
    if (refused_ && info.url() == *refused_) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) refused_.reset();
        return;
    }
    WebViewDelegate* const report = delegate();
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            loading_ = true;
            if (report) report->webViewDidStartLoad(*this);
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            loading_ = false;
            if (report) report->webViewDidFinishLoad(*this);
            break;
        // The delegate has no call for a stopped load, so it arrives as a failure whose code says
        // cancelled.
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            loading_ = false;
            if (report)
                report->webViewDidFailLoadWithError(
                    *this, {platform::kURLErrorDomain, platform::URLErrorCancelled, "stopped"});
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            loading_ = false;
            if (report)
                report->webViewDidFailLoadWithError(
                    *this, {platform::kURLErrorDomain, platform::URLErrorUnknown,
                            info.errorString().toStdString()});
            break;
    }
}

}  // namespace screens
