/*
 * Fetches the alerts of a location and tests alert lists against times. A request first looks for
 * unexpired feed bytes in a cache by location id; without them one form downloads on a queue and
 * reports to an observer, the other fetches in the calling thread. Bytes are parsed anew for each
 * answer, and the records are tied to the definitions proxy for their texts, so setupProxy has to
 * run before they are read. Delegate and proxy share one mutex; the cache and the set of queued
 * downloads have one each.
 */
#include "services/HVAlertService.h"

#include "model/ImageCache.h"
#include "platform/Dispatch.h"
#include "platform/NamedException.h"
#include "platform/OperationQueue.h"
#include "platform/PropertyList.h"
#include "services/HVAlertParser.h"
#include "services/ServiceRequest.h"

namespace services {

namespace {

// An alert lacking either date is left out of the time tests below, as its span is unknown.
bool hasDates(const HVAlertDescriptor& alert) {
    return alert.startDTG().isValid() && alert.endDTG().isValid();
}

// The filter configuration behind the URL: a property-list array, or nothing.
std::optional<QVariantList> readConfig(const QUrl& url) {
    // Starts out as an error, so a URL of any other scheme ends as no configuration.
    platform::Result<QVariant> list = platform::Error{};
    if (url.isLocalFile()) {
        list = platform::PropertyList::readFile(url.toLocalFile().toStdString());
    } else if (url.scheme() == "http" || url.scheme() == "https") {
        const auto result = serviceGet(ServiceFeed::AlertFilter, url.toString().toStdString(),
                                       HVAlertService::kRequestTimeoutSeconds);
        if (!result.ok() || result.response.status / 100 != 2) return std::nullopt;
        list = platform::PropertyList::fromData(QByteArray::fromStdString(result.response.body));
    }
    // No configuration and an empty one differ: filterAlertList lets all alerts through for the
    // first and none for the second.
    if (!list || list->metaType() != QMetaType::fromType<QVariantList>()) return std::nullopt;
    return list->toList();
}

}  // namespace

std::shared_ptr<HVAlertService> HVAlertService::sharedManager() {
    static const std::shared_ptr<HVAlertService> instance = create();
    return instance;
}

std::shared_ptr<HVAlertService> HVAlertService::create(Clock now) {
    // Observers need weak_from_this, which is empty until a shared pointer owns the object, hence
    // the second step after construction.
    std::shared_ptr<HVAlertService> service(new HVAlertService(std::move(now)));
    service->observeApplication();
    return service;
}

HVAlertService::HVAlertService(Clock now)
    : now_(std::move(now)),
      alertQueue_(std::make_unique<platform::OperationQueue>(kMaxConcurrentDownloads)) {}

HVAlertService::~HVAlertService() {
    backgroundObserver_.reset();
    memoryObserver_.reset();
}

void HVAlertService::observeApplication() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // A weak reference keeps the registrations from holding the service alive; a notification that
    // comes after its end finds nothing to lock.
    const std::weak_ptr<HVAlertService> weak = weak_from_this();
    const auto clear = [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->clearCache();
    };
    backgroundObserver_ =
        center.addObserver(model::kApplicationDidEnterBackgroundNotification, nullptr, clear);
    memoryObserver_ =
        center.addObserver(kApplicationDidReceiveMemoryWarningNotification, nullptr, clear);
}

std::weak_ptr<HVAlertServiceDelegate> HVAlertService::serviceDelegate() const {
    std::lock_guard lock(mutex_);
    return serviceDelegate_;
}

void HVAlertService::setServiceDelegate(std::weak_ptr<HVAlertServiceDelegate> delegate) {
    std::lock_guard lock(mutex_);
    serviceDelegate_ = std::move(delegate);
}

// Queued downloads are not stopped, so one that ends later puts its bytes back into the cache.
void HVAlertService::clearCache() {
    std::lock_guard lock(cacheMutex_);
    cache_.clear();
}

void HVAlertService::setupProxy() {
    {
        std::lock_guard lock(mutex_);
        if (infoProxy_) return;
    }
    // The lock is not held while the delegate is asked and the proxy created, since
    // serviceDelegate takes the same mutex and the delegate may call back. Two threads can
    // therefore both get here; the check at the end keeps the first proxy stored and drops the
    // other.
    const auto delegate = serviceDelegate().lock();
    QString language = QStringLiteral("en");
    QString locale = QStringLiteral("en_US");
    if (delegate) {
        if (const auto answer = delegate->languageForService(*this))
            language = QString::fromStdString(*answer);
        if (const auto answer = delegate->localeForService(*this)) locale = answer->name();
    }
    auto proxy = HVAlertInfoProxy::create(language, locale,
                                          std::weak_ptr<model::HVServiceDelegate>(delegate));
    std::lock_guard lock(mutex_);
    if (!infoProxy_) infoProxy_ = std::move(proxy);
}

std::shared_ptr<HVAlertInfoProxy> HVAlertService::infoProxy() const {
    std::lock_guard lock(mutex_);
    return infoProxy_;
}

std::optional<std::string> HVAlertService::feedURL(int32_t uid) {
    const auto delegate = serviceDelegate().lock();
    if (!delegate) return std::nullopt;
    const std::string server = delegate->serverForService(*this);
    if (server.empty()) return std::nullopt;
    return server + delegate->pathForService(*this) + "/AlertFeed.php?lid=" + std::to_string(uid);
}

std::optional<std::string> HVAlertService::freshBytes(int32_t uid) {
    std::lock_guard lock(cacheMutex_);
    const auto it = cache_.find(uid);
    // The expiry must lie strictly ahead: bytes stored at 12:00:00 for 600 s are served at
    // 12:09:59 but not at 12:10:00. A stale entry stays until store overwrites it or the cache is
    // cleared.
    if (it == cache_.end() || !(it->second.expires > now())) return std::nullopt;
    return it->second.data;
}

// Knows only the downloads put on the queue; a fetch made in the calling thread is not entered in
// the set.
bool HVAlertService::isDownloading(int32_t uid) {
    std::lock_guard lock(downloadsMutex_);
    return locationDownloadsInProcess_.count(uid) != 0;
}

void HVAlertService::store(int32_t uid, const std::string& bytes) {
    const QDateTime expires = now().addMSecs(qint64(kCacheSeconds * 1000));
    std::lock_guard lock(cacheMutex_);
    cache_[uid] = HVAlertObjectCache{expires, bytes};
}

// The error is written only when the request itself fails. A missing endpoint, a status outside
// 2xx or an empty body gives nothing and leaves it untouched, so callers must test the result and
// not the error.
std::optional<std::string> HVAlertService::fetch(int32_t uid, platform::Error* error) {
    const auto url = feedURL(uid);
    if (!url) return std::nullopt;
    auto result = serviceGet(ServiceFeed::AlertFeed, *url, kRequestTimeoutSeconds);
    if (!result.ok()) {
        if (error) *error = *result.error;
        return std::nullopt;
    }
    // An error page is no feed: caching it would hide the location's alerts for 600 s.
    if (result.response.status / 100 != 2 || result.response.body.empty()) return std::nullopt;
    return std::move(result.response.body);
}

HVAlertList HVAlertService::read(const std::string& bytes) {
    // New records are made on each call, so two answers from the same cached bytes share none,
    // which suits records meant for one thread at a time.
    HVAlertParser parser;
    HVAlertList alerts = parser.parseWithData(bytes).alertList.value_or(HVAlertList());
    // The records get their texts from the definitions.
    if (const auto proxy = infoProxy())
        for (const auto& alert : alerts)
            alert->setDelegate(std::weak_ptr<HVAlertDescriptorDelegate>(proxy));
    return alerts;
}

HVAlertList HVAlertService::answer(const std::string& bytes) {
    HVAlertList alerts = read(bytes);
    const auto delegate = serviceDelegate().lock();
    if (!delegate) return alerts;
    // The configuration is read again for each answer; behind an http URL that is a request which
    // blocks the caller.
    const auto url = delegate->configURLForService(*this);
    if (!url) return alerts;
    return filterAlertList(alerts, readConfig(*url));
}

// Returns at once: cached alerts if the bytes are fresh, otherwise an empty list while a download
// runs. The observer is kept only by the call that starts the download, and it hears nothing if
// that download fails.
HVAlertList HVAlertService::getAlertsForLocation(
    std::shared_ptr<const model::LocationResult> location, platform::Error* /*error*/,
    std::weak_ptr<HVAlertServiceObserver> observer) {
    if (!location || !location->uid()) return {};
    const int32_t uid = *location->uid();
    setupProxy();
    const auto bytes = freshBytes(uid);
    if (bytes) return answer(*bytes);
    {
        std::lock_guard lock(downloadsMutex_);
        // Checking and marking happen in one step under the lock, so two callers cannot both queue
        // a download for the same id.
        if (!locationDownloadsInProcess_.insert(uid).second) return {};
    }
    // The task keeps the service alive until it ends. The bytes are stored before the mark is
    // erased, so once the mark of a successful download is gone they are already in the cache. The
    // mark goes after a failed fetch too, which lets a later call try again.
    alertQueue_->addOperationWithBlock([self = shared_from_this(), uid, location, observer] {
        if (auto downloaded = self->fetch(uid, nullptr)) {
            self->store(uid, *downloaded);
            HVAlertsUpdate update{self->read(*downloaded), location};
            // The observer is called on the main queue and held weakly, so one that has gone by
            // then is skipped.
            platform::dispatchMain([observer, update = std::move(update)] {
                if (auto receiver = observer.lock()) receiver->alertsUpdated(update);
            });
        }
        std::lock_guard lock(self->downloadsMutex_);
        self->locationDownloadsInProcess_.erase(uid);
    });
    return {};
}

// Waits for the fetch in the calling thread. Nothing means the feed could not be had now; an empty
// list means there was no location id or no alert to report.
std::optional<HVAlertList> HVAlertService::getAlertsForLocation(
    std::shared_ptr<const model::LocationResult> location, platform::Error* error) {
    if (!location || !location->uid()) return HVAlertList();
    const int32_t uid = *location->uid();
    setupProxy();
    std::optional<std::string> bytes = freshBytes(uid);
    // A download of the location under way will fill the cache; this answer goes without.
    if (!bytes && !isDownloading(uid)) {
        bytes = fetch(uid, error);
        if (bytes) store(uid, *bytes);
    }
    if (!bytes) return std::nullopt;
    return answer(*bytes);
}

HVAlertList HVAlertService::filterAlertList(const HVAlertList& alerts,
                                            const std::optional<QVariantList>& config) {
    if (!config) return alerts;
    HVAlertList kept;
    for (const auto& alert : alerts) {
        // With a configuration in force, an alert without type or severity can match no entry and
        // is dropped.
        if (!alert || !alert->type() || !alert->severity()) continue;
        for (const QVariant& item : *config) {
            // An item that is no map becomes an empty one, whose absent numbers equal nothing. An
            // alert of type 3 and severity 2 passes with an entry 3, 2 and active 1, but not with
            // active 0.
            const QVariantMap entry = item.toMap();
            // Numbers compare as numbers, whatever their property-list type.
            if (numberValue(entry.value(HVAlertDescriptor::kTypeKey)) == *alert->type() &&
                numberValue(entry.value(HVAlertDescriptor::kSeverityKey)) == *alert->severity() &&
                numberValue(entry.value(kAlertConfigActiveKey)) == 1) {
                kept.push_back(alert);
                // Stops at the first matching entry, so repeated entries do not add the alert
                // twice.
                break;
            }
        }
    }
    return kept;
}

HVAlertList HVAlertService::alertsForRange(const model::HVTimeRange& range,
                                           const HVAlertList& alerts) {
    // Both comparisons are strict, so touching is no overlap: for a range from 10:00 to 12:00 an
    // alert ending at 10:00 or starting at 12:00 is left out, one ending at 10:01 is found.
    HVAlertList found;
    for (const auto& alert : alerts)
        if (alert && hasDates(*alert) && alert->endDTG() > range.startDtg() &&
            alert->startDTG() < range.endDtg())
            found.push_back(alert);
    return found;
}

HVAlertList HVAlertService::alertsForTime(const QDateTime& date, const HVAlertList& alerts) {
    // Here both ends count: an alert from 10:00 to 12:00 is found at 10:00 and at 12:00.
    HVAlertList found;
    for (const auto& alert : alerts)
        if (alert && hasDates(*alert) && alert->startDTG() <= date && alert->endDTG() >= date)
            found.push_back(alert);
    return found;
}

bool HVAlertService::checkForAlertInTime(const QDateTime& date, const HVAlertList& alerts) {
    for (const auto& alert : alerts) {
        // A null entry throws only if it is reached, as the first alert that holds the time ends
        // the search. The list functions above skip null entries instead.
        if (!alert)
            throw platform::NamedException(kInvalidObjectException, kAlertsMustBeDescriptors);
        if (hasDates(*alert) && alert->startDTG() <= date && alert->endDTG() >= date) return true;
    }
    return false;
}

bool HVAlertService::checkForAlertInTimeRange(const model::HVTimeRange& range,
                                              const HVAlertList& alerts) {
    const QDateTime& m = range.startDtg();
    const QDateTime& o = range.endDtg();
    // The order of checks decides the outcome: a missing start throws, then any null alert throws,
    // even one behind a match, and only then does a missing end answer false.
    if (!m.isValid())
        throw platform::NamedException(kInvalidObjectException, kTimeRangeMustHoldDates);
    for (const auto& alert : alerts)
        if (!alert)
            throw platform::NamedException(kInvalidObjectException, kAlertsMustBeDescriptors);
    if (!o.isValid()) return false;
    for (const auto& alert : alerts) {
        if (!hasDates(*alert)) continue;
        const QDateTime& s = alert->startDTG();
        const QDateTime& e = alert->endDTG();
        // The range counts with its start but without its end. For 10:00 to 12:00 an alert
        // starting at 12:00 does not match, while one from 08:00 to 10:00 does through endsInside,
        // unlike in alertsForRange. An alert from 09:00 to 12:00 fails the first two tests and is
        // caught by heldByAlert.
        const bool startsInside = m <= s && o > s;
        const bool endsInside = m <= e && o > e;
        // A range inside the alert may end where the alert ends.
        const bool heldByAlert = m >= s && o <= e;
        if (startsInside || endsInside || heldByAlert) return true;
    }
    return false;
}

// True when b lies within a, shared ends included: 10:00 to 14:00 holds 10:00 to 12:00 but not
// 09:00 to 12:00. Swapping the arguments changes the question.
bool HVAlertService::range(const HVAlertDescriptor& a, const HVAlertDescriptor& b) {
    return hasDates(a) && hasDates(b) && b.startDTG() >= a.startDTG() && b.endDTG() <= a.endDTG();
}

}  // namespace services
