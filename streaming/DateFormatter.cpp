#include "streaming/DateFormatter.h"

#include <QTimeZone>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace streaming {
namespace {

constexpr const char* kFieldLetters = "GyYuUrQqMLlwWdDFgEecabBhHkKmsSAzZOvVXx";

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
const char* const kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

std::string padded(long long value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

// A name at the width the field's letter count asks: 3 abbreviated, 4 wide, 5 narrow,
// 6 short (weekdays only).
std::string sized(const char* wide, int count) {
    std::string w(wide);
    if (count == 4) return w;
    if (count == 5) return w.substr(0, 1);
    if (count == 6) return w.substr(0, 2);
    return w.substr(0, 3);
}

// Sunday 0 .. Saturday 6.
int sundayIndex(const QDate& d) { return d.dayOfWeek() % 7; }

// Week of year with weeks from Sunday and the week of 1 January as week 1; the last days of
// December fall into week 1 of the next year when that week holds 1 January.
std::pair<int, int> weekOfYear(const QDate& d) {
    const QDate weekEnd = d.addDays(6 - sundayIndex(d));
    if (weekEnd.year() != d.year()) return {1, weekEnd.year()};
    const QDate jan1(d.year(), 1, 1);
    return {(d.dayOfYear() - 1 + sundayIndex(jan1)) / 7 + 1, d.year()};
}

std::string offsetText(int seconds, bool colon, bool withMinutes, bool zulu) {
    if (seconds == 0 && zulu) return "Z";
    const char sign = seconds < 0 ? '-' : '+';
    const int a = seconds < 0 ? -seconds : seconds;
    char buf[16];
    if (!withMinutes && a % 3600 == 0) {
        std::snprintf(buf, sizeof buf, "%c%02d", sign, a / 3600);
    } else {
        std::snprintf(buf, sizeof buf, colon ? "%c%02d:%02d" : "%c%02d%02d", sign, a / 3600,
                      a / 60 % 60);
    }
    return buf;
}

bool isNumericField(char letter, int count) {
    switch (letter) {
        case 'y':
        case 'Y':
        case 'u':
        case 'r':
        case 'U':
        case 'd':
        case 'D':
        case 'F':
        case 'w':
        case 'W':
        case 'g':
        case 'h':
        case 'H':
        case 'k':
        case 'K':
        case 'm':
        case 's':
        case 'S':
        case 'A':
            return true;
        case 'M':
        case 'L':
        case 'Q':
        case 'q':
        case 'e':
        case 'c':
            return count <= 2;
        default:
            return false;
    }
}

}  // namespace

DateFormatter::DateFormatter(std::string_view pattern) : pattern_(pattern) {
    size_t i = 0;
    auto addLiteral = [this](std::string_view s) {
        if (fields_.empty() || fields_.back().letter != 0) fields_.push_back(Field{});
        fields_.back().literal.append(s);
    };
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {  // '' is one quote
                addLiteral("'");
                i += 2;
                continue;
            }
            ++i;
            std::string quoted;
            bool closed = false;
            while (i < pattern.size()) {
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        quoted += '\'';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                quoted += pattern[i++];
            }
            if (!closed) valid_ = false;
            addLiteral(quoted);
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            size_t j = i;
            while (j < pattern.size() && pattern[j] == c) ++j;
            if (!std::strchr(kFieldLetters, c)) valid_ = false;
            fields_.push_back(Field{c, int(j - i), {}});
            i = j;
        } else {
            addLiteral(pattern.substr(i, 1));
            ++i;
        }
    }
}

std::optional<std::string> DateFormatter::format(const QDateTime& date) const {
    if (!valid_ || !date.isValid()) return std::nullopt;
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    const int offset = 0;       // the formatter's zone is UTC
    const int year = d.year();  // no year 0: -1 is 1 BC
    const long long extendedYear = year > 0 ? year : year + 1;
    const long long yearOfEra = year > 0 ? year : -year;
    std::string out;
    for (const Field& f : fields_) {
        const int n = f.count;
        switch (f.letter) {
            case 0:
                out += f.literal;
                break;
            case 'G': {
                const bool ad = year > 0;
                out += n == 4   ? (ad ? "Anno Domini" : "Before Christ")
                       : n == 5 ? (ad ? "A" : "B")
                                : (ad ? "AD" : "BC");
                break;
            }
            case 'y':
            case 'U':
                out += n == 2 ? padded(yearOfEra % 100, 2) : padded(yearOfEra, n);
                break;
            case 'Y': {
                const long long wy = weekOfYear(d).second;
                const long long wyEra = wy > 0 ? wy : -wy;
                out += n == 2 ? padded(wyEra % 100, 2) : padded(wyEra, n);
                break;
            }
            case 'u':
            case 'r':
                out += padded(extendedYear, n);
                break;
            case 'Q':
            case 'q': {
                const int q = (d.month() - 1) / 3 + 1;
                static const char* const ord[] = {"1st", "2nd", "3rd", "4th"};
                if (n <= 2)
                    out += padded(q, n);
                else if (n == 3)
                    out += "Q" + std::to_string(q);
                else if (n == 4)
                    out += std::string(ord[q - 1]) + " quarter";
                else
                    out += std::to_string(q);
                break;
            }
            case 'M':
            case 'L':
                out += n <= 2 ? padded(d.month(), n) : sized(kMonths[d.month() - 1], n);
                break;
            case 'l':
                break;  // deprecated, prints nothing
            case 'w':
                out += padded(weekOfYear(d).first, n);
                break;
            case 'W': {
                const QDate first(d.year(), d.month(), 1);
                out += padded((d.day() - 1 + sundayIndex(first)) / 7 + 1, n);
                break;
            }
            case 'd':
                out += padded(d.day(), n);
                break;
            case 'D':
                out += padded(d.dayOfYear(), n);
                break;
            case 'F':
                out += padded((d.day() - 1) / 7 + 1, n);
                break;
            case 'g':
                out += padded(d.toJulianDay(), n);
                break;
            case 'E':
                out += sized(kWeekdays[sundayIndex(d)], n);
                break;
            case 'e':
            case 'c':
                out += n <= 2 ? padded(sundayIndex(d) + 1, n) : sized(kWeekdays[sundayIndex(d)], n);
                break;
            case 'a':
                if (n == 5)
                    out += t.hour() < 12 ? "a" : "p";
                else
                    out += t.hour() < 12 ? am_ : pm_;
                break;
            case 'b':
            case 'B':
                if (t.hour() == 12 && t.minute() == 0 && t.second() == 0) {
                    out += "noon";
                } else if (f.letter == 'b') {
                    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
                        out += "midnight";
                    else
                        out += t.hour() < 12 ? am_ : pm_;
                } else {
                    const int h = t.hour();
                    out += h >= 6 && h < 12    ? "in the morning"
                           : h >= 12 && h < 18 ? "in the afternoon"
                           : h >= 18 && h < 21 ? "in the evening"
                                               : "at night";
                }
                break;
            case 'h':
                out += padded(t.hour() % 12 == 0 ? 12 : t.hour() % 12, n);
                break;
            case 'H':
                out += padded(t.hour(), n);
                break;
            case 'k':
                out += padded(t.hour() == 0 ? 24 : t.hour(), n);
                break;
            case 'K':
                out += padded(t.hour() % 12, n);
                break;
            case 'm':
                out += padded(t.minute(), n);
                break;
            case 's':
                out += padded(t.second(), n);
                break;
            case 'S': {
                std::string frac = padded(t.msec(), 3);
                frac.resize(size_t(n), '0');  // truncates past milliseconds, pads below
                out += frac;
                break;
            }
            case 'A':
                out += padded(t.msecsSinceStartOfDay(), n);
                break;
            case 'z':
                out += n == 4 ? "Greenwich Mean Time" : "GMT";
                break;
            case 'O':
            case 'v':
                out += "GMT";
                break;
            case 'V':
                out += n == 1 ? "gmt" : n == 3 ? "Unknown City" : "GMT";
                break;
            case 'Z':
                out += n <= 3   ? offsetText(offset, false, true, false)
                       : n == 4 ? std::string("GMT")
                                : offsetText(offset, true, true, true);
                break;
            case 'X':
            case 'x': {
                const bool zulu = f.letter == 'X';
                out += n == 1             ? offsetText(offset, false, false, zulu)
                       : n == 2 || n == 4 ? offsetText(offset, false, true, zulu)
                                          : offsetText(offset, true, true, zulu);
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

std::optional<QDateTime> DateFormatter::parse(std::string_view text) const {
    if (!valid_) return std::nullopt;
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
    int hour12 = -1;
    std::optional<bool> pm;
    int offset = 0;
    size_t pos = 0;

    auto readNumber = [&](int maxDigits, long long& value) {
        size_t start = pos;
        bool negative = false;
        if (pos < text.size() && text[pos] == '-') {
            negative = true;
            ++pos;
        }
        size_t digitsStart = pos;
        // At most 18 digits, so the value always fits.
        const size_t limit = size_t(std::min(maxDigits, 18));
        while (pos < text.size() && pos - digitsStart < limit && text[pos] >= '0' &&
               text[pos] <= '9')
            ++pos;
        if (pos == digitsStart) {
            pos = start;
            return false;
        }
        value = 0;
        for (size_t i = digitsStart; i < pos; ++i) value = value * 10 + (text[i] - '0');
        if (negative) value = -value;
        return true;
    };
    auto readName = [&](const char* const* names, int count, int& index) {
        // The longest matching name wins, wide or abbreviated, without regard to case.
        size_t best = 0;
        for (int i = 0; i < count; ++i) {
            for (size_t len : {std::strlen(names[i]), size_t(3)}) {
                if (len <= best || pos + len > text.size()) continue;
                if (QString::fromUtf8(text.substr(pos, len).data(), int(len))
                        .compare(QString::fromUtf8(names[i], int(len)), Qt::CaseInsensitive) == 0) {
                    best = len;
                    index = i;
                }
            }
        }
        pos += best;
        return best > 0;
    };
    auto readOffset = [&]() {
        if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
            ++pos;
            offset = 0;
            return true;
        }
        for (const char* prefix : {"GMT", "UTC", "UT"}) {
            const size_t len = std::strlen(prefix);
            if (text.substr(pos, len) == prefix) {
                pos += len;
                if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) {
                    offset = 0;
                    return true;
                }
                break;
            }
        }
        if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return false;
        const int sign = text[pos++] == '-' ? -1 : 1;
        auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
        if (!digit(pos) || !digit(pos + 1)) return false;
        int h = (text[pos] - '0') * 10 + (text[pos + 1] - '0');
        pos += 2;
        int m = 0;
        if (pos < text.size() && text[pos] == ':') ++pos;
        if (digit(pos) && digit(pos + 1)) {
            m = (text[pos] - '0') * 10 + (text[pos + 1] - '0');
            pos += 2;
        }
        if (h > 23 || m > 59) return false;
        offset = sign * (h * 3600 + m * 60);
        return true;
    };

    for (size_t i = 0; i < fields_.size(); ++i) {
        const Field& f = fields_[i];
        if (f.letter == 0) {
            if (text.substr(pos, f.literal.size()) != f.literal) return std::nullopt;
            pos += f.literal.size();
            continue;
        }
        // Fields that abut a following numeric field take exactly their width.
        const bool abutting = i + 1 < fields_.size() && fields_[i + 1].letter != 0 &&
                              isNumericField(fields_[i + 1].letter, fields_[i + 1].count);
        const int maxDigits = abutting ? f.count : 10;
        long long v = 0;
        int index = 0;
        switch (f.letter) {
            case 'y':
            case 'u':
            case 'r': {
                const size_t start = pos;
                if (!readNumber(maxDigits, v)) return std::nullopt;
                if (f.letter == 'y' && f.count == 2 && pos - start == 2) {
                    // Two-digit years fall within 80 years before and 20 after now.
                    const int now = QDate::currentDate().year();
                    long long y = now / 100 * 100 + v;
                    if (y > now + 20) y -= 100;
                    v = y;
                }
                if (f.letter != 'y' && v <= 0) v -= 1;  // extended year 0 is 1 BC
                year = int(v);
                break;
            }
            case 'M':
            case 'L':
                if (f.count <= 2) {
                    if (!readNumber(maxDigits, v)) return std::nullopt;
                    month = int(v);
                } else {
                    if (!readName(kMonths, 12, index)) return std::nullopt;
                    month = index + 1;
                }
                break;
            case 'E':
                if (!readName(kWeekdays, 7, index)) return std::nullopt;
                break;
            case 'd':
                if (!readNumber(maxDigits, v)) return std::nullopt;
                day = int(v);
                break;
            case 'H':
            case 'k':
                if (!readNumber(maxDigits, v)) return std::nullopt;
                hour = f.letter == 'k' && v == 24 ? 0 : int(v);
                break;
            case 'h':
            case 'K':
                if (!readNumber(maxDigits, v)) return std::nullopt;
                hour12 = f.letter == 'h' && v == 12 ? 0 : int(v);
                break;
            case 'm':
                if (!readNumber(maxDigits, v)) return std::nullopt;
                minute = int(v);
                break;
            case 's':
                if (!readNumber(maxDigits, v)) return std::nullopt;
                second = int(v);
                break;
            case 'S': {
                const size_t start = pos;
                if (!readNumber(maxDigits, v) || v < 0) return std::nullopt;
                std::string digits(text.substr(start, pos - start));
                digits.resize(3, '0');
                msec = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
                break;
            }
            case 'a':
                if (!am_.empty() && text.substr(pos, am_.size()) == am_) {
                    pm = false;
                    pos += am_.size();
                } else if (!pm_.empty() && text.substr(pos, pm_.size()) == pm_) {
                    pm = true;
                    pos += pm_.size();
                } else {
                    return std::nullopt;
                }
                break;
            case 'Z':
            case 'X':
            case 'x':
            case 'z':
            case 'O':
                if (!readOffset()) return std::nullopt;
                break;
            default:
                return std::nullopt;  // a field this reader does not take back
        }
    }
    if (pos != text.size()) return std::nullopt;
    if (hour12 >= 0)
        hour = hour12 + (pm.value_or(false) ? 12 : 0);
    else if (pm && *pm && hour < 12)
        hour += 12;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc()).addSecs(-offset);
}

}  // namespace streaming
