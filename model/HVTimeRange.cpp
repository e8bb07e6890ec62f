/*
 * Builds time spans from day numbers or hours and prints them. The day-based factories all go
 * through timeRangeFromDay, which finds each end separately as a local midnight, and differ in the
 * zone they pass or in a shift applied afterwards.
 */
#include "model/HVTimeRange.h"

#include "model/Location.h"
#include "model/NamedTimeZone.h"

namespace model {

namespace {

// Local midnight at the beginning of the day `offset` days after the day of `now` in `zone`.
// Where midnight itself does not exist (a daylight-saving change at 00:00), the day begins
// at the first instant after the gap.
QDateTime startOfDay(const QDateTime& now, int offset, const QTimeZone& zone) {
    // The current day depends on the zone: 23:30 UTC on 1 May is already 2 May at UTC+2. Counting
    // in dates, not in 24-hour steps, keeps the result at midnight across days of 23 or 25 hours.
    const QDate today = now.toTimeZone(zone).date();
    return today.addDays(offset).startOfDay(zone);
}

QString describe(const QDateTime& date) {
    if (!date.isValid()) return QStringLiteral("(null)");
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

}  // namespace

HVTimeRange HVTimeRange::timeRangeFromDay(int firstDay, int endDay, const QTimeZone& zone,
                                          const QDateTime& now) {
    return HVTimeRange(startOfDay(now, firstDay, zone), startOfDay(now, endDay, zone));
}

HVTimeRange HVTimeRange::utcTimeRangeFromDay(int firstDay, int endDay, const QDateTime& now) {
    return timeRangeFromDay(firstDay, endDay, QTimeZone("UTC"), now);
}

HVTimeRange HVTimeRange::localTimeRangeFromDay(int firstDay, int endDay, const Location& location,
                                               const QDateTime& now) {
    return timeRangeFromDay(firstDay, endDay,
                            TimeZoneNamed(location.timezone().value_or(QString())), now);
}

HVTimeRange HVTimeRange::localTimeRangeUsingTimeZoneOffsetFromDay(int firstDay, int endDay,
                                                                  const QTimeZone& zone,
                                                                  const QDateTime& now) {
    HVTimeRange range = timeRangeFromDay(firstDay, endDay, zone, now);
    // At UTC+2 local midnight is 22:00 UTC of the day before, and adding 7200 s makes it 00:00 UTC
    // of the local date. Each end uses its own offset, so a daylight-saving change inside the
    // range moves the ends by different amounts.
    range.startDtg_ = range.startDtg_.addSecs(zone.offsetFromUtc(range.startDtg_));
    range.endDtg_ = range.endDtg_.addSecs(zone.offsetFromUtc(range.endDtg_));
    return range;
}

HVTimeRange HVTimeRange::timeRangeFromNowToOffset(int hours, const QTimeZone&,
                                                  const QDateTime& now) {
    // Widened before multiplying, since an int would overflow above 596523 hours.
    return HVTimeRange(now, now.addSecs(qint64(hours) * 3600));
}

QString HVTimeRange::description() const {
    return describe(startDtg_) + QStringLiteral(" - ") + describe(endDtg_);
}

}  // namespace model
