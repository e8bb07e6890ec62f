#pragma once
// One weather alert for a location: its type and severity level (numbers), when it starts and
// ends, and display texts (title, long text, image, extended title) that come from the alert
// definitions through the record's delegate, looked up when first asked for.
//
// A record and its reader are used by one thread at a time. Records archive themselves
// (type, severity and the two dates; texts and delegate are not archived).
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/KeyedArchive.h"

namespace services {

class HVAlertDescriptor;

// Keys of a definition as the delegate answers it.
inline constexpr char kAlertConfigTitleKey[] = "title";
inline constexpr char kAlertConfigDescriptionKey[] = "description";
inline constexpr char kAlertConfigImageSrcKey[] = "imageSrc";
inline constexpr char kAlertConfigExtendedTitleKey[] = "extendedTitle";

// The source of an alert's texts.
class HVAlertDescriptorDelegate {
public:
    virtual ~HVAlertDescriptorDelegate() = default;
    // The texts for the alert's type and severity, or nothing when there is no definition.
    virtual std::optional<QVariantMap> configForDescriptor(const HVAlertDescriptor& alert) = 0;
};

class HVAlertDescriptor : public platform::Codable {
public:
    static constexpr char kClassName[] = "HVAlertDescriptor";
    // Keys of the dictionary form and of the archive.
    static constexpr char kTypeKey[] = "type";
    static constexpr char kSeverityKey[] = "severity";
    static constexpr char kStartKey[] = "start";
    static constexpr char kEndKey[] = "end";

    HVAlertDescriptor() = default;
    // From {"type", "severity", "start", "end"} (numbers read as whole numbers, times by
    // safeParseFullTimestamp); the texts are then looked up.
    explicit HVAlertDescriptor(const QVariantMap& dict,
                               std::weak_ptr<HVAlertDescriptorDelegate> delegate = {});

    // Lets the archive reader build records; called by the services that read archives.
    static void registerArchiveClass();

    // "type", "severity", "start", "end" with the record's values (absent ones left out).
    QVariantMap asDict() const;
    // Asks the delegate (when there is one and it knows the type and severity) and takes its
    // texts; otherwise nothing changes.
    void populateFieldsFromDefinitions();

    // Each looks the texts up first while it is empty.
    std::optional<QString> title();
    std::optional<QString> alertText();
    std::optional<QString> imageSrc();
    // The stored text, without a lookup.
    const std::optional<QString>& extendedTitle() const { return extendedTitle_; }

    std::optional<int64_t> type() const { return type_; }
    void setType(std::optional<int64_t> type) { type_ = type; }
    std::optional<int64_t> severity() const { return severity_; }
    void setSeverity(std::optional<int64_t> severity) { severity_ = severity; }
    // A null date when absent.
    const QDateTime& startDTG() const { return startDTG_; }
    void setStartDTG(QDateTime date) { startDTG_ = std::move(date); }
    const QDateTime& endDTG() const { return endDTG_; }
    void setEndDTG(QDateTime date) { endDTG_ = std::move(date); }

    std::weak_ptr<HVAlertDescriptorDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<HVAlertDescriptorDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // The feed's times: date "T" time and an offset from GMT, written "+hh:mm", "+hhmm" or
    // "-hh..."; "Z" for UTC. With the colon the text is read whole, seconds included; without
    // it hour and minute are read and the seconds dropped. A time without a zone, without "T",
    // shorter than three characters or with a field out of its range gives no date.
    static QDateTime safeParseFullTimestamp(std::string_view text);

    // A new record with the same dates, type, severity and delegate, without texts (they are
    // looked up again on first use).
    std::shared_ptr<HVAlertDescriptor> copy() const;

    // "HVAlertDescriptor, type T, severity S, start D, end D" with the title field (no lookup).
    QString description() const;

    // Codable
    std::string className() const override { return kClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(platform::KeyedUnarchiver& coder);

private:
    std::optional<QString> title_, alertText_, imageSrc_, extendedTitle_;
    std::optional<int64_t> type_, severity_;
    QDateTime startDTG_, endDTG_;
    std::weak_ptr<HVAlertDescriptorDelegate> delegate_;
};

using HVAlertDescriptorPtr = std::shared_ptr<HVAlertDescriptor>;
using HVAlertList = std::vector<HVAlertDescriptorPtr>;

// A whole number held by a value of a property list or an archive; nothing for an absent
// value, text or anything else that is no number.
std::optional<int64_t> numberValue(const QVariant& value);

// A number as the feeds write it: leading spaces, a sign and digits, whatever follows ignored;
// 0 when there are no digits (as "x" reads), the nearest bound when it overflows.
int64_t integerValue(std::string_view text);

}  // namespace services
