#pragma once
// The older place-search loader: one request to the search feed by text or by position,
// answered through a delegate on the main thread and the notification "searchUpdated". The
// request runs on the global queue and its answer is read there with CitySearchParser.
//
// A loader lives in a shared pointer and keeps itself alive until its request has reported.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "services/CitySearchParser.h"
#include "services/ServiceRequest.h"

namespace services {

inline constexpr char kSearchUpdatedNotification[] = "searchUpdated";
inline constexpr char kSearchResultsKey[] = "searchResults";

class HVSearchXMLLoad;

class HVSearchDelegate {
public:
    virtual ~HVSearchDelegate() = default;
    virtual void searchReceived(const CitySearchResult& result) = 0;
    virtual void searchFailed() = 0;
    virtual std::string serverForDownload(HVSearchXMLLoad& loader) = 0;
    virtual std::string pathForDownload(HVSearchXMLLoad& loader) = 0;
};

class HVSearchXMLLoad : public std::enable_shared_from_this<HVSearchXMLLoad> {
public:
    static constexpr int kLimit = 25;
    // Seconds without progress: the platform's default.
    static constexpr double kTimeoutSeconds = 60;

    // A loader that has started its request, unless it has no delegate to give it an
    // endpoint (then it never starts).
    static std::shared_ptr<HVSearchXMLLoad> searchWithSearchString(
        const QString& text, std::weak_ptr<HVSearchDelegate> delegate, int64_t offset);
    // By position; the offset is not sent.
    static std::shared_ptr<HVSearchXMLLoad> searchWithLon(double longitude, double latitude,
                                                          std::weak_ptr<HVSearchDelegate> delegate,
                                                          int64_t offset);

    std::weak_ptr<HVSearchDelegate> delegate() const { return delegate_; }
    const QString& searchstring() const { return searchstring_; }
    const std::string& searchServer() const { return searchServer_; }
    const std::string& searchPath() const { return searchPath_; }
    // The address requested; nothing when the loader did not start.
    const std::optional<std::string>& url() const { return url_; }

private:
    explicit HVSearchXMLLoad(std::weak_ptr<HVSearchDelegate> delegate);
    // Asks the delegate for the endpoint and starts the request for `query`.
    void start(const std::string& query);

    std::weak_ptr<HVSearchDelegate> delegate_;
    QString searchstring_;
    std::string searchServer_, searchPath_;
    std::optional<std::string> url_;
};

}  // namespace services
