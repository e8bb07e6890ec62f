/*
 * Turns the bytes of a weather feed into records of a store context, inside one transaction. The
 * entry points lead to parse(), which loads the reusable hours and starts the XML parser; that
 * calls back didStartElement() for each element, and the read methods find or create a record,
 * fill it and write it. Those callbacks return nothing, so they share their state through members:
 * the context, the location, the stored hours with their index and the counters. A refused read or
 * write goes through fail(), which stops the parse; the entry point then rolls back and throws.
 * The helpers at the top read times and numbers by fixed rules, whatever the machine's locale or
 * zone.
 */
#include "services/WeatherServiceParser.h"

#include <locale.h>
#include <time.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "model/HVTimeRange.h"
#include "model/PluviMapping.h"
#include "platform/Dispatch.h"
#include "services/ServiceRequest.h"
#include "services/WeatherService.h"
#include "services/WeatherStore.h"

namespace services {

namespace {

// Times further than this from 1970 are no feed's (and keep the arithmetic far from overflow).
constexpr int64_t kLatestSeconds = 100'000'000'000;  // about the year 5100

// Created once, on first use, and kept for the life of the process. Reading under it means that a
// user locale with a decimal comma does not change how "12.5" is read.
locale_t posixLocale() {
    static const locale_t posix = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return posix;
}

// Covers the blank and the range from tab to carriage return. Plain comparisons depend on no
// locale and also accept negative char values, which the C functions do not.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The platform's intValue: leading white space, a sign, digits; 0 without digits; saturated.
int leadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // Capped at each digit, so the next multiplication by ten stays far inside 64 bits however
        // long the text is. The cap is one above INT_MAX because its negative is exactly INT_MIN;
        // the positive branch below takes that one off again.
        if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
    }
    if (negative) return int(std::max(-value, int64_t(INT_MIN)));
    return int(std::min(value, int64_t(INT_MAX)));
}

// Returns one piece more than there are separators, empty ones included: "a::b" gives "a", "" and
// "b", and an empty text gives one empty piece, so index 0 exists in each result. The pieces are
// views into `text` and must not outlive it.
std::vector<std::string_view> splitWeatherList(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (size_t from = 0;;) {
        const size_t at = text.find(separator, from);
        pieces.push_back(text.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos) return pieces;
        from = at + 1;
    }
}

// Rounds towards minus infinity where C++ division rounds towards zero: for -1 and 12 the quotient
// is 0 with a remainder, so the result is -1. The dates before year 0 need this.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to the proleptic Gregorian date (month 1 to 12).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // January and February count to the year before, which puts the leap day at the end of the
    // year. For 1970-01-01 this gives year 1969, era 4, year 369 of the era and day 306, so 4 *
    // 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The single exit of both time readers, so an absurd date becomes "no time" instead of a QDateTime
// far out of range.
std::optional<QDateTime> instant(int64_t seconds) {
    if (seconds < -kLatestSeconds || seconds > kLatestSeconds) return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// "2013-05-01T14:00:00+0200" (the colon of the zone taken out) through the system's parser
// under the POSIX locale. The offset is taken off the time read as UTC, so the machine's own
// zone plays no part.
std::optional<QDateTime> parseWithSystemParser(const std::string& text) {
    struct tm time = {};
    // Only a null result is a failure: characters left over after the zone are not looked at.
    if (!strptime_l(text.c_str(), "%Y-%m-%dT%H:%M:%S%z", &time, posixLocale())) return std::nullopt;
    // tm_year counts from 1900, so the years -1100 to 4900 pass.
    if (time.tm_year < -3000 || time.tm_year > 3000) return std::nullopt;
    const int64_t offset = time.tm_gmtoff;  // timegm clears it
    // For 14:00 at +0200 timegm gives 14:00 UTC, and taking off 7200 seconds leaves 12:00 UTC.
    return instant(int64_t(timegm(&time)) - offset);
}

// "2013-05-01T14:30:45+0200": date pieces, clock hour and minute (no seconds), zone hours in
// the first two characters and minutes after them. Components out of their range roll over
// into the next unit, as a calendar does.
std::optional<QDateTime> parseByComponents(std::string_view text) {
    const auto halves = splitWeatherList(text, 'T');
    if (halves.size() < 2) return std::nullopt;
    int sign = 1;
    // The zone is looked for after the "T" only, so the dashes of the date can't be taken for its
    // sign. A plus is tried first, then a minus; a time with neither, such as one ending in "Z",
    // is refused.
    auto timeParts = splitWeatherList(halves[1], '+');
    if (timeParts.size() < 2) {
        timeParts = splitWeatherList(halves[1], '-');
        sign = -1;
    }
    if (timeParts.size() < 2 || timeParts[1].size() < 2) return std::nullopt;
    const std::string_view zone = timeParts[1];
    // For "-0330" the offset is -(3 * 3600 + 30 * 60) = -12600, and subtracting it below moves the
    // time later, to UTC.
    const int64_t offset = sign * (int64_t(leadingInt(zone.substr(0, 2))) * 3600 +
                                   int64_t(leadingInt(zone.substr(2))) * 60);
    const auto clock = splitWeatherList(timeParts[0], ':');
    if (clock.size() < 2) return std::nullopt;
    const auto date = splitWeatherList(halves[0], '-');
    const int64_t year = leadingInt(date[0]);
    const int64_t month = date.size() > 1 ? leadingInt(date[1]) : 0;
    const int64_t day = date.size() > 2 ? leadingInt(date[2]) : 0;
    // leadingInt() can return any int; this bound keeps the year within reason before the
    // arithmetic.
    if (year < -5000 || year > 5000) return std::nullopt;
    // Months are counted from year 0, so a month out of range moves the year: 2013 with month 13
    // gives 24168, which is January 2014. The day is added to the first of the month as a plain
    // number of days and rolls over the same way.
    const int64_t months = year * 12 + (month - 1);
    const int64_t y = floorDiv(months, 12);
    const int64_t days = daysFromCivil(y, months - y * 12 + 1, 1) + (day - 1);
    return instant(days * 86400 + int64_t(leadingInt(clock[0])) * 3600 +
                   int64_t(leadingInt(clock[1])) * 60 - offset);
}

// Keeps an absent attribute apart from an empty one, which readLastObs() relies on. The view
// points into `attributes` and lasts only as long as they do.
std::optional<std::string_view> weatherAttribute(const platform::XmlAttributes& attributes,
                                                 const char* name) {
    const auto it = attributes.find(name);
    if (it == attributes.end()) return std::nullopt;
    return std::string_view(it->second);
}

}  // namespace

WeatherServiceParser::WeatherServiceParser(Clock clock) : clock_(std::move(clock)) {}

// Only the fields set here reach the parser and the queued downloads. A further property that
// parsing comes to need must be copied here too, or it is unset in `location_`.
model::LocationResult WeatherServiceParser::placeOf(const model::Location& location) {
    model::LocationResult place;
    place.setUid(location.uid());
    place.setName(location.name());
    place.setTimezone(location.timezone());
    place.setLatitude(location.latitude());
    place.setLongitude(location.longitude());
    place.setLocationType(location.locationType());
    return place;
}

QDateTime WeatherServiceParser::now() const {
    return clock_ ? clock_() : QDateTime::currentDateTimeUtc();
}

// ---- the value and time rules

double WeatherServiceParser::weatherNumberFromString(std::optional<std::string_view> text) {
    if (!text || text->empty() || *text == "-") return kWeatherMissingValue;
    const std::string_view t = *text;
    size_t i = 0;
    while (i < t.size() && isSpace(t[i])) ++i;
    bool negative = false;
    // The sign is remembered and applied at the end; the text handed to the C library starts at
    // the first digit or point.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    const size_t begin = i;
    size_t digits = 0;
    for (; i < t.size() && isDigit(t[i]); ++i) ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && isDigit(t[i]); ++i) ++digits;
    // No digit before or after a point means no number: "abc" and "." both read as 0, not as
    // missing.
    if (digits == 0) return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        // An exponent counts only when a digit follows it. "3e" therefore reads as 3, and "3e2" as
        // 300.
        if (j < t.size() && isDigit(t[j])) {
            for (i = j; i < t.size() && isDigit(t[i]);) ++i;
        }
    }
    // Only the scanned number reaches the C library's reader (no "inf", "nan" or hex).
    const std::string number(t.substr(begin, i - begin));
    const double value = strtod_l(number.c_str(), nullptr, posixLocale());
    // A number beyond a float's range is no weather value.
    if (!(std::abs(value) <= FLT_MAX)) return kWeatherMissingValue;
    // Rounded to float precision and widened again, so 0.1 becomes about 0.10000000149.
    const double single = double(float(value));
    return negative ? -single : single;
}

std::optional<QDateTime> WeatherServiceParser::safeParseFullTimestamp(
    std::optional<std::string_view> text) {
    if (!text || text->size() < 3) return std::nullopt;
    // Nothing after a NUL reaches the system parser; such a text is no time.
    if (text->find('\0') != std::string_view::npos) return std::nullopt;
    // A colon third from the end marks the "+02:00" form, which the system parser reads with its
    // seconds once the colon is out. "+0200" has a digit there and goes to the component reader.
    if ((*text)[text->size() - 3] == ':') {
        std::string withoutColon(*text);
        withoutColon.erase(withoutColon.size() - 3, 1);
        return parseWithSystemParser(withoutColon);
    }
    return parseByComponents(*text);
}

QDateTime WeatherServiceParser::dateFromString(const QString& text) {
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) return {};
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

// ---- parsing

std::optional<platform::Error> WeatherServiceParser::parse(const model::Location& location,
                                                           std::string_view data,
                                                           WeatherStoreContext& context) {
    // The results of an earlier parse are dropped first, so what the accessors return belongs to
    // this feed, also when parsing stops early.
    moc_ = &context;
    uid_ = location.uid();
    location_ = placeOf(location);
    previousHours_.clear();
    previousByTime_.clear();
    reused_.clear();
    currentHours_.clear();
    recordCount_ = 0;
    elementsRead_ = {};
    if (!uid_)
        return platform::Error{kHVLocationIDUnknown, kHVLocationIDUnknownCode,
                               "the location has no id"};

    if (auto begun = context.beginTransaction(); !begun) return begun.error();
    // A shorter feed skips this query, and its hours are then all inserted as new records.
    if (data.size() >= kHourReuseMinimumBytes) {
        WeatherFetchVariables window;
        window.uid = uid_;
        // The clock is read once, so both ends belong together: at noon on the 10th the window
        // runs from noon on the 9th to noon on the 24th.
        window.date2000 = now().addSecs(-kHourReuseBeforeSeconds);
        window.dateEnd2000 = window.date2000.addSecs(kHourReuseSpanSeconds);
        auto stored = context.executeFetchRequest<WSHour>("HoursFetchRequest", window,
                                                          WeatherSortOrder::DateAscending);
        if (!stored) return stored.error();
        previousHours_ = std::move(*stored);
        reused_.assign(previousHours_.size(), false);
        // The index keeps positions, not records, so `previousHours_` and `reused_` must keep
        // their size and order until the XML parser is done. Positions are added in ascending
        // order, which makes the front of each queue the earliest.
        for (size_t i = 0; i < previousHours_.size(); ++i)
            previousByTime_[previousHours_[i]->date.toMSecsSinceEpoch()].push_back(i);
    }
    platform::XmlParser parser(*this);
    const bool parsed = parser.parse(data);
    // What stays of the stored hours: those not reused, in their order.
    size_t kept = 0;
    // Closes the gaps in place: of hours A, B and C with B reused, A and C remain. It runs before
    // the result is checked, so previousHours() also holds only unused hours after a failed parse.
    for (size_t i = 0; i < previousHours_.size(); ++i)
        if (!reused_[i]) previousHours_[kept++] = std::move(previousHours_[i]);
    previousHours_.resize(kept);
    // The positions in the index no longer match the shortened list.
    previousByTime_.clear();
    if (!parsed)
        return parser.parserError().value_or(
            platform::Error{platform::kXMLParserErrorDomain, 0, "the feed could not be read"});
    return std::nullopt;
}

bool WeatherServiceParser::getWeatherForSearchResultWithDataInContextAutosave(
    const model::Location& location, std::string_view data, WeatherStoreContext& context,
    bool autosave) {
    // Parse and commit share one failure path: whichever fails, the transaction is rolled back
    // before the exception leaves. Without `autosave` a successful parse returns with the
    // transaction still open.
    std::optional<platform::Error> error = parse(location, data, context);
    if (!error && autosave) {
        if (auto saved = context.save(); !saved) error = saved.error();
    }
    // Cleared on success and failure alike, as the context belongs to the caller and may be gone
    // before the parser is.
    moc_ = nullptr;
    if (error) {
        context.rollback();
        throw ParseError(error);
    }
    return true;
}

bool WeatherServiceParser::getWeatherForSearchResultWithDataInContextCompletionHandler(
    const model::Location& location, std::string_view data, WeatherStoreContext& context,
    std::function<void(bool)> completionHandler) {
    bool stored = false;
    try {
        stored = getWeatherForSearchResultWithDataInContextAutosave(location, data, context, true);
    } catch (const ParseError&) {
        // The handler is queued before the exception goes on, so a caller with a handler gets both
        // and must be ready for that.
        if (completionHandler)
            platform::dispatchMain([completionHandler] { completionHandler(false); });
        throw;
    }
    if (completionHandler)
        platform::dispatchMain([completionHandler, stored] { completionHandler(stored); });
    return true;
}

// Turns each ParseError into a false result. `error` is written only on failure, so a caller that
// reuses the variable must clear it beforehand.
bool WeatherServiceParser::getWeatherForLocation(const model::Location& location,
                                                 const std::string& url,
                                                 WeatherStoreContext& context,
                                                 std::optional<platform::Error>* error) {
    const platform::HttpResult answer =
        serviceGet(ServiceFeed::WeatherFeed, url, WeatherService::kRequestTimeoutSeconds);
    if (!answer.ok() || answer.response.body.empty()) {
        if (error)
            *error =
                platform::Error{kWeatherServiceNetworkError, kWeatherServiceNetworkErrorCode,
                                answer.ok() ? "the feed was empty" : answer.error->description};
        return false;
    }
    try {
        return getWeatherForSearchResultWithDataInContextAutosave(location, answer.response.body,
                                                                  context, true);
    } catch (const ParseError& e) {
        if (error) *error = e.error();
        return false;
    }
}

void WeatherServiceParser::fail(const platform::Error& error) { abortParsing(error); }

void WeatherServiceParser::didStartElement(const std::string& name,
                                           const platform::XmlAttributes& attributes) {
    // Counts the element of its kind; false past the kind's bound.
    const auto within = [this](size_t kind, int bound) { return elementsRead_[kind]++ < bound; };
    if (name == "lastObs") {
        if (within(0, kMaxFeedObservations)) readLastObs(attributes);
    } else if (name == "day") {
        if (within(1, kMaxFeedDays))
            readDated<WSDay>(attributes, "date", "ConcreteDayFetchRequest");
    } else if (name == "hour") {
        if (within(2, kMaxFeedHours)) readHour(attributes);
    } else if (name == "interval") {
        if (within(3, kMaxFeedIntervals))
            readDated<WSRange>(attributes, "datetime", "ConcreteRangeFetchRequest");
    }
}

template <class Record>
void WeatherServiceParser::setValues(Record& record,
                                     const platform::XmlAttributes& attributes) const {
    // Each field of the record is overwritten, also those the feed leaves out, which become -9999.
    // An updated record thus keeps no value of an older feed.
    for (const auto& field : Record::fields())
        record.*field.member = weatherNumberFromString(weatherAttribute(attributes, field.name));
}

// The last step for each record: its key and values must be set before, as they go to the store
// here. `stored` must tell whether the record came from the store, since it chooses between update
// and insert.
template <class Record>
void WeatherServiceParser::write(const std::shared_ptr<Record>& record, bool stored) {
    record->insertDtg = now();
    const platform::Status written =
        stored ? moc_->updateObject(*record) : moc_->insertObject(record);
    if (!written) return fail(written.error());
    // Counted only after the store accepted the record; storeFeed() takes a count of 0 for a feed
    // without weather of the location.
    ++recordCount_;
}

void WeatherServiceParser::readLastObs(const platform::XmlAttributes& attributes) {
    QDateTime date;
    if (const auto text = weatherAttribute(attributes, "datetime"))
        date = safeParseFullTimestamp(text).value_or(now());
    else
        date = now().addSecs(-3600);
    WeatherFetchVariables variables;
    variables.uid = uid_;
    // Asks by location only, newest first and one record at most, so the newest observation is
    // overwritten even when its time differs from the feed's.
    auto found = moc_->executeFetchRequest<WSObs>("ConcreteObsFetchRequest", variables,
                                                  WeatherSortOrder::DateDescending, 1);
    if (!found) return fail(found.error());
    const bool stored = !found->empty();
    const auto obs = stored ? found->front() : std::make_shared<WSObs>();
    obs->uid = uid_;
    obs->date = date;
    setValues(*obs, attributes);
    write(obs, stored);
    obs->resetCache();
}

// Shared by days and intervals, which differ in the time attribute and the store request. Each
// element costs one query, unlike the hours, which are looked up in the list loaded beforehand.
template <class Record>
void WeatherServiceParser::readDated(const platform::XmlAttributes& attributes,
                                     const char* timeAttribute, const char* request) {
    const auto date = safeParseFullTimestamp(weatherAttribute(attributes, timeAttribute));
    if (!date) return;
    WeatherFetchVariables variables;
    variables.uid = uid_;
    variables.date = *date;
    auto found = moc_->executeFetchRequest<Record>(request, variables, WeatherSortOrder::None, 1);
    if (!found) return fail(found.error());
    const bool stored = !found->empty();
    const auto record = stored ? found->front() : std::make_shared<Record>();
    record->uid = uid_;
    record->date = *date;
    setValues(*record, attributes);
    write(record, stored);
}

void WeatherServiceParser::readHour(const platform::XmlAttributes& attributes) {
    const auto date = safeParseFullTimestamp(weatherAttribute(attributes, "time"));
    if (!date) return;
    std::shared_ptr<WSHour> hour;
    // The first stored hour of that time not reused yet; each is reused once.
    const auto sameTime = previousByTime_.find(date->toMSecsSinceEpoch());
    const bool stored = sameTime != previousByTime_.end() && !sameTime->second.empty();
    if (stored) {
        const size_t index = sameTime->second.front();
        // Taken out of the queue and marked as reused together: the first stops a second use in
        // this feed, the second keeps the hour out of previousHours().
        sameTime->second.pop_front();
        reused_[index] = true;
        hour = previousHours_[index];
    } else {
        hour = std::make_shared<WSHour>();
    }
    hour->uid = uid_;
    hour->date = *date;
    setValues(*hour, attributes);

    // The sunshine of the hour's interval before its time, when the feed gives none. An
    // interval longer than a day has no such estimate and keeps the missing value.
    if (std::trunc(*hour->sun) == kWeatherMissingValue) {
        const double interval = *hour->interval;
        if (interval <= 86400) {
            // A negative interval is a span that ends before it starts: no sunshine.
            const qint64 seconds = qint64(std::max(interval, -86400.0));
            const model::HVTimeRange range(date->addSecs(-seconds), *date);
            try {
                hour->sun = model::PluviMapping::sunTimeForRange(range, *hour->n, location_) / 60;
            } catch (const model::IntervalTooLongException&) {
            }
        }
    }
    // Written with or without an estimate: a missing sunshine does not cost the hour its other
    // values.
    write(hour, stored);
    currentHours_.push_back(hour);
}

}  // namespace services
