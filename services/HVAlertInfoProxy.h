#pragma once
// The alert definitions of one language and locale: downloaded from "AlertInfoFeed.php", kept
// in Documents/"AlertDescriptors_<language>X<locale>.plist" (a keyed archive of the list) for
// up to seven days, and served to alert records as their source of texts.
//
// A lookup that finds no definition for an alert's type and level starts a download (one at a
// time, only with an endpoint delegate), unless a download of this proxy has already
// succeeded: then the definition does not exist and asking again would not find it.
// Lookups may come from any thread; downloads run on the global queue.
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "model/HVServiceDelegate.h"
#include "services/HVAlertDescriptor.h"
#include "services/HVAlertInfoParser.h"

namespace services {

class HVAlertInfoProxy : public model::AlertServiceClient,
                         public HVAlertDescriptorDelegate,
                         public std::enable_shared_from_this<HVAlertInfoProxy> {
public:
    static constexpr double kArchiveMaxAgeSeconds = 604800;
    static constexpr double kDownloadTimeoutSeconds = 20;

    // Reads the archive (removing one older than seven days) and, when that gives nothing and
    // there is a delegate, starts a download.
    static std::shared_ptr<HVAlertInfoProxy> create(
        QString language, QString locale, std::weak_ptr<model::HVServiceDelegate> delegate = {});
    HVAlertInfoProxy(const HVAlertInfoProxy&) = delete;
    HVAlertInfoProxy& operator=(const HVAlertInfoProxy&) = delete;

    const QString& language() const { return language_; }
    const QString& localeIdentifier() const { return localeIdentifier_; }
    std::weak_ptr<model::HVServiceDelegate> serviceDelegate() const;
    void setServiceDelegate(std::weak_ptr<model::HVServiceDelegate> delegate);

    // The definitions in use; while there are none, starts a download and answers nothing.
    std::optional<HVWarnInfoList> currentDescriptors();
    // Starts a download on the global queue unless one runs or there is no delegate. The
    // answer replaces the definitions and the archive only when it is a whole feed.
    void downloadDescriptorsForLanguage(const QString& language, const QString& locale);
    bool downloadInProgress() const { return downloadInProgress_.load(); }

    // HVAlertDescriptorDelegate: the texts of the last definition for the alert's type and
    // level; nothing on a miss, which may start a download (see above).
    std::optional<QVariantMap> configForDescriptor(const HVAlertDescriptor& alert) override;

    // Documents/"AlertDescriptors_<language>X<locale>.plist"; empty when the two do not make
    // a plain file name.
    static std::string archivePath(const QString& language, const QString& locale);

private:
    HVAlertInfoProxy(QString language, QString locale,
                     std::weak_ptr<model::HVServiceDelegate> delegate);
    void setUp();
    void download(const QString& language, const QString& locale);

    const QString language_, localeIdentifier_;
    std::atomic<bool> downloadInProgress_{false};
    std::atomic<bool> downloadSucceeded_{false};

    mutable std::mutex mutex_;  // guards what follows
    std::shared_ptr<const HVWarnInfoList> currentDescriptors_;
    std::weak_ptr<model::HVServiceDelegate> serviceDelegate_;
};

}  // namespace services
