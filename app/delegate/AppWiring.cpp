/*
 * Connects the globe's screens and the application's life cycle to the shared data store, the
 * location manager, the streaming service and the environment variables. An adapter class forwards
 * each life-cycle request to a store, while the other functions hand out closures, a factory or
 * plain settings. Closures query their source whenever they are called, so later changes show
 * through; settings are read once, when asked for.
 */
#include "app/delegate/AppWiring.h"

#include <QString>
#include <string>

#include "model/DataStore.h"
#include "model/HVLocationManager.h"
#include "streaming/WorldMapStreamingService.h"

namespace app {
namespace {

// The public directory's own addresses (not reachable from here; the run script points the
// settings at the stand-in).
constexpr char kDefaultWebCamRestURL[] = "https://api.webcams.example/rest";
constexpr char kDefaultWebCamImagesURL[] = "https://images.webcams.example/webcam";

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
    // Called on the class, so unlike its neighbours this does not go through the held store.
    void cleanupFileSystem() override { model::DataStore::cleanupFileSystem(); }

private:
    // Shared ownership keeps the store alive for as long as this adapter exists.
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
    // Without a store, the places go back as constructed, with neither source set here.
    if (!store) return places;
    // Each closure holds its own reference to the store, so it may outlive this function.
    places.favorites = [store] { return store->favorites(); };
    places.cityObject = [store] { return store->cityObject(); };
    return places;
}

streaming::WebCamDirectorySettings webCamDirectorySettings() {
    // An unset or blank variable gives the fallback. Trailing slashes are then dropped from
    // either, so " base// " becomes "base".
    const auto setting = [](const char* name, const char* fallback) {
        std::string value = qEnvironmentVariable(name).trimmed().toStdString();
        if (value.empty()) value = fallback;
        while (!value.empty() && value.back() == '/') value.pop_back();
        return value;
    };
    streaming::WebCamDirectorySettings settings;
    settings.restEndpoint = setting(kWebCamRestURLEnvironment, kDefaultWebCamRestURL);
    settings.imageServer = setting(kWebCamImagesURLEnvironment, kDefaultWebCamImagesURL);
    // The id is the directory's to check: taken as it is.
    settings.developerId = qEnvironmentVariable(kWebCamDeveloperIdEnvironment).toStdString();
    return settings;
}

std::unique_ptr<WorldMapStreaming> makeStreamingService() {
    return streaming::WorldMapStreamingService::create();
}

void wireRootEnvironment(NubiglobeViewController::Environment& environment) {
    // Stores the function without calling it: the driver is made only when the factory is invoked.
    environment.streamingFactory = makeStreamingService;
    environment.webCamDirectory = webCamDirectorySettings();
    const std::shared_ptr<model::DataStore> store = model::DataStore::sharedManager();
    environment.cityObject = [store] { return store->cityObject(); };
    // Fetched once here, unlike the current place above, which is asked for on every call.
    environment.weatherService = store->ws();
    // Captures nothing; the location manager is first looked up when the closure runs.
    environment.currentLocation = [] {
        return model::HVLocationManager::sharedManager().currentLocation();
    };
    environment.hasPositionSource = [] {
        return model::HVLocationManager::sharedManager().hasPositionSource();
    };
}

}  // namespace app
