#pragma once
// Links and push messages acting on the app's root screen and its globe; web pages are shown
// by a function the screens give (the web page viewer lives with them).
#include <functional>

#include "app/links/LinkTarget.h"

namespace app {

class NubiglobeViewController;

class RootLinkTarget : public LinkTarget {
public:
    using PagePresenter = std::function<void(NubiglobeViewController&, const WebPageRequest&)>;
    RootLinkTarget(NubiglobeViewController& root, PagePresenter presentPage);

    void setSceneForDeferredRendering(PluviScenePtr scene) override;
    void centerOnCoordinate(model::LocationCoordinate2D coordinate, float partOfMaxScale) override;
    void setLayersForPluviSceneDataType(PluviSceneDataType mask) override;
    void setWindEnabled(bool on) override;
    void presentWebPage(const WebPageRequest& request) override;
    void dismissWebPage() override;

private:
    NubiglobeViewController& root_;
    PagePresenter presentPage_;
};

}  // namespace app
