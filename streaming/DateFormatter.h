#pragma once
// Dates as text under the Unicode (ICU) date-pattern syntax that the map service uses for
// its "dateFormat" attributes and time stamps, through ICU's own formatter: English names
// (the POSIX English locale), the Gregorian calendar, weeks starting on Sunday, and a fixed
// zone of UTC. Qt's own date patterns differ from ICU's ("ddd", "z", "h", "y"...).
//
// The const operations may be called from several threads at once: the ICU formatter, which
// is not thread-safe, is used under a lock.
#include <QDateTime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace streaming {

class DateFormatter {
public:
    explicit DateFormatter(std::string_view pattern);
    ~DateFormatter();
    DateFormatter(const DateFormatter& other);
    DateFormatter& operator=(const DateFormatter& other);

    // False when ICU refuses the pattern (a letter that is no date field, an open quote);
    // such a formatter formats and parses nothing.
    bool isValid() const { return icu_ != nullptr; }
    const std::string& pattern() const { return pattern_; }

    // The text of "a" (AM/PM); a tile path pattern sets both empty.
    void setAmSymbol(std::string s);
    void setPmSymbol(std::string s);

    // The date in UTC under the pattern; nothing for an invalid pattern or date.
    std::optional<std::string> format(const QDateTime& date) const;
    // The date the whole text denotes; nothing when it does not match the pattern strictly
    // (no field out of its range, nothing left over) or lies outside the calendar's range.
    std::optional<QDateTime> parse(std::string_view text) const;

private:
    struct Icu;  // the ICU formatter, kept out of this header
    void applySymbols();

    std::string pattern_;
    std::string am_ = "AM", pm_ = "PM";
    std::unique_ptr<Icu> icu_;
    mutable std::mutex mutex_;  // guards the use of icu_, whose calendar every call changes
};

}  // namespace streaming
