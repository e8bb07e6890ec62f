// The alert service: its 600 s cache, downloads once per location at a time, the filter, the
// texts from the definitions and the time questions, against an in-process server.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>
#include <atomic>

#include "model/ImageCache.h"
#include "platform/Dispatch.h"
#include "platform/NamedException.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "services/HVAlertService.h"
#include "tests/support/HttpServer.h"
#include "tests/support/QtApp.h"

using services::HVAlertDescriptor;
using services::HVAlertList;
using services::HVAlertService;

namespace {

// The delegate below answers "/service" as the path, so the feeds are requested under that prefix.
// If pathForService changes, both constants must change with it, or the replies set up for them no
// longer match the requests.
constexpr char kAlertPath[] = "/service/AlertFeed.php";
constexpr char kInfoPath[] = "/service/AlertInfoFeed.php";

// Two alerts that overlap from 12:00 to 18:00 on 1 March. The tests count them, expect type 12
// before type 20 and read the second end as midnight of 2 March, so order and times here are part
// of their expectations.
const char kAlertFeed[] = R"(<alerts lid="4900001">
  <alert type="12" severity="2" start="2024-03-01T06:00:00Z" end="2024-03-01T18:00:00Z"/>
  <alert type="20" severity="1" start="2024-03-01T12:00:00Z" end="2024-03-02T00:00:00Z"/>
</alerts>)";

// An unset config means no filter, so both alerts of the feed come through. The service asks for
// the server again when it has to download, which is why a test can redirect it after SetUp by
// assigning the field.
struct AlertOwner : services::HVAlertServiceDelegate {
    std::string server;
    std::optional<QUrl> config;
    std::string serverForService(model::ServiceClient&) override { return server; }
    std::string pathForService(model::ServiceClient&) override { return "/service"; }
    std::optional<QUrl> configURLForService(model::ServiceClient&) override { return config; }
};

// The thread check backs the plain vector: updates arrive on the main thread, where the tests read
// them, so no lock is needed.
struct Observer : services::HVAlertServiceObserver {
    std::vector<services::HVAlertsUpdate> updates;
    void alertsUpdated(const services::HVAlertsUpdate& update) override {
        EXPECT_TRUE(platform::isMainThread());
        updates.push_back(update);
    }
};

// A time in March 2024. It is built in UTC because the feed's times end in "Z"; local time would
// shift the expected values by the machine's offset.
QDateTime alertTime(int d, int h, int mi = 0) {
    return QDateTime(QDate(2024, 3, d), QTime(h, mi), QTimeZone::utc());
}

// Title and text stay unset, since the filter and the time questions are asked here by type,
// severity, start and end alone.
services::HVAlertDescriptorPtr alert(int type, int severity, QDateTime start, QDateTime end) {
    auto a = std::make_shared<HVAlertDescriptor>();
    a->setType(type);
    a->setSeverity(severity);
    a->setStartDTG(std::move(start));
    a->setEndDTG(std::move(end));
    return a;
}

std::shared_ptr<model::LocationResult> place(int32_t uid) {
    auto location = std::make_shared<model::LocationResult>();
    location->setUid(uid);
    return location;
}

// Members are destroyed in reverse order, so the fixture lets go of the service before the clock,
// observer, owner and server that it works with. Keep the service last: its time function captures
// this and reads clock.
struct HVAlertServiceTest : ::testing::Test {
    QTemporaryDir documents;
    testsupport::HttpServer server;
    std::shared_ptr<AlertOwner> owner = std::make_shared<AlertOwner>();
    std::shared_ptr<Observer> observer = std::make_shared<Observer>();
    // The service's idea of now, in whole seconds, starting at 08:00 UTC on 1 March. Tests age the
    // cache by adding to it instead of waiting, and being atomic it may be read on another thread
    // meanwhile.
    std::atomic<qint64> clock{
        QDateTime(QDate(2024, 3, 1), QTime(8, 0), QTimeZone::utc()).toSecsSinceEpoch()};
    std::shared_ptr<HVAlertService> service = HVAlertService::create(
        [this] { return QDateTime::fromSecsSinceEpoch(clock, QTimeZone::utc()); });

    void SetUp() override {
        testsupport::ensureQtApp();
        platform::paths::setDocumentsDirectory(documents.path().toStdString());
        // The base address without a path; the path comes from the delegate's other answer.
        owner->server = server.url("");
        service->setServiceDelegate(owner);
        server.on(kAlertPath, testsupport::HttpServerReply(200, kAlertFeed, "text/xml"));
        // Defines a text for type 12 at level 2 and nothing else, so the feed's second alert, type
        // 20, has no definition to draw on.
        server.on(kInfoPath, testsupport::HttpServerReply(200, R"(<a>
            <WarnDescriptor predictand_id="12" level="2" title="Gale">Gusts.</WarnDescriptor></a>)"));
    }
    // The definitions are loaded in the background and can outlast a test's last check. Waiting up
    // to 10 s for that download keeps it from running on while the server and the temporary
    // directory are taken down.
    void TearDown() override {
        platform::runMainLoopUntil(
            [&] {
                return service->infoProxy() == nullptr ||
                       !service->infoProxy()->downloadInProgress();
            },
            10);
        // Gives blocks already queued on the main loop a turn while the documents directory is
        // still set.
        platform::runMainLoopFor(0.01);
        platform::paths::setDocumentsDirectory("");
    }
    // Runs the main loop instead of sleeping, because updates are delivered on the main thread and
    // a blocked thread would not receive them. Gives up after 30 s.
    bool waitForUpdates(size_t count) {
        return platform::runMainLoopUntil([&] { return observer->updates.size() >= count; }, 30);
    }
};

}  // namespace

// The overload with an observer does not wait: it returns what the cache holds, or an empty list
// while a download runs, and the observer gets the result later. The clock is moved by hand to 599
// s and then 600 s after the fetch.
TEST_F(HVAlertServiceTest, AFetchWithin600SecondsAnswersFromTheCache) {
    const auto berlin = place(4900001);
    EXPECT_TRUE(service->getAlertsForLocation(berlin, nullptr, observer).empty());
    EXPECT_TRUE(service->getAlertsForLocation(berlin, nullptr, observer).empty())
        << "a download of the location runs already";
    // Two calls led to one request, and the checks further down still count a single update for
    // them.
    ASSERT_TRUE(waitForUpdates(1));
    EXPECT_EQ(server.requestCount(kAlertPath), 1);
    ASSERT_EQ(observer->updates[0].alertList.size(), 2u);
    EXPECT_EQ(observer->updates[0].location, berlin);

    // At an age of 599 s the entry still counts, so the full list is returned at once.
    clock += 599;
    const HVAlertList cached = service->getAlertsForLocation(berlin, nullptr, observer);
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_EQ(cached[0]->type(), 12);
    EXPECT_EQ(cached[1]->endDTG(), alertTime(2, 0));
    // Time for an unwanted request or update to show up before the counts are read; without it the
    // checks could pass too early.
    platform::runMainLoopFor(0.1);
    EXPECT_EQ(server.requestCount(kAlertPath), 1);
    EXPECT_EQ(observer->updates.size(), 1u);

    // 599 + 1 = 600 s, the first age at which the entry no longer counts. The call returns an
    // empty list, not the old alerts, and starts the second download.
    clock += 1;
    EXPECT_TRUE(service->getAlertsForLocation(berlin, nullptr, observer).empty()) << "expired";
    ASSERT_TRUE(waitForUpdates(2));
    EXPECT_EQ(server.requestCount(kAlertPath), 2);
}

TEST_F(HVAlertServiceTest, TheRequestNamesTheLocationAndTheTextsComeFromTheDefinitions) {
    std::string lid;
    // Replaces the fixture's reply to capture the query. Reading lid afterwards without waiting
    // works because the overload used here returns once the answer has been handled.
    server.on(kAlertPath, [&](const testsupport::HttpServerRequest& request) {
        lid = request.param("lid");
        return testsupport::HttpServerReply(200, kAlertFeed);
    });
    auto alerts = service->getAlertsForLocation(place(4900001), nullptr);
    ASSERT_TRUE(alerts);
    EXPECT_EQ(lid, "4900001");
    ASSERT_EQ(alerts->size(), 2u);
    // The fetch has set up the proxy for the definitions, but their download need not be finished
    // when the alerts are returned.
    ASSERT_TRUE(service->infoProxy());
    // The texts are filled into the very descriptors the caller already holds, so the test watches
    // the list it was given instead of fetching again.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return (*alerts)[0]->title().has_value(); }, 30));
    // Type 12 with severity 2 is matched to predictand_id 12 with level 2; the title attribute
    // gives the title and the element's content the alert text.
    EXPECT_EQ((*alerts)[0]->title(), "Gale");
    EXPECT_EQ((*alerts)[0]->alertText(), "Gusts.");
    EXPECT_EQ(service->infoProxy()->language(), "en");
    EXPECT_EQ(service->infoProxy()->localeIdentifier(), "en_US");
}

// Two outcomes must stay apart for callers: an empty list means there was nothing to ask for,
// while a missing list means the fetch failed.
TEST_F(HVAlertServiceTest, ASynchronousFetchCachesAndFailsCleanly) {
    const auto berlin = place(4900001);
    ASSERT_TRUE(service->getAlertsForLocation(berlin, nullptr));
    ASSERT_TRUE(service->getAlertsForLocation(berlin, nullptr));
    EXPECT_EQ(server.requestCount(kAlertPath), 1);

    EXPECT_EQ(service->getAlertsForLocation(nullptr, nullptr)->size(), 0u) << "no location";
    EXPECT_EQ(
        service->getAlertsForLocation(std::make_shared<model::LocationResult>(), nullptr)->size(),
        0u)
        << "no uid";

    // The same location is asked for twice to show that a failure leaves no cache entry behind and
    // the next call tries again.
    server.on(kAlertPath, testsupport::HttpServerReply(500, "<html>busy</html>"));
    EXPECT_FALSE(service->getAlertsForLocation(place(4900002), nullptr)) << "no feed";
    EXPECT_FALSE(service->getAlertsForLocation(place(4900002), nullptr)) << "not cached";
    // One request for the first location plus two failed ones make 3, so the calls without a
    // location or uid sent nothing.
    EXPECT_EQ(server.requestCount(kAlertPath), 3);

    // Nothing listens on this port, so the connection itself fails. The uid is a new one, which
    // keeps the cache from answering in place of the network.
    owner->server = "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort());
    platform::Error error;
    EXPECT_FALSE(service->getAlertsForLocation(place(4900003), &error));
    EXPECT_EQ(error.domain, "NSURLErrorDomain");
}

TEST_F(HVAlertServiceTest, EnteringTheBackgroundOrAMemoryWarningEmptiesTheCache) {
    const auto berlin = place(4900001);
    for (const char* name : {model::kApplicationDidEnterBackgroundNotification,
                             services::kApplicationDidReceiveMemoryWarningNotification}) {
        SCOPED_TRACE(name);
        // The counts below are per round, so the second notification is checked from zero as well.
        server.resetCounts();
        ASSERT_TRUE(service->getAlertsForLocation(berlin, nullptr));
        ASSERT_TRUE(service->getAlertsForLocation(berlin, nullptr));
        EXPECT_EQ(server.requestCount(kAlertPath), 1);
        // The next fetch follows without a run of the main loop, so the cache has to be empty by
        // the time this call returns.
        platform::NotificationCenter::defaultCenter().postNotificationName(name);
        ASSERT_TRUE(service->getAlertsForLocation(berlin, nullptr));
        EXPECT_EQ(server.requestCount(kAlertPath), 2);
        // The last fetch filled the cache again. Left there, it would answer the next round's
        // first fetch and that round would count 0 requests, not 1.
        service->clearCache();
    }
}

TEST_F(HVAlertServiceTest, TheDelegatesConfigurationFiltersTheAnswer) {
    const std::string path = documents.filePath("config.plist").toStdString();
    // The feed holds an alert for both entries, so the one with active 0 shows that being listed
    // is not enough.
    const QVariantList config{QVariantMap{{"type", 12}, {"severity", 2}, {"active", 1}},
                              QVariantMap{{"type", 20}, {"severity", 1}, {"active", 0}}};
    ASSERT_TRUE(platform::PropertyList::writeFile(path, config));
    owner->config = QUrl::fromLocalFile(QString::fromStdString(path));
    const auto alerts = service->getAlertsForLocation(place(4900001), nullptr);
    ASSERT_TRUE(alerts);
    ASSERT_EQ(alerts->size(), 1u);
    EXPECT_EQ((*alerts)[0]->type(), 12);
}

TEST(HVAlertServiceFilter, ActiveEntriesOfTheSameTypeAndSeverityKeepAnAlert) {
    // The second alert differs from the first in severity alone, so an entry for type 12 and
    // severity 2 must not let it through.
    const HVAlertList alerts{alert(12, 2, alertTime(1, 6), alertTime(1, 18)),
                             alert(12, 3, alertTime(1, 6), alertTime(1, 18)),
                             alert(20, 1, alertTime(1, 6), alertTime(1, 18))};
    struct Case {
        const char* what;
        std::optional<QVariantList> config;
        std::vector<int> kept;  // indices
    };
    // A missing configuration keeps everything and an empty one keeps nothing, so the two must not
    // be merged. Two equal entries must not duplicate the alert, and the string "12" does not
    // match the number 12.
    const Case cases[] = {
        {"no configuration", std::nullopt, {0, 1, 2}},
        {"empty", QVariantList{}, {}},
        {"active", QVariantList{QVariantMap{{"type", 12}, {"severity", 2}, {"active", 1}}}, {0}},
        {"inactive", QVariantList{QVariantMap{{"type", 12}, {"severity", 2}, {"active", 0}}}, {}},
        {"twice, kept once",
         QVariantList{QVariantMap{{"type", 20}, {"severity", 1}, {"active", 1}},
                      QVariantMap{{"type", 20}, {"severity", 1}, {"active", 1}}},
         {2}},
        {"text is no number",
         QVariantList{QVariantMap{{"type", "12"}, {"severity", 2}, {"active", 1}}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HVAlertList kept = HVAlertService::filterAlertList(alerts, c.config);
        ASSERT_EQ(kept.size(), c.kept.size());
        // Compares pointers: the filter hands on the same descriptors in their old order, not
        // copies.
        for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], alerts[size_t(c.kept[i])]);
    }
}

TEST(HVAlertServiceTime, Boundaries) {
    // One alert from 06:00 to 18:00 serves the whole test. A point in time counts at both ends,
    // while a range that merely touches an end does not overlap: 18:00 to 20:00 finds nothing,
    // 17:00 to 20:00 finds the alert.
    const auto a = alert(12, 2, alertTime(1, 6), alertTime(1, 18));
    const HVAlertList alerts{a};
    EXPECT_EQ(HVAlertService::alertsForTime(alertTime(1, 6), alerts).size(), 1u) << "at its start";
    EXPECT_EQ(HVAlertService::alertsForTime(alertTime(1, 18), alerts).size(), 1u) << "at its end";
    EXPECT_EQ(HVAlertService::alertsForTime(alertTime(1, 18, 1), alerts).size(), 0u);
    EXPECT_EQ(HVAlertService::alertsForRange({alertTime(1, 18), alertTime(1, 20)}, alerts).size(),
              0u)
        << "ends at the range's start";
    EXPECT_EQ(HVAlertService::alertsForRange({alertTime(1, 17), alertTime(1, 20)}, alerts).size(),
              1u);
    EXPECT_EQ(HVAlertService::alertsForRange({alertTime(1, 2), alertTime(1, 6)}, alerts).size(), 0u)
        << "starts at the range's end";
    EXPECT_TRUE(HVAlertService::checkForAlertInTime(alertTime(1, 18), alerts));
    EXPECT_FALSE(HVAlertService::checkForAlertInTime(alertTime(1, 5), alerts));
    EXPECT_FALSE(HVAlertService::checkForAlertInTime(alertTime(1, 12), {})) << "an empty list";

    struct Case {
        const char* what;
        QDateTime m, o;
        bool found;
    };
    // The outer limits are exclusive here too: 02:00 to 06:00 stops where the alert starts and is
    // not found, while 06:00 to 07:00 is. Without an end the answer is false, even though 08:00
    // lies within the alert.
    const Case cases[] = {
        {"begins inside", alertTime(1, 2), alertTime(1, 7), true},
        {"ends inside", alertTime(1, 17), alertTime(1, 20), true},
        {"inside", alertTime(1, 8), alertTime(1, 10), true},
        {"inside to its end", alertTime(1, 8), alertTime(1, 18), true},
        {"from its start", alertTime(1, 6), alertTime(1, 7), true},
        {"around", alertTime(1, 0), alertTime(1, 23), true},
        {"before, up to its start", alertTime(1, 2), alertTime(1, 6), false},
        {"after", alertTime(1, 19), alertTime(1, 20), false},
        {"no end", alertTime(1, 8), QDateTime(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HVAlertService::checkForAlertInTimeRange({c.m, c.o}, alerts), c.found) << c.what;

    // True when the second alert's span lies within the first's, equal limits included. Type and
    // severity play no part: the second is of type 1. A start at 05:00, an hour too early, is
    // enough for false.
    EXPECT_TRUE(HVAlertService::range(*a, *alert(1, 1, alertTime(1, 6), alertTime(1, 18))));
    EXPECT_TRUE(HVAlertService::range(*a, *alert(1, 1, alertTime(1, 8), alertTime(1, 10))));
    EXPECT_FALSE(HVAlertService::range(*a, *alert(1, 1, alertTime(1, 5), alertTime(1, 10))));
}

TEST(HVAlertServiceTime, WrongArgumentsRaiseInvalidObject) {
    const HVAlertList withNull{alert(12, 2, alertTime(1, 6), alertTime(1, 18)), nullptr};
    // Returning normally is a failure too; without the ADD_FAILURE a call that raises nothing
    // would pass unnoticed.
    const auto expectInvalid = [](const std::function<void()>& call, const std::string& reason) {
        try {
            call();
            ADD_FAILURE() << "nothing raised; expected " << reason;
        } catch (const platform::NamedException& e) {
            EXPECT_EQ(e.name(), "Invalid Object");
            EXPECT_EQ(e.reason(), reason);
        }
    };
    // 20:00 is past the first alert's end, so the search has to go on to the null entry and raises
    // there.
    expectInvalid([&] { HVAlertService::checkForAlertInTime(alertTime(1, 20), withNull); },
                  "alerts must contain of AlertDescriptor Objects");
    expectInvalid(
        [&] {
            HVAlertService::checkForAlertInTimeRange({alertTime(1, 20), alertTime(1, 21)},
                                                     withNull);
        },
        "alerts must contain of AlertDescriptor Objects");
    // The start is checked even though the list is empty. A missing end, by contrast, raises
    // nothing and was answered with false above.
    expectInvalid(
        [&] {
            HVAlertService::checkForAlertInTimeRange({QDateTime(), alertTime(1, 21)}, {});
        },
        "Timerange must consist of 1 or 2 NSDate Objects");
    // The first alert answers before the null one is reached.
    EXPECT_TRUE(HVAlertService::checkForAlertInTime(alertTime(1, 12), withNull));
}
