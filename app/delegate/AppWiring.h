#pragma once
// The app's own wiring of the pieces its screens stand on: the app state of the life cycle and
// the streaming driver of the globe.
#include <memory>

#include "app/delegate/AppState.h"
#include "app/globe/GlobePickers.h"
#include "app/root/NubiglobeViewController.h"
#include "engine/WorldMapStreaming.h"
#include "streaming/webcams/WebCamRequest.h"

namespace model {
class DataStore;
}

namespace app {

// The shared app state (DataStore) behind the life cycle's interface; null while the app has
// none.
std::shared_ptr<AppState> makeAppState();
// A given store behind that interface.
std::shared_ptr<AppState> appStateFor(std::shared_ptr<model::DataStore> store);

// The favourites and the current place of the shared app state, for the globe's labels and
// its point panel.
GlobePickers::Places globePickerPlaces();

// The webcam directory's settings: its REST method ($NUBI_WEBCAM_REST_URL, the method's URL
// without a query), its picture server ($NUBI_WEBCAM_IMAGES_URL, the base of the pictures'
// paths) and the developer id it is asked with ($NUBI_WEBCAM_DEVELOPER_ID), else built-in ones.
inline constexpr char kWebCamRestURLEnvironment[] = "NUBI_WEBCAM_REST_URL";
inline constexpr char kWebCamImagesURLEnvironment[] = "NUBI_WEBCAM_IMAGES_URL";
inline constexpr char kWebCamDeveloperIdEnvironment[] = "NUBI_WEBCAM_DEVELOPER_ID";
streaming::WebCamDirectorySettings webCamDirectorySettings();

// The live-weather driver of the globe, made with the view's GL context current.
std::unique_ptr<WorldMapStreaming> makeStreamingService();

// The root screen's sources of the app: the live weather and the webcams of the globe, the
// shared app state's current place and weather store, and the device's position.
void wireRootEnvironment(NubiglobeViewController::Environment& environment);

}  // namespace app
