/*
 * Passes link actions on to the root screen, or through it to the globe screen and its layer
 * switches. The root is held by reference and must outlive this object.
 */
#include "app/root/RootLinkTarget.h"

#include "app/globe/MapViewController.h"
#include "app/presentation/Presenter.h"
#include "app/root/NubiglobeViewController.h"

namespace app {

RootLinkTarget::RootLinkTarget(NubiglobeViewController& root, PagePresenter presentPage)
    : root_(root), presentPage_(std::move(presentPage)) {}

void RootLinkTarget::setSceneForDeferredRendering(PluviScenePtr scene) {
    root_.setSceneForDeferredRendering(std::move(scene));
}

void RootLinkTarget::centerOnCoordinate(model::LocationCoordinate2D coordinate,
                                        float partOfMaxScale) {
    root_.mapViewController().centerOnCoordinate(coordinate, partOfMaxScale);
}

void RootLinkTarget::setLayersForPluviSceneDataType(PluviSceneDataType mask) {
    root_.mapViewController().layerSwitches().setLayersForPluviSceneDataType(mask);
}

void RootLinkTarget::setWindEnabled(bool on) {
    root_.mapViewController().layerSwitches().setWindEnabled(on);
}

void RootLinkTarget::presentWebPage(const WebPageRequest& request) {
    // Calling an empty std::function throws, so without a presenter the request is dropped.
    if (presentPage_) presentPage_(root_, request);
}

// Nothing is remembered from presentWebPage; the dismissal goes to the root's own presenter.
void RootLinkTarget::dismissWebPage() { root_.presenter().dismiss(); }

}  // namespace app
