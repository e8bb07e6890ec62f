#pragma once
// Shows one web page inside the app: the settings' help, news and legal pages, what's new,
// push messages' pages, a webcam's page and the product page. A loading cover with a spinner
// shows while a page loads, the offline picture when it failed, and a back/forward control on
// the right of the bar once the user has followed a link inside the page.
//
// Callers make it with a layout ("SettingsHelp" in the settings, "GenericWebViewController"
// elsewhere) and a web view, give it a title and a request, and push or present it; the page
// loads when the screen first shows (or at loadViewIfNeeded()).
//
// A push message's page (pushPopup) loads only http and https addresses, the first one and
// every link followed from it: a message from outside must not open local files or hand
// other schemes to the system.
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <memory>

#include "app/presentation/ViewController.h"
#include "screens/web/SegmentedControl.h"
#include "screens/web/WebView.h"

namespace screens {

class ActivityIndicatorView;

class GenericWebViewController : public app::ViewController, private WebViewDelegate {
    Q_OBJECT
public:
    // The layouts ("nibs") it is made with.
    static constexpr char kSettingsHelpNib[] = "SettingsHelp";
    static constexpr char kNib[] = "GenericWebViewController";

    // View states.
    enum LoadStatus { Idle = 0, Loading = 1, Loaded = 2, Failed = 3 };

    GenericWebViewController(const QString& nibName, std::unique_ptr<WebView> webView,
                             QWidget* parent = nullptr);
    ~GenericWebViewController() override;

    const QString& nibName() const { return nibName_; }
    const QString& title() const { return title_; }
    // Also the bar's title.
    void setTitle(const QString& title);
    const QUrl& currentRequest() const { return currentRequest_; }
    void setCurrentRequest(const QUrl& url) { currentRequest_ = url; }
    bool pushPopup() const { return pushPopup_; }
    void setPushPopup(bool pushPopup) { pushPopup_ = pushPopup; }
    int loadStatus() const { return loadStatus_; }
    bool isLoadingContent() const override { return loadStatus_ == Loading; }

    // Loads the view (and the request) once; showing the screen does it too.
    void loadViewIfNeeded();
    // Shows the views of a state (LoadStatus; any other number counts as idle).
    void configureViewForStatus(int status);
    // The back/forward control's action: segment 0 goes back, any other forward.
    void navClicked(int segment);
    // Closes the presented viewer: asks whoever presented it.
    void dismiss();

    // The parts, for whoever lays the screen out and for tests.
    QWidget* loadingView() const { return oLoadingView_; }
    QLabel* offlineView() const { return oOfflineView_; }
    ActivityIndicatorView* activityView() const { return oActivityView_; }
    SegmentedControl* segControl() const { return segControl_; }
    WebView& webView() const { return *wv_; }

    // Whether an address may be loaded in a push message's page.
    static bool isPushPopupAddress(const QUrl& url);

signals:
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void viewDidLoad();
    void setRightItem(QWidget* item);

    bool webViewShouldStartLoadWithRequest(WebView& view, const QUrl& url) override;
    void webViewDidStartLoad(WebView& view) override;
    void webViewDidFinishLoad(WebView& view) override;
    void webViewDidFailLoadWithError(WebView& view, const platform::Error& error) override;

    QString nibName_;
    QString title_;
    QUrl currentRequest_;
    bool pushPopup_ = false;
    bool viewLoaded_ = false;
    int loadStatus_ = Idle;

    std::unique_ptr<WebView> wv_;
    QWidget* oLoadingView_;
    QLabel* oOfflineView_;
    ActivityIndicatorView* oActivityView_;
    QPointer<SegmentedControl> segControl_;
};

}  // namespace screens
