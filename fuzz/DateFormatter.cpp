// Date patterns and texts from the server: the first line is an ICU pattern, the rest a text
// to read with it. Formatting dates and reading the text must never crash.
#include "streaming/DateFormatter.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view pattern = input.substr(0, newline);
    const std::string_view text =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    streaming::DateFormatter formatter(pattern);
    (void)formatter.parse(text);
    (void)formatter.format(QDateTime::fromSecsSinceEpoch(1375963200, Qt::UTC));
    (void)formatter.format(QDateTime::fromSecsSinceEpoch(-62135596800LL, Qt::UTC));
    return 0;
}
