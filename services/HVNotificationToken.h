#pragma once
// The record of one device's push token as the notification service registers it, and the
// token's text form. With no push service on this platform, the token bytes come from a
// setting: $NUBI_PUSH_DEVICE_TOKEN, as hexadecimal text.
#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/Http.h"

namespace services {

inline constexpr char kDeviceTokenEnvironment[] = "NUBI_PUSH_DEVICE_TOKEN";

struct HVNotificationToken {
    QString appIdent;     // the app's bundle identifier
    QString type;         // the push service: "APNS"
    QString lang;         // the page language
    QString deviceToken;  // hexadecimal text of the token bytes
    QString region;       // the current locale's identifier

    // The registration form: the five fields in the service's order.
    platform::QueryItems formItems() const;

    // Each byte as two upper-case hexadecimal digits, in byte order (0x0A 0xFF: "0AFF").
    static QString hexStringForDeviceToken(const QByteArray& bytes);
    // The token bytes of the setting: nothing when it is unset, empty, or not an even number
    // of hexadecimal digits (that is reported on standard error).
    static std::optional<QByteArray> deviceTokenFromSetting();
};

}  // namespace services
