#pragma once
// The app's side of the favourites screen's rules: the favourites and current location of the
// app state, the weather store's observations, and whether the network can be reached.
#include <memory>

#include "screens/favourites/FavoritesModel.h"

namespace model {
class DataStore;
}
namespace services {
class WeatherService;
}

namespace screens {

class DataStoreFavorites : public FavoritesStore {
public:
    explicit DataStoreFavorites(std::shared_ptr<model::DataStore> store);
    QVariantList favorites() const override;
    void deleteFavoriteAtIndex(uint64_t index) override;
    void moveFavoriteFromIndex(uint64_t from, uint64_t to) override;
    std::shared_ptr<model::LocationResult> cityObject() const override;
    void setCityObject(std::shared_ptr<model::LocationResult> location) override;

private:
    std::shared_ptr<model::DataStore> store_;
};

class WeatherServiceObservations : public ObservationSource {
public:
    explicit WeatherServiceObservations(std::shared_ptr<services::WeatherService> service);
    // The stored last observation only (a placeholder when there is none).
    std::vector<std::shared_ptr<services::WSObs>> lastObservations(const model::Location& location,
                                                                   bool autoupdate) override;

private:
    std::shared_ptr<services::WeatherService> service_;
};

// The platform's reachability: false only when the system reports no network; a system that
// cannot tell counts as online.
bool isNetworkReachable();

}  // namespace screens
