#pragma once
// A web view that hands each page to the system's web browser, for builds without Qt
// WebEngine. It goes through the same states as a view that shows the page: a load starts,
// then finishes when the browser took the address, or fails when nothing could open it. In
// the viewer it shows a notice with the address, which opens the page again. It has no
// history: links are followed in the browser.
#include <QObject>
#include <QPointer>
#include <functional>

#include "screens/StringLookup.h"
#include "screens/web/WebView.h"

class QLabel;

namespace screens {

class ExternalBrowserWebView : public QObject, public WebView {
    Q_OBJECT
public:
    // Opens an address in the browser; false when nothing could.
    using Opener = std::function<bool(const QUrl&)>;

    // `open` null: the desktop's browser, which says so when there is none.
    explicit ExternalBrowserWebView(StringLookup strings, Opener open = nullptr);
    ~ExternalBrowserWebView() override;

    QWidget* widget() override;
    void loadRequest(const QUrl& url) override;
    QUrl url() const override { return url_; }
    void stopLoading() override;
    bool isLoading() const override { return loading_; }
    bool canGoBack() const override { return false; }
    bool canGoForward() const override { return false; }
    void goBack() override {}
    void goForward() override {}

private:
    void open(int load);

    StringLookup strings_;
    Opener open_;
    QPointer<QLabel> notice_;
    QUrl url_;
    bool loading_ = false;
    int load_ = 0;  // counts loads, so that a stopped one reports nothing
};

}  // namespace screens
