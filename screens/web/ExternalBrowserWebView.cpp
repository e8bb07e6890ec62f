/*
 * Passes an address to an opener function and reports the outcome to the delegate as if a page had
 * loaded. loadRequest() records the address and queues the start report, which in turn queues
 * open(), where the finish or failure report is made. A load number travels with each queued step,
 * so a newer load or stopLoading() silences the older one.
 */
#include "screens/web/ExternalBrowserWebView.h"

#include <QLabel>
#include <QTimer>

#include "app/links/DesktopURLs.h"
#include "platform/Http.h"

namespace screens {

ExternalBrowserWebView::ExternalBrowserWebView(StringLookup strings, Opener open)
    : strings_(std::move(strings)), open_(std::move(open)) {
    // Without a browser the user is told so: the viewer only shows its offline picture.
    if (!open_) open_ = [](const QUrl& url) { return app::openURLInBrowser(url); };
}

// The label may already have been destroyed by a parent widget; the QPointer is null then and the
// delete does nothing.
ExternalBrowserWebView::~ExternalBrowserWebView() { delete notice_; }

QWidget* ExternalBrowserWebView::widget() {
    if (!notice_) {
        notice_ = new QLabel;
        notice_->setAlignment(Qt::AlignCenter);
        notice_->setWordWrap(true);
        notice_->setMargin(20);
        notice_->setTextFormat(Qt::RichText);
        // The address opens the page again (the browser may have been closed since).
        connect(notice_, &QLabel::linkActivated, this, [this] {
            if (url_.isValid()) loadRequest(url_);
        });
    }
    return notice_;
}

void ExternalBrowserWebView::loadRequest(const QUrl& url) {
    // A refusal leaves the earlier address, and a load still under way, as they were.
    if (delegate() && !delegate()->webViewShouldStartLoadWithRequest(*this, url)) return;
    url_ = url;
    if (notice_) {
        const QString address = url.toDisplayString().toHtmlEscaped();
        notice_->setText(strings_(QStringLiteral("The page opens in your web browser.")) +
                         QStringLiteral("<br><br><a href=\"#\">") + address +
                         QStringLiteral("</a>"));
    }
    // Two requests in a row get, say, numbers 1 and 2; when the first timer fires, 1 no longer
    // equals load_ and it returns without a report.
    const int load = ++load_;
    loading_ = true;
    // Reported from the event loop, as a page view reports: never inside loadRequest().
    QTimer::singleShot(0, this, [this, load] {
        if (load != load_) return;
        if (delegate()) delegate()->webViewDidStartLoad(*this);
        // Opening waits for another turn of the event loop, so the delegate can still stop the
        // load on hearing that it started.
        QTimer::singleShot(0, this, [this, load] { open(load); });
    });
}

void ExternalBrowserWebView::open(int load) {
    if (load != load_) return;
    // Cleared before the reports, so a delegate that asks isLoading() gets false.
    loading_ = false;
    if (open_(url_)) {
        if (delegate()) delegate()->webViewDidFinishLoad(*this);
    } else if (delegate()) {
        delegate()->webViewDidFailLoadWithError(
            *this, {platform::kURLErrorDomain, platform::URLErrorUnsupportedURL,
                    "no application could open " + url_.toDisplayString().toStdString()});
    }
}

void ExternalBrowserWebView::stopLoading() {
    ++load_;
    loading_ = false;
}

}  // namespace screens
