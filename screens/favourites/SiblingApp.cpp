#include "screens/favourites/SiblingApp.h"

#include <QJsonDocument>
#include <QProcess>

#include "platform/Base64.h"

namespace screens {
namespace {

constexpr int kHandlerQueryMs = 2000;

}  // namespace

QUrl siblingURLForLocation(const model::LocationResult* location) {
    QVariantMap dict;
    if (location) {
        try {
            dict = location->asDict();
        } catch (const model::HVInvalidLocationException&) {
            dict.clear();
        }
    }
    if (dict.isEmpty()) return QUrl(QStringLiteral("ombrelo:"));
    const QByteArray json = QJsonDocument::fromVariant(dict).toJson(QJsonDocument::Compact);
    const std::string base64 = platform::Base64::encode(json.constData(), size_t(json.size()));
    const QByteArray escaped =
        QByteArray::fromStdString(base64).toPercentEncoding(QByteArrayLiteral("+/="));
    return QUrl::fromEncoded(QByteArrayLiteral("ombrelo://?location=") + escaped, QUrl::StrictMode);
}

QUrl siblingStorePageURL(bool tablet) {
    QString base = qEnvironmentVariable(kSiblingStoreEnvironment);
    if (base.isEmpty()) base = QString::fromLatin1(kDefaultSiblingStore);
    while (base.endsWith(u'/')) base.chop(1);
    return QUrl(base +
                (tablet ? QStringLiteral("/ombrelo-tablet") : QStringLiteral("/ombrelo-phone")));
}

bool desktopCanOpenURL(const QUrl& url) {
    if (url.scheme().isEmpty()) return false;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/") + url.scheme()});
    if (!query.waitForFinished(kHandlerQueryMs)) {
        query.kill();
        query.waitForFinished(kHandlerQueryMs);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace screens
