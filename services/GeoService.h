#pragma once
// The place-search client: finds places through the search feed "SearchFeed.php" by name, near
// a position or by location id. Each request runs on the service's own serial queue; the
// endpoint comes from the delegate, and results and failures reach it on the main queue.
//
// A GeoService lives in a shared pointer: a queued request keeps it alive until it has run
// (its reports then find no delegate when the owner has gone).
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "model/HVServiceDelegate.h"
#include "platform/Error.h"
#include "services/GeoSearch.h"

namespace platform {
class OperationQueue;
}

namespace services {

inline constexpr char kGeoSearchReceivedNotification[] = "GeoSearchReceivedNotification";
inline constexpr char kGeoServiceSearchFailed[] = "GeoServiceSearchFailed";
inline constexpr long kGeoServiceSearchFailedCode = 13;

class GeoService;

// The owner of a GeoService: answers its endpoint and receives its results.
class GeoServiceDelegate : public virtual model::HVServiceDelegate {
public:
    virtual void searchReceivedForService(GeoService& service, const GeoSearchResult& result) {}
};

class GeoService : public model::ServiceClient,
                   public GeoSearchDelegate,
                   public std::enable_shared_from_this<GeoService> {
public:
    using Completion =
        std::function<void(std::optional<GeoSearchResult>, std::optional<platform::Error>)>;

    static std::shared_ptr<GeoService> create();
    ~GeoService() override;
    GeoService(const GeoService&) = delete;
    GeoService& operator=(const GeoService&) = delete;

    std::weak_ptr<GeoServiceDelegate> serviceDelegate() const;
    void setServiceDelegate(std::weak_ptr<GeoServiceDelegate> delegate);

    // By name; the offset is not sent.
    void startSearchForName(const QString& name, int64_t offset);
    // Near a position.
    void startSearchForLongitude(float longitude, float latitude);
    // The same request, answered only through `completion` on the main queue (a result and no
    // error, or no result and the error): no notification, no delegate report.
    void searchForLongitude(float longitude, float latitude, Completion completion);
    // One location by its id.
    void startLocationLookupForID(uint64_t locationID);

    // The request URLs, built from the delegate's endpoint; nothing without a server.
    // Asks the delegate on the calling thread.
    std::optional<std::string> urlForName(const QString& name);
    std::optional<std::string> urlForLongitude(float longitude, float latitude);
    std::optional<std::string> urlForLocationID(uint64_t locationID);

    // GeoSearchDelegate: a reader's failure goes to the delegate on the main queue (an error
    // of domain "GeoServiceSearchFailed", code 13, when none is given).
    void searchFailedWithError(const std::optional<platform::Error>& error) override;
    void searchReceived(const GeoSearchResult& result) override {}

    platform::OperationQueue& queue() { return *queue_; }

private:
    GeoService();

    // "SearchFeed.php?<query>&lang=<locale>" after the endpoint; nothing without a server.
    std::optional<std::string> requestURL(const std::string& query);
    // Queues one request; its result or failure is reported as the kind says.
    void startRequest(std::function<std::optional<std::string>(GeoService&)> url,
                      const char* searchMethod, Completion completion);

    std::unique_ptr<platform::OperationQueue> queue_;
    mutable std::mutex delegateMutex_;
    std::weak_ptr<GeoServiceDelegate> serviceDelegate_;
};

}  // namespace services
