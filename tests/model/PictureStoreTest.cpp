/*
 * Tests the picture store from parsing to display: a feed becomes a list of descriptors, the list
 * is written to a SQLite table, queries build lists from the rows, and descriptors fetch their
 * files into the player folder and read them back. The database tests work on a copy of the seed
 * in a temporary home, and the download tests add an in-process server and a recording delegate.
 * Prepared statements are static state of the model classes, so they must be finalized before a
 * connection closes. Downloads end on the main loop, so tests run it until the expected number of
 * ends is reached.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QImage>
#include <QTimeZone>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ModelTestSupport.h"
#include "model/HVImageDownload.h"
#include "model/ImageCache.h"
#include "model/ImageDescriptor.h"
#include "model/ImageList.h"
#include "model/PictureParser.h"
#include "model/PluviDB.h"
#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/NotificationCenter.h"
#include "tests/support/HttpServer.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/QtApp.h"
#include "tests/support/TestDates.h"

using model::HVImageDelegate;
using model::HVImageDownload;
using model::ImageDescriptor;
using model::ImageList;
using model::PictureParser;

namespace {

namespace fs = std::filesystem;

using testsupport::utc;

// Tests give pictures different widths to tell afterwards which answer, or which old file, they
// are looking at.
std::string png(int width = 4, int height = 3, QRgb colour = qRgb(0, 96, 172)) {
    return testsupport::pngOfColour(width, height, colour);
}

TEST(ImageDescriptor, ParsesBothTimeStampForms) {
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    };
    // Expected times are in UTC, so the offset is subtracted: 10:00-0130 becomes 11:30 and
    // 23:30+0100 becomes 22:30. Seconds count only in the form whose zone has a colon:
    // 23:45:10+00:00 keeps its 10, 10:15:59+0200 loses its 59. Impossible values are refused, not
    // rolled over, so 30 February does not turn into a day in March.
    const Case cases[] = {
        {"2013-04-02T10:00:00+02:00", utc(2013, 4, 2, 8, 0)},
        {"2013-04-02T10:00-0130", utc(2013, 4, 2, 11, 30)},
        {"2013-04-02T10:00:00-05:30", utc(2013, 4, 2, 15, 30)},
        {"2013-04-02T23:45:10+00:00", utc(2013, 4, 2, 23, 45, 10)},
        {"2013-12-31T23:30+0100", utc(2013, 12, 31, 22, 30)},
        {"2013-04-02T10:15:59+0200", utc(2013, 4, 2, 8, 15)},  // seconds are not read here
        {"2013-04-02T10:00+02", utc(2013, 4, 2, 8, 0)},
        {"2013-04-02", std::nullopt},        // no "T"
        {"2013-04-02T10:00", std::nullopt},  // no zone
        {"", std::nullopt},
        {"T1", std::nullopt},
        {"2013-13-02T10:00:00+02:00", std::nullopt},
        {"2013-02-30T10:00+0100", std::nullopt},
        {"2013-04-02T25:00+0100", std::nullopt},
        {"2013-04-02T10:00+9999", std::nullopt},
        {"2013-04-02T10:00:00+02:0x", std::nullopt},
        {"xxxx-04-02T10:00+0100", std::nullopt},
        {"2013-04-02T10:00:00 +02:00", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = ImageDescriptor::safeParseFullTimestamp(QString::fromLatin1(c.text));
        EXPECT_EQ(parsed, c.expected) << c.text;
    }
}

TEST(ImageDescriptor, ReadsItsDictionaryAndComparesByNameAreaAndTime) {
    const QVariantMap dict = {{"src", "radar_0800.png"}, {"area", "de"},
                              {"type", "radar"},         {"baseUrl", "http://example.invalid/pics"},
                              {"loadedWith", 49},        {"dtg", "2013-04-02T10:00:00+02:00"}};
    const auto a = std::make_shared<ImageDescriptor>(dict);
    EXPECT_EQ(a->name(), QStringLiteral("radar_0800.png"));
    EXPECT_EQ(a->area(), QStringLiteral("de"));
    EXPECT_EQ(a->imgtype(), QStringLiteral("radar"));
    EXPECT_EQ(a->loadedWith(), 49);
    EXPECT_EQ(a->dtg(), utc(2013, 4, 2, 8, 0));
    // The download address is the base address, a slash and the source name; area and type have no
    // part in it.
    EXPECT_EQ(a->URLForNetDownload(), QStringLiteral("http://example.invalid/pics/radar_0800.png"));
    // The time is printed in UTC, so 10:00 at +02:00 reads 08:00 here.
    EXPECT_EQ(a->description(),
              QStringLiteral("2013-04-02 08:00:00 +0000 radar de radar_0800.png"));

    QVariantMap other = dict;
    other["type"] = "satellit";  // the kind does not count
    other["baseUrl"] = "http://elsewhere.invalid";
    const ImageDescriptor b(other);
    EXPECT_TRUE(*a == b);
    // Equal descriptors must have equal hashes, so the hash may not take in the type or the base
    // address, which differ here.
    EXPECT_EQ(a->hash(), b.hash());
    other["dtg"] = "2013-04-02T10:05:00+02:00";
    const ImageDescriptor later(other);
    EXPECT_FALSE(*a == later);
    // Five minutes later: the earlier picture compares as -1, the later as 1, and equal times as
    // 0.
    EXPECT_EQ(a->compareDTG(later), -1);
    EXPECT_EQ(later.compareDTG(*a), 1);
    EXPECT_EQ(a->compareDTG(b), 0);
}

TEST(ImageList, SatelliteAreasInTableOrder) {
    struct Case {
        double longitude, latitude;
        const char* area;  // null: none
    };
    // Longitude comes first. Some points lie close to a border: at latitude 60 longitude -40.01 is
    // still "na", while -35 at latitude 78 belongs to no area.
    const Case cases[] = {
        {10, 50, "eu"},     {78, 20, "as"},     {35, 39, "eu"},    {120, -30, "au"},
        {-100, 40, "na"},   {-60, -20, "sa"},   {20, 0, "af"},     {-30, 81, "eu"},
        {180, 10, "au"},    {10, 36, "eu"},     {0, -80, nullptr}, {-175, 0, nullptr},
        {-35, 78, nullptr}, {-40.01, 60, "na"},
    };
    for (const Case& c : cases) {
        const auto area = ImageList::regionForLongitude(c.longitude, c.latitude, "satellit");
        // The result is an optional, so a point outside the areas is told apart from one with an
        // empty name.
        if (c.area)
            EXPECT_EQ(area, QString::fromLatin1(c.area)) << c.longitude << "," << c.latitude;
        else
            EXPECT_FALSE(area) << c.longitude << "," << c.latitude << " " << area->toStdString();
    }
    // The areas are made again after they were dropped.
    ImageList::finalizeStatements();
    EXPECT_EQ(ImageList::regionForLongitude(10, 50, "satellit"), QStringLiteral("eu"));
    // The answer is an index into the list passed in, not an area name, so an empty list can give
    // none.
    EXPECT_EQ(ImageList::bestRegionForPoint(QPointF(1, 2), {"eu", "as"}), 0);
    EXPECT_FALSE(ImageList::bestRegionForPoint(QPointF(1, 2), {}));
}

// A copy of the seed database in the temporary home, and the settings of the lists.
struct PictureDatabaseTest : modeltest::TemporaryHome {
    // The seed is copied before the open because it brings the tables, among them t_data_pics and
    // t_list_country_to_region, which the tests use without creating them.
    void SetUp() override {
        TemporaryHome::SetUp();
        fs::create_directories(path("Caches"));
        fs::copy_file(modeltest::seedPath(), dbPath());
        ASSERT_EQ(sqlite3_open(dbPath().c_str(), &db), SQLITE_OK);
    }
    // Statements still bound to this connection would keep it alive after sqlite3_close_v2 and be
    // left over for the next test, so they go first. A null db is allowed: closing it does
    // nothing.
    void TearDown() override {
        ImageList::finalizeStatements();
        ImageDescriptor::finalizeStatements();
        sqlite3_close_v2(db);
        TemporaryHome::TearDown();
    }
    std::string dbPath() const { return path("Caches/test.sqlite"); }

    // Writes a row past the model classes, with values in the table's column order. It is a plain
    // insert, so a repeated key fails the step; rows of one area, kind and country therefore need
    // different times.
    void insertRow(double dtg, const char* area, const char* type, int country,
                   const char* name = "p.png") {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "insert into t_data_pics values(?,?,?,?,?,?,?)", -1, &s,
                                     nullptr),
                  SQLITE_OK);
        sqlite3_bind_double(s, 1, dtg);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the pointer need only
        // stay valid during the bind.
        sqlite3_bind_text(s, 2, area, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, type, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 4, "http://example.invalid", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 5, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 6, country);
        sqlite3_bind_double(s, 7, now());
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    }
    // The condition is pasted into the SQL text, so it must be a literal of the tests. The default
    // "1" is true for every row.
    int64_t count(const std::string& where = "1") {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, ("select count(*) from t_data_pics where " + where).c_str(), -1, &s,
                           nullptr);
        // Stays -1 if the query cannot be prepared or run, so a failure is not mistaken for an
        // empty table.
        int64_t n = -1;
        if (sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return n;
    }
    // Whole seconds, so a time stored as a double and read back as a QDateTime compares equal.
    static double now() { return double(QDateTime::currentSecsSinceEpoch()); }

    std::shared_ptr<ImageDescriptor> picture(const char* area, const char* type, double dtg,
                                             const char* name, std::optional<int32_t> country) {
        auto p = std::make_shared<ImageDescriptor>();
        p->setArea(area);
        p->setImgtype(type);
        // A time of 0 or less leaves the descriptor without one, which is how a test makes a
        // picture the table refuses.
        if (dtg > 0) p->setDtg(QDateTime::fromSecsSinceEpoch(qint64(dtg), QTimeZone::utc()));
        p->setName(name);
        p->setBaseUrl("http://example.invalid");
        p->setLoadedWith(country);
        return p;
    }

    sqlite3* db = nullptr;
};

TEST_F(PictureDatabaseTest, RegionOfACountryFromTheSeed) {
    ImageList list(*defaults);
    EXPECT_EQ(list.regionForCountryId(49, db), QStringLiteral("eu"));
    EXPECT_EQ(list.regionForCountryId(1, db), QStringLiteral("na"));
    EXPECT_FALSE(list.regionForCountryId(999999, db));
    // A country that is listed with an empty area is treated like one that is not listed.
    ASSERT_EQ(sqlite3_exec(db, "insert into t_list_country_to_region values(999998, '')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    EXPECT_FALSE(list.regionForCountryId(999998, db));
    // The place is San Francisco, yet the answer is 49: for radar the lookup gives this country
    // even far away from it.
    EXPECT_EQ(list.countryIDForLongitude(-122.4, 37.8, "radar"), 49);
}

TEST_F(PictureDatabaseTest, QueryLimitsFollowTheSettings) {
    const double t = now();
    // Forecasts every 30 minutes from an hour ago; observations every 12 hours over 7 days.
    for (int i = 0; i < 12; ++i) insertRow(t - 3600 + i * 1800, "de", "progradar", 49);
    // Five days are 10 x 43200 seconds, so i = 0 to 10 fall inside, 11 rows. The extra 60 seconds
    // keep the row of i = 10, at t + 60 - 432000, inside the window while the test runs.
    for (int i = 0; i < 14; ++i) insertRow(t + 60 - i * 43200, "de", "radar", 49);
    insertRow(t, "de", "radar", 33);  // another country

    struct Case {
        const char* kind;
        std::optional<int> numImg, numProgImg;
        size_t rows;
    };
    // Forecasts give 2 rows for each one asked for, observations 5. An unset count works as 2, but
    // a stored 0 is a real request for nothing. For the count of 9 the limit would be 45, and the
    // five-day window cuts it to the 11 rows there are.
    const Case cases[] = {
        {"progradar", std::nullopt, 3, 6},             // 3 x 2
        {"progradar", std::nullopt, std::nullopt, 4},  // unset: 2 x 2, not LIMIT 0
        {"progradar", std::nullopt, 0, 0},             // asked for none
        {"progradar", std::nullopt, -3, 4},            // a negative count is no count
        {"radar", 2, std::nullopt, 10},                // 2 x 5, inside five days
        {"radar", std::nullopt, std::nullopt, 10},
        {"radar", 1, std::nullopt, 5},
        {"radar", 9, std::nullopt, 11},  // all of the last five days
    };
    for (const Case& c : cases) {
        // The cases share one settings object. Removing both keys makes them unset, which differs
        // from 0, and keeps a case from seeing the counts of the one before.
        defaults->removeObjectForKey(model::kNumImgKey);
        defaults->removeObjectForKey(model::kNumProgImgKey);
        if (c.numImg) defaults->setInteger(*c.numImg, model::kNumImgKey);
        if (c.numProgImg) defaults->setInteger(*c.numProgImg, model::kNumProgImgKey);
        const auto list = ImageList::initWithCountryId(49, c.kind, db, *defaults);
        const auto& images = list->images();
        EXPECT_EQ(images.size(), c.rows)
            << c.kind << " " << c.numImg.value_or(-1) << " " << c.numProgImg.value_or(-1);
        const bool forecast = QString(c.kind).startsWith("prog");
        for (size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(images[i]->loadedWith(), 49);
            const double dtg = images[i]->dtg().toSecsSinceEpoch();
            // The store reads its own clock, so the bound is compared with one second of slack.
            EXPECT_GE(dtg, forecast ? t - 1800 - 1 : t - 432000 - 1);
            // The order decides which rows a limit keeps: the earliest forecasts, but the newest
            // observations.
            if (i > 0) {
                // Forecasts oldest first, observations newest first.
                if (forecast)
                    EXPECT_LT(images[i - 1]->dtg(), images[i]->dtg());
                else
                    EXPECT_GT(images[i - 1]->dtg(), images[i]->dtg());
            }
        }
    }
}

// A row whose time lies millions of years away (a damaged database) reads without a time, as a
// row without one does, never as some day in another age; its neighbours read as stored.
TEST_F(PictureDatabaseTest, AStoredTimePastAnyDateReadsAsNone) {
    const double t = now();
    insertRow(t, "de", "radar", 49, "ordinary.png");
    // Both values exceed the largest 64-bit integer, about 9.2e18, so turning them into whole
    // seconds without a range check is undefined in C++.
    insertRow(1e20, "de", "radar", 49, "far.png");
    insertRow(1e300, "de", "radar", 49, "farther.png");
    // Allows 9 x 5 = 45 rows, so the limit cannot hide one of the three. The damaged rows stay in
    // the list and lack only their time.
    defaults->setInteger(9, model::kNumImgKey);
    const auto list = ImageList::initWithCountryId(49, "radar", db, *defaults);
    ASSERT_EQ(list->images().size(), 3u);
    for (const auto& image : list->images()) {
        SCOPED_TRACE(image->name().toStdString());
        if (image->name() == "ordinary.png")
            EXPECT_EQ(image->dtg(), QDateTime::fromSecsSinceEpoch(qint64(t), QTimeZone::utc()));
        else
            EXPECT_FALSE(image->dtg().isValid());
    }
}

TEST_F(PictureDatabaseTest, AreaAndPlaceQueries) {
    const double t = now();
    // Twelve pictures a quarter of an hour apart, all within the last three hours, so it is the
    // limit of 2 x 5 = 10 that cuts the list and not the age.
    for (int i = 0; i < 12; ++i) insertRow(t - i * 900, "eu", "satellit", 0);
    insertRow(t, "as", "satellit", 0);
    defaults->setInteger(2, model::kNumImgKey);

    const auto byArea = ImageList::initWithArea("eu", "satellit", db, *defaults);
    EXPECT_EQ(byArea->images().size(), 10u);
    EXPECT_EQ(byArea->area(), QStringLiteral("eu"));
    // Germany's satellite area from the seed.
    const auto byCountry = ImageList::initWithCountryId(49, "satellit", db, *defaults);
    EXPECT_EQ(byCountry->area(), QStringLiteral("eu"));
    EXPECT_EQ(byCountry->images().size(), 10u);
    // A place in the "as" band only.
    const auto byPlace = ImageList::initWithLongitude(78, 20, "satellit", db, *defaults);
    EXPECT_EQ(byPlace->area(), QStringLiteral("as"));
    EXPECT_EQ(byPlace->images().size(), 1u);
    // A place in no area lists nothing.
    EXPECT_TRUE(ImageList::initWithLongitude(0, -80, "satellit", db, *defaults)->images().empty());
    EXPECT_TRUE(byArea->containsDTG(byArea->images()[3]->dtg()));
    EXPECT_FALSE(byArea->containsDTG(utc(2000, 1, 1, 0, 0)));
}

// The country is dropped for a satellite area: "na" was given 1 and is stored with 0. A picture
// without a country is stored with 0 as well, while "de" keeps its 49.
TEST_F(PictureDatabaseTest, RowsOfSatelliteAreasAreStoredWithoutCountry) {
    const double t = now();
    EXPECT_TRUE(picture("na", "satellit", t, "na.jpg", 1)->writeToDB(db, *defaults));
    EXPECT_TRUE(picture("de", "radar", t, "de.png", 49)->writeToDB(db, *defaults));
    EXPECT_TRUE(picture("xx", "radar", t, "x.png", std::nullopt)->writeToDB(db, *defaults));
    EXPECT_EQ(count("area = 'na' and loadedWithCountry = 0"), 1);
    EXPECT_EQ(count("area = 'de' and loadedWithCountry = 49"), 1);
    EXPECT_EQ(count("area = 'xx' and loadedWithCountry = 0"), 1);
    // The same picture again replaces its row.
    EXPECT_TRUE(picture("de", "radar", t, "de2.png", 49)->writeToDB(db, *defaults));
    EXPECT_EQ(count("area = 'de'"), 1);
    EXPECT_EQ(count("filename = 'de2.png'"), 1);
    // The insertion time is the clock at writing, in seconds. All three rows count, the replaced
    // one included.
    EXPECT_EQ(count("abs(insertdtg - strftime('%s','now')) < 60"), 3);
}

TEST_F(PictureDatabaseTest, AFailingRowRollsTheWholeListBack) {
    const double t = now();
    insertRow(t - 7200, "de", "radar", 49, "stored-before.png");
    ImageList list(*defaults);
    list.images().push_back(picture("de", "radar", t - 600, "a.png", 49));
    // The refused picture stands in the middle, so that one row has already been written when the
    // failure comes and has to be undone.
    list.images().push_back(picture("de", "radar", 0, "no-time.png", 49));  // dtg NOT NULL
    list.images().push_back(picture("de", "radar", t, "c.png", 49));
    EXPECT_FALSE(list.writeToDB(db));
    EXPECT_EQ(count(), 1);  // only what was there before
    EXPECT_EQ(count("filename = 'stored-before.png'"), 1);
    // SQLite is in autocommit mode exactly when no explicit transaction is open. One left open
    // would make the next BEGIN on this connection fail.
    EXPECT_TRUE(sqlite3_get_autocommit(db));  // no transaction left open

    // The list itself survives the failed write: without the refused picture the same object is
    // written, and two new rows join the one from before.
    list.images().erase(list.images().begin() + 1);
    EXPECT_TRUE(list.writeToDB(db));
    EXPECT_EQ(count(), 3);
    // A refused row is no sign of a damaged database, so no fresh copy is asked for.
    EXPECT_FALSE(defaults->boolForKey(model::kDeleteDBKey));
}

TEST_F(PictureDatabaseTest, StatementsFollowTheConnectionTheyAreGiven) {
    const double t = now();
    insertRow(t, "de", "radar", 49, "first.png");
    // This query and the write after it make both classes prepare their statements on the first
    // connection. Reusing them for the second would read and write the wrong database.
    EXPECT_EQ(ImageList::initWithCountryId(49, "radar", db, *defaults)->images().size(), 1u);
    EXPECT_TRUE(picture("de", "radar", t - 60, "first-db.png", 49)->writeToDB(db, *defaults));

    // A second database (the first replaced by a fresh seed, say).
    fs::copy_file(modeltest::seedPath(), path("Caches/second.sqlite"));
    sqlite3* second = nullptr;
    ASSERT_EQ(sqlite3_open(path("Caches/second.sqlite").c_str(), &second), SQLITE_OK);
    EXPECT_TRUE(ImageList::initWithCountryId(49, "radar", second, *defaults)->images().empty());
    EXPECT_TRUE(picture("de", "radar", t, "second.png", 49)->writeToDB(second, *defaults));
    const auto list = ImageList::initWithCountryId(49, "radar", second, *defaults);
    ASSERT_EQ(list->images().size(), 1u);
    EXPECT_EQ(list->images()[0]->name(), QStringLiteral("second.png"));
    // The two rows are first.png and first-db.png.
    EXPECT_EQ(count(), 2);  // the first database got nothing of it
    // Plain sqlite3_close refuses with SQLITE_BUSY while statements are open, unlike the close_v2
    // of TearDown, so both classes let go of them first.
    ImageList::finalizeStatements();
    ImageDescriptor::finalizeStatements();
    sqlite3_close(second);
}

TEST_F(PictureDatabaseTest, ACorruptDatabaseAsksForAFreshCopy) {
    // Many rows, so that the table spans pages that can be spoilt.
    // One clock reading: a second that ticks during the loop would repeat a row's key.
    const double t = now();
    // One transaction around the loop spares a commit to disk for each of the 400 rows.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 400; ++i) insertRow(t - i, "de", "radar", 49, "padding-name.png");
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // The connection is closed before the file is spoilt, so the new one has to read the damaged
    // pages and finds nothing in a page cache.
    sqlite3_close(db);
    // If a later step ends the test early, TearDown then closes a null handle and not one already
    // closed.
    db = nullptr;
    {
        // Overwrite everything after the first two pages with garbage.
        std::fstream file(dbPath(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(0, std::ios::end);
        const auto size = int64_t(file.tellg());
        // The start of the file holds the header and the root of the schema. Left intact, it still
        // lets the file pass as a database, and the damage shows only when table pages are read.
        file.seekp(8192);
        const std::string junk(size_t(size - 8192), '\x5a');
        file.write(junk.data(), std::streamsize(junk.size()));
    }
    // Succeeds in spite of the damage, as SQLite does not read through the file on opening it.
    ASSERT_EQ(sqlite3_open(dbPath().c_str(), &db), SQLITE_OK);
    const bool written =
        picture("de", "radar", now() + 5, "after.png", 49)->writeToDB(db, *defaults);
    EXPECT_FALSE(written);
    // The failed write leaves this setting behind as the request for a fresh copy; the damaged
    // file is not replaced by the write itself.
    EXPECT_TRUE(defaults->boolForKey(model::kDeleteDBKey));
}

// The feed of the tests: two kinds with their folders on the in-process server.
std::string feed(const std::string& base, const std::string& extra = {}) {
    // The time stamps mix zones with and without a colon. The extra elements are placed inside the
    // satellite element, so they get its kind and base address.
    return "<?xml version=\"1.0\"?>\n<mapfeed>\n"
           "<img src=\"early.png\" area=\"de\" dtg=\"2013-04-02T09:00:00+02:00\"/>\n"
           "<radar baseurl=\"" +
           base +
           "/radar\">\n"
           "  <img src=\"r1.png\" area=\"de\" dtg=\"2013-04-02T10:00:00+02:00\" extra=\"kept\"/>\n"
           "  <img src=\"r2.png\" area=\"de\" dtg=\"2013-04-02T10:15-0000\"/>\n"
           "</radar>\n"
           "<satellit baseurl=\"" +
           base +
           "/sat\">\n"
           "  <img src=\"s1.jpg\" area=\"eu\" dtg=\"2013-04-02T10:00:00+00:00\"/>\n" +
           extra +
           "</satellit>\n"
           "<unknown><img src=\"u.png\" area=\"de\" dtg=\"2013-04-02T10:00:00+00:00\"/></unknown>\n"
           "</mapfeed>\n";
}

TEST_F(PictureDatabaseTest, TheFeedBecomesAListOfPictures) {
    PictureParser parser(*defaults);
    const auto result = parser.checkPicturesWithData(feed("http://h"), 49);
    ASSERT_TRUE(result.imageList);
    const auto& images = result.imageList->images();
    // The picture before any kind is left out; the one inside an unknown element belongs to
    // the kind before it.
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(images[0]->name(), QStringLiteral("r1.png"));
    EXPECT_EQ(images[0]->imgtype(), QStringLiteral("radar"));
    EXPECT_EQ(images[0]->baseUrl(), QStringLiteral("http://h/radar"));
    EXPECT_EQ(images[0]->loadedWith(), 49);
    EXPECT_EQ(images[0]->dtg(), utc(2013, 4, 2, 8, 0));
    EXPECT_EQ(images[1]->dtg(), utc(2013, 4, 2, 10, 15));
    EXPECT_EQ(images[2]->imgtype(), QStringLiteral("satellit"));
    EXPECT_EQ(images[2]->URLForNetDownload(), QStringLiteral("http://h/sat/s1.jpg"));
    // The picture of the unknown element: that element sets no kind of its own, so "satellit" is
    // still in force.
    EXPECT_EQ(images[3]->imgtype(), QStringLiteral("satellit"));

    EXPECT_TRUE(result.imageList->writeToDB(db));
    EXPECT_EQ(count("area = 'eu' and loadedWithCountry = 0"), 1);
    // The third row is u.png. Its kind is "satellit", but "de" is no satellite area, so it keeps
    // its country: the area decides, not the kind.
    EXPECT_EQ(count("area = 'de' and loadedWithCountry = 49"), 3);
}

TEST_F(PictureDatabaseTest, ABrokenFeedGivesNoList) {
    // The inputs are a feed cut off in the middle, an unclosed element, a wrong root element,
    // nothing at all, and binary bytes. The last needs its length of 9, as the string would
    // otherwise end at the leading zero byte and repeat the empty case.
    for (const std::string& broken :
         {feed("http://h").substr(0, 200), std::string("<mapfeed><radar baseurl=\"x\">"),
          std::string("<other/>"), std::string(), std::string("\x00\x01garbage", 9)}) {
        PictureParser parser(*defaults);
        EXPECT_FALSE(parser.checkPicturesWithData(broken, 49).imageList) << broken;
    }
    PictureParser parser(*defaults);
    // A complete feed without pictures gives an empty list, not a null one, so callers can tell
    // "nothing there" from "not readable".
    EXPECT_TRUE(parser.checkPicturesWithData("<mapfeed/>", 49).imageList);
}

TEST_F(PictureDatabaseTest, HostileNamesInTheFeedAreLeftOut) {
    const std::string hostile =
        "<img src=\"../../../escape.png\" area=\"eu\" dtg=\"2013-04-02T10:00:00+00:00\"/>"
        "<img src=\"/etc/passwd\" area=\"eu\" dtg=\"2013-04-02T10:00:00+00:00\"/>"
        "<img src=\"..\" area=\"eu\" dtg=\"2013-04-02T10:00:00+00:00\"/>"
        "<img src=\"ok.png\" area=\"../..\" dtg=\"2013-04-02T10:00:00+00:00\"/>"
        "<img src=\"ok.png\" area=\"a/b\" dtg=\"2013-04-02T10:00:00+00:00\"/>"
        "<img src=\"ok.png\" area=\"\" dtg=\"2013-04-02T10:00:00+00:00\"/>"
        "<img src=\"a\\b.png\" area=\"eu\" dtg=\"2013-04-02T10:00:00+00:00\"/>"
        "<img area=\"eu\" dtg=\"2013-04-02T10:00:00+00:00\"/>";
    PictureParser parser(*defaults);
    const auto result = parser.checkPicturesWithData(feed("http://h", hostile), 49);
    ASSERT_TRUE(result.imageList);
    // The four pictures of the ordinary feed are still there: a refused picture is skipped and
    // does not spoil the rest.
    EXPECT_EQ(result.imageList->images().size(), 4u);
    // The eight elements above. The picture before the first kind is also left out, but it is not
    // counted as refused.
    EXPECT_EQ(parser.refusedCount(), 8);
    for (const auto& image : result.imageList->images()) {
        const auto file = image->filePath();
        ASSERT_TRUE(file);
        // A result of 0 from rfind means that the path begins with the folder. The slash belongs
        // to the comparison, as a sibling folder whose name merely starts the same would pass
        // without it.
        EXPECT_EQ(file->rfind(ImageDescriptor::playerDirectory() + "/", 0), 0u) << *file;
    }
}

// Records what a download reports.
struct Recorder : HVImageDelegate {
    int finished = 0;
    std::vector<platform::Error> failures;
    void connectionDidFinishLoading(HVImageDownload&) override { ++finished; }
    void connectionDidFail(const platform::Error& error) override { failures.push_back(error); }
    // Successes and failures together, so a wait also ends when a download fails where success was
    // expected, and the checks after it can report that.
    int ends() const { return finished + int(failures.size()); }
};

struct PictureDownloadTest : PictureDatabaseTest {
    void SetUp() override {
        PictureDatabaseTest::SetUp();
        testsupport::ensureQtApp();
        delegate = std::make_shared<Recorder>();
    }
    // The kind is not part of the address on the server: the picture is asked for as /pics/ and
    // its name, whatever folder it is stored in.
    std::shared_ptr<ImageDescriptor> served(const char* area, const char* type, const char* name) {
        auto p = picture(area, type, now(), name, 49);
        p->setBaseUrl(QString::fromStdString(server.url("/pics")));
        p->setDelegate(delegate);
        return p;
    }
    // The number is the total since the start of the test, not a further amount, so callers keep a
    // running count. A total already reached returns at once.
    bool waitForEnds(int n) {
        return platform::runMainLoopUntil([&] { return delegate->ends() >= n; }, 10);
    }
    // Moves the modification time back, which is what decides whether a forecast picture is due
    // again.
    static void age(const std::string& file, int seconds) {
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
    }
    void writeFile(const std::string& file, const std::string& bytes) {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    testsupport::HttpServer server;
    std::shared_ptr<Recorder> delegate;
};

TEST_F(PictureDownloadTest, PicturesOfTheFeedAreDownloadedAndServedFromDisk) {
    server.on("/feed.xml",
              testsupport::HttpServerReply(200, feed(server.url("/pics")), "text/xml"));
    // The widths 4 to 7 follow the order of the feed, so the check for 4 + i proves that each
    // answer reached its own picture.
    server.on("/pics/radar/r1.png", testsupport::HttpServerReply(200, png(4, 3), "image/png"));
    server.on("/pics/radar/r2.png", testsupport::HttpServerReply(200, png(5, 3), "image/png"));
    // PNG bytes under a .jpg name: the width check below shows that the picture is decoded by its
    // content and not by its ending.
    server.on("/pics/sat/s1.jpg", testsupport::HttpServerReply(200, png(6, 3), "image/png"));
    server.on("/pics/sat/u.png", testsupport::HttpServerReply(200, png(7, 3), "image/png"));

    const auto body = platform::httpGet(server.url("/feed.xml")).response.body;
    PictureParser parser(*defaults);
    const auto result = parser.checkPicturesWithData(body, 49);
    ASSERT_TRUE(result.imageList);
    auto& images = result.imageList->images();
    ASSERT_EQ(images.size(), 4u);
    for (auto& image : images) {
        image->setDelegate(delegate);
        EXPECT_TRUE(image->needsDownload());
        EXPECT_TRUE(image->imageFromDisk().isNull());  // not there yet: fetched
        EXPECT_TRUE(image->isLoadingFromNet());
        EXPECT_FALSE(image->needsDownload());  // while it is being fetched
    }
    ASSERT_TRUE(waitForEnds(4));
    EXPECT_EQ(delegate->finished, 4);
    for (size_t i = 0; i < images.size(); ++i) {
        const QImage image = images[i]->imageFromDisk();
        EXPECT_EQ(image.width(), int(4 + i));
        EXPECT_FALSE(images[i]->isLoadingFromNet());
        EXPECT_FALSE(images[i]->needsDownload());
    }
    EXPECT_TRUE(fs::exists(path("Caches/player/de/radar/r1.png")));
    // The local folder is named after the kind, "satellit", and not after the "sat" of the
    // server's address.
    EXPECT_TRUE(fs::exists(path("Caches/player/eu/satellit/s1.jpg")));
    EXPECT_EQ(server.requestCount("/pics/radar/r1.png"), 1);
}

TEST_F(PictureDownloadTest, OnlyForecastRadarFilesAreFetchedAgain) {
    struct Case {
        const char* kind;
        int ageSeconds;
        int fetches;
    };
    // The ages of 200 and 301 seconds enclose the limit for the two forecast kinds. The other
    // kinds are not fetched again once they are on disk, even a day later.
    const Case cases[] = {{"radar", 86400, 0},   {"precradar", 3600, 0},    {"satellit", 3600, 0},
                          {"progradar", 301, 1}, {"progprecradar", 600, 1}, {"progradar", 200, 0}};
    int expectedEnds = 0;
    for (const Case& c : cases) {
        const std::string name = std::string(c.kind) + std::to_string(c.ageSeconds) + ".png";
        const std::string file = path("Caches/player/de/") + c.kind + "/" + name;
        // The old file is 3 wide and the server's answer 8, so the width tells which of them is
        // shown.
        writeFile(file, png(3, 3, qRgb(255, 0, 0)));
        age(file, c.ageSeconds);
        server.on("/pics/" + name, testsupport::HttpServerReply(200, png(8, 8), "image/png"));
        auto picture = served("de", c.kind, name.c_str());
        // The file on disk is shown either way.
        EXPECT_EQ(picture->imageFromDisk().width(), 3) << name;
        expectedEnds += c.fetches;
        // For a case without a fetch the total is already reached and this does not wait.
        ASSERT_TRUE(waitForEnds(expectedEnds));
        EXPECT_EQ(server.requestCount("/pics/" + name), c.fetches) << name;
        EXPECT_EQ(picture->imageFromDisk().width(), c.fetches ? 8 : 3) << name;
    }
    EXPECT_TRUE(delegate->failures.empty());
}

TEST_F(PictureDownloadTest, AFailedDownloadKeepsTheOldFileAndCanBeAskedAgain) {
    struct Case {
        const char* what;
        testsupport::HttpServerReply reply;
    };
    testsupport::HttpServerReply cut(200, png(8, 8), "image/png");
    cut.truncateAfter = 20;
    // Two of the answers carry status 200 with a body that is no picture. They must fail too, so
    // the content has to be checked before the old file is replaced.
    const Case cases[] = {
        {"not found", testsupport::HttpServerReply(404, "no such picture")},
        {"server error", testsupport::HttpServerReply(500, "oops")},
        {"no picture", testsupport::HttpServerReply(200, "<html>busy</html>", "text/html")},
        {"empty", testsupport::HttpServerReply(200, "", "image/png")},
        {"cut off", cut},
    };
    int ends = 0;
    for (const Case& c : cases) {
        server.on("/pics/p.png", c.reply);
        // A stale forecast radar picture: it is fetched again, and that fails.
        const std::string file = path("Caches/player/de/progradar/p.png");
        // Written anew for each case, so every failure meets an intact old file.
        writeFile(file, png(3, 3));
        age(file, 1000);
        auto picture = served("de", "progradar", "p.png");
        EXPECT_EQ(picture->imageFromDisk().width(), 3) << c.what;
        ASSERT_TRUE(waitForEnds(++ends)) << c.what;
        EXPECT_EQ(delegate->failures.size(), size_t(ends)) << c.what;
        EXPECT_FALSE(picture->isLoadingFromNet()) << c.what;
        // Reads the file directly: it is still stale, so imageFromDisk would start another
        // download and upset the count of ends.
        EXPECT_EQ(QImage(QString::fromStdString(file)).width(), 3) << c.what;
        // No stray temporary files either.
        EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(file).parent_path()),
                                fs::directory_iterator()),
                  1)
            << c.what;
    }
    // A missing picture whose download fails is fetched again when asked again.
    server.on("/pics/missing.png", testsupport::HttpServerReply(404, ""));
    // Radar pictures are not fetched again for their age, so it is the missing file alone that
    // makes this one due.
    auto missing = served("de", "radar", "missing.png");
    EXPECT_TRUE(missing->imageFromDisk().isNull());
    ASSERT_TRUE(waitForEnds(++ends));
    EXPECT_FALSE(missing->isLoadingFromNet());
    EXPECT_TRUE(missing->needsDownload());
    // The failure has cleared the loading state. Without that, this second call would start
    // nothing and the wait below would run out.
    EXPECT_TRUE(missing->imageFromDisk().isNull());
    ASSERT_TRUE(waitForEnds(++ends));
    EXPECT_EQ(server.requestCount("/pics/missing.png"), 2);
    EXPECT_EQ(delegate->failures.back().domain, platform::kURLErrorDomain);
}

TEST_F(PictureDownloadTest, AFileThatDoesNotDecodeIsDeletedAndFetchedAgain) {
    const std::string file = path("Caches/player/de/radar/bad.png");
    writeFile(file, "this is not a picture");
    server.on("/pics/bad.png", testsupport::HttpServerReply(200, png(9, 9), "image/png"));
    auto picture = served("de", "radar", "bad.png");
    // The first call finds the unreadable file, deletes it and returns a null image without asking
    // the server. The next call then sees a missing file and starts the download.
    EXPECT_TRUE(picture->imageFromDisk().isNull());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(server.requestCount("/pics/bad.png"), 0);
    EXPECT_TRUE(picture->imageFromDisk().isNull());  // forgotten: fetched now
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(picture->imageFromDisk().width(), 9);
}

TEST_F(PictureDownloadTest, HostileNamesNeverLeaveThePictureFolder) {
    // The server does have the picture, so a failure below comes from the refused name and not
    // from a 404.
    server.on("/pics/escape.png", testsupport::HttpServerReply(200, png(), "image/png"));
    struct Case {
        const char* area;
        const char* kind;
        const char* name;
    };
    const Case cases[] = {{"..", "radar", "escape.png"},
                          {"de", "..", "escape.png"},
                          {"de", "radar", "../escape.png"},
                          {"/tmp", "radar", "escape.png"},
                          {"de", "radar", ""},
                          {"de/../..", "radar", "escape.png"}};
    int ends = 0;
    for (const Case& c : cases) {
        auto picture = served(c.area, c.kind, c.name);
        EXPECT_FALSE(picture->filePath()) << c.area << " " << c.kind << " " << c.name;
        EXPECT_FALSE(picture->needsDownload());
        EXPECT_TRUE(picture->imageFromDisk().isNull());
        // An explicit load reports the refusal to the delegate, so that a caller waiting for an
        // end gets one although no request is sent.
        picture->loadImageFromNet();
        ASSERT_TRUE(waitForEnds(++ends));
        EXPECT_EQ(delegate->failures.back().code, model::kFileWriteInvalidFileNameError);
        // A download made from a dictionary refuses them too.
        auto direct = HVImageDownload::initWithDictionary(
            {{"area", c.area}, {"type", c.kind}, {"src", c.name}},
            QString::fromStdString(server.url("/pics/escape.png")));
        EXPECT_TRUE(direct->path().empty());
    }
    // Gives a request started by mistake the time to reach the server before the count is checked.
    platform::runMainLoopFor(0.1);
    EXPECT_EQ(server.totalRequestCount(), 0);
    EXPECT_FALSE(fs::exists(path("Caches/escape.png")));
    EXPECT_FALSE(fs::exists(path("escape.png")));
}

TEST_F(PictureDownloadTest, ADownloadFromADictionaryStartsAtOnce) {
    server.on("/x/d.png", testsupport::HttpServerReply(200, png(2, 2), "image/png"));
    // No start call follows, unlike for a download made from a descriptor. The path is already
    // known before any data has arrived.
    auto download = HVImageDownload::initWithDictionary(
        {{"area", "eu"}, {"type", "satellit"}, {"src", "d.png"}},
        QString::fromStdString(server.url("/x/d.png")));
    EXPECT_EQ(download->path(), path("Caches/player/eu/satellit/d.png"));
    // This download has no delegate to report to, so the received data is the sign of its end. The
    // file is read right after it, so it must be written by then.
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return !download->receivedData().isEmpty(); }, 10));
    EXPECT_EQ(QImage(QString::fromStdString(download->path())).width(), 2);
    EXPECT_EQ(download->root(), QStringLiteral("player"));
}

TEST(ImageCache, KeepsImagesUntilClearedOrInTheBackground) {
    auto& cache = model::ImageCache::sharedManager();
    EXPECT_EQ(&cache, &model::ImageCache::sharedManager());
    // The cache is one object for the whole process and may hold images from earlier tests.
    cache.clearCache();
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    cache.setImage(image, "radar/de/1");
    EXPECT_EQ(cache.imageForKey("radar/de/1"), image);
    EXPECT_TRUE(cache.imageForKey("radar/de/2").isNull());
    cache.clearCache();
    EXPECT_TRUE(cache.imageForKey("radar/de/1").isNull());

    cache.setImage(image, "a");
    // Posting the notification is enough to empty the cache; clearCache is not called here.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        model::kApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(cache.count(), 0);
    // An image larger than the whole budget is not kept.
    cache.setImage(QImage(8192, 4096, QImage::Format_RGB32), "huge");
    EXPECT_TRUE(cache.imageForKey("huge").isNull());
}

}  // namespace
