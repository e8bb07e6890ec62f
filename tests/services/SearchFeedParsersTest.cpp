/*
 * Feeds small XML texts to the two readers of the place search feed and checks what each makes of
 * them. Both are run on the same sample, so their differences show. SearchParser returns an
 * optional result that is missing when the answer cannot be used, and tells its delegate of an
 * answer it has read. CitySearchParser returns a result in every case, holding what was read so
 * far, and only its error tells whether the text was a feed. Both can be used again for another
 * text, which starts from a clean state.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Http.h"
#include "services/CitySearchParser.h"
#include "services/SearchParser.h"
#include "tests/support/HttpServer.h"

using services::CitySearchParser;
using services::SearchParser;

namespace {

// An answer of the search feed with every kind of place and both paging elements.
const char* const kSearchFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<search>
  <cities nextOffset="20" previousOffset="0">
    <city id="2950159" city="10115" country="49" name="Berlin" province-name="Berlin"
          provinceId="16" inhabitants="3426354" country-name="Germany"
          latitude="52.52437" longitude="13.41053" timezone="Europe/Berlin"/>
    <city id="0" city="1" country="49" name="No id" latitude="50" longitude="10"/>
    <city id="2" city="2" country="49" name="" latitude="50" longitude="10"/>
    <city id="3" city="3" country="49" name="Null Island" latitude="0" longitude="0"/>
    <city id="2867714" city="80331" country="49" name="München" country-name="Germany"
          latitude="48.13743" longitude="11.57549" timezone="Europe/Berlin"/>
  </cities>
  <pois nextOffset="7" previousOffset="3">
    <poi id="9001" country="49" name="Zugspitze" provinceId="2" country-name="Germany"
         latitude="47.42" longitude="10.98" timezone="Europe/Berlin"/>
  </pois>
  <weatherstation id="10385" name="Berlin-Schönefeld" latitude="52.38" longitude="13.52"
                  country-name="Germany" timezone="Europe/Berlin"/>
</search>
)";

}  // namespace

// MARK: the search client's reader

TEST(SearchParserTest, CitiesAndPointsOfInterestInFeedOrder) {
    SearchParser parser;
    auto result = parser.parseAnswer(kSearchFeed);
    ASSERT_TRUE(result);
    EXPECT_FALSE(parser.error());
    // The sample has five cities. The one with id 0, the one with an empty name and the one at 0/0
    // are dropped, which leaves Berlin and München in their order. It is an ASSERT because the
    // entries are indexed below.
    ASSERT_EQ(result->cityNode.size(), 2u) << "invalid places are dropped";
    const auto& berlin = result->cityNode[0];
    EXPECT_EQ(berlin.uid(), 2950159);
    EXPECT_EQ(berlin.city(), 10115);
    EXPECT_EQ(berlin.country(), 49);
    EXPECT_EQ(berlin.name(), "Berlin");
    EXPECT_EQ(berlin.provinceName(), "Berlin");
    EXPECT_EQ(berlin.provinceID(), 16);
    EXPECT_EQ(berlin.inhabitants(), 3426354);
    EXPECT_EQ(berlin.countryName(), "Germany");
    EXPECT_EQ(berlin.timezone(), "Europe/Berlin");
    // The coordinate passes through a float, and 52.52437f widened to double is not equal to the
    // double 52.52437, so the expected value has to take the same way.
    EXPECT_EQ(berlin.latitude(), double(52.52437f)) << "single precision";
    EXPECT_EQ(berlin.longitude(), double(13.41053f));
    EXPECT_EQ(berlin.locationType(), 0);
    EXPECT_EQ(result->cityNode[1].name(), "München");
    EXPECT_EQ(result->cityNode[1].provinceName(), std::nullopt) << "a city without a province";

    ASSERT_EQ(result->poiNode.size(), 1u);
    const auto& poi = result->poiNode[0];
    EXPECT_EQ(poi.uid(), 9001);
    EXPECT_EQ(poi.city(), 9001) << "a point of interest's id is also its city";
    EXPECT_EQ(poi.provinceName(), QString("")) << "a poi without a province gets the empty text";
    EXPECT_EQ(poi.provinceID(), 2);
    EXPECT_EQ(poi.locationType(), 1);

    // The paging of the result is that of the cities element, 20 and 0. The 7 and 3 of the pois
    // element do not reach the result and are read from the parser instead.
    EXPECT_EQ(result->searchInfo.nextOffset, 20);
    EXPECT_EQ(result->searchInfo.previousOffset, 0);
    EXPECT_EQ(parser.poiNode().nextOffset, 7) << "kept inside the parser";
    EXPECT_FALSE(result->searchMethod);

    const QVariantMap dict = result->toDictionary();
    EXPECT_EQ(dict.value("CityNode").toList().size(), 2);
    EXPECT_EQ(dict.value("POINode").toList().size(), 1);
    EXPECT_EQ(dict.value("SearchInfo").toMap().value("nextOffset"), QVariant(20));
    // A search method that was not set leaves its key out of the dictionary, rather than putting
    // in an empty value.
    EXPECT_FALSE(dict.contains("SearchMethod"));
}

// Only a 2xx answer is read as the feed: a redirect without a Location (which cannot be
// followed) or any other status gives no result and says why, even when its body is the feed.
TEST(SearchParserTest, AnswersOtherThanSuccessAreNoResult) {
    testsupport::HttpServer server;
    for (const int status : {200, 301, 302, 303, 307, 308, 304, 404, 500}) {
        // The body is the valid feed for each status, so only the status can decide the outcome.
        // The path is given its reply anew in each round, and the parser is new too, so nothing
        // carries over from the 200.
        server.on("/search", testsupport::HttpServerReply(status, kSearchFeed, "text/xml"));
        SearchParser parser;
        const auto result = parser.searchForLocationOffset(0, server.url("/search"));
        // The request is made before the trace is set; the trace then names the status in the
        // messages of the checks below.
        SCOPED_TRACE(status);
        if (status == 200) {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->cityNode.size(), 2u);
            EXPECT_FALSE(parser.error());
        } else {
            EXPECT_FALSE(result);
            ASSERT_TRUE(parser.error());
            EXPECT_EQ(parser.error()->code, platform::URLErrorBadServerResponse);
            EXPECT_TRUE(parser.dataarraySearch().empty());
        }
    }
}

TEST(SearchParserTest, ElementsAreFoundInsideANamespace) {
    SearchParser parser;
    // The elements carry the prefix s, so they are found only if the reader goes by the local
    // name; comparing the full name "s:city" with "city" would find nothing.
    auto result = parser.parseAnswer(
        R"(<s:search xmlns:s="urn:search"><s:cities nextOffset="5">)"
        R"(<s:city id="7" name="Kiel" latitude="54.32" longitude="10.13"/></s:cities></s:search>)");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->cityNode.size(), 1u);
    EXPECT_EQ(result->cityNode[0].name(), "Kiel");
    EXPECT_EQ(result->searchInfo.nextOffset, 5);
}

TEST(SearchParserTest, NumbersAreTheLeadingIntegerOfTheText) {
    SearchParser parser;
    // The id " 12abc" skips the blank and stops at the letter, giving 12. The country 99999999999
    // is beyond 32 bits and stops at 2147483647 instead of wrapping. The latitude 1.5e1 keeps its
    // exponent and gives 15. Both 15 and 10.5 are exact in single precision, so these checks need
    // no float literals.
    auto result = parser.parseAnswer(
        R"(<cities><city id=" 12abc" city="-3" country="99999999999" name="X" latitude="1.5e1"
                         longitude="10.5junk"/></cities>)");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->cityNode.size(), 1u);
    const auto& x = result->cityNode[0];
    EXPECT_EQ(x.uid(), 12);
    EXPECT_EQ(x.city(), -3);
    EXPECT_EQ(x.country(), std::numeric_limits<int32_t>::max()) << "saturated";
    EXPECT_EQ(x.latitude(), 15.0);
    EXPECT_EQ(x.longitude(), 10.5);
    EXPECT_EQ(x.inhabitants(), 0) << "an absent number reads as 0";
    // A coordinate without a leading number is no position: the place is left out rather than
    // put at 0.
    result = parser.parseAnswer(
        R"(<cities><city id="12" name="X" latitude="15" longitude="junk"/></cities>)");
    // Leaving out a place is not an error: the result is there, with an empty list.
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->cityNode.empty());
}

TEST(SearchParserTest, MalformedXmlIsOneFailureAndNoResult) {
    // Counts both reports, so that a failure told twice or a result told after a failure would
    // show.
    struct Probe : services::GeoSearchDelegate {
        int failures = 0, received = 0;
        void searchFailedWithError(const std::optional<platform::Error>&) override { ++failures; }
        void searchReceived(const services::GeoSearchResult&) override { ++received; }
    };
    auto probe = std::make_shared<Probe>();
    SearchParser parser;
    parser.setSearchDelegate(probe);
    // The text ends inside a start tag, so it is not well-formed. The reader keeps the error for
    // its caller and leaves the delegate alone.
    EXPECT_FALSE(parser.parseAnswer("<search><cities><city id=\"1\" name=\"A\""));
    ASSERT_TRUE(parser.error());
    EXPECT_EQ(parser.error()->domain, platform::kXMLParserErrorDomain);
    EXPECT_EQ(probe->failures, 0) << "the request reports it, the reader does not";
    EXPECT_EQ(probe->received, 0);

    // The same parser is used again: the old error must be gone, and a search element without
    // places is a valid answer that reaches the delegate once.
    EXPECT_TRUE(parser.parseAnswer("<search/>"));
    EXPECT_FALSE(parser.error());
    EXPECT_EQ(probe->received, 1);
}

// MARK: the city lookup's reader

TEST(CitySearchParserTest, ListsByKindWithTheirPaging) {
    CitySearchParser parser;
    const auto result = parser.parseData(std::string_view(kSearchFeed));
    EXPECT_FALSE(parser.error());
    // The same three cities of the sample are dropped here as by the other reader.
    ASSERT_EQ(result.searchResult.size(), 2u);
    EXPECT_EQ(result.searchResult[0].uid(), 2950159);
    EXPECT_EQ(result.searchResult[0].city(), 10115);
    EXPECT_EQ(result.searchResult[0].provinceID(), std::nullopt) << "not read by this parser";
    EXPECT_EQ(result.searchResult[0].inhabitants(), std::nullopt);
    ASSERT_EQ(result.poiResult.size(), 1u);
    EXPECT_EQ(result.poiResult[0].city(), std::nullopt) << "a poi gets no city here";
    EXPECT_EQ(result.poiResult[0].locationType(), 1);
    EXPECT_EQ(result.searchInfo.nextOffset, 20);
    EXPECT_EQ(result.poiInfo.previousOffset, 3);
    EXPECT_EQ(result.weatherstationInfo, services::CitiesNode()) << "never paged";

    // The stations are read from the parser's own list; the result has only their paging, which
    // keeps its initial values.
    ASSERT_EQ(parser.dataarrayWeatherstation().size(), 1u);
    const auto& station = parser.dataarrayWeatherstation()[0];
    EXPECT_EQ(station.locationType(), 2);
    EXPECT_EQ(station.country(), std::nullopt) << "a weather station has no country number";
    EXPECT_EQ(station.provinceName(), QString(""));

    const QVariantMap dict = result.toDictionary();
    // The paging keys must be there even when nothing was read for them, as with
    // WeatherstationInfo.
    for (const char* key :
         {"SearchResult", "POIResult", "SearchInfo", "POIInfo", "WeatherstationInfo"})
        EXPECT_TRUE(dict.contains(key)) << key;
}

TEST(CitySearchParserTest, TwoCitiesOneWithoutIdGiveOne) {
    CitySearchParser parser;
    const auto result = parser.parseData(std::string_view(
        R"(<search><cities nextOffset="3"><city id="5" name="A" latitude="1" longitude="1"/>)"
        R"(<city id="0" name="B" latitude="1" longitude="1"/></cities></search>)"));
    ASSERT_EQ(result.searchResult.size(), 1u);
    EXPECT_EQ(result.searchResult[0].name(), "A");
    EXPECT_EQ(result.searchInfo.nextOffset, 3);
    EXPECT_EQ(result.searchInfo.previousOffset, -1) << "absent: the initial value";
    // The text is the next offset, the previous offset and a third part, which is empty here,
    // hence the trailing comma and blank.
    EXPECT_EQ(result.searchInfo.description(), "3, -1, ");
}

TEST(CitySearchParserTest, WhatIsNotAFeedSaysSo) {
    // One input with what is expected of it: feed means that no error is set, cities is the size
    // of the returned list. The two are separate because a text cut short gives both an error and
    // the city that was complete before the cut.
    struct Case {
        const char* what;
        std::optional<std::string_view> data;
        bool feed;
        size_t cities;
    };
    // Absent and empty data are both errors. A well-formed document of another kind is one too,
    // whereas an empty feed is not. Either search or cities may be the root element.
    const Case cases[] = {
        {"no data", std::nullopt, false, 0},
        {"empty data", std::string_view(""), false, 0},
        {"cut short",
         std::string_view(R"(<search><cities><city id="5" name="A" latitude="1" )"
                          R"(longitude="1"/><city id=)"),
         false, 1},
        {"another document", std::string_view("<html><body>busy</body></html>"), false, 0},
        {"a feed without places", std::string_view("<search><cities/></search>"), true, 0},
        {"a bare city list", std::string_view("<cities></cities>"), true, 0},
    };
    for (const Case& c : cases) {
        CitySearchParser parser;
        const auto result = parser.parseData(c.data);
        EXPECT_EQ(!parser.error(), c.feed) << c.what;
        EXPECT_EQ(result.searchResult.size(), c.cities) << c.what << ": what was read so far";
    }
}

TEST(CitySearchParserTest, AParserServesSeveralAnswers) {
    CitySearchParser parser;
    (void)parser.parseData(std::string_view(kSearchFeed));
    // The second text has no places, stations or offsets, so whatever showed up here would be left
    // over from the first.
    const auto second = parser.parseData(std::string_view("<cities/>"));
    EXPECT_TRUE(second.searchResult.empty());
    EXPECT_TRUE(parser.dataarrayWeatherstation().empty());
    EXPECT_EQ(second.searchInfo, services::CitiesNode());
}
