// Featured content and RSS feeds: the shared cache and its expiry, the RSS reader and its
// dates, the feed list of a configuration and the read list, against an in-process server.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "services/AddOnService.h"
#include "services/RFC2822.h"
#include "services/RSSParser.h"
#include "tests/support/HttpServer.h"
#include "tests/support/QtApp.h"

using services::AddOnService;
using services::RSSItemList;

namespace {

// Must equal Owner::pathForService() plus the script's name: the replies are registered and the
// requests counted under this path.
constexpr char kFeaturedPath[] = "/ombrelo/getFeaturedContent.php";

// The two items differ on purpose. The first has its description only in CDATA and a full date;
// the second has an escaped description, no link, a date in another form and its picture in an img
// element. The channel's title and link come after the items, so a reader that keeps filling the
// last item would be caught.
const char kFeed[] = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/">
<channel>
  <title>Channel</title>
  <item>
    <title>First</title>
    <description><![CDATA[<p>only CDATA</p>]]></description>
    <link>http://example.org/1</link>
    <guid>g1</guid>
    <pubDate>Tue, 10 Jun 2003 04:00:00 +0000</pubDate>
    <media:thumbnail url="http://example.org/1.png"/>
  </item>
  <item>
    <title>Second</title>
    <description>plain &amp; simple</description>
    <guid>g2</guid>
    <pubDate>10 June 2003</pubDate>
    <img src="http://example.org/2.png"/>
  </item>
  <title>Channel title after the items</title>
  <link>http://example.org/channel</link>
</channel>
</rss>)";

// Two sections with one feed each, of which only the second has the type "feed". The same map
// serves as the server's answer and as input for the feed search.
QVariantMap featured() {
    return {{"Sections",
             QVariantList{QVariantMap{{"Feeds", QVariantList{QVariantMap{{"type", "web"},
                                                                         {"link", "http://a"}}}}},
                          QVariantMap{{"Feeds", QVariantList{QVariantMap{{"type", "feed"},
                                                                         {"link", "http://b"}}}}}}}};
}

// The result of toData is dereferenced unchecked, so pass only values a property list can hold.
// toStdString() copies by length, so zero bytes in the encoded data survive.
std::string binaryPlist(const QVariant& value) {
    return platform::PropertyList::toData(value)->toStdString();
}

// Stands in for the app as the service's delegate: it supplies the server, the path and the read
// list's file, and records what comes back so that tests can compare counts and contents.
struct Owner : services::AddOnServiceDelegate {
    std::string server;
    std::optional<QUrl> readList;
    std::vector<services::AddOnContent> contents;
    // Plain ints, so the callbacks have to arrive on the thread that runs the main loop, where the
    // tests read them.
    int started = 0, completed = 0, failed = 0;
    // Called back with the content: may ask the service again.
    std::function<void()> onContent;
    std::string serverForService(model::ServiceClient&) override { return server; }
    std::string pathForService(model::ServiceClient&) override { return "/ombrelo"; }
    void service(AddOnService&, const services::AddOnContent& content) override {
        contents.push_back(content);
        // The hook is taken out before it is called. If it asks the service again and the answer
        // arrives inside that call, the nested run finds no hook and the recursion ends there.
        if (auto next = std::exchange(onContent, nullptr)) next();
    }
    void downloadStartedForService(model::ServiceClient&) override { ++started; }
    void downloadCompleteForService(model::ServiceClient&) override { ++completed; }
    void downloadFailedForService(model::ServiceClient&, const platform::Error&) override {
        ++failed;
    }
    std::optional<QUrl> storageURLForGUIDs() override { return readList; }
};

struct AddOnServiceTest : ::testing::Test {
    QTemporaryDir folder;
    testsupport::HttpServer server;
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    // The service's time is this value, not the real clock, so tests can let content expire
    // without waiting. It starts at 08:00 UTC on 1 March 2024, and the Expires headers in
    // TheExpiresHeaderRulesTheCache are chosen around that moment. It is atomic so that it may be
    // read from another thread while a test moves it.
    std::atomic<qint64> clock{QDateTime(QDate(2024, 3, 1), QTime(8, 0), QTimeZone::utc())
                                  .toSecsSinceEpoch()};
    // The closure reads the clock member through this at each call, so a change to clock takes
    // effect at once. The member order matters: clock is declared first and therefore outlives the
    // service's own reference.
    std::shared_ptr<AddOnService> service = AddOnService::create(
        [this] { return QDateTime::fromSecsSinceEpoch(clock, QTimeZone::utc()); });

    void SetUp() override {
        testsupport::ensureQtApp();
        // The cache belongs to the class, not to one service. Without this, content from an
        // earlier test could answer and the request counts would be wrong.
        AddOnService::clearSharedCache();
        owner->server = server.url("");
        owner->readList = QUrl::fromLocalFile(folder.filePath("guidstore.plist"));
        service->setServiceDelegate(owner);
    }
    // Gives callbacks that are still queued a moment to run while the owner and the server exist.
    void TearDown() override { platform::runMainLoopFor(0.01); }
    // The count is the total of successes and failures since the counters were zero, not the
    // number of new ones: a test's second download is awaited with 2. If the total is already
    // reached, as after an answer from the cache, the condition holds at once.
    bool waitForReports(int count) {
        return platform::runMainLoopUntil(
            [&] { return owner->completed + owner->failed >= count; }, 30);
    }
};

}  // namespace

TEST(RFC2822, ReadsInternetDates) {
    EXPECT_EQ(services::dateFromRFC2822("Tue, 10 Jun 2003 04:00:00 +0000"),
              QDateTime(QDate(2003, 6, 10), QTime(4, 0), QTimeZone::utc()));
    // 06:00 at +0200 is 04:00 UTC, the same instant as above, so the offset must be applied and
    // not just skipped.
    EXPECT_EQ(services::dateFromRFC2822("Tue, 10 Jun 2003 06:00:00 +0200"),
              QDateTime(QDate(2003, 6, 10), QTime(4, 0), QTimeZone::utc()));
    EXPECT_FALSE(services::dateFromRFC2822("10 June 2003").isValid());
    EXPECT_FALSE(services::dateFromRFC2822("").isValid());
}

// Each thread parses its own hour, thread 2 for instance "02:00:00", so state mixed up between
// threads shows as a wrong hour. The hour is built as "0" plus the index, which limits the test to
// ten threads. Mismatches are counted in an atomic and checked after the join.
TEST(RFC2822, OneFormatterServesManyThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const QDateTime date = services::dateFromRFC2822(
                    "Tue, 10 Jun 2003 0" + std::to_string(t) + ":00:00 +0000");
                if (date != QDateTime(QDate(2003, 6, 10), QTime(t, 0), QTimeZone::utc())) ++wrong;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(RSSParser, ReadsTheItemsAndNothingOutsideThem) {
    const RSSItemList items = services::RSSParser().parseData(kFeed);
    ASSERT_EQ(items.size(), 2u);
    const auto& first = *items[0];
    EXPECT_EQ(first.title, "First");
    EXPECT_EQ(first.desc, "") << "a description only in CDATA stays empty";
    EXPECT_EQ(first.linkUrl, "http://example.org/1");
    EXPECT_EQ(first.guidUrl, "g1");
    EXPECT_EQ(first.pubDate, QDateTime(QDate(2003, 6, 10), QTime(4, 0), QTimeZone::utc()));
    EXPECT_EQ(first.mediaUrl, "http://example.org/1.png");
    const auto& second = *items[1];
    EXPECT_EQ(second.title, "Second") << "the channel's later title is not the last item's";
    EXPECT_FALSE(second.linkUrl) << "nor is its link";
    EXPECT_EQ(second.desc, "plain & simple");
    EXPECT_FALSE(second.pubDate.isValid());
    EXPECT_EQ(second.mediaUrl, "http://example.org/2.png");
    // The text lists title, description, link and guid in that order, and a missing link is
    // written as (null).
    EXPECT_TRUE(second.description().startsWith("Second \n plain & simple \n (null) \n g2"));

    EXPECT_TRUE(services::RSSParser().parseData("<html>no feed").empty());
    // 420 bytes reach past the first closing item tag and break off inside the second item's
    // title, so exactly one item is complete.
    const auto cut = services::RSSParser().parseData(std::string(kFeed).substr(0, 420));
    EXPECT_EQ(cut.size(), 1u) << "the items completed before the fault";
}

TEST(AddOnServiceFeeds, OnlyFeedsOfTheConfigurationAreListed) {
    const QVariantList feeds = AddOnService::searchForFeedItems(featured());
    ASSERT_EQ(feeds.size(), 1);
    EXPECT_EQ(feeds[0].toMap().value("link"), "http://b");
    EXPECT_TRUE(AddOnService::searchForFeedItems({}).isEmpty());
}

TEST_F(AddOnServiceTest, FeaturedContentIsCachedUntilItExpires) {
    std::string langCode, binary;
    server.on(kFeaturedPath, [&](const testsupport::HttpServerRequest& request) {
        langCode = request.param("langCode");
        binary = request.param("binaryOutput");
        return testsupport::HttpServerReply(200, binaryPlist(featured()));
    });
    service->startDownloadFeaturedContentForLocale("ignored");
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(owner->started, 1);
    // The language sent is that of the default QLocale; the locale passed to the call does not
    // reach the request.
    EXPECT_EQ(langCode, QLocale().name().toStdString());
    EXPECT_EQ(binary, "1");
    ASSERT_EQ(owner->contents.size(), 1u);
    EXPECT_EQ(std::get<QVariant>(owner->contents[0]).toMap(), featured());

    // Without "Expires", 1800 s; the cache answers on the caller's thread, with no request.
    clock += 1799;
    auto other = AddOnService::create([this] { return QDateTime::fromSecsSinceEpoch(clock, QTimeZone::utc()); });
    other->setServiceDelegate(owner);
    other->startDownloadFeaturedContentForLocale("x");
    // Checked without running the main loop, so the answer must have come inside the call. A cache
    // answer counts as completed but not as started, which is why started stays at 1.
    EXPECT_EQ(owner->completed, 2) << "answered at once";
    EXPECT_EQ(owner->started, 1);
    EXPECT_EQ(server.requestCount(kFeaturedPath), 1);

    // 1799 + 1 = 1800: at exactly that age the entry no longer counts as fresh, and a second
    // request goes out.
    clock += 1;
    service->startDownloadFeaturedContentForLocale("x");
    ASSERT_TRUE(waitForReports(3));
    EXPECT_EQ(server.requestCount(kFeaturedPath), 2);
}

TEST_F(AddOnServiceTest, ACacheAnswerMayAskAgainFromItsCallback) {
    server.on(kFeaturedPath, testsupport::HttpServerReply(200, binaryPlist(featured())));
    service->startDownloadFeaturedContentForLocale("x");
    ASSERT_TRUE(waitForReports(1));
    // Both answers come from the cache on this thread, the second from inside the first's
    // callback: the cache is not locked while its answer is delivered.
    owner->onContent = [&] { service->startDownloadFeaturedContentForLocale("x"); };
    service->startDownloadFeaturedContentForLocale("x");
    EXPECT_EQ(owner->completed, 3);
    EXPECT_EQ(server.requestCount(kFeaturedPath), 1);
}

TEST_F(AddOnServiceTest, TheExpiresHeaderRulesTheCache) {
    struct Case {
        const char* header;
        qint64 freshFor;  // seconds after the download; 0: not cached at all
    };
    const Case cases[] = {
        {"Fri, 01 Mar 2024 09:00:00 +0000", 3600},
        {"Fri, 01 Mar 2024 07:00:00 +0000", 0},  // already past
        {"not a date", 0},
    };
    // Cache, request counts and completions are reset for each case, so every case starts with a
    // download. The clock stands at 08:00, which puts 09:00 3600 s ahead and 07:00 in the past. An
    // unreadable date means no caching, unlike a missing header, which gives 1800 s.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        AddOnService::clearSharedCache();
        server.resetCounts();
        owner->completed = 0;
        testsupport::HttpServerReply reply(200, binaryPlist(featured()));
        reply.headers = {{"Expires", c.header}};
        server.on(kFeaturedPath, reply);
        service->startDownloadFeaturedContentForLocale("x");
        ASSERT_TRUE(waitForReports(1));
        service->startDownloadFeaturedContentForLocale("x");
        ASSERT_TRUE(waitForReports(2));
        // Fresh content answers the second call from the cache, leaving one request; otherwise
        // both calls reach the server.
        EXPECT_EQ(server.requestCount(kFeaturedPath), c.freshFor > 0 ? 1 : 2);
    }
}

// The status is 200, so the failure comes from reading the body. The delegate gets the failure and
// no content, and the next call asks the server again.
TEST_F(AddOnServiceTest, AnAnswerThatIsNoPropertyListFails) {
    server.on(kFeaturedPath, testsupport::HttpServerReply(200, "<html>busy</html>"));
    service->startDownloadFeaturedContentForLocale("x");
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(owner->failed, 1);
    EXPECT_TRUE(owner->contents.empty());
    service->startDownloadFeaturedContentForLocale("x");
    ASSERT_TRUE(waitForReports(2));
    EXPECT_EQ(server.requestCount(kFeaturedPath), 2) << "nothing was cached";
}

TEST_F(AddOnServiceTest, AnRSSFeedIsReadCachedAndCountedUnread) {
    server.on("/news.xml", testsupport::HttpServerReply(200, kFeed, "application/rss+xml"));
    const QUrl url(QString::fromStdString(server.url("/news.xml")));
    service->startDownloadRSSContentForURL(url);
    ASSERT_TRUE(waitForReports(1));
    ASSERT_EQ(owner->contents.size(), 1u);
    const auto& items = std::get<RSSItemList>(owner->contents[0]);
    ASSERT_EQ(items.size(), 2u);
    // This service has no delegate and so no read list, yet it counts the items that the other one
    // downloaded, because the cache is shared.
    EXPECT_EQ(AddOnService::create()->unreadItemsForLink(url), 2) << "no read list: all unread";
    EXPECT_EQ(service->unreadItemsForLink(url), 2);
    // Marking g1 leaves only g2 unread: 2 - 1 = 1. The items' guids are what links the feed to the
    // read list.
    EXPECT_TRUE(service->markWasReadGUID("g1"));
    EXPECT_EQ(service->unreadItemsForLink(url), 1);

    service->startDownloadRSSContentForURL(url);
    EXPECT_EQ(owner->completed, 2) << "from the cache, at once";
    EXPECT_EQ(server.requestCount("/news.xml"), 1);
}

// Nothing listens on the port, so the connection itself fails and there is no HTTP status. For a
// feed this is announced by a notification, and neither delegate counter has moved when it
// arrives.
TEST_F(AddOnServiceTest, AnRSSConnectionFailurePostsNoConnection) {
    int posted = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        services::kNoConnectionNotification, service.get(),
        [&](const platform::Notification&) { ++posted; });
    service->startDownloadRSSContentForURL(
        QUrl("http://127.0.0.1:" + QString::number(testsupport::HttpServer::closedPort()) + "/x"));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return posted > 0; }, 30));
    EXPECT_EQ(owner->completed + owner->failed, 0);
}

TEST_F(AddOnServiceTest, TheReadList) {
    EXPECT_FALSE(service->checkWasReadGUID("a"));
    EXPECT_FALSE(service->clearWasReadListBeforeDate(QDateTime::currentDateTimeUtc()))
        << "no list yet";
    EXPECT_TRUE(service->markWasReadGUID("a"));
    // "a" is marked at the start time and "b" 100 s later. Marking "a" again must keep its first
    // time, or it would survive the clearing below.
    clock += 100;
    EXPECT_TRUE(service->markWasReadGUID("b"));
    EXPECT_TRUE(service->markWasReadGUID("a")) << "already read";
    EXPECT_TRUE(service->checkWasReadGUID("a"));
    EXPECT_EQ(service->wasReadGUIDs(), QStringList({"a", "b"}));
    // Another service with the same file sees the list.
    auto other = AddOnService::create();
    other->setServiceDelegate(owner);
    EXPECT_TRUE(other->checkWasReadGUID("b"));

    // The limit is the start time + 50 s, so "a" at 0 s goes and "b" at 100 s stays.
    EXPECT_TRUE(service->clearWasReadListBeforeDate(
        QDateTime::fromSecsSinceEpoch(clock - 50, QTimeZone::utc())));
    EXPECT_EQ(service->wasReadGUIDs(), QStringList({"b"}));

    // The delegate is asked for the file anew: once it names none, even "b", read a moment ago, is
    // unknown, so no copy of the list answers from memory.
    owner->readList.reset();
    EXPECT_FALSE(service->markWasReadGUID("c")) << "no file, no list";
    EXPECT_FALSE(service->checkWasReadGUID("b"));
    EXPECT_TRUE(service->wasReadGUIDs().isEmpty());
}
