/*
 * Passes searches to its own GeoService and routes the answers to two callbacks through a shared
 * delegate object, which is emptied before the service lets go of it.
 */
#include "screens/search/PlaceSearchClient.h"

#include "services/GeoService.h"

namespace screens {

GeoPlaceSearch::GeoPlaceSearch(ServiceEndpoint endpoint,
                               std::function<void(const services::GeoSearchResult&)> received,
                               std::function<void(const platform::Error&)> failed)
    : delegate_(std::make_shared<ServiceCallbacks>(std::move(endpoint))),
      service_(services::GeoService::create()) {
    // Both callbacks are in place before the service learns of the delegate, so no answer can meet
    // a half-filled one.
    delegate_->received = std::move(received);
    delegate_->failed = std::move(failed);
    service_->setServiceDelegate(delegate_);
}

GeoPlaceSearch::~GeoPlaceSearch() {
    // A request still queued runs later and must find nobody to tell.
    delegate_->clear();
    service_->setServiceDelegate({});
}

void GeoPlaceSearch::startSearchForName(const QString& name) {
    service_->startSearchForName(name, 0);
}

void GeoPlaceSearch::startSearchForLongitude(float longitude, float latitude) {
    service_->startSearchForLongitude(longitude, latitude);
}

}  // namespace screens
