#pragma once
// Downloads add-on content for a delegate: the featured-content configuration (a binary
// property list from "getFeaturedContent.php") and RSS news feeds, read into RSSItem records.
// Both are kept in one in-memory cache shared by all services (two entries, by address) until
// the server's "Expires" time, or 1800 s without one. The news items the user has read are
// listed in a property-list file that the delegate names.
//
// Downloads run on the global queue; every report reaches the delegate on the main queue,
// except the answers from the cache, which come on the caller's thread. Create it with
// create(): a download keeps the service alive.
#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "model/HVServiceDelegate.h"
#include "services/RSSItem.h"
#include "services/ServiceRequest.h"

namespace services {

class AddOnService;

// Keys of the featured configuration as far as this service reads it.
inline constexpr char kFeaturedSectionsKey[] = "Sections";
inline constexpr char kFeaturedFeedsKey[] = "Feeds";
inline constexpr char kFeaturedTypeKey[] = "type";
inline constexpr char kFeaturedTypeFeed[] = "feed";
inline constexpr char kFeaturedLinkKey[] = "link";
// Keys of a read-list entry.
inline constexpr char kReadListGuidKey[] = "guid";
inline constexpr char kReadListInsertDTGKey[] = "insertDTG";

// What a download gives: the featured property list, or the items of a feed.
using AddOnContent = std::variant<QVariant, RSSItemList>;

class AddOnServiceDelegate : public virtual model::HVServiceDelegate {
public:
    virtual void service(AddOnService& service, const AddOnContent& content) {}
    // The file of the read list; nothing: no read list.
    virtual std::optional<QUrl> storageURLForGUIDs() { return std::nullopt; }
};

class AddOnService : public model::ServiceClient,
                     public std::enable_shared_from_this<AddOnService> {
public:
    static constexpr double kTimeoutSeconds = 60;
    static constexpr double kDefaultExpirySeconds = 1800;
    static constexpr int kCacheEntries = 2;
    using Clock = std::function<QDateTime()>;

    // `now` null: the system clock.
    static std::shared_ptr<AddOnService> create(Clock now = {});
    AddOnService(const AddOnService&) = delete;
    AddOnService& operator=(const AddOnService&) = delete;

    std::weak_ptr<AddOnServiceDelegate> serviceDelegate() const;
    void setServiceDelegate(std::weak_ptr<AddOnServiceDelegate> delegate);

    // Asks for the featured content in the current locale (the argument is not used).
    void startDownloadFeaturedContentForLocale(const QString& locale);
    void startDownloadRSSContentForURL(const QUrl& url);
    // The last featured-content address asked for.
    std::string ustring() const;

    // The feed dictionaries (type "feed") of a configuration, in section and feed order.
    static QVariantList searchForFeedItems(const QVariantMap& config);

    // The read list, read afresh each time; without a file from the delegate every one
    // answers false, an empty list or 0.
    bool markWasReadGUID(const QString& guid);
    bool checkWasReadGUID(const QString& guid);
    QStringList wasReadGUIDs();
    // Removes the entries marked before the date; false when the list is missing or empty or
    // cannot be written.
    bool clearWasReadListBeforeDate(const QDateTime& date);
    // The cached items of the feed whose guid is not in the read list.
    int unreadItemsForLink(const QUrl& url);

    // Empties the shared cache (tests).
    static void clearSharedCache();

private:
    explicit AddOnService(Clock now);
    QDateTime now() const { return now_ ? now_() : QDateTime::currentDateTimeUtc(); }
    // Answers from the shared cache when it holds an unexpired entry for the address.
    bool answerFromCache(const std::string& address);
    // The expiry an answer's "Expires" header gives (nothing when it does not parse).
    std::optional<QDateTime> expiryOf(const std::string& header) const;
    void downloadFeatured(const std::string& address);
    void downloadRSS(const std::string& address);
    void reportContent(AddOnContent content);
    std::optional<QVariantList> readList();
    bool writeList(const QVariantList& list);

    Clock now_;
    mutable std::mutex mutex_;  // guards what follows
    std::weak_ptr<AddOnServiceDelegate> serviceDelegate_;
    std::string ustring_;
};

}  // namespace services
