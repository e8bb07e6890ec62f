/*
 * Holds one list of definitions and answers lookups from it. Creation fills the list from the
 * archive or else asks for a download; a lookup without a match can ask for one too. A download
 * parses the feed, swaps in the new list and then writes the archive. A list in use is not edited
 * but replaced whole under the mutex, so a lookup copies the pointer under the lock and searches
 * without it.
 */
#include "services/HVAlertInfoProxy.h"

#include <QDateTime>
#include <filesystem>

#include "platform/Dispatch.h"
#include "platform/FileDates.h"
#include "platform/Http.h"
#include "platform/Paths.h"
#include "services/ServiceRequest.h"

namespace services {

namespace {

// Keys of a definition as alert records take it.
constexpr char kSeverityKey[] = "severity";
constexpr char kTypeKey[] = "type";

}  // namespace

std::string HVAlertInfoProxy::archivePath(const QString& language, const QString& locale) {
    // For example "en" and "en_US" give AlertDescriptors_enXen_US.plist. An empty result tells the
    // callers to do without an archive.
    const std::string name =
        QStringLiteral("AlertDescriptors_%1X%2.plist").arg(language, locale).toStdString();
    // The two come from the endpoint delegate: never let them name a file elsewhere.
    if (!platform::paths::isSafePathComponent(name)) return {};
    return platform::paths::join(platform::paths::documentsDirectory(), name);
}

std::shared_ptr<HVAlertInfoProxy> HVAlertInfoProxy::create(
    QString language, QString locale, std::weak_ptr<model::HVServiceDelegate> delegate) {
    std::shared_ptr<HVAlertInfoProxy> proxy(
        new HVAlertInfoProxy(std::move(language), std::move(locale), std::move(delegate)));
    // setUp may start a download, which calls shared_from_this, so it has to run once the shared
    // pointer exists and not in the constructor.
    proxy->setUp();
    return proxy;
}

HVAlertInfoProxy::HVAlertInfoProxy(QString language, QString locale,
                                   std::weak_ptr<model::HVServiceDelegate> delegate)
    : language_(std::move(language)),
      localeIdentifier_(std::move(locale)),
      serviceDelegate_(std::move(delegate)) {}

void HVAlertInfoProxy::setUp() {
    HVWarnInfoDescriptor::registerArchiveClass();
    const std::string path = archivePath(language_, localeIdentifier_);
    if (!path.empty()) {
        // The archive is always replaced whole, so its last write is when it was made.
        const QDateTime made = platform::fileModificationDate(path);
        // 604800 s is seven days: a file exactly that old is kept, one second more removes it.
        // Without a valid date nothing is removed.
        if (made.isValid() &&
            made.secsTo(QDateTime::currentDateTimeUtc()) > qint64(kArchiveMaxAgeSeconds)) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
        const auto root = platform::KeyedUnarchiver::unarchiveObjectWithFile(
            path, {HVWarnInfoDescriptor::kClassName});
        // Anything but a list is ignored, and items that are no definitions are skipped. An empty
        // list still counts as present, so no download starts here; a later lookup that misses can
        // ask for it.
        if (root && root->metaType() == QMetaType::fromType<QVariantList>()) {
            auto list = std::make_shared<HVWarnInfoList>();
            for (const QVariant& item : root->toList())
                if (auto info = platform::codableCast<HVWarnInfoDescriptor>(item))
                    list->push_back(std::move(info));
            std::lock_guard lock(mutex_);
            currentDescriptors_ = std::move(list);
        }
    }
    bool have = false;
    {
        std::lock_guard lock(mutex_);
        have = currentDescriptors_ != nullptr;
    }
    if (!have && !serviceDelegate().expired())
        downloadDescriptorsForLanguage(language_, localeIdentifier_);
}

std::weak_ptr<model::HVServiceDelegate> HVAlertInfoProxy::serviceDelegate() const {
    std::lock_guard lock(mutex_);
    return serviceDelegate_;
}

void HVAlertInfoProxy::setServiceDelegate(std::weak_ptr<model::HVServiceDelegate> delegate) {
    std::lock_guard lock(mutex_);
    serviceDelegate_ = std::move(delegate);
}

std::optional<HVWarnInfoList> HVAlertInfoProxy::currentDescriptors() {
    {
        std::lock_guard lock(mutex_);
        // The caller gets its own copy of the list, but the records in it are shared.
        if (currentDescriptors_) return *currentDescriptors_;
    }
    downloadDescriptorsForLanguage(language_, localeIdentifier_);
    return std::nullopt;
}

void HVAlertInfoProxy::downloadDescriptorsForLanguage(const QString& language,
                                                      const QString& locale) {
    // Without an endpoint there is nothing to ask.
    if (serviceDelegate().expired()) return;
    bool idle = false;
    // Test and claim are one atomic step: of several callers at once, one turns false into true
    // and goes on, the others return.
    if (!downloadInProgress_.compare_exchange_strong(idle, true)) return;
    // The task owns a reference to the proxy and copies of both strings, since the caller's may be
    // gone when it runs. The flag is cleared after download returns, whichever early exit it took;
    // while it stays set no other download can start.
    platform::dispatchGlobal([self = shared_from_this(), language, locale] {
        self->download(language, locale);
        self->downloadInProgress_.store(false);
    });
}

void HVAlertInfoProxy::download(const QString& language, const QString& locale) {
    const auto delegate = serviceDelegate().lock();
    if (!delegate) return;
    const std::string server = delegate->serverForService(*this);
    if (server.empty()) return;
    const std::string url =
        server + delegate->pathForService(*this) +
        "/AlertInfoFeed.php?language=" + platform::percentEscape(language.toStdString()) +
        "&locale=" + platform::percentEscape(locale.toStdString());
    const auto result = serviceGet(ServiceFeed::AlertDefinitions, url, kDownloadTimeoutSeconds);
    // Integer division leaves the status class: 200 gives 2 and passes, 404 gives 4 and is
    // refused.
    if (!result.ok() || result.response.body.empty() || result.response.status / 100 != 2) return;
    HVAlertInfoParser parser;
    auto parsed = parser.parseAlertInfoData(result.response.body, language, locale);
    // A broken or cut feed must not replace definitions that work, nor a well-formed answer
    // without any (a maintenance page): that would empty them for the rest of the run, as a
    // successful download is not repeated.
    if (parser.error() || parsed.warningList.empty()) return;
    auto list = std::make_shared<const HVWarnInfoList>(std::move(parsed.warningList));
    QVariantList root;
    for (const auto& info : *list) root.push_back(platform::codableVariant(info));
    {
        std::lock_guard lock(mutex_);
        currentDescriptors_ = list;
    }
    // Set only once the new list is in place, as from here on a miss no longer starts a download.
    downloadSucceeded_.store(true);
    const std::string path = archivePath(language, locale);
    // A failed write is ignored, since the list in memory serves either way.
    if (!path.empty()) (void)platform::KeyedArchiver::archiveRootObject(root, path);
}

std::optional<QVariantMap> HVAlertInfoProxy::configForDescriptor(const HVAlertDescriptor& alert) {
    std::shared_ptr<const HVWarnInfoList> list;
    {
        std::lock_guard lock(mutex_);
        list = currentDescriptors_;
    }
    std::shared_ptr<HVWarnInfoDescriptor> match;
    // There is no break, so the last of several matches wins. The presence checks matter because
    // two empty optionals compare equal: without them an alert without a type could match a
    // definition without one.
    if (list)
        for (const auto& info : *list)
            if (info->severity && info->warnId && info->severity == alert.severity() &&
                info->warnId == alert.type())
                match = info;
    if (!match) {
        if (!downloadSucceeded_.load())
            downloadDescriptorsForLanguage(language_, localeIdentifier_);
        return std::nullopt;
    }
    // A field the definition lacks gets no key, rather than an empty value.
    QVariantMap config;
    if (match->severity) config.insert(kSeverityKey, qint64(*match->severity));
    if (match->longDescription) config.insert(kAlertConfigDescriptionKey, *match->longDescription);
    if (match->title) config.insert(kAlertConfigTitleKey, *match->title);
    if (match->extendedTitle) config.insert(kAlertConfigExtendedTitleKey, *match->extendedTitle);
    if (match->warnId) config.insert(kTypeKey, qint64(*match->warnId));
    return config;
}

}  // namespace services
