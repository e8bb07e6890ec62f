/*
 * Turns a push token between bytes and hexadecimal text and lays its record out as form fields;
 * the setting's text is checked in full before it is decoded.
 */
#include "services/HVNotificationToken.h"

#include <QtGlobal>
#include <cctype>
#include <cstdio>

namespace services {

platform::QueryItems HVNotificationToken::formItems() const {
    return {{"appIdent", appIdent.toStdString()},
            {"type", type.toStdString()},
            {"lang", lang.toStdString()},
            {"deviceToken", deviceToken.toStdString()},
            {"region", region.toStdString()}};
}

QString HVNotificationToken::hexStringForDeviceToken(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

std::optional<QByteArray> HVNotificationToken::deviceTokenFromSetting() {
    const QByteArray text = qgetenv(kDeviceTokenEnvironment).trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool hex = text.size() % 2 == 0;
    for (const char c : text) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
    if (!hex) {
        std::fprintf(stderr, "nubiglobe: %s is not an even number of hexadecimal digits\n",
                     kDeviceTokenEnvironment);
        return std::nullopt;
    }
    // fromHex() skips characters that are not hexadecimal digits, so the check above has to come
    // first: "0aff" gives the bytes 0x0A 0xFF, while "abc", with three digits, gives nothing.
    return QByteArray::fromHex(text);
}

}  // namespace services
