/*
 * Answers the gesture code's questions and passes on its requests by forwarding each call to the
 * globe screen's current parts. It keeps nothing but the screen reference and fetches each part
 * anew per call, so a replaced engine or panel is picked up at once. Parts the screen hands out as
 * pointers may be absent: a hit test then finds nothing and a request is dropped.
 */
#include "app/globe/MapGestureHost.h"

#include "app/globe/GlobeScreenLinks.h"
#include "app/globe/HVCityLabelOverlay.h"
#include "app/globe/MapViewController.h"
#include "engine/HVPOIRenderer.h"
#include "engine/POI.h"

namespace app {

// Only a label the user sees is hit: the overlay's, as it draws them.
std::shared_ptr<HVPOI> MapGestureHost::favouriteLabelForPoint(ViewPoint location) const {
    const HVCityLabelOverlay* overlay = screen_.labelOverlay();
    return overlay ? overlay->poiForPoint(QPointF(location.x, location.y)) : nullptr;
}

std::optional<uint64_t> MapGestureHost::webCamPinForPoint(ViewPoint location) const {
    const GlobeEngine* engine = screen_.earthController();
    // The screen has no engine between the loss of its GL context and the next set-up.
    if (!engine) return std::nullopt;
    // Only the id leaves here; the shared hold on the pin ends with this statement.
    if (const std::shared_ptr<POI> pin = engine->poiForPoint(location.x, location.y))
        return pin->lid();
    return std::nullopt;
}

std::optional<WebCamPlace> MapGestureHost::getWebCamForId(uint64_t webcamId) const {
    return screen_.webCams().webCamPlaceForId(webcamId);
}

void MapGestureHost::showMaxiPickerForPOITitle(const std::optional<QString>& title,
                                               double longitude, double latitude, uint64_t poiId,
                                               bool isWebcam) {
    // Longitude comes before latitude; both are doubles, so a swap would compile unnoticed.
    screen_.pickers().showMaxiPickerForPOITitle(title, longitude, latitude, poiId, isWebcam);
}

void MapGestureHost::dismissMaxiPickerAnimated(bool animated) {
    screen_.pickers().dismissMaxiPickerAnimated(animated);
}

std::optional<QString> MapGestureHost::currentPOITitle() const {
    return screen_.pickers().currentPOITitle();
}

bool MapGestureHost::isMaxiPickerShownOnPhone() const {
    return screen_.pickers().isMaxiPickerShownOnPhone();
}

void MapGestureHost::setMaxiPickerCoord(GeoPoint coordinate) {
    screen_.pickers().setMaxiPickerCoord(coordinate);
}

void MapGestureHost::toggleHUDBar() {
    if (GlobeParentController* parent = screen_.parentController()) parent->toggleHUDBar();
}

void MapGestureHost::notifyUserInteraction() {
    if (GlobeScenePanel* panel = screen_.sceneViewController()) panel->notifyUserInteraction();
}

}  // namespace app
