/*
 * Reads a production feed from a URL or from memory into a ProductionFeedResult, and turns that
 * result into a QVariantMap and back. Both ways of reading lead to readAnswer, which clears the
 * last document's state, has didStartElement gather the time steps, and puts them into the result
 * once the whole document has parsed. The outcome goes to the completion handler before the call
 * returns, and to the delegate if there is one. The next document overwrites the members, so one
 * parser reads one feed at a time.
 */
#include "streaming/ProductionFeedParser.h"

#include <QTimeZone>

#include "platform/Dispatch.h"
#include "streaming/MapServiceError.h"

namespace streaming {

using platform::attribute;

namespace {

// A date as the feed writes it, "yyyy-MM-ddTHH:mm:ss+hhmm", read directly as the date reader
// reads it, at a small part of its cost: a long feed holds tens of thousands. Nothing for any
// other text, which the date reader then reads (or refuses).
std::optional<QDateTime> feedDateInItsOwnForm(std::string_view t) {
    // The length is checked first, so that the indexes used here and below lie inside the text:
    // "2024-03-01T12:00:00+0100" has 24 characters, with the sign at index 19.
    if (t.size() != 24 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
        t[16] != ':' || (t[19] != '+' && t[19] != '-'))
        return std::nullopt;
    // Gives -1 when a character is no digit; the range check below refuses a negative value in
    // each field.
    auto number = [t](size_t at, size_t length) {
        int value = 0;
        for (size_t i = at; i < at + length; ++i) {
            if (t[i] < '0' || t[i] > '9') return -1;
            value = value * 10 + (t[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    const int offsetHours = number(20, 2), offsetMinutes = number(22, 2);
    // The date reader's calendar is Gregorian from 1583 only; offsets are those of real zones.
    if (year < 1600 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59 || offsetHours < 0 || offsetHours > 14 ||
        offsetMinutes < 0 || offsetMinutes > 59)
        return std::nullopt;
    // The range check leaves the day's upper end open, as it depends on month and year; QDate
    // settles it.
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;  // a 30 February
    const qint64 offset =
        (qint64(offsetHours) * 3600 + offsetMinutes * 60) * (t[19] == '-' ? -1 : 1);
    // The clock time is taken as UTC and the offset then subtracted: 12:00:00+0100 gives 11:00:00
    // UTC, and 12:00:00-0330, whose offset is negative, gives 15:30:00 UTC.
    const qint64 seconds =
        QDateTime(date, QTime(hour, minute, second), QTimeZone::utc()).toSecsSinceEpoch() - offset;
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::UTC);
}

}  // namespace

// A key is written only for a value that is set, so an unset list and an empty one stay apart when
// fromVariant reads the map back.
QVariantMap ProductionFeedResult::toVariant() const {
    QVariantMap map;
    if (parameter) map.insert(kProductionParameterKey, QString::fromStdString(*parameter));
    if (height) map.insert(kProductionHeightKey, QString::fromStdString(*height));
    if (timestamps) {
        QVariantList list;
        for (const QDateTime& d : *timestamps) list.append(d);
        map.insert(kProductionTimestampsKey, list);
    }
    if (mtimes) {
        QVariantList list;
        for (const ProductionTime& t : *mtimes) {
            QVariantMap record;
            record.insert(kProductionDtgKey, t.dtg);
            record.insert(kProductionMtimeKey, t.mtime);
            if (t.filename)
                record.insert(kProductionFilenameKey, QString::fromStdString(*t.filename));
            list.append(record);
        }
        map.insert(kProductionMtimesKey, list);
    }
    return map;
}

// Takes each value only in its exact type and skips what does not fit instead of refusing the
// whole map. A height held as the number 850 is left unset, not converted to text; a record
// lacking either date is dropped, one lacking a file name is kept.
std::optional<ProductionFeedResult> ProductionFeedResult::fromVariant(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = value.toMap();
    ProductionFeedResult r;
    auto text = [](const QVariant& v) -> std::optional<std::string> {
        if (v.typeId() != QMetaType::QString) return std::nullopt;
        return v.toString().toStdString();
    };
    r.parameter = text(map.value(kProductionParameterKey));
    r.height = text(map.value(kProductionHeightKey));
    const QVariant stamps = map.value(kProductionTimestampsKey);
    if (stamps.typeId() == QMetaType::QVariantList) {
        r.timestamps.emplace();
        for (const QVariant& d : stamps.toList())
            if (d.typeId() == QMetaType::QDateTime) r.timestamps->push_back(d.toDateTime());
    }
    const QVariant records = map.value(kProductionMtimesKey);
    if (records.typeId() == QMetaType::QVariantList) {
        r.mtimes.emplace();
        for (const QVariant& item : records.toList()) {
            if (item.typeId() != QMetaType::QVariantMap) continue;
            const QVariantMap m = item.toMap();
            const QVariant dtg = m.value(kProductionDtgKey), mtime = m.value(kProductionMtimeKey);
            if (dtg.typeId() != QMetaType::QDateTime || mtime.typeId() != QMetaType::QDateTime)
                continue;
            r.mtimes->push_back(
                {dtg.toDateTime(), mtime.toDateTime(), text(m.value(kProductionFilenameKey))});
        }
    }
    return r;
}

ProductionFeedParser::ProductionFeedParser() : formatter_("yyyy-MM-dd'T'HH:mm:ssZ") {}

void ProductionFeedParser::parseURL(const std::string& url) { run(url, {}); }

void ProductionFeedParser::parseURLWithCompletionHandler(const std::string& url,
                                                         CompletionHandler handler) {
    run(url, handler);
}

void ProductionFeedParser::run(const std::string& url, const CompletionHandler& handler) {
    parseError_.reset();
    FeedResponse response = fetchFeed(url, timeout_, deadline_);
    if (!response.data) {
        // A failed fetch keeps the previous result but reports none of it.
        const auto error =
            isGoneStatus(response.status) ? feedGoneError(response.status) : response.error;
        if (handler) handler(std::nullopt, error);
        reportFailure(error);
        return;
    }
    readAnswer(*response.data, response.status, handler);
}

void ProductionFeedParser::parseData(std::string_view data, const CompletionHandler& handler) {
    readAnswer(data, 200, handler);
}

void ProductionFeedParser::readAnswer(std::string_view data, long status,
                                      const CompletionHandler& handler) {
    parseError_.reset();
    result_ = ProductionFeedResult{};
    fullContentArray_.clear();
    mtimeContentArray_.clear();
    platform::XmlParser parser(*this);
    // Keeps this parser alive until the main queue has run the block below. It needs an owning
    // shared_ptr, which create() provides.
    auto self = shared_from_this();
    // Without a delegate nobody hears the main queue's report: a long feed's result is not
    // copied for it (and freed on the main thread).
    const bool reports = !delegate_.expired();
    const bool whole = parser.parse(data);
    if (whole) {
        // Copied, not moved, so that fullContentArray() and mtimeContentArray() still give the
        // steps afterwards. After a broken document both lists stay unset, even if steps were read
        // before the break.
        result_.timestamps = fullContentArray_;
        result_.mtimes = mtimeContentArray_;
    } else {
        parseError_ = parser.parserError();
    }
    // An error page of a service that has no such feed (a product or a level it does not have)
    // says so, so that the feed is not asked for again as soon as after a failure that passes.
    if (isGoneStatus(status) && (!whole || !result_.parameter)) parseError_ = feedGoneError(status);
    if (reports) {
        // The blocks carry their own copies of the result or the error, since another run may have
        // changed the members before the main queue gets to them. A missing parameter is turned
        // into a failure inside the block, not in parseError_.
        if (!parseError_)
            platform::dispatchMain([self, result = result_] {
                if (result.parameter) {
                    self->reportFinish(result);
                } else {
                    self->reportFailure(parameterNotSetError());
                }
            });
        else
            platform::dispatchMain([self, error = parseError_] { self->reportFailure(error); });
    }
    // Runs on the reading thread, without waiting for the main queue. The result is passed even
    // beside an error, so its presence alone does not mean success.
    if (handler) handler(result_, parseError_);
}

void ProductionFeedParser::reportFinish(const ProductionFeedResult& result) {
    // Looked up again at the time of the report: a delegate that has gone since is passed over,
    // and the lock keeps a live one in place during the call.
    if (auto d = delegate_.lock()) d->parserDidFinishDownloadWithResult(*this, result);
}

void ProductionFeedParser::reportFailure(const std::optional<platform::Error>& error) {
    if (auto d = delegate_.lock()) d->parserDidFailWithError(*this, error);
}

std::optional<QDateTime> ProductionFeedParser::parseDate(std::string_view text) const {
    // Text the quick reader passes over, such as a year before 1600, still goes to the formatter.
    if (auto date = feedDateInItsOwnForm(text)) return date;
    return formatter_.parse(text);
}

void ProductionFeedParser::didStartElement(const std::string& name,
                                           const platform::XmlAttributes& a) {
    if (name == "MapParameterProductionFeed") {
        const std::string* parameter = attribute(a, "parameter");
        const std::string* height = attribute(a, "height");
        if (height) result_.height = *height;
        // Without "parameter" the feed names no product and fails as such at its end.
        if (parameter) result_.parameter = height ? *parameter + *height : *parameter;
    } else if (name == "Time") {
        const std::string* dtgText = attribute(a, "dtg");
        const auto dtg = dtgText ? parseDate(*dtgText) : std::nullopt;
        if (!dtg) return;
        fullContentArray_.push_back(*dtg);
        const std::string* mtimeText = attribute(a, "mtime");
        const auto mtime = mtimeText ? parseDate(*mtimeText) : std::nullopt;
        // The step already stands in fullContentArray_, so mtimes can be shorter than timestamps:
        // three steps, one without an mtime, give three timestamps and two records. Match them by
        // dtg, not by index.
        if (!mtime) return;
        ProductionTime record{*dtg, *mtime, std::nullopt};
        if (const std::string* f = attribute(a, "filename")) record.filename = *f;
        mtimeContentArray_.push_back(std::move(record));
    }
}

}  // namespace streaming
