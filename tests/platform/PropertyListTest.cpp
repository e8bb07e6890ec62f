/*
 * Drives the property list reader and writer with round trips, values that have no property list
 * form, damaged or hostile bytes, and files on disk. Most round trips send a QVariant through
 * toData and fromData and compare the result with expectSame, which knows the types the reader
 * answers with. Hostile lists are put together byte by byte with the plisttest builders, since the
 * writer would not produce them. Failures come back as error values, so the tests look at ok()
 * before they use a value or an error. Where cost matters, processor time of the calling thread is
 * measured.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QPoint>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <limits>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/CocoaErrors.h"
#include "platform/PropertyList.h"
#include "tests/platform/PlistTestSupport.h"
#include "tests/support/TestDates.h"
#include "tests/support/ThreadCpuTime.h"

using namespace platform;
using namespace plisttest;

namespace {

using testsupport::utcMSecs;

// Compares as the list is meant to: integers as 64-bit, reals as doubles, dates by instant.
void expectSame(const QVariant& expected, const QVariant& actual, const std::string& where) {
    // Each level adds its place to the trace, so a failure deep inside reads like
    // "xml.nested.list[]". A failed ASSERT leaves only the current call: the rest of that subtree
    // is skipped, while its siblings are still compared.
    SCOPED_TRACE(where);
    switch (expected.typeId()) {
        case QMetaType::QVariantList: {
            ASSERT_EQ(actual.typeId(), QMetaType::QVariantList);
            const auto e = expected.toList(), a = actual.toList();
            // Equal sizes must be certain before the loop indexes both lists with the same i.
            ASSERT_EQ(e.size(), a.size());
            for (qsizetype i = 0; i < e.size(); ++i) expectSame(e[i], a[i], where + "[]");
            return;
        }
        case QMetaType::QVariantMap: {
            ASSERT_EQ(actual.typeId(), QMetaType::QVariantMap);
            const auto e = expected.toMap(), a = actual.toMap();
            // A map gives its keys in sorted order, so this finds missing and extra keys alike.
            // Without it a key that was lost would be compared as an invalid QVariant.
            ASSERT_EQ(e.keys(), a.keys());
            for (auto it = e.cbegin(); it != e.cend(); ++it)
                expectSame(it.value(), a.value(it.key()), where + "." + it.key().toStdString());
            return;
        }
        // Literals such as 1 are stored as Int, but the reader answers with 64-bit integers, so
        // both expected types demand LongLong.
        case QMetaType::Int:
        case QMetaType::LongLong:
            ASSERT_EQ(actual.typeId(), QMetaType::LongLong);
            EXPECT_EQ(actual.toLongLong(), expected.toLongLong());
            return;
        case QMetaType::Double:
            ASSERT_EQ(actual.typeId(), QMetaType::Double);
            // The comparison is exact on purpose: 1.0 / 3.0 has to survive the XML text without
            // losing its last bits.
            EXPECT_EQ(actual.toDouble(), expected.toDouble());
            return;
        case QMetaType::QDateTime:
            ASSERT_EQ(actual.typeId(), QMetaType::QDateTime);
            // Comparing instants leaves the time zone or offset kept in the QDateTime out of the
            // matter.
            EXPECT_EQ(actual.toDateTime().toMSecsSinceEpoch(),
                      expected.toDateTime().toMSecsSinceEpoch());
            return;
        default:
            // The type is checked besides the value, so a bool that came back as a number fails
            // here.
            EXPECT_EQ(actual.typeId(), expected.typeId());
            EXPECT_EQ(actual, expected);
    }
}

// The values sit at the edges of each kind: both ends of the 64-bit range, empty text, data and
// containers, markup characters, and a date before 2001. That date is negative in a binary list,
// which counts from 2001: 946684800.25 - 978307200 = -31622399.75 seconds. Data with a zero byte
// is given its length, as it would otherwise end there.
QVariantMap everyKind(bool wholeSeconds) {
    QVariantMap nested{{"list", QVariantList{1, "two", 3.5, QVariantList{}, QVariantMap{}}},
                       {"empty", QVariantMap{}}};
    return QVariantMap{
        {"true", true},
        {"false", false},
        {"zero", 0},
        {"negative", qint64(-5)},
        {"max", std::numeric_limits<qint64>::max()},
        {"min", std::numeric_limits<qint64>::min()},
        {"pi", 3.141592653589793},
        {"third", 1.0 / 3.0},
        {"tiny", 1e-300},
        {"negativeReal", -2.5e10},
        {"emptyText", QString()},
        {"text", QString::fromUtf8("a<&>\"' \xc3\xa9 \xe2\x97\x8f ]]> \t\n")},
        {"emptyData", QByteArray()},
        {"data", QByteArray("\x00\x01\xfe\xff<>&", 7)},
        // XML dates carry whole seconds; binary ones keep milliseconds.
        {"date", utcMSecs(wholeSeconds ? 1700000000000 : 1700000000123)},
        {"dateBefore2001", utcMSecs(wholeSeconds ? 946684800000 : 946684800250)},
        {"nested", nested},
        {"strings", QStringList{"x", "y"}},
    };
}

}  // namespace

TEST(PropertyList, EveryKindRoundTripsThroughXmlAndBinary) {
    for (auto format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        const bool xml = format == PropertyListFormat::Xml;
        const QVariantMap value = everyKind(xml);
        auto data = PropertyList::toData(value, format);
        ASSERT_TRUE(data.ok()) << data.error().description;
        // The binary format is recognised by its first eight bytes; XML output must not begin with
        // them.
        EXPECT_EQ(data->startsWith("bplist00"), !xml);
        auto back = PropertyList::fromData(*data);
        ASSERT_TRUE(back.ok()) << back.error().description;
        QVariantMap expected = value;
        // A QStringList has no type of its own in a property list and returns as a list of
        // variants, so the expectation is changed before comparing.
        expected["strings"] = QVariantList{"x", "y"};
        expectSame(expected, *back, xml ? "xml" : "binary");
    }
}

// The root need not be a dictionary: a bare bool, number, string or empty list has to survive too.
TEST(PropertyList, ScalarRootsRoundTrip) {
    for (auto format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        for (const QVariant& value : {QVariant(true), QVariant(qint64(42)), QVariant(QString("x")),
                                      QVariant(QVariantList{})}) {
            auto data = PropertyList::toData(value, format);
            ASSERT_TRUE(data.ok());
            auto back = PropertyList::fromData(*data);
            ASSERT_TRUE(back.ok());
            expectSame(value, *back, value.typeName());
        }
    }
}

TEST(PropertyList, ValuesWithoutAPropertyListFormAreRefused) {
    // The list and the map show that a bad value is found inside containers, not just at the root.
    // The largest quint64 does not fit a signed 64-bit integer. The early date lies at -4000000000
    // - 978307200 = -4978307200 seconds from 2001, well below the 32-bit limit of -2147483648.
    const QVariant refused[] = {
        QVariant(),
        QVariant(QPoint(1, 2)),
        QVariant(QVariantList{1, QVariant()}),
        QVariant(QVariantMap{{"k", QPoint()}}),
        QVariant(std::numeric_limits<quint64>::max()),
        QVariant(QDateTime()),
        QVariant(utcMSecs(-4000000000000)),  // before 1933: outside libplist's 32-bit seconds
        QVariant(QString(QChar(0))),
    };
    for (const QVariant& value : refused) {
        auto data = PropertyList::toData(value);
        ASSERT_FALSE(data.ok()) << value.typeName();
        EXPECT_EQ(data.error().domain, kCocoaErrorDomain);
        EXPECT_EQ(data.error().code, kPropertyListWriteInvalidError);
    }
}

TEST(PropertyList, UidsReadAsTheirXmlFormAndWriteBack) {
    // A UID is shown as a dictionary with the single key CF$UID. Both formats must give that same
    // shape back, with the number still a 64-bit integer.
    const QVariant uid = QVariantMap{{"CF$UID", qint64(7)}};
    for (auto format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        auto data = PropertyList::toData(QVariantList{uid}, format);
        ASSERT_TRUE(data.ok());
        auto back = PropertyList::fromData(*data);
        ASSERT_TRUE(back.ok());
        expectSame(QVariantList{uid}, *back, "uid");
    }
}

TEST(PropertyList, CorruptInputIsAnErrorValue) {
    auto good = PropertyList::toData(everyKind(false), PropertyListFormat::Binary);
    auto goodXml = PropertyList::toData(everyKind(true), PropertyListFormat::Xml);
    // Both results are checked first because the cases below cut pieces out of their data.
    ASSERT_TRUE(good.ok() && goodXml.ok());
    // The binary trailer is found from the end of the data, so losing even one byte shifts each of
    // its fields. The halved lists lose their trailer or their closing tags altogether.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("garbage"),
        QByteArray("bplist00"),
        good->left(good->size() - 1),
        good->left(good->size() / 2),
        goodXml->left(goodXml->size() / 2),
        QByteArray("<plist><dict><key>a</key></plist>"),
        QByteArray("<?xml version=\"1.0\"?><plist><integer>1</plist>"),
    };
    for (const QByteArray& bytes : cases) {
        auto value = PropertyList::fromData(bytes);
        ASSERT_FALSE(value.ok()) << bytes.left(40).toStdString();
        EXPECT_EQ(value.error().domain, kCocoaErrorDomain);
        EXPECT_EQ(value.error().code, kPropertyListReadCorruptError);
    }
}

TEST(PropertyList, EveryTruncationOfABinaryListIsHandled) {
    auto good = PropertyList::toData(everyKind(false), PropertyListFormat::Binary);
    ASSERT_TRUE(good.ok());
    for (qsizetype n = 0; n < good->size(); ++n) {
        // Whatever libplist makes of a prefix, it must answer, not crash.
        auto value = PropertyList::fromData(good->left(n));
        // Only the first half has to be refused. For longer prefixes it is enough that the call
        // returns, so the test does not depend on how much damage libplist tolerates.
        if (n < good->size() / 2) {
            EXPECT_FALSE(value.ok()) << n;
        }
    }
}

TEST(PropertyList, HostileBinaryListsAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases;
    // Object 0 is an array holding itself.
    cases.push_back({"self reference", binaryPlist({arrayObject({0}, 1)}, 0, 1)});
    // 0 -> 1 -> 0.
    cases.push_back({"loop", binaryPlist({arrayObject({1}, 1), arrayObject({0}, 1)}, 0, 1)});
    // With a single object the only valid index is 0, so both the reference 5 here and the top
    // object 3 in the next case point past the offset table.
    cases.push_back({"reference out of range", binaryPlist({arrayObject({5}, 1)}, 0, 1)});
    cases.push_back({"top out of range", binaryPlist({arrayObject({}, 1)}, 3, 1)});
    // This is the head that arrayObject writes for 15 or more references, but it claims 2^63 - 1
    // of them and none follow. Multiplying or adding such a count without a check could overflow.
    cases.push_back(
        {"count past the end",
         binaryPlist({std::string("\xAF\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10)}, 0, 1)});
    // libplist asserts on strings that hold NUL (found by fuzzing).
    cases.push_back({"NUL in a key", binaryPlist({std::string("\xD1\x01\x02", 3),
                                                  std::string("\x53"
                                                              "a\0b",
                                                              4),
                                                  "\x51x"},
                                                 0, 1)});
    // The length is passed explicitly because a string built from the bare literal would end at
    // its first NUL, and the case would no longer test one.
    cases.push_back({"NUL in UTF-16",
                     binaryPlist({std::string("\xA1\x01", 2), std::string("\x61\0\0", 3)}, 0, 1)});
    cases.push_back({"NUL in XML", std::string("<plist><dict><key>ab</key><string>x\0y</string>"
                                               "</dict></plist>",
                                               61)});
    {
        // 100000 arrays, each holding the next: libplist alone would overflow its stack.
        const int n = 100000;
        std::vector<std::string> objects;
        // Object i refers to object i + 1 and the last array is empty, so there is no loop, only
        // depth. References are 4 bytes wide because indices up to 99999 do not fit in two.
        for (int i = 0; i < n - 1; ++i) objects.push_back(arrayObject({uint64_t(i + 1)}, 4));
        objects.push_back(arrayObject({}, 4));
        cases.push_back({"deep nesting", binaryPlist(objects, 0, 4)});
    }
    {
        // Each array holds the next one twice: 2^40 nodes once expanded.
        const int n = 40;
        std::vector<std::string> objects;
        // Object 0 is visited once, object 1 twice, object 2 four times, and the string at index
        // 39 would be visited 2^39 times. The file itself stays tiny, so neither its size nor its
        // depth gives the expansion away.
        for (int i = 0; i < n - 1; ++i)
            objects.push_back(arrayObject({uint64_t(i + 1), uint64_t(i + 1)}, 1));
        objects.push_back(std::string("\x51\x61", 2));
        cases.push_back({"exponential expansion", binaryPlist(objects, 0, 1)});
    }
    for (const Case& c : cases) {
        // The result lives outside the lambda so that it can be examined once the time has been
        // taken.
        Result<QVariant> value = QVariant();
        const double seconds = testsupport::threadCpuSecondsOf(
            [&] { value = PropertyList::fromData(QByteArray::fromStdString(c.bytes)); });
        EXPECT_FALSE(value.ok()) << c.name;
        // The error is read only if there is one. With EXPECT instead of ASSERT, a list that is
        // wrongly accepted does not keep the remaining cases from running.
        if (!value.ok()) {
            EXPECT_EQ(value.error().code, kPropertyListReadCorruptError) << c.name;
        }
        // Refused without expanding it: an expansion would run for hours. Processor time, which
        // other processes' load does not stretch; the bound is far above a sanitizer's cost.
        EXPECT_LT(seconds, 10.0) << c.name;
    }
}

// Binary dates hold any double; libplist answers seconds and microseconds in 32 bits each.
// Dates outside that range are refused, those inside are read to the millisecond.
TEST(PropertyList, BinaryDatesOutsideTheirRangeAreRefused) {
    // 3e9 is beyond 2^31 = 2147483648 in either direction, though it is an ordinary number of
    // seconds. NaN needs care in a range check, because it compares false with both limits and so
    // slips past a test for "too small or too large".
    for (double seconds : {-1e300, 1e300, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), -3e9, 3e9}) {
        // Each date is tried as the root and inside an array, so the check has to reach nested
        // objects as well.
        for (const std::string& bytes :
             {binaryPlist({dateObject(seconds)}, 0, 1),
              binaryPlist({arrayObject({1}, 1), dateObject(seconds)}, 0, 1)}) {
            auto value = PropertyList::fromData(QByteArray::fromStdString(bytes));
            ASSERT_FALSE(value.ok()) << seconds;
            EXPECT_EQ(value.error().code, kPropertyListReadCorruptError) << seconds;
            // The description must speak of the date, which shows that the list was refused for
            // its value and not for some fault in its structure.
            EXPECT_NE(value.error().description.find("date"), std::string::npos)
                << value.error().description;
        }
    }
    // 978307200 is the start of 2001 in seconds since 1970, the difference between the two ways of
    // counting. So -1.25 seconds becomes 978307200000 - 1250 = 978307198750 milliseconds. The
    // value -1e9 leads to a time before 1970, and 2e9 stays just below the 32-bit limit.
    struct Case {
        double seconds;
        qint64 msecs;  // since 1970
    } cases[] = {
        {0.0, 978307200000},
        {-1.25, 978307198750},
        {-1e9, (978307200 - 1000000000LL) * 1000},
        {2e9, (978307200 + 2000000000LL) * 1000},
    };
    for (const Case& c : cases) {
        auto value = PropertyList::fromData(
            QByteArray::fromStdString(binaryPlist({dateObject(c.seconds)}, 0, 1)));
        ASSERT_TRUE(value.ok()) << c.seconds;
        EXPECT_EQ(value->toDateTime().toMSecsSinceEpoch(), c.msecs) << c.seconds;
    }
}

TEST(PropertyList, SharedReferencesAndModerateNestingAreRead) {
    // The same string referenced twice, inside 100 nested arrays.
    std::vector<std::string> objects;
    // Objects 0 to 99 each hold the next one, object 100 holds object 101 twice, and object 101 is
    // the string. Meeting an object twice is not a loop as long as it does not contain itself, so
    // guards against loops and expansion must let this list through.
    for (int i = 0; i < 100; ++i) objects.push_back(arrayObject({uint64_t(i + 1)}, 1));
    objects.push_back(arrayObject({101, 101}, 1));
    objects.push_back(std::string("\x51\x61", 2));
    auto value = PropertyList::fromData(QByteArray::fromStdString(binaryPlist(objects, 0, 1)));
    ASSERT_TRUE(value.ok()) << value.error().description;
    QVariant inner = *value;
    // There are 101 arrays but only 100 steps down. The last round checks the type and stays,
    // which leaves inner at the array that holds the two strings.
    for (int i = 0; i < 101; ++i) {
        ASSERT_EQ(inner.typeId(), QMetaType::QVariantList);
        if (i < 100) inner = inner.toList().at(0);
    }
    EXPECT_EQ(inner.toList(), (QVariantList{"a", "a"}));
}

// A long array is read in one pass, from either format: libplist walked from the array's start
// for each item of one it read from bytes, so the 41,000 steps of a long production feed took
// seconds and 300,000 items took minutes. Sixteen times the items must cost about sixteen times
// as much processor time, nowhere near 256 times (the least of a few runs each), whatever the
// machine's speed and load.
TEST(PropertyList, ALongArrayIsReadInOnePass) {
    constexpr int kTimes = 16, kRuns = 3;
    // The limit is 48, between the 16 of a reader with linear cost and the 256 of a quadratic one.
    // If 4000 items take 2 ms, then 64000 may take up to 96 ms.
    constexpr double kMaxRatio = kTimes * 3.0;  // room for caches that the longer one outgrows
    const struct {
        PropertyListFormat format;
        const char* name;
        int few;
    } cases[] = {
        {PropertyListFormat::Binary, "binary", 4000},
        // Fewer: libplist's XML reader grows its index of a long array in small steps, and a
        // sanitizer's allocator copies the whole index at every step.
        {PropertyListFormat::Xml, "XML", 500},
    };
    for (const auto& c : cases) {
        std::vector<double> seconds;
        for (int count : {c.few, c.few * kTimes}) {
            QVariantList items;
            items.reserve(count);
            for (int i = 0; i < count; ++i) items.append(QString::number(i));
            auto data = PropertyList::toData(QVariantMap{{"items", items}}, c.format);
            ASSERT_TRUE(data.ok()) << data.error().description;
            Result<QVariant> back = QVariant();
            // Disturbances can only add time, so the smallest of the runs is the closest to the
            // real cost.
            double least = std::numeric_limits<double>::infinity();
            for (int run = 0; run < kRuns; ++run)
                least = std::min(least, testsupport::threadCpuSecondsOf(
                                            [&] { back = PropertyList::fromData(*data); }));
            ASSERT_TRUE(back.ok()) << c.name << ": " << back.error().description;
            // The contents are compared too, since a fast reader that dropped or reordered items
            // would otherwise pass.
            EXPECT_EQ(back->toMap().value("items").toList(), items) << c.name;
            seconds.push_back(least);
        }
        // The first entry belongs to the short array and the second to the long one. Both exist by
        // now, because a failed ASSERT in the loop would have left the test.
        EXPECT_LT(seconds[1], kMaxRatio * seconds[0])
            << c.name << ": " << c.few << " items " << seconds[0] << " s, " << c.few * kTimes
            << " items " << seconds[1] << " s";
    }
}

TEST(PropertyList, DeepXmlIsRefusedAndModerateXmlRead) {
    auto nested = [](int depth) {
        QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
        // Each level also carries a comment with an opening tag that is never closed. A depth
        // count that took tags inside comments for real ones would go wrong on this input.
        for (int i = 0; i < depth; ++i) xml += "<array><!-- <dict> -->";
        for (int i = 0; i < depth; ++i) xml += "</array>";
        return xml + "</plist>";
    };
    EXPECT_TRUE(PropertyList::fromData(nested(100)).ok());
    auto deep = PropertyList::fromData(nested(1000000));
    ASSERT_FALSE(deep.ok());
    // The word "deep" shows that the nesting itself was the reason for the refusal, not some other
    // parse error.
    EXPECT_NE(deep.error().description.find("deep"), std::string::npos);
}

TEST(PropertyList, FilesAreWrittenAndRead) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("list.plist").toStdString();
    const QVariantMap value = everyKind(true);
    for (auto format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        // The second round writes to the same path, so replacing an existing file is covered as
        // well.
        ASSERT_TRUE(PropertyList::writeFile(path, value, format).ok());
        auto back = PropertyList::readFile(path);
        ASSERT_TRUE(back.ok()) << back.error().description;
        EXPECT_EQ(back->toMap().value("text"), value.value("text"));
    }
    // Only the file itself is left: the temporary was renamed over it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    auto missing = PropertyList::readFile(dir.filePath("none.plist").toStdString());
    ASSERT_FALSE(missing.ok());
    // A missing file has its own code, so callers can tell it from a file that exists but is
    // corrupt.
    EXPECT_EQ(missing.error().code, kFileReadNoSuchFileError);
    // A value that cannot be written must leave nothing behind, not even an empty file under the
    // requested name.
    auto notPlist = PropertyList::writeFile(dir.filePath("bad.plist").toStdString(), QPoint());
    EXPECT_FALSE(notPlist.ok());
    EXPECT_FALSE(QFile::exists(dir.filePath("bad.plist")));
}
