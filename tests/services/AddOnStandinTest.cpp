// The location-id lookup, the alert service and the featured content against the stand-in
// service (tools/standin) and its sample set: what they fetch, that lookups and the place
// search agree, and how provoked faults leave them.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/Paths.h"
#include "services/AddOnService.h"
#include "services/CitySearchParser.h"
#include "services/HVAlertService.h"
#include "services/HVLocationIDService.h"
#include "tests/support/QtApp.h"
#include "tests/support/StandinProcess.h"

namespace {

// The endpoint delegate of all three, as the app routes them to the stand-in.
struct StandinOwner : services::HVAlertServiceDelegate, services::AddOnServiceDelegate {
    // Each test sets path before its first request, because the services live under different
    // roots: /locations/, /service and /ombrelo.
    std::string base, path;
    int completed = 0, failed = 0;
    std::vector<services::AddOnContent> contents;
    std::string serverForService(model::ServiceClient&) override { return base; }
    std::string pathForService(model::ServiceClient&) override { return path; }
    void downloadCompleteForService(model::ServiceClient&) override { ++completed; }
    void downloadFailedForService(model::ServiceClient&, const platform::Error&) override {
        ++failed;
    }
    // The tests wait for completed and then look at contents straight away, so the content has to
    // be delivered no later than the completion.
    void service(services::AddOnService&, const services::AddOnContent& content) override {
        contents.push_back(content);
    }
};

struct AddOnStandinTest : ::testing::Test {
    // One process serves the whole suite and outlives the single tests, so a fault set in one test
    // would still hold in the next if SetUp did not clear it.
    static inline std::unique_ptr<testsupport::StandinProcess> standin;
    QTemporaryDir folder;
    std::shared_ptr<StandinOwner> owner = std::make_shared<StandinOwner>();

    static void SetUpTestSuite() { standin = std::make_unique<testsupport::StandinProcess>(); }
    static void TearDownTestSuite() { standin.reset(); }

    // The caches and documents directories are process-wide settings. Pointing them into a fresh
    // folder for each test keeps tiles and archives of one test from answering in another.
    void SetUp() override {
        testsupport::ensureQtApp();
        platform::paths::setCachesDirectory(folder.filePath("Caches").toStdString());
        platform::paths::setDocumentsDirectory(folder.filePath("Documents").toStdString());
        std::filesystem::create_directories(folder.filePath("Documents").toStdString());
        owner->base = standin->base();
        ASSERT_EQ(standin->clearFaults(), 200);
        services::AddOnService::clearSharedCache();
    }
    void TearDown() override {
        // Runs pending callbacks first, while the directories still point into the test's folder,
        // which is deleted along with the fixture.
        platform::runMainLoopFor(0.05);
        platform::paths::setCachesDirectory("");
        platform::paths::setDocumentsDirectory("");
    }
    // A failing ASSERT leaves only this helper, not the calling test, which goes on with the
    // failure recorded.
    static void fault(const std::string& prefix, const std::string& kind) {
        ASSERT_EQ(standin->setFault(prefix, kind), 200) << prefix;
    }
    // The uid of the place the search feed finds first near the position.
    static int64_t nearestPlace(float latitude, float longitude) {
        // The feed takes the longitude first: latitude 52.5 and longitude 13.4 become
        // next=13.400000,52.500000.
        const auto answer = platform::httpGet(standin->url(
            "/ombrelo/SearchFeed.php?next=" + std::to_string(longitude) + "," +
            std::to_string(latitude) + "&limit=1"));
        const auto result = services::CitySearchParser().parseData(answer.response.body);
        // Gives 0 both for an empty answer and for a place without a uid. The lookup also uses 0
        // for "none", so a caller should check its id against 0 before comparing, or two misses
        // would look like agreement.
        return result.searchResult.empty() ? 0 : result.searchResult[0].uid().value_or(0);
    }
};

}  // namespace

TEST_F(AddOnStandinTest, LookupsAndThePlaceSearchAgree) {
    owner->path = "/locations/";
    auto lookup = services::HVLocationIDService::create();
    // The service gets a weak pointer; the fixture's shared pointer is what keeps the owner alive.
    lookup->setDelegate(std::weak_ptr<model::HVServiceDelegate>(owner));
    // Cell centres in four tiles: Berlin, Sydney, New York, Rio de Janeiro.
    const std::pair<float, float> places[] = {{52.5f, 13.4f}, {-33.9f, 151.2f},
                                              {40.7f, -74.0f}, {-22.9f, -43.2f}};
    for (const auto& [lat, lon] : places) {
        SCOPED_TRACE(testing::Message() << lat << "," << lon);
        // Reset for each place, so that the wait below ends with this tile's download and not with
        // an earlier one.
        owner->completed = 0;
        EXPECT_EQ(lookup->findLocationIdForLat(lat, lon), 0) << "the tile is fetched first";
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return owner->completed > 0; }, 30));
        // The same call as before the wait: the first one returned 0 and set off the download,
        // this one finds the place in the tile that has arrived.
        const int64_t id = lookup->findLocationIdForLat(lat, lon);
        EXPECT_NE(id, 0);
        EXPECT_EQ(id, nearestPlace(lat, lon));
    }
    EXPECT_EQ(lookup->findLocationIdForLat(-50.0f, -140.0f), 0) << "open sea: no place near";
}

TEST_F(AddOnStandinTest, ACutTileIsNotKept) {
    owner->path = "/locations/";
    auto lookup = services::HVLocationIDService::create();
    lookup->setDelegate(std::weak_ptr<model::HVServiceDelegate>(owner));
    // A shortened file, an unreadable one and a server error must all end alike: downloadTile
    // returns false and leaves no file that a later lookup could take for the tile. The last
    // download, with the faults cleared, shows that the failures do not block the tile.
    for (const char* kind : {"cut", "malformed", "500"}) {
        SCOPED_TRACE(kind);
        fault("/locations/4.plist.gz", kind);
        EXPECT_FALSE(lookup->downloadTile(4));
        EXPECT_FALSE(std::filesystem::exists(services::HVLocationIDService::tilePath(4)));
        ASSERT_EQ(standin->clearFaults(), 200);
    }
    EXPECT_TRUE(lookup->downloadTile(4));
}

TEST_F(AddOnStandinTest, AlertsOfARealPlaceWithTheirTexts) {
    // The first place of the set's alert list.
    QFile list(QString::fromStdString(testsupport::StandinProcess::sampleDirectory()) +
               "/alerts/alerts.txt");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QByteArray line;
    // Skips the leading comment lines. At the end of the file readLine gives an empty array, which
    // does not start with '#', so the loop ends and the check for five fields fails instead.
    do line = list.readLine(); while (line.startsWith('#'));
    const QList<QByteArray> fields = line.trimmed().split('\t');
    ASSERT_EQ(fields.size(), 5);
    auto place = std::make_shared<model::LocationResult>();
    place->setUid(fields[0].toInt());

    owner->path = "/service";
    auto service = services::HVAlertService::create();
    service->setServiceDelegate(owner);
    const auto alerts = service->getAlertsForLocation(place, nullptr);
    // Two separate checks: the result can be absent, as after the server error at the end, or
    // present but empty, and the first element needs both ruled out.
    ASSERT_TRUE(alerts);
    ASSERT_FALSE(alerts->empty());
    const auto& alert = *(*alerts)[0];
    EXPECT_EQ(alert.type(), fields[1].toInt());
    EXPECT_EQ(alert.severity(), fields[2].toInt());
    // Fields 3 and 4 are hours, so only the length of the alert is compared: 6 and 30, for
    // example, give 24 * 3600 = 86400 s.
    EXPECT_EQ(alert.startDTG().secsTo(alert.endDTG()),
              3600 * (fields[4].toInt() - fields[3].toInt()));
    // The texts arrive after the alerts, so the title is polled while the main loop runs. The
    // entry is looked up in the list each time, which also works if it is replaced.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return (*alerts)[0]->title().has_value(); }, 30));
    EXPECT_FALSE((*alerts)[0]->alertText()->isEmpty());
    // The archive is looked for only when the proxy reports no download in progress; before that
    // it could be absent or incomplete.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return !service->infoProxy()->downloadInProgress(); }, 30));
    EXPECT_TRUE(std::filesystem::exists(services::HVAlertInfoProxy::archivePath("en", "en_US")));

    // A broken feed gives what it holds before the break; nothing crashes.
    service->clearCache();
    fault("/service/AlertFeed.php", "malformed");
    EXPECT_TRUE(service->getAlertsForLocation(place, nullptr));
    // The cache is emptied again before the call, so the alerts just read cannot stand in for the
    // failed request. A server error gives no result at all, where the malformed feed still gave
    // one.
    fault("/service/AlertFeed.php", "500");
    service->clearCache();
    EXPECT_FALSE(service->getAlertsForLocation(place, nullptr));
}

TEST_F(AddOnStandinTest, FeaturedContentNamesANewsFeedThatReads) {
    owner->path = "/ombrelo";
    auto addOns = services::AddOnService::create();
    addOns->setServiceDelegate(owner);
    addOns->startDownloadFeaturedContentForLocale("en");
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return owner->completed > 0; }, 30));
    ASSERT_EQ(owner->contents.size(), 1u);
    const QVariantList feeds = services::AddOnService::searchForFeedItems(
        std::get<QVariant>(owner->contents[0]).toMap());
    ASSERT_EQ(feeds.size(), 1);
    const QUrl link(feeds[0].toMap().value("link").toString());
    addOns->startDownloadFeaturedContentForLocale("en");
    // Checked without running the main loop, so the second answer came from the cache within the
    // call. It is recorded like the first and takes contents[1].
    EXPECT_EQ(owner->completed, 2) << "the hour of its Expires has not passed";

    addOns->startDownloadRSSContentForURL(link);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return owner->completed > 2; }, 30));
    ASSERT_EQ(owner->contents.size(), 3u);
    // Index 2 is the feed: the featured content was delivered twice before it, once downloaded and
    // once from the cache.
    const auto& items = std::get<services::RSSItemList>(owner->contents[2]);
    ASSERT_EQ(items.size(), 12u);
    for (const auto& item : items) {
        EXPECT_TRUE(item->pubDate.isValid()) << item->description().toStdString();
        // The read list is keyed by guid, so an item without one could not be marked as read.
        EXPECT_TRUE(item->guidUrl.has_value());
    }
    addOns->startDownloadRSSContentForURL(link);
    // The fourth completion, again inside the call: two for the featured content and two for the
    // feed.
    EXPECT_EQ(owner->completed, 4) << "from the cache until it expires";
}
