#pragma once
// The endpoint delegate of the network clients: a client does not know its server, it asks
// its delegate for server and path (and optionally language, locale, protocol version and
// product id) and tells it how its downloads go. Optional questions answer "nothing" by
// default; optional reports do nothing by default.
#include <QLocale>
#include <optional>
#include <string>

#include "platform/Error.h"

namespace model {

// The asking client, as the delegate sees it; a delegate that serves several kinds of client
// tells them apart by their type.
class ServiceClient {
public:
    virtual ~ServiceClient() = default;
};

// The clients of the maker's alert service (the alert feed and the alert definitions); their
// delegates route them to the alert host rather than the main weather service.
class AlertServiceClient : public ServiceClient {};

class HVServiceDelegate {
public:
    virtual ~HVServiceDelegate() = default;

    // Scheme and host of the endpoint, without a trailing "/".
    virtual std::string serverForService(ServiceClient& service) = 0;
    // Path prefix beginning with "/" that goes between server and script name.
    virtual std::string pathForService(ServiceClient& service) = 0;

    virtual void downloadStartedForService(ServiceClient& service) {}
    virtual void downloadCompleteForService(ServiceClient& service) {}
    // The request was served from the client's cache.
    virtual void downloadNotNeededForService(ServiceClient& service) {}
    virtual void downloadFailedForService(ServiceClient& service, const platform::Error& error) {}

    virtual std::optional<std::string> languageForService(ServiceClient& service) {
        return std::nullopt;
    }
    virtual std::optional<QLocale> localeForService(ServiceClient& service) { return std::nullopt; }
    virtual std::optional<std::string> versionForService(ServiceClient& service) {
        return std::nullopt;
    }
    virtual std::optional<std::string> productIDForService(ServiceClient& service) {
        return std::nullopt;
    }
};

}  // namespace model
