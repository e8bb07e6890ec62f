/*
 * Builds a page viewer from a request, hands it to the root's presenter and, for push messages,
 * rearranges its bar. The viewer is configured before it is presented, because its first show
 * starts the load.
 */
#include "screens/web/WebPageSheet.h"

#include <QToolButton>

#include "app/presentation/Presenter.h"
#include "app/root/NubiglobeViewController.h"
#include "screens/web/GenericWebViewController.h"

namespace screens {

GenericWebViewController* presentWebPageSheet(app::NubiglobeViewController& root,
                                              const app::WebPageRequest& request,
                                              std::unique_ptr<WebView> view) {
    auto controller =
        std::make_unique<GenericWebViewController>(GenericWebViewController::kNib, std::move(view));
    // Ownership moves to the presenter below; the plain pointer is kept for the bar and the return
    // value, and the caller does not own it.
    GenericWebViewController* page = controller.get();
    page->setPushPopup(request.pushPopup);
    page->setCurrentRequest(request.url);
    page->setTitle(request.title);
    app::Presenter& presenter = root.presenter();
    QObject::connect(page, &GenericWebViewController::dismissRequested, &presenter,
                     &app::Presenter::dismiss);
    presenter.presentModally(std::move(controller));
    if (!request.pushPopup) return page;
    // A push message's page: Done on the right, the message's own button on the left.
    app::NavigationItem item = page->navigationItem();
    // Moves the button that is on the left once the page has been presented, so this must follow
    // presentModally().
    item.rightBarButtonItem = item.leftBarButtonItem;
    item.leftBarButtonItem = nullptr;
    if (request.leftButtonAction) {
        auto* show = new QToolButton(page);
        show->setText(request.leftButtonTitle);
        show->setAutoRaise(true);
        // The action is copied into the handler, since the request is just a reference and may be
        // gone when the button is clicked.
        QObject::connect(show, &QToolButton::clicked, page,
                         [action = request.leftButtonAction] { action(); });
        item.leftBarButtonItem = show;
    }
    page->setNavigationItem(item);
    return page;
}

}  // namespace screens
