/*
 * Polls the webcam client's status at each update step and turns it into the layer's availability,
 * a request for the webcams in view, and pins for the engine's renderer. Between steps the
 * client's callback merely invalidates the pins, and the next updateWebCams hands the manager what
 * to show. The settings must be given before setUp; until the client and the manager exist,
 * updates do nothing and lookups answer null, an empty optional or 0.
 */
#include "app/globe/GlobeWebCams.h"

#include "app/globe/GlobeScreenLinks.h"
#include "app/globe/MapViewController.h"
#include "streaming/poi/POIManager.h"
#include "streaming/webcams/WebCam.h"
#include "streaming/webcams/WebCamsTravel.h"

namespace app {

using streaming::WebCamsTravel;

GlobeWebCams::GlobeWebCams(MapViewController& screen) : screen_(screen) {}

// The client first: its downloads may still hand webcams to the manager's block.
GlobeWebCams::~GlobeWebCams() { wct_.reset(); }

void GlobeWebCams::setUp() {
    // A second call keeps the client already made, and without settings nothing is made. Manager
    // and client therefore come into being together, which lets updateWebCams test wct_ alone
    // before using poiManager_.
    if (wct_ || !settings_) return;
    poiManager_ = std::make_unique<streaming::POIManager>();
    wct_ =
        std::make_unique<WebCamsTravel>([this](WebCamsTravel&) { webCamsChanged(); }, *settings_);
    wct_->connect();
}

void GlobeWebCams::webCamsChanged() {
    // Called on the main thread when a directory answer or a picture arrived.
    if (poiManager_ && screen_.layerSwitches().isWebCamLayerShown()) poiManager_->invalidatePOIs();
}

void GlobeWebCams::engineReplaced() {
    if (poiManager_) poiManager_->invalidatePOIs();
}

void GlobeWebCams::setAvailable(bool available) {
    LayerSwitches& layers = screen_.layerSwitches();
    // Read before the switch changes, so that selectedDataChanged is sent only when the layer
    // really appeared or vanished; updateLayers runs either way.
    const bool wasShown = layers.isWebCamLayerShown();
    layers.setIsWebCamLayerAvailable(available);
    GlobeLayerPanel* panel = screen_.layerViewController();
    if (!panel) return;
    panel->updateLayers();
    // What shows the layer's state follows (the panel's items and its line, the tablet's
    // directory button).
    if (layers.isWebCamLayerShown() != wasShown) panel->selectedDataChanged();
}

bool GlobeWebCams::isWebCamLayerTakenAway() const {
    return wct_ && wct_->directoryFailures() > 0 && screen_.layerSwitches().isWebCamLayerEnabled();
}

void GlobeWebCams::updateWebCams() {
    GlobeEngine* e = screen_.earthController();
    if (!e || !wct_) return;
    LayerSwitches& layers = screen_.layerSwitches();
    switch (wct_->getConnectionStatus()) {
        case WebCamsTravel::Failed:
            // The check limits the panel work to the step in which the directory fails, while
            // reconnectWhenDue is called at each step spent in this state.
            if (layers.isWebCamLayerAvailable()) setAvailable(false);
            wct_->reconnectWhenDue();
            break;
        case WebCamsTravel::Answered:
            if (!layers.isWebCamLayerAvailable()) setAvailable(true);
            // Asked after setAvailable, so a layer that has just come back requests its view in
            // this same step.
            if (layers.isWebCamLayerShown())
                wct_->updateWebCamsForViewRect(e->viewRectGeoCoords(),
                                               screen_.smoothFrameDuration(), e->is3DEnabled(),
                                               screen_.currentScale());
            break;
        default:
            break;  // not answered yet
    }

    const bool on = layers.isWebCamLayerShown();
    // The manager's pins disagree with the layer, for example because it was just hidden: they are
    // invalidated, and the update below then gets null instead of the client.
    if (poiManager_->hasAddedWebCams() != on) poiManager_->invalidatePOIs();
    if (POIRenderer* renderer = e->poiRenderer())
        poiManager_->update(on ? wct_.get() : nullptr, *renderer);
}

void GlobeWebCams::applicationDidBecomeActive() {
    if (wct_ && wct_->getConnectionStatus() == WebCamsTravel::Failed) wct_->connect();
}

std::shared_ptr<streaming::WebCam> GlobeWebCams::getWebCamForId(uint64_t webcamId) const {
    return wct_ ? wct_->getWebCamForId(webcamId) : nullptr;
}

std::optional<WebCamPlace> GlobeWebCams::webCamPlaceForId(uint64_t webcamId) const {
    const std::shared_ptr<streaming::WebCam> webCam = getWebCamForId(webcamId);
    if (!webCam) return std::nullopt;
    return WebCamPlace{webCam->webcamId(), webCam->longitude(), webCam->latitude()};
}

std::optional<WebCamPreview> GlobeWebCams::webCamPreviewForId(uint64_t webcamId) const {
    const std::shared_ptr<streaming::WebCam> webCam = getWebCamForId(webcamId);
    if (!webCam) return std::nullopt;
    return WebCamPreview{QString::fromStdString(webCam->title()), webCam->getPreviewImage()};
}

uint64_t GlobeWebCams::traffic() const { return wct_ ? wct_->traffic() : 0; }

}  // namespace app
