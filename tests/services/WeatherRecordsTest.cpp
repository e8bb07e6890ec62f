// The weather records: their unit-formatted strings, kept until the units change, the weekend
// test in UTC whatever the device's zone, and their dictionaries.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/WeatherRecords.h"
#include "tests/services/WeatherTestSupport.h"

using services::WSDay;
using services::WSHour;
using services::WSObs;

namespace {

// Runs each test from the same units. The defaults object is shared by the tests, so a unit one
// test sets to 1 or 2 would carry over into the next; SetUp therefore writes 0 for all three
// settings and then posts the change.
struct WeatherRecordsTest : ::testing::Test {
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();

    void SetUp() override {
        weathertest::processHome();
        testsupport::ensureQtApp();
        for (const char* key : {"temperature", "precipitation", "wind"})
            defaults.setInteger(0, key);
        unitsChanged();
    }
    // Writing a default does not by itself refresh strings already formatted, so the tests post
    // the notification by hand at the moment they want the change to count.
    static void unitsChanged() {
        platform::NotificationCenter::defaultCenter().postNotificationName(
            services::kHVUserDefaultsDidChangeNotification);
    }
};

// Runs with the process's zone set to `zone`.
struct ZoneScope {
    // A copy, because setenv may invalidate the pointer getenv returned.
    std::string previous;
    bool had;
    explicit ZoneScope(const char* zone) {
        const char* tz = getenv("TZ");
        // Tells an unset TZ from an empty one, so that the destructor removes the variable instead
        // of leaving it empty.
        had = tz != nullptr;
        if (had) previous = tz;
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again; without it local-time conversions could keep the
        // earlier zone.
        tzset();
    }
    ~ZoneScope() {
        had ? setenv("TZ", previous.c_str(), 1) : unsetenv("TZ");
        tzset();
    }
};

}  // namespace

TEST_F(WeatherRecordsTest, AUnitChangeShowsOnlyAfterTheNotification) {
    WSObs obs;
    obs.tt = 20;
    EXPECT_EQ(obs.formattedTt(), QString::fromUtf8("20°C"));

    defaults.setInteger(1, "temperature");
    EXPECT_EQ(obs.formattedTt(), QString::fromUtf8("20°C")) << "kept until the units change";

    unitsChanged();
    // 20 * 9 / 5 + 32 = 68.
    EXPECT_EQ(obs.formattedTt(), QString::fromUtf8("68°F"));
}

TEST_F(WeatherRecordsTest, ResetCacheComputesTheStringsAnew) {
    WSHour hour;
    hour.rrr = 2.5;
    EXPECT_EQ(hour.formattedRrr(), QStringLiteral("2.5mm"));
    defaults.setInteger(1, "precipitation");
    EXPECT_EQ(hour.formattedRrr(), QStringLiteral("2.5mm"));
    // No notification is posted here, so only resetCache can have dropped the kept string. 2.5 mm
    // / 25.4 is 0.098 in, shown with one decimal as 0.1.
    hour.resetCache();
    EXPECT_EQ(hour.formattedRrr(), QStringLiteral("0.1in"));
}

TEST_F(WeatherRecordsTest, MissingValuesFormatAsTheSystemFixesThem) {
    WSObs obs;
    obs.tt = -9999;
    EXPECT_EQ(obs.formattedTt(), QStringLiteral("-"));
    WSObs unset;
    EXPECT_EQ(unset.formattedTt(), QStringLiteral("-")) << "a value never written is missing";

    WSDay day;
    day.prrr = -9999;
    // formattedPrrr has no dash for a missing value: the number is printed as it stands, with the
    // percent sign.
    EXPECT_EQ(day.formattedPrrr(), QStringLiteral("-9999%"));
    day.tx = 25;
    day.tn = 11;
    EXPECT_EQ(day.formattedTx(), QString::fromUtf8("25°C"));
    EXPECT_EQ(day.formattedTn(), QString::fromUtf8("11°C"));
}

TEST_F(WeatherRecordsTest, WindSpeedsFollowTheWindUnit) {
    WSDay day;
    day.ff = 10;
    day.ffg = 20;
    defaults.setInteger(2, "wind");  // km/h
    unitsChanged();
    // The stored speeds are knots: 10 * 1.852 = 18.52 rounds to 19, and 20 * 1.852 = 37.04 to 37.
    EXPECT_EQ(day.formattedSimpleWindSpeed(), QStringLiteral("19"));
    EXPECT_EQ(day.formattedSimpleWindMaxSpeed(), QStringLiteral("37"));
}

TEST_F(WeatherRecordsTest, SaturdayAndSundayInUtcAreTheWeekendInAnyZone) {
    const struct {
        QDateTime date;
        bool weekend;
    } cases[] = {
        {QDateTime(QDate(2013, 5, 4), QTime(0, 0), Qt::UTC), true},     // Saturday
        {QDateTime(QDate(2013, 5, 5), QTime(23, 59), Qt::UTC), true},   // Sunday
        {QDateTime(QDate(2013, 5, 3), QTime(23, 30), Qt::UTC), false},  // Friday
        {QDateTime(QDate(2013, 5, 6), QTime(0, 0), Qt::UTC), false},    // Monday
    };
    // The zones lie on both sides of UTC, so a test in local time would fail: Saturday 00:00 UTC
    // is still Friday 14:00 in Honolulu, and Friday 23:30 UTC is already Saturday 08:30 in Tokyo.
    for (const char* zone : {"Pacific/Honolulu", "Asia/Tokyo", "UTC"}) {
        const ZoneScope scope(zone);
        for (const auto& c : cases) {
            // A new record for each case, so that no answer kept from an earlier date can satisfy
            // the check.
            WSDay day;
            day.date = c.date;
            EXPECT_EQ(day.isWeekend(), c.weekend) << zone << " " << c.date.toString().toStdString();
            EXPECT_TRUE(day.weekendSet());
        }
    }
}

TEST_F(WeatherRecordsTest, DictionariesCarryDatesAsSecondsAndLeaveUnsetValuesOut) {
    WSObs obs;
    obs.uid = 7;
    obs.date = QDateTime::fromSecsSinceEpoch(100, Qt::UTC);
    obs.insertDtg = QDateTime::fromMSecsSinceEpoch(250500, Qt::UTC);
    // An explicit -9999 still counts as a value for the dictionary. These ten plus uid, date and
    // insertDtg make the 13 entries below; ppp, never written, is left out until it is set, which
    // makes 14.
    for (auto* value : {&obs.tt, &obs.td, &obs.ff, &obs.dd, &obs.ffg, &obs.rrr, &obs.rrrh,
                        &obs.symbol, &obs.n, &obs.ww})
        *value = -9999;
    const QVariantMap dict = obs.asDict();
    EXPECT_EQ(dict.value("date").toDouble(), 100.0);
    EXPECT_EQ(dict.value("insertDtg").toDouble(), 250.5);
    EXPECT_FALSE(dict.contains("ppp"));
    EXPECT_EQ(dict.size(), 13);
    obs.ppp = 1013;
    EXPECT_EQ(obs.asDict().size(), 14);
    EXPECT_EQ(obs.asDict().value("uid").toLongLong(), 7);

    WSDay day;
    day.uid = 7;
    day.date = obs.date;
    day.insertDtg = obs.insertDtg;
    for (const auto& field : WSDay::fields()) day.*field.member = 1;
    const QVariantMap dayDict = day.asDict();
    EXPECT_EQ(dayDict.size(), 21);
    for (const char* left : {"sun", "uvi", "uvic"}) EXPECT_FALSE(dayDict.contains(left)) << left;
}
