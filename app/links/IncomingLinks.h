#pragma once
// What reaches the app from outside and what it hands out: scene links
// ("nubiglobe://?scene=..."), push payloads, the hand-off messages by which a second start
// passes its link or payload to the running app, and the sibling app's location link.
// Everything here is outside input: it is read with bounds and refused, never trusted.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

#include "app/scenes/PluviScene.h"
#include "model/Location.h"
#include "model/LocationResult.h"
#include "platform/Result.h"

namespace app {

inline constexpr char kSceneLinkPrefix[] = "nubiglobe://?scene=";
inline constexpr char kSiblingAppLinkPrefix[] = "ombrelo://?location=";
inline constexpr char kSiblingAppLink[] = "ombrelo:";
inline constexpr char kDeviceTokenKey[] = "deviceToken";

// Keys of a push payload and of its parts.
namespace pushkeys {
inline constexpr char kScene[] = "scene";
inline constexpr char kStorm[] = "storm";
inline constexpr char kPopup[] = "popup";
inline constexpr char kLocation[] = "location";
inline constexpr char kLink[] = "link";
inline constexpr char kTitle[] = "title";
inline constexpr char kDataType[] = "datatype";
inline constexpr char kLat[] = "lat";
inline constexpr char kLon[] = "lon";
inline constexpr char kZoom[] = "zoom";
}  // namespace pushkeys

// The scene a link carries: the rest after the prefix, percent-unescaped, read as Base64
// (characters outside its alphabet skipped) of a keyed archive of a scene. Anything else is an
// error: another prefix, an empty rest, no archive, an archive of another class.
platform::Result<PluviScenePtr> sceneFromLink(const QString& absoluteString);
// The link for a scene, the form the app reads (tests, and handing a scene to another start).
platform::Result<QString> linkForScene(const PluviScenePtr& scene);

// A payload's location: "lat" and "lon" as doubles, "zoom" as a float; values that are no
// numbers read as 0.
struct PushLocation {
    model::LocationCoordinate2D coordinate;
    float zoom = 0.0f;
};
PushLocation pushLocation(const QVariant& value);

// The sibling app's link for a place's dictionary: compact JSON as Base64 with a line break
// after every 64 characters, escaped for a URL. The plus sign is escaped too (a form reader
// would make it a space); the slash and the equals sign stay. No place: "ombrelo:".
QUrl siblingAppURL(const std::optional<QVariantMap>& location);
// The same for a place, by its dictionary form (none: "ombrelo:").
QUrl siblingAppURL(const model::LocationResult* location);

// A second start's link or push payload on its way to the running app; neither for a plain
// start, which only brings the running app forward.
struct HandOff {
    QString link;         // a scene link, or empty
    QVariantMap payload;  // a push payload, or empty
    bool operator==(const HandOff&) const = default;
};
// A hand-off message's largest size: a scene link of the largest scene archive, escaped.
inline constexpr qsizetype kMaxHandOffBytes = qsizetype(4) << 20;
// The message: a JSON object {"link": text} or {"push": object}; {} for a plain start.
QByteArray handOffMessage(const HandOff& handOff);
// Reads a message; too large, no JSON object, a link that is no text or empty, a payload that
// is no object, or other keys without a link or a payload is an error.
platform::Result<HandOff> readHandOffMessage(const QByteArray& message);

}  // namespace app
