// The alert definitions: their feed reader, and the proxy that downloads, archives and serves
// them, against an in-process server.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>

#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "services/HVAlertInfoParser.h"
#include "services/HVAlertInfoProxy.h"
#include "tests/support/HttpServer.h"
#include "tests/support/QtApp.h"

using services::HVAlertDescriptor;
using services::HVAlertInfoProxy;

namespace {

// The owner's path "/service" plus the script name. Replies and request counts are kept under this
// exact path.
constexpr char kFeedPath[] = "/service/AlertInfoFeed.php";

// Covers the special cases of the feed: a nested element inside a text, white space around a text,
// two entries for type 20 at level 1, entries without extendedTitle, and an unknown element. Four
// definitions must come out of it, as the duplicates are only resolved at lookup.
const char kDefinitions[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<AlertInfo>
  <WarnDescriptor predictand_id="12" level="1" title="Wind" extendedTitle="Wind warning">Gusts up to 60 km/h.</WarnDescriptor>
  <WarnDescriptor predictand_id="12" level="2" title="Gale" extendedTitle="Gale warning">  Gusts up to <b>90</b> km/h.
</WarnDescriptor>
  <WarnDescriptor predictand_id="20" level="1" title="Rain (old)">Old text.</WarnDescriptor>
  <WarnDescriptor predictand_id="20" level="1" title="Rain">Heavy rain.</WarnDescriptor>
  <note>ignored</note>
</AlertInfo>)xml";

struct ProxyOwner : model::HVServiceDelegate {
    std::string server;
    std::string serverForService(model::ServiceClient&) override { return server; }
    std::string pathForService(model::ServiceClient&) override { return "/service"; }
};

// Sets just the two values that pick a definition; the texts stay empty until a delegate is asked.
HVAlertDescriptor alert(int type, int severity) {
    HVAlertDescriptor a;
    a.setType(type);
    a.setSeverity(severity);
    return a;
}

struct HVAlertInfoProxyTest : ::testing::Test {
    // A new directory for each test, deleted with the fixture, so no test finds an archive that
    // another one wrote.
    QTemporaryDir documents;
    testsupport::HttpServer server;
    std::shared_ptr<ProxyOwner> owner = std::make_shared<ProxyOwner>();

    void SetUp() override {
        testsupport::ensureQtApp();
        // Has to be set before a proxy is created, because the proxy looks for its archive there
        // on creation and stores the download there too.
        platform::paths::setDocumentsDirectory(documents.path().toStdString());
        owner->server = server.url("");
        server.on(kFeedPath, testsupport::HttpServerReply(200, kDefinitions, "text/xml"));
    }
    void TearDown() override {
        // Pending blocks run before the documents directory is reset, so that none of them works
        // with the wrong directory.
        platform::runMainLoopFor(0.01);
        platform::paths::setDocumentsDirectory("");
    }
    // Returns at once if no download is running, so it also serves for proxies that are expected
    // not to ask the server.
    static bool settle(const HVAlertInfoProxy& proxy) {
        return platform::runMainLoopUntil([&] { return !proxy.downloadInProgress(); }, 30);
    }
    std::string archive() const { return HVAlertInfoProxy::archivePath("en", "en_US"); }
};

}  // namespace

TEST(HVAlertInfoParser, ReadsEachDefinitionWithItsWholeText) {
    services::HVAlertInfoParser parser;
    const auto result = parser.parseAlertInfoData(kDefinitions, "de", "de_CH");
    EXPECT_FALSE(parser.error());
    EXPECT_EQ(result.warningLanguage, "de");
    EXPECT_EQ(result.warningLocale, "de_CH");
    ASSERT_EQ(result.warningList.size(), 4u);
    const auto& gale = *result.warningList[1];
    EXPECT_EQ(gale.warnId, 12);
    EXPECT_EQ(gale.severity, 2);
    EXPECT_EQ(gale.title, "Gale");
    EXPECT_EQ(gale.extendedTitle, "Gale warning");
    EXPECT_EQ(gale.longDescription, "  Gusts up to 90 km/h.\n") << "untrimmed, children's text too";
    // A missing attribute gives no value at all, which differs from an empty title.
    EXPECT_FALSE(result.warningList[2]->extendedTitle);

    // The first definition is complete but has an unreadable level and no id, and both read as 0.
    // The second ends inside its text and is left out, because a definition counts only once its
    // element is closed.
    const auto cut = parser.parseAlertInfoData(
        R"(<a><WarnDescriptor level="x">one</WarnDescriptor><WarnDescriptor>tw)", "en", "en_US");
    EXPECT_TRUE(parser.error());
    ASSERT_EQ(cut.warningList.size(), 1u) << "the definitions read before the fault";
    EXPECT_EQ(cut.warningList[0]->severity, 0);
    EXPECT_EQ(cut.warningList[0]->warnId, 0);
}

TEST_F(HVAlertInfoProxyTest, LevelsGiveTheirOwnTextsAndTheLaterDuplicateWins) {
    // Creating the proxy with an owner is enough to start the download when no archive exists; no
    // further call is needed.
    auto proxy = HVAlertInfoProxy::create("en", "en_US", owner);
    ASSERT_TRUE(settle(*proxy));
    EXPECT_EQ(server.requestCount(kFeedPath), 1);
    EXPECT_TRUE(std::filesystem::exists(archive()));
    HVAlertDescriptor gale = alert(12, 2), wind = alert(12, 1), rain = alert(20, 1);
    // With the proxy as delegate, each alert finds its texts by type and level together. Type 12
    // has two levels here, so a lookup by type alone would give gale and wind the same title.
    for (HVAlertDescriptor* a : {&gale, &wind, &rain})
        a->setDelegate(std::weak_ptr<services::HVAlertDescriptorDelegate>(proxy));
    EXPECT_EQ(gale.title(), "Gale");
    EXPECT_EQ(wind.title(), "Wind");
    EXPECT_EQ(wind.alertText(), "Gusts up to 60 km/h.");
    EXPECT_EQ(rain.title(), "Rain");
    EXPECT_EQ(rain.alertText(), "Heavy rain.");
    // The map names the values differently from the feed: predictand_id arrives as "type" and
    // level as "severity".
    const auto config = proxy->configForDescriptor(gale);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->value("type").toLongLong(), 12);
    EXPECT_EQ(config->value("severity").toLongLong(), 2);
    EXPECT_EQ(config->value("extendedTitle"), "Gale warning");
}

TEST_F(HVAlertInfoProxyTest, TheRequestNamesLanguageAndLocaleEscaped) {
    std::string language, locale;
    server.on(kFeedPath, [&](const testsupport::HttpServerRequest& request) {
        language = request.param("language");
        locale = request.param("locale");
        return testsupport::HttpServerReply(200, kDefinitions);
    });
    // Sent raw, "en&x=1" would split into language "en" and a parameter x. The server seeing the
    // whole string as one value proves the escaping.
    auto proxy = HVAlertInfoProxy::create("en&x=1", "en_US", owner);
    ASSERT_TRUE(settle(*proxy));
    EXPECT_EQ(language, "en&x=1");
    EXPECT_EQ(locale, "en_US");
    // A language that would lead out of the documents directory gives an empty path instead of a
    // file name.
    EXPECT_TRUE(HVAlertInfoProxy::archivePath("../en", "x").empty()) << "no file elsewhere";
}

TEST_F(HVAlertInfoProxyTest, AnArchiveOfYesterdayIsUsedOneOfEightDaysAgoIsNot) {
    {
        // This proxy only serves to write the archive. It is gone before the next one is created,
        // and the counts are reset so that its download is not included.
        auto first = HVAlertInfoProxy::create("en", "en_US", owner);
        ASSERT_TRUE(settle(*first));
    }
    server.resetCounts();
    using namespace std::chrono;
    // Moves the file's modification time back, since that is what the proxy judges the age by.
    const auto age = [&](hours h) {
        std::filesystem::last_write_time(archive(),
                                         std::filesystem::file_time_type::clock::now() - h);
    };
    age(hours(24));
    auto yesterday = HVAlertInfoProxy::create("en", "en_US", owner);
    ASSERT_TRUE(settle(*yesterday));
    EXPECT_EQ(server.requestCount(kFeedPath), 0);
    ASSERT_TRUE(yesterday->currentDescriptors());
    EXPECT_EQ(yesterday->currentDescriptors()->size(), 4u);

    age(hours(8 * 24));
    // The new feed has a single definition, so the size tells the sources apart: 4 means the
    // archive, 1 the fresh download.
    server.on(kFeedPath,
              testsupport::HttpServerReply(
                  200, R"(<a><WarnDescriptor predictand_id="1" level="1" title="New"/></a>)"));
    auto old = HVAlertInfoProxy::create("en", "en_US", owner);
    ASSERT_TRUE(settle(*old));
    EXPECT_EQ(server.requestCount(kFeedPath), 1) << "the old archive was removed and fetched anew";
    ASSERT_TRUE(old->currentDescriptors());
    EXPECT_EQ(old->currentDescriptors()->size(), 1u);
}

TEST_F(HVAlertInfoProxyTest, WithoutADelegateNothingIsSentEvenOnAMiss) {
    auto proxy = HVAlertInfoProxy::create("en", "en_US");
    EXPECT_FALSE(proxy->currentDescriptors());
    EXPECT_FALSE(proxy->configForDescriptor(alert(12, 2)));
    // Runs the loop for a while so that a request started by the creation or by the miss would
    // reach the server and be counted.
    platform::runMainLoopFor(0.2);
    EXPECT_EQ(server.totalRequestCount(), 0);
}

TEST_F(HVAlertInfoProxyTest, AMissingDefinitionIsNotFetchedAgainAfterADownload) {
    auto proxy = HVAlertInfoProxy::create("en", "en_US", owner);
    ASSERT_TRUE(settle(*proxy));
    // The list just downloaded is known to lack type 99, so asking again could bring nothing new.
    // The count stays at the one request made on creation.
    EXPECT_FALSE(proxy->configForDescriptor(alert(99, 1)));
    EXPECT_FALSE(proxy->configForDescriptor(alert(99, 1)));
    ASSERT_TRUE(settle(*proxy));
    EXPECT_EQ(server.requestCount(kFeedPath), 1);
}

TEST_F(HVAlertInfoProxyTest, AFailedOrBrokenDownloadKeepsWhatIsStored) {
    {
        auto first = HVAlertInfoProxy::create("en", "en_US", owner);
        ASSERT_TRUE(settle(*first));
    }
    // The archive's time stamp serves as proof that no failed download rewrites the file, not even
    // with equal content.
    const auto before = std::filesystem::last_write_time(archive());
    struct Case {
        const char* what;
        testsupport::HttpServerReply reply;
    };
    // Only the first case has an error status; the others arrive with 200 and must be recognised
    // by their content. The first 200 characters of the feed hold the whole Wind definition and
    // break off in the next start tag, so accepting them would shrink the list from 4 to 1. The
    // maintenance page is well-formed but defines nothing.
    const Case cases[] = {
        {"an error page", {500, "<html>busy</html>"}},
        {"a cut feed", {200, std::string(kDefinitions).substr(0, 200)}},
        {"no body", {200, ""}},
        {"a maintenance page", {200, "<html><body>Back soon.</body></html>", "text/html"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.on(kFeedPath, c.reply);
        server.resetCounts();
        auto proxy = HVAlertInfoProxy::create("en", "en_US", owner);
        // The fresh archive is loaded during creation, without a wait and without a request. The
        // one request counted below therefore comes from the miss.
        ASSERT_EQ(proxy->currentDescriptors()->size(), 4u);
        EXPECT_FALSE(proxy->configForDescriptor(alert(99, 1)));  // a miss asks the server
        ASSERT_TRUE(settle(*proxy));
        EXPECT_EQ(server.requestCount(kFeedPath), 1);
        EXPECT_EQ(proxy->currentDescriptors()->size(), 4u);
        EXPECT_EQ(std::filesystem::last_write_time(archive()), before);
        // A failed download is tried again on the next miss.
        EXPECT_FALSE(proxy->configForDescriptor(alert(99, 1)));
        ASSERT_TRUE(settle(*proxy));
        // Unlike after a successful download, a miss here asks again, so the count goes from 1 to
        // 2.
        EXPECT_EQ(server.requestCount(kFeedPath), 2);
    }
}
