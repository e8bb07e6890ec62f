#pragma once
// One alert definition: the texts of an alert type at one severity level, as the definitions
// feed ("AlertInfoFeed.php") gives them. Archived in the definitions' file.
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <optional>

#include "platform/KeyedArchive.h"

namespace services {

class HVWarnInfoDescriptor : public platform::Codable {
public:
    static constexpr char kClassName[] = "HVWarnInfoDescriptor";

    std::optional<QString> longDescription, title, extendedTitle;
    // The alert type it describes (an alert's `type`) and the level (an alert's `severity`).
    std::optional<int64_t> warnId, severity;

    std::optional<int64_t> type() const { return warnId; }
    // "longDescription", "title", "extendedTitle", "type" (the warnId), "severity"; a missing
    // value leaves its key out.
    QVariantMap asDict() const;

    // Lets the archive reader build definitions.
    static void registerArchiveClass();

    // Codable
    std::string className() const override { return kClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(platform::KeyedUnarchiver& coder);
};

}  // namespace services
