/*
 * Stacks a web view, a loading cover and an offline picture in one place and shows the one that
 * fits the load status. The first show, or loadViewIfNeeded(), runs viewDidLoad(), which checks
 * the request and starts it. From then on the web view's delegate reports drive
 * configureViewForStatus(), and a finished load also decides whether the back/forward control
 * appears. The request and the push flag must be set before that first load, since viewDidLoad()
 * runs once.
 */
#include "screens/web/GenericWebViewController.h"

#include <QGridLayout>
#include <QImageReader>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/NetworkActivityIndicator.h"
#include "platform/Paths.h"
#include "screens/web/ActivityIndicatorView.h"
#include "screens/web/SegmentedControl.h"

namespace screens {

namespace {

constexpr QSize kOfflinePictureSize(160, 120);

QPixmap offlinePicture() {
    QImageReader reader(QString::fromStdString(
        platform::paths::join(platform::paths::resourcesDirectory(), "web/offline.svg")));
    // Set before read(), so the picture is decoded at this size rather than scaled afterwards. A
    // failed read gives a null image and so an empty label.
    reader.setScaledSize(kOfflinePictureSize);
    return QPixmap::fromImage(reader.read());
}

}  // namespace

GenericWebViewController::GenericWebViewController(const QString& nibName,
                                                   std::unique_ptr<WebView> webView,
                                                   QWidget* parent)
    : app::ViewController(parent), nibName_(nibName), wv_(std::move(webView)) {
    wv_->setDelegate(this);
    // The page, and over it in the same place the cover and the offline picture.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // All three widgets share grid cell (0, 0), so stacking order decides which is seen. A web
    // view without a widget leaves just the other two.
    if (QWidget* page = wv_->widget()) layout->addWidget(page, 0, 0);

    oLoadingView_ = new QWidget(this);
    oLoadingView_->setAutoFillBackground(true);
    oLoadingView_->setBackgroundRole(QPalette::Base);
    auto* cover = new QVBoxLayout(oLoadingView_);
    oActivityView_ = new ActivityIndicatorView(oLoadingView_);
    cover->addWidget(oActivityView_, 0, Qt::AlignCenter);
    layout->addWidget(oLoadingView_, 0, 0);

    oOfflineView_ = new QLabel(this);
    oOfflineView_->setAlignment(Qt::AlignCenter);
    oOfflineView_->setAutoFillBackground(true);
    oOfflineView_->setBackgroundRole(QPalette::Base);
    oOfflineView_->setPixmap(offlinePicture());
    oOfflineView_->hide();
    layout->addWidget(oOfflineView_, 0, 0);
    // The screen starts as Idle looks: cover shown, spinner and offline picture hidden.
    oActivityView_->hide();
}

GenericWebViewController::~GenericWebViewController() {
    // Leaving the screen during a load stops it.
    wv_->setDelegate(nullptr);
    // With the delegate already cleared, no report can reach this half-destroyed object, so the
    // network indicator has to be turned off here by hand.
    if (wv_->isLoading()) {
        wv_->stopLoading();
        platform::setNetworkActivityIndicatorVisible(false);
    }
}

void GenericWebViewController::setTitle(const QString& title) {
    title_ = title;
    app::NavigationItem item = navigationItem();
    item.title = title;
    setNavigationItem(item);
}

void GenericWebViewController::showEvent(QShowEvent* event) {
    loadViewIfNeeded();
    app::ViewController::showEvent(event);
}

void GenericWebViewController::loadViewIfNeeded() {
    if (viewLoaded_) return;
    // Set before the call, so that a nested loadViewIfNeeded() cannot start the request a second
    // time.
    viewLoaded_ = true;
    viewDidLoad();
}

void GenericWebViewController::viewDidLoad() {
    if (!segControl_) {
        segControl_ = new SegmentedControl({style()->standardIcon(QStyle::SP_ArrowBack),
                                            style()->standardIcon(QStyle::SP_ArrowForward)},
                                           this);
        connect(segControl_, &SegmentedControl::valueChanged, this,
                &GenericWebViewController::navClicked);
    }
    segControl_->hide();
    setTitle(title_);
    if (!currentRequest_.isEmpty()) {
        // The web view may ask the same question again inside loadRequest(). Asking here first
        // tells a refusal apart: a refused load sends no reports, and the cover would otherwise
        // stay up with its spinner turning.
        if (webViewShouldStartLoadWithRequest(*wv_, currentRequest_)) {
            wv_->loadRequest(currentRequest_);
            // Setting this after loadRequest() cannot overwrite a finish or failure, because web
            // views do not report from inside that call.
            configureViewForStatus(Loading);
        } else {
            configureViewForStatus(Failed);
        }
    } else {
        configureViewForStatus(Idle);
    }
}

void GenericWebViewController::configureViewForStatus(int status) {
    // Read before loadStatus_ changes, because isLoadingContent() is computed from it. The signal
    // goes out only on entering or leaving Loading: Idle to Loaded emits nothing, Loading to
    // Failed emits once. Listeners run before the views below are switched.
    const bool wasLoading = isLoadingContent();
    loadStatus_ = status;
    if (wasLoading != isLoadingContent()) emit contentLoadingChanged();
    switch (status) {
        case Loading:
            oLoadingView_->show();
            oActivityView_->show();
            oActivityView_->startAnimating();
            oOfflineView_->hide();
            platform::setNetworkActivityIndicatorVisible(true);
            break;
        case Loaded:
        case Failed:
            oLoadingView_->hide();
            oActivityView_->hide();
            oActivityView_->stopAnimating();
            oOfflineView_->setVisible(status == Failed);
            platform::setNetworkActivityIndicatorVisible(false);
            break;
        // Idle and unknown numbers keep the cover up without a spinner, hiding the page until a
        // load begins.
        default:
            oLoadingView_->show();
            oActivityView_->hide();
            oActivityView_->stopAnimating();
            oOfflineView_->hide();
            // This method is public and may run before viewDidLoad() has made the control.
            if (segControl_) segControl_->hide();
            platform::setNetworkActivityIndicatorVisible(false);
            break;
    }
    // isVisibleTo() ignores whether the controller itself is on screen, so the stacking is also
    // right when the view is loaded before it is shown.
    if (oLoadingView_->isVisibleTo(this)) oLoadingView_->raise();
    if (oOfflineView_->isVisibleTo(this)) oOfflineView_->raise();
}

void GenericWebViewController::setRightItem(QWidget* item) {
    app::NavigationItem navigation = navigationItem();
    if (navigation.rightBarButtonItem == item) return;
    navigation.rightBarButtonItem = item;
    setNavigationItem(navigation);
}

bool GenericWebViewController::isPushPopupAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // The host check also turns away an http address that names no host.
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool GenericWebViewController::webViewShouldStartLoadWithRequest(WebView&, const QUrl& url) {
    return !pushPopup_ || isPushPopupAddress(url);
}

void GenericWebViewController::webViewDidStartLoad(WebView&) { configureViewForStatus(Loading); }

void GenericWebViewController::webViewDidFailLoadWithError(WebView&, const platform::Error&) {
    configureViewForStatus(Failed);
}

void GenericWebViewController::webViewDidFinishLoad(WebView& view) {
    configureViewForStatus(Loaded);
    // A push message's page keeps its bar as the presenter arranged it, with Done on the right, so
    // the back/forward control must not take that place.
    if (pushPopup_ || !segControl_) return;
    // The control depends on the history after each finished load, so it appears with the first
    // followed link and goes away when neither direction is left.
    if (view.canGoBack() || view.canGoForward()) {
        segControl_->show();
        setRightItem(segControl_);
        if (segControl_->numberOfSegments() > 1) {
            segControl_->setEnabledForSegment(view.canGoBack(), 0);
            segControl_->setEnabledForSegment(view.canGoForward(), 1);
        }
    } else {
        segControl_->hide();
        setRightItem(nullptr);
    }
}

// Just the pressed direction is refreshed here; webViewDidFinishLoad() sets both again once the
// page has loaded.
void GenericWebViewController::navClicked(int segment) {
    if (segment == 0) {
        wv_->goBack();
        segControl_->setEnabledForSegment(wv_->canGoBack(), 0);
    } else {
        wv_->goForward();
        segControl_->setEnabledForSegment(wv_->canGoForward(), segment);
    }
}

void GenericWebViewController::dismiss() { emit dismissRequested(); }

}  // namespace screens
