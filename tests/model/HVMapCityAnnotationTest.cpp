/*
 * Checks how city XML is turned into annotations, and how annotations are compared, exported and
 * archived. The parser tests feed in small hand-written files, broken input and the bundled city
 * list, and look at which elements survive and how their level is shifted. The annotation tests
 * show two ways of saving that keep different things: the dictionary form carries the uid, time
 * zone and location type, while the archive brings back just position, level and name.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <memory>

#include "ModelTestSupport.h"
#include "model/HVMapCityAnnotation.h"
#include "model/HVMapCityParser.h"
#include "model/LocationResult.h"
#include "platform/KeyedArchive.h"

using model::HVMapCityAnnotation;
using model::HVMapCityParser;

namespace {

// Wraps the given elements in a root, behind a Country element that the parser has to pass over.
std::string cityFile(const std::string& cities) {
    return "<?xml version=\"1.0\"?><Cities><Country Name=\"ignored\"/>" + cities + "</Cities>";
}

TEST(HVMapCityParser, KeepsFileLevelsZeroToThreeAsOneToFour) {
    struct Case {
        const char* level;
        int stored;  // 0: dropped
    };
    // Missing digits read as 0 and so give 1, and "2x" reads as 2 and gives 3. The two extremes
    // are 32-bit limits: adding one to 2147483647 would overflow, so the range has to be judged
    // without relying on the shifted value.
    const Case cases[] = {{"0", 1}, {"3", 4},  {"4", 0},          {"-1", 0},
                          {"", 1},  {"2x", 3}, {"2147483647", 0}, {"-2147483648", 0}};
    for (const Case& c : cases) {
        const auto cities = HVMapCityParser().parseCityFile(
            cityFile(std::string("<City Name=\"Oslo\" Longitude=\"10.74609\" Latitude=\"59.91273\" "
                                 "Level=\"") +
                     c.level + "\"/>"));
        if (c.stored == 0) {
            EXPECT_TRUE(cities.empty()) << "level " << c.level;
            continue;
        }
        ASSERT_EQ(cities.size(), 1u) << "level " << c.level;
        EXPECT_EQ(cities[0]->level(), c.stored) << "level " << c.level;
    }
}

TEST(HVMapCityParser, ReadsNamesAndPositionsInSinglePrecision) {
    HVMapCityParser parser;
    const auto cities = parser.parseCityFile(cityFile(
        "<City Name=\"S&#xE3;o Paulo\" Longitude=\"-46.63611\" Latitude=\"-23.5475\" Level=\"1\"/>"
        "<Town Name=\"Not a city\" Longitude=\"1\" Latitude=\"2\" Level=\"0\"/>"
        "<City Longitude=\"abc\" Level=\"2\"/>"));
    // The Town element is skipped. The third element is kept even though it has no name, an
    // unreadable longitude and no latitude.
    ASSERT_EQ(cities.size(), 2u);
    EXPECT_EQ(cities[0]->name(), QString::fromUtf8("São Paulo"));
    // The value passes through a float, so it equals the widened float literal and not the double
    // -46.63611.
    EXPECT_EQ(cities[0]->longitude(), double(-46.63611f));
    EXPECT_EQ(cities[0]->latitude(), double(-23.5475f));
    EXPECT_EQ(cities[0]->level(), 2);
    // A missing name stays unset, while missing or unreadable coordinates become 0.
    EXPECT_FALSE(cities[1]->name());
    EXPECT_EQ(cities[1]->longitude(), 0.0);
    EXPECT_EQ(cities[1]->latitude(), 0.0);
    // A second call starts a fresh list.
    EXPECT_EQ(parser.parseCityFile(cityFile("")).size(), 0u);
}

TEST(HVMapCityParser, ABrokenFileGivesTheCitiesBeforeTheFault) {
    const auto cities = HVMapCityParser().parseCityFile(
        "<Cities><City Name=\"Lima\" Longitude=\"-77\" Latitude=\"-12\" Level=\"1\"/>"
        "<City Name=\"Cut");
    // The element cut off in the middle is dropped, and the one completed before it is kept.
    ASSERT_EQ(cities.size(), 1u);
    EXPECT_EQ(cities[0]->name(), QStringLiteral("Lima"));
    EXPECT_TRUE(HVMapCityParser().parseCityFile("").empty());
    EXPECT_TRUE(HVMapCityParser().parseCityFile("not xml at all").empty());
}

TEST(HVMapCityParser, ReadsTheBundledCityFile) {
    QFile file(QString::fromStdString(modeltest::sourceResources() + "/cities/cities.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto cities =
        HVMapCityParser().parseCityFile(std::string_view(bytes.constData(), size_t(bytes.size())));
    // Every city of file levels 0 to 3, none of level 4.
    EXPECT_EQ(qsizetype(cities.size()), bytes.count("<City ") - bytes.count("Level=\"4\""));
    ASSERT_FALSE(cities.empty());
    EXPECT_EQ(cities.front()->name(), QStringLiteral("Shanghai"));
    // Stored level 1 is file level 0.
    EXPECT_EQ(cities.front()->level(), 1);
    for (const auto& city : cities) {
        EXPECT_GE(city->level(), 1);
        EXPECT_LE(city->level(), 4);
        // The dereference relies on the parser giving each city a position, with 0 standing in
        // where none can be read.
        EXPECT_LE(std::abs(*city->latitude()), 90.0);
        EXPECT_LE(std::abs(*city->longitude()), 180.0);
    }
}

// Position and level are the same for any name, so tests that use this helper vary the uid and
// name alone.
HVMapCityAnnotation city(std::optional<int32_t> uid, const char* name) {
    HVMapCityAnnotation annotation;
    annotation.setUid(uid);
    annotation.setName(QString::fromUtf8(name));
    annotation.setLongitude(13.41);
    annotation.setLatitude(52.52);
    annotation.setLevel(2);
    return annotation;
}

TEST(HVMapCityAnnotation, DictionaryHasAUidOnlyAboveZero) {
    struct Case {
        std::optional<int32_t> uid;
        bool hasKey;
    };
    // Zero and negative uids are treated like a missing one: the key is left out, not written as
    // 0.
    for (const Case c : {Case{std::nullopt, false}, Case{0, false}, Case{-5, false}, Case{1, true},
                         Case{2950159, true}}) {
        const QVariantMap dict = city(c.uid, "Berlin").asDict();
        EXPECT_EQ(dict.contains("uid"), c.hasKey) << c.uid.value_or(-999);
        if (c.hasKey) {
            EXPECT_EQ(dict.value("uid").toInt(), *c.uid);
        }
    }
}

TEST(HVMapCityAnnotation, DictionaryFormRoundTrips) {
    HVMapCityAnnotation berlin = city(2950159, "Berlin");
    QVariantMap dict = berlin.asDict();
    EXPECT_EQ(dict.value("name").toString(), QStringLiteral("Berlin"));
    EXPECT_EQ(dict.value("latitude").toDouble(), 52.52);
    EXPECT_EQ(dict.value("longitude").toDouble(), 13.41);
    EXPECT_EQ(dict.value("level").toInt(), 2);
    // Optional fields that were never set leave no key behind, so a reader can tell unset from
    // zero.
    EXPECT_FALSE(dict.contains("timezone"));
    EXPECT_FALSE(dict.contains("locationType"));

    berlin.setTimezone(QStringLiteral("Europe/Berlin"));
    berlin.setLocationType(3);
    dict = berlin.asDict();
    EXPECT_EQ(dict.value("timezone").toString(), QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(dict.value("locationType").toInt(), 3);

    HVMapCityAnnotation copy;
    copy.setDictValues(dict);
    EXPECT_EQ(copy.uid(), 2950159);
    // setDictValues also fills the plain integer copy, which is what isEqual goes by.
    EXPECT_EQ(copy.iUid(), 2950159);
    EXPECT_EQ(copy.name(), berlin.name());
    EXPECT_EQ(copy.latitude(), berlin.latitude());
    EXPECT_EQ(copy.longitude(), berlin.longitude());
    EXPECT_EQ(copy.level(), 2);
    EXPECT_EQ(copy.timezone(), berlin.timezone());
    EXPECT_EQ(copy.locationType(), 3);
    // Exporting the copy again compares the whole dictionary at once, which also catches a stray
    // or lost key.
    EXPECT_EQ(copy.asDict(), dict);
}

TEST(HVMapCityAnnotation, DictionaryNeedsANameAndAPosition) {
    HVMapCityAnnotation noName = city(1, "x");
    noName.setName(std::nullopt);
    // An unset name makes the export throw instead of producing a partial dictionary; an unset
    // latitude does the same below.
    EXPECT_THROW(noName.asDict(), model::HVInvalidLocationException);
    HVMapCityAnnotation noLatitude = city(1, "x");
    noLatitude.setLatitude(std::nullopt);
    EXPECT_THROW(noLatitude.asDict(), model::HVInvalidLocationException);
}

TEST(HVMapCityAnnotation, EqualByUidAndClass) {
    // The names differ but the uid is the same, so the two count as equal.
    EXPECT_TRUE(city(7, "Berlin").isEqual(city(7, "Berlin-Mitte")));
    EXPECT_FALSE(city(7, "Berlin").isEqual(city(8, "Berlin")));
    // The uid's integer copy follows setUid and is what counts.
    HVMapCityAnnotation a = city(7, "A");
    // Changes the integer copy after setUid(7), and the annotation now matches uid 8.
    a.setIUid(8);
    EXPECT_TRUE(a.isEqual(city(8, "B")));

    model::LocationResult record;
    record.setUid(7);
    record.setName(QStringLiteral("Berlin"));
    // Same uid and name, but the other object is of a different class, so they are not equal.
    EXPECT_FALSE(city(7, "Berlin").isEqual(record));
    EXPECT_FALSE(record.isEqual(city(8, "Berlin")));
}

TEST(HVMapCityAnnotation, ArchiveKeepsFourFields) {
    // Unarchiving below finds the class by name, so it is registered first.
    HVMapCityAnnotation::registerArchiveClass();
    auto original = std::make_shared<HVMapCityAnnotation>(city(2950159, "Berlin"));
    // These four fields are set so that the checks at the end can show they do not come back.
    original->setTimezone(QStringLiteral("Europe/Berlin"));
    original->setLocationType(1);
    original->setOffsetX(3.5f);
    original->setHorizontalAlignment(QStringLiteral("left"));

    const auto data = platform::KeyedArchiver::archivedDataWithRootObject(
        std::static_pointer_cast<platform::Codable>(original));
    ASSERT_TRUE(data);
    // The second argument lists the class names that may be decoded; the annotation's own name is
    // enough here.
    const auto restored = platform::KeyedUnarchiver::unarchivedObjectOfClass<HVMapCityAnnotation>(
        *data, {HVMapCityAnnotation::kClassName});
    ASSERT_TRUE(restored) << restored.error().description;
    const auto& back = **restored;
    EXPECT_EQ(back.longitude(), 13.41);
    EXPECT_EQ(back.latitude(), 52.52);
    EXPECT_EQ(back.level(), 2);
    EXPECT_EQ(back.name(), QStringLiteral("Berlin"));
    // The uid is not part of the archive, so it comes back unset and its integer copy as 0. Code
    // that needs the uid has to use the dictionary form.
    EXPECT_FALSE(back.uid());
    EXPECT_EQ(back.iUid(), 0);
    EXPECT_FALSE(back.timezone());
    EXPECT_FALSE(back.locationType());
    EXPECT_EQ(back.offsetX(), 0.0f);
    EXPECT_FALSE(back.horizontalAlignment());
}

TEST(HVMapCityAnnotation, ForgetsItsViewWhenTheViewGoes) {
    HVMapCityAnnotation annotation;
    auto view = std::make_unique<QObject>();
    annotation.setLocationView(view.get());
    annotation.setLocationScaled(QPointF(1.25, 2.5));
    EXPECT_EQ(annotation.locationView(), view.get());
    EXPECT_EQ(annotation.locationScaled(), QPointF(1.25, 2.5));
    // The annotation does not own the view. Deleting the view has to clear the stored pointer by
    // itself, as nothing here tells the annotation about it.
    view.reset();
    EXPECT_EQ(annotation.locationView(), nullptr);
}

}  // namespace
