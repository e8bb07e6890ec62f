/*
 * Checks how catalogue records read their values, how a product's URL pattern is filled in for one
 * image, how dates are formatted and parsed, and how records survive archiving. The expansion
 * tests pair a product, which holds the pattern, date format and service type, with an image
 * request, which holds the tile address and date. Expansion joins the two and returns either text
 * or nothing. The archive tests write objects out, read them back through the catalogue's class
 * list and compare fields. Records are built afresh inside the tests, because some reads and
 * expansions change the record they are called on.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <QTimeZone>
#include <filesystem>

#include "platform/KeyedArchive.h"
#include "streaming/DateFormatter.h"
#include "streaming/FeedText.h"
#include "streaming/MapCatalogueArchive.h"
#include "streaming/MapGroupDescriptor.h"
#include "streaming/MapParameterDescriptor.h"
#include "streaming/NGImageDescriptor.h"
#include "tests/support/TestDates.h"

using namespace streaming;

namespace {

using testsupport::utc;

// Leaving out the date passes an invalid QDateTime, which is how the tests ask for an image
// without a date. Pressure level and file name stay unset unless the caller adds them.
std::unique_ptr<NGImageDescriptor> request(int zoom, int col, int row, QDateTime dtg = {}) {
    auto r = std::make_unique<NGImageDescriptor>();
    r->setZoomLevel(zoom);
    r->setCol(col);
    r->setRow(row);
    r->setDtg(std::move(dtg));
    return r;
}

// The date format is not touched here, so "$dtg" expands with the product's default, as in
// 20130808_1200. Service type 1 makes the bounds placeholders work; the default 0 is a tile
// product.
std::shared_ptr<MapParameterDescriptor> product(std::string pattern,
                                                std::uint32_t serviceType = 0) {
    auto p = std::make_shared<MapParameterDescriptor>();
    p->setPattern(std::move(pattern));
    p->setServiceType(serviceType);
    return p;
}

}  // namespace

TEST(NGImageDescriptor, NewRecordDefaults) {
    NGImageDescriptor d;
    EXPECT_FLOAT_EQ(d.opacity(), 1.0f);
    EXPECT_EQ(d.downloadFailedCount(), 0);
    EXPECT_FALSE(d.isLoading());
    EXPECT_FALSE(d.needDownload());
    EXPECT_FALSE(d.dtg().isValid());
    EXPECT_FALSE(d.imageData());
}

// Both flags start at the opposite of what is expected, so the final values can only come from
// setting the failure count. Recording a failure ends the load and makes the image due for another
// download.
TEST(NGImageDescriptor, FailedCountMarksIdleAndDue) {
    NGImageDescriptor d;
    d.setIsLoading(true);
    d.setNeedDownload(false);
    d.setDownloadFailedCount(1);
    EXPECT_EQ(d.downloadFailedCount(), 1);
    EXPECT_FALSE(d.isLoading());
    EXPECT_TRUE(d.needDownload());
}

// Purging acts only when there is an image to drop. Without one, a pending download keeps its
// flags; with one, the image and both flags are cleared together.
TEST(NGImageDescriptor, PurgeImage) {
    NGImageDescriptor empty;
    empty.setIsLoading(true);
    empty.setNeedDownload(true);
    empty.purgeImage();
    EXPECT_TRUE(empty.isLoading());
    EXPECT_TRUE(empty.needDownload());

    NGImageDescriptor full;
    full.setImage(QImage(4, 4, QImage::Format_RGB32));
    full.setIsLoading(true);
    full.setNeedDownload(true);
    full.purgeImage();
    EXPECT_TRUE(full.image().isNull());
    EXPECT_FALSE(full.isLoading());
    EXPECT_FALSE(full.needDownload());
}

TEST(MapCatalogueRecords, OpacityReadRule) {
    struct Case {
        float stored, read, storedAfter;
    } cases[] = {{0.0f, 1.0f, 1.0f},
                 {0.05f, 1.0f, 1.0f},
                 {0.5f, 0.5f, 0.5f},
                 {2.0f, 1.0f, 2.0f},
                 {0.1f, 0.1f, 0.1f}};
    for (const Case& c : cases) {
        MapParameterDescriptor p;
        p.setOpacity(c.stored);
        // The opacity is read before the stored value is checked, because reading can rewrite it.
        // A stored 0.05 reads as 1 and leaves 1 behind, while 2.0 also reads as 1 but stays stored
        // as 2.0. The value 0.1 is kept as it is.
        EXPECT_FLOAT_EQ(p.opacity(), c.read) << c.stored;
        EXPECT_FLOAT_EQ(p.storedOpacity(), c.storedAfter) << c.stored;
        NGImageDescriptor d;
        d.setOpacity(c.stored);
        EXPECT_FLOAT_EQ(d.opacity(), c.read) << c.stored;
    }
}

TEST(MapCatalogueRecords, FeedTextRules) {
    // Leading blanks, a sign and zeros are passed over, and the next character decides: Y, T or a
    // digit from 1 to 9 means true. So "  +007" is true because of its 7, "-0" has nothing left
    // and is false, and "x1" stops at the x.
    for (const char* yes : {"true", "YES", "1", "y", "T", "  +007", "-1", "9z", "00012"})
        EXPECT_TRUE(feedBoolValue(yes)) << yes;
    for (const char* no : {"", "false", "no", "0", "000", " ", "N", "x1", "-0"})
        EXPECT_FALSE(feedBoolValue(no)) << no;
    // Numbers are read from the front of the text and whatever follows is ignored, so " 42abc"
    // gives 42. Text without a leading number gives 0, and a number too large for the type stops
    // at its maximum instead of wrapping.
    EXPECT_EQ(feedIntegerValue(" 42abc"), 42);
    EXPECT_EQ(feedIntegerValue("\n  850\n"), 850);
    EXPECT_EQ(feedIntegerValue("-3"), -3);
    EXPECT_EQ(feedIntegerValue("abc"), 0);
    EXPECT_EQ(feedIntegerValue("99999999999999999999999"), std::numeric_limits<long long>::max());
    EXPECT_DOUBLE_EQ(feedDoubleValue("0.75 of it"), 0.75);
    EXPECT_DOUBLE_EQ(feedDoubleValue(" -1.5e1"), -15.0);
    EXPECT_DOUBLE_EQ(feedDoubleValue(".5"), 0.5);
    // The C library's strtod would accept "inf" as infinity; here only written digits count, so
    // the result is 0.
    EXPECT_DOUBLE_EQ(feedDoubleValue("inf"), 0.0);
    EXPECT_DOUBLE_EQ(feedDoubleValue("none"), 0.0);
    EXPECT_EQ(feedTrimmed("\n   850 \t"), "850");
}

TEST(MapCatalogueRecords, GroupTypeAndFrames) {
    MapGroupDescriptor g;
    EXPECT_EQ(g.iGroupType(), 0);
    g.setGroupType("3");
    EXPECT_EQ(g.iGroupType(), 3);
    // Text that is not a number must replace the earlier 3 with 0, not leave it standing.
    g.setGroupType("x3");
    EXPECT_EQ(g.iGroupType(), 0);

    // The arguments are latitude, longitude, latitude, longitude. The frame starts at the first
    // corner, so its width is 45 - (-25) = 70 and its height 34 - 72 = -38. The area rectangle
    // starts at the lower latitude, 34, with height 38; standardizing removes the sign and makes
    // the two equal.
    BoundingRect r(72, -25, 34, 45);
    EXPECT_EQ(r.boundingFrame(), (GeoRect{-25, 72, 70, -38}));
    EXPECT_EQ(r.areaRect(), (GeoRect{-25, 34, 70, 38}));
    EXPECT_EQ(r.boundingFrame().standardized(), r.areaRect().standardized());
    r.setFrame({1, 2, 3, 4});
    EXPECT_EQ(r.frame(), (GeoRect{1, 2, 3, 4}));
}

TEST(PatternExpansion, DefaultDateAndPaddedAddress) {
    auto p = product("a/$dtg/$lvl/$col/$row.png");
    auto r = request(2, 3, 1, utc(2013, 8, 8, 12, 0));
    EXPECT_EQ(p->patternWithImageDescriptor(*r), "a/20130808_1200/2/0003/0001.png");
    r->setCol(12345);
    EXPECT_EQ(p->patternWithImageDescriptor(*r), "a/20130808_1200/2/12345/0001.png");
    // Four is a minimum width, so 12345 above is not cut. The minus sign counts towards the width,
    // which gives "-005" and not "-0005".
    r->setCol(-5);
    EXPECT_EQ(p->patternWithImageDescriptor(*r), "a/20130808_1200/2/-005/0001.png");
}

TEST(PatternExpansion, WordBoundariesAndCase) {
    auto r = request(4, 7, 9, utc(2013, 8, 8, 12, 0));
    r->setPressureLevel(850);
    r->setFilename("t_850.jp2");
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"$row.png", "0009.png"},
        {"$row/", "0009/"},
        {"$rows", "$rows"},
        {"$row_1", "$row_1"},
        {"$row1", "$row1"},
        {"$ROW-$Col", "0009-0007"},
        {"$DTG", "20130808_1200"},
        {"$rowé", "$rowé"},  // a letter of another script continues the word
        {"$row€", "0009€"},  // a symbol does not
        {"$lvl$lvl", "44"},
        {"$pressurelevel/$filename", "850/t_850.jp2"},
        {"$pressurelevels", "$pressurelevels"},
        {"$minLon", "$minLon"},  // a tile product has no bounds
        {"x$", "x$"},
    };
    // A placeholder is matched in either case, but only as a whole word: a letter, digit or
    // underscore right after it leaves the text alone. A dollar sign ends the word, so "$lvl$lvl"
    // becomes "44" at zoom 4.
    for (const Case& c : cases) {
        auto p = product(c.pattern);
        EXPECT_EQ(p->patternWithImageDescriptor(*r), c.expected) << c.pattern;
    }
}

TEST(PatternExpansion, ValuesAreInsertedLiterally) {
    auto p = product("$filename/$row");
    auto r = request(0, 0, 2);
    // Backslash-digit and "$0" are group references in common regex replacement syntaxes. They
    // have to come out exactly as written in the file name.
    r->setFilename("$row\\1&$0");
    // The file name goes in last; its own "$row" is not expanded again.
    EXPECT_EQ(p->patternWithImageDescriptor(*r), "$row\\1&$0/0002");
}

// A missing value does not fail the expansion: the invalid date and unset file name stay visible
// as placeholders while the column is still filled in. Only an empty pattern yields no result.
TEST(PatternExpansion, MissingValuesKeepTheirPlaceholders) {
    auto p = product("/$dtg/$filename/$col");
    auto r = request(1, 2, 3);
    EXPECT_EQ(p->patternWithImageDescriptor(*r), "/$dtg/$filename/0002");
    EXPECT_EQ(product("")->patternWithImageDescriptor(*r), std::nullopt);
}

TEST(PatternExpansion, MapServerBoundsAtZoomZero) {
    auto p = product("?bbox=$minLon,$minLat,$maxLon,$maxLat&z=$lvl", 1);
    auto r = request(0, 0, 0);
    EXPECT_EQ(p->patternWithImageDescriptor(*r), "?bbox=-180.00000,-90.00000,0.00000,90.00000&z=0");
    EXPECT_EQ(p->wmsPatternWithImageDescriptor(*r), p->patternWithImageDescriptor(*r));
    // A tile spans 180 / 2^zoom degrees, so 45 at zoom 2. Column 3 starts at -180 + 3 * 45 = -45.
    // Rows count from the north, so row 1 has its top at 90 - 45 = 45 and its bottom at 0.
    r->setZoomLevel(2);
    r->setCol(3);
    r->setRow(1);
    EXPECT_EQ(p->patternWithImageDescriptor(*r), "?bbox=-45.00000,0.00000,0.00000,45.00000&z=2");
    // Any other service type is a tile product.
    auto other = product("$minLon", 7);
    EXPECT_EQ(other->patternWithImageDescriptor(*r), "$minLon");
}

// The first expansion fixes the formatter for the life of the product. A format set later is
// stored but no longer changes the output, so the format must be set before the first use.
TEST(PatternExpansion, FormatterIsTakenOnceFromTheFormat) {
    auto p = product("$dtg");
    p->setDateFormat("yyyyMMddHH");
    auto r = request(0, 0, 0, utc(2013, 8, 8, 12, 0));
    EXPECT_EQ(p->patternWithImageDescriptor(*r), "2013080812");
    p->setDateFormat("yyyy");
    EXPECT_EQ(p->patternWithImageDescriptor(*r), "2013080812");
}

TEST(PatternExpansion, UnicodeDatePatterns) {
    // Thursday, day 220 of 2013; 00:05:07.089 and 12:00 and 13:45 on the same day.
    const QDateTime noon = utc(2013, 8, 8, 12, 0);
    // Midnight separates the hour letters: h gives 12, H and K give 0, k gives 24. A counts
    // milliseconds of the day: 5 * 60000 + 7 * 1000 + 89 = 307089. S takes digits from the left of
    // 089, so one letter gives 0 and four give 0890.
    const QDateTime early = utc(2013, 8, 8, 0, 5, 7, 89);
    const QDateTime afternoon = utc(2013, 8, 8, 13, 45);
    struct Case {
        const char* format;
        QDateTime date;
        const char* expected;
    } cases[] = {
        {"yyyyMMdd'_'HHmm", noon, "20130808_1200"},
        {"yyyy-MM-dd'T'HH:mm:ssZ", noon, "2013-08-08T12:00:00+0000"},
        {"yy/M/d", early, "13/8/8"},
        {"y", noon, "2013"},
        {"ddd", noon, "008"},  // Qt would write the weekday here
        {"EEE, d MMM yyyy", noon, "Thu, 8 Aug 2013"},
        {"EEEE MMMM", noon, "Thursday August"},
        {"EEEEE MMMMM", noon, "T A"},
        {"D DDD", noon, "220 220"},
        {"w W F e c", noon, "32 2 2 5 5"},
        {"Q QQQ QQQQ", noon, "3 Q3 3rd quarter"},
        {"h a", early, "12 "},  // AM and PM symbols are empty for paths
        {"hh:mm a", afternoon, "01:45 "},
        {"H k K", early, "0 24 0"},
        {"ss.SSS S SSSS", early, "07.089 0 0890"},
        {"A", early, "307089"},
        {"z Z ZZZZ ZZZZZ", noon, "GMT +0000 GMT Z"},
        {"X XXX x xxx", noon, "Z Z +00 +00:00"},
        {"G GGGG u", noon, "AD Anno Domini 2013"},
        {"'it''s' HH'h'", noon, "it's 12h"},
        {"''", noon, "'"},
        {"yyyy-MM-dd HH:mm:ss", utc(1999, 12, 31, 23, 59, 59), "1999-12-31 23:59:59"},
        {"Y w", utc(2013, 12, 30, 0, 0), "2014 1"},  // the week of 1 January is week 1
        {"g", noon, "2456513"},
    };
    for (const Case& c : cases) {
        // A new product is needed for each row, since a shared one would keep the formatter of the
        // first row.
        auto p = product("$dtg");
        p->setDateFormat(c.format);
        auto r = request(0, 0, 0, c.date);
        EXPECT_EQ(p->patternWithImageDescriptor(*r), c.expected) << c.format;
    }
}

// A format that cannot be used behaves like a missing date: "$dtg" stays, and the other
// placeholders are still replaced.
TEST(PatternExpansion, InvalidDatePatternLeavesThePlaceholder) {
    for (const char* format : {"yyyy-jj", "'open quote"}) {
        auto p = product("/$dtg/$lvl");
        p->setDateFormat(format);
        auto r = request(3, 0, 0, utc(2013, 8, 8, 12, 0));
        EXPECT_EQ(p->patternWithImageDescriptor(*r), "/$dtg/3") << format;
    }
}

// The zone may be written as +0200, -05:00 or Z, and the result is compared as a moment in time,
// so 14:00 at +0200 equals 12:00 UTC. The whole text must match: a trailing blank or a missing
// zone is refused, and 30 February is not rolled over into March.
TEST(DateFormatter, ParsesFeedTimeStamps) {
    DateFormatter f("yyyy-MM-dd'T'HH:mm:ssZ");
    EXPECT_EQ(f.parse("2013-08-08T12:00:00+0000"), utc(2013, 8, 8, 12, 0));
    EXPECT_EQ(f.parse("2013-08-08T14:00:00+0200"), utc(2013, 8, 8, 12, 0));
    EXPECT_EQ(f.parse("2013-08-08T07:00:00-05:00"), utc(2013, 8, 8, 12, 0));
    EXPECT_EQ(f.parse("2013-08-08T12:00:00Z"), utc(2013, 8, 8, 12, 0));
    for (const char* bad :
         {"tomorrow", "", "2013-08-08", "2013-13-08T12:00:00+0000", "2013-02-30T12:00:00+0000",
          "2013-08-08T25:00:00+0000", "2013-08-08T12:00:00+0000 ", "2013-08-08T12:00:00",
          "555555013-08-08T00:03:00+0000"})
        EXPECT_EQ(f.parse(bad), std::nullopt) << bad;
    // With no separators, the letter counts decide where a field ends: 2013, 08, 08, 12, 00.
    DateFormatter abutting("yyyyMMddHHmm");
    EXPECT_EQ(abutting.parse("201308081200"), utc(2013, 8, 8, 12, 0));
    // Long digit runs are read without overflowing and give no date.
    DateFormatter wide("yyyyyyyyyyyyyyyyyyyyyyyyyMM");
    EXPECT_EQ(wide.parse("99999999999999999999999999901"), std::nullopt);
    // ICU pads a year to at most ten digits, however many letters ask for more.
    EXPECT_EQ(wide.format(utc(2013, 8, 8, 12, 0)), "000000201308");
}

namespace {

// Builds a group within a group, holding a product with an area and a rectangle, so one archive
// covers each record type and the links between them.
std::shared_ptr<MapGroupDescriptor> sampleTree() {
    auto rect = std::make_shared<BoundingRect>(72.5f, -25.25f, 34.0f, 45.0f);
    auto area = std::make_shared<MapArea>();
    area->setName("europe");
    area->setMinZoom("2");
    area->setMaxZoom("5");
    area->boundingRects().push_back(rect);

    auto p = std::make_shared<MapParameterDescriptor>();
    p->setName("Radar");
    p->setParamID("radar_eu");
    p->setDesc("Rain radar");
    p->setTransparent("1");
    p->setBaseURL("http://tiles.example/radar");
    p->setPattern("/$dtg/$lvl/$col/$row.png");
    p->setMapArea(area);
    p->setPreview(true);
    p->setLegend("rain");
    // Above 1 on purpose: the getter would return 1, so only an archive that writes the stored
    // value brings 2.0 back.
    p->setOpacity(2.0f);
    p->setDateFormat("yyyyMMddHH");
    p->setForecast(true);
    p->setPressureLevels({"850", " 500 "});
    p->setNgAlias(12);
    p->setServiceType(1);

    auto inner = std::make_shared<MapGroupDescriptor>();
    inner->setName("Inner");
    inner->items().push_back(p);
    auto outer = std::make_shared<MapGroupDescriptor>();
    outer->setName("Outer");
    outer->setGroupID("g1");
    outer->setGroupType("3");
    outer->setPrefix("wx");
    outer->setIconImg("wx.png");
    outer->setDesc("Weather");
    outer->setMoreInfo("more");
    outer->setIconImgBaseURL("http://icons.example/");
    outer->items().push_back(inner);
    return outer;
}

}  // namespace

TEST(MapCatalogueArchive, RoundTripKeepsEveryField) {
    registerMapCatalogueClasses();
    auto tree = sampleTree();
    auto data = platform::KeyedArchiver::archivedDataWithRootObject(platform::CodablePtr(tree));
    ASSERT_TRUE(data.ok());
    auto decoded = platform::KeyedUnarchiver::unarchivedObjectOfClass<MapGroupDescriptor>(
        *data, mapCatalogueClasses());
    ASSERT_TRUE(decoded.ok()) << decoded.error().description;
    auto outer = *decoded;
    EXPECT_EQ(outer->name(), "Outer");
    EXPECT_EQ(outer->groupID(), "g1");
    EXPECT_EQ(outer->iGroupType(), 3);
    EXPECT_EQ(outer->prefix(), "wx");
    EXPECT_EQ(outer->iconImg(), "wx.png");
    EXPECT_EQ(outer->desc(), "Weather");
    EXPECT_EQ(outer->moreInfo(), "more");
    EXPECT_EQ(outer->iconImgBaseURL(), "http://icons.example/");
    ASSERT_EQ(outer->items().size(), 1u);
    // Items are held through a base type, so the cast proves that the concrete class was restored.
    // The assertion stops the test before a null pointer is used.
    auto inner = std::dynamic_pointer_cast<MapGroupDescriptor>(outer->items()[0]);
    ASSERT_TRUE(inner);
    ASSERT_EQ(inner->items().size(), 1u);
    auto p = std::dynamic_pointer_cast<MapParameterDescriptor>(inner->items()[0]);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name(), "Radar");
    EXPECT_EQ(p->paramID(), "radar_eu");
    EXPECT_EQ(p->desc(), "Rain radar");
    EXPECT_EQ(p->transparent(), "1");
    EXPECT_EQ(p->baseURL(), "http://tiles.example/radar");
    EXPECT_EQ(p->pattern(), "/$dtg/$lvl/$col/$row.png");
    EXPECT_TRUE(p->preview());
    EXPECT_TRUE(p->forecast());
    EXPECT_EQ(p->legend(), "rain");
    EXPECT_FLOAT_EQ(p->storedOpacity(), 2.0f);  // the stored value, not the value read
    EXPECT_EQ(p->dateFormat(), "yyyyMMddHH");
    EXPECT_EQ(p->pressureLevels(), (std::vector<std::string>{"850", " 500 "}));
    EXPECT_EQ(p->ngAlias(), 12);
    EXPECT_EQ(p->serviceType(), 1u);
    ASSERT_TRUE(p->mapArea());
    EXPECT_EQ(p->mapArea()->name(), "europe");
    EXPECT_EQ(p->mapArea()->minZoom(), "2");
    EXPECT_EQ(p->mapArea()->maxZoom(), "5");
    ASSERT_EQ(p->mapArea()->boundingRects().size(), 1u);
    const auto& r = p->mapArea()->boundingRects()[0];
    EXPECT_FLOAT_EQ(r->latitude1(), 72.5f);
    EXPECT_FLOAT_EQ(r->longitude1(), -25.25f);
    EXPECT_FLOAT_EQ(r->latitude2(), 34.0f);
    EXPECT_FLOAT_EQ(r->longitude2(), 45.0f);
}

namespace {

// An archive of the product in another form: no "dateFormat", a text under "serviceType".
class ForeignProduct : public platform::Codable {
public:
    // Giving the product's class name makes the decoder build a MapParameterDescriptor from the
    // keys written below.
    std::string className() const override { return "MapParameterDescriptor"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        coder.encodeObject(QVariant(QString("t")), "paramID");
        coder.encodeObject(QVariant(QString("one")), "serviceType");
        coder.encodeFloat(0.5f, "opacity");
    }
};

}  // namespace

// Absent keys leave optional fields unset and the date format empty, not at its default. The text
// under "serviceType" reads as 0 and does not make decoding fail.
TEST(MapCatalogueArchive, DecodingTakesKeysAsStored) {
    registerMapCatalogueClasses();
    auto data = platform::KeyedArchiver::archivedDataWithRootObject(
        platform::CodablePtr(std::make_shared<ForeignProduct>()));
    ASSERT_TRUE(data.ok());
    auto decoded = platform::KeyedUnarchiver::unarchivedObjectOfClass<MapParameterDescriptor>(
        *data, mapCatalogueClasses());
    ASSERT_TRUE(decoded.ok()) << decoded.error().description;
    auto p = *decoded;
    EXPECT_EQ(p->paramID(), "t");
    EXPECT_EQ(p->dateFormat(), "");
    EXPECT_EQ(p->serviceType(), 0u);
    EXPECT_FLOAT_EQ(p->opacity(), 0.5f);
    EXPECT_FALSE(p->mapArea());
    EXPECT_FALSE(p->transparent());
    EXPECT_FALSE(p->ngAlias());

    // A new product keeps the default format, and archives it.
    MapParameterDescriptor fresh;
    EXPECT_EQ(fresh.dateFormat(), kDefaultDateFormat);
}

TEST(MapCatalogueArchive, MenuCacheFileRoundTrip) {
    // The process id keeps test runs going on at the same time out of each other's directory, and
    // clearing it first removes leftovers from a run that stopped early.
    const std::string dir = std::filesystem::temp_directory_path() /
                            ("nubi_catalogue_archive_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/menu.plist";
    // The half second shows that the time stamp is archived with its milliseconds.
    const QDateTime when = utc(2013, 8, 8, 12, 0, 1, 500);
    ASSERT_TRUE(archiveMenuCache({when, MapMenu{sampleTree()}}, path).ok());
    auto back = unarchiveMenuCache(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->insertdtg, when);
    ASSERT_TRUE(back->content);
    ASSERT_EQ(back->content->size(), 1u);
    EXPECT_EQ((*back->content)[0]->name(), "Outer");

    EXPECT_FALSE(unarchiveMenuCache(dir + "/missing.plist"));
    // Overwrites the cache with a readable archive whose root is a plain string. The reader must
    // check the type of the root and return nothing, as it does for a missing file.
    ASSERT_TRUE(
        platform::KeyedArchiver::archiveRootObject(QVariant(QString("not a cache")), path).ok());
    EXPECT_FALSE(unarchiveMenuCache(path));
    std::filesystem::remove_all(dir);
}
