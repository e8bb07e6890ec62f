#pragma once
// The endpoint delegate of a network client that a screen owns: it answers the endpoint
// (asked on the client's own thread, so it is fixed at creation) and passes the reports, which
// arrive on the main thread, to callbacks the screen sets and clears on the main thread.
//
// Clients hold their delegate weakly: the screen keeps this object in a shared pointer and
// clears the callbacks when it goes, so a late report finds nobody.
#include <functional>
#include <string>

#include "services/GeoService.h"

namespace screens {

// Where a client's requests go: the server (scheme, host and port) for the asking client, and
// the path between the server and the script's name.
struct ServiceEndpoint {
    std::function<std::string(model::ServiceClient&)> server;
    std::string path;
};

class ServiceCallbacks final : public services::GeoServiceDelegate {
public:
    explicit ServiceCallbacks(ServiceEndpoint endpoint) : endpoint_(std::move(endpoint)) {}

    std::function<void(const services::GeoSearchResult&)> received;
    std::function<void()> completed;
    std::function<void(const platform::Error&)> failed;
    // Nothing is passed on any more.
    void clear() {
        received = {};
        completed = {};
        failed = {};
    }

    std::string serverForService(model::ServiceClient& service) override {
        return endpoint_.server ? endpoint_.server(service) : std::string();
    }
    std::string pathForService(model::ServiceClient&) override { return endpoint_.path; }
    void searchReceivedForService(services::GeoService&,
                                  const services::GeoSearchResult& result) override {
        if (received) received(result);
    }
    void downloadCompleteForService(model::ServiceClient&) override {
        if (completed) completed();
    }
    void downloadFailedForService(model::ServiceClient&, const platform::Error& error) override {
        if (failed) failed(error);
    }

private:
    const ServiceEndpoint endpoint_;
};

}  // namespace screens
