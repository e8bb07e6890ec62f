#pragma once
// The shared client of the weather alert service. For a location it downloads the alert feed
// ("<server><path>/AlertFeed.php?lid=<uid>") on its own queue (two downloads at most at once,
// one per location at a time), keeps the raw bytes per location for 600 s, reads them into
// alert records whose texts come from the alert definitions, optionally filters them by the
// delegate's configuration, and tells an observer on the main queue about fresh results. Its
// class operations answer time questions over alert lists.
//
// The cache is emptied when the app enters the background and on a memory warning (which
// nothing on this platform posts but tests). Safe to use from any thread.
#include <QDateTime>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "model/HVServiceDelegate.h"
#include "model/HVTimeRange.h"
#include "model/LocationResult.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "services/HVAlertDescriptor.h"
#include "services/HVAlertInfoProxy.h"
#include "services/HVAlertObjectCache.h"

namespace platform {
class OperationQueue;
}

namespace services {

inline constexpr char kApplicationDidReceiveMemoryWarningNotification[] =
    "UIApplicationDidReceiveMemoryWarningNotification";
// The name of the exceptions of the time checks, and their reasons.
inline constexpr char kInvalidObjectException[] = "Invalid Object";
inline constexpr char kAlertsMustBeDescriptors[] = "alerts must contain of AlertDescriptor Objects";
inline constexpr char kTimeRangeMustHoldDates[] = "Timerange must consist of 1 or 2 NSDate Objects";
// Keys of a filter configuration entry.
inline constexpr char kAlertConfigActiveKey[] = "active";

// Endpoint, language and locale of the definitions, and the filter configuration.
class HVAlertServiceDelegate : public virtual model::HVServiceDelegate {
public:
    // A property-list array of {"type", "severity", "active"} (a file or an http(s) URL).
    virtual std::optional<QUrl> configURLForService(model::ServiceClient& service) {
        return std::nullopt;
    }
};

// The fresh alerts of a location ("AlertList", unfiltered, and "location").
struct HVAlertsUpdate {
    HVAlertList alertList;
    std::shared_ptr<const model::LocationResult> location;
};

class HVAlertServiceObserver {
public:
    virtual ~HVAlertServiceObserver() = default;
    virtual void alertsUpdated(const HVAlertsUpdate& update) = 0;
};

class HVAlertService : public model::AlertServiceClient,
                       public std::enable_shared_from_this<HVAlertService> {
public:
    static constexpr double kCacheSeconds = 600;
    static constexpr double kRequestTimeoutSeconds = 20;
    static constexpr int kMaxConcurrentDownloads = 2;
    using Clock = std::function<QDateTime()>;

    // The app's one service, made on the first call (also under concurrent first calls).
    static std::shared_ptr<HVAlertService> sharedManager();
    // A service of its own (tests); `now` null: the system clock.
    static std::shared_ptr<HVAlertService> create(Clock now = {});
    ~HVAlertService() override;
    HVAlertService(const HVAlertService&) = delete;
    HVAlertService& operator=(const HVAlertService&) = delete;

    std::weak_ptr<HVAlertServiceDelegate> serviceDelegate() const;
    void setServiceDelegate(std::weak_ptr<HVAlertServiceDelegate> delegate);

    // Forgets every cached feed.
    void clearCache();
    void setupServerConfig() {}
    // Makes the definitions proxy once, with the delegate's language ("en" without one), its
    // locale ("en_US") and the service's delegate as endpoint.
    void setupProxy();
    std::shared_ptr<HVAlertInfoProxy> infoProxy() const;

    // The alerts of fresh cached bytes (filtered), else an empty list; when the cache is not
    // fresh and no download of the location runs, one is queued and its result goes to the
    // observer on the main queue. A location without a uid answers an empty list at once.
    HVAlertList getAlertsForLocation(std::shared_ptr<const model::LocationResult> location,
                                     platform::Error* error,
                                     std::weak_ptr<HVAlertServiceObserver> observer);
    // The same answer, downloading on the calling thread (up to the 20 s time-out) when the
    // cache is not fresh and no download of the location runs. Nothing when no feed could be
    // had (`error`, when given, then says why if the request failed).
    std::optional<HVAlertList> getAlertsForLocation(
        std::shared_ptr<const model::LocationResult> location, platform::Error* error);

    // The alerts that at least one active entry of the configuration names by type and
    // severity, in order; all of them without a configuration.
    static HVAlertList filterAlertList(const HVAlertList& alerts,
                                       const std::optional<QVariantList>& config);
    // Time questions; S and E are an alert's start and end. Alerts without both dates
    // match no time.
    // E after the range's start and S before its end.
    static HVAlertList alertsForRange(const model::HVTimeRange& range, const HVAlertList& alerts);
    // S at or before the date and E at or after it.
    static HVAlertList alertsForTime(const QDateTime& date, const HVAlertList& alerts);
    // Whether one alert holds the date; throws "Invalid Object" on reaching a null record.
    static bool checkForAlertInTime(const QDateTime& date, const HVAlertList& alerts);
    // Whether an alert begins or ends inside the range, or holds it (the range's end may be
    // the alert's end); throws "Invalid Object" for a range without a start or a null record.
    static bool checkForAlertInTimeRange(const model::HVTimeRange& range,
                                         const HVAlertList& alerts);
    // Whether alert b lies within alert a.
    static bool range(const HVAlertDescriptor& a, const HVAlertDescriptor& b);

    // The feed's address for a location id; nothing without a server.
    std::optional<std::string> feedURL(int32_t uid);

private:
    explicit HVAlertService(Clock now);
    void observeApplication();
    QDateTime now() const { return now_ ? now_() : QDateTime::currentDateTimeUtc(); }
    // Fresh cached bytes of the uid.
    std::optional<std::string> freshBytes(int32_t uid);
    bool isDownloading(int32_t uid);
    void store(int32_t uid, const std::string& bytes);
    // The feed of the uid: the body of a successful answer, else nothing (`error` says why
    // when the request failed).
    std::optional<std::string> fetch(int32_t uid, platform::Error* error);
    // The records read from the bytes, with the definitions as their source of texts.
    HVAlertList read(const std::string& bytes);
    // The alerts of the bytes, filtered by the delegate's configuration when it has one.
    HVAlertList answer(const std::string& bytes);

    Clock now_;
    std::unique_ptr<platform::OperationQueue> alertQueue_;
    platform::ObserverToken backgroundObserver_, memoryObserver_;

    mutable std::mutex cacheMutex_;  // guards _cache
    std::map<int32_t, HVAlertObjectCache> cache_;
    mutable std::mutex downloadsMutex_;  // guards locationDownloadsInProcess
    std::set<int32_t> locationDownloadsInProcess_;
    mutable std::mutex mutex_;  // guards the delegate and the proxy
    std::weak_ptr<HVAlertServiceDelegate> serviceDelegate_;
    std::shared_ptr<HVAlertInfoProxy> infoProxy_;
};

}  // namespace services
