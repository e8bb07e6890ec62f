#include <gtest/gtest.h>

#include <QLocale>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/NotificationCenter.h"
#include "services/HVSearchXMLLoad.h"
#include "tests/support/HttpServer.h"
#include "tests/support/QtApp.h"
#include "tests/support/StandinProcess.h"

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
    // Static so that one process, started before the first test and ended after the last, serves
    // the whole suite.
    static inline std::unique_ptr<testsupport::StandinProcess> standin;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();

    static void SetUpTestSuite() { standin = std::make_unique<testsupport::StandinProcess>(); }
    static void TearDownTestSuite() { standin.reset(); }

    void SetUp() override {
        testsupport::ensureQtApp();
        listener->server = standin->base();
    }
    // The short run lets work still queued on the main loop finish while the listener exists; the
    // fixture's members go only after this.
    void TearDown() override { platform::runMainLoopFor(0.01); }

    // Returns at once if something is already recorded, so a second wait in one test needs the
    // earlier record cleared first.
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
    // Offset 25 with pages of 25 goes out as offsetCity=25 and should come back as next 25 + 25 =
    // 50 and previous 25 - 25 = 0.
    auto loader = HVSearchXMLLoad::searchWithSearchString("San", listener, 25);
    ASSERT_TRUE(loader->url());
    EXPECT_EQ(*loader->url(),
              standin->base() + "/ombrelo/SearchFeed.php?search=San&limit=25&lang=" +
                  platform::percentEscape(QLocale().name().toStdString()) + "&offsetCity=25");
    ASSERT_TRUE(waitForReport());
    ASSERT_EQ(listener->received.size(), 1u);
    const auto& result = listener->received[0];
    EXPECT_EQ(result.searchResult.size(), 25u);
    EXPECT_EQ(result.searchInfo.searchTerm, "San");
    EXPECT_EQ(result.searchInfo.nextOffset, 50);
    EXPECT_EQ(result.searchInfo.previousOffset, 0);
    // The notification is waited for separately, as the delegate's report alone does not show that
    // it has been posted.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !updated.name.empty(); }, 5));
    EXPECT_EQ(updated.object, loader.get());
    EXPECT_EQ(updated.userInfo.value("searchResults").toMap().value("SearchResult").toList().size(),
              25);
}

TEST_F(HVSearchXMLLoadTest, APositionSearchSendsNoOffset) {
    // The offset 50 must not appear in the address; the position goes out longitude first, with
    // six decimals.
    auto loader = HVSearchXMLLoad::searchWithLon(7.1, 50.73, listener, 50);
    EXPECT_EQ(*loader->url(),
              standin->base() + "/ombrelo/SearchFeed.php?next=7.100000,50.730000" +
                  "&lang=" + platform::percentEscape(QLocale().name().toStdString()) + "&limit=25");
    ASSERT_TRUE(waitForReport());
    ASSERT_EQ(listener->received.size(), 1u);
    ASSERT_EQ(listener->received[0].searchResult.size(), 25u);
    EXPECT_EQ(listener->received[0].searchResult[0].name(), "Bonn");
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
    // With the failure count back at 0 the next wait cannot end on the old report; the
    // no-connection count stays at 1 to show that nothing is added.
    listener->server = standin->base();
    ASSERT_EQ(standin->setFault("/ombrelo/SearchFeed.php?search=Bonn", "malformed", 1), 200);
    HVSearchXMLLoad::searchWithSearchString("Bonn", listener, 0);
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(listener->failed, 1);
    EXPECT_TRUE(listener->received.empty());
    EXPECT_EQ(noConnection, 1);
}

TEST_F(HVSearchXMLLoadTest, WithoutADelegateNothingStarts) {
    // Server and path come from the delegate, so without one there is no address to ask.
    auto loader = HVSearchXMLLoad::searchWithSearchString("Bonn", {}, 0);
    EXPECT_FALSE(loader->url());
    platform::runMainLoopFor(0.02);
    EXPECT_TRUE(listener->received.empty());
    EXPECT_EQ(listener->failed, 0);
}
