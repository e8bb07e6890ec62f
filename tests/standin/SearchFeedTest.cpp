// The stand-in's place search over the sample set's place list and over small lists of its
// own: what each key finds, paging, and the requests it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "platform/NSDataExtension.h"
#include "platform/XmlParser.h"
#include "tests/support/StandinProcess.h"
#include "tools/standin/StandinServer.h"
#include "tools/standin/feeds/Feeds.h"

using namespace standin;

namespace {

// An attribute that is absent reads as an empty string, so a comparison with an expected value
// fails normally instead of throwing. Conversions such as `std::stoll` do throw on that empty
// string.
struct City {
    std::map<std::string, std::string> attributes;
    std::string operator[](const std::string& name) const {
        auto it = attributes.find(name);
        return it == attributes.end() ? std::string() : it->second;
    }
};

// `places` keeps the order of the reply, which is what the sorting and paging tests index into.
// After a status other than 200 nothing is parsed: `wellFormed` stays false and both containers
// stay empty, so an empty `places` alone does not tell "nothing found" from "refused".
struct Answer {
    int status = 0;
    bool wellFormed = false;
    std::map<std::string, std::string> cities;  // the list element's attributes
    std::vector<City> places;
};

// Collects attributes while the parser runs, going by element name alone and not by nesting.
// `answer` is not owned and has no default, so it must be set before parsing starts.
struct FeedReader : platform::XmlParserDelegate {
    Answer* answer;
    void didStartElement(const std::string& name, const platform::XmlAttributes& a) override {
        if (name == "cities") answer->cities = {a.begin(), a.end()};
        if (name == "city") answer->places.push_back(City{{a.begin(), a.end()}});
    }
};

// The server is called directly through `answer()`, without a socket. GoogleTest builds a new
// fixture for each test, so a list or option set in one does not carry over to the next.
struct SearchFeedTest : ::testing::Test {
    std::unique_ptr<StandinServer> server;

    // Can be called again within a test: the new server replaces the one from `SetUp`, together
    // with any options set on it.
    void serve(const std::filesystem::path& data) {
        server = std::make_unique<StandinServer>(DataSet(data, QDateTime::currentDateTimeUtc()));
        server->setLog([](const std::string&) {});
        addSearchFeed(*server);
    }
    void SetUp() override { serve(testsupport::StandinProcess::sampleDirectory()); }
    // Serves a place list of the test's own from `dir`.
    void serveList(const QTemporaryDir& dir, const QByteArray& list) {
        std::filesystem::create_directories(dir.filePath("search").toStdString());
        const auto packed = gzipDeflate(list);
        ASSERT_TRUE(packed);
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // file is therefore complete before `serve` opens the directory.
        std::ofstream(dir.filePath("search/places.txt.gz").toStdString(), std::ios::binary)
            .write(packed->constData(), packed->size());
        serve(dir.path().toStdString());
    }

    // The query as the clients send it: after the double slash of their endpoint and path.
    Answer get(const std::multimap<std::string, std::string>& params) {
        IncomingRequest request;
        request.path = "//ombrelo/SearchFeed.php";
        // The target holds only a placeholder query. The parameters go in separately and already
        // decoded, so `&`, spaces and UTF-8 need no escaping in the tests.
        request.target = request.path + "?...";
        request.params = params;
        request.remoteAddress = "127.0.0.1";
        const StandinReply reply = server->answer(request);
        Answer answer;
        answer.status = reply.status;
        if (reply.status == 200) {
            FeedReader reader;
            reader.answer = &answer;
            answer.wellFormed = platform::XmlParser(reader).parse(reply.body);
        }
        return answer;
    }
};

}  // namespace

TEST_F(SearchFeedTest, ByNameMostInhabitantsFirstIgnoringCaseAndMarks) {
    // The last spelling is a plain u followed by the combining diaeresis U+0308, the decomposed
    // form of ü. The escape ends at the n because that is no hex digit; a letter from a to f there
    // would be read as part of it.
    for (const char* text : {"München", "MUNCH", "munchen", "Mu\xCC\x88nch"}) {
        const Answer a = get({{"search", text}, {"limit", "20"}, {"lang", "de_DE"}});
        ASSERT_EQ(a.status, 200) << text;
        ASSERT_TRUE(a.wellFormed) << text;
        ASSERT_FALSE(a.places.empty()) << text;
        EXPECT_EQ(a.places[0]["name"], "München") << text;
        EXPECT_EQ(a.places[0]["country"], "49");
        EXPECT_EQ(a.places[0]["timezone"], "Europe/Berlin");
    }
    const Answer berlin = get({{"search", "Berlin"}});
    ASSERT_GE(berlin.places.size(), 3u);
    EXPECT_EQ(berlin.places[0]["id"], "4900001");
    EXPECT_EQ(berlin.places[0]["country-name"], "Germany");
    for (size_t i = 1; i < berlin.places.size(); ++i)
        EXPECT_GE(std::stoll(berlin.places[i - 1]["inhabitants"]),
                  std::stoll(berlin.places[i]["inhabitants"]));
    EXPECT_TRUE(get({{"search", "Qqqxyz"}}).places.empty());
    // The text is looked up as one name; it is not split at the ampersand into two searches that
    // would each find a city.
    EXPECT_TRUE(get({{"search", "Berlin & Hamburg"}}).places.empty());
}

TEST_F(SearchFeedTest, PagesOfTheNameSearch) {
    const Answer all = get({{"search", "San"}, {"limit", "100"}});
    // More than six hits are needed so that something is left after the second page of three,
    // which makes its `nextOffset` of 6 a real position.
    ASSERT_GT(all.places.size(), 6u);
    const Answer first = get({{"search", "San"}, {"limit", "3"}});
    EXPECT_EQ(first.cities.at("nextOffset"), "3");
    EXPECT_EQ(first.cities.at("previousOffset"), "-1");
    // Offsets count places, not pages: offset 3 with limit 3 starts at `all.places[3]`, the next
    // page is at 3 + 3 = 6 and the previous at 3 - 3 = 0. On the first page -1 stands for no
    // previous one.
    const Answer second = get({{"search", "San"}, {"limit", "3"}, {"offsetCity", "3"}});
    ASSERT_EQ(second.places.size(), 3u);
    EXPECT_EQ(second.places[0]["id"], all.places[3]["id"]);
    EXPECT_EQ(second.cities.at("nextOffset"), "6");
    EXPECT_EQ(second.cities.at("previousOffset"), "0");
    EXPECT_EQ(get({{"search", "San"}}).places.size(), 20u) << "20 by default";
}

TEST_F(SearchFeedTest, NearAPositionNearestFirst) {
    // The position is longitude first, then latitude.
    const Answer a = get({{"next", "13.400000,52.500000"}, {"lang", "de_DE"}});
    ASSERT_EQ(a.places.size(), 20u);
    // `rfind` with position 0 is a test for the beginning of the name, so a longer name starting
    // with "Berlin" passes too.
    EXPECT_EQ(a.places[0]["name"].rfind("Berlin", 0), 0u) << a.places[0]["name"];
    // Squared distance in degrees of latitude, enough for comparing. A degree of longitude is
    // shorter here by cos 52.5°, about 0.61, so 0.1° east counts like 0.061° north.
    auto distance = [](const City& c) {
        const double dlat = std::stod(c["latitude"]) - 52.5;
        const double dlon = (std::stod(c["longitude"]) - 13.4) * std::cos(52.5 * M_PI / 180);
        return dlat * dlat + dlon * dlon;
    };
    // Neighbours may be out of order by a tiny amount, since the distances come from coordinates
    // rounded for the reply.
    for (size_t i = 1; i < a.places.size(); ++i)
        EXPECT_LE(distance(a.places[i - 1]), distance(a.places[i]) + 1e-6);
}

TEST_F(SearchFeedTest, ByLocationIdAndByCountryAndCity) {
    const Answer lid = get({{"lid", "4900001"}});
    ASSERT_EQ(lid.places.size(), 1u);
    EXPECT_EQ(lid.places[0]["name"], "Berlin");
    // A `cid` is the country number, an x and the city number; 49x1 is the same place as location
    // id 4900001.
    const Answer cid = get({{"cid", "49x1"}});
    ASSERT_EQ(cid.places.size(), 1u);
    EXPECT_EQ(cid.places[0]["id"], "4900001");
    EXPECT_EQ(cid.places[0]["city"], "1");
    // These keys are readable but match nothing, which gives status 200 and an empty list. Keys
    // that cannot be read get 400 instead.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"lid", "1"}, {"cid", "49x999999"}, {"cid", "999x1"}}) {
        const Answer none = get({{key, value}});
        EXPECT_EQ(none.status, 200) << key << "=" << value;
        EXPECT_TRUE(none.wellFormed);
        EXPECT_TRUE(none.places.empty()) << "a place that does not exist is an empty list";
    }
}

TEST_F(SearchFeedTest, RequestsItCannotReadAreRefused) {
    // A `cid` must match as a whole, so trailing text is refused as well as a missing number. For
    // `next`, 200 fails as a longitude and 95 as a latitude. A bad limit or offset is refused even
    // beside a usable search text.
    const std::vector<std::multimap<std::string, std::string>> bad = {
        {},
        {{"lang", "de"}},
        {{"cid", "49x1abc"}},
        {{"cid", "49 x1"}},
        {{"cid", "x1"}},
        {{"cid", "49x"}},
        {{"cid", "49y1"}},
        {{"cid", "49x1 or 1=1"}},
        {{"lid", "abc"}},
        {{"next", "13.4"}},
        {{"next", "200,0"}},
        {{"next", "13.4,95"}},
        {{"next", "nan,1"}},
        {{"search", "x"}, {"limit", "0"}},
        {{"search", "x"}, {"offsetCity", "-1"}},
    };
    for (const auto& params : bad) {
        std::string shown;
        for (const auto& [k, v] : params) shown += k + "=" + v + " ";
        EXPECT_EQ(get(params).status, 400) << shown;
    }
}

TEST_F(SearchFeedTest, NamesAreWrittenAsAttributesAndBadLinesAreLeftOut) {
    QTemporaryDir dir;
    // The fields are separated by tabs. The third entry has x where the city number belongs, so
    // that line is dropped while the ones after it still load.
    const QByteArray list =
        "# a list of our own\n"
        "100001\t1\t1\tLand \"A\"\tTom & Jerry's <Town>\t10\t1.5\t2.5\tEtc/UTC\n"
        "broken line\n"
        "100002\tx\t1\tLand\tNo city number\t10\t1\t1\tEtc/UTC\n"
        "100003\t3\t1\tLand\tTom Town\t20\t1\t1\tEtc/UTC\n";
    serveList(dir, list);

    const Answer a = get({{"search", "tom"}});
    // The parser turns entities back into characters, so the names below compare equal to the raw
    // list only if the feed escaped `&`, `<` and the quotes.
    ASSERT_TRUE(a.wellFormed);
    ASSERT_EQ(a.places.size(), 2u);
    EXPECT_EQ(a.places[0]["name"], "Tom Town") << "more inhabitants";
    EXPECT_EQ(a.places[1]["name"], "Tom & Jerry's <Town>");
    EXPECT_EQ(a.places[1]["country-name"], "Land \"A\"");
    EXPECT_EQ(a.places[1]["latitude"], "1.50000");
    EXPECT_TRUE(get({{"lid", "100002"}}).places.empty());
}

// Where the list holds an English name beside the local one, either finds the place, which
// keeps its local name; the sample's "Rome" finds Italy's capital first, and the places that
// are called "Rome" still.
TEST_F(SearchFeedTest, TheEnglishNameFindsAPlaceListedUnderItsLocalName) {
    const struct {
        const char* text;
        const char* name;
        const char* id;
    } capitals[] = {{"Rome", "Roma", "3900001"},
                    {"rom", "Roma", "3900001"},
                    {"Roma", "Roma", "3900001"},
                    {"Munich", "München", "4900003"},
                    {"Prague", "Praha", "42000001"}};
    for (const auto& c : capitals) {
        const Answer a = get({{"search", c.text}});
        ASSERT_FALSE(a.places.empty()) << c.text;
        EXPECT_EQ(a.places[0]["name"], c.name) << c.text;
        EXPECT_EQ(a.places[0]["id"], c.id) << c.text;
    }
    // The limit of 100 keeps smaller places of that name from being cut off by the default of 20.
    const Answer rome = get({{"search", "Rome"}, {"limit", "100"}});
    int american = 0;
    for (const City& place : rome.places) american += place["country"] == "1";
    EXPECT_GE(american, 2) << "the places called Rome are still found";
    // The whole text has to match: "Rome" followed by one more letter finds nothing.
    EXPECT_TRUE(get({{"search", "Romex"}}).places.empty());

    QTemporaryDir dir;
    // A tenth field is optional and holds the English name. "WOOD" finds San Wald through Woodham,
    // ahead of Wood Town because 10 inhabitants outrank 5.
    const QByteArray list =
        "100001\t1\t1\tLand\tSan Wald\t10\t1\t1\tEtc/UTC\tWoodham\n"
        "100002\t2\t1\tLand\tWood Town\t5\t1\t1\tEtc/UTC\n"
        "100003\t3\t1\tLand\tFar\t5\t1\t1\tEtc/UTC\tA\tB\n";  // too many fields
    serveList(dir, list);
    const Answer wood = get({{"search", "WOOD"}});
    ASSERT_EQ(wood.places.size(), 2u);
    EXPECT_EQ(wood.places[0]["name"], "San Wald");
    EXPECT_EQ(wood.places[1]["name"], "Wood Town");
    EXPECT_EQ(get({{"search", "san"}}).places.size(), 1u);
    EXPECT_TRUE(get({{"lid", "100003"}}).places.empty());
}

TEST_F(SearchFeedTest, WithoutAPlaceListTheFeedIsMissing) {
    QTemporaryDir dir;
    serve(dir.path().toStdString());
    EXPECT_EQ(get({{"search", "Berlin"}}).status, 404);
}

// As a server that ignores the limit: every name search, whatever its text, gets the long
// answer; the other keys answer as before.
TEST_F(SearchFeedTest, TheLongSearchOptionAnswersEveryNameSearchWithThatManyPlaces) {
    server->setOption("long-search", "15444");
    // The request is built by hand because `get` does not hand back the body, whose size is
    // checked here.
    IncomingRequest request;
    request.path = "//ombrelo/SearchFeed.php";
    request.target = request.path + "?...";
    request.params = {{"search", "Qqqxyz"}, {"limit", "20"}};
    request.remoteAddress = "127.0.0.1";
    const std::string body = server->answer(request).body;
    // The cap is 1,048,576 bytes, which leaves less than 68 bytes on average for each of the 15444
    // places.
    EXPECT_LT(body.size(), size_t(1) << 20) << "under the place search's cap";
    const Answer any = get({{"search", "Qqqxyz"}, {"limit", "20"}});
    ASSERT_TRUE(any.wellFormed);
    ASSERT_EQ(any.places.size(), 15444u);
    EXPECT_EQ(any.places[0]["name"], "Ho");
    // `ASSERT` stops at the first incomplete place rather than reporting thousands.
    for (const City& place : any.places) {
        ASSERT_FALSE(place["id"].empty());
        ASSERT_FALSE(place["latitude"].empty());
        ASSERT_FALSE(place["longitude"].empty());
    }
    EXPECT_EQ(get({{"search", "Berlin"}}).places.size(), 15444u);
    EXPECT_EQ(get({{"lid", "4900001"}}).places.size(), 1u);
}
