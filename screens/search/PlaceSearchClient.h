#pragma once
// Place search as the search screens use it: by name and near a position, answered later on
// the main thread (GeoPlaceSearch in the app, a fake in tests).
#include <QString>
#include <functional>
#include <memory>

#include "platform/Error.h"
#include "screens/search/ServiceCallbacks.h"
#include "services/GeoSearch.h"

namespace services {
class GeoService;
}

namespace screens {

class PlaceSearchClient {
public:
    virtual ~PlaceSearchClient() = default;
    virtual void startSearchForName(const QString& name) = 0;
    virtual void startSearchForLongitude(float longitude, float latitude) = 0;
};

// A GeoService of its own to `endpoint`; answers go to the two callbacks (main thread).
class GeoPlaceSearch : public PlaceSearchClient {
public:
    GeoPlaceSearch(ServiceEndpoint endpoint,
                   std::function<void(const services::GeoSearchResult&)> received,
                   std::function<void(const platform::Error&)> failed);
    ~GeoPlaceSearch() override;
    GeoPlaceSearch(const GeoPlaceSearch&) = delete;
    GeoPlaceSearch& operator=(const GeoPlaceSearch&) = delete;

    void startSearchForName(const QString& name) override;
    void startSearchForLongitude(float longitude, float latitude) override;

private:
    std::shared_ptr<ServiceCallbacks> delegate_;
    std::shared_ptr<services::GeoService> service_;
};

}  // namespace screens
