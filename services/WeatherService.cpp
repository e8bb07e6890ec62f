// The store side of the weather service: opening the store, the merge and its announcements,
// the clean-up and the pending lists.
#include "services/WeatherService.h"

#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "services/WeatherStore.h"

namespace services {

namespace {

// The development feed of the synchronous download without a delegate; a setting.
std::string defaultDevelopmentFeedURL() {
    const char* server = std::getenv("NUBI_WEATHER_DEV_SERVICE_URL");
    return std::string(server && *server ? server : "http://localhost") +
           "/ombrelo/WeatherFeed.php";
}

// Drops every occurrence and does nothing when the id is absent. It takes no lock, so the caller
// must hold the mutex of the list it passes.
void removeFrom(std::vector<int64_t>& list, int64_t uid) {
    list.erase(std::remove(list.begin(), list.end(), uid), list.end());
}

}  // namespace

std::shared_ptr<WeatherService> WeatherService::sharedManager() {
    static const std::shared_ptr<WeatherService> instance = create();
    return instance;
}

// make_shared needs a public constructor, so the private PrivateTag is what keeps other code from
// calling it. Shared ownership is required: the store callback and the merge use weak_from_this
// and shared_from_this.
std::shared_ptr<WeatherService> WeatherService::create(std::string storePath, Clock clock) {
    return std::make_shared<WeatherService>(PrivateTag{}, std::move(storePath), std::move(clock));
}

WeatherService::WeatherService(PrivateTag, std::string storePath, Clock clock)
    : clock_(std::move(clock)),
      persistentStorePath_(std::move(storePath)),
      developmentFeedURL_(defaultDevelopmentFeedURL()),
      weatherDownloadQueue_(std::make_unique<platform::OperationQueue>(kMaxConcurrentDownloads)) {}

WeatherService::~WeatherService() {
    // The downloads hold the service while they run; what is left is queued work.
    weatherDownloadQueue_.reset();
}

QDateTime WeatherService::now() const {
    return clock_ ? clock_() : QDateTime::currentDateTimeUtc();
}

std::weak_ptr<WeatherServiceDelegate> WeatherService::serviceDelegate() const {
    std::lock_guard lock(delegateMutex_);
    return serviceDelegate_;
}

void WeatherService::setServiceDelegate(std::weak_ptr<WeatherServiceDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    serviceDelegate_ = std::move(delegate);
}

// Null when no delegate is set or its owner is gone; otherwise the returned pointer keeps the
// delegate alive while the caller uses it.
std::shared_ptr<WeatherServiceDelegate> WeatherService::delegate() const {
    return serviceDelegate().lock();
}

std::string WeatherService::developmentFeedURL() const {
    std::lock_guard lock(settingsMutex_);
    return developmentFeedURL_;
}

void WeatherService::setDevelopmentFeedURL(std::string url) {
    std::lock_guard lock(settingsMutex_);
    developmentFeedURL_ = std::move(url);
}

// ---- the store

std::string WeatherService::persistentStorePath() {
    std::lock_guard lock(storeMutex_);
    // The default path is worked out once and then kept, so later calls return the same file.
    if (persistentStorePath_.empty())
        persistentStorePath_ =
            platform::paths::join(platform::paths::documentsDirectory(), kWeatherStoreFileName);
    return persistentStorePath_;
}

WeatherStore& WeatherService::store() {
    // Fast path without the mutex: the acquire load pairs with the release store below, so a
    // thread that sees the pointer also sees the finished store.
    if (WeatherStore* open = openStore_.load(std::memory_order_acquire)) return *open;
    // Must come before the lock below: persistentStorePath takes the same non-recursive mutex and
    // would deadlock if called under it.
    const std::string path = persistentStorePath();
    std::lock_guard lock(storeMutex_);
    // Checked again under the lock, since another thread may have opened the store in between.
    // When opening throws, store_ stays empty and the next call tries again.
    if (!store_) {
        auto store = WeatherStore::open(path);
        if (!store)
            throw HVPersistantStoreException(
                this, QUrl::fromLocalFile(QString::fromStdString(path)).toString());
        // The service owns the store, so a strong pointer in its callback would form a cycle and
        // the service would never be destroyed.
        std::weak_ptr<WeatherService> weakSelf = weak_from_this();
        store->writerContext().setDidSave([weakSelf](const WeatherSaveChanges& changes) {
            if (auto self = weakSelf.lock()) self->contextDidSave(changes);
        });
        store_ = std::move(store);
        // Published last, once the save callback is in place, so no thread on the fast path can
        // write through a store whose commits go unannounced.
        openStore_.store(store_.get(), std::memory_order_release);
    }
    return *store_;
}

WeatherStoreContext& WeatherService::moc() { return store().mainContext(); }

WeatherStoreContext& WeatherService::saveMoc() { return store().writerContext(); }

// ---- the merge

void WeatherService::contextDidSave(const WeatherSaveChanges& changes) {
    // Every location of the save is announced with one type: a full forecast writes at least
    // three records per location, an observation alone fewer.
    std::set<int64_t> uids;
    // A record without a uid is counted under 0, so it still weighs in the average below.
    for (const auto* list : {&changes.inserted, &changes.updated})
        for (const WeatherChange& change : *list) uids.insert(change.uid.value_or(0));
    const size_t records = changes.inserted.size() + changes.updated.size();
    // Whole-number division over the entire save: 6 records for 2 locations give 3, a full update,
    // while 5 give 2, an observation. The empty check prevents a division by zero when a save only
    // deletes.
    const bool full = !uids.empty() && records / uids.size() >= 3;
    const bool deleted = changes.deleted;

    // Everything is captured by value because the block may run after `changes` is gone, and the
    // shared pointer keeps the service alive until then.
    platform::dispatchMain([self = shared_from_this(), uids, full, deleted] {
        WeatherStoreContext& main = self->moc();
        // The uids cover only inserted and updated records, so after a deletion the main context
        // has to let go of everything. This happens before the announcements, so observers that
        // query again don't get the old objects.
        if (deleted)
            main.forgetAllRecords();
        else
            main.forgetRecordsOfUids(uids);
        for (const int64_t uid : uids) {
            // Records without a location belong to nobody to tell.
            if (uid == 0) continue;
            // Caught for each location, so a failing observer neither stops the remaining
            // announcements nor leaves this location pending.
            try {
                platform::NotificationCenter::defaultCenter().postNotificationName(
                    kHVPluviContentDidMergeNotification, &main,
                    {{kHVPluviUpdatedTypeKey,
                      full ? kHVPluviUpdatedTypeFull : kHVPluviUpdatedTypeObs},
                     {kWeatherUidKey, qint64(uid)}});
            } catch (const std::exception& e) {
                qWarning("WeatherService: an observer of the merge failed: %s", e.what());
            }
            // A full update frees the location from both lists, an observation only from its own,
            // leaving a forecast download still pending. Observers run before this and therefore
            // still find the location pending.
            if (full) self->removeObjectFromPending(uid);
            self->removeObsPending(uid);
        }
    });
}

// ---- clean-up and background

void WeatherService::cleanDB() {
    weatherDownloadQueue_->cancelAllOperations();
    {
        std::lock_guard lock(pendingDownloadsMutex_);
        pendingDownloads_.clear();
    }
    bool running = false;
    // Only the caller that turns the flag from false to true goes on; it stays set until the end,
    // and isParentReloading reports it meanwhile.
    if (!parentSaving_.compare_exchange_strong(running, true)) return;
    try {
        WeatherStoreContext& writer = saveMoc();
        // Held from the first deletion through save or rollback, so no feed is parsed into the
        // writer context halfway.
        std::lock_guard lock(writer.mutex());
        const QDateTime current = now();
        WeatherFetchVariables today, yesterday;
        // Both limits derive from one reading of the clock, so they stay a day apart even around
        // midnight. At 10:00 UTC on the 15th they are the starts of the 15th and the 14th.
        today.date = model::HVTimeRange::utcTimeRangeFromDay(0, 0, current).startDtg();
        yesterday.date = model::HVTimeRange::utcTimeRangeFromDay(-1, 0, current).startDtg();
        bool ok = writer.deleteObjects("CleanDayFetchRequest", today).ok();
        // After one failed deletion `ok` skips the remaining requests, and the rollback below
        // discards those already made.
        for (const char* request :
             {"CleanHourFetchRequest", "CleanObsFetchRequest", "CleanRangeFetchRequest"})
            ok = ok && writer.deleteObjects(request, yesterday).ok();
        if (!ok || !writer.save()) writer.rollback();
    } catch (const std::exception& e) {
        qWarning("WeatherService: clean-up failed: %s", e.what());
    }
    parentSaving_.store(false);
}

void WeatherService::prepareForBackground() {
    weatherDownloadQueue_->cancelAllOperations();
    {
        std::lock_guard lock(pendingDownloadsMutex_);
        pendingDownloads_.clear();
    }
    std::lock_guard lock(pendingObsDownloadsMutex_);
    pendingObsDownloads_.clear();
}

// ---- pending lists

int WeatherService::pendingDownloadsCount() const {
    std::lock_guard lock(pendingDownloadsMutex_);
    return int(pendingDownloads_.size());
}

std::vector<int64_t> WeatherService::pendingDownloads() const {
    std::lock_guard lock(pendingDownloadsMutex_);
    return pendingDownloads_;
}

std::vector<int64_t> WeatherService::pendingObsDownloads() const {
    std::lock_guard lock(pendingObsDownloadsMutex_);
    return pendingObsDownloads_;
}

bool WeatherService::isPending(int64_t uid) const {
    std::lock_guard lock(pendingDownloadsMutex_);
    return std::find(pendingDownloads_.begin(), pendingDownloads_.end(), uid) !=
           pendingDownloads_.end();
}

bool WeatherService::isObsPending(int64_t uid) const {
    std::lock_guard lock(pendingObsDownloadsMutex_);
    return std::find(pendingObsDownloads_.begin(), pendingObsDownloads_.end(), uid) !=
           pendingObsDownloads_.end();
}

// Search and insertion share one lock, so of two threads asking for the same location only one
// gets true and may start the download.
bool WeatherService::addPending(int64_t uid) {
    std::lock_guard lock(pendingDownloadsMutex_);
    if (std::find(pendingDownloads_.begin(), pendingDownloads_.end(), uid) !=
        pendingDownloads_.end())
        return false;
    pendingDownloads_.push_back(uid);
    return true;
}

void WeatherService::removeObjectFromPending(int64_t uid) {
    std::lock_guard lock(pendingDownloadsMutex_);
    removeFrom(pendingDownloads_, uid);
}

void WeatherService::removeObsPending(int64_t uid) {
    std::lock_guard lock(pendingObsDownloadsMutex_);
    removeFrom(pendingObsDownloads_, uid);
}

std::optional<QDateTime> WeatherService::latestDownloadDate(int64_t uid) const {
    std::lock_guard lock(latestDownloadMutex_);
    const auto it = latestDownloadDict_.find(uid);
    if (it == latestDownloadDict_.end()) return std::nullopt;
    return it->second;
}

void WeatherService::noteDownloadAttempt(int64_t uid) {
    // Read before locking, so a supplied clock never runs under the mutex.
    const QDateTime attempt = now();
    std::lock_guard lock(latestDownloadMutex_);
    latestDownloadDict_[uid] = attempt;
}

bool WeatherService::recentDownloadAttempt(int64_t uid) const {
    const auto attempt = latestDownloadDate(uid);
    // The comparison is strict: after an attempt at 12:00:00, 12:00:59 still counts as recent and
    // 12:01:00 doesn't. A location never tried gives false.
    return attempt && *attempt > now().addSecs(-kDownloadSpacingSeconds);
}

}  // namespace services
