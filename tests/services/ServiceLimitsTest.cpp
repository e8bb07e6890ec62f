// The size cap and the deadline of every request of the services, against the stand-in service
// (tools/standin): a huge answer (the feed followed by 512 MiB of blanks, still well-formed to a
// client that reads it all) and a dripping one (a byte at a time) fail each client on its
// failure path, and nothing of them is stored. The deadlines are shortened here: the app's
// are a minute or two, which a dripping answer would make every case wait.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "services/AddOnService.h"
#include "services/GeoService.h"
#include "services/HVAlertInfoProxy.h"
#include "services/HVAlertService.h"
#include "services/HVLocationIDService.h"
#include "services/HVNotificationService.h"
#include "services/HVSearchXMLLoad.h"
#include "services/ServiceRequest.h"
#include "services/WeatherFeedDownload.h"
#include "services/WeatherServiceParser.h"
#include "services/WeatherStore.h"
#include "tests/services/WeatherTestSupport.h"
#include "tests/support/StandinProcess.h"

using services::ServiceFeed;
using services::WeatherService;

namespace {

// Both the check of the default limits and the shortening of the deadlines go through this list. A
// kind missing here would go unchecked and would keep its long deadline, which makes a dripping
// case slow.
constexpr ServiceFeed kFeeds[] = {
    ServiceFeed::WeatherFeed,  ServiceFeed::SearchFeed,       ServiceFeed::NotificationReply,
    ServiceFeed::AlertFeed,    ServiceFeed::AlertDefinitions, ServiceFeed::AlertFilter,
    ServiceFeed::LocationTile, ServiceFeed::FeaturedContent,  ServiceFeed::RSSFeed,
};

// What a client made of its request: whether it failed, and the error it gave, if it gives one.
struct Outcome {
    bool failed = false;
    // Left empty by clients that only say yes or no; the error code is then not compared.
    std::optional<platform::Error> error;
};

// The endpoint delegate and listener of every client, recording what they report.
struct LimitsOwner : services::GeoServiceDelegate,
                     services::HVAlertServiceDelegate,
                     services::AddOnServiceDelegate,
                     services::HVSearchDelegate,
                     services::HVNotificationServiceDelegate {
    // The path differs by client: some want a folder, one a folder with its trailing slash, and
    // the older search loader the whole path of the file. Each case sets it before it starts its
    // client.
    std::string server, path;
    std::vector<platform::Error> failures;
    // The older search loader reports a failure without an error, so its failures can only be
    // counted.
    int successes = 0, searchFailures = 0;

    std::string serverForService(model::ServiceClient&) override { return server; }
    std::string pathForService(model::ServiceClient&) override { return path; }
    void downloadFailedForService(model::ServiceClient&, const platform::Error& e) override {
        failures.push_back(e);
    }
    void downloadCompleteForService(model::ServiceClient&) override { ++successes; }
    void searchReceivedForService(services::GeoService&,
                                  const services::GeoSearchResult&) override {
        ++successes;
    }
    // Not counted: the add-on service's success is taken from downloadCompleteForService, and
    // counting here as well could give one download twice.
    void service(services::AddOnService&, const services::AddOnContent&) override {}
    void searchReceived(const services::CitySearchResult&) override { ++successes; }
    void searchFailed() override { ++searchFailures; }
    std::string serverForDownload(services::HVSearchXMLLoad&) override { return server; }
    std::string pathForDownload(services::HVSearchXMLLoad&) override { return path; }
    void notificationServiceWasSuccessfulWithResult(
        services::HVNotificationService&, const services::NotificationServiceReply&) override {
        ++successes;
    }
    void notificationServiceFailedWithMessage(services::HVNotificationService&,
                                              const QString&) override {
        // The report has only a message, so an error of a domain of its own stands for it, which
        // keeps it out of the comparison of URL error codes.
        failures.push_back({"notification", 0, ""});
    }
};

struct ServiceLimitsTest : ::testing::Test {
    static inline std::unique_ptr<testsupport::StandinProcess> standin;
    QTemporaryDir folder;
    std::shared_ptr<LimitsOwner> owner = std::make_shared<LimitsOwner>();
    std::shared_ptr<weathertest::RecordingDelegate> weatherOwner =
        std::make_shared<weathertest::RecordingDelegate>();
    std::shared_ptr<WeatherService> weather;
    model::LocationResult place = weathertest::berlin();
    size_t logStart = 0;

    static void SetUpTestSuite() {
        standin = std::make_unique<testsupport::StandinProcess>();
        // The weather clients give up after 20 s without a byte, which the stand-in's first weather
        // answer can take on a busy machine.
        ASSERT_TRUE(standin->awaitWeather());
    }
    static void TearDownTestSuite() { standin.reset(); }

    // The folders have to be set before fresh() runs, as it removes and creates files below them
    // and opens the store.
    void SetUp() override {
        testsupport::ensureQtApp();
        platform::paths::setCachesDirectory(folder.filePath("Caches").toStdString());
        platform::paths::setDocumentsDirectory(folder.filePath("Documents").toStdString());
        fresh();
    }
    // The queue is drained before the folders are reset, so that no operation still running writes
    // to a place outside the temporary folder.
    void TearDown() override {
        finish();
        platform::paths::setCachesDirectory("");
        platform::paths::setDocumentsDirectory("");
    }
    // Clients, store, files and faults as new.
    void fresh() {
        ASSERT_EQ(standin->clearFaults(), 200);
        std::filesystem::remove_all(folder.filePath("Caches").toStdString());
        std::filesystem::remove_all(folder.filePath("Documents").toStdString());
        std::filesystem::create_directories(folder.filePath("Documents").toStdString());
        // This cache belongs to the class and not to an instance, so a new service alone would not
        // start without earlier content.
        services::AddOnService::clearSharedCache();
        // New delegates, rather than emptied ones: a late report of an earlier client goes to the
        // old object and cannot count for the next.
        owner = std::make_shared<LimitsOwner>();
        weatherOwner = std::make_shared<weathertest::RecordingDelegate>();
        owner->server = weatherOwner->server = standin->base();
        weather = WeatherService::create(weathertest::freshStorePath("limits"));
        weather->setServiceDelegate(weatherOwner);
        logStart = standin->log().size();
    }
    // First the queued downloads end, then the main loop delivers what they posted, and last the
    // limits go back to their defaults. The limits hold for the whole process, so shortened ones
    // would otherwise reach the next client or test.
    void finish() {
        weather->weatherDownloadQueue().waitUntilAllOperationsAreFinished();
        platform::runMainLoopFor(0.05);
        services::resetServiceRequestLimits();
    }

    // Every kind of answer may take half a second in all.
    static void shortDeadlines() {
        for (ServiceFeed feed : kFeeds) {
            // Starts from the limits in force and changes only the deadline, so the size cap of
            // each kind stays as it is.
            services::ServiceRequestLimits limits = services::serviceRequestLimits(feed);
            limits.deadlineSeconds = 0.5;
            services::setServiceRequestLimits(feed, limits);
        }
    }
    // Gives up after 60 s and returns false, which the callers turn into a failed check instead of
    // hanging.
    static bool waitFor(const std::function<bool()>& condition) {
        return platform::runMainLoopUntil(condition, 60);
    }
    // The stand-in logs a request once it has sent all it would; it then runs the main loop
    // a little for a late report.
    bool answered(const std::string& target) {
        // The search starts at logStart, so only a request made since the case began counts.
        const bool logged =
            waitFor([&] { return standin->log().find(target, logStart) != std::string::npos; });
        platform::runMainLoopFor(1.0);
        return logged;
    }
    // Judges a client by its delegate calls. Either sort of failure counts; the error is the last
    // one given and stays empty if only searchFailed was called.
    Outcome ownerOutcome() {
        Outcome o;
        o.failed = !owner->failures.empty() || owner->searchFailures > 0;
        if (!owner->failures.empty()) o.error = owner->failures.back();
        return o;
    }
    // Counts the stored records of one kind for the place 4900001, from two days ago to twenty
    // days ahead. The wide range is there so that a day, hour or observation stored from an answer
    // around the present would be found.
    template <class Record>
    size_t storedWeather(const char* request) {
        services::WeatherFetchVariables variables;
        variables.uid = 4900001;
        variables.date2000 = QDateTime::currentDateTimeUtc().addDays(-2);
        variables.dateEnd2000 = QDateTime::currentDateTimeUtc().addDays(20);
        return weather->moc()
            .executeFetchRequest<Record>(request, variables,
                                         services::WeatherSortOrder::DateAscending)
            .value()
            .size();
    }
    // The same wait as in finish(), but with the limits left alone, as the case is still going on.
    // Without it the pending lists, reports and stored records would be looked at before the
    // download has ended.
    void settleWeather() {
        weather->weatherDownloadQueue().waitUntilAllOperationsAreFinished();
        platform::runMainLoopFor(0.05);
    }
    // A failure counts only if no completion was reported beside it. The error is that of the last
    // report, which exists because at least one failure was counted.
    Outcome weatherFailure() {
        Outcome o;
        o.failed = weatherOwner->count("failed") > 0 && weatherOwner->count("complete") == 0;
        if (o.failed) o.error = weatherOwner->reports.back().error;
        return o;
    }

    // One row of the table of clients. The run function starts its client on the given fixture,
    // waits until it is done and says what came of it; it captures nothing, so the table can be
    // built without a fixture.
    struct Client {
        const char* name;
        const char* prefix;  // of the stand-in's targets it asks for
        std::function<Outcome(ServiceLimitsTest&)> run;
    };
    static std::vector<Client> clients();

    // Each client, afresh, against answers of the fault `kind`: it fails, with `code` when it
    // reports a URL error (a dripping answer with the short deadlines).
    void everyClientFails(const std::string& kind, long code) {
        for (const Client& client : clients()) {
            SCOPED_TRACE(client.name);
            fresh();
            // Only dripping answers get the short deadlines. With 0.5 s in all, a huge answer
            // could run out of time before it passes its size cap, and the client would then
            // report the wrong code.
            if (kind.starts_with("drip")) shortDeadlines();
            // Set after fresh(), which clears all faults. The fault goes by the start of the
            // target, so it covers whatever query the client adds.
            ASSERT_EQ(standin->setFault(client.prefix, kind), 200);
            const Outcome outcome = client.run(*this);
            EXPECT_TRUE(outcome.failed);
            // Clients may also fail with an error of another domain or with none; for those it is
            // enough that they failed.
            if (outcome.error && outcome.error->domain == platform::kURLErrorDomain) {
                EXPECT_EQ(outcome.error->code, code);
            }
            // Needed in each round, as fresh() replaces the weather service and would otherwise
            // leave the old one's queue running.
            finish();
        }
    }
};

std::vector<ServiceLimitsTest::Client> ServiceLimitsTest::clients() {
    using T = ServiceLimitsTest;
    // The clients tell of a failure in different ways: by a delegate call, a handler, a return
    // value, a notification or not at all. Where there is no error to pass on, the outcome rests
    // on the absence of a success or of stored data.
    return {
        {"observation download", "/ombrelo/ObsFeed.php",
         [](T& t) {
             EXPECT_TRUE(t.weather->updateObsWeatherFromServerForLocation(t.place));
             t.settleWeather();
             // No bytes: freed without a report.
             EXPECT_TRUE(t.weather->pendingObsDownloads().empty());
             EXPECT_EQ(t.weatherOwner->count("complete") + t.weatherOwner->count("failed"), 0);
             // With no report to go by, the failure is shown by the store holding no observation.
             return Outcome{t.storedWeather<services::WSObs>("ConcreteObsFetchRequest") == 0, {}};
         }},
        {"forecast download", "/ombrelo/WeatherFeed.php",
         [](T& t) {
             EXPECT_TRUE(t.weather->updateWeatherFromServerForLocation(t.place));
             t.settleWeather();
             EXPECT_TRUE(t.weather->pendingDownloads().empty());
             EXPECT_EQ(t.storedWeather<services::WSDay>("DayFetchRequest"), 0u);
             return t.weatherFailure();
         }},
        {"forecast download with a completion handler", "/ombrelo/WeatherFeed.php",
         [](T& t) {
             // The handler writes to these two locals by reference, so the function has to wait
             // for it before it returns them.
             Outcome o;
             bool answered = false;
             t.weather->updateWeatherFromServerForLocationCompletionHandler(
                 t.place, [&](bool ok, const std::optional<platform::Error>& error) {
                     answered = true;
                     o = {!ok, error};
                 });
             EXPECT_TRUE(waitFor([&] { return answered; }));
             EXPECT_EQ(t.storedWeather<services::WSHour>("HoursFetchRequest"), 0u);
             return o;
         }},
        {"synchronous forecast", "/ombreloPhoneFeed.php",
         [](T& t) {
             // This call returns only when it is done, so there is nothing to wait for. It gives
             // no error, and so the outcome joins its return value with a look into the store.
             const bool stored = t.weather->syncUpdateWeatherFromServerForLocation(t.place);
             return Outcome{!stored && t.storedWeather<services::WSDay>("DayFetchRequest") == 0,
                            {}};
         }},
        {"feed download of the older kind", "/ombrelo/WeatherFeed.php",
         [](T& t) {
             // Creating the download also starts it. It is kept in a local so that its received
             // data can still be examined after the failure.
             auto download = services::WeatherFeedDownload::create(
                 standin->url("/ombrelo/WeatherFeed.php?lid=4900001"), t.place,
                 t.weather->saveMoc(), t.weather);
             EXPECT_TRUE(waitFor([&] { return t.weatherOwner->count("failed") > 0; }));
             EXPECT_TRUE(download->receivedData().empty());
             return t.weatherFailure();
         }},
        {"feed read from its address by the parser", "/ombrelo/WeatherFeed.php",
         [](T& t) {
             services::WeatherServiceParser parser;
             std::optional<platform::Error> error;
             // The parser works directly on the save context, so its mutex is held for the whole
             // call. The lock ends with this function, before finish() waits for the queue, whose
             // operations may need the same context.
             std::lock_guard lock(t.weather->saveMoc().mutex());
             const bool stored = parser.getWeatherForLocation(
                 t.place, standin->url("/ombrelo/WeatherFeed.php?lid=4900001"),
                 t.weather->saveMoc(), &error);
             return Outcome{!stored, {}};
         }},
        // The search joins server, "/", path and "/SearchFeed.php".
        {"place search", "//ombrelo/SearchFeed.php",
         [](T& t) {
             // The folder already begins with a slash, so joining gives "/" + "/ombrelo" +
             // "/SearchFeed.php", which is why the prefix above has two slashes.
             t.owner->path = "/ombrelo";
             auto geo = services::GeoService::create();
             geo->setServiceDelegate(t.owner);
             geo->startSearchForName("Berlin", 0);
             // Waits for either report, so an answer wrongly taken as a success ends the wait at
             // once and shows as a failed check instead of a timeout.
             EXPECT_TRUE(
                 waitFor([&] { return t.owner->successes + t.owner->failures.size() > 0; }));
             return t.ownerOutcome();
         }},
        {"older search loader", "/ombrelo/SearchFeed.php",
         [](T& t) {
             // This loader adds only the query, so here the path has to include the file name.
             t.owner->path = "/ombrelo/SearchFeed.php";
             auto load = services::HVSearchXMLLoad::searchWithSearchString("Berlin", t.owner, 0);
             EXPECT_TRUE(waitFor([&] { return t.owner->successes + t.owner->searchFailures > 0; }));
             return t.ownerOutcome();
         }},
        {"push registration", "/setNotificationToken.php",
         [](T& t) {
             auto service = services::HVNotificationService::create();
             // The server is configured directly; this client does not ask its delegate for one.
             service->setServerConfig({standin->base(), "/"});
             service->setDelegate(t.owner);
             service->registerNotificationToken({"org.nubiglobe", "APNS", "en", "0AFF", "en_US"});
             // A connection failure is not reported: the answer must not be taken.
             EXPECT_TRUE(t.answered("POST /setNotificationToken.php"));
             return Outcome{t.owner->successes == 0, {}};
         }},
        {"alert feed", "/service/AlertFeed.php",
         [](T& t) {
             t.owner->path = "/service";
             auto alerts = services::HVAlertService::create();
             alerts->setServiceDelegate(t.owner);
             platform::Error error;
             // The call returns with the list or without one. The error it fills in goes into the
             // outcome, where its code is compared if it is a URL error.
             const auto list = alerts->getAlertsForLocation(
                 std::make_shared<model::LocationResult>(t.place), &error);
             // Its definitions (not provoked here) are fetched meanwhile: let them land before
             // the next case starts afresh.
             if (const auto proxy = alerts->infoProxy()) {
                 EXPECT_TRUE(waitFor([&] { return !proxy->downloadInProgress(); }));
             }
             return Outcome{!list, error};
         }},
        {"alert definitions", "/service/AlertInfoFeed.php",
         [](T& t) {
             t.owner->path = "/service";
             // A language of its own: no other client's definitions land in its archive.
             auto proxy = services::HVAlertInfoProxy::create("xx", "xx_XX", t.owner);
             // The download starts with the creation of the proxy, and its end is seen only in
             // this flag. Whether it worked is then read from the archive file, which must not
             // have been written.
             EXPECT_TRUE(waitFor([&] { return !proxy->downloadInProgress(); }));
             const bool archived =
                 std::filesystem::exists(services::HVAlertInfoProxy::archivePath("xx", "xx_XX"));
             return Outcome{!archived, {}};
         }},
        {"location-id tile", "/locations/4.plist.gz",
         [](T& t) {
             t.owner->path = "/locations/";
             auto lookup = services::HVLocationIDService::create();
             lookup->setDelegate(std::weak_ptr<model::HVServiceDelegate>(t.owner));
             // Both the return value and the file count: a tile written to disk in part could be
             // taken for a good one by a later lookup.
             const bool loaded = lookup->downloadTile(4).has_value();
             return Outcome{
                 !loaded && !std::filesystem::exists(services::HVLocationIDService::tilePath(4)),
                 {}};
         }},
        {"featured content", "/ombrelo/getFeaturedContent.php",
         [](T& t) {
             t.owner->path = "/ombrelo";
             auto addOn = services::AddOnService::create();
             addOn->setServiceDelegate(t.owner);
             addOn->startDownloadFeaturedContentForLocale("en_US");
             EXPECT_TRUE(
                 waitFor([&] { return t.owner->successes + t.owner->failures.size() > 0; }));
             return t.ownerOutcome();
         }},
        {"news feed", "/news/tzdata.xml",
         [](T& t) {
             auto addOn = services::AddOnService::create();
             addOn->setServiceDelegate(t.owner);
             bool offline = false;
             // Registered before the download starts, so the notification cannot be missed, and
             // for this service only, so that another client's lost connection is not taken for
             // its own.
             const auto token = platform::NotificationCenter::defaultCenter().addObserver(
                 services::kNoConnectionNotification, addOn.get(),
                 [&](const platform::Notification&) { offline = true; });
             addOn->startDownloadRSSContentForURL(
                 QUrl(QString::fromStdString(standin->url("/news/tzdata.xml"))));
             EXPECT_TRUE(waitFor([&] { return offline || t.owner->successes > 0; }));
             // The success count is checked as well, since a notification alone would not rule out
             // that the content was also accepted.
             return Outcome{offline && t.owner->successes == 0, {}};
         }},
    };
}

}  // namespace

// Runs without the fixture, as it needs no service: it reads the limits in force by default. Each
// cap must lie between 64 KiB (65536 bytes) and 4 MiB (4194304 bytes), each deadline between 60
// and 120 s.
TEST(ServiceLimits, EveryKindOfAnswerHasACapAndADeadline) {
    for (ServiceFeed feed : kFeeds) {
        const services::ServiceRequestLimits limits = services::serviceRequestLimits(feed);
        EXPECT_GE(limits.maxBytes, size_t(64) << 10) << int(feed);
        EXPECT_LE(limits.maxBytes, size_t(4) << 20) << int(feed);
        EXPECT_GE(limits.deadlineSeconds, 60) << int(feed);
        EXPECT_LE(limits.deadlineSeconds, 120) << int(feed);
    }
}

// The one place says which limit an answer passed.
TEST_F(ServiceLimitsTest, AHugeOrDrippingAnswerFailsWithTheLimitItPassed) {
    // The two faults are set for different lid values, so that both can be in place at once and
    // each request meets its own.
    ASSERT_EQ(standin->setFault("/ombrelo/ObsFeed.php?lid=1", "huge"), 200);
    ASSERT_EQ(standin->setFault("/ombrelo/ObsFeed.php?lid=2", "drip:0.05"), 200);
    const auto huge = services::serviceGet(ServiceFeed::WeatherFeed,
                                           standin->url("/ombrelo/ObsFeed.php?lid=1"), 20);
    ASSERT_TRUE(huge.error);
    EXPECT_EQ(huge.error->code, platform::URLErrorDataLengthExceedsMaximum);
    // The number is the cap of this kind of answer, 2 * 1024 * 1024 bytes; the text changes with
    // the cap.
    EXPECT_EQ(huge.error->description, "the weather feed is larger than 2097152 bytes");
    // Shortened only after the huge answer, which has to run into the size cap and not into the
    // deadline.
    shortDeadlines();
    const auto dripping = services::serviceGet(ServiceFeed::WeatherFeed,
                                               standin->url("/ombrelo/ObsFeed.php?lid=2"), 20);
    ASSERT_TRUE(dripping.error);
    EXPECT_EQ(dripping.error->code, platform::URLErrorTimedOut);
    // The 0.5 is the shortened deadline, so the text names the limit in force and not the default
    // one.
    EXPECT_EQ(dripping.error->description, "the weather feed took longer than 0.5 s in all");
    // The same address without a fault is answered (a place the stand-in does not know: 404).
    EXPECT_TRUE(services::serviceGet(ServiceFeed::WeatherFeed,
                                     standin->url("/ombrelo/ObsFeed.php?lid=3"), 20)
                    .ok());
}

TEST_F(ServiceLimitsTest, EveryClientFailsAHugeAnswerAndStoresNothing) {
    // The default deadlines stay in force here, which leaves each client the time to reach its
    // cap.
    everyClientFails("huge", platform::URLErrorDataLengthExceedsMaximum);
}

TEST_F(ServiceLimitsTest, EveryClientFailsADrippingAnswerAndStoresNothing) {
    // The code is that of the deadline for the whole answer. The bytes keep coming, so a limit on
    // the silence between them would not end such a request.
    everyClientFails("drip:0.05", platform::URLErrorTimedOut);
}
