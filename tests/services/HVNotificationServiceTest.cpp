// The push-token registration: the token's text, the reply parser, the message a failure
// shows, and the form posted to the stand-in service (tools/standin) with its reports.
#include <gtest/gtest.h>

#include <QLocale>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "services/HVNotificationService.h"
#include "tests/support/QtApp.h"
#include "tests/support/StandinProcess.h"

using services::HVNotificationService;
using services::HVNotificationToken;
using services::NotificationLocation;
using services::NotificationServiceReply;
using services::NotificationServiceResponseParser;

namespace {

// A leading zero must stay: 0x0A is "0A", not "A", or the text could not be split back into bytes.
TEST(HVNotificationToken, EachByteIsTwoUpperCaseDigitsInByteOrder) {
    // The lengths are given because a QByteArray built from a plain literal stops at the first
    // zero byte; the second case would otherwise be empty.
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {QByteArray("\x0a\xff", 2), "0AFF"},
        {QByteArray("\x00\x01\xab", 3), "0001AB"},
        {QByteArray(), ""},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(HVNotificationToken::hexStringForDeviceToken(bytes), text) << text.toStdString();
}

// Either letter case and surrounding white space are accepted. Anything else that is not pairs of
// hex digits gives nothing, and so does empty text, so a caller does not receive an empty token.
// QByteArray::fromHex alone would not do, as it skips characters that are not digits.
TEST(HVNotificationToken, TheSettingGivesTheTokenBytesOrNothing) {
    const std::vector<std::pair<const char*, std::optional<QByteArray>>> cases = {
        {"0aFF", QByteArray("\x0a\xff", 2)},
        {" 00ab\n", QByteArray("\x00\xab", 2)},
        {"", std::nullopt},
        {"0AF", std::nullopt},  // half a byte
        {"0x0A", std::nullopt},
        {"zz", std::nullopt},
    };
    for (const auto& [text, bytes] : cases) {
        qputenv(services::kDeviceTokenEnvironment, text);
        EXPECT_EQ(HVNotificationToken::deviceTokenFromSetting(), bytes) << text;
    }
    // Covers the unset variable and also keeps the last case's value from reaching later tests in
    // the same process.
    qunsetenv(services::kDeviceTokenEnvironment);
    EXPECT_FALSE(HVNotificationToken::deviceTokenFromSetting());
}

TEST(HVNotificationToken, TheFormNamesTheFiveFieldsInOrderAndEscapesTheirValues) {
    // The initializers follow the form's order: appIdent, type, lang, deviceToken, region. An
    // unescaped "&" would start a new field, and an unescaped "+" would be read as a space.
    const HVNotificationToken token{"org.nubiglobe", "APNS", "de&x=1", "0AFF", "de_CH+1"};
    EXPECT_EQ(platform::formEncode(token.formItems()),
              "appIdent=org.nubiglobe&type=APNS&lang=de%26x%3D1&deviceToken=0AFF&region=de_CH%2B1");
}

struct ReplyCase {
    const char* name;
    std::string document;
    NotificationServiceReply reply;
};

// An optional field that is absent differs from one holding an empty string, so the empty token
// element and a missing one are told apart. A field added to the reply must be added here, or
// differences in it go unnoticed.
bool sameReply(const NotificationServiceReply& a, const NotificationServiceReply& b) {
    return a.status == b.status && a.errorCode == b.errorCode && a.message == b.message &&
           a.token == b.token && a.locations == b.locations && a.type == b.type && a.lid == b.lid;
}

TEST(NotificationServiceResponseParser, Replies) {
    NotificationServiceReply registered;
    registered.status = 1;
    registered.message = "Token registered";
    registered.token = "0AFF";

    NotificationServiceReply refused;
    refused.status = 0;
    refused.errorCode = 7;
    refused.message = "unknown app";

    NotificationServiceReply places;
    places.status = 1;
    // Fields in the order id, type, status, hasAlerts. The second location has no type or status
    // attribute, and both are expected as 0.
    places.locations = std::vector<NotificationLocation>{{2950159, 1, 2, 0}, {-5, 0, 0, 1}};
    places.type = "alert";
    places.lid = "2950159";

    // errorCode keeps its default although the document gives 3: the code is expected beside a
    // status of 0, as in the refused reply, and not beside 12.
    NotificationServiceReply loose;
    loose.status = 12;    // a leading integer, as the platform reads numbers from text
    loose.message = "a";  // text after a child element is not collected
    loose.token = "";

    // The inner response replaces status 0 with 8, and error code 7 goes with it. The inner
    // message starts the text afresh, so "unkn " is lost.
    NotificationServiceReply later;
    later.status = 8;
    later.message = "Token registered\nTTTown app";  // the outer end takes the text after it

    // Elements without their attributes leave the fields unset. A document that breaks off gives
    // an empty reply even though its status was readable before the break, so a partial answer is
    // not mistaken for a registration.
    const std::vector<ReplyCase> cases = {
        {"registered",
         "<?xml version=\"1.0\"?><register><response status=\"1\"/>"
         "<message>Token registered</message><token>0AFF</token></register>",
         registered},
        {"refused",
         "<register><response status=\"0\" error_code=\"7\"/><message>unknown app</message>"
         "</register>",
         refused},
        {"locations in document order",
         "<register><response status=\"1\"/><location id=\"2950159\" type=\"1\" status=\"2\" "
         "hasAlerts=\"0\"/><location id=\"-5\" hasAlerts=\"1\"/><notification type=\"alert\"/>"
         "<params lid=\"2950159\"/></register>",
         places},
        {"no type, no lid", "<register><notification/><params/></register>", {}},
        {"leading integers and text runs",
         "<register><response status=\" 12abc\" error_code=\"3\"/><message>a<b>x</b>c</message>"
         "<token/></register>",
         loose},
        // Found by the fuzz target: an error code of an earlier response stayed.
        {"the last response holds",
         "<register><response status=\"0\" error_code=\"7\"/><message>unkn <response "
         "status=\"8\"/>\n  <message>Token registered</message>\nTTTown app</message>"
         "</register>",
         later},
        {"not XML", "Internal Server Error", {}},
        {"cut off", "<register><response status=\"1\"/><message>Token reg", {}},
        {"empty", "", {}},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const NotificationServiceReply reply =
            NotificationServiceResponseParser().parserWithData(c.document);
        EXPECT_TRUE(sameReply(reply, c.reply));
        // Compared with the expected reply's own answer, so the cases need no separate flag.
        EXPECT_EQ(reply.isEmpty(), c.reply.isEmpty());
    }
}

// One parser is used twice. The second document lacks what the first one set, so locations or a
// token carried over would show here.
TEST(NotificationServiceResponseParser, AParserReadsEachReplyAfresh) {
    NotificationServiceResponseParser parser;
    const auto first = parser.parserWithData(
        "<register><response status=\"1\"/><location id=\"1\"/><token>AA</token></register>");
    ASSERT_TRUE(first.locations);
    const auto second = parser.parserWithData("<register><response status=\"0\"/></register>");
    EXPECT_FALSE(second.locations);
    EXPECT_FALSE(second.token);
    EXPECT_EQ(second.errorCode, 0);
}

// The reply's own message comes first, then the error's text if it is a timeout, and otherwise the
// translated general text. The offline error shares the timeout's domain, which shows that the
// code decides and not the domain alone.
TEST(HVNotificationService, TheMessageOfAFailure) {
    const QString generic = "Data download failed. Please check your internet connection.";
    NotificationServiceReply withMessage;
    withMessage.status = 0;
    withMessage.message = "unknown app";
    const NotificationServiceReply without;
    const platform::Error timedOut{platform::kURLErrorDomain, platform::URLErrorTimedOut,
                                   "The request timed out."};
    const platform::Error readError{"NSCocoaErrorDomain", 256, "The file could not be read."};
    const platform::Error offline{platform::kURLErrorDomain, -1009, "The network is offline."};

    // A QLocale made without arguments takes on the current default, and a later setDefault does
    // not alter it, so it can restore the default at the end.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(HVNotificationService::failureMessage(withMessage, timedOut), "unknown app");
    EXPECT_EQ(HVNotificationService::failureMessage(without, timedOut), "The request timed out.");
    EXPECT_EQ(HVNotificationService::failureMessage(without, readError), generic);
    EXPECT_EQ(HVNotificationService::failureMessage(without, offline), generic);
    EXPECT_EQ(HVNotificationService::failureMessage(without, std::nullopt), generic);
    // Language German with a Swiss region: the language is enough to select the German text.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Switzerland));
    EXPECT_EQ(HVNotificationService::failureMessage(without, offline),
              "Das Laden der Daten ist fehlgeschlagen. Bitte prüfen Sie Ihre Internetverbindung.");
    QLocale::setDefault(before);
}

// The owner of a service in these tests: records its reports.
struct TokenOwner : services::HVNotificationServiceDelegate {
    // The main-thread checks below let both lists do without a lock.
    std::vector<NotificationServiceReply> successes;
    std::vector<QString> failures;
    void notificationServiceWasSuccessfulWithResult(HVNotificationService&,
                                                    const NotificationServiceReply& r) override {
        EXPECT_TRUE(platform::isMainThread());
        successes.push_back(r);
    }
    void notificationServiceFailedWithMessage(HVNotificationService&, const QString& m) override {
        EXPECT_TRUE(platform::isMainThread());
        failures.push_back(m);
    }
    // Successes and failures together, so that a wait also ends on the unexpected outcome and the
    // test can show it without running into the timeout.
    size_t reports() const { return successes.size() + failures.size(); }
};

// handleResult is called directly, without a request, to check how results are sorted and
// delivered: status 1 is a success, status 0 a failure that passes on the reply's message.
TEST(HVNotificationService, ResultsReachTheDelegateOnTheMainQueueAndNotWithout) {
    testsupport::ensureQtApp();
    auto owner = std::make_shared<TokenOwner>();
    auto service = HVNotificationService::create();
    NotificationServiceReply ok;
    ok.status = 1;
    NotificationServiceReply refused;
    refused.status = 0;
    refused.message = "no";
    HVNotificationService::handleResult(ok, std::nullopt, owner, service);
    HVNotificationService::handleResult(refused, std::nullopt, owner, service);
    HVNotificationService::handleResult(ok, std::nullopt, {}, service);  // no delegate
    EXPECT_EQ(owner->reports(), 0u);  // not before the main queue runs
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return owner->reports() >= 2; }, 10));
    // A further turn of the loop, in which a wrongly queued report from the call without a
    // delegate would arrive before the counts are checked.
    platform::runMainLoopFor(0.01);
    EXPECT_EQ(owner->successes.size(), 1u);
    EXPECT_EQ(owner->failures, std::vector<QString>{"no"});
}

struct HVNotificationServiceStandin : ::testing::Test {
    static inline std::unique_ptr<testsupport::StandinProcess> standin;
    std::shared_ptr<TokenOwner> owner = std::make_shared<TokenOwner>();
    std::shared_ptr<HVNotificationService> service = HVNotificationService::create();

    static void SetUpTestSuite() { standin = std::make_unique<testsupport::StandinProcess>(); }
    static void TearDownTestSuite() { standin.reset(); }
    void SetUp() override {
        testsupport::ensureQtApp();
        service->setServerConfig({standin->base(), "/"});
        service->setDelegate(owner);
        ASSERT_EQ(standin->clearFaults(), 200);
    }
    bool waitForReports(size_t count) {
        return platform::runMainLoopUntil([&] { return owner->reports() >= count; }, 30);
    }
    static std::string registered() {
        return platform::httpGet(standin->url("/registeredTokens")).response.body;
    }
};

TEST_F(HVNotificationServiceStandin, TheTokenIsPostedAsAnEscapedForm) {
    // The path "/" is joined to the script's name without doubling the slash.
    EXPECT_EQ(service->registrationURL(), standin->base() + "/setNotificationToken.php");
    // The language is chosen to do harm if it is not escaped: "de&region=XX" would then end after
    // "de" and bring in a region field ahead of the real one. The token's bytes contain no zero,
    // so the plain literal is read whole.
    const HVNotificationToken token{"org.nubiglobe", "APNS", "de&region=XX",
                                    HVNotificationToken::hexStringForDeviceToken("\x0a\xff"),
                                    "de_CH"};
    service->registerNotificationToken(token);
    ASSERT_TRUE(waitForReports(1));
    // The text after << is evaluated just when the check fails, so front() is not called on the
    // empty list of a good run.
    ASSERT_EQ(owner->successes.size(), 1u) << owner->failures.front().toStdString();
    EXPECT_EQ(owner->successes[0].status, 1);
    EXPECT_EQ(owner->successes[0].token, "0AFF");
    // The stand-in read the language whole: the "&" did not start a field of its own.
    EXPECT_EQ(registered(), platform::formEncode(token.formItems()) + "\n");
    EXPECT_TRUE(standin->waitForLog("POST /setNotificationToken.php 200")) << standin->log();
}

TEST_F(HVNotificationServiceStandin, ARefusalReachesTheDelegateWithTheServicesMessage) {
    service->registerNotificationToken({"org.nubiglobe", "GCM", "en", "0AFF", "en_US"});
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(owner->failures, std::vector<QString>{"unknown push type: GCM"});
}

TEST_F(HVNotificationServiceStandin, AnAnswerThatIsNoReplyIsAFailureWithTheGenericText) {
    // With this fault the answer carries neither a readable reply nor a timeout, so the general
    // text is what remains.
    ASSERT_EQ(standin->setFault("/setNotificationToken.php", "500"), 200);
    const QLocale before;
    // The language is picked while the failure is handled, so the default has to be set before the
    // call and kept until the report has arrived.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    service->registerNotificationToken({"org.nubiglobe", "APNS", "en", "0AFF", "en_GB"});
    ASSERT_TRUE(waitForReports(1));
    QLocale::setDefault(before);
    EXPECT_EQ(owner->failures,
              std::vector<QString>{"Data download failed. Please check your internet connection."});
}

}  // namespace
