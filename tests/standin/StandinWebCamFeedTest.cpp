// The stand-in's webcam directory: the webcams inside the asked rectangle (across the date
// line too), the failures of requests it cannot take, and the sample pictures.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/QtApp.h"
#include "tests/support/StandinProcess.h"
#include "tools/standin/StandinServer.h"
#include "tools/standin/feeds/Feeds.h"

using namespace standin;

namespace {

// The server's answer to a GET of `path` with `params`, as from a client on this machine.
StandinReply ask(StandinServer& server, const std::string& path,
                 std::multimap<std::string, std::string> params = {}) {
    // The request is built by hand and given straight to answer(), so no socket or HTTP parsing is
    // involved. `target` gets the bare path even when there are parameters; a query reaches the
    // server through `params` alone.
    IncomingRequest r;
    r.path = path;
    r.target = path;
    r.params = std::move(params);
    r.remoteAddress = "127.0.0.1";
    r.host = "127.0.0.1:1";
    return server.answer(r);
}

// All tests of the suite share one server, built once from the sample set, and only send it GETs.
// A test that needs other options must build a server of its own, as StandinManyWebCams does, or
// it would change the answers the others count on.
class StandinWebCams : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::ensureQtApp();
        server_ = new StandinServer(DataSet(testsupport::StandinProcess::sampleDirectory(),
                                            QDateTime::currentDateTimeUtc()));
        addAllFeeds(*server_);
    }
    static void TearDownTestSuite() {
        delete server_;
        // Cleared so that no stale pointer is left between runs: a repeated run of the suite goes
        // through SetUpTestSuite again and builds a new server.
        server_ = nullptr;
    }

    static StandinReply get(const std::string& path,
                            std::multimap<std::string, std::string> params = {}) {
        return ask(*server_, path, std::move(params));
    }
    // The directory's answer for a rectangle, as the webcam client asks.
    static QJsonObject webcams(const std::string& swLat, const std::string& swLng,
                               const std::string& neLat, const std::string& neLng,
                               const std::string& z = "3", const std::string& devid = "test",
                               const std::string& method = "wct.map.get_webcams") {
        // The coordinates and the zoom travel as text, not numbers, so that a test can also send
        // "inf", "nan" or "ten".
        const StandinReply reply = get("/webcams/rest", {{"hl", "en"},
                                                         {"method", method},
                                                         {"sw_lat", swLat},
                                                         {"sw_lng", swLng},
                                                         {"ne_lat", neLat},
                                                         {"ne_lng", neLng},
                                                         {"z", z},
                                                         {"format", "json"},
                                                         {"devid", devid}});
        // Holds for refused requests too: the directory reports a failure inside the JSON, under
        // "status" and "error", while the HTTP status stays 200.
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.contentType, "application/json; charset=utf-8");
        // A body that is not JSON gives an empty object here, so it shows up in the caller as a
        // missing "status" or an empty list.
        return QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
    }
    // Being a set, this merges webcams of the same title, and an answer without a list gives an
    // empty set. Comparing its size with a count therefore also requires the titles to be
    // distinct.
    static std::set<std::string> titles(const QJsonObject& answer) {
        std::set<std::string> out;
        for (const auto& w : answer["webcams"].toObject()["webcam"].toArray())
            out.insert(w.toObject()["title"].toString().toStdString());
        return out;
    }

    static StandinServer* server_;
};

StandinServer* StandinWebCams::server_ = nullptr;

}  // namespace

TEST_F(StandinWebCams, WebcamsInsideTheRectangle) {
    const QJsonObject europe = webcams("40.000000", "0.000000", "55.000000", "20.000000");
    EXPECT_EQ(europe["status"].toString(), "ok");
    const auto names = titles(europe);
    EXPECT_TRUE(names.count("Paris, FR"));
    EXPECT_TRUE(names.count("Berlin, DE"));
    EXPECT_FALSE(names.count("City of London, GB"));  // west of 0
    // An empty list would pass this loop unseen; the names looked up above make sure there is
    // something to check.
    for (const auto& value : europe["webcams"].toObject()["webcam"].toArray()) {
        const QJsonObject w = value.toObject();
        EXPECT_GE(w["lng"].toDouble(), 0.0);
        EXPECT_LE(w["lng"].toDouble(), 20.0);
        EXPECT_GE(w["lat"].toDouble(), 40.0);
        EXPECT_LE(w["lat"].toDouble(), 55.0);
        // The id is a JSON string here. toULongLong gives 0 for text that is no number, which
        // fails the comparison as well.
        EXPECT_GT(w["webcamid"].toString().toULongLong(), 4294967296ull);  // above 32 bits
    }
    EXPECT_EQ(europe["webcams"].toObject()["count"].toInt(), int(names.size()));

    // Across the date line: from 170 E eastward 40 degrees.
    const auto pacific = titles(webcams("-40", "170", "30", "210"));
    // The east edge 210 stands for 150 W. Auckland, near 175 E, lies inside as it is; Honolulu,
    // near 158 W, only counts once 360 is added: -158 + 360 = 202, between 170 and 210.
    EXPECT_TRUE(pacific.count("Auckland, NZ"));
    EXPECT_TRUE(pacific.count("Honolulu, US"));
    // The open ocean, and the empty rectangle the client asks for when it connects.
    EXPECT_TRUE(titles(webcams("-60", "-140", "-50", "-120")).empty());
    // Infinite bounds are a valid request that matches nothing, unlike "nan", which fails with
    // code 4 in RequestsItCannotTakeFail.
    const QJsonObject none = webcams("inf", "inf", "inf", "inf", "0");
    EXPECT_EQ(none["status"].toString(), "ok");
    EXPECT_TRUE(titles(none).empty());
}

// The zoom level limits how many (the most populous first): 16 at level 0, twice as many per
// level, 200 at most.
TEST_F(StandinWebCams, ZoomLimitsTheCount) {
    const auto world = [](const char* z) {
        return titles(webcams("-90", "-180", "90", "180", z)).size();
    };
    EXPECT_EQ(world("0"), 16u);
    EXPECT_EQ(world("1"), 32u);
    // Doubling from 16 would give 16 * 2^4 = 256 at level 4, so this is the case where the upper
    // limit takes over.
    EXPECT_EQ(world("4"), 200u);
    EXPECT_TRUE(titles(webcams("-90", "-180", "90", "180", "0")).count("Shanghai, CN"));
}

TEST_F(StandinWebCams, RequestsItCannotTakeFail) {
    struct Case {
        const char *swLat, *z, *devid, *method;
        int code;
    };
    // Each row spoils one parameter and leaves the rest valid: an empty devid gives code 1,
    // another method 2, and a latitude or zoom that cannot be used 4. For the zoom that means a
    // fraction or a negative number.
    const Case cases[] = {
        {"10", "3", "", "wct.map.get_webcams", 1},    {"10", "3", "x", "wct.webcams.list", 2},
        {"nan", "3", "x", "wct.map.get_webcams", 4},  {"ten", "3", "x", "wct.map.get_webcams", 4},
        {"10", "3.5", "x", "wct.map.get_webcams", 4}, {"10", "-1", "x", "wct.map.get_webcams", 4}};
    for (const Case& c : cases) {
        const QJsonObject answer = webcams(c.swLat, "0", "20", "10", c.z, c.devid, c.method);
        EXPECT_EQ(answer["status"].toString(), "fail") << c.swLat << c.devid << c.method;
        // An answer without an error object reads as code 0, which no row expects.
        EXPECT_EQ(answer["error"].toObject()["code"].toInt(), c.code);
    }
}

TEST_F(StandinWebCams, SamplePicturesOfListedWebcams) {
    const QJsonObject europe = webcams("40", "0", "55", "20");
    // The first webcam listed stands for all. The rectangle is the one in which
    // WebcamsInsideTheRectangle finds Paris and Berlin, so the list has a first entry.
    const std::string id = europe["webcams"]
                               .toObject()["webcam"]
                               .toArray()[0]
                               .toObject()["webcamid"]
                               .toString()
                               .toStdString();
    // Each kind has one extension and one size in pixels; only the icon is a PNG.
    const std::pair<const char*, QSize> kinds[] = {{"icon/%s.png", {48, 48}},
                                                   {"thumbnail/%s.jpg", {128, 96}},
                                                   {"toenail/%s.jpg", {200, 150}},
                                                   {"preview/%s.jpg", {400, 224}}};
    for (const auto& [pattern, size] : kinds) {
        std::string path = std::string("/webcams/images/") + pattern;
        path.replace(path.find("%s"), 2, id);
        const StandinReply reply = get(path);
        ASSERT_EQ(reply.status, 200) << path;
        // The size is read from the decoded picture. Data that cannot be decoded gives a null
        // image of size 0 x 0 and fails here.
        EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(reply.body)).size(), size) << path;
    }
    // Besides the unlisted id, these are the right kind with the wrong extension, a number too
    // large for 64 bits, a name without extension, no name at all, and an unknown kind.
    for (const std::string& bad : std::vector<std::string>{
             "/webcams/images/thumbnail/" + id + ".png", "/webcams/images/icon/" + id + ".jpg",
             "/webcams/images/thumbnail/1000.jpg",  // not listed
             "/webcams/images/thumbnail/99999999999999999999999.jpg",
             "/webcams/images/thumbnail/" + id, "/webcams/images/",
             "/webcams/images/movie/" + id + ".jpg"})
        EXPECT_EQ(get(bad).status, 404) << bad;
}

// With the option "many-webcams", every answer lists that many webcams made round the set's
// places, whatever its rectangle, tight enough that 102,000 go in one 4 MiB answer; each has
// its pictures and its page.
TEST(StandinManyWebCams, EveryAnswerListsThemAllInFourMiB) {
    testsupport::ensureQtApp();
    StandinServer server(
        DataSet(testsupport::StandinProcess::sampleDirectory(), QDateTime::currentDateTimeUtc()));
    server.setOption("many-webcams", "102000");
    addAllFeeds(server);
    const auto get = [&](const std::string& path) { return ask(server, path); };
    // Returns the raw reply, since the test measures the body and compares it byte for byte before
    // parsing it.
    const auto directory = [&](const char* swLat, const char* swLng, const char* neLat,
                               const char* neLng) {
        return ask(server, "/webcams/rest",
                   {{"method", "wct.map.get_webcams"},
                    {"sw_lat", swLat},
                    {"sw_lng", swLng},
                    {"ne_lat", neLat},
                    {"ne_lng", neLng},
                    {"z", "3"},
                    {"format", "json"},
                    {"devid", "test"}});
    };
    // The same stretch of ocean gives an empty list in the ordinary set, so whatever is listed
    // here comes from the option.
    const StandinReply ocean = directory("-60", "-140", "-50", "-120");
    ASSERT_EQ(ocean.status, 200);
    // 4 MiB is 4,194,304 bytes, which leaves about 41 bytes for each of the 102,000 webcams, field
    // names included. A longer field or more decimals soon breaks this bound.
    EXPECT_LE(ocean.body.size(), size_t(4) << 20);
    EXPECT_EQ(directory("inf", "inf", "inf", "inf").body, ocean.body);
    const QJsonObject answer =
        QJsonDocument::fromJson(QByteArray::fromStdString(ocean.body)).object();
    EXPECT_EQ(answer["status"].toString(), "ok");
    const QJsonArray list = answer["webcams"].toObject()["webcam"].toArray();
    // Fatal on failure, because list[0] is read further down.
    ASSERT_EQ(list.size(), 102000);
    std::set<qint64> ids;
    for (const auto& value : list) {
        const QJsonObject w = value.toObject();
        // Here the ids are JSON numbers, not strings as in the ordinary answer. toInteger gives 0
        // for a string, so quoted ids would collapse into one and fail the count below.
        ids.insert(w["webcamid"].toInteger());
        EXPECT_LE(std::abs(w["lng"].toDouble()), 180.0);
        EXPECT_LE(std::abs(w["lat"].toDouble()), 90.0);
    }
    EXPECT_EQ(ids.size(), 102000u);
    // The set is ordered, so its first element is the smallest id.
    EXPECT_EQ(*ids.begin(), 1);
    // The most inhabited place first, to a tenth of a degree.
    EXPECT_EQ(list[0].toObject()["lng"].toDouble(), 121.5);
    // Exact comparison works because the parsed decimal and the literal round to the same double.
    EXPECT_EQ(list[0].toObject()["lat"].toDouble(), 31.2);

    // The last id made and the one just past it: the pictures end where the list does.
    EXPECT_EQ(get("/webcams/images/thumbnail/102000.jpg").status, 200);
    EXPECT_EQ(get("/webcams/images/thumbnail/102001.jpg").status, 404);
    const StandinReply page = get("/webcam/5");
    ASSERT_EQ(page.status, 200);
    // The comma ends the number, so the page of webcam 50 would not match.
    EXPECT_NE(page.body.find("Webcam 5, "), std::string::npos);
}
