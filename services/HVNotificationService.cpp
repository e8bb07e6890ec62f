/*
 * Registers a notification token with a server and reports the reply to a delegate. The form is
 * posted from the global queue, the parsed reply goes through handleResult, and the delegate is
 * called on the main queue with either the result or a text for the user. That text comes from the
 * reply, the error or the localized table, in this order.
 */
#include "services/HVNotificationService.h"

#include <QLocale>

#include "model/OmbreloBase.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "services/ServiceRequest.h"

namespace services {

namespace {

// Failures whose own description would not help the user: an unknown file-read error and
// "not connected to the internet"; the generic text says it better.
constexpr long kFileReadUnknownError = 256;
constexpr long kURLErrorNotConnectedToInternet = -1009;

}  // namespace

// An unset variable and an empty one both read as empty, so either selects the default server.
HVNotificationService::ServerConfig HVNotificationService::ServerConfig::fromSettings() {
    ServerConfig config;
    config.notificationServer = qEnvironmentVariable(kNotificationServiceEnvironment).toStdString();
    if (config.notificationServer.empty()) config.notificationServer = kDefaultNotificationServer;
    return config;
}

// Registration calls shared_from_this(), so the service must be owned by a shared_ptr from the
// start.
std::shared_ptr<HVNotificationService> HVNotificationService::create() {
    return std::shared_ptr<HVNotificationService>(new HVNotificationService());
}

void HVNotificationService::setDelegate(std::weak_ptr<HVNotificationServiceDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

std::weak_ptr<HVNotificationServiceDelegate> HVNotificationService::delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_;
}

// The three parts are joined without adding separators, so any slash between them must be in the
// parts.
std::string HVNotificationService::registrationURL() const {
    return serverConfig_.notificationServer + serverConfig_.notificationPath + kNotificationScript;
}

void HVNotificationService::registerNotificationToken(const HVNotificationToken& token) {
    // The form is escaped: a language or region holding "&" or "=" cannot change its fields.
    platform::dispatchGlobal(
        [self = shared_from_this(), url = registrationURL(), form = token.formItems()] {
            const platform::HttpResult result =
                servicePostForm(ServiceFeed::NotificationReply, url, form, kRequestTimeoutSeconds);
            if (!result.ok()) return;
            const NotificationServiceReply reply =
                NotificationServiceResponseParser().parserWithData(result.response.body);
            // The delegate is fetched only now, so one set while the request ran receives the
            // reply.
            handleResult(reply, std::nullopt, self->delegate(), self);
        });
}

// The context is the service passed to the delegate; holding it shared keeps it valid until the
// main queue runs the block.
void HVNotificationService::handleResult(const NotificationServiceReply& result,
                                         const std::optional<platform::Error>& error,
                                         std::weak_ptr<HVNotificationServiceDelegate> delegate,
                                         std::shared_ptr<HVNotificationService> context) {
    platform::dispatchMain([result, error, delegate = std::move(delegate),
                            context = std::move(context)] {
        // The delegate is locked only on the main queue. If it is gone by then, the result is
        // dropped silently.
        const auto owner = delegate.lock();
        if (!owner || !context) return;
        if (result.succeeded())
            owner->notificationServiceWasSuccessfulWithResult(*context, result);
        else
            owner->notificationServiceFailedWithMessage(*context, failureMessage(result, error));
    });
}

QString HVNotificationService::failureMessage(const NotificationServiceReply& result,
                                              const std::optional<platform::Error>& error) {
    // The server's own message wins even when an error is given as well; without message or error
    // the generic text is used.
    if (result.message) return *result.message;
    if (error && error->code != kFileReadUnknownError &&
        error->code != kURLErrorNotConnectedToInternet)
        return QString::fromStdString(error->description);
    return dataDownloadFailedText();
}

QString HVNotificationService::dataDownloadFailedText() {
    const QString key = QString::fromLatin1(kDataDownloadFailedKey);
    const auto bundle = model::OmbreloBase::bundleDirectory();
    // Without a bundle there is no table to read, so the key itself becomes the visible text.
    if (!bundle) return key;
    // Matches the bundle's localizations against the default locale and falls back to English when
    // none is preferred.
    const QString language = platform::Localization::preferredLocalization(
                                 platform::Localization::bundleLocalizations(*bundle), QLocale())
                                 .value_or(QStringLiteral("en"));
    return platform::Localization::loadTable(*bundle, QStringLiteral("Localizable"), language)
        .localizedString(key);
}

}  // namespace services
