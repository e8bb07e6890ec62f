/*
 * Feeds HVStormReader small pieces of XML text and checks what comes out, without a network or
 * files. Whole feeds go through readStormData(), which leaves a list of storms, a loaded flag and
 * a generation number; samples, cones, tracks and numbers are also tried through the reader's
 * static functions. The small helpers below turn storms and samples into plain lists of names or
 * longitudes, so that one comparison covers both content and order. Times are offsets in seconds
 * from the fixed moment at(), which most reads also pass as the date before which ended storms are
 * left out.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <vector>

#include "app/storms/HVStormReader.h"
#include "platform/XmlDictionary.h"
#include "streaming/DateFormatter.h"
#include "tests/support/StormTestSupport.h"

using namespace app;
using namespace stormtest;

namespace {

using Points = std::vector<StormConePoint>;

// Keeps the order of the reader's list, so comparing with an expected list checks which storms
// stayed and in what order.
std::vector<QString> names(const HVStormReader& reader) {
    std::vector<QString> out;
    for (const auto& s : reader.storms()) out.push_back(s.name());
    return out;
}

// The longitudes are compared exactly, without a tolerance, so expected values in the tables
// should be ones that a double holds exactly, such as -180.5.
std::vector<double> longitudes(const std::vector<HVStormSample>& track) {
    std::vector<double> out;
    for (const auto& s : track) out.push_back(s.longitude());
    return out;
}

// The samples share one time, at(), so the track functions under test have nothing but the
// longitudes to tell the points apart.
std::vector<HVStormSample> track(std::initializer_list<double> lons) {
    std::vector<HVStormSample> out;
    for (double lon : lons) out.push_back(sample(lon, at()));
    return out;
}

// The smallest forecast that keeps a storm in the list: one point, longitude first, timed at the
// very moment most tests pass as the omit date. A last sample at that date still counts as not
// ended, so a later omit date would drop the storms built from it.
const std::string kOneForecast = forecastAt(-60, 15, at());

// Parses bare <s> elements without a storm around them. The added <t> gives the XML a single root,
// and arrayForChildName() gives parseSamples() a list whether there is one <s> or several. A
// failed parse is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value.
std::vector<HVStormSample> parse(const std::string& samplesXml) {
    const auto doc = platform::dictionaryForXMLData("<t>" + samplesXml + "</t>");
    EXPECT_TRUE(doc.ok());
    streaming::DateFormatter formatter("yyyy-MM-dd HH:mm:ss");
    return HVStormReader::parseSamples(
        HVStormReader::arrayForChildName("s", doc->value("t").toMap()), formatter);
}

}  // namespace

TEST(HVStormReader, StartsEmptyAndNotLoaded) {
    HVStormReader reader;
    EXPECT_TRUE(reader.storms().empty());
    EXPECT_FALSE(reader.isLoaded());
}

// A feed without storms is a good read, not a failure: the status is ok, the reader counts as
// loaded and the list is empty. The cases with one and two storms matter separately because a lone
// child and repeated children reach the reader in different shapes, a map and a list.
TEST(HVStormReader, ReadsStormsInFeedOrder) {
    struct Case {
        const char* name;
        std::string feed;
        std::vector<QString> storms;
    };
    const Case cases[] = {
        {"none", feedXml(""), {}},
        {"none, with white space", "<tropicalstorms>\n  \n</tropicalstorms>", {}},
        {"none, other elements", feedXml("<note>quiet</note>"), {}},
        {"one", feedXml(stormXml("Ana", kOneForecast)), {"Ana"}},
        {"two",
         feedXml(stormXml("Ana", kOneForecast) + stormXml("Bill", kOneForecast)),
         {"Ana", "Bill"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case, so that the loaded flag and the list can come from this read
        // alone.
        HVStormReader reader;
        EXPECT_TRUE(reader.readStormData(c.feed, at()).ok());
        EXPECT_TRUE(reader.isLoaded());
        EXPECT_EQ(names(reader), c.storms);
    }
}

TEST(HVStormReader, ReadsAStormWhole) {
    // The observation lies six hours before the forecast point and at another place, -62.5 against
    // -61.25, so a storm that took its position or time from the wrong track would show up below.
    const std::string obs = "<obs_track>" +
                            sampleXml("position",
                                      "<lon>-62.5</lon><lat>14.0</lat><stormtype>TS</stormtype>"
                                      "<category>0</category><maxwind>45</maxwind><gust>55</gust>"
                                      "<tcspd>9</tcspd><validtime>" +
                                          timeText(at(-6 * 3600)) + "</validtime>") +
                            "</obs_track>";
    // The hour comes from an attribute of the element, while the other values are child elements.
    const std::string forecast =
        sampleXml("fcst_hour",
                  "<lon>-61.25</lon><lat>14.5</lat><stormtype>HU</stormtype><category>1</category>"
                  "<maxwind>65</maxwind><gust>80</gust><tcspd>8.5</tcspd><validtime>" +
                      timeText(at()) + "</validtime>",
                  " hour=\"0\"");
    HVStormReader reader;
    ASSERT_TRUE(reader
                    .readStormData(
                        feedXml(stormXml("Ana", forecast,
                                         obs + "<cone_10>POLYGON((1 2,3 4,1 2))</cone_10>", "AL")),
                        at())
                    .ok());
    // ASSERT rather than EXPECT, because the lines after it index the list and would read past its
    // end if it were empty.
    ASSERT_EQ(reader.storms().size(), 1u);
    const HVStorm& storm = reader.storms()[0];
    EXPECT_EQ(storm.basin(), "AL");
    // The storm's own time and place are those of its forecast point, not of the observation,
    // which is earlier and further west.
    EXPECT_EQ(storm.validDateTime(), at());
    EXPECT_DOUBLE_EQ(storm.longitude(), -61.25);
    EXPECT_DOUBLE_EQ(storm.latitude(), 14.5);
    ASSERT_EQ(storm.forecast().size(), 1u);
    const HVStormSample& f = storm.forecast()[0];
    EXPECT_EQ(f.hour(), 0);
    EXPECT_EQ(f.stage(), "HU");
    EXPECT_EQ(f.category(), 1);
    EXPECT_DOUBLE_EQ(f.wind_kt(), 65);
    EXPECT_DOUBLE_EQ(f.gust_kt(), 80);
    EXPECT_DOUBLE_EQ(f.speed_kt(), 8.5);
    EXPECT_EQ(f.validDateTime(), at());
    ASSERT_EQ(storm.obs().size(), 1u);
    EXPECT_DOUBLE_EQ(storm.obs()[0].longitude(), -62.5);
    EXPECT_EQ(storm.obs()[0].hour(), -1);  // observations carry no hour
    EXPECT_EQ(storm.obs()[0].validDateTime(), at(-6 * 3600));
    // The ring has three points in the text but two in the result: the last one repeats the first
    // to close the ring and is dropped.
    EXPECT_EQ(storm.cone10(), (Points{{1, 2}, {3, 4}}));
}

// Observations alone do not keep a storm, and a track element that is there but holds no samples
// counts the same as none. The storm after the three dropped ones must still be read.
TEST(HVStormReader, StormsWithoutForecastAreDropped) {
    const std::string obsOnly =
        "<obs_track>" + sampleXml("position", "<lon>1</lon><lat>1</lat>") + "</obs_track>";
    HVStormReader reader;
    ASSERT_TRUE(reader
                    .readStormData(feedXml(stormXml("NoTrack", "", obsOnly) +
                                           stormXml("EmptyTrack", "", "<fcst_track/>") +
                                           stormXml("Blank", "", "<fcst_track>\n</fcst_track>") +
                                           stormXml("Kept", kOneForecast)),
                                   at())
                    .ok());
    EXPECT_EQ(names(reader), std::vector<QString>{"Kept"});
}

// The last forecast time decides, and the limit is inclusive: a storm that ends at at(-1) goes,
// one that ends at at() stays. Earlier samples do not matter, so the one two hours before the date
// changes nothing in the second case.
TEST(HVStormReader, OmitsStormsWhoseForecastEndsBeforeTheDate) {
    const QDateTime omit = at();
    struct Case {
        const char* name;
        std::string forecast;
        bool kept;
    };
    // A time that cannot be read is treated like a missing one: it does not fail the read, but it
    // cannot keep the storm either.
    const Case cases[] = {
        {"last sample one second before", forecastAt(1, 1, at(-7200)) + forecastAt(1, 1, at(-1)),
         false},
        {"last sample at the date", forecastAt(1, 1, at(-7200)) + forecastAt(1, 1, at()), true},
        {"first sample after", forecastAt(1, 1, at(1)), true},
        // A sample without a time tells nothing about the storm's end.
        {"only an untimed sample after the timed ones",
         forecastAt(1, 1, at(-1)) + sampleXml("fcst_hour", "<lon>1</lon><lat>1</lat>"), false},
        {"an unreadable time",
         sampleXml("fcst_hour", "<lon>1</lon><lat>1</lat><validtime>tomorrow</validtime>"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HVStormReader reader;
        ASSERT_TRUE(reader.readStormData(feedXml(stormXml("S", c.forecast)), omit).ok());
        EXPECT_EQ(reader.storms().size(), c.kept ? 1u : 0u);
    }
    // The same storm that ends one second before the date would be dropped with a valid date; a
    // default QDateTime is invalid and switches the check off.
    HVStormReader reader;
    ASSERT_TRUE(reader.readStormData(feedXml(stormXml("S", forecastAt(1, 1, at(-1)))), {}).ok());
    EXPECT_EQ(reader.storms().size(), 1u) << "an invalid date omits nothing";
}

// Hour, stage, category, wind and speed run on from one element to the next until a new value
// replaces them; before the first value numbers read -1. Longitude and latitude are never carried,
// so an element without a place gives no sample, yet its other values still pass on to the samples
// after it.
TEST(HVStormReader, MissingValuesAreCarriedFromTheSampleBefore) {
    const auto samples =
        parse(sampleXml("s", "<lon>5</lon><lat>6</lat>") +  // nothing to carry yet
              sampleXml("s",
                        "<lon>1</lon><lat>1</lat><stormtype>TS</stormtype><category>0</category>"
                        "<maxwind>50</maxwind><tcspd>7</tcspd>",
                        " hour=\"12\"") +
              // No place, so no sample; its speed is carried all the same.
              sampleXml("s", "<lat>3</lat><tcspd>9</tcspd>") +
              sampleXml("s", "<lon>2</lon><lat>2</lat><gust>40</gust><maxwind>55</maxwind>") +
              sampleXml("s",
                        "<lon>3</lon><lat>3</lat><stormtype>HU</stormtype><category>1</category>"
                        "<gust>70</gust>"));
    // Five elements give four samples, since the third has no longitude.
    ASSERT_EQ(samples.size(), 4u);
    struct Expected {
        int hour;
        double lon;
        QString stage;
        int category;
        double wind, gust, speed;
    };
    // The speed shows the carrying across the skipped element: it is 7 in the second row, and 9 in
    // the third because the element without a place had set it. The gust is never below the wind,
    // so 40 is raised to 55, while 70 in the last row stands above the carried wind of 55.
    const Expected expected[] = {
        {-1, 5, "", -1, -1, -1, -1},
        {12, 1, "TS", 0, 50, 50, 7},  // no gust: the wind's 50
        {12, 2, "TS", 0, 55, 55, 9},  // gust 40 below wind 55
        {12, 3, "HU", 1, 55, 70, 9},
    };
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& s = samples[i];
        const auto& e = expected[i];
        EXPECT_EQ(s.hour(), e.hour);
        EXPECT_EQ(s.longitude(), e.lon);
        EXPECT_EQ(s.stage(), e.stage);
        EXPECT_EQ(s.category(), e.category);
        EXPECT_EQ(s.wind_kt(), e.wind);
        EXPECT_EQ(s.gust_kt(), e.gust);
        EXPECT_EQ(s.speed_kt(), e.speed);
        // None of the elements has a validtime, and a sample without one is kept with its time
        // unset.
        EXPECT_FALSE(s.validDateTime());
    }
}

// Reading is lenient: blanks in front are skipped and text after the number is ignored, so "
// -12.5xyz" gives -12.5. Whole numbers are cut, not rounded, so 3.7 becomes 3, and an hour too
// large for 32 bits stops at INT32_MAX instead of wrapping round.
TEST(HVStormReader, NumbersReadAsTheFeedWritesThem) {
    const auto samples =
        parse(sampleXml("s",
                        "<lon> -12.5xyz</lon><lat>7.25abc</lat><category>3.7</category>"
                        "<maxwind>1e999</maxwind><gust>nan</gust>",
                        " hour=\"99999999999\""));
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].longitude(), -12.5);
    EXPECT_EQ(samples[0].latitude(), 7.25);
    EXPECT_EQ(samples[0].category(), 3);
    EXPECT_EQ(samples[0].hour(), INT32_MAX);
    EXPECT_EQ(samples[0].wind_kt(), -1) << "an infinite wind reads as missing";
    EXPECT_EQ(samples[0].gust_kt(), 0) << "no number reads 0";
}

// The last argument is the fallback for a key that is missing or whose value is not text. Here 3
// comes back for the nested map as well as for the absent key.
TEST(HVStormReader, ParseDoubleTakesTextOnly) {
    const QVariantMap record{{"text", "12.5"}, {"map", QVariantMap{{"x", "1"}}}, {"empty", ""}};
    EXPECT_EQ(HVStormReader::parseDouble(record, "text", 3), 12.5);
    EXPECT_EQ(HVStormReader::parseDouble(record, "map", 3), 3);
    EXPECT_EQ(HVStormReader::parseDouble(record, "missing", 3), 3);
    EXPECT_EQ(HVStormReader::parseDouble(record, "empty", 3), 0);
}

// The name is a path whose parts are split at dots, and the result is always a list: a single map
// is wrapped to give one entry, a list keeps its two. Text at the end of the path, text where a
// map is needed on the way, or a missing key gives an empty list, so callers can loop without
// checking first.
TEST(HVStormReader, ArrayForChildName) {
    const QVariantMap dict{{"one", QVariantMap{{"a", QVariantMap{{"x", "1"}}}}},
                           {"many", QVariantMap{{"a", QVariantList{"1", "2"}}}},
                           {"text", QVariantMap{{"a", "t"}}},
                           {"flat", "t"}};
    EXPECT_EQ(HVStormReader::arrayForChildName("one.a", dict).size(), 1);
    EXPECT_EQ(HVStormReader::arrayForChildName("many.a", dict).size(), 2);
    EXPECT_TRUE(HVStormReader::arrayForChildName("text.a", dict).isEmpty());
    EXPECT_TRUE(HVStormReader::arrayForChildName("flat.a", dict).isEmpty());
    EXPECT_TRUE(HVStormReader::arrayForChildName("missing.a", dict).isEmpty());
}

// A step of more than 180 degrees between neighbours means the track goes over the date line. The
// positive longitudes then move down by 360, which makes the track continuous: 178 to -179 is a
// step of 357, and becomes -182 to -179. The track is changed in place.
TEST(HVStormReader, ValidateTrackMovesATrackThatCrosses180) {
    struct Case {
        std::vector<double> in, out;
    };
    // The limit is strict: from -170 to 10 is exactly 180 and stays, from 100 to -80.5 is 180.5
    // and moves 100 to -260.
    const Case cases[] = {
        {{178, -179}, {-182, -179}},
        {{10, 20}, {10, 20}},
        {{-170, 10}, {-170, 10}},           // 180 apart: not more
        {{100, -80.5}, {-260, -80.5}},      // more than 180
        {{0, 179, -179}, {0, -181, -179}},  // zero stays
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<HVStormSample> t;
        for (double lon : c.in) t.push_back(sample(lon, at()));
        HVStormReader::validateTrack(t);
        EXPECT_EQ(longitudes(t), c.out);
    }
}

// Both tracks must be moved together, or the observed and the forecast part of one storm would lie
// 360 degrees apart. A crossing in either track, or in the step from the last observation to the
// first forecast point, is enough to move the positive longitudes of both.
TEST(HVStormReader, BothTracksShareOneRangeWhenEitherCrosses) {
    struct Case {
        const char* name;
        std::vector<HVStormSample> obs, forecast;
        std::vector<double> obsOut, forecastOut;
    };
    // In the third case neither track crosses by itself, but 179.5 to -179.5 is a step of 359, so
    // 178 and 179.5 become -182 and -180.5. In the first case the observations at 176 and 178 move
    // only because the forecast crosses.
    const Case cases[] = {
        {"forecast crosses", track({176, 178}), track({179, -179}), {-184, -182}, {-181, -179}},
        {"observed crosses", track({179, -179}), track({-178, -176}), {-181, -179}, {-178, -176}},
        {"the step between them crosses",
         track({178, 179.5}),
         track({-179.5, -178}),
         {-182, -180.5},
         {-179.5, -178}},
        {"none crosses", track({170, 175}), track({176, 178}), {170, 175}, {176, 178}},
        {"no observations", {}, track({178, -179}), {}, {-182, -179}},
    };
    // Taken by value, since validateTracks() changes the tracks it is given and the table is
    // const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        HVStormReader::validateTracks(c.obs, c.forecast);
        EXPECT_EQ(longitudes(c.obs), c.obsOut);
        EXPECT_EQ(longitudes(c.forecast), c.forecastOut);
    }
}

// The order of steps in the read shows here. The storm's position is taken from the forecast first
// and stays 178, within the usual range, and only then do the tracks move: 178 becomes -182, and
// the observation at 177 becomes -183 although it crosses nothing itself.
TEST(HVStormReader, TheReadCorrectsTracksAfterTakingTheStormsPosition) {
    const std::string obs =
        "<obs_track>" + sampleXml("position", "<lon>177</lon><lat>0</lat>") + "</obs_track>";
    HVStormReader reader;
    ASSERT_TRUE(
        reader
            .readStormData(feedXml(stormXml(
                               "S", forecastAt(178, 1, at()) + forecastAt(-179, 2, at(3600)), obs)),
                           at())
            .ok());
    ASSERT_EQ(reader.storms().size(), 1u);
    const HVStorm& s = reader.storms()[0];
    EXPECT_EQ(s.longitude(), 178);
    EXPECT_EQ(longitudes(s.forecast()), (std::vector<double>{-182, -179}));
    EXPECT_EQ(longitudes(s.obs()), (std::vector<double>{-183}));
}

// No value and an empty outline are different results: text too short to hold the frame gives
// nullopt, while a frame with nothing in it gives a cone with no points. A point that does not
// split into exactly two parts is skipped and the rest of the ring kept.
TEST(HVStormReader, ConeOutlines) {
    struct Case {
        const char* name;
        QString text;
        std::optional<Points> cone;
    };
    // With two polygons, 178 and 180 become -182 and -180, so both halves meet at -180. The second
    // ring begins at -180 12, which is also the last point of the first ring, so it is added at
    // the end. In the case of equal distances, -11 is one degree from both -10 and -12, and the
    // ring goes in after -10, the earlier one.
    const Case cases[] = {
        {"one ring", "MULTIPOLYGON(((0 0,1 0,1 1,0 0)))", Points{{0, 0}, {1, 0}, {1, 1}}},
        {"a polygon", "POLYGON((10 20,11 20,11 21,10 20))", Points{{10, 20}, {11, 20}, {11, 21}}},
        {"a point of three numbers is skipped", "POLYGON((10 20,11 20 5,11 21,10 20))",
         Points{{10, 20}, {11, 21}}},
        {"two blanks make three parts", "POLYGON((10 20,11  20,11 21,10 20))",
         Points{{10, 20}, {11, 21}}},
        // Cut at 180 degrees: x wraps into (-360, 0] and the second ring joins after the
        // point nearest its first.
        {"two polygons",
         "MULTIPOLYGON(((178 10,180 10,180 12,178 10)),((-180 12,-178 12,-178 10,-180 12)))",
         Points{{-182, 10}, {-180, 10}, {-180, 12}, {-180, 12}, {-178, 12}, {-178, 10}}},
        {"equal distances join at the earliest",
         "MULTIPOLYGON(((-10 0,-12 0,-10 0)),((-11 0,-11 1,-11 0)))",
         Points{{-10, 0}, {-11, 0}, {-11, 1}, {-12, 0}}},
        {"an empty second ring", "MULTIPOLYGON(((-1 0,-2 0,-1 0)),(()))", Points{{-1, 0}, {-2, 0}}},
        {"just the frame", "MULTIPOLYGON((()))", Points{}},
        {"too short", "MULTIPOLYGON(((", std::nullopt},
        {"empty", "", std::nullopt},
        {"not a polygon, read as one", "LINE(1 2,3 4,5 6)", Points{{3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HVStormReader::parseCone(c.text), c.cone);
    }
}

// The ring goes in as a whole, in its own order, after the outline point nearest to the ring's
// first point. Here that is (10, 10), at a squared distance of 2 from (9, 9), against 82 for (10,
// 0).
TEST(HVStormReader, MergeJoinsARingAfterTheNearestPoint) {
    Points outline{{0, 0}, {10, 0}, {10, 10}};
    const Points ring{{9, 9}, {8, 9}};
    // The outline is changed in place and returned by reference, so the address must be the same.
    EXPECT_EQ(&HVStormReader::mergePoints(ring, outline), &outline);
    EXPECT_EQ(outline, (Points{{0, 0}, {10, 0}, {10, 10}, {9, 9}, {8, 9}}));
    // An outline with no points has no nearest one to join to, so the ring is not added and the
    // outline stays empty.
    Points empty;
    EXPECT_TRUE(HVStormReader::mergePoints(ring, empty).empty());
    // An empty ring changes nothing: the count is still the three points of the outline and the
    // two joined above.
    EXPECT_EQ(HVStormReader::mergePoints({}, outline).size(), 5u);
}

// A feed that cannot be read says nothing of the storms: those of the last read stay (none
// after a reset), and the reader is loaded all the same, so that it is not read again at
// every step.
TEST(HVStormReader, AFailureKeepsTheListAndStillMarksItLoaded) {
    struct Case {
        const char* name;
        std::string feed;
        long code;
    };
    // The first case puts a good storm before the bad one. Ana must not appear after the failure,
    // so the list is replaced as a whole or not at all. Malformed content means XML that parses
    // but has the wrong shape, such as elements or attributes where plain text is expected; the
    // truncated feed does not parse and has its own code.
    const Case cases[] = {
        {"a sample field holding elements",
         feedXml(stormXml("Ana", kOneForecast) +
                 stormXml("Bad", sampleXml("fcst_hour", "<lon><deg>1</deg></lon>"))),
         StormReaderMalformedContent},
        {"a sample that is text",
         feedXml(stormXml("Bad", kOneForecast + "<fcst_hour>soon</fcst_hour>")),
         StormReaderMalformedContent},
        {"a cone with attributes",
         feedXml(stormXml("Bad", kOneForecast, "<cone_10 kind=\"wkt\">POLYGON((1 2))</cone_10>")),
         StormReaderMalformedContent},
        {"a time holding elements",
         feedXml(stormXml("Bad", sampleXml("fcst_hour", "<validtime><d/></validtime>"))),
         StormReaderMalformedContent},
        {"a truncated feed", feedXml(stormXml("Ana", kOneForecast)).substr(0, 80),
         StormReaderMalformedXML},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HVStormReader reader;
        // A good read first, so that there is an old list to keep when the second read fails.
        ASSERT_TRUE(reader.readStormData(feedXml(stormXml("Old", kOneForecast)), at()).ok());
        ASSERT_EQ(reader.storms().size(), 1u);
        const auto status = reader.readStormData(c.feed, at());
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().domain, kStormReaderErrorDomain);
        EXPECT_EQ(status.error().code, c.code);
        ASSERT_EQ(reader.storms().size(), 1u);
        EXPECT_EQ(reader.storms()[0].name(), "Old");
        EXPECT_TRUE(reader.isLoaded());

        // After the reset the reader is empty and not loaded, so the flag that is true below can
        // only have been set by the failed read.
        reader.reset();
        ASSERT_FALSE(reader.readStormData(c.feed, at()).ok());
        EXPECT_TRUE(reader.storms().empty());
        EXPECT_TRUE(reader.isLoaded());
    }
}

TEST(HVStormReader, ResetEmptiesAndAsksForAFreshRead) {
    HVStormReader reader;
    ASSERT_TRUE(reader.readStormData(feedXml(stormXml("Ana", kOneForecast)), at()).ok());
    reader.reset();
    EXPECT_TRUE(reader.storms().empty());
    EXPECT_FALSE(reader.isLoaded());
}

// Whatever was made from the storms can tell when the list it was made from has gone: every
// read and every reset give a new generation; a failed read, which keeps the list, does not.
TEST(HVStormReader, EveryReadAndResetGivesANewGeneration) {
    HVStormReader reader;
    // Starts with the number of the unread reader, so the first read has to differ from that too.
    std::vector<uint64_t> seen{reader.generation()};
    // Compares with every number recorded so far, not just the last one, so going back to an older
    // number would count as no change. Each call records the current number, so it must be called
    // exactly once after each step.
    const auto changed = [&] {
        const bool isNew = std::find(seen.begin(), seen.end(), reader.generation()) == seen.end();
        seen.push_back(reader.generation());
        return isNew;
    };
    ASSERT_TRUE(reader.readStormData(feedXml(stormXml("Ana", kOneForecast)), at()).ok());
    EXPECT_TRUE(changed());
    ASSERT_TRUE(reader.readStormData(feedXml(stormXml("Ana", kOneForecast)), at()).ok());
    EXPECT_TRUE(changed()) << "a read of the same feed";
    reader.reset();
    EXPECT_TRUE(changed());
    ASSERT_FALSE(reader.readStormData("<broken", at()).ok());
    EXPECT_FALSE(changed()) << "a failed read";
    (void)reader.storms();
    (void)reader.isLoaded();
    EXPECT_FALSE(changed()) << "reading the list";
}

// A place that is missing, no number or off the globe gives no sample, never one at 0, 0; a
// longitude past 180 degrees comes back within [-180, 180].
TEST(HVStormReader, APositionThatIsNoNumberOrOffTheGlobeGivesNoSample) {
    struct Case {
        std::optional<std::string> lon, lat;
        std::optional<std::pair<double, double>> kept;
    };
    // Longitudes up to 540 either way are brought back by whole turns: 200 becomes -160 and -190
    // becomes 170. At the very ends the sign changes, 540 to -180 and -540 to 180, while 180 and
    // -180 stay as they are. Beyond that, as with 540.5, the point is dropped. Latitudes are not
    // wrapped: 90 is kept and 95 is not.
    const Case cases[] = {
        {"NaN", "20", {}},
        {"-60", "NaN", {}},
        {"nan", "nan", {}},
        {"abc", "20", {}},
        {"-60", "", {}},
        {std::nullopt, "20", {}},
        {"-60", std::nullopt, {}},
        {"inf", "20", {}},
        {"-60", "-infinity", {}},
        {"1e999", "20", {}},
        {"1e20", "20", {}},
        {"-60", "1e20", {}},
        {"-60", "95", {}},
        {"-60", "-90.5", {}},
        {"540.5", "20", {}},
        {"-1000", "20", {}},
        {"0x10", "20", {{0, 20}}},  // a leading 0, as the feed's numbers read
        {"-60", "90", {{-60, 90}}},
        {"-60", "-90", {{-60, -90}}},
        {"0", "0", {{0, 0}}},
        {".5", "-.5", {{0.5, -0.5}}},
        {" 12.5xyz", "1", {{12.5, 1}}},
        {"180", "1", {{180, 1}}},
        {"-180", "1", {{-180, 1}}},
        {"200", "1", {{-160, 1}}},
        {"-190", "1", {{170, 1}}},
        {"540", "1", {{-180, 1}}},
        {"-540", "1", {{180, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lon.value_or("(none)") + " " + c.lat.value_or("(none)"));
        std::string fields;
        // A case without a value leaves the element out altogether, which is not the same as an
        // element with unreadable text, though both give no sample.
        if (c.lon) fields += "<lon>" + *c.lon + "</lon>";
        if (c.lat) fields += "<lat>" + *c.lat + "</lat>";
        // The sample under test stands between two good ones. They show that a bad place does not
        // take its neighbours along, and that a missing longitude is not filled in from the 1
        // before it.
        const auto samples =
            parse(sampleXml("s", "<lon>1</lon><lat>2</lat>") + sampleXml("s", fields) +
                  sampleXml("s", "<lon>3</lon><lat>4</lat>"));
        ASSERT_EQ(samples.size(), c.kept ? 3u : 2u);
        EXPECT_EQ(samples.front().longitude(), 1);
        EXPECT_EQ(samples.back().longitude(), 3);
        // For a dropped sample, index 1 is already the good one at 3, so there is nothing further
        // to compare.
        if (!c.kept) continue;
        EXPECT_EQ(samples[1].longitude(), c.kept->first);
        EXPECT_EQ(samples[1].latitude(), c.kept->second);
    }
}

// Through the whole read: a storm takes its place from its first forecast point on the globe;
// one without any is left out, the storms around it stay; observations and cone points off
// the globe go too (a cone's closing point among them, without taking a real point along).
TEST(HVStormReader, AStormKeepsOnlyPlacesOnTheGlobe) {
    const auto point = [](const std::string& lon, const std::string& lat, qint64 hours) {
        return "<lon>" + lon + "</lon><lat>" + lat + "</lat><validtime>" +
               timeText(at(hours * 3600)) + "</validtime>";
    };
    // Only the points at 6 and 24 hours are on the globe. The first one is bad on purpose: the
    // storm must take its place from the second.
    const std::string nan = sampleXml("fcst_hour", point("NaN", "NaN", 0)) +
                            sampleXml("fcst_hour", point("-60", "20", 6)) +
                            sampleXml("fcst_hour", point("1e20", "21", 12)) +
                            sampleXml("fcst_hour", point("-61", "95", 18)) +
                            sampleXml("fcst_hour", point("-62", "22", 24));
    const std::string obs = "<obs_track>" + sampleXml("position", point("-58", "1e20", -12)) +
                            sampleXml("position", point("abc", "18", -9)) +
                            sampleXml("position", point("-59", "19", -6)) + "</obs_track>";
    // The closing point here is 1000 1, which is off the globe. It must be dropped once only: if
    // bad points were removed first and the last remaining one then taken for the closing point,
    // -62 21 would be lost.
    const std::string cone =
        "<cone_10>POLYGON((-61 19,NaN NaN,-59 20,1e20 5,-60 23,-60 95,-62 21,1000 "
        "1))</cone_10>";
    // Each point has at least one bad coordinate, so no forecast is left and the storm goes, while
    // Cy after it stays.
    const std::string bad = sampleXml("fcst_hour", point("NaN", "10", 0)) +
                            sampleXml("fcst_hour", point("10", "inf", 6)) +
                            sampleXml("fcst_hour", point("-1e20", "10", 12));
    HVStormReader reader;
    ASSERT_TRUE(reader
                    .readStormData(feedXml(stormXml("Ana", nan, obs + cone) + stormXml("Bad", bad) +
                                           stormXml("Cy", kOneForecast)),
                                   at())
                    .ok());
    EXPECT_EQ(names(reader), (std::vector<QString>{"Ana", "Cy"}));
    const HVStorm& ana = reader.storms()[0];
    EXPECT_EQ(ana.longitude(), -60);
    EXPECT_EQ(ana.latitude(), 20);
    EXPECT_EQ(longitudes(ana.forecast()), (std::vector<double>{-60, -62}));
    EXPECT_EQ(longitudes(ana.obs()), (std::vector<double>{-59}));
    EXPECT_EQ(ana.cone10(), (Points{{-61, 19}, {-59, 20}, {-60, 23}, {-62, 21}}));
    // Sampled between its points, the storm stays between them.
    const HVStormSample s = ana.stormSampleForDateTime(at(15 * 3600));
    // 15 hours is halfway between the two points that remain, at 6 and 24 hours: (15 - 6) / 18 =
    // 0.5, which gives -61 and 21. The dropped points at 12 and 18 hours must not pull on it.
    EXPECT_DOUBLE_EQ(s.longitude(), -61);
    EXPECT_DOUBLE_EQ(s.latitude(), 21);
}

// A long feed keeps what a real one could hold: the first kMaxStorms storms that stay (storms
// left out do not count), the first forecast points and the latest observations of each, a
// cone up to kMaxConePoints (a longer one not at all, also when made of many rings), names cut
// to kMaxNameLength, and storms only as long as all their points together stay within the
// feed's bounds.
TEST(HVStormReader, ALongFeedIsBounded) {
    // Ten storms that ended an hour before the date come first. If they used up places in the
    // limit, the last name checked below would be ten lower.
    std::string storms;
    for (int i = 0; i < 10; ++i)
        storms += stormXml("Over" + std::to_string(i), forecastAt(1, 1, at(-3600)));
    for (int i = 0; i < 100; ++i)
        storms += stormXml("S" + std::to_string(i), forecastAt(i, 1, at()));
    HVStormReader reader;
    ASSERT_TRUE(reader.readStormData(feedXml(storms), at()).ok());
    ASSERT_EQ(reader.storms().size(), HVStormReader::kMaxStorms);
    EXPECT_EQ(reader.storms().front().name(), "S0");
    EXPECT_EQ(reader.storms().back().name(), "S" + QString::number(HVStormReader::kMaxStorms - 1));

    // Writes one point more than asked for, the closing one, which the parser takes off again, so
    // the cone ends up with exactly the number given. The closing point must equal the first, and
    // the first has latitude 0 because i % 2 is 0 there.
    const auto ring = [](size_t points, double lon0) {
        std::string text;
        for (size_t i = 0; i < points; ++i)
            text += std::to_string(lon0 + 0.01 * double(i)) + " " + std::to_string(i % 2) + ",";
        return text + std::to_string(lon0) + " 0";  // the closing point
    };
    // A hundred samples over the limit in each track, so that keeping the start and keeping the
    // end give clearly different longitudes.
    const size_t n = HVStormReader::kMaxTrackSamples + 100;
    std::string forecast, obs = "<obs_track>";
    for (size_t i = 0; i < n; ++i) {
        const double lon = -80 + 0.01 * double(i);
        forecast += forecastAt(lon, 10, at(qint64(i) * 60));
        obs += sampleXml("position", "<lon>" + std::to_string(lon) + "</lon><lat>5</lat>");
    }
    obs += "</obs_track>";
    // One ring more than kMaxConePoints, each with a single point besides its closing one. No ring
    // is long by itself; only the sum goes over the limit, by one.
    std::string rings;
    for (size_t i = 0; i <= HVStormReader::kMaxConePoints; ++i)
        rings += (i ? ")),((" : "") + ring(1, -10.0 - double(i) * 0.001);
    const std::string longName(1000, 'x');
    ASSERT_TRUE(
        reader
            .readStormData(
                feedXml(stormXml(longName, forecast,
                                 obs + "<cone_10>POLYGON((" +
                                     ring(HVStormReader::kMaxConePoints, 1) + "))</cone_10>") +
                        stormXml("Long cone", kOneForecast,
                                 "<cone_10>POLYGON((" + ring(HVStormReader::kMaxConePoints + 1, 1) +
                                     "))</cone_10>") +
                        stormXml("Many rings", kOneForecast,
                                 "<cone_10>MULTIPOLYGON(((" + rings + ")))</cone_10>") +
                        stormXml(std::string(HVStormReader::kMaxNameLength - 1, 'y') +
                                     "\U0001F300\U0001F300",
                                 kOneForecast)),
                at())
            .ok());
    ASSERT_EQ(reader.storms().size(), 4u);
    // The last name has room for one more QString unit after the y's, but the next character takes
    // two, a surrogate pair. Half of it would be invalid text, so the name ends one unit short of
    // the limit.
    EXPECT_EQ(reader.storms()[3].name(), QString(HVStormReader::kMaxNameLength - 1, 'y'))
        << "not cut inside a character";
    const HVStorm& full = reader.storms()[0];
    EXPECT_EQ(full.name(), QString(HVStormReader::kMaxNameLength, 'x'));
    ASSERT_EQ(full.forecast().size(), HVStormReader::kMaxTrackSamples);
    EXPECT_DOUBLE_EQ(full.forecast().front().longitude(), -80) << "the forecast from its start";
    ASSERT_EQ(full.obs().size(), HVStormReader::kMaxTrackSamples);
    // The last observation in the feed has index n - 1 and must be the last one kept, so the
    // hundred cut away came from the front. The tolerance allows for the longitude having passed
    // through decimal text.
    EXPECT_NEAR(full.obs().back().longitude(), -80 + 0.01 * double(n - 1), 1e-9)
        << "the observations up to their end";
    ASSERT_TRUE(full.cone10());
    EXPECT_EQ(full.cone10()->size(), HVStormReader::kMaxConePoints);
    EXPECT_FALSE(reader.storms()[1].cone10()) << "a cone one point longer";
    EXPECT_FALSE(reader.storms()[2].cone10()) << "a cone of many rings";
}

// The limits for the whole feed apply on top of those for one storm. A storm that would go over is
// left out whole rather than cut short, and the list ends there, even if a later storm would still
// fit.
TEST(HVStormReader, AllStormsTogetherStayWithinTheFeedsBounds) {
    const auto ring = [](size_t points) {
        std::string text;
        for (size_t i = 0; i < points; ++i)
            text += std::to_string(-10.0 + 0.001 * double(i)) + " " + std::to_string(i % 2) + ",";
        return text + "-10 0";
    };
    struct Case {
        const char* name;
        size_t trackSamples, conePoints;  // of each storm
        size_t kept;
    };
    const size_t half = HVStormReader::kMaxTrackSamples / 2;
    // The number kept is the feed's limit divided by what one storm uses. The cone case still
    // gives each storm one forecast sample, as a storm without a forecast would be dropped for
    // that reason instead. Half tracks show that the limit counts samples and not storms.
    const Case cases[] = {
        {"tracks", HVStormReader::kMaxTrackSamples, 0,
         HVStormReader::kMaxFeedTrackSamples / HVStormReader::kMaxTrackSamples},
        {"cones", 1, HVStormReader::kMaxConePoints,
         HVStormReader::kMaxFeedConePoints / HVStormReader::kMaxConePoints},
        {"half tracks", half, 0, HVStormReader::kMaxFeedTrackSamples / half},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // If the expected number reached kMaxStorms, that limit could end the list first and the
        // case would prove nothing about the points.
        ASSERT_LT(c.kept, HVStormReader::kMaxStorms);
        std::string storms;
        // Runs up to and including c.kept, which makes one storm more than fits.
        for (size_t k = 0; k <= c.kept; ++k) {
            std::string forecast;
            for (size_t i = 0; i < c.trackSamples; ++i)
                forecast += forecastAt(-80 + 0.01 * double(i), 10, at(qint64(i) * 60));
            storms += stormXml(
                "S" + std::to_string(k), forecast,
                c.conePoints ? "<cone_10>POLYGON((" + ring(c.conePoints) + "))</cone_10>" : "");
        }
        // A small storm after the first that does not fit: the list has ended.
        storms += stormXml("Small", kOneForecast);
        HVStormReader reader;
        ASSERT_TRUE(reader.readStormData(feedXml(storms), at()).ok());
        EXPECT_EQ(reader.storms().size(), c.kept);
        size_t samples = 0, points = 0;
        for (const HVStorm& storm : reader.storms()) {
            samples += storm.forecast().size() + storm.obs().size();
            points += storm.cone10() ? storm.cone10()->size() : 0;
        }
        // Exact totals show that the storms kept are complete; the bounds below would also hold if
        // some had lost points.
        EXPECT_EQ(samples, c.kept * c.trackSamples);
        EXPECT_EQ(points, c.kept * c.conePoints);
        EXPECT_LE(samples, HVStormReader::kMaxFeedTrackSamples);
        EXPECT_LE(points, HVStormReader::kMaxFeedConePoints);
    }
}
