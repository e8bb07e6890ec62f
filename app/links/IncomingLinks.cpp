/*
 * Converts between outside text and the app's values in both directions. A scene becomes a link by
 * archiving, Base64 and percent escapes, and reading a link undoes these in reverse order after
 * checking prefix and length. Hand-off messages are written and read as JSON under the same two
 * keys, so writer and reader must change together. Failures come back as errors with a distinct
 * code for each cause found here; no state is kept between calls.
 */
#include "app/links/IncomingLinks.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "app/scenes/SceneArchive.h"

namespace app {
namespace {

constexpr char kLinksErrorDomain[] = "NubiglobeLinksErrorDomain";
constexpr char kHandOffLinkKey[] = "link";
constexpr char kHandOffPushKey[] = "push";

platform::Error linkError(long code, std::string description) {
    return {kLinksErrorDomain, code, std::move(description)};
}

// A number of a payload, or 0 when the value is none.
double number(const QVariant& value) {
    bool ok = false;
    const double n = value.toDouble(&ok);
    return ok ? n : 0.0;
}

}  // namespace

platform::Result<PluviScenePtr> sceneFromLink(const QString& absoluteString) {
    if (!absoluteString.startsWith(QLatin1String(kSceneLinkPrefix)))
        return linkError(1, "Not a scene link");
    // The array's size counts its closing zero byte, hence the minus one: 20 - 1 skips the 19
    // characters of the prefix.
    const QByteArray escaped = absoluteString.mid(qsizetype(sizeof kSceneLinkPrefix) - 1).toUtf8();
    // Base64 is four characters for three bytes; escapes take three characters for one.
    if (escaped.size() > kMaxSceneArchiveBytes * 2)
        return linkError(2, "The scene link is too long");
    // Unescaping must come first: the Base64 decoder skips a percent sign but would take the "2B"
    // of an escaped plus as data.
    const QByteArray archive = QByteArray::fromBase64(QByteArray::fromPercentEncoding(escaped));
    if (archive.isEmpty()) return linkError(3, "The scene link carries no scene");
    return sceneFromArchivedData(archive);
}

platform::Result<QString> linkForScene(const PluviScenePtr& scene) {
    auto archive = archivedSceneData(scene);
    if (!archive) return archive.error();
    return QString::fromLatin1(kSceneLinkPrefix) +
           QString::fromLatin1(archive->toBase64().toPercentEncoding());
}

// A value that is no map converts to an empty one, so latitude, longitude and zoom all read as 0.
PushLocation pushLocation(const QVariant& value) {
    const QVariantMap map = value.toMap();
    PushLocation location;
    location.coordinate.latitude = number(map.value(pushkeys::kLat));
    location.coordinate.longitude = number(map.value(pushkeys::kLon));
    location.zoom = float(number(map.value(pushkeys::kZoom)));
    return location;
}

// An empty dictionary still counts as a place: it is sent as "{}", giving "e30=" after the prefix.
QUrl siblingAppURL(const std::optional<QVariantMap>& location) {
    if (!location) return QUrl(QString::fromLatin1(kSiblingAppLink));
    const QByteArray json =
        QJsonDocument(QJsonObject::fromVariantMap(*location)).toJson(QJsonDocument::Compact);
    const QByteArray base64 = json.toBase64();
    QByteArray lines;
    // Two bytes for each full 64 characters is size / 32: 100 characters reserve 105 bytes and
    // fill 102.
    lines.reserve(base64.size() + base64.size() / 32 + 2);
    for (qsizetype at = 0; at < base64.size(); at += 64) {
        // The break goes before every piece but the first, so none trails the last one.
        if (at > 0) lines += "\r\n";
        lines += base64.mid(at, 64);
    }
    // The text is escaped already; fromEncoded keeps its %0D%0A and %2B instead of escaping the
    // percent signs again.
    return QUrl::fromEncoded(kSiblingAppLinkPrefix + lines.toPercentEncoding("/="),
                             QUrl::StrictMode);
}

QUrl siblingAppURL(const model::LocationResult* location) {
    if (!location) return siblingAppURL(std::nullopt);
    try {
        return siblingAppURL(location->asDict());
    } catch (const model::HVInvalidLocationException&) {
        return siblingAppURL(std::nullopt);  // a place without name or coordinates
    }
}

// Empty parts are left out rather than written as empty values, because the reader accepts {} as a
// plain start but refuses {"link":""}.
QByteArray handOffMessage(const HandOff& handOff) {
    QJsonObject object;
    if (!handOff.link.isEmpty()) object.insert(kHandOffLinkKey, handOff.link);
    if (!handOff.payload.isEmpty())
        object.insert(kHandOffPushKey, QJsonObject::fromVariantMap(handOff.payload));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

platform::Result<HandOff> readHandOffMessage(const QByteArray& message) {
    if (message.size() > kMaxHandOffBytes) return linkError(4, "The message is too large");
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(message, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return linkError(5, "The message is no JSON object");
    const QJsonObject object = document.object();
    // A plain second start: it only asks the running app to come forward.
    if (object.isEmpty()) return HandOff{};
    // A missing key is undefined and allowed, while an explicit null is a value of the wrong type
    // and gives error 6.
    const QJsonValue link = object.value(kHandOffLinkKey);
    const QJsonValue push = object.value(kHandOffPushKey);
    if ((!link.isUndefined() && !link.isString()) || (!push.isUndefined() && !push.isObject()))
        return linkError(6, "The message's link or payload has the wrong type");
    // Missing keys convert to an empty string and map, so {"push":{}} and {"other":1} both end in
    // error 7.
    HandOff handOff{link.toString(), push.toObject().toVariantMap()};
    if (handOff.link.isEmpty() && handOff.payload.isEmpty())
        return linkError(7, "The message carries neither a link nor a payload");
    return handOff;
}

}  // namespace app
