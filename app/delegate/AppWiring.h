#pragma once
// The app's own wiring of the pieces its screens stand on: the app state of the life cycle and
// the streaming driver of the globe.
#include <memory>

#include "app/delegate/AppState.h"
#include "app/globe/GlobePickers.h"
#include "app/root/NubiglobeViewController.h"
#include "engine/WorldMapStreaming.h"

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

// The live-weather driver of the globe, made with the view's GL context current.
std::unique_ptr<WorldMapStreaming> makeStreamingService();

// The root screen's sources of the app: the live weather of the globe, the shared app state's
// current place and weather store, and the device's position.
void wireRootEnvironment(NubiglobeViewController::Environment& environment);

}  // namespace app
