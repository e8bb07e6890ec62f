/*
 * Builds feed addresses from the delegate's endpoint and runs each search as a block on a queue of
 * width one. The public methods differ in the address they build, the search method they name and
 * whether a completion is given; startRequest() does the rest. It reads the feed on the queue and
 * passes the outcome to the main queue, where it goes either to the completion or to the
 * notification and the delegate. The delegate is held weakly and guarded by a mutex, as both
 * threads ask for it.
 */
#include "services/GeoService.h"

#include <QLocale>
#include <cstdio>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "services/SearchParser.h"

namespace services {

namespace {

platform::Error searchFailed(const std::optional<platform::Error>& error) {
    return error.value_or(platform::Error{kGeoServiceSearchFailed, kGeoServiceSearchFailedCode,
                                          "the place search failed"});
}

}  // namespace

std::shared_ptr<GeoService> GeoService::create() {
    return std::shared_ptr<GeoService>(new GeoService());
}

GeoService::GeoService() : queue_(std::make_unique<platform::OperationQueue>(1)) {}

GeoService::~GeoService() { setServiceDelegate({}); }

std::weak_ptr<GeoServiceDelegate> GeoService::serviceDelegate() const {
    // The lock covers just the copy. Callers lock the weak pointer and call the delegate after the
    // mutex is released, so a delegate may replace itself from inside a callback without a
    // deadlock.
    std::lock_guard lock(delegateMutex_);
    return serviceDelegate_;
}

void GeoService::setServiceDelegate(std::weak_ptr<GeoServiceDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    serviceDelegate_ = std::move(delegate);
}

std::optional<std::string> GeoService::requestURL(const std::string& query) {
    auto delegate = serviceDelegate().lock();
    if (!delegate) return std::nullopt;
    const std::string server = delegate->serverForService(*this);
    if (server.empty()) return std::nullopt;
    const std::string path = delegate->pathForService(*this);
    return server + "/" + path + "/SearchFeed.php?" + query +
           "&lang=" + platform::percentEscape(QLocale().name().toStdString());
}

std::optional<std::string> GeoService::urlForName(const QString& name) {
    // Every character that is not unreserved is escaped, so that "&", "#" or "+" in a name
    // cannot end or change the query.
    return requestURL("search=" + platform::percentEscape(name.toStdString()) +
                      "&limit=" + std::to_string(SearchParser::kMaxPlaces));
}

std::optional<std::string> GeoService::urlForLongitude(float longitude, float latitude) {
    // "%2f" sets a minimum width and keeps six decimals, so 8.5 and 47.25 give
    // "8.500000,47.250000". The largest float has 39 digits before the point, which makes 47
    // characters with sign and decimals; two of them, the comma and the terminating zero fill the
    // 96 bytes exactly.
    char position[96];
    std::snprintf(position, sizeof position, "%2f,%2f", double(longitude), double(latitude));
    return requestURL(std::string("next=") + position);
}

std::optional<std::string> GeoService::urlForLocationID(uint64_t locationID) {
    return requestURL("lid=" + std::to_string(locationID));
}

void GeoService::startSearchForName(const QString& name, int64_t /*offset*/) {
    startRequest([name](GeoService& self) { return self.urlForName(name); }, kLocationSearch, {});
}

void GeoService::startSearchForLongitude(float longitude, float latitude) {
    startRequest([=](GeoService& self) { return self.urlForLongitude(longitude, latitude); },
                 kLBSSearch, {});
}

void GeoService::searchForLongitude(float longitude, float latitude, Completion completion) {
    // An empty completion still marks the request as answered through it alone.
    if (!completion)
        completion = [](std::optional<GeoSearchResult>, std::optional<platform::Error>) {};
    startRequest([=](GeoService& self) { return self.urlForLongitude(longitude, latitude); },
                 kLBSSearch, std::move(completion));
}

void GeoService::startLocationLookupForID(uint64_t locationID) {
    startRequest([locationID](GeoService& self) { return self.urlForLocationID(locationID); },
                 kLocationLookup, {});
}

// The search method is kept as a bare pointer, so it must be a constant that outlives the queued
// block.
void GeoService::startRequest(std::function<std::optional<std::string>(GeoService&)> url,
                              const char* searchMethod, Completion completion) {
    // The request keeps the service alive while it runs, and hands its reference to the main
    // queue, so that the service never dies on its own queue's thread.
    auto holder = std::make_shared<std::shared_ptr<GeoService>>(shared_from_this());
    // Copies of the block share the holder. Moving the pointer out empties it for all of them, so
    // a block that lingers after its run no longer keeps the service alive.
    queue_->addOperationWithBlock(
        [holder, url = std::move(url), searchMethod, completion = std::move(completion)]() mutable {
            std::shared_ptr<GeoService> self = std::move(*holder);
            if (!self) return;
            // The delegate is asked for its endpoint now, on the queue's thread, so a delegate set
            // while the request was waiting is the one that counts.
            const std::optional<std::string> address = url(*self);
            if (!address) {
                // No server: the request ends without a report.
                platform::dispatchMain([self = std::move(self)]() mutable { self.reset(); });
                return;
            }
            SearchParser parser;
            parser.setSearchDelegate(std::weak_ptr<GeoSearchDelegate>(self));
            std::optional<GeoSearchResult> result = parser.searchForLocationOffset(0, *address);
            if (result) result->searchMethod = searchMethod;
            std::optional<platform::Error> error = parser.error();
            platform::dispatchMain([self = std::move(self), result = std::move(result),
                                    error = std::move(error), completion = std::move(completion)] {
                if (completion) {
                    if (result) {
                        completion(result, std::nullopt);
                    } else {
                        completion(std::nullopt, searchFailed(error));
                    }
                    return;
                }
                auto delegate = self->serviceDelegate().lock();
                if (result) {
                    // The notification goes out even when the delegate is gone, and before the
                    // delegate hears of the result; a failure is not posted.
                    platform::NotificationCenter::defaultCenter().postNotificationName(
                        kGeoSearchReceivedNotification, self.get(), result->toDictionary());
                    if (delegate) delegate->searchReceivedForService(*self, *result);
                } else if (delegate) {
                    delegate->downloadFailedForService(*self, searchFailed(error));
                }
            });
        });
}

void GeoService::searchFailedWithError(const std::optional<platform::Error>& error) {
    // shared_from_this() needs a service that is still owned; the captured reference then holds it
    // until the main queue has run the report.
    platform::dispatchMain([self = shared_from_this(), error = searchFailed(error)] {
        if (auto delegate = self->serviceDelegate().lock())
            delegate->downloadFailedForService(*self, error);
    });
}

}  // namespace services
