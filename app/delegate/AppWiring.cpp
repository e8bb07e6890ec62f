#include "app/delegate/AppWiring.h"

#include "model/DataStore.h"
#include "model/HVLocationManager.h"
#include "streaming/WorldMapStreamingService.h"

namespace app {
namespace {

// The shared DataStore as the life cycle sees it.
class DataStoreAppState final : public AppState {
public:
    explicit DataStoreAppState(std::shared_ptr<model::DataStore> store)
        : store_(std::move(store)) {}

    QString version() const override { return store_->version(); }
    QVariantList favorites() const override { return store_->favorites(); }
    std::shared_ptr<model::LocationResult> cityObject() const override {
        return store_->cityObject();
    }
    void cleanFavorites(std::function<void()> completion) override {
        store_->cleanFavorites(std::move(completion));
    }
    std::string writablePath() const override { return store_->writablePath(); }
    void cleanupDatabase() override { store_->cleanupDatabase(); }
    void cleanupFileSystem() override { model::DataStore::cleanupFileSystem(); }

private:
    std::shared_ptr<model::DataStore> store_;
};

}  // namespace

std::shared_ptr<AppState> makeAppState() { return appStateFor(model::DataStore::sharedManager()); }

std::shared_ptr<AppState> appStateFor(std::shared_ptr<model::DataStore> store) {
    return std::make_shared<DataStoreAppState>(std::move(store));
}

GlobePickers::Places globePickerPlaces() {
    const std::shared_ptr<model::DataStore> store = model::DataStore::sharedManager();
    GlobePickers::Places places;
    if (!store) return places;
    places.favorites = [store] { return store->favorites(); };
    places.cityObject = [store] { return store->cityObject(); };
    return places;
}

std::unique_ptr<WorldMapStreaming> makeStreamingService() {
    return streaming::WorldMapStreamingService::create();
}

void wireRootEnvironment(NubiglobeViewController::Environment& environment) {
    environment.streamingFactory = makeStreamingService;
    const std::shared_ptr<model::DataStore> store = model::DataStore::sharedManager();
    environment.cityObject = [store] { return store->cityObject(); };
    environment.weatherService = store->ws();
    environment.currentLocation = [] {
        return model::HVLocationManager::sharedManager().currentLocation();
    };
}

}  // namespace app
