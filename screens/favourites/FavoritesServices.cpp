/*
 * Adapts the data store and the weather service to the interfaces the favourites' rules work with,
 * and asks Qt whether there is a network. Each adapter only forwards its calls and shares
 * ownership of its target, which therefore lives at least as long as the adapter.
 */
#include "screens/favourites/FavoritesServices.h"

#include <QNetworkInformation>

#include "model/DataStore.h"
#include "services/WeatherService.h"

namespace screens {

DataStoreFavorites::DataStoreFavorites(std::shared_ptr<model::DataStore> store)
    : store_(std::move(store)) {}

QVariantList DataStoreFavorites::favorites() const { return store_->favorites(); }

void DataStoreFavorites::deleteFavoriteAtIndex(uint64_t index) {
    store_->deleteFavoriteAtIndex(index);
}

void DataStoreFavorites::moveFavoriteFromIndex(uint64_t from, uint64_t to) {
    store_->moveFavoriteFromIndex(from, to);
}

std::shared_ptr<model::LocationResult> DataStoreFavorites::cityObject() const {
    return store_->cityObject();
}

void DataStoreFavorites::setCityObject(std::shared_ptr<model::LocationResult> location) {
    store_->setCityObject(std::move(location));
}

WeatherServiceObservations::WeatherServiceObservations(
    std::shared_ptr<services::WeatherService> service)
    : service_(std::move(service)) {}

std::vector<std::shared_ptr<services::WSObs>> WeatherServiceObservations::lastObservations(
    const model::Location& location, bool autoupdate) {
    return service_->weatherLastObsForLocationObsOnlyAutoupdate(&location, true, autoupdate);
}

bool isNetworkReachable() {
    // The backend is loaded once, on the first call; a load that failed is not tried again.
    static const bool loaded =
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation* information = loaded ? QNetworkInformation::instance() : nullptr;
    // Unknown, local and site-wide reachability all count as online, as does having no backend.
    return !information ||
           information->reachability() != QNetworkInformation::Reachability::Disconnected;
}

}  // namespace screens
