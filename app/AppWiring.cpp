/*
 * Supplies placeholder results: both factories return null and the query answers false.
 */
#include "app/AppWiring.h"

namespace app {

std::shared_ptr<AppState> makeAppState() { return nullptr; }

std::unique_ptr<WorldMapStreaming> makeStreamingService() { return nullptr; }

bool hasStreamingService() { return false; }

}  // namespace app
