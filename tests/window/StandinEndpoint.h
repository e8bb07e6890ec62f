#pragma once
// The weather service's endpoint in the window tests: the stand-in, under the main service's
// path.
#include <string>

#include "model/DataStore.h"
#include "services/WeatherService.h"

namespace windowtest {

class StandinEndpoint final : public services::WeatherServiceDelegate {
public:
    explicit StandinEndpoint(std::string base) : base_(std::move(base)) {}
    std::string serverForService(model::ServiceClient&) override { return base_; }
    std::string pathForService(model::ServiceClient&) override { return model::kMainServicePath; }

private:
    std::string base_;
};

}  // namespace windowtest
