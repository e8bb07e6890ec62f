// The stand-in's location tiles, alert feeds, featured content and news over the sample set:
// what each answers, and the requests it refuses.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "platform/NSDataExtension.h"
#include "platform/PropertyList.h"
#include "streaming/DateFormatter.h"
#include "tests/support/StandinProcess.h"
#include "tools/standin/StandinServer.h"
#include "tools/standin/feeds/Feeds.h"

using namespace standin;

namespace {

// Builds a server over the sample data for each test and hands requests straight to its answer(),
// then checks status, body and headers. The data set is given this fixed time, so the alert times
// in the answers can be written out as constants. Expiry times are different: they are compared
// with the real clock. SetUp must register the feeds before get() can reach them.
const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 20), QTimeZone::utc());

// "Expires" as the add-on clients read it.
QDateTime internetDate(const std::string& text) {
    static const streaming::DateFormatter formatter("EEE, dd MMM yyyy HH:mm:ss ZZ");
    // Text that does not parse, such as that of a missing header, gives an invalid date, which the
    // callers catch with isValid().
    return formatter.parse(text).value_or(QDateTime());
}

struct AlertFeedsTest : ::testing::Test {
    std::unique_ptr<StandinServer> server;

    void SetUp() override {
        server = std::make_unique<StandinServer>(
            DataSet(testsupport::StandinProcess::sampleDirectory(), kNow));
        server->setLog([](const std::string&) {});
        addAlertFeeds(*server);
    }
    // The query goes in as params, already split; target only has filler after the path. The
    // featured content test looks for this host in the link of its answer.
    StandinReply get(const std::string& path,
                     const std::multimap<std::string, std::string>& params = {}) {
        IncomingRequest request;
        request.path = path;
        request.target = path + "?...";
        request.params = params;
        request.remoteAddress = "127.0.0.1";
        request.host = "127.0.0.1:8080";
        return server->answer(request);
    }
    // Names are compared exactly, case included. The first match wins, and an absent header gives
    // an empty string.
    static std::string header(const StandinReply& reply, const std::string& name) {
        for (const auto& [key, value] : reply.headers)
            if (key == name) return value;
        return {};
    }
};

}  // namespace

TEST_F(AlertFeedsTest, TilesZeroToThirtyOneAreWholeTiles) {
    for (const char* path : {"/locations/0.plist.gz", "/locations/31.plist.gz"}) {
        const StandinReply reply = get(path);
        ASSERT_EQ(reply.status, 200) << path;
        const auto tile = gzipInflate(QByteArray::fromStdString(reply.body));
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->size(), 810000);
    }
    // Just past the last tile, a leading zero, no number, no .gz ending, and no name at all.
    for (const char* path : {"/locations/32.plist.gz", "/locations/04.plist.gz",
                             "/locations/x.plist.gz", "/locations/4.plist", "/locations/"})
        EXPECT_EQ(get(path).status, 404) << path;
}

TEST_F(AlertFeedsTest, AlertsOfAPlaceCountFromTheForecastStart) {
    // 100044 has a level-2 wind alert from hour 24 to 27 in the set.
    const StandinReply reply = get("/service/AlertFeed.php", {{"lid", "100044"}});
    ASSERT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find(R"(<alerts lid="100044">)"), std::string::npos);
    // The forecast starts at 10:00, the full hour of 10:20: 24 hours on is 10:00 the next day, and
    // 27 hours on is 13:00.
    EXPECT_NE(reply.body.find(R"(type="1" severity="2" start="2026-12-16T10:00:00+00:00" )"
                              R"(end="2026-12-16T13:00:00+00:00")"),
              std::string::npos)
        << reply.body;
    // A numeric id without alerts is no error but an empty feed. The space in "<alert " keeps the
    // search from matching the enclosing <alerts> element.
    const StandinReply none = get("/service/AlertFeed.php", {{"lid", "1"}});
    EXPECT_EQ(none.status, 200);
    EXPECT_EQ(none.body.find("<alert "), std::string::npos);
    EXPECT_EQ(get("/service/AlertFeed.php", {{"lid", "x"}}).status, 400);
    EXPECT_EQ(get("/service/AlertFeed.php").status, 400);
}

TEST_F(AlertFeedsTest, DefinitionsNeedLanguageAndLocale) {
    const StandinReply reply =
        get("/service/AlertInfoFeed.php", {{"language", "de"}, {"locale", "de_DE"}});
    ASSERT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find(R"(predictand_id="2" level="3")"), std::string::npos);
    EXPECT_EQ(get("/service/AlertInfoFeed.php", {{"language", "de"}}).status, 400);
}

TEST_F(AlertFeedsTest, FeaturedContentAndNewsExpire) {
    const StandinReply binary =
        get("/ombrelo/getFeaturedContent.php", {{"langCode", "en_US"}, {"binaryOutput", "1"}});
    ASSERT_EQ(binary.status, 200);
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(binary.body.rfind("bplist00", 0), 0u);
    const auto config = platform::PropertyList::fromData(QByteArray::fromStdString(binary.body));
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->toMap().contains("Sections"));
    // A binary property list stores ASCII strings as plain bytes, so the link can be found without
    // decoding.
    EXPECT_NE(binary.body.find("http://127.0.0.1:8080/news/tzdata.xml"), std::string::npos);
    const QDateTime expires = internetDate(header(binary, "Expires"));
    ASSERT_TRUE(expires.isValid()) << header(binary, "Expires");
    // One hour ahead, give or take two minutes for the time between the answer and this check.
    EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().secsTo(expires)), 3600, 120);
    const StandinReply xml = get("/ombrelo/getFeaturedContent.php", {{"langCode", "en_US"}});
    EXPECT_NE(xml.body.find("<plist"), std::string::npos);

    const StandinReply news = get("/news/tzdata.xml");
    ASSERT_EQ(news.status, 200);
    EXPECT_NE(news.body.find("<rss version=\"2.0\">"), std::string::npos);
    // The placeholder must have been filled in before the news is sent.
    EXPECT_EQ(news.body.find("${BASE}"), std::string::npos);
    EXPECT_TRUE(internetDate(header(news, "Expires")).isValid());
    EXPECT_EQ(get("/news/featured.plist").status, 404);
}
