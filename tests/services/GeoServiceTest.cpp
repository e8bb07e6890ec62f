#include <gtest/gtest.h>

#include <QLocale>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "services/GeoService.h"
#include "tests/support/HttpServer.h"
#include "tests/support/QtApp.h"

using services::GeoSearchResult;
using services::GeoService;

namespace {

const char* const kTwoCities = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<search><cities nextOffset="20" previousOffset="0">
<city id="2925533" city="60311" country="49" name="Frankfurt am Main" country-name="Germany"
      latitude="50.11552" longitude="8.68417" timezone="Europe/Berlin"/>
<city id="2925535" city="15230" country="49" name="Frankfurt (Oder)" country-name="Germany"
      latitude="52.34714" longitude="14.55062" timezone="Europe/Berlin"/>
</cities><pois/></search>)xml";

// The owner of the client in these tests: answers the endpoint and records the reports.
struct Owner : services::GeoServiceDelegate {
    std::string server, path = "/ombrelo";
    std::vector<GeoSearchResult> results;
    std::vector<platform::Error> failures;

    std::string serverForService(model::ServiceClient&) override { return server; }
    std::string pathForService(model::ServiceClient&) override { return path; }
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
    const std::string feedPath = "//ombrelo/SearchFeed.php";
    testsupport::HttpServer server;
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<GeoService> geo = GeoService::create();
    std::mutex mutex;
    std::vector<testsupport::HttpServerRequest> requests;

    void SetUp() override {
        testsupport::ensureQtApp();
        owner->server = server.url("");
        geo->setServiceDelegate(owner);
        answer(testsupport::HttpServerReply(200, kTwoCities, "text/xml"));
    }
    void TearDown() override { platform::runMainLoopFor(0.01); }

    void answer(testsupport::HttpServerReply reply) {
        server.on(feedPath, [this, reply](const testsupport::HttpServerRequest& request) {
            std::lock_guard lock(mutex);
            requests.push_back(request);
            return reply;
        });
    }
    testsupport::HttpServerRequest lastRequest() {
        std::lock_guard lock(mutex);
        return requests.empty() ? testsupport::HttpServerRequest{} : requests.back();
    }
    bool waitForReports(size_t count) {
        return platform::runMainLoopUntil(
            [&] { return owner->results.size() + owner->failures.size() >= count; }, 30);
    }
};

}  // namespace

TEST_F(GeoServiceTest, ANameIsSentFullyEscaped) {
    const QString name = QString::fromUtf8("Frankfurt am Main & Offenbach #1 + Zürich/?=%");
    platform::Notification posted;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        services::kGeoSearchReceivedNotification, geo.get(),
        [&](const platform::Notification& n) { posted = n; });
    geo->startSearchForName(name, 40);
    ASSERT_TRUE(waitForReports(1));
    ASSERT_EQ(owner->results.size(), 1u);

    const auto request = lastRequest();
    EXPECT_EQ(request.param("search"), name.toStdString()) << "no character ends the value";
    EXPECT_EQ(request.params.count("search"), 1u);
    EXPECT_EQ(request.param("limit"), "20");
    EXPECT_EQ(request.param("lang"), QLocale().name().toStdString());
    EXPECT_EQ(request.params.count("offset"), 0u) << "the offset is not sent";
    EXPECT_EQ(*geo->urlForName(name),
              server.url("") +
                  "//ombrelo/SearchFeed.php?search=Frankfurt%20am%20Main%20%26%20"
                  "Offenbach%20%231%20%2B%20Z%C3%BCrich%2F%3F%3D%25&limit=20&lang=" +
                  platform::percentEscape(QLocale().name().toStdString()));

    const auto& result = owner->results[0];
    EXPECT_EQ(result.searchMethod, "LocationSearch");
    ASSERT_EQ(result.cityNode.size(), 2u);
    EXPECT_EQ(result.cityNode[0].name(), "Frankfurt am Main");
    EXPECT_EQ(result.cityNode[1].name(), "Frankfurt (Oder)");
    EXPECT_EQ(posted.name, services::kGeoSearchReceivedNotification);
    EXPECT_EQ(posted.userInfo.value("SearchMethod"), "LocationSearch");
    EXPECT_EQ(posted.userInfo.value("CityNode").toList().size(), 2);
}

TEST_F(GeoServiceTest, APositionIsSentLongitudeFirstWithSixDecimals) {
    geo->startSearchForLongitude(13.4f, 52.5f);
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(lastRequest().param("next"), "13.400000,52.500000");
    ASSERT_EQ(owner->results.size(), 1u);
    EXPECT_EQ(owner->results[0].searchMethod, "LBSSearch");
}

TEST_F(GeoServiceTest, ALocationIsLookedUpByItsId) {
    geo->startLocationLookupForID(18228265);
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(lastRequest().param("lid"), "18228265");
    ASSERT_EQ(owner->results.size(), 1u);
    EXPECT_EQ(owner->results[0].searchMethod, "LocationLookup");
}

TEST_F(GeoServiceTest, MalformedXmlIsReportedOnce) {
    answer(testsupport::HttpServerReply(200, "<search><cities><city id=\"1\"", "text/xml"));
    geo->startSearchForName("Berlin", 0);
    ASSERT_TRUE(waitForReports(1));
    // A later request on the same serial queue reports after anything left of the first.
    answer(testsupport::HttpServerReply(200, kTwoCities, "text/xml"));
    geo->startSearchForName("Berlin", 0);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !owner->results.empty(); }, 30));
    platform::runMainLoopFor(0.02);
    ASSERT_EQ(owner->failures.size(), 1u);
    EXPECT_EQ(owner->failures[0].domain, platform::kXMLParserErrorDomain);
}

TEST_F(GeoServiceTest, NetworkFaultsAreFailures) {
    struct Case {
        const char* what;
        testsupport::HttpServerReply reply;
        long code;
    };
    testsupport::HttpServerReply cut(200, kTwoCities, "text/xml");
    cut.truncateAfter = 40;
    const Case cases[] = {
        {"server error", testsupport::HttpServerReply(500, kTwoCities, "text/xml"),
         platform::URLErrorBadServerResponse},
        {"not found", testsupport::HttpServerReply(404, "", "text/plain"),
         platform::URLErrorBadServerResponse},
        {"cut short", cut, platform::URLErrorNetworkConnectionLost},
    };
    size_t reports = 0;
    for (const Case& c : cases) {
        answer(c.reply);
        geo->startSearchForName("Berlin", 0);
        ASSERT_TRUE(waitForReports(++reports)) << c.what;
        ASSERT_EQ(owner->failures.size(), reports) << c.what;
        EXPECT_EQ(owner->failures.back().domain, platform::kURLErrorDomain) << c.what;
        EXPECT_EQ(owner->failures.back().code, c.code) << c.what;
    }

    owner->server = "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort());
    geo->startSearchForLongitude(1, 2);
    ASSERT_TRUE(waitForReports(++reports));
    EXPECT_EQ(owner->failures.back().code, platform::URLErrorCannotConnectToHost);
    EXPECT_TRUE(owner->results.empty());
}

TEST_F(GeoServiceTest, WithoutAServerNothingHappens) {
    owner->server.clear();
    geo->startSearchForName("Berlin", 0);
    geo->queue().waitUntilAllOperationsAreFinished();
    owner->server = server.url("");
    geo->startSearchForName("Bonn", 0);
    ASSERT_TRUE(waitForReports(1));
    platform::runMainLoopFor(0.02);
    EXPECT_EQ(owner->results.size(), 1u);
    EXPECT_TRUE(owner->failures.empty());
    EXPECT_EQ(server.requestCount(feedPath), 1);
    EXPECT_EQ(lastRequest().param("search"), "Bonn");
}

TEST_F(GeoServiceTest, TheCompletionVariantAnswersOnlyThroughItsBlock) {
    int notifications = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        services::kGeoSearchReceivedNotification, geo.get(),
        [&](const platform::Notification&) { ++notifications; });
    std::vector<std::pair<std::optional<GeoSearchResult>, std::optional<platform::Error>>> answers;
    auto record = [&](std::optional<GeoSearchResult> result, std::optional<platform::Error> error) {
        EXPECT_TRUE(platform::isMainThread());
        answers.emplace_back(std::move(result), std::move(error));
    };
    geo->searchForLongitude(13.4f, 52.5f, record);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return answers.size() == 1; }, 30));
    ASSERT_TRUE(answers[0].first);
    EXPECT_FALSE(answers[0].second);
    EXPECT_EQ(answers[0].first->searchMethod, "LBSSearch");
    EXPECT_EQ(lastRequest().param("next"), "13.400000,52.500000");

    answer(testsupport::HttpServerReply(200, "<broken", "text/xml"));
    geo->searchForLongitude(13.4f, 52.5f, record);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return answers.size() == 2; }, 30));
    EXPECT_FALSE(answers[1].first);
    ASSERT_TRUE(answers[1].second);
    EXPECT_EQ(answers[1].second->domain, platform::kXMLParserErrorDomain);

    platform::runMainLoopFor(0.02);
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(owner->results.empty());
    EXPECT_TRUE(owner->failures.empty());
}

TEST_F(GeoServiceTest, AReaderFailureReachesTheDelegate) {
    geo->searchFailedWithError(std::nullopt);
    geo->searchFailedWithError(platform::Error{"NSURLErrorDomain", -1001, "timed out"});
    ASSERT_TRUE(waitForReports(2));
    EXPECT_EQ(owner->failures[0],
              (platform::Error{"GeoServiceSearchFailed", 13, owner->failures[0].description}));
    EXPECT_EQ(owner->failures[1].code, -1001);
}

TEST_F(GeoServiceTest, AQueuedRequestOutlivesItsOwner) {
    testsupport::HttpServerReply slow(200, kTwoCities, "text/xml");
    slow.delaySeconds = 0.2;
    answer(slow);
    geo->startSearchForName("Berlin", 0);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return server.requestCount(feedPath) == 1; }, 30));
    owner.reset();
    std::weak_ptr<GeoService> weak = geo;
    geo.reset();
    EXPECT_FALSE(weak.expired()) << "the running request holds the service";
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return weak.expired(); }, 30));
}
