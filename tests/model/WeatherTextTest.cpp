/*
 * Checks how a weather text is found: language and daylight choose a mapping id, and the id
 * together with n and ww chooses a database row, which may be missing or hold no text. Two tests
 * put a temporary table of the same name in front of the shared one, which works because SQLite
 * looks up an unqualified name among temporary tables first. They drop it again at the end, as the
 * connection is shared with other tests.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>

#include "model/LocationResult.h"
#include "model/PluviDB.h"
#include "model/PluviMapping.h"
#include "tests/model/ModelTestSupport.h"

using model::PluviMapping;

namespace {

using WeatherText = modeltest::TemporaryHome;

}  // namespace

TEST_F(WeatherText, MappingIds) {
    // An unlisted language, including a capitalised or regional code, falls back to English at
    // 2910. The night id is the day id plus one, so English is 2910 by day and 2911 by night.
    const struct {
        const char* language;
        int day;
    } cases[] = {{"de", 2900}, {"en", 2910}, {"pl", 2920},   {"nl", 2930}, {"fr", 2940},
                 {"es", 2950}, {"sv", 2960}, {"it", 2970},   {"ru", 2986}, {"ja", 2910},
                 {"DE", 2910}, {"", 2910},   {"de_DE", 2910}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(PluviMapping::mappingIdForLanguage(c.language, true), c.day);
        EXPECT_EQ(PluviMapping::mappingIdForLanguage(c.language, false), c.day + 1);
    }
}

TEST_F(WeatherText, TextsOfTheSeedDatabase) {
    const struct {
        // Fractions are cut off, not rounded, so 8.9 and 61.7 act as 8 and 61. NaN, infinity and
        // 1e12 have no int value and must be refused before any conversion.
        double n, ww;
        const char* language;
        bool daylight;
        std::optional<QString> text;
    } cases[] = {
        {0, 0, "en", true, "Clear sky"},
        {8, 2, "en", false, "Overcast"},
        {8, 61, "de", true, QString::fromUtf8("Leichter Regen")},
        {8.9, 61.7, "de", false, QString::fromUtf8("Leichter Regen")},  // integer values
        {8, 0, "fr", true, "Couvert"},
        {0, 1, "ru", false, QString::fromUtf8("Ясное небо")},
        {0, 0, "ja", true, "Clear sky"},
        {0, 100, "en", true, std::nullopt},
        {10, 0, "en", true, std::nullopt},
        {-1, 0, "en", true, std::nullopt},
        {NAN, 0, "en", true, std::nullopt},
        {0, INFINITY, "en", true, std::nullopt},
        {0, 1e12, "en", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.ww) + " " + c.language);
        EXPECT_EQ(PluviMapping::stringForN(c.n, c.ww, c.language, c.daylight), c.text);
    }
}

TEST_F(WeatherText, NullTextIsEmptyAndTheStatementComesBack) {
    // A table of the connection's own, in front of the shared database's (which another test
    // may have opened in a folder that is gone by now, so it cannot be written).
    sqlite3* db = model::PluviDB::sharedManager().dbConnection();
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(
        sqlite3_exec(
            db,
            "CREATE TEMP TABLE t_list_mapping AS SELECT * FROM main.t_list_mapping; "
            "UPDATE temp.t_list_mapping SET text = NULL WHERE id_map = 2911 AND n = 7 AND ww = 98",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    // The row exists but its text is NULL, so the result is an empty string and not a missing
    // value. Only the night id 2911 was changed; the day row keeps its text.
    EXPECT_EQ(PluviMapping::stringForN(7, 98, "en", false), QString());
    EXPECT_EQ(PluviMapping::stringForN(7, 98, "en", true), "Thunderstorm");
    PluviMapping::finalizeStatements();
    PluviMapping::finalizeStatements();  // twice is harmless
    EXPECT_EQ(PluviMapping::stringForN(7, 98, "en", true), "Thunderstorm");
    // SQLite refuses to drop a table while a statement is still reading, so success also shows
    // that the queries above were reset.
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE temp.t_list_mapping", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(PluviMapping::stringForN(7, 98, "en", false), "Thunderstorm");
}

TEST_F(WeatherText, DayOrNightAtTheLocation) {
    // Night texts of their own for the check, in front of the shared database's table.
    sqlite3* db = model::PluviDB::sharedManager().dbConnection();
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TEMP TABLE t_list_mapping AS SELECT * FROM main.t_list_mapping; "
                           "UPDATE temp.t_list_mapping SET text = 'night' WHERE id_map % 2 = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const model::LocationResult berlin = model::LocationResult::defaultSearchResult();
    const QTimeZone zone("Europe/Berlin");
    // Berlin's sun sets about 21:33 local time on 21 June and rises about 08:15 on 21 December, so
    // the cases lie on both sides of each.
    const struct {
        QDateTime date;
        const char* text;
    } cases[] = {{QDateTime(QDate(2024, 6, 21), QTime(12, 0), zone), "Clear sky"},
                 {QDateTime(QDate(2024, 6, 21), QTime(23, 30), zone), "night"},
                 {QDateTime(QDate(2024, 12, 21), QTime(7, 0), zone), "night"},
                 {QDateTime(QDate(2024, 12, 21), QTime(9, 0), zone), "Clear sky"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(PluviMapping::stringForN(0, 0, "en", c.date, berlin), c.text);
    }
    // Without coordinates the day text.
    model::LocationResult nowhere;
    // This is the 23:30 case, which reads "night" for Berlin.
    EXPECT_EQ(PluviMapping::stringForN(0, 0, "en", cases[1].date, nowhere), "Clear sky");
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE temp.t_list_mapping", nullptr, nullptr, nullptr),
              SQLITE_OK);
}
