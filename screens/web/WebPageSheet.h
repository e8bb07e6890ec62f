#pragma once
// A web page over the root screen in a modal sheet: push messages' pages, webcam pages, what's
// new. Done closes it (on the right of a push message's page, whose left may hold a button of
// the message's own).
#include <memory>

#include "app/links/LinkTarget.h"
#include "screens/web/WebView.h"

namespace app {
class NubiglobeViewController;
}

namespace screens {

class GenericWebViewController;

GenericWebViewController* presentWebPageSheet(app::NubiglobeViewController& root,
                                              const app::WebPageRequest& request,
                                              std::unique_ptr<WebView> view = makeWebView());

}  // namespace screens
