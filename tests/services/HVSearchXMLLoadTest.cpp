#include <gtest/gtest.h>

#include <QLocale>
#include <mutex>

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "services/HVSearchXMLLoad.h"
#include "tests/support/HttpServer.h"
#include "tests/support/QtApp.h"

using services::HVSearchXMLLoad;

namespace {

struct Listener : services::HVSearchDelegate {
    std::string server, path = "/ombrelo/SearchFeed.php";
    std::vector<services::CitySearchResult> received;
    int failed = 0;

    void searchReceived(const services::CitySearchResult& result) override {
        received.push_back(result);
    }
    void searchFailed() override { ++failed; }
    std::string serverForDownload(HVSearchXMLLoad&) override { return server; }
    std::string pathForDownload(HVSearchXMLLoad&) override { return path; }
};

struct HVSearchXMLLoadTest : ::testing::Test {
    testsupport::HttpServer server;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    std::mutex mutex;
    testsupport::HttpServerRequest last;

    void SetUp() override {
        testsupport::ensureQtApp();
        listener->server = server.url("");
        server.on("/ombrelo/SearchFeed.php", [this](const testsupport::HttpServerRequest& r) {
            std::lock_guard lock(mutex);
            last = r;
            return testsupport::HttpServerReply(
                200,
                R"(<search><cities nextOffset="25"><city id="1" name="Bonn" latitude="50.73")"
                R"( longitude="7.1"/></cities></search>)",
                "text/xml");
        });
    }
    void TearDown() override { platform::runMainLoopFor(0.01); }

    bool waitForReport() {
        return platform::runMainLoopUntil(
            [&] { return !listener->received.empty() || listener->failed > 0; }, 30);
    }
};

}  // namespace

TEST_F(HVSearchXMLLoadTest, ATextSearchIsAnsweredWithItsTerm) {
    platform::Notification updated;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        services::kSearchUpdatedNotification, nullptr,
        [&](const platform::Notification& n) { updated = n; });
    auto loader = HVSearchXMLLoad::searchWithSearchString("Bonn & Beuel", listener, 25);
    ASSERT_TRUE(loader->url());
    ASSERT_TRUE(waitForReport());
    ASSERT_EQ(listener->received.size(), 1u);
    EXPECT_EQ(listener->received[0].searchResult.size(), 1u);
    EXPECT_EQ(listener->received[0].searchInfo.searchTerm, "Bonn & Beuel");
    EXPECT_EQ(listener->received[0].searchInfo.nextOffset, 25);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(last.param("search"), "Bonn & Beuel");
        EXPECT_EQ(last.param("limit"), "25");
        EXPECT_EQ(last.param("offsetCity"), "25");
        EXPECT_EQ(last.param("lang"), QLocale().name().toStdString());
    }
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !updated.name.empty(); }, 5));
    EXPECT_EQ(updated.object, loader.get());
    EXPECT_EQ(updated.userInfo.value("searchResults").toMap().value("SearchResult").toList().size(),
              1);
}

TEST_F(HVSearchXMLLoadTest, APositionSearchSendsNoOffset) {
    auto loader = HVSearchXMLLoad::searchWithLon(7.1, 50.73, listener, 50);
    ASSERT_TRUE(waitForReport());
    std::lock_guard lock(mutex);
    EXPECT_EQ(last.param("next"), "7.100000,50.730000");
    EXPECT_EQ(last.param("limit"), "25");
    EXPECT_EQ(last.params.count("offsetCity"), 0u);
}

TEST_F(HVSearchXMLLoadTest, FailuresAreReported) {
    int noConnection = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        services::kNoConnectionNotification, nullptr,
        [&](const platform::Notification&) { ++noConnection; });
    listener->server = "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort());
    HVSearchXMLLoad::searchWithSearchString("Bonn", listener, 0);
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(listener->failed, 1);
    EXPECT_EQ(noConnection, 1);

    // A body that is not the feed fails the search too, without claiming a lost connection.
    listener->failed = 0;
    listener->server = server.url("");
    server.on("/ombrelo/SearchFeed.php", testsupport::HttpServerReply(200, "<html>", "text/html"));
    HVSearchXMLLoad::searchWithSearchString("Bonn", listener, 0);
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(listener->failed, 1);
    EXPECT_TRUE(listener->received.empty());
    EXPECT_EQ(noConnection, 1);
}

TEST_F(HVSearchXMLLoadTest, WithoutADelegateNothingStarts) {
    auto loader = HVSearchXMLLoad::searchWithSearchString("Bonn", {}, 0);
    EXPECT_FALSE(loader->url());
    platform::runMainLoopFor(0.02);
    EXPECT_EQ(server.totalRequestCount(), 0);
}
