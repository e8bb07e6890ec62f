/*
 * Fetches featured content and RSS feeds for a delegate and keeps a list of items already read. A
 * request is first looked up by address in a cache shared by all services; a miss goes to a
 * background queue, where the answer is parsed, stored in the cache and handed back on the main
 * queue. The read list lives in a file whose location the delegate names. Three kinds of lock keep
 * these apart: one per service for its own fields, one for the cache and one for the read list.
 */
#include "services/AddOnService.h"

#include <QLocale>
#include <algorithm>
#include <deque>

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "services/RFC2822.h"
#include "services/RSSParser.h"
#include "services/ServiceRequest.h"

namespace services {

namespace {

// The cache all services share: the most recently used entries, by address.
struct SharedCache {
    struct Entry {
        std::string address;
        // An entry without an expiry is never fresh, so the next request downloads again, but
        // any() still finds it.
        std::optional<QDateTime> expires;  // nothing: the header did not parse
        AddOnContent data;
    };
    std::mutex mutex;  // guards entries
    std::deque<Entry> entries;

    static SharedCache& instance() {
        static SharedCache cache;
        return cache;
    }

    // The unexpired content of the address.
    std::optional<AddOnContent> fresh(const std::string& address, const QDateTime& now) {
        std::lock_guard lock(mutex);
        for (const Entry& entry : entries)
            if (entry.address == address && entry.expires && *entry.expires > now)
                return entry.data;
        return std::nullopt;
    }

    // Ignores the expiry: unreadItemsForLink() counts from the last stored feed, even an outdated
    // one.
    std::optional<AddOnContent> any(const std::string& address) {
        std::lock_guard lock(mutex);
        for (const Entry& entry : entries)
            if (entry.address == address) return entry.data;
        return std::nullopt;
    }

    void put(Entry entry) {
        std::lock_guard lock(mutex);
        // The old entry for the address goes first, so an address occurs at most once. New entries
        // enter at the front and the surplus leaves at the back, the longest stored first.
        std::erase_if(entries, [&](const Entry& e) { return e.address == entry.address; });
        entries.push_front(std::move(entry));
        while (entries.size() > size_t(AddOnService::kCacheEntries)) entries.pop_back();
    }
};

// Every read-list operation of every service reads, changes and writes the file whole.
std::mutex& readListMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// Services have to be owned by a shared_ptr, because running downloads keep them alive through
// shared_from_this().
std::shared_ptr<AddOnService> AddOnService::create(Clock now) {
    return std::shared_ptr<AddOnService>(new AddOnService(std::move(now)));
}

AddOnService::AddOnService(Clock now) : now_(std::move(now)) {}

// Hands out a copy, so the lock is free again before a caller reaches the delegate, which may call
// back into the service.
std::weak_ptr<AddOnServiceDelegate> AddOnService::serviceDelegate() const {
    std::lock_guard lock(mutex_);
    return serviceDelegate_;
}

void AddOnService::setServiceDelegate(std::weak_ptr<AddOnServiceDelegate> delegate) {
    std::lock_guard lock(mutex_);
    serviceDelegate_ = std::move(delegate);
}

std::string AddOnService::ustring() const {
    std::lock_guard lock(mutex_);
    return ustring_;
}

void AddOnService::clearSharedCache() {
    auto& cache = SharedCache::instance();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
}

// Answers on the caller's own thread, before the start method returns and without a
// downloadStartedForService() call. True means that no download is needed, even if there was no
// delegate to tell.
bool AddOnService::answerFromCache(const std::string& address) {
    // The delegate is called after the lock is released: it may well ask for more.
    auto content = SharedCache::instance().fresh(address, now());
    if (!content) return false;
    if (auto delegate = serviceDelegate().lock()) {
        delegate->service(*this, *content);
        delegate->downloadCompleteForService(*this);
    }
    return true;
}

// Three outcomes: no header gives the default lifetime from now, a readable one gives its own
// date, and an unreadable one gives nothing, which makes the entry stale from the start.
std::optional<QDateTime> AddOnService::expiryOf(const std::string& header) const {
    if (header.empty()) return now().addSecs(qint64(kDefaultExpirySeconds));
    const QDateTime expires = dateFromRFC2822(header);
    if (!expires.isValid()) return std::nullopt;
    return expires;
}

void AddOnService::startDownloadFeaturedContentForLocale(const QString& /*locale*/) {
    const auto delegate = serviceDelegate().lock();
    if (!delegate) return;
    const std::string server = delegate->serverForService(*this);
    // Without a delegate or a server the request ends here silently, with no callback.
    if (server.empty()) return;
    const std::string address =
        server + delegate->pathForService(*this) + "/getFeaturedContent.php?langCode=" +
        platform::percentEscape(QLocale().name().toStdString()) + "&binaryOutput=1";
    {
        // Stored before the cache is asked, so ustring() names the latest address even when
        // nothing is downloaded. The language is part of the address, so each language has its own
        // cache entry.
        std::lock_guard lock(mutex_);
        ustring_ = address;
    }
    if (answerFromCache(address)) return;
    delegate->downloadStartedForService(*this);
    platform::dispatchGlobal(
        [self = shared_from_this(), address] { self->downloadFeatured(address); });
}

// Runs on the background queue. Only a body that parses as a property list is cached; any other
// outcome reaches the delegate as a failure on the main queue.
void AddOnService::downloadFeatured(const std::string& address) {
    const auto result =
        serviceGet(ServiceFeed::FeaturedContent, address, AddOnService::kTimeoutSeconds);
    std::optional<platform::Error> error = result.error;
    if (result.ok()) {
        auto list =
            platform::PropertyList::fromData(QByteArray::fromStdString(result.response.body));
        if (list) {
            // The cache gets a copy first, because the next call moves the list away.
            SharedCache::instance().put(
                {address, expiryOf(result.response.header("expires")), *list});
            reportContent(std::move(*list));
            return;
        }
        // The request itself succeeded, so the parser's error is the one to report.
        error = list.error();
    }
    platform::dispatchMain([self = shared_from_this(), error = *error] {
        if (auto delegate = self->serviceDelegate().lock())
            delegate->downloadFailedForService(*self, error);
    });
}

void AddOnService::startDownloadRSSContentForURL(const QUrl& url) {
    // unreadItemsForLink() has to encode the URL in the same way, or it would not find the feed in
    // the cache.
    const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    if (answerFromCache(address)) return;
    // Unlike featured content, a feed is fetched without a delegate too; it then just fills the
    // cache.
    if (auto delegate = serviceDelegate().lock()) delegate->downloadStartedForService(*this);
    platform::dispatchGlobal([self = shared_from_this(), address] { self->downloadRSS(address); });
}

void AddOnService::downloadRSS(const std::string& address) {
    const auto result = serviceGet(ServiceFeed::RSSFeed, address, AddOnService::kTimeoutSeconds);
    if (!result.ok()) {
        // A failed feed is announced by a notification with this service as the sender, not
        // through the delegate's failure call. The captured pointer keeps the sender alive until
        // it is posted.
        platform::dispatchMain([self = shared_from_this()] {
            platform::NotificationCenter::defaultCenter().postNotificationName(
                kNoConnectionNotification, self.get());
        });
        return;
    }
    RSSItemList items = RSSParser().parseData(result.response.body);
    SharedCache::instance().put({address, expiryOf(result.response.header("expires")), items});
    reportContent(std::move(items));
}

void AddOnService::reportContent(AddOnContent content) {
    platform::dispatchMain([self = shared_from_this(), content = std::move(content)] {
        // The delegate is looked up at delivery, so one that was replaced or destroyed during the
        // download is not called.
        if (auto delegate = self->serviceDelegate().lock()) {
            delegate->service(*self, content);
            delegate->downloadCompleteForService(*self);
        }
    });
}

// Collects the entries of the feed type from all sections in their order. Missing keys or values
// of another type read as empty lists and add nothing.
QVariantList AddOnService::searchForFeedItems(const QVariantMap& config) {
    QVariantList feeds;
    for (const QVariant& section : config.value(kFeaturedSectionsKey).toList())
        for (const QVariant& feed : section.toMap().value(kFeaturedFeedsKey).toList())
            if (feed.toMap().value(kFeaturedTypeKey).toString() == kFeaturedTypeFeed)
                feeds.push_back(feed);
    return feeds;
}

// Nothing means there is no local file to use, while an empty list stands for a file that cannot
// be read or holds something else; marking an item then starts a new list. Callers hold
// readListMutex(), so the delegate must not call the read-list methods from storageURLForGUIDs():
// the mutex is not recursive.
std::optional<QVariantList> AddOnService::readList() {
    const auto delegate = serviceDelegate().lock();
    const auto url = delegate ? delegate->storageURLForGUIDs() : std::nullopt;
    if (!url || !url->isLocalFile()) return std::nullopt;
    auto list = platform::PropertyList::readFile(url->toLocalFile().toStdString());
    if (!list || list->metaType() != QMetaType::fromType<QVariantList>()) return QVariantList();
    return list->toList();
}

bool AddOnService::writeList(const QVariantList& list) {
    const auto delegate = serviceDelegate().lock();
    const auto url = delegate ? delegate->storageURLForGUIDs() : std::nullopt;
    if (!url || !url->isLocalFile()) return false;
    return platform::PropertyList::writeFile(url->toLocalFile().toStdString(), list,
                                             platform::PropertyListFormat::Xml)
        .ok();
}

bool AddOnService::checkWasReadGUID(const QString& guid) {
    std::lock_guard lock(readListMutex());
    const auto list = readList();
    if (!list) return false;
    return std::any_of(list->begin(), list->end(), [&](const QVariant& entry) {
        return entry.toMap().value(kReadListGuidKey).toString() == guid;
    });
}

bool AddOnService::markWasReadGUID(const QString& guid) {
    // Held from the read to the write, since two services changing the same file at once would
    // otherwise lose one of the changes.
    std::lock_guard lock(readListMutex());
    auto list = readList();
    if (!list) return false;
    for (const QVariant& entry : *list)
        if (entry.toMap().value(kReadListGuidKey).toString() == guid) return true;
    list->push_back(QVariantMap{{kReadListGuidKey, guid}, {kReadListInsertDTGKey, now()}});
    return writeList(*list);
}

QStringList AddOnService::wasReadGUIDs() {
    std::lock_guard lock(readListMutex());
    QStringList guids;
    if (const auto list = readList())
        for (const QVariant& entry : *list)
            if (entry.metaType() == QMetaType::fromType<QVariantMap>())
                guids.push_back(entry.toMap().value(kReadListGuidKey).toString());
    return guids;
}

// Drops the entries marked strictly before the date; those marked exactly then, or without a valid
// date, stay. An empty list gives false without a write, otherwise the answer tells whether the
// file was written.
bool AddOnService::clearWasReadListBeforeDate(const QDateTime& date) {
    std::lock_guard lock(readListMutex());
    auto list = readList();
    if (!list || list->isEmpty()) return false;
    list->removeIf([&](const QVariant& entry) {
        const QDateTime marked = entry.toMap().value(kReadListInsertDTGKey).toDateTime();
        return marked.isValid() && marked < date;
    });
    return writeList(*list);
}

// Counts the cached feed's items that are not in the read list, without downloading. An address
// that is not cached, or holds other content, gives 0.
int AddOnService::unreadItemsForLink(const QUrl& url) {
    const auto content =
        SharedCache::instance().any(url.toString(QUrl::FullyEncoded).toStdString());
    const auto* items = content ? std::get_if<RSSItemList>(&*content) : nullptr;
    if (!items) return 0;
    // Takes and releases the read-list lock itself, so it must not be called with that lock held.
    const QStringList read = wasReadGUIDs();
    return int(std::count_if(items->begin(), items->end(), [&](const auto& item) {
        // An item without an identifier cannot be marked, so it counts as unread: of five items,
        // two listed as read and one without an identifier, three are unread.
        return !item->guidUrl || !read.contains(*item->guidUrl);
    }));
}

}  // namespace services
