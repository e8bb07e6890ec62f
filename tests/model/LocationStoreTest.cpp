/*
 * These tests run LocationStore against a real SQLite file in a temporary home. Places go in
 * through addLocation and come back through prefix search, lookup by uid and the list of
 * favorites, while raw SQL counts check which rows were written. Names are kept per language and
 * the store follows the default QLocale, so the fixture pins that to en_US and single tests switch
 * it. The later tests put damaged, foreign, locked or unreachable files under the store and check
 * whether it starts afresh, throws or recovers.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <filesystem>

#include "ModelTestSupport.h"
#include "model/LocationStore.h"

using model::LocationResult;
using model::LocationStore;

namespace {

// Country, province and timezone are fixed, so places made here differ only in uid, name and
// position. The test on shared countries and provinces relies on that: all its places carry
// country 49 and province 9.
LocationResult storedPlace(int32_t uid, const QString& name, double latitude = 50.0,
                     double longitude = 10.0) {
    LocationResult result;
    result.setUid(uid);
    result.setName(name);
    result.setLatitude(latitude);
    result.setLongitude(longitude);
    result.setCountry(49);
    result.setCountryName(QStringLiteral("Germany"));
    result.setProvinceID(9);
    result.setProvinceName(QStringLiteral("Bavaria"));
    result.setTimezone(QStringLiteral("Europe/Berlin"));
    result.setLocationType(0);
    return result;
}

// The default locale is process-wide state, so it is set before each test and put back to the
// system's afterwards; otherwise a test that ends in de_DE would change the names the next one
// sees. The base SetUp has to run as well, since it points the Documents folder into the temporary
// directory.
struct LocationStoreTest : modeltest::TemporaryHome {
    void SetUp() override {
        TemporaryHome::SetUp();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::system());
        TemporaryHome::TearDown();
    }

    std::string storePath() const { return path("Documents/CDLocation.sqlite"); }

    // Keeps the order of the results, so comparisons also check sorting. A missing result and an
    // empty one both give an empty list; a test that has to tell them apart must compare the
    // optional itself.
    QStringList names(const std::optional<std::vector<LocationResult>>& results) const {
        QStringList list;
        if (results)
            for (const auto& result : *results) list << result.name().value_or("?");
        return list;
    }

    // A count read straight from the file.
    int64_t count(const char* sql) const {
        sqlite3* db = nullptr;
        // Opened read-only and without the create flag, so a missing file is reported as a failure
        // instead of being created empty by the check itself.
        EXPECT_EQ(sqlite3_open_v2(storePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        // Stays -1 if the statement cannot be prepared or gives no row, so a failed query is never
        // taken for a count of 0.
        int64_t value = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        // The statement goes first, because sqlite3_close refuses to close a connection that still
        // has one. Both calls accept null, so this also serves the failure paths.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }
};

}  // namespace

TEST_F(LocationStoreTest, StoresInDocuments) {
    LocationStore store;
    EXPECT_EQ(store.persistentStorePath(), storePath());
    EXPECT_TRUE(store.addLocation(storedPlace(1, QStringLiteral("Berlin"))));
    EXPECT_TRUE(std::filesystem::exists(storePath()));
}

TEST_F(LocationStoreTest, SearchByPrefixIgnoringCaseAndMarks) {
    LocationStore store;
    // Several names are near misses of each other: if the % in "100%" acted as a wildcard, "1000
    // Town" would match too, and an unescaped "a_" would also find "Abc City".
    const QStringList stored{"New York",  "Néw Yörk",    "NEW-YORK", "Newport",
                             "Neuyork",   "Straße",      "İstanbul", "Zürich",
                             "100% Town", "1000 Town",   "A_B City", "Abc City",
                             "O'Brien",   "Back\\slash", "東京",     "Ångström"};
    int32_t uid = 1;
    // Each name needs a uid of its own, since adding the same uid again in one language replaces
    // the name.
    for (const QString& name : stored) ASSERT_TRUE(store.addLocation(storedPlace(uid++, name)));

    struct Case {
        const char* text;
        QStringList expected;
    };
    // The text is folded and turned into a LIKE pattern: "new yo" becomes new_yo%, whose _ takes
    // the space of "new york" as well as the hyphen of "new-york". "ne yo" becomes ne_yo%, which
    // fits "neuyork" but not "new york", where the fourth character is a space and not y.
    const Case cases[] = {
        {"new yo", {"New York", "Néw Yörk", "NEW-YORK"}},
        // A space stands for exactly one character: ne, any one, yo.
        {"ne yo", {"Neuyork"}},
        {"new", {"New York", "Néw Yörk", "NEW-YORK", "Newport"}},
        {"ZÜR", {"Zürich"}},
        {"zur", {"Zürich"}},
        {"strasse", {"Straße"}},
        {"STRAẞE", {"Straße"}},
        {"istan", {"İstanbul"}},
        {"angs", {"Ångström"}},
        {"東京", {"東京"}},
        // The user's own pattern characters match only themselves.
        {"100%", {"100% Town"}},
        {"a_", {"A_B City"}},
        {"o'b", {"O'Brien"}},
        {"back\\", {"Back\\slash"}},
        {"%%", {}},
        {"ne*", {}},
        {"ne?", {}},
        {"x'; DROP TABLE location_name; --", {}},
        {"nowhere", {}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(names(store.localSearchLocations(QString::fromUtf8(test.text))), test.expected)
            << test.text;
    }
    // A single character or a null string gives no result at all rather than an empty one. The
    // optional is compared directly because names() would hide the difference.
    EXPECT_EQ(store.localSearchLocations(QStringLiteral("n")), std::nullopt);
    EXPECT_EQ(store.localSearchLocations(QString()), std::nullopt);
    // All 16 names are still there, so the DROP TABLE text above was treated as search text and
    // not run as SQL.
    EXPECT_EQ(count("SELECT count(*) FROM location_name"), stored.size());
}

TEST_F(LocationStoreTest, FoldedNames) {
    EXPECT_EQ(LocationStore::foldedName("Néw Yörk"), "new york");
    EXPECT_EQ(LocationStore::foldedName("Straße"), "strasse");
    // Lowercasing the dotted capital İ yields an i followed by a combining dot; the expected text
    // has no such mark left.
    EXPECT_EQ(LocationStore::foldedName("İSTANBUL"), "istanbul");
    // Compatibility forms stay as they are, as the platform compares them.
    EXPECT_EQ(LocationStore::foldedName("ǅ"), "ǆ");
    EXPECT_EQ(LocationStore::foldedName(""), "");
    EXPECT_EQ(LocationStore::searchPattern("a b%_\\"), "a_b\\%\\_\\\\%");
}

TEST_F(LocationStoreTest, SameUidTwiceKeepsOnePlaceWithTheNewName) {
    LocationStore store;
    ASSERT_TRUE(store.addLocation(storedPlace(7, QStringLiteral("Old Town"))));
    LocationResult renamed = storedPlace(7, QStringLiteral("New Town"));
    renamed.setFavorite(1);
    renamed.setInhabitants(1234);
    ASSERT_TRUE(store.addLocation(renamed));

    // Places and names are counted apart because one place may have a name per language. Here both
    // calls run under en_US, so the second replaces the name, and the old one can no longer be
    // found.
    EXPECT_EQ(count("SELECT count(*) FROM stored_location"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM location_name"), 1);
    const auto stored = store.pLocationForID(7);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), QStringLiteral("New Town"));
    EXPECT_EQ(stored->favorite(), 1);
    EXPECT_EQ(stored->inhabitants(), 1234);
    EXPECT_EQ(names(store.localSearchLocations("old")), QStringList());
    EXPECT_EQ(names(store.localSearchLocations("new")), QStringList{"New Town"});
}

TEST_F(LocationStoreTest, CountryAndProvinceAreSharedNotRepeated) {
    LocationStore store;
    ASSERT_TRUE(store.addLocation(storedPlace(1, QStringLiteral("Munich"))));
    ASSERT_TRUE(store.addLocation(storedPlace(2, QStringLiteral("Augsburg"))));
    auto stored = store.pLocationForID(1);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->setLocationResult(storedPlace(1, QStringLiteral("Munich"))));
    ASSERT_TRUE(stored->setLocationResult(storedPlace(1, QStringLiteral("Munich"))));

    EXPECT_EQ(count("SELECT count(*) FROM country"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM province"), 1);
    // One link per place: storing place 1 three times in all must not add further links to the
    // same province.
    EXPECT_EQ(count("SELECT count(*) FROM location_province"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM location_name"), 2);
    EXPECT_EQ(stored->countryName(), QStringLiteral("Germany"));
    EXPECT_EQ(stored->provinceName(), QStringLiteral("Bavaria"));
}

TEST_F(LocationStoreTest, TwoLocalesGiveTwoNames) {
    LocationStore store;
    // The locale in force when addLocation runs decides which language the name is stored under,
    // so it is switched before each of the two calls.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    LocationResult munich = storedPlace(5, QStringLiteral("München"));
    munich.setCountryName(QStringLiteral("Deutschland"));
    ASSERT_TRUE(store.addLocation(munich));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    ASSERT_TRUE(store.addLocation(storedPlace(5, QStringLiteral("Munich"))));

    EXPECT_EQ(count("SELECT count(*) FROM location_name"), 2);
    EXPECT_EQ(count("SELECT count(DISTINCT language) FROM location_name"), 2);
    // Found by either name, shown by the name of the current language; a text that both
    // names begin with lists the place once per name.
    EXPECT_EQ(names(store.localSearchLocations("munich")), QStringList{"Munich"});
    EXPECT_EQ(names(store.localSearchLocations("münchen")), QStringList{"Munich"});
    EXPECT_EQ(names(store.localSearchLocations("mun")), (QStringList{"Munich", "Munich"}));
    EXPECT_EQ(store.pLocationForID(5)->name(), QStringLiteral("Munich"));
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(store.pLocationForID(5)->name(), QStringLiteral("München"));
    // The country name is kept per language too: the later English entry with "Germany" for the
    // same country 49 leaves the German one alone.
    EXPECT_EQ(store.pLocationForID(5)->countryName(), QStringLiteral("Deutschland"));
}

TEST_F(LocationStoreTest, DictionaryOfAStoredPlace) {
    LocationStore store;
    LocationResult munich = storedPlace(42, QStringLiteral("Munich"), 48.14, 11.58);
    munich.setCity(777);
    munich.setDeviceId(QStringLiteral("70:ee:50"));
    munich.setInhabitants(1500000);
    munich.setElevation(519.0);
    ASSERT_TRUE(store.addLocation(munich));

    const auto stored = store.pLocationForID(42);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->elevation(), 519.0);
    const QVariantMap dict = stored->asDict();
    // The dictionary's "city" carries the uid 42, not the 777 set with setCity above.
    EXPECT_EQ(dict.value("city"), 42);
    EXPECT_EQ(dict.value("uid"), 42);
    EXPECT_FALSE(dict.contains("deviceId"));
    EXPECT_EQ(dict.value("country"), 49);
    EXPECT_EQ(dict.value("country-name"), "Germany");
    EXPECT_EQ(dict.value("province-name"), "Bavaria");
    EXPECT_EQ(dict.value("provinceID"), 9);
    EXPECT_EQ(dict.value("latitude"), 48.14);
    EXPECT_EQ(dict.value("inhabitants"), 1500000);
    EXPECT_EQ(stored->coordinate().longitude, 11.58);

    const auto result = store.locationForID(42);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isEqual(munich));
    EXPECT_EQ(result->name(), QStringLiteral("Munich"));
    EXPECT_EQ(store.locationForID(43), std::nullopt);
    // 2^40 does not fit the int32_t uid; the answer is the same as for an unknown id.
    EXPECT_EQ(store.locationForID(int64_t(1) << 40), std::nullopt);
}

TEST_F(LocationStoreTest, PlacesWithoutUidOrPositionAreHandled) {
    LocationStore store;
    // This place has a name but no uid, and without one addLocation refuses it and fills in the
    // error.
    LocationResult nameless;
    nameless.setName(QStringLiteral("Nowhere"));
    platform::Error error;
    EXPECT_FALSE(store.addLocation(nameless, &error));
    EXPECT_FALSE(error.description.empty());

    LocationResult unplaced;
    unplaced.setUid(3);
    unplaced.setName(QStringLiteral("Unplaced"));
    ASSERT_TRUE(store.addLocation(unplaced));
    ASSERT_TRUE(store.addLocation(storedPlace(4, QStringLiteral("Unterhaching"))));
    // The place without coordinates cannot become a record and is left out.
    EXPECT_EQ(names(store.localSearchLocations("un")), QStringList{"Unterhaching"});
    // The place was stored and can be looked up by its uid; only building the dictionary throws,
    // as that needs a position.
    EXPECT_THROW((void)store.pLocationForID(3)->asDict(), model::HVInvalidLocationException);
}

TEST_F(LocationStoreTest, LocalFavorites) {
    LocationStore store;
    // Added out of order, so the expected list shows that the favorites come back sorted and not
    // in the order of insertion. Place 2 is stored with favorite 0 and must be missing.
    for (int32_t uid : {3, 1, 2}) {
        LocationResult location = storedPlace(uid, QString("Place %1").arg(uid));
        location.setFavorite(uid == 2 ? 0 : 1);
        ASSERT_TRUE(store.addLocation(location));
    }
    EXPECT_EQ(names(store.localFavorites()), (QStringList{"Place 1", "Place 3"}));
}

TEST_F(LocationStoreTest, TwoStoresOnOneFile) {
    LocationStore first;
    // Both stores exist before anything is written, so the second can only find the place by
    // reading the shared file.
    LocationStore second;
    ASSERT_TRUE(first.addLocation(storedPlace(1, QStringLiteral("Hamburg"))));
    EXPECT_EQ(names(second.localSearchLocations("ham")), QStringList{"Hamburg"});
}

TEST_F(LocationStoreTest, DamagedFileIsReplaced) {
    QDir().mkpath(QString::fromStdString(path("Documents")));
    // A valid store cut short, text, and another program's database.
    {
        // Long names make the file grow, so that the cuts and overwritten stretches below fall on
        // stored content. The block closes the store before the file is read.
        LocationStore store;
        for (int32_t uid = 1; uid <= 24; ++uid)
            ASSERT_TRUE(store.addLocation(
                storedPlace(uid, QString("Place number %1 ").arg(uid) + QString(400, u'x'))));
    }
    QFile file(QString::fromStdString(storePath()));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    file.close();
    // Keeps the first half and overwrites 4096 bytes from the first quarter on. The start of the
    // file with SQLite's header stays intact, so it still looks like a database and the damage
    // shows only on reading further.
    QByteArray cut = whole.left(whole.size() / 2);
    cut.replace(whole.size() / 4, 4096, QByteArray(4096, '\x5a'));
    // Nearly full damage in the middle but at full length, so the file size alone gives nothing
    // away.
    QByteArray scribbled = whole;
    scribbled.replace(whole.size() / 2, 8192, QByteArray(8192, '\x5a'));

    sqlite3* other = nullptr;
    const std::string foreign = path("foreign.sqlite");
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &other), SQLITE_OK);
    // A sound database with a table of the same name but other columns: only its schema shows that
    // it is not a store.
    sqlite3_exec(other, "CREATE TABLE location_name (x); INSERT INTO location_name VALUES (1);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QFile foreignFile(QString::fromStdString(foreign));
    ASSERT_TRUE(foreignFile.open(QIODevice::ReadOnly));

    for (const QByteArray& bytes :
         {cut, scribbled, QByteArray("not a database"), foreignFile.readAll()}) {
        QFile damaged(QString::fromStdString(storePath()));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(bytes);
        // Closing writes out the buffered bytes before the store opens the file. Each round starts
        // by overwriting what the previous round's store left behind.
        damaged.close();

        LocationStore store;
        EXPECT_EQ(names(store.localSearchLocations("place")), QStringList());
        EXPECT_TRUE(store.addLocation(storedPlace(1, QStringLiteral("Fresh"))));
        EXPECT_EQ(names(store.localSearchLocations("fre")), QStringList{"Fresh"});
    }
}

// A store another connection holds locked past the busy timeout is no damaged store: the
// call fails, the places stay, and a later call opens it.
TEST_F(LocationStoreTest, ALockedStoreKeepsItsPlaces) {
    {
        LocationStore store;
        ASSERT_TRUE(store.addLocation(storedPlace(1, QStringLiteral("Hamburg"))));
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &other), SQLITE_OK);
    // Takes the write lock at once instead of at the first write, so the lock is held although
    // nothing is changed.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    LocationStore store(storePath(), 50);
    EXPECT_THROW((void)store.localSearchLocations("ham"),
                 model::HVPersistantStoreNotFoundException);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // This is the same store object whose call just failed: a failed open must not be remembered
    // as final.
    EXPECT_EQ(names(store.localSearchLocations("ham")), QStringList{"Hamburg"});
}

TEST_F(LocationStoreTest, UnusableLocationThrows) {
    // Neither folder exists. The constructor stands outside the try block because the failure is
    // expected from the first call that needs the file.
    LocationStore store(path("missing-folder/sub/CDLocation.sqlite"));
    try {
        (void)store.localFavorites();
        FAIL() << "no exception";
    } catch (const model::HVPersistantStoreNotFoundException& e) {
        EXPECT_EQ(e.name(), "HVPersistantStoreNotFoundException");
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        // The third slash begins the absolute path, and the spelling is part of the expected text.
        EXPECT_EQ(e.reason().rfind("persistant store could not be initialized:file:///", 0), 0u)
            << e.reason();
    }
}

TEST_F(LocationStoreTest, SplitLocationPath) {
    // The digits are cut into groups of three from the left and a shorter rest is dropped:
    // 18228265 gives 182 and 282, and 65 is lost. Fewer than three digits give an empty path, and
    // a minus sign is ignored.
    const std::pair<int64_t, const char*> cases[] = {
        {18228265, "182/282/"}, {123, "123/"},         {12, ""},      {0, ""},
        {123456, "123/456/"},   {-123456, "123/456/"}, {1234, "123/"}};
    for (const auto& [number, expected] : cases)
        EXPECT_EQ(LocationStore::splitLocationPath(number), expected) << number;
}
