#pragma once
// The app's weather store and weather-feed client.
//
// The store is Documents/"CDpluvi.sqlite" (WeatherStore), opened on first use. Feeds are
// downloaded on a queue of width 2, parsed on the download's thread into the writer context
// under its mutex, one transaction each; after the commit the merge runs on the main queue:
// the main context lets go of its objects of the locations written, and
// "HVPluviContentDidMergeNotification" announces each location ("HVPluviUpdatedTypeFull" when
// the save wrote 3 or more records per location, else "HVPluviUpdatedTypeObs") and frees it
// from the pending lists. The queries run on the main thread against the main context and
// never wait for the network: a missing or stale observation is answered at once (a missing
// one by a placeholder 76400 s old) while its download is queued.
//
// A location is in a pending list while a download of that kind is queued or running; no
// second one starts then. It leaves the list when the merge announces it, when its download
// fails, or when the download is cancelled before it ran.
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/HVServiceDelegate.h"
#include "model/HVTimeRange.h"
#include "model/Location.h"
#include "model/LocationResult.h"
#include "platform/Error.h"
#include "platform/NamedException.h"
#include "platform/OperationQueue.h"
#include "services/WeatherRecords.h"

namespace services {

class WeatherStore;
class WeatherStoreContext;
struct WeatherSaveChanges;

inline constexpr char kHVPluviContentDidMergeNotification[] = "HVPluviContentDidMergeNotification";
inline constexpr char kHVPluviUpdated[] = "HVPluviUpdated";
inline constexpr char kHVPluviUpdatedTypeKey[] = "HVPluviUpdatedTypeKey";
inline constexpr char kHVPluviUpdatedTypeFull[] = "HVPluviUpdatedTypeFull";
inline constexpr char kHVPluviUpdatedTypeObs[] = "HVPluviUpdatedTypeObs";
inline constexpr char kWeatherUidKey[] = "uid";

inline constexpr char kHVDownloadPending[] = "HVDownloadPending";
inline constexpr long kHVDownloadPendingCode = -9998;
// A feed that was read but held no weather of the location, or failed for a reason the
// parser did not name.
inline constexpr char kWeatherFeedErrorDomain[] = "ParseError";
inline constexpr long kWeatherFeedEmptyCode = 1;
inline constexpr long kWeatherFeedUnreadableCode = 2;

inline constexpr char kWeatherStoreFileName[] = "CDpluvi.sqlite";
inline constexpr char kObsFeedScript[] = "ObsFeed.php";
inline constexpr char kWeatherFeedScript[] = "WeatherFeed.php";
inline constexpr char kPhoneFeedScript[] = "PhoneFeed.php";

inline constexpr char kNilLocationException[] = "NilLocationException";
inline constexpr char kHVPersistantStoreException[] = "HVPersistantStoreException";

// A query without a location id.
class NilLocationException : public platform::NamedException {
public:
    NilLocationException() : NamedException(kNilLocationException, "passed exception was nil") {}
};

class WeatherService;

// The store file could neither be opened nor made anew; user info "service" and "url".
class HVPersistantStoreException : public platform::NamedException {
public:
    HVPersistantStoreException(const WeatherService* service, QString url)
        : NamedException(kHVPersistantStoreException, "Could not create persistant store"),
          service_(service),
          url_(std::move(url)) {}
    const WeatherService* service() const { return service_; }
    const QString& url() const { return url_; }

private:
    const WeatherService* service_;
    QString url_;
};

// The owner of the service: answers its endpoint and hears of each location's downloads,
// always on the main queue. Every report is optional.
class WeatherServiceDelegate : public virtual model::HVServiceDelegate {
public:
    virtual void downloadStartedForServiceLocationID(WeatherService& service, int64_t uid) {}
    // {"uid", "HVPluviUpdatedTypeKey"}, right after the previous one.
    virtual void downloadStartedForServiceUserInfo(WeatherService& service,
                                                   const QVariantMap& userInfo) {}
    virtual void downloadCompleteForServiceLocationID(WeatherService& service, int64_t uid) {}
    // A query found the stored weather fresh enough (or was told not to update).
    virtual void downloadNotNeededForServiceLocationID(WeatherService& service, int64_t uid) {}
    virtual void downloadFailedForServiceWithErrorLocationID(
        WeatherService& service, const std::optional<platform::Error>& error, int64_t uid) {}
};

// A queued download: carries the location it downloads for, so that a cancelled one can give
// the location back.
class WeatherDownloadBlockOperation : public platform::Operation {
public:
    enum class Kind { Observation, Forecast };

    WeatherDownloadBlockOperation(Body body, Kind kind) : Operation(std::move(body)), kind_(kind) {}

    std::optional<int64_t> uid() const {
        std::lock_guard lock(mutex_);
        return uid_;
    }
    void setUid(std::optional<int64_t> uid) {
        std::lock_guard lock(mutex_);
        uid_ = uid;
    }
    Kind kind() const { return kind_; }

private:
    friend class WeatherService;
    const Kind kind_;
    mutable std::mutex mutex_;
    std::optional<int64_t> uid_;
    std::atomic<bool> ran_{false};
    // Set by the queue trimming of the asynchronous forecast entry: a cancelled operation then
    // reports its location as complete.
    std::atomic<bool> reportsCompletionWhenCancelled_{false};
    // Run on the main queue when the operation is cancelled before it ran.
    std::function<void()> cancelled_;
};

class WeatherService : public model::ServiceClient,
                       public std::enable_shared_from_this<WeatherService> {
public:
    using Clock = std::function<QDateTime()>;
    using CompletionHandler =
        std::function<void(bool success, const std::optional<platform::Error>& error)>;
    using Hours = std::vector<std::shared_ptr<WSHour>>;
    using Days = std::vector<std::shared_ptr<WSDay>>;
    using Ranges = std::vector<std::shared_ptr<WSRange>>;
    using Observations = std::vector<std::shared_ptr<WSObs>>;

    static constexpr int kMaxConcurrentDownloads = 2;
    static constexpr double kRequestTimeoutSeconds = 20;
    // Stored weather older than this is stale.
    static constexpr qint64 kMaxAgeSeconds = 900;
    // Forecast downloads of one location are at least this far apart.
    static constexpr qint64 kDownloadSpacingSeconds = 60;
    // Age of the observation that stands in for a missing one.
    static constexpr qint64 kPlaceholderAgeSeconds = 76400;
    // Hours written up to this long before the newest write belong to the newest feed.
    static constexpr qint64 kHoursWindowSeconds = 60;
    static constexpr qint64 kDaysWindowSeconds = 120;
    // A queue this long sheds an idle forecast download before it takes another.
    static constexpr int kTrimQueueLength = 5;

    // The app's instance over Documents/"CDpluvi.sqlite", made on first use.
    static std::shared_ptr<WeatherService> sharedManager();
    // An instance over the store at `storePath` (Documents/"CDpluvi.sqlite" when empty),
    // reading the time from `clock` (the system clock when empty).
    static std::shared_ptr<WeatherService> create(std::string storePath = {}, Clock clock = {});
    ~WeatherService() override;
    WeatherService(const WeatherService&) = delete;
    WeatherService& operator=(const WeatherService&) = delete;

    std::weak_ptr<WeatherServiceDelegate> serviceDelegate() const;
    void setServiceDelegate(std::weak_ptr<WeatherServiceDelegate> delegate);

    // MARK: the store

    // The store file's path (made on first use).
    std::string persistentStorePath();
    // The main context (main thread only) and the writer context (under its mutex). The
    // first use opens the store and throws HVPersistantStoreException when it cannot.
    WeatherStoreContext& moc();
    WeatherStoreContext& saveMoc();
    // The merge of a writer commit: runs on the main queue.
    void contextDidSave(const WeatherSaveChanges& changes);
    // Deletes days before today and hours, observations and intervals before yesterday (UTC),
    // after cancelling the downloads; a call while one runs only cancels. Blocking.
    void cleanDB();
    // Cancels the downloads and empties both pending lists.
    void prepareForBackground();

    bool autosave() const { return autosave_.load(); }
    void setAutosave(bool autosave) { autosave_.store(autosave); }
    int pendingDownloadsCount() const;
    int pendingParseCount() const { return 0; }
    // Whether the clean-up runs (the span queries then answer nothing).
    bool isParentReloading() const { return parentSaving_.load(); }
    std::vector<int64_t> pendingDownloads() const;
    std::vector<int64_t> pendingObsDownloads() const;
    // The time of the last forecast download attempt of a location.
    std::optional<QDateTime> latestDownloadDate(int64_t uid) const;
    platform::OperationQueue& weatherDownloadQueue() { return *weatherDownloadQueue_; }

    // MARK: downloads

    // Queues the observation download at low priority unless one of either kind is pending;
    // whether it was queued.
    bool updateObsWeatherFromServerForLocation(const model::Location& location);
    // The forecast download, queued.
    bool updateWeatherFromServerForLocation(const model::Location& location);
    // Queued, or run at once on the calling thread when not `asynchronous`.
    bool updateWeatherFromServerForLocationAsynchronous(const model::Location& location,
                                                        bool asynchronous);
    // Queued; answered only through `handler` on the main queue, exactly once, or at once
    // on the calling thread when the location has no id or its forecast is pending.
    bool updateWeatherFromServerForLocationCompletionHandler(const model::Location& location,
                                                             CompletionHandler handler);
    // Downloads "<path>PhoneFeed.php" and stores it on the calling thread; whether it was
    // stored.
    bool syncUpdateWeatherFromServerForLocation(const model::Location& location);
    void removeObjectFromPending(int64_t uid);

    // The feed address of the synchronous download when the service has no delegate.
    std::string developmentFeedURL() const;
    void setDevelopmentFeedURL(std::string url);

    // MARK: queries (main thread; NilLocationException for a location that is null or has no
    // uid)

    // Newest first. With `obsOnly` the stored observation (else a placeholder, saved), and its
    // download queued when it is missing or stale and `autoupdate` is set; without, the
    // plain query below.
    Observations weatherLastObsForLocationObsOnlyAutoupdate(const model::Location* location,
                                                            bool obsOnly, bool autoupdate);
    Observations weatherLastObsForLocationObsOnly(const model::Location* location, bool obsOnly);
    // The stored observations; a stale forecast queues the forecast download.
    Observations weatherLastObsForLocation(const model::Location* location);
    // The hours of the range written by the newest feed, by date.
    Hours weatherDataHoursForRange(const model::HVTimeRange& range,
                                   const model::Location* location);
    // The days of the range written by the newest feed, by date; queues the forecast download
    // when they are missing or stale.
    Days weatherDataDaysForRangeLocation(const model::HVTimeRange& range,
                                         const model::Location* location);
    Days weatherDataDaysForRangeLocationAsynchronous(const model::HVTimeRange& range,
                                                     const model::Location* location,
                                                     bool asynchronous);
    Ranges weatherDataIntervalForRange(const model::HVTimeRange& range,
                                       const model::Location* location);
    // Whether the observation is missing or stale (not while a download is pending).
    bool isObsUpdateNeededForLocation(const model::Location& location);
    // Whether tomorrow's forecast (UTC) is missing or stale (not while a forecast download is
    // pending or was tried within a minute).
    bool isUpdateNeededForLocation(const model::Location& location);
    static int getMaxAgeForUpdate() { return -int(kMaxAgeSeconds); }

    QDateTime now() const;

private:
    struct PrivateTag {};

public:
    WeatherService(PrivateTag, std::string storePath, Clock clock);

private:
    WeatherStore& store();
    std::shared_ptr<WeatherServiceDelegate> delegate() const;
    // Runs `report` with the delegate on the main queue, when there is one then.
    void reportToDelegate(std::function<void(WeatherServiceDelegate&)> report);
    void reportStarted(int64_t uid, const char* type);
    void reportNotNeeded(int64_t uid);
    void postUpdated(int64_t uid, const char* type);

    // server + path + `script` + `query`; nothing without a delegate.
    std::optional<std::string> feedURL(const char* script, int64_t uid);
    // Parses a downloaded feed under the writer's mutex; the failure, if any.
    std::optional<platform::Error> storeFeed(const model::Location& location,
                                             const std::string& bytes);
    std::shared_ptr<WeatherDownloadBlockOperation> makeOperation(
        WeatherDownloadBlockOperation::Kind kind, int64_t uid,
        WeatherDownloadBlockOperation::Body body);
    void trimQueue(bool reportCompletion);
    void forecastDownload(int64_t uid, const model::LocationResult& place);
    void noteDownloadAttempt(int64_t uid);

    bool isPending(int64_t uid) const;
    // Adds the location to the forecast downloads; false when it is there already.
    bool addPending(int64_t uid);
    bool isObsPending(int64_t uid) const;
    void removeObsPending(int64_t uid);
    bool recentDownloadAttempt(int64_t uid) const;
    static int64_t requireUid(const model::Location* location);
    template <class Record>
    std::vector<std::shared_ptr<Record>> fetch(const char* templateName,
                                               const model::HVTimeRange& range, int64_t uid);

    const Clock clock_;

    mutable std::mutex storeMutex_;
    std::string persistentStorePath_;
    std::unique_ptr<WeatherStore> store_;
    std::atomic<WeatherStore*> openStore_{nullptr};

    mutable std::mutex delegateMutex_;
    std::weak_ptr<WeatherServiceDelegate> serviceDelegate_;

    mutable std::mutex pendingDownloadsMutex_;
    std::vector<int64_t> pendingDownloads_;
    mutable std::mutex pendingObsDownloadsMutex_;
    std::vector<int64_t> pendingObsDownloads_;
    mutable std::mutex latestDownloadMutex_;
    std::map<int64_t, QDateTime> latestDownloadDict_;

    mutable std::mutex settingsMutex_;
    std::string developmentFeedURL_;

    std::atomic<bool> parentSaving_{false};
    std::atomic<bool> autosave_{true};

    // Last: the downloads go before the store they write into.
    std::unique_ptr<platform::OperationQueue> weatherDownloadQueue_;
};

}  // namespace services
