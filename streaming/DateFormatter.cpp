#include "streaming/DateFormatter.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>

namespace streaming {

struct DateFormatter::Icu {
    icu::SimpleDateFormat format;
    Icu(const icu::UnicodeString& pattern, UErrorCode& status)
        : format(pattern, icu::Locale("en_US_POSIX"), status) {}
};

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

// ICU reads an open quote as running to the end of the pattern; here it is an error, like a
// letter that names no field.
bool quotesClosed(std::string_view pattern) {
    bool open = false;
    for (char c : pattern)
        if (c == '\'') open = !open;  // '' inside or outside quotes toggles twice
    return !open;
}

}  // namespace

DateFormatter::DateFormatter(std::string_view pattern) : pattern_(pattern) {
    if (!quotesClosed(pattern)) return;
    UErrorCode status = U_ZERO_ERROR;
    auto icu = std::make_unique<Icu>(unicode(pattern), status);
    if (U_FAILURE(status)) return;
    // ICU takes any letter into the pattern and fails only when it formats one it lacks.
    icu::UnicodeString probe;
    icu->format.format(UDate(0), probe, nullptr, status);
    if (U_FAILURE(status)) return;
    icu->format.adoptTimeZone(icu::TimeZone::getGMT()->clone());
    // Strict: a month 13 or a 30 February is no date, not a date in the next month.
    icu->format.setLenient(false);
    icu_ = std::move(icu);
    applySymbols();
}

DateFormatter::~DateFormatter() = default;

DateFormatter::DateFormatter(const DateFormatter& other) : DateFormatter(other.pattern_) {
    am_ = other.am_;
    pm_ = other.pm_;
    applySymbols();
}

DateFormatter& DateFormatter::operator=(const DateFormatter& other) {
    if (this != &other) {
        DateFormatter copy(other);
        std::lock_guard lock(mutex_);
        pattern_ = std::move(copy.pattern_);
        am_ = std::move(copy.am_);
        pm_ = std::move(copy.pm_);
        icu_ = std::move(copy.icu_);
    }
    return *this;
}

void DateFormatter::setAmSymbol(std::string s) {
    am_ = std::move(s);
    applySymbols();
}

void DateFormatter::setPmSymbol(std::string s) {
    pm_ = std::move(s);
    applySymbols();
}

void DateFormatter::applySymbols() {
    std::lock_guard lock(mutex_);
    if (!icu_) return;
    icu::DateFormatSymbols symbols(*icu_->format.getDateFormatSymbols());
    const icu::UnicodeString amPm[2] = {unicode(am_), unicode(pm_)};
    symbols.setAmPmStrings(amPm, 2);
    icu_->format.setDateFormatSymbols(symbols);
}

std::optional<std::string> DateFormatter::format(const QDateTime& date) const {
    if (!date.isValid()) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (!icu_) return std::nullopt;
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    icu_->format.format(UDate(date.toMSecsSinceEpoch()), text, nullptr, status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<QDateTime> DateFormatter::parse(std::string_view text) const {
    std::lock_guard lock(mutex_);
    if (!icu_) return std::nullopt;
    const icu::UnicodeString input = unicode(text);
    icu::ParsePosition position(0);
    const UDate date = icu_->format.parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    // ICU's calendar ends some millions of years out; anything beyond is no date.
    constexpr double kLimit = 1e17;
    if (!std::isfinite(date) || std::fabs(date) > kLimit) return std::nullopt;
    QDateTime result = QDateTime::fromMSecsSinceEpoch(qint64(date), Qt::UTC);
    if (!result.isValid()) return std::nullopt;
    return result;
}

}  // namespace streaming
