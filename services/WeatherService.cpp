#include "services/WeatherService.h"

namespace services {

std::shared_ptr<WeatherService> WeatherService::sharedManager() {
    static const std::shared_ptr<WeatherService> instance = std::make_shared<WeatherService>();
    return instance;
}

std::weak_ptr<WeatherServiceDelegate> WeatherService::serviceDelegate() const {
    std::lock_guard lock(delegateMutex_);
    return serviceDelegate_;
}

void WeatherService::setServiceDelegate(std::weak_ptr<WeatherServiceDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    serviceDelegate_ = std::move(delegate);
}

}  // namespace services
