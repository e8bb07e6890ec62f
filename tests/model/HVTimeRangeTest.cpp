/*
 * Checks how day numbers counted from today become a pair of instants. Day 0 is the calendar day
 * that contains now in the chosen zone, and both ends fall on the start of a day, so the length in
 * hours changes when the clocks do. Two variants differ: one shifts each local midnight to the
 * same wall time in UTC, and the other counts elapsed hours from now. Apart from one live check at
 * the end, now is passed in, so results do not depend on the day of the run.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "model/HVTimeRange.h"
#include "model/LocationResult.h"
#include "tests/support/TestDates.h"

using model::HVTimeRange;

namespace {

using testsupport::utc;

// Takes wall-clock time in the named zone, so the expected values can be written as local
// midnights.
QDateTime local(int y, int m, int d, int h, int min, const char* zone) {
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone(zone));
}

}  // namespace

TEST(HVTimeRange, NewRangeHasNoDates) {
    HVTimeRange range;
    EXPECT_FALSE(range.startDtg().isValid());
    EXPECT_FALSE(range.endDtg().isValid());
    // An unset date prints as "(null)", so describing an empty range is allowed.
    EXPECT_EQ(range.description(), "(null) - (null)");
    range.setStartDtg(utc("2024-05-06T00:00:00Z"));
    range.setEndDtg(utc("2024-05-07T12:30:05Z"));
    EXPECT_EQ(range.description(), "2024-05-06 00:00:00 +0000 - 2024-05-07 12:30:05 +0000");
}

TEST(HVTimeRange, UtcTomorrowLateInTheEvening) {
    // Half an hour before midnight on 5 May, day 1 is already 6 May: days are counted by the
    // calendar, not in steps of 24 hours.
    const auto range = HVTimeRange::utcTimeRangeFromDay(1, 2, utc("2024-05-05T23:30:00Z"));
    EXPECT_EQ(range.startDtg(), utc("2024-05-06T00:00:00Z"));
    EXPECT_EQ(range.endDtg(), utc("2024-05-07T00:00:00Z"));
}

// One span in days relative to today, where end is the day at whose start the range stops. The
// expected length is given separately in elapsed seconds, so a clock change shows up as a number.
struct DaySpanCase {
    const char* name;
    int first, end;
    const char* zone;
    QDateTime now;
    QDateTime start, stop;
    qint64 seconds;
};

TEST(HVTimeRange, DaySpans) {
    const DaySpanCase cases[] = {
        {"empty span today", 0, 0, "Europe/Berlin", local(2024, 7, 10, 15, 0, "Europe/Berlin"),
         local(2024, 7, 10, 0, 0, "Europe/Berlin"), local(2024, 7, 10, 0, 0, "Europe/Berlin"), 0},
        {"yesterday", -1, 0, "UTC", utc("2024-07-10T15:00:00Z"), utc("2024-07-09T00:00:00Z"),
         utc("2024-07-10T00:00:00Z"), 86400},
        // The clocks go forward on 31 March: one hour short of 144 h.
        {"week over the spring change", 0, 6, "Europe/Berlin",
         local(2024, 3, 28, 12, 0, "Europe/Berlin"), local(2024, 3, 28, 0, 0, "Europe/Berlin"),
         local(2024, 4, 3, 0, 0, "Europe/Berlin"), 143 * 3600},
        {"week over the autumn change", 0, 6, "America/New_York",
         local(2024, 11, 1, 8, 0, "America/New_York"), local(2024, 11, 1, 0, 0, "America/New_York"),
         local(2024, 11, 7, 0, 0, "America/New_York"), 145 * 3600},
        {"month end rolls over", 0, 6, "UTC", utc("2024-04-30T10:00:00Z"),
         utc("2024-04-30T00:00:00Z"), utc("2024-05-06T00:00:00Z"), 6 * 86400},
        {"year start rolls back", -3, 1, "UTC", utc("2024-01-01T10:00:00Z"),
         utc("2023-12-29T00:00:00Z"), utc("2024-01-02T00:00:00Z"), 4 * 86400},
        // 'Now' is already the next day in Tokyo.
        {"today is the zone's today", 0, 1, "Asia/Tokyo", utc("2024-07-10T20:00:00Z"),
         local(2024, 7, 11, 0, 0, "Asia/Tokyo"), local(2024, 7, 12, 0, 0, "Asia/Tokyo"), 86400},
        // 4 November 2018 had no midnight in Sao Paulo: the day began at 01:00.
        {"day without midnight", 0, 1, "America/Sao_Paulo",
         local(2018, 11, 4, 12, 0, "America/Sao_Paulo"), utc("2018-11-04T03:00:00Z"),
         local(2018, 11, 5, 0, 0, "America/Sao_Paulo"), 23 * 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto range = HVTimeRange::timeRangeFromDay(c.first, c.end, QTimeZone(c.zone), c.now);
        ASSERT_TRUE(range.startDtg().isValid());
        // QDateTime compares instants, so an expected value may be written in another zone: 03:00
        // UTC is 01:00 in Sao Paulo that day.
        EXPECT_EQ(range.startDtg(), c.start) << range.description().toStdString();
        EXPECT_EQ(range.endDtg(), c.stop) << range.description().toStdString();
        EXPECT_EQ(range.startDtg().secsTo(range.endDtg()), c.seconds);
    }
}

TEST(HVTimeRange, LocalRangeUsesTheLocationZoneAndUtcForUnknownNames) {
    // At this instant Berlin, at +2 h, has 01:30 on 11 July while UTC is still on 10 July, so the
    // start date shows which zone was used.
    const QDateTime now = utc("2024-07-10T23:30:00Z");
    model::LocationResult place = model::LocationResult::defaultSearchResult();  // Berlin
    const auto berlin = HVTimeRange::localTimeRangeFromDay(0, 1, place, now);
    EXPECT_EQ(berlin.startDtg(), local(2024, 7, 11, 0, 0, "Europe/Berlin"));
    place.setTimezone(QString("Nowhere/Atlantis"));
    const auto unknown = HVTimeRange::localTimeRangeFromDay(0, 1, place, now);
    EXPECT_EQ(unknown.startDtg(), utc("2024-07-10T00:00:00Z"));
    place.setTimezone(std::nullopt);
    // A missing zone gives the same range as an unknown name.
    EXPECT_EQ(HVTimeRange::localTimeRangeFromDay(0, 1, place, now), unknown);
    EXPECT_EQ(unknown.startDtg(), utc("2024-07-10T00:00:00Z"));
    EXPECT_EQ(unknown.endDtg(), utc("2024-07-11T00:00:00Z"));
}

TEST(HVTimeRange, OffsetRangeMovesEachEndByItsOwnOffset) {
    // Midnight of 31 March is still winter time (+1 h), midnight of 1 April summer time (+2 h).
    const QTimeZone berlin("Europe/Berlin");
    // Berlin's midnights are 23:00 UTC on 30 March and 22:00 UTC on 31 March. Adding 1 h and 2 h
    // brings both to 00:00 UTC; using the first offset twice would end the range at 23:00.
    const auto range = HVTimeRange::localTimeRangeUsingTimeZoneOffsetFromDay(
        0, 1, berlin, local(2024, 3, 31, 12, 0, "Europe/Berlin"));
    EXPECT_EQ(range.startDtg(), utc("2024-03-31T00:00:00Z"));
    EXPECT_EQ(range.endDtg(), utc("2024-04-01T00:00:00Z"));
    const auto west = HVTimeRange::localTimeRangeUsingTimeZoneOffsetFromDay(
        0, 1, QTimeZone("America/New_York"), utc("2024-07-10T12:00:00Z"));
    // West of Greenwich the shift is negative: 04:00 UTC less 4 h.
    EXPECT_EQ(west.startDtg(), utc("2024-07-10T00:00:00Z"));
}

TEST(HVTimeRange, FromNowIsExactInEveryZone) {
    // Half an hour before the clocks change in Berlin, so adding a calendar day there would give
    // 23 hours instead of 24.
    const QDateTime now = utc("2024-03-31T00:30:00Z");
    for (const char* zone : {"UTC", "Europe/Berlin", "Pacific/Chatham", "America/St_Johns"}) {
        SCOPED_TRACE(zone);
        const auto range = HVTimeRange::timeRangeFromNowToOffset(24, QTimeZone(zone), now);
        EXPECT_EQ(range.startDtg(), now);
        EXPECT_EQ(range.startDtg().secsTo(range.endDtg()), 86400);
    }
    // Without a now argument the current time is used, hence the 5 s of slack. A negative offset
    // puts the end before the start, and the two are not swapped.
    const auto live = HVTimeRange::timeRangeFromNowToOffset(-2, QTimeZone::utc());
    EXPECT_LE(live.startDtg().secsTo(QDateTime::currentDateTimeUtc()), 5);
    EXPECT_EQ(live.startDtg().secsTo(live.endDtg()), -7200);
}
