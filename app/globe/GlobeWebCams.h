#pragma once
// The globe screen's webcams: the webcam directory client (WebCamsTravel) and the manager that
// turns its webcams into pins on the globe (POIManager), made at the screen's set-up when the
// screen was given the directory's settings. Every update step the layer's availability
// follows the client's status (a failed directory takes the layer out of the layer panel and
// its pins off the globe; a later answer brings them back), the client is asked for the
// webcams of the view while the layer shows, and the pins follow it. Taps on a pin and the
// point weather panel find their webcam here.
//
// A failed directory is asked again after a pause that grows to half a minute, whether or not
// the window ever becomes active again. The webcams asked for stay asked for meanwhile (by the
// user, a scene or a push, before or during the outage) and show once it answers; the layer
// panel says why they are away. The weather layers stay as the user left them: only what
// stood in for the webcams while they were away goes (LayerSwitches::setIsWebCamLayerAvailable).
//
// A plain class, part of its globe screen (MapViewController), through which it reaches the
// engine, the camera, the layer switches and the layer panel. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/gestures/GlobeGestures.h"
#include "app/globe/GlobePanels.h"
#include "app/globe/LayerSwitches.h"
#include "streaming/webcams/WebCamRequest.h"

namespace streaming {
class POIManager;
class WebCam;
class WebCamsTravel;
}  // namespace streaming

namespace app {

class MapViewController;

class GlobeWebCams {
public:
    explicit GlobeWebCams(MapViewController& screen);
    ~GlobeWebCams();
    GlobeWebCams(const GlobeWebCams&) = delete;
    GlobeWebCams& operator=(const GlobeWebCams&) = delete;

    // Before the set-up: where the directory and its pictures are (none: the screen makes no
    // client, and the webcam layer is never offered).
    void setDirectorySettings(std::optional<streaming::WebCamDirectorySettings> settings) {
        settings_ = std::move(settings);
    }
    // Set-up: the manager, then the client whose changes rebuild the pins while the layer is
    // on, then the client's first request.
    void setUp();
    // The screen's engine was made anew: its pins are given to the new one.
    void engineReplaced();
    // The update step's webcams: availability, the view's request and the pins.
    void updateWebCams();
    // Becoming active asks a failed directory again.
    void applicationDidBecomeActive();
    // The webcams are asked for, and their directory failed and has not answered since.
    bool isWebCamLayerTakenAway() const;

    // The webcam of an id the client knows, with its place, or its title and preview.
    std::shared_ptr<streaming::WebCam> getWebCamForId(uint64_t webcamId) const;
    std::optional<WebCamPlace> webCamPlaceForId(uint64_t webcamId) const;
    std::optional<WebCamPreview> webCamPreviewForId(uint64_t webcamId) const;
    // Bytes received from the directory and its picture server.
    uint64_t traffic() const;

    // The client and the manager (null before the set-up or without settings).
    streaming::WebCamsTravel* wct() const { return wct_.get(); }
    streaming::POIManager* poiManager() const { return poiManager_.get(); }

private:
    void webCamsChanged();
    void setAvailable(bool available);

    MapViewController& screen_;
    std::optional<streaming::WebCamDirectorySettings> settings_;
    std::unique_ptr<streaming::POIManager> poiManager_;
    std::unique_ptr<streaming::WebCamsTravel> wct_;
};

}  // namespace app
