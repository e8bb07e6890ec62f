/*
 * Steers the globe at once or holds a target back until the screen appears. A first-use place and
 * a scene each wait in a slot of their own, where a newer one replaces the older, and
 * viewDidAppear empties both; isShown_ decides whether a scene has to wait.
 */
#include "app/root/RootFocus.h"

#include "app/globe/MapKeys.h"
#include "app/scenes/PluviScene.h"
#include "platform/UserDefaults.h"

namespace app {

void RootFocus::noteShownLocation(const std::shared_ptr<const model::LocationResult>& location) {
    // Checked when the place is shown, not at the appearance: a zoom saved in between does not
    // drop a waiting place.
    if (!defaults_.objectForKey(mapkeys::kMapZoomScale).isValid())
        locationResultToFocusOnStart_ = location;
}

void RootFocus::viewDidAppear() {
    isShown_ = true;
    if (std::shared_ptr<const model::LocationResult> place =
            std::move(locationResultToFocusOnStart_)) {
        locationResultToFocusOnStart_.reset();
        globe_.centerOnCoordinate(model::LocationCoordinate2D{place->latitude().value_or(0.0),
                                                              place->longitude().value_or(0.0)},
                                  kFirstUsePartOfMaxScale);
    }
    // After the place, so that with both waiting the scene is applied last.
    if (std::shared_ptr<const PluviScene> scene = std::move(sceneToFocusOnStart_)) {
        sceneToFocusOnStart_.reset();
        globe_.setScene(*scene);
    }
}

void RootFocus::locationChanged(const std::optional<QGeoPositionInfo>& location) {
    if (location) {
        const QGeoCoordinate at = location->coordinate();
        globe_.centerOnCoordinate(model::LocationCoordinate2D{at.latitude(), at.longitude()},
                                  kMyLocationPartOfMaxScale);
    }
    globe_.updateMyLocationIndicator(location);
}

void RootFocus::setSceneForDeferredRendering(std::shared_ptr<const PluviScene> scene) {
    // A null scene changes nothing: the point panel stays open and a waiting scene is kept.
    if (!scene) return;
    globe_.dismissMaxiPickerAnimated(false);
    // Applied now, it is not kept: the next appearance would fly to it a second time.
    if (isShown_)
        globe_.setScene(*scene);
    else
        sceneToFocusOnStart_ = std::move(scene);
}

}  // namespace app
