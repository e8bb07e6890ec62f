#pragma once
// A span of time between two instants, as the weather queries, the store's clean-up, the
// alert filter and the sunshine estimate take it. The day spans run from local midnight at
// the beginning of day `firstDay` to local midnight at the beginning of day `endDay`, both
// counted from today in the given zone, so they cover days firstDay to endDay - 1 in full.
//
// Every operation that reads the clock takes `now` as its last argument (the current time
// by default) so that tests can fix it. Safe on any thread.
#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace model {

class Location;

class HVTimeRange {
public:
    HVTimeRange() = default;
    HVTimeRange(QDateTime start, QDateTime end)
        : startDtg_(std::move(start)), endDtg_(std::move(end)) {}

    // A null date while the creator has not set one.
    const QDateTime& startDtg() const { return startDtg_; }
    void setStartDtg(QDateTime date) { startDtg_ = std::move(date); }
    const QDateTime& endDtg() const { return endDtg_; }
    void setEndDtg(QDateTime date) { endDtg_ = std::move(date); }

    static HVTimeRange timeRangeFromDay(int firstDay, int endDay, const QTimeZone& zone,
                                        const QDateTime& now = QDateTime::currentDateTimeUtc());
    // The day span in the zone named "UTC".
    static HVTimeRange utcTimeRangeFromDay(int firstDay, int endDay,
                                           const QDateTime& now = QDateTime::currentDateTimeUtc());
    // The day span in the zone the location's `timezone` names (UTC for an unknown name).
    static HVTimeRange localTimeRangeFromDay(
        int firstDay, int endDay, const Location& location,
        const QDateTime& now = QDateTime::currentDateTimeUtc());
    // The day span in `zone`, each end then moved by the zone's offset from UTC at that end
    // (later east of Greenwich).
    static HVTimeRange localTimeRangeUsingTimeZoneOffsetFromDay(
        int firstDay, int endDay, const QTimeZone& zone,
        const QDateTime& now = QDateTime::currentDateTimeUtc());
    // From now to `hours` hours later; the zone does not matter.
    static HVTimeRange timeRangeFromNowToOffset(
        int hours, const QTimeZone& zone, const QDateTime& now = QDateTime::currentDateTimeUtc());

    // "<start> - <end>", each as "yyyy-MM-dd HH:mm:ss +0000" or "(null)".
    QString description() const;

    bool operator==(const HVTimeRange&) const = default;

private:
    QDateTime startDtg_, endDtg_;
};

}  // namespace model
