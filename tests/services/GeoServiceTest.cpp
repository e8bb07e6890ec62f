// The place-search client against the stand-in service (tools/standin) on a free port: what it
// sends, what it reads, and how each provoked fault reaches its owner.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "services/GeoService.h"
#include "services/SearchParser.h"
#include "tests/support/HttpServer.h"
#include "tests/support/QtApp.h"
#include "tests/support/StandinProcess.h"

using services::GeoSearchResult;
using services::GeoService;

namespace {

// The owner of the client in these tests: answers the endpoint and records the reports.
struct GeoOwner : services::GeoServiceDelegate {
    // The service puts a slash of its own between server and path, so the leading slash in
    // "/ombrelo" makes the requests here begin with "//ombrelo/". Faults and log texts must spell
    // the double slash the same way.
    std::string server, path = "/ombrelo";
    std::vector<GeoSearchResult> results;
    std::vector<platform::Error> failures;

    std::string serverForService(model::ServiceClient&) override { return server; }
    std::string pathForService(model::ServiceClient&) override { return path; }
    // Failures and results go into separate lists, in the order they arrive. The thread check
    // matters because the lists have no lock and the tests read them from the main thread.
    void downloadFailedForService(model::ServiceClient&, const platform::Error& error) override {
        EXPECT_TRUE(platform::isMainThread());
        failures.push_back(error);
    }
    void searchReceivedForService(GeoService&, const GeoSearchResult& result) override {
        EXPECT_TRUE(platform::isMainThread());
        results.push_back(result);
    }
};

struct GeoServiceTest : ::testing::Test {
    static inline std::unique_ptr<testsupport::StandinProcess> standin;
    std::shared_ptr<GeoOwner> owner = std::make_shared<GeoOwner>();
    std::shared_ptr<GeoService> geo = GeoService::create();

    // The process is started here rather than where the member is defined, so it exists only while
    // this suite runs. TearDownTestSuite resets the pointer and so ends its life before static
    // destruction.
    static void SetUpTestSuite() { standin = std::make_unique<testsupport::StandinProcess>(); }
    static void TearDownTestSuite() { standin.reset(); }

    // The Qt application comes first, because the client's reports need its main loop. Faults live
    // in the shared process and would otherwise reach the next test, so they are cleared before
    // each test body; if that fails, the fatal assertion keeps the body from running.
    void SetUp() override {
        testsupport::ensureQtApp();
        owner->server = standin->base();
        geo->setServiceDelegate(owner);
        ASSERT_EQ(standin->clearFaults(), 200);
    }
    // Gives blocks already posted to the main loop a moment to run while owner and geo still
    // exist; both are destroyed after this returns.
    void TearDown() override { platform::runMainLoopFor(0.01); }

    // Answers to requests whose target begins with the search script and `query` fail.
    static void fault(const std::string& query, const std::string& kind) {
        // The match is by prefix: "search=Berlin" hits a Berlin search whatever limit and language
        // follow, and leaves "search=Bonn" alone. A fatal assertion here leaves only this helper,
        // not the calling test.
        ASSERT_EQ(standin->setFault("//ombrelo/SearchFeed.php?" + query, kind), 200);
    }
    // The stand-in logs a request once it has answered it, so possibly after the client has.
    static bool logged(const std::string& text) {
        return platform::runMainLoopUntil(
            [&] { return standin->log().find(text) != std::string::npos; }, 10);
    }
    // Counts results and failures together over the whole test, so a caller passes the running
    // total and not the number of new reports. An unexpected kind of report also ends the wait,
    // and the caller's next check then shows it at once instead of after a timeout.
    bool waitForReports(size_t count) {
        return platform::runMainLoopUntil(
            [&] { return owner->results.size() + owner->failures.size() >= count; }, 30);
    }
};

}  // namespace

TEST_F(GeoServiceTest, ANameIsSentFullyEscaped) {
    // The name mixes characters that would change the query if sent raw: "&" would start a new
    // parameter, "#" would end the query, and "+" can be read as a space. The space must become
    // %20, and "ü" its two UTF-8 bytes, %C3%BC.
    const QString name = QString::fromUtf8("Frankfurt am Main & Offenbach #1 + Zürich/?=%");
    const std::string escaped =
        "search=Frankfurt%20am%20Main%20%26%20Offenbach%20%231%20%2B%20Z%C3%BCrich%2F%3F%3D%25"
        "&limit=20&lang=" +
        platform::percentEscape(QLocale().name().toStdString());
    EXPECT_EQ(*geo->urlForName(name), standin->base() + "//ombrelo/SearchFeed.php?" + escaped);

    // The second argument is 40 here, yet the request must still carry limit=20, as the URL built
    // without that argument does.
    geo->startSearchForName(name, 40);
    ASSERT_TRUE(waitForReports(1));
    // The log text holds method, target and status, so this proves what went over the wire and
    // that it was answered with 200, not just what urlForName would build.
    EXPECT_TRUE(logged("GET //ombrelo/SearchFeed.php?" + escaped + " 200")) << standin->log();
    // A search that finds nothing is still a result with an empty list. It must not turn up among
    // the failures.
    ASSERT_EQ(owner->results.size(), 1u);
    EXPECT_TRUE(owner->results[0].cityNode.empty()) << "no place has that name";
}

TEST_F(GeoServiceTest, ANameSearchGivesTheCitiesInFeedOrder) {
    platform::Notification posted;
    // The observer is bound to this client as sender, so a notification from another GeoService
    // would not fill posted. It is read below without running the loop again, so it must have been
    // posted by the time the wait returns.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        services::kGeoSearchReceivedNotification, geo.get(),
        [&](const platform::Notification& n) { posted = n; });
    geo->startSearchForName(QString::fromUtf8("Zürich"), 0);
    ASSERT_TRUE(waitForReports(1));
    ASSERT_EQ(owner->results.size(), 1u);
    const auto& result = owner->results[0];
    EXPECT_EQ(result.searchMethod, "LocationSearch");
    ASSERT_FALSE(result.cityNode.empty());
    EXPECT_EQ(result.cityNode[0].name(), QString::fromUtf8("Zürich"));
    EXPECT_EQ(result.cityNode[0].countryName(), "Switzerland");
    EXPECT_EQ(result.cityNode[0].timezone(), "Europe/Zurich");
    // Feed order is checked through the number of inhabitants, which falls or stays equal from one
    // place to the next in this answer. Starting at 1 compares each place with the one before it
    // and skips the loop for a single place.
    for (size_t i = 1; i < result.cityNode.size(); ++i)
        EXPECT_GE(*result.cityNode[i - 1].inhabitants(), *result.cityNode[i].inhabitants());
    EXPECT_EQ(posted.name, services::kGeoSearchReceivedNotification);
    EXPECT_EQ(posted.userInfo.value("SearchMethod"), "LocationSearch");
    EXPECT_EQ(posted.userInfo.value("CityNode").toList().size(), qsizetype(result.cityNode.size()));
}

TEST_F(GeoServiceTest, APositionIsSentLongitudeFirstWithSixDecimals) {
    // The float 13.4f is really about 13.3999996, and rounding to six decimals gives the 13.400000
    // expected below. Swapped coordinates would show up twice: in the logged target and in a first
    // place that is not Berlin.
    geo->startSearchForLongitude(13.4f, 52.5f);
    ASSERT_TRUE(waitForReports(1));
    EXPECT_TRUE(logged("SearchFeed.php?next=13.400000,52.500000&lang="));
    ASSERT_EQ(owner->results.size(), 1u);
    EXPECT_EQ(owner->results[0].searchMethod, "LBSSearch");
    ASSERT_FALSE(owner->results[0].cityNode.empty());
    EXPECT_TRUE(owner->results[0].cityNode[0].name()->startsWith("Berlin"));
}

TEST_F(GeoServiceTest, ALocationIsLookedUpByItsId) {
    // A lookup by id answers with exactly one place and its own search method, which lets the
    // receiver tell it from a name or position search arriving through the same delegate call.
    geo->startLocationLookupForID(4900001);
    ASSERT_TRUE(waitForReports(1));
    ASSERT_EQ(owner->results.size(), 1u);
    EXPECT_EQ(owner->results[0].searchMethod, "LocationLookup");
    ASSERT_EQ(owner->results[0].cityNode.size(), 1u);
    EXPECT_EQ(owner->results[0].cityNode[0].name(), "Berlin");
}

TEST_F(GeoServiceTest, MalformedXmlIsReportedOnce) {
    fault("search=Berlin", "malformed");
    geo->startSearchForName("Berlin", 0);
    ASSERT_TRUE(waitForReports(1));
    // A later request on the same serial queue reports after anything left of the first.
    geo->startSearchForName("Bonn", 0);
    // Waits for a result rather than a count, because the failure of the first search already
    // counts as a report. The short run of the loop afterwards lets a second report of the same
    // fault arrive and break the exact count below.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !owner->results.empty(); }, 30));
    platform::runMainLoopFor(0.02);
    ASSERT_EQ(owner->failures.size(), 1u);
    EXPECT_EQ(owner->failures[0].domain, platform::kXMLParserErrorDomain);
}

TEST_F(GeoServiceTest, NetworkFaultsAreFailures) {
    struct Case {
        const char* kind;
        long code;
    };
    const Case cases[] = {
        {"500", platform::URLErrorBadServerResponse},
        {"cut", platform::URLErrorNetworkConnectionLost},
    };
    // The failures of earlier cases stay in the owner's list, so the expected total grows by one
    // for each request. Comparing it with failures.size() also shows that no request so far was
    // reported as a result.
    size_t reports = 0;
    for (const Case& c : cases) {
        // Both cases set a fault on the same prefix, so the second has to take the place of the
        // first for its own error code to appear.
        fault("search=Berlin", c.kind);
        geo->startSearchForName("Berlin", 0);
        ASSERT_TRUE(waitForReports(++reports)) << c.kind;
        ASSERT_EQ(owner->failures.size(), reports) << c.kind;
        EXPECT_EQ(owner->failures.back().domain, platform::kURLErrorDomain) << c.kind;
        EXPECT_EQ(owner->failures.back().code, c.code) << c.kind;
    }
    // A request the service cannot read (an unknown path) is answered with an error status.
    owner->path = "/elsewhere";
    geo->startSearchForName("Berlin", 0);
    ASSERT_TRUE(waitForReports(++reports));
    EXPECT_EQ(owner->failures.back().code, platform::URLErrorBadServerResponse);

    // Nothing listens on this port, so the connection is refused before a request can be sent.
    // That must give a different code from a server that answers badly.
    owner->server = "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort());
    geo->startSearchForLongitude(1, 2);
    ASSERT_TRUE(waitForReports(++reports));
    EXPECT_EQ(owner->failures.back().code, platform::URLErrorCannotConnectToHost);
    EXPECT_TRUE(owner->results.empty());
}

TEST_F(GeoServiceTest, WithoutAServerNothingHappens) {
    owner->server.clear();
    geo->startSearchForName("Bielefeld", 0);
    // The queue has to run dry before the address is restored. Otherwise the Bielefeld search
    // could still be waiting, find the restored server and be sent after all.
    geo->queue().waitUntilAllOperationsAreFinished();
    owner->server = standin->base();
    geo->startSearchForName("Bonn", 0);
    // The single report belongs to Bonn. Had the search without a server been reported in some
    // way, the counts below would be two results or one failure.
    ASSERT_TRUE(waitForReports(1));
    platform::runMainLoopFor(0.02);
    EXPECT_EQ(owner->results.size(), 1u);
    EXPECT_TRUE(owner->failures.empty());
    EXPECT_EQ(standin->log().find("search=Bielefeld"), std::string::npos);
}

TEST_F(GeoServiceTest, TheCompletionVariantAnswersOnlyThroughItsBlock) {
    int notifications = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        services::kGeoSearchReceivedNotification, geo.get(),
        [&](const platform::Notification&) { ++notifications; });
    std::vector<std::pair<std::optional<GeoSearchResult>, std::optional<platform::Error>>> answers;
    // Each answer fills just one side of the pair: the result on success, the error on failure.
    // The block captures answers by reference, so the test waits for each answer before it goes
    // on.
    auto record = [&](std::optional<GeoSearchResult> result, std::optional<platform::Error> error) {
        EXPECT_TRUE(platform::isMainThread());
        answers.emplace_back(std::move(result), std::move(error));
    };
    geo->searchForLongitude(13.4f, 52.5f, record);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return answers.size() == 1; }, 30));
    ASSERT_TRUE(answers[0].first);
    EXPECT_FALSE(answers[0].second);
    EXPECT_EQ(answers[0].first->searchMethod, "LBSSearch");
    EXPECT_FALSE(answers[0].first->cityNode.empty());

    // Position searches begin with "next=", so this prefix hits them and no name search.
    fault("next=", "malformed");
    geo->searchForLongitude(13.4f, 52.5f, record);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return answers.size() == 2; }, 30));
    EXPECT_FALSE(answers[1].first);
    ASSERT_TRUE(answers[1].second);
    EXPECT_EQ(answers[1].second->domain, platform::kXMLParserErrorDomain);

    // Leaves time for a stray notification or delegate call after the second answer. Without it
    // the zero counts below could pass merely because they were read too early.
    platform::runMainLoopFor(0.02);
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(owner->results.empty());
    EXPECT_TRUE(owner->failures.empty());
}

TEST_F(GeoServiceTest, AReaderFailureReachesTheDelegate) {
    // Without an error to pass on, the service makes one itself, with domain
    // "GeoServiceSearchFailed" and code 13. A given error, like the second one, keeps its own
    // code.
    geo->searchFailedWithError(std::nullopt);
    geo->searchFailedWithError(platform::Error{"NSURLErrorDomain", -1001, "timed out"});
    ASSERT_TRUE(waitForReports(2));
    // The description is copied from the error under test, so the comparison pins domain and code
    // and leaves the wording free.
    EXPECT_EQ(owner->failures[0],
              (platform::Error{"GeoServiceSearchFailed", 13, owner->failures[0].description}));
    EXPECT_EQ(owner->failures[1].code, -1001);
}

TEST_F(GeoServiceTest, AQueuedRequestOutlivesItsOwner) {
    // The slow answer keeps the request in flight long enough to drop both owners while it runs.
    fault("search=Berlin", "slow:0.3");
    geo->startSearchForName("Berlin", 0);
    // The operation must be in the queue before the pointers are dropped, since it is what keeps
    // the service alive from then on.
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return geo->queue().operations().empty() == false; }, 5));
    owner.reset();
    // The weak pointer has to be taken before geo is reset. It first shows that the service
    // survives the loss of its last outside owner, then that it is freed once the request ends, so
    // no cycle keeps it.
    std::weak_ptr<GeoService> weak = geo;
    geo.reset();
    EXPECT_FALSE(weak.expired()) << "the queued request holds the service";
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return weak.expired(); }, 30));
}

// A server that ignores the limit: the stand-in answers every name search with 15,444 places
// (just under the answer's cap of 1 MiB). The search keeps the 20 it asked for, in feed order,
// so that neither the lists nor the local store nor the results table grow with the answer.
TEST(GeoServiceLongAnswer, KeepsThePlacesTheSearchAskedFor) {
    testsupport::ensureQtApp();
    testsupport::StandinProcess standin({"--long-search", "15444"});
    auto owner = std::make_shared<GeoOwner>();
    owner->server = standin.base();
    auto geo = GeoService::create();
    geo->setServiceDelegate(owner);
    platform::Notification posted;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        services::kGeoSearchReceivedNotification, geo.get(),
        [&](const platform::Notification& n) { posted = n; });

    geo->startSearchForName("Sam", 0);
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return !owner->results.empty() || !owner->failures.empty(); }, 60));
    // The message is evaluated only when the assertion fails, and then the list has an entry, so
    // index 0 is valid.
    ASSERT_TRUE(owner->failures.empty()) << owner->failures[0].description;
    ASSERT_TRUE(standin.waitForLog("SearchFeed.php?search=Sam&limit=20")) << standin.log();
    const GeoSearchResult& result = owner->results[0];
    // The cut must hold in both places the answer goes: the delegate's result here and the
    // notification's list below, which is counted separately.
    ASSERT_EQ(result.cityNode.size(), services::SearchParser::kMaxPlaces);
    // The stand-in's long answer begins with its shortest elements.
    EXPECT_EQ(result.cityNode[0].name(), "Ho");
    EXPECT_EQ(result.cityNode[1].name(), "Ufa");
    EXPECT_TRUE(result.poiNode.empty());
    EXPECT_EQ(posted.userInfo.value("CityNode").toList().size(), 20);
    geo->setServiceDelegate({});
}

// Each answer holds one place whose position is in question beside "Good" at 52.5, 13.4: a
// position that is no number, off the globe or not finite is dropped with its place (it would
// read as 0, or fly to the pole); one on the globe, at its edges too, is kept.
TEST(GeoServicePositions, APlaceWhosePositionIsNoNumberOrOffTheGlobeIsDropped) {
    testsupport::ensureQtApp();
    struct Case {
        const char* what;
        const char* position;  // the attributes of the place in question
        bool kept;
    };
    // The kept range is 90 degrees of latitude and 540 of longitude on either side of zero, limits
    // included: -540 stays, 541 goes. 1e39 is a valid double but exceeds the largest float, about
    // 3.4e38. In the last case the leading number counts, so "48.2N" reads as 48.2, and a space in
    // front does no harm.
    const Case cases[] = {
        {"latitude NaN", R"(latitude="NaN" longitude="10")", false},
        {"latitude abc", R"(latitude="abc" longitude="10")", false},
        {"latitude 95", R"(latitude="95" longitude="10")", false},
        {"latitude -90.5", R"(latitude="-90.5" longitude="10")", false},
        {"latitude 1e20", R"(latitude="1e20" longitude="10")", false},
        {"no latitude", R"(longitude="10")", false},
        {"longitude NaN", R"(latitude="10" longitude="NaN")", false},
        {"longitude 1e20", R"(latitude="10" longitude="1e20")", false},
        {"longitude beyond a float", R"(latitude="10" longitude="1e39")", false},
        {"longitude 541", R"(latitude="10" longitude="541")", false},
        {"longitude inf", R"(latitude="10" longitude="inf")", false},
        {"north pole", R"(latitude="90" longitude="180")", true},
        {"south, a turn and a half west", R"(latitude="-90" longitude="-540")", true},
        {"leading number", R"(latitude="48.2N" longitude=" 16.4")", true},
    };
    testsupport::HttpServer server;
    auto owner = std::make_shared<GeoOwner>();
    owner->server = server.url("");
    // The path has no leading slash here, because the service adds one and the in-process server
    // is registered under exactly "/ombrelo/SearchFeed.php".
    owner->path = "ombrelo";
    auto geo = GeoService::create();
    geo->setServiceDelegate(owner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same position goes into a city and a point of interest, so one answer tests the rule
        // for both lists. "Good" shows that dropping one place does not cost its neighbour.
        const std::string feed =
            std::string(R"(<search><cities><city id="1" name="Questioned" )") + c.position +
            R"(/><city id="2" name="Good" latitude="52.5" longitude="13.4"/></cities>)"
            R"(<pois><poi id="3" name="Spot" )" +
            c.position + R"(/></pois></search>)";
        server.on("/ombrelo/SearchFeed.php", testsupport::HttpServerReply(200, feed, "text/xml"));
        // Must come before the search: the wait below ends as soon as the list is not empty, and a
        // result left from the previous case would satisfy it at once.
        owner->results.clear();
        geo->startSearchForName("Que", 0);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !owner->results.empty(); }, 30));
        const GeoSearchResult& result = owner->results[0];
        std::vector<std::string> cities;
        for (const auto& place : result.cityNode) cities.push_back(place.name()->toStdString());
        const std::vector<std::string> expected =
            c.kept ? std::vector<std::string>{"Questioned", "Good"}
                   : std::vector<std::string>{"Good"};
        EXPECT_EQ(cities, expected);
        EXPECT_EQ(result.poiNode.size(), c.kept ? 1u : 0u);
        // These limits also catch a NaN that slipped through, since every comparison with NaN is
        // false and the expectation then fails.
        for (const auto& place : result.cityNode) {
            EXPECT_LE(std::abs(*place.latitude()), 90.0);
            EXPECT_LE(std::abs(*place.longitude()), 540.0);
        }
    }
    // A dropped place is not an error: none of the cases may have produced a failure beside its
    // result.
    EXPECT_TRUE(owner->failures.empty());
    geo->setServiceDelegate({});
}
