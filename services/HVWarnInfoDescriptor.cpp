/*
 * Converts an alert definition to a dictionary and to and from a keyed archive. The dictionary
 * leaves missing values out, while the archive gets a null value under the key instead. The number
 * warnId goes by two names, "type" in the dictionary and "warnId" in the archive, so one form
 * cannot be read with the keys of the other.
 */
#include "services/HVWarnInfoDescriptor.h"

#include <mutex>

#include "services/HVAlertDescriptor.h"

namespace services {

namespace {

constexpr char kLongDescriptionKey[] = "longDescription";
constexpr char kTitleKey[] = "title";
constexpr char kExtendedTitleKey[] = "extendedTitle";
constexpr char kWarnIdKey[] = "warnId";
constexpr char kWarnSeverityKey[] = "severity";
constexpr char kWarnTypeKey[] = "type";

QVariant stringVariant(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

QVariant warnNumberVariant(const std::optional<int64_t>& number) {
    // The cast fixes the stored type to Qt's own 64-bit integer, whatever int64_t is on the
    // platform.
    return number ? QVariant(qint64(*number)) : QVariant();
}

}  // namespace

QVariantMap HVWarnInfoDescriptor::asDict() const {
    QVariantMap dict;
    if (longDescription) dict.insert(kLongDescriptionKey, *longDescription);
    if (title) dict.insert(kTitleKey, *title);
    if (extendedTitle) dict.insert(kExtendedTitleKey, *extendedTitle);
    if (warnId) dict.insert(kWarnTypeKey, qint64(*warnId));
    if (severity) dict.insert(kWarnSeverityKey, qint64(*severity));
    return dict;
}

void HVWarnInfoDescriptor::registerArchiveClass() {
    static std::once_flag once;
    // Repeated or concurrent calls end in a single registration.
    std::call_once(once, [] { platform::registerCodable<HVWarnInfoDescriptor>(kClassName); });
}

void HVWarnInfoDescriptor::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeObject(stringVariant(longDescription), kLongDescriptionKey);
    coder.encodeObject(stringVariant(title), kTitleKey);
    coder.encodeObject(stringVariant(extendedTitle), kExtendedTitleKey);
    coder.encodeObject(warnNumberVariant(warnId), kWarnIdKey);
    coder.encodeObject(warnNumberVariant(severity), kWarnSeverityKey);
}

void HVWarnInfoDescriptor::initWithCoder(platform::KeyedUnarchiver& coder) {
    const auto text = [&](const char* key) -> std::optional<QString> {
        const QVariant value = coder.decodeObject(key);
        // The exact type is required because toString() would also convert: a stored number 5
        // would become the text "5", and a null value an empty text instead of a missing one.
        if (value.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
        return value.toString();
    };
    longDescription = text(kLongDescriptionKey);
    title = text(kTitleKey);
    extendedTitle = text(kExtendedTitleKey);
    warnId = numberValue(coder.decodeObject(kWarnIdKey));
    severity = numberValue(coder.decodeObject(kWarnSeverityKey));
}

}  // namespace services
