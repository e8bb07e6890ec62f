#pragma once
// Reads the alert definitions feed ("AlertInfoFeed.php"): each `WarnDescriptor` element is one
// definition, with the attributes `title`, `extendedTitle`, `predictand_id` (the alert type)
// and `level` (the severity) and, as its long description, all the character data between
// its start and its end, untrimmed. Everything else is ignored; a missing number reads 0; a
// broken document keeps the definitions read before the fault.
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/XmlParser.h"
#include "services/HVWarnInfoDescriptor.h"

namespace services {

// Keys of the result's dictionary form.
inline constexpr char kWarningListKey[] = "WarningList";
inline constexpr char kWarningLanguageKey[] = "WarningLanguage";
inline constexpr char kWarningLocaleKey[] = "WarningLocale";

using HVWarnInfoList = std::vector<std::shared_ptr<HVWarnInfoDescriptor>>;

struct HVAlertInfoParseResult {
    HVWarnInfoList warningList;
    QString warningLanguage, warningLocale;
};

class HVAlertInfoParser : private platform::XmlParserDelegate {
public:
    HVAlertInfoParseResult parseAlertInfoData(std::string_view data, const QString& language,
                                              const QString& locale);
    // The fault of the last parse, or nothing.
    const std::optional<platform::Error>& error() const { return error_; }

private:
    void didStartElement(const std::string& name, const platform::XmlAttributes& attributes) override;
    void foundCharacters(const std::string& text) override;
    void didEndElement(const std::string& name) override;
    void parseErrorOccurred(const platform::Error& error) override { error_ = error; }

    std::optional<std::string> currentString_;
    std::shared_ptr<HVWarnInfoDescriptor> currentInfo_;
    HVWarnInfoList currentResult_;
    std::optional<platform::Error> error_;
};

}  // namespace services
