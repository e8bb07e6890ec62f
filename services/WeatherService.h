#pragma once
// The weather-feed client: one shared instance for the app, which asks its delegate for the
// endpoint of every feed request.
#include <memory>
#include <mutex>

#include "model/HVServiceDelegate.h"

namespace services {

class WeatherServiceDelegate : public virtual model::HVServiceDelegate {};

class WeatherService : public model::ServiceClient {
public:
    // Made on first use (once, also under concurrent first calls) and kept.
    static std::shared_ptr<WeatherService> sharedManager();

    std::weak_ptr<WeatherServiceDelegate> serviceDelegate() const;
    void setServiceDelegate(std::weak_ptr<WeatherServiceDelegate> delegate);

private:
    mutable std::mutex delegateMutex_;
    std::weak_ptr<WeatherServiceDelegate> serviceDelegate_;
};

}  // namespace services
