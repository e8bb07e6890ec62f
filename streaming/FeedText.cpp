/*
 * Reads attribute texts as values, character by character or through from_chars, so the C locale
 * plays no part. The number and boolean readers skip white space and a sign, then take as much as
 * fits and ignore the rest: "12px" reads as 12. They keep no state and report no errors;
 * unreadable text becomes false, 0 or nothing.
 */
#include "streaming/FeedText.h"

#include <charconv>
#include <limits>

namespace streaming {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view skipSpace(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && isSpace(t[i])) ++i;
    return t.substr(i);
}

}  // namespace

bool feedBoolValue(std::string_view text) {
    std::string_view t = skipSpace(text);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && t[i] == '0') ++i;
    // Nothing but zeros is false. "-007" reaches the 7 and is true, while "0.5" stops at the point
    // and is false.
    if (i >= t.size()) return false;
    const char c = t[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

long long feedIntegerValue(std::string_view text) {
    std::string_view t = skipSpace(text);
    bool negative = false;
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    constexpr long long maxValue = std::numeric_limits<long long>::max();
    long long value = 0;
    bool overflow = false;
    for (; i < t.size() && isDigit(t[i]); ++i) {
        const int d = t[i] - '0';
        // Tests before multiplying, as signed overflow is undefined. With 922337203685477580 read
        // so far, a 7 still fits and an 8 does not.
        if (value > (maxValue - d) / 10) overflow = true;
        if (!overflow) value = value * 10 + d;
    }
    // The lowest value itself also lands here, since its magnitude exceeds the maximum, and the
    // clamp returns exactly it.
    if (overflow) return negative ? std::numeric_limits<long long>::min() : maxValue;
    return negative ? -value : value;
}

std::optional<double> feedNumber(std::string_view text) {
    std::string_view t = skipSpace(text);
    bool negative = false;
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    // Only a plain decimal number counts: no "inf", "nan" or hexadecimal forms.
    if (i >= t.size() || !(isDigit(t[i]) || (t[i] == '.' && i + 1 < t.size() && isDigit(t[i + 1]))))
        return std::nullopt;
    double value = 0.0;
    // from_chars refuses a leading "+", which is why the sign was taken off above. "1.5e3x" gives
    // 1500.
    auto [end, ec] =
        std::from_chars(t.data() + i, t.data() + t.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone: give the direction of the overflow.
        size_t j = i;
        while (j < t.size() && (isDigit(t[j]) || t[j] == '.')) ++j;
        bool tiny =
            j < t.size() && (t[j] == 'e' || t[j] == 'E') && j + 1 < t.size() && t[j + 1] == '-';
        // "1e-400" becomes 0 and "1e400" infinity.
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return 0.0;
    }
    (void)end;
    return negative ? -value : value;
}

// A real 0 and an unreadable text look alike here; feedNumber() tells them apart.
double feedDoubleValue(std::string_view text) { return feedNumber(text).value_or(0.0); }

std::string feedTrimmed(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    // Text of white space alone leaves b equal to e and gives an empty string.
    return std::string(text.substr(b, e - b));
}

}  // namespace streaming
