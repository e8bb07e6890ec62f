#pragma once
// What links and push messages act on: the root screen and its globe. The app's root screen
// answers it (RootLinkTarget); tests give a recording one.
#include <QString>
#include <QUrl>
#include <functional>

#include "app/scenes/PluviScene.h"
#include "app/scenes/PluviSceneDataType.h"
#include "model/Location.h"

namespace app {

// A web page shown over the root screen in a sheet with a bar: its title, "Done" on the right
// closing it, and optionally a button on the left.
struct WebPageRequest {
    enum class Sheet { Form, Page };
    QUrl url;
    QString title;
    Sheet sheet = Sheet::Page;
    // A push message's page: only http and https addresses load in it.
    bool pushPopup = false;
    // The left button's title and action; no action: no button.
    QString leftButtonTitle;
    std::function<void()> leftButtonAction;
};

class LinkTarget {
public:
    virtual ~LinkTarget() = default;
    // Applied at once when the globe exists and again when the root screen is next shown.
    virtual void setSceneForDeferredRendering(PluviScenePtr scene) = 0;
    virtual void centerOnCoordinate(model::LocationCoordinate2D coordinate,
                                    float partOfMaxScale) = 0;
    virtual void setLayersForPluviSceneDataType(PluviSceneDataType mask) = 0;
    virtual void setWindEnabled(bool on) = 0;
    virtual void presentWebPage(const WebPageRequest& request) = 0;
    // Closes the page presented last (the popup's "Show").
    virtual void dismissWebPage() = 0;
};

}  // namespace app
