#pragma once
// Registers a device's push token with the maker's notification service: the token record goes
// as a form to "<server><path>setNotificationToken.php" on the global queue, and the reply
// reaches the delegate, when one is set, on the main queue. A connection that fails reports
// nothing; the next start registers again.
//
// A service lives in a shared pointer: a registration in flight keeps it alive until its
// report has run.
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "services/HVNotificationToken.h"
#include "services/NotificationServiceResponseParser.h"

namespace services {

inline constexpr char kNotificationServerKey[] = "NotificationServer";
inline constexpr char kNotificationPathKey[] = "NotificationPath";
inline constexpr char kNotificationScript[] = "setNotificationToken.php";
// The service's host (scheme, host and port) when $NUBI_NOTIFICATION_SERVICE_URL is not set.
inline constexpr char kNotificationServiceEnvironment[] = "NUBI_NOTIFICATION_SERVICE_URL";
inline constexpr char kDefaultNotificationServer[] = "https://push.ombrelo.example";
// The text for a failure without a message of its own, from the base resource bundle.
inline constexpr char kDataDownloadFailedKey[] =
    "Data download failed. Please check your internet connection";

class HVNotificationService;

class HVNotificationServiceDelegate {
public:
    virtual ~HVNotificationServiceDelegate() = default;
    virtual void notificationServiceWasSuccessfulWithResult(
        HVNotificationService& service, const NotificationServiceReply& result) {}
    virtual void notificationServiceFailedWithMessage(HVNotificationService& service,
                                                      const QString& message) {}
};

class HVNotificationService : public std::enable_shared_from_this<HVNotificationService> {
public:
    // Seconds without progress: the platform's default.
    static constexpr double kRequestTimeoutSeconds = 60;

    // The server configuration: the keys "NotificationServer" and "NotificationPath".
    struct ServerConfig {
        std::string notificationServer;
        std::string notificationPath = "/";

        // The setting's server (else the built-in one) with the path "/".
        static ServerConfig fromSettings();
    };

    static std::shared_ptr<HVNotificationService> create();
    HVNotificationService(const HVNotificationService&) = delete;
    HVNotificationService& operator=(const HVNotificationService&) = delete;

    const ServerConfig& serverConfig() const { return serverConfig_; }
    void setServerConfig(ServerConfig config) { serverConfig_ = std::move(config); }
    void setDelegate(std::weak_ptr<HVNotificationServiceDelegate> delegate);
    std::weak_ptr<HVNotificationServiceDelegate> delegate() const;

    // The registration's address: server, path and script, joined as they stand.
    std::string registrationURL() const;

    // Returns at once; the request and the parsing run on the global queue.
    void registerNotificationToken(const HVNotificationToken& token);

    // Reports on the main queue: success for a reply with a true status, otherwise a failure
    // with the reply's message, else the error's description (unless its code is 256 or
    // -1009), else the generic text. Nothing without a delegate.
    static void handleResult(const NotificationServiceReply& result,
                             const std::optional<platform::Error>& error,
                             std::weak_ptr<HVNotificationServiceDelegate> delegate,
                             std::shared_ptr<HVNotificationService> context);
    // The message of a failed registration, as handleResult() chooses it.
    static QString failureMessage(const NotificationServiceReply& result,
                                  const std::optional<platform::Error>& error);
    // The generic text in the base resource bundle's language for the current locale.
    static QString dataDownloadFailedText();

private:
    HVNotificationService() = default;

    ServerConfig serverConfig_;
    mutable std::mutex delegateMutex_;
    std::weak_ptr<HVNotificationServiceDelegate> delegate_;
};

}  // namespace services
