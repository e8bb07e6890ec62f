/*
 * Converts the parts of a scene between their C++ types and two outside forms, JSON and the
 * variants of a keyed archive. Writers turn floats into short decimals or doubles; readers check
 * the kind of a value first and answer nothing when it does not fit, so the caller decides whether
 * that is an error. For archives that decision is made by `decodeValue`, which runs one of the
 * variant readers and calls `refuseValue` when it answers nothing. Rectangles and points are read
 * whole or not at all.
 */
#include "app/scenes/SceneForms.h"

#include <QBuffer>
#include <QImageReader>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/CocoaErrors.h"

namespace app::sceneforms {

namespace keys = scenekeys;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The check follows the narrowing because a finite double can be too large for a float: 1e300
// becomes infinite and is refused, as NaN is.
std::optional<float> finiteFloat(double value) {
    const float f = float(value);
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

std::optional<float> floatValue(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    auto number = numberValue(*it);
    return number ? finiteFloat(*number) : std::nullopt;
}

std::optional<float> floatValue(const QVariantMap& map, const char* key) {
    auto number = variantNumber(map.value(QString::fromLatin1(key)));
    return number ? finiteFloat(*number) : std::nullopt;
}

// The leading decimal integer of `text` after white space, saturated.
qint64 leadingInteger(const std::string& text) {
    // "  -12abc" gives -12, and text without leading digits, such as "abc" or "-", gives 0.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tests for overflow before multiplying, as signed overflow is undefined. With `value` at
        // 922337203685477580, a 7 still fits and gives exactly the maximum, while an 8 saturates.
        // For a negative number that 8 yields the minimum, which is also its exact value.
        if (value > (kMax - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : kMax;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace

// Widening 0.1f directly would print as 0.10000000149011612; going through the text "0.1" gives
// the double that prints as 0.1.
ordered_json jsonFloat(float value) {
    if (!std::isfinite(value)) return nullptr;
    // The shortest decimal that reads back as this float; as a double it prints the same.
    char text[32];
    // `to_chars` writes no terminator, so one byte is held back for the one `strtod` needs.
    const auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    *end = '\0';
    return std::strtod(text, nullptr);
}

ordered_json jsonRect(const ViewRect& rect) {
    ordered_json object = ordered_json::object();
    object[keys::kX] = jsonFloat(rect.x);
    object[keys::kY] = jsonFloat(rect.y);
    object[keys::kWidth] = jsonFloat(rect.width);
    object[keys::kHeight] = jsonFloat(rect.height);
    return object;
}

ordered_json jsonPoint(const ScenePoint& point) {
    ordered_json object = ordered_json::object();
    object[keys::kX] = jsonFloat(point.x);
    object[keys::kY] = jsonFloat(point.y);
    return object;
}

ordered_json jsonNumber(double value) {
    if (!std::isfinite(value)) return nullptr;
    // Below 2^53 a whole double converts to an integer exactly, so 5.0 is written as 5. Larger
    // values and fractions stay doubles.
    if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        return std::int64_t(value);
    return value;
}

QString jsonText(const ordered_json& object) {
    // Indents by two spaces and leaves non-ASCII characters unescaped. The `replace` handler
    // substitutes invalid UTF-8, where the default one would throw.
    const std::string text = object.dump(2, ' ', false, json::error_handler_t::replace);
    return QString::fromStdString(text);
}

std::optional<json> parseJson(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // The limit counts UTF-8 bytes, not characters, so accented text reaches it sooner.
    if (utf8.size() > kMaxJsonBytes) return std::nullopt;
    // The final `false` turns exceptions off; a syntax error gives a discarded value instead,
    // tested next.
    json value = json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<qint64> integerValue(const json& value) {
    switch (value.type()) {
        case json::value_t::number_integer:
            return value.get<std::int64_t>();
        case json::value_t::number_unsigned: {
            const std::uint64_t u = value.get<std::uint64_t>();
            // Unsigned values above the signed maximum saturate rather than wrap to negative ones.
            return u > std::uint64_t(std::numeric_limits<qint64>::max())
                       ? std::numeric_limits<qint64>::max()
                       : qint64(u);
        }
        case json::value_t::number_float: {
            // Truncation goes toward zero: 2.7 gives 2 and -2.7 gives -2.
            const double d = std::trunc(value.get<double>());
            // The comparison is negated so that NaN, which fails every ordering, ends here as the
            // minimum and never reaches the cast. The bounds are -2^63 and 2^63; the upper one
            // does not fit a qint64, so it must saturate too.
            if (!(d > -9223372036854775808.0)) return std::numeric_limits<qint64>::min();
            if (!(d < 9223372036854775808.0)) return std::numeric_limits<qint64>::max();
            return qint64(d);
        }
        case json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case json::value_t::string:
            return leadingInteger(value.get_ref<const std::string&>());
        default:
            return std::nullopt;
    }
}

std::optional<double> numberValue(const json& value) {
    // Stricter than `integerValue`: booleans and numeric strings are refused, so a rectangle with
    // "x": "5" does not read.
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

// Other keys are ignored, but one missing, non-numeric or non-finite member refuses the whole
// rectangle.
std::optional<ViewRect> rectFromJson(const json& value) {
    if (!value.is_object()) return std::nullopt;
    auto x = floatValue(value, keys::kX), y = floatValue(value, keys::kY);
    auto w = floatValue(value, keys::kWidth), h = floatValue(value, keys::kHeight);
    if (!x || !y || !w || !h) return std::nullopt;
    return ViewRect{*x, *y, *w, *h};
}

std::optional<ScenePoint> pointFromJson(const json& value) {
    if (!value.is_object()) return std::nullopt;
    auto x = floatValue(value, keys::kX), y = floatValue(value, keys::kY);
    if (!x || !y) return std::nullopt;
    return ScenePoint{*x, *y};
}

QVariantMap rectDictionary(const ViewRect& rect) {
    // Floats widen to double without loss, so `rectFromDictionary` gets the same finite values
    // back.
    return {{keys::kX, double(rect.x)},
            {keys::kY, double(rect.y)},
            {keys::kWidth, double(rect.width)},
            {keys::kHeight, double(rect.height)}};
}

QVariantMap pointDictionary(const ScenePoint& point) {
    return {{keys::kX, double(point.x)}, {keys::kY, double(point.y)}};
}

std::optional<double> variantNumber(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble();
        default:
            return std::nullopt;
    }
}

std::optional<ViewRect> rectFromDictionary(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = value.toMap();
    auto x = floatValue(map, keys::kX), y = floatValue(map, keys::kY);
    auto w = floatValue(map, keys::kWidth), h = floatValue(map, keys::kHeight);
    if (!x || !y || !w || !h) return std::nullopt;
    return ViewRect{*x, *y, *w, *h};
}

std::optional<ScenePoint> pointFromDictionary(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = value.toMap();
    auto x = floatValue(map, keys::kX), y = floatValue(map, keys::kY);
    if (!x || !y) return std::nullopt;
    return ScenePoint{*x, *y};
}

// Marks the decoding itself as failed, so the caller's missing value is not mistaken for an absent
// key.
void refuseValue(platform::KeyedUnarchiver& coder, const char* key) {
    coder.failWithError(platform::keyedArchiveError(
        platform::kCoderReadCorruptError,
        std::string("A scene's \"") + key + "\" holds a value of the wrong kind"));
}

std::optional<QString> stringFromVariant(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

std::optional<QByteArray> dataFromVariant(const QVariant& value) {
    if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
    return value.toByteArray();
}

std::optional<QDateTime> dateFromVariant(const QVariant& value) {
    if (value.typeId() != QMetaType::QDateTime) return std::nullopt;
    // The instant stays the same; only its representation moves to UTC.
    return value.toDateTime().toUTC();
}

std::optional<double> finiteNumberFromVariant(const QVariant& value) {
    auto number = variantNumber(value);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

QByteArray previewData(const QImage& image) {
    QByteArray data;
    if (image.isNull()) return data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // A failed save may have written some bytes already, so they are dropped and the result is
    // empty, as for a null image.
    if (!image.save(&buffer, "PNG")) data.clear();
    return data;
}

QImage previewImage(const QByteArray& data) {
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    // The size comes from the image header, so an oversized picture is refused before its pixels
    // are decoded. A side of 1024 passes, 1025 does not; bytes without a readable header give an
    // invalid size.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1 ||
        size.width() > kMaxPreviewSide || size.height() > kMaxPreviewSide)
        return {};
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

}  // namespace app::sceneforms
