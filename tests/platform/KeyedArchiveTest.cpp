/*
 * Checks that plain values and records survive a trip through KeyedArchiver and KeyedUnarchiver,
 * and that archives with a broken structure come back as errors. Two record types are registered
 * under their class names before the tests run; their encode and init methods meet only through
 * the key strings they share. Well-formed archives mostly come from the archiver itself. Foreign
 * or malformed ones are joined from XML fragments by small helpers, in which an object is
 * addressed by its position in "$objects", and one long binary list is written byte by byte. The
 * set of class names passed to a decode decides which records it may build.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QPoint>
#include <QTemporaryDir>
#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "platform/CocoaErrors.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyList.h"
#include "tests/platform/PlistTestSupport.h"
#include "tests/support/TestDates.h"
#include "tests/support/ThreadCpuTime.h"

using namespace platform;

namespace {

// A record with one field for each scalar coder call used here, so that a round trip exercises
// them together. A key must be spelled the same in encodeWithCoder and initWithCoder: a missing
// integer key decodes as 0 without an error, so a typo would show up only as a lost value.
class TestCity : public Codable {
public:
    double longitude = 0;
    double latitude = 0;
    int level = 0;
    QString name;
    bool capital = false;
    qint64 population = 0;
    float opacity = 0;

    std::string className() const override { return "TestCity"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeDouble(longitude, "longitude");
        coder.encodeDouble(latitude, "latitude");
        coder.encodeInt(level, "level");
        coder.encodeString(name, "name");
        coder.encodeBool(capital, "capital");
        coder.encodeInteger(population, "population");
        coder.encodeFloat(opacity, "opacity");
    }
    // Not an override, unlike the encoding side: the type is handed to registerCodable as a
    // template argument, and decoding starts from a default-made record. A field of the wrong type
    // is reported through the coder, as when "level" holds text, and not by this method.
    void initWithCoder(KeyedUnarchiver& coder) {
        longitude = coder.decodeDouble("longitude");
        latitude = coder.decodeDouble("latitude");
        level = coder.decodeInt("level");
        name = coder.decodeString("name");
        capital = coder.decodeBool("capital");
        population = coder.decodeInteger("population");
        opacity = coder.decodeFloat("opacity");
    }
};

// A record that holds other records, both in a list and directly. That gives the tests an object
// reached along two paths (a city that is also the favourite) and, through parent, a record that
// can lead back to itself.
class TestGroup : public Codable {
public:
    QString title;
    std::vector<std::shared_ptr<TestCity>> cities;
    std::shared_ptr<TestCity> favourite;
    std::shared_ptr<TestGroup> parent;

    std::string className() const override { return "TestGroup"; }
    // The chain runs from the record's own class to the root class. "TestBase" has no C++ type
    // here; it is only a name that must turn up in the "$classes" list of the written class entry.
    std::vector<std::string> classChain() const override {
        return {"TestGroup", "TestBase", "NSObject"};
    }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeString(title, "title");
        QVariantList list;
        // A list holds QVariants, so each record is wrapped first; codableCast undoes this on the
        // way back.
        for (const auto& city : cities) list.append(codableVariant(city));
        coder.encodeObject(list, "cities");
        coder.encodeObject(favourite, "favourite");
        // A null parent leaves its key out altogether, while favourite is encoded whatever it
        // holds. Reading a group without the key gives a null parent again.
        if (parent) coder.encodeObject(parent, "parent");
    }
    void initWithCoder(KeyedUnarchiver& coder) {
        title = coder.decodeString("title");
        // An item that is not a TestCity casts to null and is passed over, so the decoded list can
        // be shorter than the stored one.
        for (const QVariant& item : coder.decodeObject("cities").toList())
            if (auto city = codableCast<TestCity>(item)) cities.push_back(city);
        favourite = coder.decodeObjectOfClass<TestCity>("favourite");
        parent = coder.decodeObjectOfClass<TestGroup>("parent");
    }
};

// "UnregisteredClass" is allowed here but gets no decoder below. An archive naming it therefore
// passes the check of allowed names and fails at the next step, the search for a decoder.
const std::set<std::string> kAllowed{"TestCity", "TestGroup", "UnregisteredClass"};

// The constructor of the one static instance does the registering, so both decoders are in place
// before the first test body runs.
struct Registration {
    Registration() {
        registerCodable<TestCity>("TestCity");
        registerCodable<TestGroup>("TestGroup");
    }
} registration;

// The numbers are picked to expose a lossy path: 10000000000 does not fit in 32 bits, and 0.25 is
// exact as a float. Only a city of level 1 is a capital, so levels 1 and 2 give both values of the
// flag.
std::shared_ptr<TestCity> makeCity(const QString& name, int level) {
    auto city = std::make_shared<TestCity>();
    city->name = name;
    city->longitude = 8.5417;
    city->latitude = 47.3769;
    city->level = level;
    city->capital = level == 1;
    city->population = 10000000000LL;
    city->opacity = 0.25f;
    return city;
}

using testsupport::utcMSecs;

// --- hand-made archives (XML, UIDs in their {"CF$UID": n} form) ---

QString uid(qint64 n) {
    // A reference to entry n of "$objects". Nothing checks n, so callers can also form references
    // that lead nowhere.
    return QString("<dict><key>CF$UID</key><integer>%1</integer></dict>").arg(n);
}
// Describes a class with the chain of its own name followed by NSObject. Any name is taken,
// including ones that no decoder knows.
QString classEntry(const QString& name) {
    return QString(
               "<dict><key>$classname</key><string>%1</string><key>$classes</key><array>"
               "<string>%1</string><string>NSObject</string></array></dict>")
        .arg(name);
}
// The refs and classUid are positions in "$objects", where "$null" takes 0 and the first object
// given to archive() is 1. A ref of 0 thus makes a nil element.
QString arrayObject(const std::vector<qint64>& refs, qint64 classUid) {
    QString items;
    for (qint64 r : refs) items += uid(r);
    return QString("<dict><key>NS.objects</key><array>%1</array><key>$class</key>%2</dict>")
        .arg(items, uid(classUid));
}
// The two lists are written independently and may differ in length; one of the refused archives
// relies on that.
QString dictObject(const std::vector<qint64>& keys, const std::vector<qint64>& values,
                   qint64 classUid) {
    QString k, v;
    for (qint64 r : keys) k += uid(r);
    for (qint64 r : values) v += uid(r);
    return QString(
               "<dict><key>NS.keys</key><array>%1</array><key>NS.objects</key><array>%2"
               "</array><key>$class</key>%3</dict>")
        .arg(k, v, uid(classUid));
}
// The body is raw XML, placed before the class reference as it stands, which lets a caller store
// fields of the wrong type or none at all.
QString record(const QString& body, qint64 classUid) {
    return QString("<dict>%1<key>$class</key>%2</dict>").arg(body, uid(classUid));
}

// Wraps the objects in the outer dictionary of a keyed archive. "$null" goes in front of them, so
// objects[0] is entry 1, which is also where the default "$top" points. Only a null top selects
// that default; other text is inserted as given, for instance an array where a dictionary belongs.
// The two flags leave out a whole section.
QByteArray archive(const QStringList& objects, const QString& top = QString(),
                   const QString& archiver = "NSKeyedArchiver", bool withObjects = true,
                   bool withTop = true) {
    QString xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>";
    xml += "<key>$archiver</key><string>" + archiver + "</string>";
    xml += "<key>$version</key><integer>100000</integer>";
    if (withTop)
        xml +=
            "<key>$top</key>" + (top.isNull() ? "<dict><key>root</key>" + uid(1) + "</dict>" : top);
    if (withObjects)
        xml += "<key>$objects</key><array><string>$null</string>" + objects.join("") + "</array>";
    return (xml + "</dict></plist>").toUtf8();
}

QStringList nestedArrays(int depth) {
    // Object i (from 1) holds object i+1; the class entry comes last.
    QStringList objects;
    // The class entry follows the arrays. With depth 3, entry 1 holds 2, entry 2 holds 3, entry 3
    // is empty and entry 4 is the class the three share.
    const qint64 classUid = depth + 1;
    for (int i = 1; i < depth; ++i) objects << arrayObject({i + 1}, classUid);
    objects << arrayObject({}, classUid) << classEntry("NSArray");
    return objects;
}

// A binary keyed archive whose root is one array of the strings "0" to "count - 1", written here:
// libplist writes a binary list of so many objects in more than linear time.
QByteArray binaryArchiveOfStrings(int count) {
    // Objects by number: 0 the top dictionary, 1-10 its keys and values (10 "$objects"), 11-22
    // the entries "$null", the array and its class with their keys and values, then the strings,
    // then their UIDs.
    const uint64_t n = uint64_t(count), firstString = 23, firstUid = firstString + n;
    // The header is part of the string, so out.size() is at any moment the offset from the start
    // of the archive, as the offset table needs it.
    std::string out = "bplist00";
    // Filled in writing order: the nth object written gets number n - 1. The numbers used as
    // references below hold only while the calls keep their order and each object adds exactly one
    // offset.
    std::vector<uint64_t> offsets;
    // Writes the low size bytes of value, highest first: put(100000, 4) gives 00 01 86 A0.
    const auto put = [&out](uint64_t value, int size) {  // big-endian
        for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) out += char(value >> shift);
    };
    const auto text = [&](const std::string& s) {  // an ASCII string of up to 255 characters
        offsets.push_back(out.size());
        // The low half of the marker byte has room for lengths up to 14; the value 15 says that
        // the length follows as an integer of its own. "NSKeyedArchiver" has exactly 15 characters
        // and so takes the longer form.
        if (s.size() < 15) {
            out += char(0x50 | s.size());
        } else {
            out += "\x5F\x10";
            put(s.size(), 1);
        }
        out += s;
    };
    // A UID object, a reference by position in "$objects". That is a different count from the
    // object numbers, which run over the whole binary file.
    const auto uid = [&](uint64_t value) {
        offsets.push_back(out.size());
        out += char(0x83);
        put(value, 4);
    };
    // All the key references come first, then all the value references. The count sits in the
    // marker's low half, so a dictionary written here must have fewer than 15 entries.
    const auto dict = [&](std::initializer_list<uint64_t> keys,
                          std::initializer_list<uint64_t> values) {
        offsets.push_back(out.size());
        out += char(0xD0 | keys.size());
        for (uint64_t r : keys) put(r, 4);
        for (uint64_t r : values) put(r, 4);
    };
    // The count is written as a separate 8-byte integer whatever its size, so one form serves both
    // two elements and hundreds of thousands. ref(i) returns the object number of element i.
    const auto array = [&](uint64_t size, auto&& ref) {
        offsets.push_back(out.size());
        out += "\xAF\x13";
        put(size, 8);
        for (uint64_t i = 0; i < size; ++i) put(ref(i), 4);
    };
    // Object 0, the top dictionary: key 1 goes with value 2, 3 with 4, 5 with 6 and 9 with 10. Its
    // references point forward to objects written later, which is why the numbering has to be
    // settled beforehand.
    dict({1, 3, 5, 9}, {2, 4, 6, 10});
    text("$archiver");
    text("NSKeyedArchiver");
    text("$version");
    // The version number is the one integer object, so its offset is recorded by hand, as the
    // helpers do for theirs.
    offsets.push_back(out.size());
    out += char(0x12);
    put(100000, 4);
    text("$top");
    dict({7}, {8});
    text("root");
    uid(1);
    text("$objects");
    // The first three entries are objects 11 to 13: "$null", the array and its class. String i
    // follows as entry 3 + i.
    array(3 + n, [&](uint64_t i) { return i < 3 ? 11 + i : firstString + i - 3; });
    text("$null");
    dict({14, 16}, {15, 17});  // the array
    dict({18, 20}, {19, 21});  // its class
    text("NS.objects");
    // The array holds UID objects, not the strings: element i is object firstUid + i, whose UID
    // leads to entry 3 + i of "$objects". For a count of 3 the strings are objects 23 to 25 and
    // their UIDs 26 to 28.
    array(n, [&](uint64_t i) { return firstUid + i; });
    text("$class");
    // Entry 2 of "$objects" is the class, which is object 13 of the file.
    uid(2);
    text("$classname");
    text("NSArray");
    text("$classes");
    // Object 19, the string "NSArray", serves both as the class name and as the first name of the
    // chain.
    array(2, [](uint64_t i) { return i == 0 ? 19 : 22; });
    text("NSObject");
    for (uint64_t i = 0; i < n; ++i) text(std::to_string(i));
    for (uint64_t i = 0; i < n; ++i) uid(3 + i);
    // Taken before the table is written, since the trailer has to give the table's starting
    // offset.
    const uint64_t table = out.size();
    for (uint64_t offset : offsets) put(offset, 4);
    // Start of the 32-byte trailer: 6 bytes of zero, 2 sizes of one byte each, then three 8-byte
    // numbers. A reader finds it by counting back from the end, so nothing may be appended after
    // it.
    out += std::string(6, '\0');
    out += char(4);  // offset size
    out += char(4);  // reference size
    put(offsets.size(), 8);
    put(0, 8);  // the top
    put(table, 8);
    return QByteArray::fromStdString(out);
}

}  // namespace

TEST(KeyedArchive, PlainValuesRoundTrip) {
    // Holds the values that are easy to lose: milliseconds, a date before 1970, bytes containing a
    // zero (hence the explicit length), an empty list, text beyond ASCII and a negative number.
    const QVariantMap cache{
        {"insertdtg", utcMSecs(1700000000123)},
        {"content",
         QVariantMap{{"items", QVariantList{"a", qint64(2), 3.5, true, QByteArray("\x00\x01", 2)}},
                     {"empty", QVariantList{}},
                     {"nested", QVariantMap{{"k", QString::fromUtf8("\xc3\xa9")}}},
                     {"old", utcMSecs(-100500)}}},
        {"data", QByteArray(300, 'x')},
        {"negative", qint64(-7)},
    };
    for (auto format : {PropertyListFormat::Binary, PropertyListFormat::Xml}) {
        auto data = KeyedArchiver::archivedDataWithRootObject(cache, format);
        ASSERT_TRUE(data.ok()) << data.error().description;
        auto back = KeyedUnarchiver::unarchivedObject(*data);
        ASSERT_TRUE(back.ok()) << back.error().description;
        EXPECT_EQ(back->toMap(), cache);
    }
}

// An archive of many objects (a large catalogue) is made and read in one pass, as XML and as the
// binary archives the app keeps its catalogues in: each container's entry was put in place, and
// each reference reached its object, by walking "$objects" from its start, so 100,000 objects
// took minutes each way. One archive of k times the entries must cost about as much processor
// time as k small ones, nowhere near k times as much: a ratio of the same run, whatever the
// machine's speed and load, with as much work on either side, so that a busy neighbour slows
// both alike (the least of a few runs each, taken by turns). Writing is timed as XML: libplist
// writes a binary list of very many objects in more than linear time, its own limit.
//
// In the sanitizer build, reading the items of an array by position had libplist index the array
// in steps of 64 items, and the sanitizer's allocator copies the whole index at every step: that
// outweighs the rest of the reading only past 100,000 items or so. libplist grows the index of
// every list it builds itself in the same steps (archiving, reading XML), so the catalogue stays
// short, and a long binary list of strings, written here, is read on its own.
TEST(KeyedArchive, ManyObjectsAreArchivedAndReadInOnePass) {
    // The large catalogue has 500 * 16 = 8000 entries and the long list 1000 * 256 = 256,000
    // strings. Quadratic work would make the large side cost about 16 or 256 times the small side,
    // far above the ratio allowed.
    constexpr int kEntries = 500, kTimes = 16, kStrings = 1000, kStringTimes = 256, kRuns = 3;
    // Room for the caches a large archive outgrows, and for the memory it takes afresh.
    constexpr double kMaxRatio = 6;
    // Runs smallOne as many times as the large archive is bigger, so both sides handle the same
    // number of entries. The two sides alternate, and the minimum of each is kept.
    const auto compare = [&](const char* what, int entries, int times, auto&& smallOne,
                             auto&& largeOne) {
        double few = 1e9, many = 1e9;  // least seconds of processor time
        for (int run = 0; run < kRuns; ++run) {
            few = std::min(few, testsupport::threadCpuSecondsOf([&] {
                               for (int i = 0; i < times; ++i) smallOne();
                           }));
            many = std::min(many, testsupport::threadCpuSecondsOf(largeOne));
        }
        EXPECT_LT(many, kMaxRatio * few)
            << what << ": " << times << " archives of " << entries << " entries " << few
            << " s, one of " << entries * times << " entries " << many << " s";
    };

    const auto catalogue = [](int entries) {
        QVariantList items;
        items.reserve(entries);
        for (int i = 0; i < entries; ++i)
            items.append(QVariantMap{{"name", QString::number(i)}, {"level", qint64(i % 7)}});
        return QVariantMap{{"items", items}};
    };
    const QVariantMap small = catalogue(kEntries), large = catalogue(kEntries * kTimes);
    QByteArray smallXml, largeXml;
    // Hides the helper of the same name inside this test. A failed ASSERT leaves only the lambda,
    // so the test goes on with xml as it was.
    const auto archive = [](const QVariantMap& root, QByteArray& xml) {
        auto data = KeyedArchiver::archivedDataWithRootObject(root, PropertyListFormat::Xml);
        ASSERT_TRUE(data.ok()) << data.error().description;
        xml = *data;
    };
    // Besides being timed, these calls fill smallXml and largeXml, which the reading loop below
    // depends on.
    compare(
        "archiving as XML", kEntries, kTimes, [&] { archive(small, smallXml); },
        [&] { archive(large, largeXml); });
    const auto smallBinary =
        KeyedArchiver::archivedDataWithRootObject(small, PropertyListFormat::Binary);
    const auto largeBinary =
        KeyedArchiver::archivedDataWithRootObject(large, PropertyListFormat::Binary);
    ASSERT_TRUE(smallBinary.ok() && largeBinary.ok());
    for (bool binary : {false, true}) {
        // Declared outside the timed lambdas, so that the comparison with the source maps adds
        // nothing to the measured time.
        Result<QVariant> fewBack = QVariant(), manyBack = QVariant();
        compare(
            binary ? "reading binary" : "reading XML", kEntries, kTimes,
            [&] { fewBack = KeyedUnarchiver::unarchivedObject(binary ? *smallBinary : smallXml); },
            [&] {
                manyBack = KeyedUnarchiver::unarchivedObject(binary ? *largeBinary : largeXml);
            });
        ASSERT_TRUE(fewBack.ok() && manyBack.ok()) << binary;
        EXPECT_EQ(fewBack->toMap(), small) << binary;
        EXPECT_EQ(manyBack->toMap(), large) << binary;
    }
    // A walk from the start for each item would take minutes over the long list.
    if (HasFailure()) return;

    // Both archives are built before the timing starts, leaving only the reading to be measured.
    const QByteArray fewStrings = binaryArchiveOfStrings(kStrings),
                     manyStrings = binaryArchiveOfStrings(kStrings * kStringTimes);
    Result<QVariant> back = QVariant();
    compare(
        "reading a long binary list", kStrings, kStringTimes,
        [&] { (void)KeyedUnarchiver::unarchivedObject(fewStrings); },
        [&] { back = KeyedUnarchiver::unarchivedObject(manyStrings); });
    ASSERT_TRUE(back.ok()) << back.error().description;
    const QVariantList strings = back->toList();
    ASSERT_EQ(strings.size(), kStrings * kStringTimes);
    // ASSERT stops at the first wrong string instead of printing a failure for each of 256,000.
    for (int i = 0; i < strings.size(); ++i) ASSERT_EQ(strings[i].toString(), QString::number(i));
}

// Reads the archive back as a bare property list, without the unarchiver, so that a mistake made
// alike in writing and reading cannot cancel itself out.
TEST(KeyedArchive, WritesThePlatformLayout) {
    auto data = KeyedArchiver::archivedDataWithRootObject(
        QVariantMap{{"when", utcMSecs(978307200000 + 1500)}, {"list", QVariantList{"x", "x"}}});
    ASSERT_TRUE(data.ok());
    auto list = PropertyList::fromData(*data);
    ASSERT_TRUE(list.ok());
    const QVariantMap root = list->toMap();
    EXPECT_EQ(root.value("$archiver").toString(), "NSKeyedArchiver");
    EXPECT_EQ(root.value("$version").toLongLong(), 100000);
    const QVariantList objects = root.value("$objects").toList();
    ASSERT_GE(objects.size(), 2);
    EXPECT_EQ(objects[0].toString(), "$null");
    // The property list reader shows a UID as a dictionary with the single key "CF$UID", hence the
    // two steps from "root" to the number.
    const qint64 rootUid =
        root.value("$top").toMap().value("root").toMap().value("CF$UID").toLongLong();
    // Entry 0 is "$null", so a real root must lie above it. The range is asserted because the
    // number is used as an index next.
    ASSERT_GT(rootUid, 0);
    ASSERT_LT(rootUid, objects.size());
    const QVariantMap dict = objects[rootUid].toMap();
    const QVariantMap dictClass =
        objects[dict.value("$class").toMap().value("CF$UID").toLongLong()].toMap();
    EXPECT_EQ(dictClass.value("$classname").toString(), "NSDictionary");
    EXPECT_EQ(dictClass.value("$classes").toList(), (QVariantList{"NSDictionary", "NSObject"}));
    EXPECT_EQ(dict.value("NS.keys").toList().size(), 2);
    EXPECT_EQ(dict.value("NS.objects").toList().size(), 2);
    // Dates are NSDate objects holding seconds since 2001; equal strings are stored once.
    int dates = 0, xs = 0;
    // An entry that is not a dictionary turns into an empty map and is passed over. The counts
    // after the loop matter: without them, a layout with no date at all would pass.
    for (const QVariant& object : objects) {
        if (object.toMap().contains("NS.time")) {
            ++dates;
            EXPECT_DOUBLE_EQ(object.toMap().value("NS.time").toDouble(), 1.5);
        }
        xs += object.typeId() == QMetaType::QString && object.toString() == "x";
    }
    EXPECT_EQ(dates, 1);
    EXPECT_EQ(xs, 1);
}

TEST(KeyedArchive, RecordsArchiveThemselvesUnderTheirClassNames) {
    auto group = std::make_shared<TestGroup>();
    group->title = "Switzerland";
    group->cities = {makeCity("Bern", 1), makeCity("Zurich", 2)};
    group->favourite = group->cities[1];  // shared: decodes to the same record
    for (auto format : {PropertyListFormat::Binary, PropertyListFormat::Xml}) {
        auto data = KeyedArchiver::archivedDataWithRootObject(group, format);
        ASSERT_TRUE(data.ok()) << data.error().description;

        auto back = KeyedUnarchiver::unarchivedObjectOfClass<TestGroup>(*data, kAllowed);
        ASSERT_TRUE(back.ok()) << back.error().description;
        // The first star opens the result, the second the shared pointer to the group.
        const TestGroup& g = **back;
        EXPECT_EQ(g.title, "Switzerland");
        ASSERT_EQ(g.cities.size(), 2u);
        EXPECT_EQ(g.cities[0]->name, "Bern");
        EXPECT_EQ(g.cities[0]->level, 1);
        EXPECT_TRUE(g.cities[0]->capital);
        EXPECT_FALSE(g.cities[1]->capital);
        EXPECT_DOUBLE_EQ(g.cities[1]->latitude, 47.3769);
        EXPECT_EQ(g.cities[1]->population, 10000000000LL);
        EXPECT_FLOAT_EQ(g.cities[1]->opacity, 0.25f);
        // Compares pointers, not contents: a city stored once and referenced twice must come back
        // as one object.
        EXPECT_EQ(g.favourite, g.cities[1]);
        EXPECT_EQ(g.parent, nullptr);
    }
    // The class entry carries the record's chain.
    auto data = KeyedArchiver::archivedDataWithRootObject(group);
    ASSERT_TRUE(data.ok());
    // Without this flag, an archive that lacked the class entry would pass, since the check inside
    // the loop would never run.
    bool found = false;
    for (const QVariant& object : PropertyList::fromData(*data)->toMap().value("$objects").toList())
        if (object.toMap().value("$classname") == "TestGroup") {
            found = true;
            EXPECT_EQ(object.toMap().value("$classes").toList(),
                      (QVariantList{"TestGroup", "TestBase", "NSObject"}));
        }
    EXPECT_TRUE(found);
}

TEST(KeyedArchive, RecordsInsidePlainValuesAndTopLevelKeys) {
    // Used directly, the archiver takes several top-level keys, scalars beside objects, and
    // encodedData() is called once they are all in.
    KeyedArchiver archiver;
    archiver.encodeObject(
        QVariantMap{{"content", QVariantList{codableVariant(makeCity("Chur", 3))}},
                    {"insertdtg", utcMSecs(1600000000000)}},
        "root");
    archiver.encodeInt(42, "answer");
    archiver.encodeBool(false, "flag");
    auto data = archiver.encodedData();
    ASSERT_TRUE(data.ok());

    KeyedUnarchiver unarchiver(*data, {"TestCity"});
    EXPECT_EQ(unarchiver.decodeInt("answer"), 42);
    // A stored false and a missing key both decode as false or zero; containsValueForKey and
    // decodeIntegerIfPresent are what tell them apart.
    EXPECT_TRUE(unarchiver.containsValueForKey("flag"));
    EXPECT_FALSE(unarchiver.decodeBool("flag"));
    EXPECT_FALSE(unarchiver.containsValueForKey("missing"));
    EXPECT_EQ(unarchiver.decodeInteger("missing"), 0);
    EXPECT_FALSE(unarchiver.decodeObject("missing").isValid());
    EXPECT_EQ(unarchiver.decodeIntegerIfPresent("answer"), 42);
    EXPECT_EQ(unarchiver.decodeIntegerIfPresent("missing"), std::nullopt);
    const QVariantMap root = unarchiver.decodeObject("root").toMap();
    auto city = codableCast<TestCity>(root.value("content").toList().value(0));
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->name, "Chur");
    EXPECT_EQ(root.value("insertdtg").toDateTime(), utcMSecs(1600000000000));
    // Asking for missing keys above left no error behind: absence is an ordinary answer, unlike a
    // value of the wrong type.
    EXPECT_FALSE(unarchiver.error().has_value());
}

TEST(KeyedArchive, NilAndFilesAndUnarchivableValues) {
    // A nil root is a valid archive: decoding succeeds and yields an invalid QVariant, so a caller
    // has to look at ok() to tell nil from failure.
    auto nil = KeyedArchiver::archivedDataWithRootObject(QVariant());
    ASSERT_TRUE(nil.ok());
    auto back = KeyedUnarchiver::unarchivedObject(*nil);
    ASSERT_TRUE(back.ok());
    EXPECT_FALSE(back->isValid());

    QTemporaryDir dir;
    const std::string path = dir.filePath("cache.archive").toStdString();
    const QVariantMap cache{{"insertdtg", utcMSecs(1700000000000)}, {"content", QByteArray("abc")}};
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(cache, path).ok());
    auto read = KeyedUnarchiver::unarchiveObjectWithFile(path);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->toMap(), cache);
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(path + ".missing").ok());

    // QPoint has no archived form. Sitting inside a list, it makes the whole call fail instead of
    // being dropped from the list.
    auto refused = KeyedArchiver::archivedDataWithRootObject(QVariantList{QPoint(1, 2)});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, kCoderInvalidValueError);
}

TEST(KeyedArchive, ARecordContainingItselfIsNotArchived) {
    auto group = std::make_shared<TestGroup>();
    group->parent = group;
    auto data = KeyedArchiver::archivedDataWithRootObject(group);
    // The group owns itself through parent. The cycle is broken before the first ASSERT, which
    // could otherwise leave the test with the group never freed.
    group->parent.reset();
    ASSERT_FALSE(data.ok());
    EXPECT_NE(data.error().description.find("contains itself"), std::string::npos);
}

// Counting from 1, the root dictionary has keys 3 and 4 and values 5 and 6. Value 5 is a string
// wrapped in an object of class 7, and value 6 is an array of class 9 holding entries 0 and 8.
TEST(KeyedArchive, HandMadeArchiveIsRead) {
    // An archive as another archiver may write it: mutable classes, NSString objects.
    const QByteArray data = archive({
        dictObject({3, 4}, {5, 6}, 2),
        classEntry("NSMutableDictionary"),
        "<string>name</string>",
        "<string>list</string>",
        record("<key>NS.string</key><string>Bern</string>", 7),
        arrayObject({0, 8}, 9),
        classEntry("NSMutableString"),
        "<integer>5</integer>",
        classEntry("NSMutableArray"),
    });
    auto value = KeyedUnarchiver::unarchivedObject(data);
    ASSERT_TRUE(value.ok()) << value.error().description;
    const QVariantMap map = value->toMap();
    EXPECT_EQ(map.value("name").toString(), "Bern");
    const QVariantList list = map.value("list").toList();
    ASSERT_EQ(list.size(), 2);
    // The reference to entry 0 keeps its place in the list as an invalid value, so the 5 stays at
    // index 1.
    EXPECT_FALSE(list[0].isValid());
    EXPECT_EQ(list[1].toLongLong(), 5);
}

TEST(KeyedArchive, HostileArchivesAreRefused) {
    // The name refers to entry 3, which its case supplies, while the level is text stored in
    // place, so the record fails on the level alone.
    const QString cityBody = "<key>name</key>" + uid(3) + "<key>level</key><string>high</string>";
    struct Case {
        const char* name;
        QByteArray data;
        const char* expected;  // part of the error's description
    };
    // Entries count from 1 in each case, so arrayObject({1}, 2) as the first object holds itself.
    // The huge reference, 1 << 40, would become 0 if cut to 32 bits and pass for "$null"; it has
    // to be refused at full width. "EvilClass" fails because it is not allowed,
    // "UnregisteredClass" because no decoder exists.
    const Case cases[] = {
        {"array holding itself", archive({arrayObject({1}, 2), classEntry("NSArray")}), "loop"},
        {"loop through a dictionary",
         archive({dictObject({3}, {4}, 2), classEntry("NSDictionary"), "<string>k</string>",
                  arrayObject({1}, 5), classEntry("NSArray")}),
         "loop"},
        {"dangling root",
         archive({"<string>x</string>"}, "<dict><key>root</key>" + uid(9) + "</dict>"),
         "out of range"},
        {"element out of range", archive({arrayObject({42}, 2), classEntry("NSArray")}),
         "out of range"},
        {"huge reference", archive({arrayObject({1LL << 40}, 2), classEntry("NSArray")}),
         "out of range"},
        {"class is a string", archive({arrayObject({}, 2), "<string>NSArray</string>"}), "class"},
        {"class is nil", archive({arrayObject({}, 0)}), "class"},
        {"class out of range", archive({arrayObject({}, 77)}), "class"},
        {"no class", archive({"<dict><key>NS.objects</key><array/></dict>"}), "$class"},
        {"objects not an array",
         archive({record("<key>NS.objects</key><string>x</string>", 2), classEntry("NSArray")}),
         "NS.objects"},
        {"elements not references",
         archive({record("<key>NS.objects</key><array><integer>1</integer></array>", 2),
                  classEntry("NSArray")}),
         "references"},
        {"entry is an array", archive({"<array/>"}), "not a dictionary"},
        {"number as a dictionary key",
         archive({dictObject({3}, {3}, 2), classEntry("NSDictionary"), "<integer>1</integer>"}),
         "key"},
        {"keys and objects differ",
         archive({dictObject({3, 3}, {3}, 2), classEntry("NSDictionary"), "<string>k</string>"}),
         "differ"},
        {"date without time", archive({record("", 2), classEntry("NSDate")}), "NS.time"},
        {"date with text time",
         archive({record("<key>NS.time</key><string>now</string>", 2), classEntry("NSDate")}),
         "NS.time"},
        {"unexpected class", archive({record("", 2), classEntry("EvilClass")}), "unexpected class"},
        {"allowed class without decoder", archive({record("", 2), classEntry("UnregisteredClass")}),
         "No decoder"},
        {"record field of the wrong type",
         archive({record(cityBody, 2), classEntry("TestCity"), "<string>Bern</string>"}),
         "not an integer"},
        {"record holding itself",
         archive({record("<key>parent</key>" + uid(1), 2), classEntry("TestGroup")}), "loop"},
        {"deep nesting", archive(nestedArrays(300)), "deep"},
        {"missing $objects", archive({}, QString(), "NSKeyedArchiver", false), "$objects"},
        {"missing $top", archive({}, QString(), "NSKeyedArchiver", true, false), "$top"},
        {"$top not a dictionary", archive({}, "<array/>"), "$top"},
        {"$objects not an array",
         QByteArray("<plist><dict><key>$archiver</key><string>NSKeyedArchiver</string>"
                    "<key>$top</key><dict/><key>$objects</key><dict/></dict></plist>"),
         "$objects"},
        {"another archiver", archive({"<string>x</string>"}, QString(), "NSArchiver"), "$archiver"},
        {"not a dictionary", QByteArray("<plist><array/></plist>"), "not a dictionary"},
        {"not a property list", QByteArray("\x01\x02garbage"), "property list"},
    };
    // Domain and code are the same for all the cases, so the description is what shows that the
    // intended check refused the archive and not some earlier one.
    for (const Case& c : cases) {
        auto value = KeyedUnarchiver::unarchivedObject(c.data, kAllowed);
        ASSERT_FALSE(value.ok()) << c.name;
        EXPECT_EQ(value.error().domain, kCocoaErrorDomain) << c.name;
        EXPECT_EQ(value.error().code, kCoderReadCorruptError) << c.name;
        EXPECT_NE(value.error().description.find(c.expected), std::string::npos)
            << c.name << ": " << value.error().description;
    }
}

// A binary archive may hold a plain date of any value: outside the reader's range it is an
// error, never a made-up date.
TEST(KeyedArchive, BinaryDatesOutsideTheirRangeAreRefused) {
    // Goes through XML to obtain a binary archive with one plain date whose value is known: the
    // reference date itself, stored as 0 seconds.
    auto xml = PropertyList::fromData(archive({"<date>2001-01-01T00:00:00Z</date>"}));
    ASSERT_TRUE(xml.ok());
    auto binary = PropertyList::toData(*xml, PropertyListFormat::Binary);
    ASSERT_TRUE(binary.ok());
    // One marker byte and the eight zero bytes of the double 0.0. The length is passed because the
    // text would otherwise end at the first zero.
    const QByteArray zeroDate("\x33\0\0\0\0\0\0\0\0", 9);
    const qsizetype at = binary->indexOf(zeroDate);
    ASSERT_GE(at, 0);
    for (double seconds : {-1e300, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
        QByteArray data = *binary;
        const std::string date = plisttest::dateObject(seconds);
        // The new date must fill the same nine bytes: a change of length would shift what follows
        // and make the offset table wrong, so the archive would fail for another reason.
        data.replace(at, 9, QByteArray::fromStdString(date));
        auto value = KeyedUnarchiver::unarchivedObject(data);
        ASSERT_FALSE(value.ok()) << seconds;
        EXPECT_EQ(value.error().code, kCoderReadCorruptError) << seconds;
        EXPECT_NE(value.error().description.find("date"), std::string::npos)
            << value.error().description;
    }
    // The unpatched archive still reads, which shows that the refusals above come from the date
    // values and not from the way the archive was made.
    auto epoch = KeyedUnarchiver::unarchivedObject(*binary);
    ASSERT_TRUE(epoch.ok());
    EXPECT_EQ(epoch->toDateTime(), utcMSecs(978307200000));
}

TEST(KeyedArchive, ClassesMustBeAllowedPerDecode) {
    auto data = KeyedArchiver::archivedDataWithRootObject(makeCity("Bern", 1));
    ASSERT_TRUE(data.ok());
    // With no set given, no record class is allowed, not even a registered one.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObject(*data).ok());
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObject(*data, {"TestGroup"}).ok());
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObject(*data, {"TestCity"}).ok());
    // The root decodes, but not as the class asked for.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClass<TestGroup>(*data, kAllowed).ok());
}

TEST(KeyedArchive, ModerateNestingIsRead) {
    auto value = KeyedUnarchiver::unarchivedObject(archive(nestedArrays(100)));
    ASSERT_TRUE(value.ok()) << value.error().description;
    int depth = 0;
    // Steps into the first element while there is one. Of the 100 arrays the innermost is empty
    // and is not counted, which gives 99.
    for (QVariant v = *value; v.typeId() == QMetaType::QVariantList && !v.toList().isEmpty();
         v = v.toList().at(0))
        ++depth;
    EXPECT_EQ(depth, 99);
}

// Writing is refused as well as reading, so a value nested past the reader's limit does not become
// an archive. The count is derived from kMaxDepth and follows it when it changes.
TEST(KeyedArchive, DeepPlainValuesAreNotArchived) {
    QVariant value = QVariantList{};
    for (int i = 0; i < KeyedUnarchiver::kMaxDepth + 10; ++i) value = QVariantList{value};
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(value).ok());
}

// What matters first is that each decode returns at all, whether with a value or with an error;
// the values themselves are not compared.
TEST(KeyedArchive, MutatedArchivesNeverCrash) {
    auto group = std::make_shared<TestGroup>();
    group->title = "Group";
    group->cities = {makeCity("A", 1), makeCity("B", 2)};
    group->favourite = group->cities[0];
    auto data = KeyedArchiver::archivedDataWithRootObject(group);
    ASSERT_TRUE(data.ok());
    // A fixed seed gives the same mutations on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    int decoded = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray mutated = *data;
        // Between one and four bytes are overwritten. A new byte may happen to equal the old one,
        // so a mutated archive can be identical to the source.
        const int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f)
            mutated[int(random() % uint32_t(mutated.size()))] = char(random() & 0xFF);
        auto value = KeyedUnarchiver::unarchivedObject(mutated, kAllowed);
        decoded += value.ok();
    }
    // Some mutations only touch values; most break the structure.
    EXPECT_GT(decoded, 0);
    EXPECT_LT(decoded, 3000);
}
