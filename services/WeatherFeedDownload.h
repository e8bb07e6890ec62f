#pragma once
// An older way to fetch a forecast feed: one download of a feed address into a store
// context, reported to the service's delegate (as it was when the download began) on the main
// queue, with "HVPluviUpdated" (object the download) after a stored feed. The download starts
// at once on the global queue (40 s without progress fails it) and keeps itself alive until
// it has reported. A failed request frees the location's forecast download at once; a
// finished one leaves the pending list to the merge.
#include <memory>
#include <string>

#include "model/LocationResult.h"
#include "services/WeatherService.h"

namespace services {

class WeatherStoreContext;

class WeatherFeedDownload : public std::enable_shared_from_this<WeatherFeedDownload> {
public:
    static constexpr double kTimeoutSeconds = 40;

    // Starts downloading `url` for `location`, to be parsed into `context` (which must
    // outlive the download) under its mutex.
    static std::shared_ptr<WeatherFeedDownload> create(const std::string& url,
                                                       const model::Location& location,
                                                       WeatherStoreContext& context,
                                                       std::shared_ptr<WeatherService> service);

    // The bytes received (empty until the answer is complete).
    std::string receivedData() const;

private:
    WeatherFeedDownload(const model::Location& location, WeatherStoreContext& context,
                        std::shared_ptr<WeatherService> service);
    void start(const std::string& url);
    // Parses the answer; whether the feed was stored.
    bool store();

    model::LocationResult location_;
    WeatherStoreContext& context_;
    std::shared_ptr<WeatherService> service_;
    std::weak_ptr<WeatherServiceDelegate> serviceDelegate_;
    mutable std::mutex mutex_;
    std::string receivedData_;
};

}  // namespace services
