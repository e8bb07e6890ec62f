// Feeds arbitrary documents to the alert feed reader and every line to the timestamp rule:
// a read always ends with a list, and a date, when there is one, is valid.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/HVAlertParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    services::HVAlertParser parser;
    const auto result = parser.parseWithData(input);
    if (!result.alertList) std::abort();
    for (const auto& alert : *result.alertList) {
        if (!alert) std::abort();
        (void)alert->description();
        (void)alert->asDict();
    }
    for (size_t begin = 0; begin <= input.size();) {
        const size_t end = std::min(input.find('\n', begin), input.size());
        const QDateTime date = services::HVAlertDescriptor::safeParseFullTimestamp(
            input.substr(begin, end - begin));
        if (!date.isNull() && !date.isValid()) std::abort();
        begin = end + 1;
    }
    return 0;
}
