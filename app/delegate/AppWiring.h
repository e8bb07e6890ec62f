#pragma once
// The app's own wiring of the pieces its screens stand on: the app state of the life cycle and
// the streaming driver of the globe.
#include <memory>

#include "app/delegate/AppState.h"
#include "app/globe/GlobePickers.h"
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

}  // namespace app
