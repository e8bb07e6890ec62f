/*
 * Checks the sunrise, sunset and daylight answers, then the sunshine seconds of a time range that
 * build on them. Small helpers make zoned moments and locations, and turn the exception for a
 * missing event into a comparable value. The almanac test ties the sun times to outside figures;
 * several later tests take expected values from the calculator itself, so they show consistency,
 * not accuracy. Calls take the longitude before the latitude, and the bare types 0 and 1 serve as
 * sunrise and sunset. One test changes the process's time zone and puts it back when it ends.
 */
#include <gtest/gtest.h>

#include <QTimeZone>
#include <cmath>
#include <ctime>
#include <variant>

#include "model/LocationResult.h"
#include "model/NamedTimeZone.h"
#include "model/PluviMapping.h"
#include "model/SunCalculations.h"
#include "tests/support/TestDates.h"

using model::HVTimeRange;
using model::IntervalTooLongException;
using model::NullPhenomenon;
using model::PluviMapping;
using model::SunCalculations;

namespace {

using testsupport::utc;

QDateTime local(int y, int m, int d, int h, int min, const QTimeZone& zone) {
    return QDateTime(QDate(y, m, d), QTime(h, min), zone);
}

// The event, or the reason of the null phenomenon.
std::variant<QDateTime, QString> event(const QDateTime& date, double lon, double lat, unsigned type,
                                       int twilight, const QTimeZone& zone) {
    try {
        return SunCalculations().sunTimesforDate(date, lon, lat, type, twilight, zone);
    } catch (const NullPhenomenon& e) {
        // Handing the reason back as a value lets two calls be compared even when neither has an
        // event. Other exceptions, such as the one for bad coordinates, pass through and fail the
        // test.
        return QString::fromStdString(e.reason());
    }
}

model::LocationResult sunPlace(double longitude, double latitude, const QTimeZone& zone) {
    model::LocationResult location;
    location.setLongitude(longitude);
    location.setLatitude(latitude);
    location.setTimezone(QString::fromUtf8(zone.id()));
    return location;
}

double sunshineAt(const HVTimeRange& range, double longitude, double latitude,
                  const QTimeZone& zone) {
    return PluviMapping::astronomicSuntimeForRange(range, sunPlace(longitude, latitude, zone));
}

}  // namespace

// Expected times from an independent almanac, PyEphem 4.1.4 (Debian python3-ephem), upper limb
// on a horizon of -0:34 without further refraction, first rising and setting after local
// midnight:
//   o = ephem.Observer(); o.lat, o.lon = LAT, LON; o.pressure = 0; o.horizon = '-0:34'
//   o.date = <local midnight in UTC>; o.next_rising(ephem.Sun()), o.next_setting(ephem.Sun())
struct AlmanacCase {
    const char* place;
    // Latitude comes first here, as in the almanac's observer, the reverse of the calculator's
    // argument order.
    double latitude, longitude;
    const char* zone;
    int year, month, day;
    // Written in UTC, so the date may be the day before the local one: Sydney's sunrise of 7 April
    // stands as 20:11:50 on 6 April, which is 06:11:50 on the 7th at UTC+10.
    const char* rise;
    const char* set;
};

TEST(SunCalculations, AgreesWithAnIndependentAlmanacWithinTwoMinutes) {
    // Five of the days are clock changes (Berlin twice, New York twice, Sydney on 7 April), where
    // an offset taken from the wrong side of the change would miss by an hour. The others add
    // solstices, the equator and a high latitude.
    const AlmanacCase cases[] = {
        {"Berlin", 52.52, 13.4, "Europe/Berlin", 2024, 3, 31, "2024-03-31T04:42:16Z",
         "2024-03-31T17:39:38Z"},
        {"Berlin", 52.52, 13.4, "Europe/Berlin", 2024, 6, 21, "2024-06-21T02:43:15Z",
         "2024-06-21T19:33:20Z"},
        {"Berlin", 52.52, 13.4, "Europe/Berlin", 2024, 12, 21, "2024-12-21T07:15:08Z",
         "2024-12-21T14:54:12Z"},
        {"Berlin", 52.52, 13.4, "Europe/Berlin", 2024, 10, 27, "2024-10-27T05:54:11Z",
         "2024-10-27T15:45:26Z"},
        {"Sydney", -33.87, 151.21, "Australia/Sydney", 2024, 4, 7, "2024-04-06T20:11:50Z",
         "2024-04-07T07:42:10Z"},
        {"Sydney", -33.87, 151.21, "Australia/Sydney", 2024, 1, 15, "2024-01-14T18:58:59Z",
         "2024-01-15T09:09:08Z"},
        {"New York", 40.71, -74.01, "America/New_York", 2024, 11, 3, "2024-11-03T11:29:20Z",
         "2024-11-03T21:49:20Z"},
        {"New York", 40.71, -74.01, "America/New_York", 2024, 3, 10, "2024-03-10T11:14:54Z",
         "2024-03-10T22:57:57Z"},
        {"Quito", -0.18, -78.47, "America/Guayaquil", 2024, 9, 22, "2024-09-22T11:03:06Z",
         "2024-09-22T23:09:33Z"},
        {"Tromso", 69.65, 18.96, "Europe/Oslo", 2024, 4, 15, "2024-04-15T02:40:40Z",
         "2024-04-15T18:50:37Z"},
        {"Cape Town", -33.92, 18.42, "Africa/Johannesburg", 2024, 7, 1, "2024-07-01T05:52:19Z",
         "2024-07-01T15:48:21Z"},
        {"Tokyo", 35.68, 139.69, "Asia/Tokyo", 2024, 2, 10, "2024-02-09T21:34:15Z",
         "2024-02-10T08:17:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.place) + " " + std::to_string(c.month) + "/" +
                     std::to_string(c.day));
        const QTimeZone zone(c.zone);
        // Any moment of the local day names the same events.
        for (int hour : {0, 12, 23}) {
            // Half past midnight comes before the hour at which clocks change on those days and
            // the other two times after it, so the answer must not depend on the offset at the
            // moment asked about.
            const QDateTime date = local(c.year, c.month, c.day, hour, 30, zone);
            SunCalculations sun;
            const QDateTime rise =
                sun.sunTimesforDate(date, c.longitude, c.latitude, SunCalculations::Sunrise, zone);
            const QDateTime set =
                sun.sunTimesforDate(date, c.longitude, c.latitude, SunCalculations::Sunset, zone);
            // Rounding to a whole minute can use up 30 s of the 120, which leaves about 90 s for
            // the calculation itself.
            EXPECT_LE(std::abs(rise.secsTo(utc(c.rise))), 120)
                << rise.toString(Qt::ISODate).toStdString();
            EXPECT_LE(std::abs(set.secsTo(utc(c.set))), 120)
                << set.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(rise.time().second(), 0);
            EXPECT_TRUE(sun.nullPhenomenon().isEmpty());
        }
    }
}

// Latitudes beyond 89.9 degrees either way count as 89.9. They are cut off, not wrapped: 123 fed
// straight into a sine would act like 57.
TEST(SunCalculations, LatitudeClampsAtThePoles) {
    const QTimeZone zone = QTimeZone::utc();
    for (const char* day :
         {"2024-03-23T12:00:00Z", "2024-09-21T12:00:00Z", "2024-06-01T12:00:00Z"}) {
        SCOPED_TRACE(day);
        for (unsigned type : {0u, 1u}) {
            EXPECT_EQ(event(utc(day), 10, 90, type, 0, zone),
                      event(utc(day), 10, 89.9, type, 0, zone));
            EXPECT_EQ(event(utc(day), 10, 123, type, 0, zone),
                      event(utc(day), 10, 89.9, type, 0, zone));
            EXPECT_EQ(event(utc(day), 10, -90, type, 0, zone),
                      event(utc(day), 10, -89.9, type, 0, zone));
            EXPECT_EQ(event(utc(day), 10, -1e9, type, 0, zone),
                      event(utc(day), 10, -89.9, type, 0, zone));
        }
    }
}

TEST(SunCalculations, PolarDayAndPolarNight) {
    const QTimeZone oslo("Europe/Oslo");
    struct Case {
        QDateTime day;
        const char* reason;
        bool daylight;
    } cases[] = {{local(2024, 6, 21, 12, 0, oslo), "sun", true},
                 {local(2024, 12, 21, 12, 0, oslo), "nosun", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        SunCalculations sun;
        try {
            sun.sunTimesforDate(c.day, 15, 80, SunCalculations::Sunrise, oslo);
            ADD_FAILURE() << "no null phenomenon";
        } catch (const NullPhenomenon& e) {
            EXPECT_EQ(e.name(), "NullPhenomenon");
            EXPECT_EQ(e.reason(), c.reason);
            // The reason also stays in the calculator, where it can be read after the exception is
            // gone.
            EXPECT_EQ(sun.nullPhenomenon(), c.reason);
        }
        // The base is local noon, so hour 0 shifts it by -12 h and hour 23 by +11 h, all within
        // the same local day.
        for (int hour : {0, 6, 12, 18, 23})
            EXPECT_EQ(sun.isDayLightAtDate(c.day.addSecs((hour - 12) * 3600), 15, 80, oslo),
                      c.daylight);
        // From 09:00 to 17:00, eight hours: in polar day all 28800 s count, in polar night none.
        // Here the missing event must not escape as an exception.
        const HVTimeRange range(c.day.addSecs(-3 * 3600), c.day.addSecs(5 * 3600));
        EXPECT_EQ(sunshineAt(range, 15, 80, oslo), c.daylight ? 8 * 3600 : 0);
    }
}

// Both ends are excluded: at the very second of sunrise it is not yet day, and at that of sunset
// no longer. One second inside is enough.
TEST(SunCalculations, DaylightIsStrictlyBetweenSunriseAndSunset) {
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime day = local(2024, 5, 20, 12, 0, berlin);
    SunCalculations sun;
    const QDateTime rise = sun.sunTimesforDate(day, 13.4, 52.52, SunCalculations::Sunrise, berlin);
    const QDateTime set = sun.sunTimesforDate(day, 13.4, 52.52, SunCalculations::Sunset, berlin);
    struct Case {
        QDateTime at;
        bool daylight;
    } cases[] = {{rise.addSecs(-1), false}, {rise, false},
                 {rise.addSecs(1), true},   {day, true},
                 {set.addSecs(-1), true},   {set, false},
                 {set.addSecs(1), false},   {local(2024, 5, 20, 0, 5, berlin), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(sun.isDayLightAtDate(c.at, 13.4, 52.52, berlin), c.daylight);
    }
}

TEST(SunCalculations, DaylightWhereTheLocalSunsetComesBeforeTheSunrise) {
    // Far east of its zone's meridian: in UTC, Tokyo's sunset (08:17) comes before its sunrise
    // (21:34) of the same UTC day.
    const QTimeZone zone = QTimeZone::utc();
    SunCalculations sun;
    const QDateTime noonUtc = utc("2024-02-10T12:00:00Z");
    const QDateTime rise =
        sun.sunTimesforDate(noonUtc, 139.69, 35.68, SunCalculations::Sunrise, zone);
    const QDateTime set =
        sun.sunTimesforDate(noonUtc, 139.69, 35.68, SunCalculations::Sunset, zone);
    ASSERT_LT(set, rise);
    // With sunset first, daylight is everything outside the stretch from sunset to sunrise. 03:00
    // lies before 08:17 and 23:00 after 21:34, so both are day; 12:00 lies between them and is
    // night.
    EXPECT_TRUE(sun.isDayLightAtDate(utc("2024-02-10T03:00:00Z"), 139.69, 35.68, zone));
    EXPECT_FALSE(sun.isDayLightAtDate(utc("2024-02-10T12:00:00Z"), 139.69, 35.68, zone));
    EXPECT_TRUE(sun.isDayLightAtDate(utc("2024-02-10T23:00:00Z"), 139.69, 35.68, zone));
}

TEST(SunCalculations, TwilightKindsOrderTheMorningsAndEvenings) {
    const QTimeZone berlin("Europe/Berlin");
    // On this date the sun sinks far enough at Berlin's latitude for all four kinds to occur;
    // around midsummer astronomical twilight would have no event there.
    const QDateTime day = local(2024, 9, 1, 12, 0, berlin);
    auto at = [&](unsigned type, int twilight) {
        return std::get<QDateTime>(event(day, 13.4, 52.52, type, twilight, berlin));
    };
    // Ordered from the lowest sun to the official horizon, so each neighbouring pair must give a
    // later morning event and an earlier evening one.
    const int kinds[] = {SunCalculations::AstronomicalTwilight, SunCalculations::NauticalTwilight,
                         SunCalculations::CivilTwilight, SunCalculations::Official};
    for (int i = 0; i + 1 < 4; ++i) {
        EXPECT_LT(at(0, kinds[i]), at(0, kinds[i + 1]));
        EXPECT_GT(at(1, kinds[i]), at(1, kinds[i + 1]));
    }
    // Any other kind is the official time.
    EXPECT_EQ(at(0, 7), at(0, SunCalculations::Official));
    EXPECT_EQ(at(1, -1), at(1, SunCalculations::Official));
}

// Run under a zone far from UTC (a machine set to UTC could not tell the system zone from UTC):
// the forms without a zone answer as in the system zone, and not as in UTC.
TEST(SunCalculations, DefaultTimeZoneFormsUseTheSystemZone) {
    const QByteArray saved = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Pacific/Kiritimati");  // UTC+14 all year
    // Makes the C library take up the changed variable; without it, cached zone data could stay in
    // use.
    tzset();
    struct Restore {
        QByteArray zone;
        bool had;
        // A destructor does the restoring because a failed ASSERT returns from the test at once,
        // and later tests in the process would otherwise run in the wrong zone.
        ~Restore() {
            if (had)
                qputenv("TZ", zone);
            else
                qunsetenv("TZ");
            tzset();
        }
    } restore{saved, hadZone};
    // Noon UTC is already 02:00 on 21 May at UTC+14, so the two zones pick different local days.
    const QDateTime day = utc("2024-05-20T12:00:00Z");
    const QTimeZone system = QTimeZone::systemTimeZone();
    ASSERT_EQ(system.offsetFromUtc(day), 14 * 3600) << system.id().toStdString();
    SunCalculations sun;
    // The day's events differ between that zone and UTC, so the comparison below can fail.
    ASSERT_NE(sun.sunTimesforDate(day, 2.35, 48.85, 0, QTimeZone::utc()),
              sun.sunTimesforDate(day, 2.35, 48.85, 0, system));
    EXPECT_EQ(sun.sunTimesforDate(day, 2.35, 48.85, 0),
              sun.sunTimesforDate(day, 2.35, 48.85, 0, system));
    EXPECT_EQ(sun.sunTimesforDate(day, 2.35, 48.85, 1, 4),
              sun.sunTimesforDate(day, 2.35, 48.85, 1, 4, system));
    EXPECT_EQ(sun.isDayLightAtDate(day, 2.35, 48.85),
              sun.isDayLightAtDate(day, 2.35, 48.85, system));
}

// An invalid date or a non-finite coordinate is refused, while a finite number far out of range
// still gets an answer.
TEST(SunCalculations, BadInputRaisesInsteadOfInventingATime) {
    SunCalculations sun;
    EXPECT_THROW(sun.sunTimesforDate(QDateTime(), 0, 0, 0, QTimeZone::utc()),
                 std::invalid_argument);
    EXPECT_THROW(sun.sunTimesforDate(utc("2024-01-01T00:00:00Z"), NAN, 0, 0, QTimeZone::utc()),
                 std::invalid_argument);
    // An infinite latitude must be caught before the clamp, which would turn it into an ordinary
    // 89.9.
    EXPECT_THROW(sun.sunTimesforDate(utc("2024-01-01T00:00:00Z"), 0, INFINITY, 0, QTimeZone::utc()),
                 std::invalid_argument);
    // A huge longitude still answers at once.
    EXPECT_NO_THROW(
        sun.sunTimesforDate(utc("2024-01-01T00:00:00Z"), 1e300, 10, 0, QTimeZone::utc()));
}

TEST(SunCalculations, UnknownZoneNamesMeanUtc) {
    const QTimeZone zone = model::TimeZoneNamed("Mars/Olympus_Mons");
    EXPECT_EQ(zone.offsetFromUtc(utc("2024-07-01T00:00:00Z")), 0);
    EXPECT_TRUE(zone.isValid());
    EXPECT_EQ(model::TimeZoneNamed("Europe/Berlin").id(), "Europe/Berlin");
}

// ---- sunshine in a range

TEST(Sunshine, RangeCasesWithSunriseAtSixAndSunsetAtSix) {
    // 1,700,000,000 leaves 80,000 when divided by 86,400, so this is 1,699,920,000. Starting on a
    // whole day lets h(6) and h(18) be read as clock times.
    const double day1 = 1'700'000'000 - std::fmod(1'700'000'000.0, 86400);  // a midnight
    const double day2 = day1 + 86400;
    auto h = [](double hours) { return hours * 3600; };
    struct Case {
        const char* name;
        double start, end, expected;
    } cases[] = {
        {"20:00 to 19:00 next day", day1 + h(20), day2 + h(19), h(12)},
        {"10:00 to 09:00 next day", day1 + h(10), day2 + h(9), h(11)},
        {"04:00 to 03:00 next day", day1 + h(4), day2 + h(3), h(12)},
        {"20:00 to 22:00", day1 + h(20), day1 + h(22), 0},
        {"03:00 to 05:00", day1 + h(3), day1 + h(5), 0},
        {"05:00 to 07:00", day1 + h(5), day1 + h(7), h(1)},
        {"07:00 to 12:00", day1 + h(7), day1 + h(12), h(5)},
        {"17:00 to 19:00", day1 + h(17), day1 + h(19), h(1)},
        {"whole day", day1, day2, h(12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole-day case ends exactly at day2 and so uses the second day's sun times, of which
        // nothing falls inside the range.
        const bool sameDay = c.end < day2;  // else the end lies in the second day
        // Within one day both pairs of sun times are the same, and that daylight must count once:
        // 07:00 to 12:00 gives 5 h, not 10. Over two days the parts add up: 10:00 to 09:00 gives 8
        // h before the first sunset and 3 h after the second sunrise.
        const double riseB = sameDay ? day1 + h(6) : day2 + h(6);
        const double setB = sameDay ? day1 + h(18) : day2 + h(18);
        EXPECT_DOUBLE_EQ(
            model::detail::SunshineSeconds(c.start, c.end, day1 + h(6), day1 + h(18), riseB, setB),
            c.expected);
    }
}

TEST(Sunshine, DayLengthsAtARealPlace) {
    const QTimeZone berlin("Europe/Berlin");
    SunCalculations sun;
    const QDateTime d1 = local(2024, 5, 20, 12, 0, berlin), d2 = local(2024, 5, 21, 12, 0, berlin);
    const QDateTime rise2 = sun.sunTimesforDate(d2, 13.4, 52.52, 0, berlin);
    const QDateTime set1 = sun.sunTimesforDate(d1, 13.4, 52.52, 1, berlin);
    const QDateTime set2 = sun.sunTimesforDate(d2, 13.4, 52.52, 1, berlin);
    auto sunshine = [&](QDateTime a, QDateTime b) {
        return sunshineAt(HVTimeRange(a, b), 13.4, 52.52, berlin);
    };
    // From after one sunset to after the next, so the range holds exactly the second day's light.
    // Sun times are whole minutes, so the seconds can be compared exactly.
    EXPECT_EQ(sunshine(local(2024, 5, 20, 22, 30, berlin), local(2024, 5, 21, 22, 0, berlin)),
              double(rise2.secsTo(set2)));
    // Ending before the sunset.
    EXPECT_EQ(sunshine(local(2024, 5, 20, 22, 30, berlin), local(2024, 5, 21, 20, 0, berlin)),
              double(rise2.secsTo(local(2024, 5, 21, 20, 0, berlin))));
    // Two pieces with the night left out: 10:00 to the first sunset, then the second sunrise to
    // 09:00.
    EXPECT_EQ(sunshine(local(2024, 5, 20, 10, 0, berlin), local(2024, 5, 21, 9, 0, berlin)),
              double(local(2024, 5, 20, 10, 0, berlin).secsTo(set1) +
                     rise2.secsTo(local(2024, 5, 21, 9, 0, berlin))));
    EXPECT_EQ(sunshine(local(2024, 5, 20, 22, 0, berlin), local(2024, 5, 20, 23, 0, berlin)), 0);
    EXPECT_EQ(sunshine(local(2024, 5, 20, 12, 0, berlin), local(2024, 5, 20, 13, 0, berlin)), 3600);
}

TEST(Sunshine, TheDayOfTheSpringChange) {
    // 31 March 2024 in Berlin has 23 hours; the whole local day holds the whole daylight.
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime start = local(2024, 3, 31, 0, 0, berlin), end = local(2024, 4, 1, 0, 0, berlin);
    ASSERT_EQ(start.secsTo(end), 23 * 3600);
    SunCalculations sun;
    const QDateTime rise = sun.sunTimesforDate(start, 13.4, 52.52, 0, berlin);
    const QDateTime set = sun.sunTimesforDate(start, 13.4, 52.52, 1, berlin);
    // Ending a minute before midnight keeps the end on 31 March, and no light is lost, as the sun
    // is long down.
    EXPECT_EQ(sunshineAt(HVTimeRange(start, end.addSecs(-60)), 13.4, 52.52, berlin),
              double(rise.secsTo(set)));
    // PyEphem: 04:42:16Z to 17:39:38Z.
    EXPECT_NEAR(rise.secsTo(set), 46642, 240);
}

TEST(Sunshine, RangeLengthLimit) {
    const QDateTime start = utc("2024-05-20T06:00:00Z");
    EXPECT_NO_THROW(sunshineAt(HVTimeRange(start, start.addSecs(86400)), 0, 50, QTimeZone::utc()));
    const HVTimeRange tooLong(start, start.addSecs(86401));
    try {
        PluviMapping::sunTimeForRange(tooLong, 0, sunPlace(0, 50, QTimeZone::utc()));
        ADD_FAILURE() << "no exception";
    } catch (const IntervalTooLongException& e) {
        EXPECT_EQ(e.reason(), "intervals may only cover up to 24h");
        EXPECT_EQ(e.name(), "IntervalTooLongException");
        EXPECT_EQ(e.range(), tooLong);
    }
}

TEST(Sunshine, RangesWithoutDatesOrBackwardsHaveNone) {
    const QDateTime noon = utc("2024-05-20T12:00:00Z");
    const QTimeZone zone = QTimeZone::utc();
    EXPECT_EQ(sunshineAt(HVTimeRange(), 0, 50, zone), 0);
    EXPECT_EQ(sunshineAt(HVTimeRange(noon, QDateTime()), 0, 50, zone), 0);
    EXPECT_EQ(sunshineAt(HVTimeRange(noon, noon.addSecs(-3600)), 0, 50, zone), 0);
    // A place the sun times cannot be computed for counts as sunny all through.
    model::LocationResult nowhere;
    nowhere.setTimezone(QString("UTC"));
    nowhere.setLatitude(50.0);  // and no longitude: not the night of longitude 0
    const QDateTime midnight = utc("2024-05-20T00:00:00Z");
    EXPECT_EQ(PluviMapping::astronomicSuntimeForRange(HVTimeRange(midnight, midnight.addSecs(900)),
                                                      nowhere),
              900);
    // sunTimesforDate throws for a NaN longitude, but the range form answers with the range's full
    // length.
    EXPECT_EQ(sunshineAt(HVTimeRange(noon, noon.addSecs(600)), NAN, 50, zone), 600);
}

TEST(Sunshine, CloudFactors) {
    // From 2 to just under 7 the factor is 1 - n/8, so 2 gives 0.75 and 6.99 gives about 0.126. At
    // 0 and 1 nothing is taken off, from 7 on nothing is left, and negative or NaN input counts as
    // no cloud.
    const struct {
        double n, factor;
    } cases[] = {{-9999, 1},           {0, 1}, {1, 1}, {2, 0.75}, {4, 0.5}, {6, 0.25},
                 {6.99, 1 - 6.99 / 8}, {7, 0}, {8, 0}, {NAN, 1}};
    // At longitude 0 these two hours lie wholly in daylight, so the cloud factor is the only thing
    // that can shorten them: 7200 s at n = 2 becomes 5400.
    const QDateTime noon = utc("2024-05-20T10:00:00Z");
    const HVTimeRange range(noon, noon.addSecs(7200));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_DOUBLE_EQ(PluviMapping::cloudFactor(c.n), c.factor);
        EXPECT_DOUBLE_EQ(PluviMapping::sunTimeForRange(range, c.n, sunPlace(0, 50, QTimeZone::utc())),
                         7200 * c.factor);
    }
}

TEST(SunCalculations, LocationForm) {
    const model::LocationResult berlin = model::LocationResult::defaultSearchResult();
    // Already 22 June in Berlin: the zone picks the local day.
    const QDateTime day = utc("2024-06-21T23:30:00Z");
    SunCalculations sun;
    const QTimeZone zone("Europe/Berlin");
    // 23:30 UTC is 01:30 on 22 June in Berlin, whose sunrise is still to come. Taking the UTC day
    // would give the sunrise of 21 June, nearly 21 hours before this moment.
    EXPECT_GT(sun.sunTimesforDate(day, berlin, SunCalculations::Sunrise), day);
    EXPECT_EQ(sun.sunTimesforDate(day, berlin, SunCalculations::Sunrise),
              sun.sunTimesforDate(day, 13.38, 52.53, SunCalculations::Sunrise, zone));
    EXPECT_EQ(sun.sunTimesforDate(day, berlin, SunCalculations::Sunset),
              sun.sunTimesforDate(day, 13.38, 52.53, SunCalculations::Sunset, zone));
    model::LocationResult unnamedZone = berlin;
    unnamedZone.setTimezone(QString("Atlantis/Capital"));
    EXPECT_EQ(sun.sunTimesforDate(day, unnamedZone, SunCalculations::Sunrise),
              sun.sunTimesforDate(day, 13.38, 52.53, SunCalculations::Sunrise, QTimeZone::utc()));
    model::LocationResult nowhere;
    EXPECT_THROW(sun.sunTimesforDate(day, nowhere, SunCalculations::Sunrise),
                 std::invalid_argument);
}

// Each event falls on the whole minute nearest to the computed time: never more than half a
// minute from it (the almanac test's two minutes cannot tell rounding from cutting off). The
// places step by a tenth of a degree, 24 s of sun time, so the computed seconds take every
// value and about half of them round up.
TEST(SunCalculations, EventsFallOnTheNearestWholeMinute) {
    const QTimeZone zone("Europe/Berlin");
    const QDateTime date = local(2024, 5, 20, 12, 0, zone);
    SunCalculations sun;
    int roundedUp = 0;
    for (int i = 0; i < 50; ++i) {
        const double longitude = 13.0 + 0.1 * i;
        for (unsigned type : {0u, 1u}) {
            const QDateTime event = sun.sunTimesforDate(date, longitude, 52.5, type, 0, zone);
            const double hours = sun.sunEventClockHours(date, longitude, 52.5, type, 0, zone);
            // The local date's midnight written as if it were UTC; the zone's offset is taken off
            // in the next step. A clock time of 05:00 gives midnight plus 18000 s minus 7200 s,
            // which is 03:00 UTC.
            const QDateTime midnight(date.toTimeZone(zone).date(), QTime(0, 0), QTimeZone::utc());
            const double exact =
                double(midnight.toSecsSinceEpoch()) + hours * 3600.0 - zone.offsetFromUtc(date);
            const double difference = double(event.toSecsSinceEpoch()) - exact;
            EXPECT_EQ(event.time().second(), 0) << longitude;
            EXPECT_EQ(event.time().msec(), 0) << longitude;
            EXPECT_LE(std::abs(difference), 30.0) << longitude << " " << type;
            roundedUp += difference > 0;
        }
    }
    // Of 100 events about half should round up. Always cutting off would give 0 and always
    // rounding up close to 100, so the two bounds catch both.
    EXPECT_GT(roundedUp, 20);
    EXPECT_LT(roundedUp, 80);
}
