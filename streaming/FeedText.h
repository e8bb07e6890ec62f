#pragma once
// How the catalogue feeds' attribute texts read as values: leading-number and boolean rules
// of the server's text conventions, independent of the C locale.
#include <optional>
#include <string>
#include <string_view>

namespace streaming {

// True when, after optional white space, an optional sign and leading zeros, the text
// begins with Y, y, T, t or a digit 1 to 9.
bool feedBoolValue(std::string_view text);
// The leading decimal integer after optional white space and sign; 0 when there is none.
// Out-of-range values clamp.
long long feedIntegerValue(std::string_view text);
// The leading decimal number (with fraction and exponent); nothing when the text does not
// begin with one ("NaN", "inf" and words do not). A number past the type's range is infinite.
std::optional<double> feedNumber(std::string_view text);
// The same, 0 when there is none.
double feedDoubleValue(std::string_view text);
// The text without surrounding white space (blanks, tabs, line breaks).
std::string feedTrimmed(std::string_view text);

}  // namespace streaming
