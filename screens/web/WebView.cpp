/*
 * Makes web views through a replaceable factory, falling back to the external browser when none
 * has been set.
 */
#include "screens/web/WebView.h"

#include "app/strings/LocalizedStrings.h"
#include "screens/web/ExternalBrowserWebView.h"

namespace screens {

namespace {

WebViewFactory& factory() {
    // A function-local static, so it is constructed on first use whichever function comes first.
    static WebViewFactory chosen;
    return chosen;
}

}  // namespace

std::unique_ptr<WebView> makeWebView() {
    if (factory()) return factory()();
    return std::make_unique<ExternalBrowserWebView>(
        [](const QString& key) { return app::LocalizedStrings::shared().localizedString(key); });
}

void setWebViewFactory(WebViewFactory chosen) { factory() = std::move(chosen); }

}  // namespace screens
