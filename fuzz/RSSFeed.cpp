// Feeds arbitrary documents to the RSS reader and every line to the internet-date reader:
// no crash, every item is a record, and a date, when there is one, is valid.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/RFC2822.h"
#include "services/RSSParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const auto& item : services::RSSParser().parseData(input)) {
        if (!item) std::abort();
        if (!item->pubDate.isNull() && !item->pubDate.isValid()) std::abort();
        (void)item->description();
    }
    for (size_t begin = 0; begin <= input.size() && begin < 4096;) {
        const size_t end = std::min(input.find('\n', begin), input.size());
        const QDateTime date = services::dateFromRFC2822(input.substr(begin, end - begin));
        if (!date.isNull() && !date.isValid()) std::abort();
        begin = end + 1;
    }
    return 0;
}
