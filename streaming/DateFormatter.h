#pragma once
// Dates as text under the Unicode (ICU) date-pattern syntax that the map service uses for
// its "dateFormat" attributes and time stamps: English names, the Gregorian calendar, weeks
// starting on Sunday, and a fixed zone of UTC. Qt's own date patterns differ from ICU's
// ("ddd", "z", "h", "y"...), so the pattern is read here field by field.
#include <QDateTime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace streaming {

class DateFormatter {
public:
    explicit DateFormatter(std::string_view pattern);

    // False when the pattern holds a letter that is no date field or an open quote;
    // such a formatter formats and parses nothing.
    bool isValid() const { return valid_; }
    const std::string& pattern() const { return pattern_; }

    // The text of "a" (AM/PM); a tile path pattern sets both empty.
    void setAmSymbol(std::string s) { am_ = std::move(s); }
    void setPmSymbol(std::string s) { pm_ = std::move(s); }

    // The date in UTC under the pattern; nothing for an invalid pattern or date.
    std::optional<std::string> format(const QDateTime& date) const;
    // The date the whole text denotes; nothing when it does not match the pattern.
    std::optional<QDateTime> parse(std::string_view text) const;

private:
    struct Field {
        char letter = 0;  // 0: literal text
        int count = 0;
        std::string literal;
    };
    std::string pattern_;
    std::vector<Field> fields_;
    bool valid_ = true;
    std::string am_ = "AM", pm_ = "PM";
};

}  // namespace streaming
