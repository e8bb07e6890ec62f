/*
 * Checks a place record that is filled from a loosely typed dictionary or through setters. Reading
 * is lenient: values are converted, clamped or left unset, while writing back with asDict() throws
 * when the name or position is missing. Other tests cover what makes a record valid, equality by
 * uid, great-circle distance in kilometres, and a time zone object that is built on first use and
 * then kept.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <limits>

#include "model/LocationResult.h"

using model::LocationCoordinate2D;
using model::LocationResult;

namespace {

// Sets just the fields that validity, equality and distance look at in these tests; the rest stay
// unset.
LocationResult place(std::optional<int32_t> uid, std::optional<QString> name, double latitude,
                     double longitude) {
    LocationResult result;
    result.setUid(uid);
    result.setName(std::move(name));
    result.setLatitude(latitude);
    result.setLongitude(longitude);
    return result;
}

// Returns the reason asDict() gives for refusing the record, or an empty text when it does not
// throw. A test that expects a reason therefore also proves that the exception was raised.
std::string invalidReason(const LocationResult& location) {
    try {
        (void)location.asDict();
    } catch (const model::HVInvalidLocationException& e) {
        EXPECT_EQ(e.name(), "HVInvalidLocationException");
        return e.reason();
    }
    return "";
}

}  // namespace

TEST(LocationResultTest, EmptyDictionary) {
    const LocationResult location{QVariantMap()};
    // These integers read as 0 when the dictionary lacks their key, as do the coordinates, while
    // uid, location type and the texts stay unset. A record built without a dictionary behaves
    // differently: the default place below has no city at all.
    EXPECT_EQ(location.city(), 0);
    EXPECT_EQ(location.country(), 0);
    EXPECT_EQ(location.inhabitants(), 0);
    EXPECT_EQ(location.favorite(), 0);
    EXPECT_FALSE(location.isFavorite());
    EXPECT_EQ(location.latitude(), 0.0);
    EXPECT_EQ(location.longitude(), 0.0);
    EXPECT_EQ(location.uid(), std::nullopt);
    EXPECT_EQ(location.locationType(), std::nullopt);
    EXPECT_EQ(location.name(), std::nullopt);
    EXPECT_EQ(location.countryName(), std::nullopt);
    EXPECT_EQ(location.timezone(), std::nullopt);
    EXPECT_FALSE(location.checkValidity());
    EXPECT_EQ(invalidReason(location), "Name cannot be nil");
    // Describing an invalid record gives a placeholder and does not pass on the exception from
    // asDict().
    EXPECT_TRUE(location.description().endsWith("<invalid LocationResult>"));
}

TEST(LocationResultTest, MissingValuesRaiseInOrder) {
    LocationResult location;
    EXPECT_EQ(invalidReason(location), "Name cannot be nil");
    location.setName(QStringLiteral("X"));
    EXPECT_EQ(invalidReason(location), "Longitude cannot be nil");
    location.setLatitude(1.0);
    // Longitude is checked before latitude, so setting the latitude alone does not change the
    // reason.
    EXPECT_EQ(invalidReason(location), "Longitude cannot be nil");
    location.setLongitude(2.0);
    // The latitude's own message is reached once name and longitude are both present.
    location.setLatitude(std::nullopt);
    EXPECT_EQ(invalidReason(location), "Latitude cannot be nil");
}

TEST(LocationResultTest, IntegerValuesFromNumbersAndTexts) {
    struct Case {
        QVariant value;
        std::optional<int32_t> uid;
    };
    // Fractions are cut towards zero, so -42.9 gives -42. Text is read up to the first character
    // that does not fit, after leading blanks, and gives 0 without digits. Numbers too large for
    // 32 bits, such as 2 to the power 40, stop at the nearest limit, and NaN gives 0. Lists, maps
    // and dates are not numbers at all and leave the uid unset.
    const Case cases[] = {
        {QStringLiteral("42"), 42},
        {42, 42},
        {42.9, 42},
        {-42.9, -42},
        {QStringLiteral("  -17abc"), -17},
        {QStringLiteral("+8"), 8},
        {QStringLiteral("abc"), 0},
        {QString(), 0},
        {true, 1},
        {qlonglong(1) << 40, std::numeric_limits<int32_t>::max()},
        {QStringLiteral("99999999999999999999"), std::numeric_limits<int32_t>::max()},
        {QStringLiteral("-99999999999999999999"), std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e300, std::numeric_limits<int32_t>::max()},
        {QVariantList{1, 2}, std::nullopt},
        {QVariantMap{{"a", 1}}, std::nullopt},
        {QDateTime::currentDateTimeUtc(), std::nullopt},
    };
    for (const Case& test : cases) {
        const LocationResult location(QVariantMap{{"uid", test.value}});
        EXPECT_EQ(location.uid(), test.uid) << test.value.toString().toStdString();
    }
}

TEST(LocationResultTest, DoubleAndTextValues) {
    const LocationResult location(QVariantMap{{"latitude", QStringLiteral(" 48.5xyz")},
                                              {"longitude", QStringLiteral("east")},
                                              {"name", 12},
                                              {"country-name", QStringLiteral("Österreich")},
                                              {"locationType", QStringLiteral("2")}});
    // Text coordinates follow the same pattern as integers: leading blanks and trailing letters
    // are ignored, and text without a number gives 0.
    EXPECT_EQ(location.latitude(), 48.5);
    EXPECT_EQ(location.longitude(), 0.0);
    // The conversion does not work the other way: a number given as the name is not turned into
    // text.
    EXPECT_EQ(location.name(), std::nullopt);
    EXPECT_EQ(location.countryName(), QStringLiteral("Österreich"));
    EXPECT_EQ(location.locationType(), 2);
}

TEST(LocationResultTest, RoundTripDropsProvinceID) {
    const QVariantMap dict{{"city", 7},
                           {"country", 49},
                           {"country-name", "Germany"},
                           {"province-name", "Bavaria"},
                           {"provinceID", 9},
                           {"name", "Munich"},
                           {"longitude", 11.58},
                           {"latitude", 48.14},
                           {"timezone", "Europe/Berlin"},
                           {"locationType", 0},
                           {"uid", 123},
                           {"inhabitants", 1500000},
                           {"favorite", 2},
                           {"deviceId", "70:ee"}};
    const LocationResult location(dict);
    // The key is in the input but is not taken over when reading, so it has to be removed from the
    // expected output too.
    EXPECT_EQ(location.provinceID(), std::nullopt);
    EXPECT_TRUE(location.isFavorite());
    EXPECT_TRUE(location.isNetatmoStation());
    QVariantMap expected = dict;
    expected.remove("provinceID");
    // Comparing whole dictionaries also shows that favorite stays 2 and is not reduced to 1.
    EXPECT_EQ(location.asDict(), expected);
    EXPECT_TRUE(location.checkValidity());
    EXPECT_TRUE(location.description().contains("Munich"));
}

TEST(LocationResultTest, Validity) {
    // A position of 0/0 counts as missing, but a single zero coordinate is fine, as the next two
    // lines show.
    EXPECT_FALSE(place(5, QStringLiteral("A"), 0, 0).checkValidity());
    EXPECT_TRUE(place(5, QStringLiteral("A"), 0, 10).checkValidity());
    EXPECT_TRUE(place(5, QStringLiteral("A"), 10, 0).checkValidity());
    // Below single precision's smallest value counts as 0.
    EXPECT_FALSE(place(5, QStringLiteral("A"), 1e-50, 0).checkValidity());
    EXPECT_FALSE(place(5, QStringLiteral(""), 1, 1).checkValidity());
    EXPECT_FALSE(place(5, std::nullopt, 1, 1).checkValidity());
    // The uid has to be above zero; zero, negative and missing ones all fail.
    EXPECT_FALSE(place(0, QStringLiteral("A"), 1, 1).checkValidity());
    EXPECT_FALSE(place(-3, QStringLiteral("A"), 1, 1).checkValidity());
    EXPECT_FALSE(place(std::nullopt, QStringLiteral("A"), 1, 1).checkValidity());
}

TEST(LocationResultTest, EqualityByUidOnly) {
    const LocationResult a = place(7, QStringLiteral("Here"), 1, 2);
    const LocationResult b = place(7, QStringLiteral("There"), 3, 4);
    const LocationResult c = place(8, QStringLiteral("Here"), 1, 2);
    // Name and position differ, yet the shared uid makes the records equal.
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.isEqual(c));
    const LocationResult noUid1 = place(std::nullopt, QStringLiteral("Here"), 1, 2);
    const LocationResult noUid2 = place(std::nullopt, QStringLiteral("Here"), 1, 2);
    // Without a uid a record equals itself and nothing else here, even when the other one has
    // identical contents.
    EXPECT_TRUE(noUid1.isEqual(noUid1));
    EXPECT_FALSE(noUid1.isEqual(noUid2));
    EXPECT_FALSE(noUid1.isEqual(a));
}

TEST(LocationResultTest, DefaultLocation) {
    const LocationResult berlin = LocationResult::defaultSearchResult();
    EXPECT_TRUE(berlin.checkValidity());
    EXPECT_EQ(berlin.uid(), 18228265);
    EXPECT_EQ(berlin.country(), 49);
    EXPECT_EQ(berlin.provinceID(), 0);
    // The default coordinates are held in single precision, so they match the widened float and
    // not the double 52.53.
    EXPECT_EQ(berlin.latitude(), double(52.53f));
    EXPECT_EQ(berlin.longitude(), double(13.38f));
    // These fields were never set, and unlike after reading a dictionary they stay unset instead
    // of becoming 0.
    EXPECT_EQ(berlin.city(), std::nullopt);
    EXPECT_EQ(berlin.favorite(), std::nullopt);
    EXPECT_EQ(berlin.objTimeZone().id(), "Europe/Berlin");
    const QVariantMap dict = berlin.asDict();
    EXPECT_EQ(dict.value("name"), "Berlin");
    // A zero that has been set is written out, while unset fields leave no key.
    EXPECT_EQ(dict.value("provinceID"), 0);
    EXPECT_FALSE(dict.contains("city"));
    EXPECT_FALSE(dict.contains("deviceId"));

    const LocationResult bad = LocationResult::defaultBadSearchResult();
    EXPECT_EQ(bad.country(), 99);
    EXPECT_EQ(bad.provinceID(), std::nullopt);
    // The two defaults differ in country and province but share a uid, so isEqual cannot tell them
    // apart.
    EXPECT_TRUE(bad.isEqual(berlin));
}

TEST(LocationResultTest, DistanceBerlinToMunich) {
    const LocationResult berlin = LocationResult::defaultSearchResult();
    const double km = berlin.distance(LocationCoordinate2D{48.14, 11.58});
    EXPECT_NEAR(km, 504.0, 1.0);
    // Passing a place and passing its bare coordinate must lead to the same distance.
    EXPECT_NEAR(berlin.distance(place(1, QStringLiteral("M"), 48.14, 11.58)), km, 1e-9);
    // Without another place the distance runs to 0/0.
    EXPECT_NEAR(berlin.distance(std::nullopt), berlin.distance(LocationCoordinate2D{0, 0}), 1e-9);
}

TEST(LocationResultTest, DistanceOfAPointToItselfIsZero) {
    // The odd step produces many latitudes with rounding errors. In formulas that use an
    // arccosine, such an error can lift the argument just above 1 and give NaN, so that is checked
    // separately from the 50 m tolerance.
    for (double latitude = -90.0; latitude <= 90.0; latitude += 0.37) {
        for (double longitude : {-179.9, -13.37, 0.0, 13.38, 100.1, 180.0}) {
            const LocationResult here = place(1, QStringLiteral("P"), latitude, longitude);
            const double km = here.distance(here.coordinate());
            EXPECT_FALSE(std::isnan(km)) << latitude << " " << longitude;
            EXPECT_NEAR(km, 0.0, 0.05) << latitude << " " << longitude;
        }
    }
    // Antipodes are half the circumference apart.
    EXPECT_NEAR(model::greatCircleDistance(10, 20, -10, -160), M_PI * 6371.0, 0.01);
}

TEST(LocationResultTest, FavoriteFlag) {
    LocationResult location;
    // Any value other than 0 is meant to count as a favourite, so 2 is used here and not 1.
    location.setFavorite(2);
    EXPECT_TRUE(location.isFavorite());
    location.setFavorite(0);
    EXPECT_FALSE(location.isFavorite());
    location.setIsFavorite(true);
    // setIsFavorite leaves the stored number as it was.
    EXPECT_EQ(location.favorite(), 0);
}

TEST(LocationResultTest, TimeZoneIsBuiltOnceFromKnownNames) {
    LocationResult location;
    location.setTimezone(QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(location.objTimeZone().id(), "Asia/Tokyo");
    location.setTimezone(QStringLiteral("Europe/Paris"));
    // The zone was built from the first name when it was first asked for, and a later setTimezone
    // does not rebuild it. Replacing it takes setObjTimeZone.
    EXPECT_EQ(location.objTimeZone().id(), "Asia/Tokyo");
    location.setObjTimeZone(QTimeZone("Europe/Paris"));
    EXPECT_EQ(location.objTimeZone().id(), "Europe/Paris");

    // Names must match a known zone exactly. "Europe/../UTC" would lead to a real zone if it were
    // followed as a path, but it still gives an invalid one.
    for (const char* name : {"Nowhere/Special", "../../etc/passwd", "", "Europe/../UTC"}) {
        // A new record for each name, because a zone once built would be kept.
        LocationResult other;
        other.setTimezone(QString::fromUtf8(name));
        EXPECT_FALSE(other.objTimeZone().isValid()) << name;
    }
}
