#pragma once
// Turns the webcams of the webcam directory client into points of interest for the globe: on
// a worker, one pin per webcam whose pin image is there (the bottom centre of the pin on the
// webcam), handed to the globe's point-of-interest renderer in the next update step.
// Main thread, except the list building.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/POI.h"

class HVEarthController;
class POIRenderer;

namespace streaming {

class WebCam;
class WebCamsTravel;

class POIManager {
public:
    POIManager();

    // Every update step: hands a finished list to the globe, then, when asked to, rebuilds
    // the list from the client's webcams (none without a client).
    void update(WebCamsTravel* webCams, HVEarthController& earthCtrl);
    void update(WebCamsTravel* webCams, POIRenderer& renderer);
    void updatePOIsWithWebCams(std::optional<std::vector<std::shared_ptr<WebCam>>> webCams);
    bool hasAddedWebCams() const { return shared_->addedWebCams.load(); }
    // The next update rebuilds the list from the client's current webcams.
    void invalidatePOIs() { updatePOIs_ = true; }

    // The point of a webcam with its pin image, or null without one (it is then asked for).
    static std::shared_ptr<POI> poiForWebCam(WebCam& webCam);

private:
    struct Shared {
        std::mutex mutex;
        std::optional<std::vector<std::shared_ptr<POI>>> poisToSet;
        std::atomic<bool> addedWebCams{false};
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    bool updatePOIs_ = true;
};

}  // namespace streaming
