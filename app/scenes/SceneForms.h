#pragma once
// Internal to the scene records: the pieces their JSON and archive forms share (numbers,
// rectangle and point dictionaries, the preview image's bytes).
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QVariant>
#include <QVariantMap>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/scenes/PluviSceneExtended.h"
#include "app/scenes/ViewRect.h"
#include "platform/KeyedArchive.h"

namespace app::sceneforms {

// Longer JSON texts are not read (a scene's text is a few hundred bytes).
inline constexpr qsizetype kMaxJsonBytes = 64 * 1024;
// The largest preview image side read from an archive, in pixels.
inline constexpr int kMaxPreviewSide = 1024;

// A single-precision value in its shortest round-trip form; null when not finite.
nlohmann::ordered_json jsonFloat(float value);
nlohmann::ordered_json jsonRect(const ViewRect& rect);
nlohmann::ordered_json jsonPoint(const ScenePoint& point);
// A number in its shortest form, integral values without a fraction.
nlohmann::ordered_json jsonNumber(double value);
// Pretty-printed UTF-8.
QString jsonText(const nlohmann::ordered_json& object);

// The parsed text, fragments allowed; nothing when it does not parse or is too long.
std::optional<nlohmann::json> parseJson(const QString& text);
// The integer value of a number, a boolean or a string (its leading decimal integer, 0 when
// it has none, saturated), as the platform's integer conversion answers it.
std::optional<qint64> integerValue(const nlohmann::json& value);
std::optional<double> numberValue(const nlohmann::json& value);
// Rectangle and point dictionaries of finite single-precision numbers.
std::optional<ViewRect> rectFromJson(const nlohmann::json& value);
std::optional<ScenePoint> pointFromJson(const nlohmann::json& value);

QVariantMap rectDictionary(const ViewRect& rect);
QVariantMap pointDictionary(const ScenePoint& point);
std::optional<double> variantNumber(const QVariant& value);
std::optional<ViewRect> rectFromDictionary(const QVariant& value);
std::optional<ScenePoint> pointFromDictionary(const QVariant& value);

// Makes decoding fail: `key` of a scene holds a value of the wrong kind.
void refuseValue(platform::KeyedUnarchiver& coder, const char* key);

// The object under `key` as `read` (QVariant -> std::optional<T>) takes it: nothing when the
// key is absent or nil, and a failed decoding when `read` cannot take it. Once decoding has
// failed, every later value is absent.
template <class T, class Read>
std::optional<T> decodeValue(platform::KeyedUnarchiver& coder, const char* key, Read read) {
    const QVariant value = coder.decodeObject(key);
    if (!value.isValid()) return std::nullopt;
    std::optional<T> result = read(value);
    if (!result) refuseValue(coder, key);
    return result;
}
std::optional<QString> stringFromVariant(const QVariant& value);
std::optional<QByteArray> dataFromVariant(const QVariant& value);
std::optional<QDateTime> dateFromVariant(const QVariant& value);
std::optional<double> finiteNumberFromVariant(const QVariant& value);

// The preview as PNG bytes (empty for a null image), and back: a null image for bytes that
// are not a PNG of at most kMaxPreviewSide on each side.
QByteArray previewData(const QImage& image);
QImage previewImage(const QByteArray& data);

}  // namespace app::sceneforms
