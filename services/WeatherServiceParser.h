#pragma once
// Reads the weather feed of one location ("ObsFeed.php", "WeatherFeed.php") into the store.
//
// The feed is XML; wherever they stand, four elements are read and everything else is
// ignored. Their attributes hold the values, each filling the record field of its name:
//   <lastObs datetime= .../>  the location's newest observation, updated in place (else new)
//   <day date= .../>          the day of the location at that date, or a new one
//   <hour time= .../>         an hour stored for that time (feeds of 2001 bytes or more), or new
//   <interval datetime= .../> the interval of the location at that date, or a new one
// Times are ISO 8601 local times with a zone offset, "2013-05-01T14:00:00+02:00" or
// "2013-05-01T14:00:00+0200" (the second form drops the seconds). A value "-", "" or absent
// is missing (-9999); any other reads as the number it begins with (0 without one). A
// `day`, `hour` or `interval` whose time is missing or unreadable is skipped; a `lastObs`
// without a time is dated an hour ago, one with an unreadable time now. An hour without
// sunshine gets the astronomical sunshine of its interval, reduced by its cloud cover.
//
// A feed writes at most so many records of each kind (the kMaxFeed constants, far above a
// real feed's two weeks of days, hours and intervals); the elements past them are ignored, so
// that however long an answer is, it costs the store, the writer and the screens that read the
// records no more than that.
//
// One parser serves one feed. The whole feed is one transaction of the context: a feed that
// is not well-formed, or a write that fails, leaves the store as it was.
#include <QDateTime>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/LocationResult.h"
#include "platform/Error.h"
#include "platform/NamedException.h"
#include "platform/XmlParser.h"
#include "services/WeatherRecords.h"

namespace services {

class WeatherStoreContext;

inline constexpr char kParseError[] = "ParseError";
inline constexpr char kWeatherServiceNetworkError[] = "WeatherServiceNetworkError";
inline constexpr long kWeatherServiceNetworkErrorCode = 1;
inline constexpr char kHVLocationIDUnknown[] = "HVLocationIDUnknown";
inline constexpr long kHVLocationIDUnknownCode = -9999;

// A feed the parser could not store; `error()` (the user info "error") says why when known.
class ParseError : public platform::NamedException {
public:
    explicit ParseError(std::optional<platform::Error> error)
        : NamedException(kParseError, kParseError), error_(std::move(error)) {}
    const std::optional<platform::Error>& error() const { return error_; }

private:
    std::optional<platform::Error> error_;
};

class WeatherServiceParser : public platform::XmlParserDelegate {
public:
    using Clock = std::function<QDateTime()>;

    // Feeds at least this long reuse the stored hours of their times.
    static constexpr size_t kHourReuseMinimumBytes = 2001;
    // The elements of each kind a feed writes at most; a real one has one observation, 14
    // days, some 90 hours and 56 intervals.
    static constexpr int kMaxFeedObservations = 16;
    static constexpr int kMaxFeedDays = 64;
    static constexpr int kMaxFeedHours = 1024;
    static constexpr int kMaxFeedIntervals = 512;
    // The stored hours that may be reused lie from a day ago to 15 days after that.
    static constexpr qint64 kHourReuseBeforeSeconds = 86400;
    static constexpr qint64 kHourReuseSpanSeconds = 1296000;

    // `clock` gives the current time (UTC; the system clock when empty).
    explicit WeatherServiceParser(Clock clock = {});

    // Parses `data` for `location` into `context`, whose mutex the caller holds; with
    // `autosave` the transaction is committed, else it stays open for the caller's save().
    // Returns true; throws ParseError when the feed is not well-formed, the location has no
    // uid or the store refuses a read or write (the transaction is then rolled back).
    bool getWeatherForSearchResultWithDataInContextAutosave(const model::Location& location,
                                                            std::string_view data,
                                                            WeatherStoreContext& context,
                                                            bool autosave);
    // The same, always committing; `completionHandler` learns on the main queue whether the
    // feed was stored (also before a ParseError is thrown).
    bool getWeatherForSearchResultWithDataInContextCompletionHandler(
        const model::Location& location, std::string_view data, WeatherStoreContext& context,
        std::function<void(bool)> completionHandler);
    // Downloads the feed at `url` on the calling thread (20 s without progress) and parses it
    // as above, committing. False, with `error` set, when the download or the parse failed:
    // "WeatherServiceNetworkError" (1) when no feed arrived.
    bool getWeatherForLocation(const model::Location& location, const std::string& url,
                               WeatherStoreContext& context,
                               std::optional<platform::Error>* error = nullptr);

    // A copy of what the parser reads of a place (id, name, zone, position): downloads keep
    // their own, as the caller's place may change or go meanwhile.
    static model::LocationResult placeOf(const model::Location& location);

    // The value rule: -9999 for nothing, "" and "-", else the leading number as a float (0
    // without one; -9999 for one beyond a float's range).
    static double weatherNumberFromString(std::optional<std::string_view> text);
    // The time rule; nothing for nothing and for a text that is not such a time.
    static std::optional<QDateTime> safeParseFullTimestamp(std::optional<std::string_view> text);
    // "yyyy-MM-dd" as midnight UTC; invalid for the empty text and other forms.
    static QDateTime dateFromString(const QString& text);

    // Of the last parse: the records written (inserted or updated), the hours in feed order,
    // and the stored hours that were not reused.
    int recordCount() const { return recordCount_; }
    const std::vector<std::shared_ptr<WSHour>>& currentHours() const { return currentHours_; }
    const std::vector<std::shared_ptr<WSHour>>& previousHours() const { return previousHours_; }

    // platform::XmlParserDelegate
    void didStartElement(const std::string& name,
                         const platform::XmlAttributes& attributes) override;

private:
    // Parses into the open transaction; the error, if any.
    std::optional<platform::Error> parse(const model::Location& location, std::string_view data,
                                         WeatherStoreContext& context);
    QDateTime now() const;
    void fail(const platform::Error& error);

    template <class Record>
    void setValues(Record& record, const platform::XmlAttributes& attributes) const;
    void readLastObs(const platform::XmlAttributes& attributes);
    // A day or an interval: the record of the location at the element's time, or a new one.
    template <class Record>
    void readDated(const platform::XmlAttributes& attributes, const char* timeAttribute,
                   const char* request);
    void readHour(const platform::XmlAttributes& attributes);
    // Inserts a new record or updates a stored one.
    template <class Record>
    void write(const std::shared_ptr<Record>& record, bool stored);

    Clock clock_;
    WeatherStoreContext* moc_ = nullptr;
    std::optional<int64_t> uid_;
    model::LocationResult location_;
    std::vector<std::shared_ptr<WSHour>> previousHours_, currentHours_;
    // The stored hours not reused yet by time (milliseconds), as places in previousHours_ in
    // its order: a feed's hours find theirs without walking the list.
    std::unordered_map<qint64, std::deque<size_t>> previousByTime_;
    std::vector<bool> reused_;
    int recordCount_ = 0;
    // Elements of each kind read in this feed: observations, days, hours, intervals.
    std::array<int, 4> elementsRead_{};
};

}  // namespace services
