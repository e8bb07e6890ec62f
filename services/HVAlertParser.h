#pragma once
// Reads the alert feed ("AlertFeed.php?lid=") into alert records. Only two elements matter,
// wherever they stand: `alerts` (attribute `lid`) starts a new, empty list, and each `alert`
// (attributes `type`, `severity`, `start`, `end`) appends one record to it. The result holds
// the list of the last `alerts` element; a missing number reads 0 and a missing or unreadable
// time leaves the date empty. A broken document keeps the alerts read before the fault.
//
// One parse at a time per reader.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Error.h"
#include "platform/XmlParser.h"
#include "services/HVAlertDescriptor.h"

namespace services {

// The key of the list in the result's dictionary form.
inline constexpr char kAlertListKey[] = "AlertList";

struct HVAlertParseResult {
    // Nothing when there was no data to read.
    std::optional<HVAlertList> alertList;
};

class HVAlertParser : private platform::XmlParserDelegate {
public:
    HVAlertParser() = default;

    HVAlertParseResult parseWithData(std::optional<std::string_view> data);
    // The fault of the last parse, or nothing.
    const std::optional<platform::Error>& error() const { return error_; }
    // The location id of the last `alerts` element read.
    int64_t lid() const { return lid_; }

    static QDateTime safeParseFullTimestamp(std::string_view text) {
        return HVAlertDescriptor::safeParseFullTimestamp(text);
    }

private:
    void didStartElement(const std::string& name, const platform::XmlAttributes& attributes) override;
    void parseErrorOccurred(const platform::Error& error) override { error_ = error; }

    std::optional<platform::Error> error_;
    HVAlertList alertList_;
    int64_t lid_ = 0;
};

}  // namespace services
