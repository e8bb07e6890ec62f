#pragma once
// Web pages shown inside the app by Qt WebEngine (built only when the build finds it; see
// CMakeLists.txt). Links are followed in the view with its own history.
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <optional>

#include "screens/web/WebView.h"

class QWebEngineView;
class QWebEngineLoadingInfo;

namespace screens {

// Call before the QApplication exists: sets Chromium's flags (no sandbox when the app runs as
// root, where the sandbox refuses to start; no GPU) and makes makeWebView() give WebEngine
// views.
void useWebEngineWebViews();

class WebEngineWebView : public QObject, public WebView {
    Q_OBJECT
public:
    WebEngineWebView();
    ~WebEngineWebView() override;

    QWidget* widget() override;
    void loadRequest(const QUrl& url) override;
    QUrl url() const override;
    void stopLoading() override;
    bool isLoading() const override { return loading_; }
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;

    // The page's navigation check: asks the delegate about every main-frame load.
    bool acceptNavigation(const QUrl& url, bool isMainFrame);

private:
    void loadingChanged(const QWebEngineLoadingInfo& info);

    QPointer<QWebEngineView> view_;
    bool loading_ = false;
    // A load the delegate refused: the engine still reports it starting and stopping.
    std::optional<QUrl> refused_;
};

}  // namespace screens
