/*
 * Holds the type, severity and time span of one alert and looks up its wording through a delegate.
 * The values come from a dictionary or an archive; populateFieldsFromDefinitions() then hands the
 * descriptor to the delegate and takes the texts from the configuration it returns. The texts are
 * a cache: the dictionary form, the archive and copies leave them out, and the getters ask again
 * while theirs is missing. Times that cannot be read become invalid dates instead of errors.
 */
#include "services/HVAlertDescriptor.h"

#include <QTimeZone>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "streaming/DateFormatter.h"

namespace services {

namespace {

// The pieces are views into the text, which must outlive them. There is one piece more than there
// are separators, so index 0 exists even for empty text, and index 1 once a separator is found.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (size_t from = 0;;) {
        const size_t at = text.find(separator, from);
        pieces.push_back(text.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos) return pieces;
        from = at + 1;
    }
}

// The formatter of times whose offset has its colon removed; made once, used under its lock.
const streaming::DateFormatter& fullTimestampFormatter() {
    static const streaming::DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ssZZZ");
    return formatter;
}

std::optional<QString> stringValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString();
}

QVariant numberVariant(const std::optional<int64_t>& value) {
    return value ? QVariant(qint64(*value)) : QVariant();
}

QVariant dateVariant(const QDateTime& date) { return date.isValid() ? QVariant(date) : QVariant(); }

QString text(const QDateTime& date) {
    return date.isValid() ? date.toUTC().toString(Qt::ISODate) : QStringLiteral("(null)");
}

QString text(const std::optional<int64_t>& number) {
    return number ? QString::number(*number) : QStringLiteral("(null)");
}

}  // namespace

// Text is refused although toLongLong() would convert "12"; the constructor, by contrast, reads
// numbers out of text.
std::optional<int64_t> numberValue(const QVariant& value) {
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok || value.metaType() == QMetaType::fromType<QString>()) return std::nullopt;
    return n;
}

// Reads as far as the digits go: " 12abc" gives 12, and text that does not begin with a number
// gives 0.
int64_t integerValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tested before multiplying, as signed overflow is undefined. With the value
        // 922337203685477580 a further 7 still fits, while for an 8 the limit is
        // 922337203685477579 and the end of the range is returned.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
            return negative ? std::numeric_limits<int64_t>::min()
                            : std::numeric_limits<int64_t>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

HVAlertDescriptor::HVAlertDescriptor(const QVariantMap& dict,
                                     std::weak_ptr<HVAlertDescriptorDelegate> delegate)
    : delegate_(std::move(delegate)) {
    // Going through text accepts both the number 3 and the string "3".
    const auto number = [&](const char* key) -> std::optional<int64_t> {
        const QVariant value = dict.value(key);
        if (!value.isValid() || value.isNull()) return std::nullopt;
        return integerValue(value.toString().toStdString());
    };
    const auto date = [&](const char* key) {
        const QVariant value = dict.value(key);
        if (value.metaType() == QMetaType::fromType<QDateTime>()) return value.toDateTime();
        return safeParseFullTimestamp(value.toString().toStdString());
    };
    type_ = number(kTypeKey);
    severity_ = number(kSeverityKey);
    startDTG_ = date(kStartKey);
    endDTG_ = date(kEndKey);
    // Comes last, because the delegate receives this object and may choose the configuration by
    // the fields set above.
    populateFieldsFromDefinitions();
}

void HVAlertDescriptor::registerArchiveClass() {
    static std::once_flag once;
    std::call_once(once, [] { platform::registerCodable<HVAlertDescriptor>(kClassName); });
}

QVariantMap HVAlertDescriptor::asDict() const {
    QVariantMap dict;
    if (type_) dict.insert(kTypeKey, qint64(*type_));
    if (severity_) dict.insert(kSeverityKey, qint64(*severity_));
    if (startDTG_.isValid()) dict.insert(kStartKey, startDTG_);
    if (endDTG_.isValid()) dict.insert(kEndKey, endDTG_);
    return dict;
}

// Without a delegate or a configuration the old texts stay; with one, all four are replaced, and a
// missing key clears its text.
void HVAlertDescriptor::populateFieldsFromDefinitions() {
    const auto delegate = delegate_.lock();
    if (!delegate) return;
    const std::optional<QVariantMap> config = delegate->configForDescriptor(*this);
    if (!config) return;
    title_ = stringValue(config->value(kAlertConfigTitleKey));
    alertText_ = stringValue(config->value(kAlertConfigDescriptionKey));
    imageSrc_ = stringValue(config->value(kAlertConfigImageSrcKey));
    extendedTitle_ = stringValue(config->value(kAlertConfigExtendedTitleKey));
}

// A missing or empty title asks the delegate again on each call. configForDescriptor() must
// therefore not call this getter, or the two would call each other without end.
std::optional<QString> HVAlertDescriptor::title() {
    if (!title_ || title_->isEmpty()) populateFieldsFromDefinitions();
    return title_;
}

std::optional<QString> HVAlertDescriptor::alertText() {
    if (!alertText_ || alertText_->isEmpty()) populateFieldsFromDefinitions();
    return alertText_;
}

std::optional<QString> HVAlertDescriptor::imageSrc() {
    if (!imageSrc_ || imageSrc_->isEmpty()) populateFieldsFromDefinitions();
    return imageSrc_;
}

QDateTime HVAlertDescriptor::safeParseFullTimestamp(std::string_view text) {
    if (text.size() < 3) return {};
    // An offset such as "+01:00" has its colon third from the end; it is removed to give the
    // formatter "+0100".
    if (text[text.size() - 3] == ':') {
        std::string joined(text);
        joined.erase(joined.size() - 3, 1);
        return fullTimestampFormatter().parse(joined).value_or(QDateTime());
    }
    const auto pieces = split(text, 'T');
    if (pieces.size() < 2) return {};
    const std::string_view time = pieces[1];
    std::string_view clock;
    int offsetSeconds = 0;
    // Just the part after the "T" is searched, so the hyphens of the date are not taken for a
    // sign. "+0530" gives 5 * 3600 + 30 * 60 = 19800 seconds, and "+05" counts as zero minutes.
    if (time.find_first_of("+-") != std::string_view::npos) {
        const bool ahead = time.find('+') != std::string_view::npos;
        const auto parts = split(time, ahead ? '+' : '-');
        clock = parts[0];
        const std::string_view offset = parts[1];
        const int64_t hours = integerValue(offset.substr(0, 2));
        const int64_t minutes = offset.size() > 2 ? integerValue(offset.substr(2)) : 0;
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return {};
        offsetSeconds = (ahead ? 1 : -1) * int(hours * 3600 + minutes * 60);
    } else if (time.ends_with('Z')) {
        clock = time.substr(0, time.size() - 1);  // UTC
    } else {
        return {};  // a time without a zone names no moment
    }
    const auto clockPieces = split(clock, ':');
    // Missing parts have defaults: "2024T10Z" is 10:00 UTC on 1 January 2024. The clock is read to
    // the minute.
    const int64_t hour = integerValue(clockPieces[0]);
    const int64_t minute = clockPieces.size() > 1 ? integerValue(clockPieces[1]) : 0;
    const auto dateParts = split(pieces[0], '-');
    const int64_t year = integerValue(dateParts[0]);
    const int64_t month = dateParts.size() > 1 ? integerValue(dateParts[1]) : 1;
    const int64_t day = dateParts.size() > 2 ? integerValue(dateParts[2]) : 1;
    // The ranges are checked on the 64-bit values, before the casts to int could cut a huge number
    // down to a plausible one.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59)
        return {};
    const QDate date{int(year), int(month), int(day)};
    // Day 31 passes the range check in every month, so 31 April is caught here.
    if (!date.isValid()) return {};
    const QDateTime local(date, QTime(int(hour), int(minute)), QTimeZone(offsetSeconds));
    // Qt accepts a narrower range of offsets than the 23:59 allowed above; beyond it the moment is
    // invalid.
    return local.isValid() ? local.toUTC() : QDateTime();
}

std::shared_ptr<HVAlertDescriptor> HVAlertDescriptor::copy() const {
    auto other = std::make_shared<HVAlertDescriptor>();
    other->endDTG_ = endDTG_;
    other->startDTG_ = startDTG_;
    other->type_ = type_;
    other->severity_ = severity_;
    other->delegate_ = delegate_;
    return other;
}

// The texts are filled in together, so a "%3" in the title stays as it is. title_ is read
// directly, so that describing an alert does not ask the delegate.
QString HVAlertDescriptor::description() const {
    return QStringLiteral("%1 %2, type %3, severity %4, start %5, end %6")
        .arg(QString::fromLatin1(kClassName), title_.value_or(QStringLiteral("(null)")),
             text(type_), text(severity_), text(startDTG_), text(endDTG_));
}

void HVAlertDescriptor::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeObject(numberVariant(type_), kTypeKey);
    coder.encodeObject(numberVariant(severity_), kSeverityKey);
    coder.encodeObject(dateVariant(startDTG_), kStartKey);
    coder.encodeObject(dateVariant(endDTG_), kEndKey);
}

void HVAlertDescriptor::initWithCoder(platform::KeyedUnarchiver& coder) {
    const auto date = [&](const char* key) {
        const QVariant value = coder.decodeObject(key);
        return value.metaType() == QMetaType::fromType<QDateTime>() ? value.toDateTime()
                                                                    : QDateTime();
    };
    type_ = numberValue(coder.decodeObject(kTypeKey));
    severity_ = numberValue(coder.decodeObject(kSeverityKey));
    startDTG_ = date(kStartKey);
    endDTG_ = date(kEndKey);
    // If there is no delegate yet, this changes nothing and the getters ask later.
    populateFieldsFromDefinitions();
}

}  // namespace services
