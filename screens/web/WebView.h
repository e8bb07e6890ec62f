#pragma once
// What the web page viewer shows a page with: a small interface over Qt WebEngine's view when
// the app is built with it (screens/web/optional), else over the system's web browser, and
// over a fake in tests. A view reports to its delegate as the platform's web view does: a load
// starts, finishes or fails, each link followed inside the page as a load of its own.
#include <QUrl>
#include <functional>
#include <memory>

#include "platform/Error.h"

class QWidget;

namespace screens {

class WebView;

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before every load, the first and each followed link; false: the view stays.
    virtual bool webViewShouldStartLoadWithRequest(WebView& view, const QUrl& url) { return true; }
    virtual void webViewDidStartLoad(WebView& view) {}
    virtual void webViewDidFinishLoad(WebView& view) {}
    virtual void webViewDidFailLoadWithError(WebView& view, const platform::Error& error) {}
};

class WebView {
public:
    virtual ~WebView() = default;

    // Not owned; reports arrive on the main thread, never from inside loadRequest().
    void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }
    WebViewDelegate* delegate() const { return delegate_; }

    // What shows the page in the viewer; the viewer takes it into its layout.
    virtual QWidget* widget() = 0;
    virtual void loadRequest(const QUrl& url) = 0;
    // The page shown (or being loaded).
    virtual QUrl url() const = 0;
    virtual void stopLoading() = 0;
    virtual bool isLoading() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // Pages are scaled to the view's width.
    virtual void setScalesPageToFit(bool scales) {}

private:
    WebViewDelegate* delegate_ = nullptr;
};

using WebViewFactory = std::function<std::unique_ptr<WebView>()>;

// A new view of the kind the app was set up with: the system browser unless
// setWebViewFactory() chose another.
std::unique_ptr<WebView> makeWebView();
// Chosen once at start-up, before the first viewer is made.
void setWebViewFactory(WebViewFactory factory);

}  // namespace screens
