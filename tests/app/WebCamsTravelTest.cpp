// The webcam directory client against a directory on a free port: requests driven by the
// view, the merge of answers, failures, image downloads with their limit and retry pauses.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/WebCamsTravel.h"
#include "platform/Dispatch.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/HttpServer.h"

using namespace app;

namespace {

// Encodes a one-colour picture in memory, so the test server can hand out real JPEG bytes without
// a file on disk. The buffer has to be open for writing before the image is saved into it.
std::string jpeg(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes.toStdString();
}

// Writes the directory's JSON by hand. Titles go in unescaped, so a title with a quote or a
// backslash would break the document. std::to_string gives coordinates six decimals: 7.75 becomes
// 7.750000. An empty vector still gives a well-formed answer, with count 0 and an empty array.
std::string answer(const std::string& status, const std::vector<WebCamListing>& webcams) {
    std::string list;
    for (const auto& w : webcams) {
        if (!list.empty()) list += ",";
        list += "{\"webcamid\":" + std::to_string(w.webcamId) + ",\"title\":\"" + w.title +
                "\",\"lng\":" + std::to_string(w.longitude) +
                ",\"lat\":" + std::to_string(w.latitude) + "}";
    }
    return "{\"status\":\"" + status +
           "\",\"webcams\":{\"count\":" + std::to_string(webcams.size()) + ",\"webcam\":[" + list +
           "]}}";
}

// Runs a client against a local server that plays both the directory (/rest) and the image store
// (/img). Tests set the next answer, drive the client through the main loop, then look at the
// recorded queries, the client's state and the number of delegate calls.
class WebCamClient : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::ensureApplication();
        // Status and body are read when a request arrives, so answerWith can change the answer at
        // any time without registering the path again.
        server.on("/rest", [this](const testsupport::HttpServerRequest& r) {
            std::lock_guard lock(mutex);
            queries.push_back(r.params);
            return testsupport::HttpServerReply(directoryStatus, directoryBody, "application/json");
        });
    }

    // Holds for every directory request from now on, until the next call; a test calls it before
    // the request it is meant for.
    void answerWith(int status, std::string body) {
        std::lock_guard lock(mutex);
        directoryStatus = status;
        directoryBody = std::move(body);
    }
    // The developer id has a space in it on purpose, so that the escaping of query values shows in
    // the tests.
    WebCamDirectorySettings settings() {
        WebCamDirectorySettings s;
        s.restEndpoint = server.url("/rest");
        s.imageServer = server.url("/img");
        s.developerId = "dev id";
        // Reads the clock through the fixture instead of copying its value: a test that moves the
        // clock moves the time of a client that already exists.
        s.now = [this] { return clock.load(); };
        return s;
    }
    // Every client made here counts into the same delegateCalls, so tests compare with a known
    // count or one taken just before.
    std::unique_ptr<WebCamsTravel> client() {
        return std::make_unique<WebCamsTravel>([this](WebCamsTravel&) { ++delegateCalls; },
                                               settings());
    }
    // Asks for the whole world and waits for the answer.
    void ask(WebCamsTravel& c, const GeoRect& rect = {-180, 90, 360, -180}) {
        // A rect starts at its north-west corner and its height is negative: the default runs from
        // latitude 90 down by 180 to -90, and from longitude -180 over 360 degrees.
        c.executeJSONWebCamRequestForViewRect(rect, 1);
        // On a timeout the ASSERT leaves only this helper. The failure is recorded, but the
        // calling test runs on.
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !c.webCamRequestIsRunning(); }, 10));
    }
    // Counts the queries to /rest alone; image downloads are seen only in the server's own counts.
    int directoryRequests() {
        std::lock_guard lock(mutex);
        return int(queries.size());
    }

    testsupport::HttpServer server;
    // Guards the answer's status and body and the list of queries, which the server's handler and
    // the test both use.
    std::mutex mutex;
    int directoryStatus = 200;
    std::string directoryBody = answer("ok", {});
    // The parameters of each directory request in order of arrival. A multimap keeps a key that
    // was sent twice, so count(key) == 1 also proves there is no repeat.
    std::vector<std::multimap<std::string, std::string>> queries;
    // The client's time in seconds. It stands still unless a test moves it, so pauses can be
    // checked to a hundredth of a second without waiting.
    std::atomic<double> clock{1000.0};
    int delegateCalls = 0;
};

const std::vector<WebCamListing> kThree = {{1001, "Zermatt", 7.75, 46.02},
                                           {1002, "Tromsø", 18.95, 69.65},
                                           {1003, "Cusco", -71.97, -13.53}};

}  // namespace

// The expected levels follow 1 + log2(scale), rounded: 2.9 has the logarithm 1.54, which rounds to
// 2 and gives level 3, and 0.5 gives 1 - 1 = 0. Zero and negative scales have no logarithm and get
// level 1.
TEST(WebCamZoom, LevelFromTheViewScale) {
    const std::pair<float, int> cases[] = {{4.0f, 3}, {1.0f, 1}, {2.0f, 2}, {0.5f, 0},
                                           {2.9f, 3}, {0.0f, 1}, {-3.0f, 1}};
    for (const auto& [scale, zoom] : cases)
        EXPECT_EQ(WebCamsTravel::zoomLevelForViewScale(scale), zoom) << scale;
    // 2^1.5: the half goes away from zero.
    EXPECT_EQ(WebCamsTravel::zoomLevelForViewScale(2.8284272f), 3);
}

TEST(WebCamRequestRect, GlobeWidensTheLongitudes) {
    const GeoRect flat{10, 60, 20, -20};  // middle latitude 50
    const GeoRect same = WebCamsTravel::requestRectForViewRect(flat, false);
    EXPECT_EQ(same.width, 20);
    // Degrees of longitude shrink with the cosine of the latitude, so the width is divided by
    // cos(50) = 0.643: 20 becomes about 31.1. The rect grows evenly on both sides, which keeps its
    // centre at longitude 20, and the latitudes stay as they are.
    const GeoRect wide = WebCamsTravel::requestRectForViewRect(flat, true);
    EXPECT_NEAR(wide.width, 20 / std::cos(50 * M_PI / 180), 1e-9);
    EXPECT_NEAR(wide.x + wide.width / 2, 20, 1e-9);
    EXPECT_EQ(wide.y, 60);
    EXPECT_EQ(wide.height, -20);
    // The middle latitude is 89, whose cosine is 0.017. Without the lower bound of 0.1 the width
    // would be about 573 degrees, more than once round the globe.
    const GeoRect polar = WebCamsTravel::requestRectForViewRect({0, 90, 10, -2}, true);
    EXPECT_NEAR(polar.width, 100, 1e-9);  // cos(89) <= 0.1: ten times
}

TEST_F(WebCamClient, ConnectAsksForNoAreaWithTheQueryKeys) {
    auto c = client();
    c->connect();
    // The main loop has not run since connect(), so the answer cannot have been taken in yet.
    EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Connecting);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !c->webCamRequestIsRunning(); }, 10));
    EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Answered);
    ASSERT_EQ(directoryRequests(), 1);
    const auto& q = queries[0];
    const std::pair<const char*, const char*> expected[] = {
        {"hl", "en"},       {"method", "wct.map.get_webcams"},
        {"sw_lat", "inf"},  {"sw_lng", "inf"},
        {"ne_lat", "inf"},  {"ne_lng", "inf"},
        {"z", "0"},         {"format", "json"},
        {"devid", "dev id"}};
    for (const auto& [key, value] : expected) {
        ASSERT_EQ(q.count(key), 1u) << key;
        EXPECT_EQ(q.find(key)->second, value) << key;
    }
    // South is y + height, 50 - 2.5 = 47.5, and east is x + width, 10 + 5 = 15. Here the raw
    // address is checked, with the space as %20; the server above saw the value already decoded.
    WebCamRequest request(settings());
    EXPECT_NE(request.urlForRect({10, 50, 5, -2.5}, 4)
                  .find("?hl=en&method=wct.map.get_webcams&sw_lat=47.500000&sw_lng=10.000000&"
                        "ne_lat=50.000000&ne_lng=15.000000&z=4&format=json&devid=dev%20id"),
              std::string::npos);
}

// Another status, an error answer (even one whose body reads "ok") or broken JSON count as a
// failure: status 3, and the webcams stay.
TEST_F(WebCamClient, FailuresGiveStatusThreeAndKeepTheWebcams) {
    auto c = client();
    answerWith(200, answer("ok", kThree));
    ask(*c);
    ASSERT_EQ(c->getWebCams().size(), 3u);
    const auto kept = c->getWebCamForId(1002);
    // The "fail", 500 and 404 bodies carry an empty list: a client that overlooked the status
    // would drop all its webcams. The cut after 40 characters falls inside the key "webcam", so
    // that JSON never closes.
    const std::pair<int, std::string> failures[] = {
        {200, answer("fail", {})},         {500, answer("ok", {})},
        {404, answer("ok", {})},           {200, answer("ok", kThree).substr(0, 40)},
        {200, "<html>maintenance</html>"},
    };
    for (const auto& [status, body] : failures) {
        SCOPED_TRACE(body);
        answerWith(status, body);
        // A failed request must not call the delegate, so the count is taken afresh for each case.
        const int calls = delegateCalls;
        ask(*c);
        EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Failed);
        EXPECT_EQ(c->getWebCams().size(), 3u);
        EXPECT_EQ(c->getWebCamForId(1002), kept);
        EXPECT_EQ(delegateCalls, calls);
    }
    answerWith(200, answer("ok", kThree));
    ask(*c);
    EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Answered);
}

TEST_F(WebCamClient, NoAnswerAtAllIsAFailure) {
    WebCamDirectorySettings s = settings();
    // Nobody listens on this port, so there is no HTTP status at all, unlike the error answers
    // above.
    s.restEndpoint = "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort());
    WebCamsTravel c([](WebCamsTravel&) {}, s);
    c.connect();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !c.webCamRequestIsRunning(); }, 10));
    EXPECT_EQ(c.getConnectionStatus(), WebCamsTravel::Failed);
}

// A webcam listed again keeps its object and its images; an unlisted one is dropped; an empty
// list drops all with one delegate call.
TEST_F(WebCamClient, MergeKeepsListedWebcamsAndDropsTheRest) {
    server.on("/img/thumbnail/1002.jpg",
              testsupport::HttpServerReply(200, jpeg(64, 48, Qt::red), "image/jpeg"));
    auto c = client();
    answerWith(200, answer("ok", kThree));
    ask(*c);
    EXPECT_EQ(delegateCalls, 1);
    const auto tromso = c->getWebCamForId(1002);
    ASSERT_NE(tromso, nullptr);
    EXPECT_EQ(tromso->title(), "Tromsø");
    EXPECT_DOUBLE_EQ(tromso->latitude(), 69.65);
    EXPECT_TRUE(tromso->getPOIImage().isNull());  // asks for the thumbnail
    c->downloadWebCamImages();
    // The arrival of an image is told through the same delegate as a changed list, so the second
    // call marks the end of the download.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return delegateCalls == 2; }, 10));
    EXPECT_FALSE(tromso->getPOIImage().isNull());

    // Keeps 1002, drops 1001 and 1003 and adds 1004. All of that together makes a single delegate
    // call.
    answerWith(200, answer("ok", {kThree[1], {1004, "Hilo", -155.09, 19.72}}));
    ask(*c);
    EXPECT_EQ(delegateCalls, 3);
    EXPECT_EQ(c->getWebCamForId(1002), tromso);
    EXPECT_FALSE(c->getWebCamForId(1002)->getPOIImage().isNull());
    EXPECT_EQ(c->getWebCamForId(1001), nullptr);
    EXPECT_EQ(c->getWebCamForId(1003), nullptr);
    EXPECT_NE(c->getWebCamForId(1004), nullptr);

    ask(*c);  // the same list: nothing changes, nobody is told
    EXPECT_EQ(delegateCalls, 3);

    // An empty list with status "ok" is a valid answer, not a failure: it clears the webcams and
    // leaves the status at Answered.
    answerWith(200, answer("ok", {}));
    ask(*c);
    EXPECT_TRUE(c->getWebCams().empty());
    EXPECT_EQ(delegateCalls, 4);
    EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Answered);
}

// Ids are kept whole: two webcams whose ids share their low 32 bits are two webcams.
TEST_F(WebCamClient, WebcamsAreKeyedByTheirFull64BitId) {
    // high is 3 * 2^32 + 1234567 = 12886136455. Cut to 32 bits it would equal low, and one webcam
    // would replace the other.
    const uint64_t low = 1234567, high = (uint64_t(3) << 32) | low;
    // Written out because answer() gives ids and coordinates only as numbers, while here the first
    // webcam has them as strings. The last id is 2^64 - 1, which a double cannot hold exactly, so
    // ids must not be read by way of one.
    answerWith(200,
               "{\"status\":\"ok\",\"webcams\":{\"webcam\":["
               "{\"webcamid\":\"" +
                   std::to_string(high) +
                   "\",\"lng\":\"1.5\",\"lat\":\"2.5\"},"
                   "{\"webcamid\":" +
                   std::to_string(low) +
                   ",\"lng\":3,\"lat\":4},"
                   "{\"webcamid\":18446744073709551615,\"lng\":5,\"lat\":6}]}}");
    auto c = client();
    ask(*c);
    ASSERT_EQ(c->getWebCams().size(), 3u);
    EXPECT_EQ(c->getWebCamForId(high)->longitude(), 1.5);
    EXPECT_EQ(c->getWebCamForId(low)->longitude(), 3.0);
    EXPECT_EQ(c->getWebCamForId(UINT64_MAX)->latitude(), 6.0);
    EXPECT_EQ(c->getWebCamForId(high)->urlForImageType(WebCamImageThumbnail),
              server.url("/img/thumbnail/" + std::to_string(high) + ".jpg"));
}

// A view that hardly changed sends nothing; a clear change waits half a second for the view
// to settle; a jump to an area without overlap goes at once.
TEST_F(WebCamClient, RequestsFollowTheViewWhenItChangedAndSettled) {
    auto c = client();
    const GeoRect view{0, 50, 40, -30};
    // Each step stands for 0.125 s at view scale 4, which is zoom level 3. A request it starts is
    // waited for, so the next step meets an idle client.
    auto step = [&](const GeoRect& rect) {
        c->updateWebCamsForViewRect(rect, 0.125f, false, 4.0f);
        if (c->webCamRequestIsRunning()) {
            EXPECT_TRUE(
                platform::runMainLoopUntil([&] { return !c->webCamRequestIsRunning(); }, 10));
        }
    };
    step(view);  // the first view goes at once
    ASSERT_EQ(directoryRequests(), 1);
    EXPECT_EQ(queries[0].find("z")->second, "3");
    step({1, 50, 40, -30});  // 97.5 % overlap
    // Larger than the last view on two sides, yet 1200 of its 1235.25 square degrees are shared,
    // about 97 %, so nothing is sent.
    step({0, 50.5, 40.5, -30.5});
    step(view);
    EXPECT_EQ(directoryRequests(), 1);

    step({10, 50, 40, -30});  // 75 % overlap: wait half a second
    EXPECT_EQ(directoryRequests(), 1);
    EXPECT_FLOAT_EQ(c->updateDelay(), 0.5f);
    // Three steps use up 0.375 of the 0.5 s; the fourth, below, brings the wait to zero and sends
    // the request. 0.125 is exact in binary, so no rounding shifts the step at which this happens.
    for (int i = 0; i < 3; ++i) step({12, 50, 40, -30});  // still moving: the wait goes on
    EXPECT_EQ(directoryRequests(), 1);
    step({12, 50, 40, -30});
    ASSERT_EQ(directoryRequests(), 2);
    EXPECT_EQ(queries[1].find("sw_lng")->second, "12.000000");  // the view at the end

    step({-150, -10, 20, -20});  // no overlap: at once
    EXPECT_EQ(directoryRequests(), 3);
    // A null view asks the directory for nothing. The test of failed images uses such calls to
    // drive the downloads alone.
    c->updateWebCamsForViewRect(GeoRect::null(), 0.1f, false, 1.0f);
    EXPECT_EQ(directoryRequests(), 3);
}

// At most five image downloads run at once; the others follow as they finish.
TEST_F(WebCamClient, AtMostFiveDownloadsInFlight) {
    std::vector<WebCamListing> many;
    std::atomic<int> running{0}, most{0};
    for (uint64_t id = 1; id <= 12; ++id) {
        many.push_back({id, "cam", double(id), 0.0});
        server.on("/img/thumbnail/" + std::to_string(id) + ".jpg",
                  [&, image = jpeg(32, 32, Qt::blue)](const testsupport::HttpServerRequest&) {
                      const int now = ++running;
                      // Raises the maximum to now without a lock. When another thread changed it
                      // first, the failed exchange loads the new value into m and the loop
                      // compares again, ending once the maximum is at least now.
                      for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
                      }
                      // Holds each answer back long enough for downloads to overlap; with instant
                      // answers the limit might never be reached.
                      std::this_thread::sleep_for(std::chrono::milliseconds(150));
                      --running;
                      return testsupport::HttpServerReply(200, image, "image/jpeg");
                  });
    }
    answerWith(200, answer("ok", many));
    auto c = client();
    ask(*c);
    // The getter marks the thumbnail as wanted; downloadWebCamImages then starts what is wanted.
    for (const auto& w : c->getWebCams()) w->getPOIImage();
    c->downloadWebCamImages();
    EXPECT_EQ(c->numSimultaneousIconUpdates(), 5);
    c->downloadWebCamImages();
    EXPECT_EQ(c->numSimultaneousIconUpdates(), 5);
    int highest = 0;
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            // Every poll of the condition fills the places of finished downloads, so the remaining
            // seven images follow until each webcam has its pin.
            c->downloadWebCamImages();
            highest = std::max(highest, c->numSimultaneousIconUpdates());
            for (const auto& w : c->getWebCams())
                if (w->imageForType(WebCamImagePin).isNull()) return false;
            return true;
        },
        20));
    EXPECT_EQ(highest, 5);
    // The server may see fewer than five at once, since a download counts for the client before
    // its request arrives. Hence an upper bound here and an exact value for the client.
    EXPECT_LE(most.load(), 5);
    // One directory request and twelve thumbnails: no image was fetched twice.
    EXPECT_EQ(server.totalRequestCount(), 1 + 12);
    EXPECT_GT(c->traffic(), 12u * 100u);
}

// A missing, broken or undecodable image is asked for again only after its pause (2, 4, 8,
// 16 s), and given up after five tries.
TEST_F(WebCamClient, AFailedImageWaitsOutItsPauseAndIsGivenUp) {
    // The 500 carries a proper JPEG, so the status alone must make it a failure; the last reply
    // has a good status but bytes that are no image.
    const testsupport::HttpServerReply replies[] = {
        {404, "not found"}, {500, jpeg(8, 8, Qt::green), "image/jpeg"}, {200, "no image"}};
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.status);
        server.on("/img/thumbnail/1001.jpg", reply);
        server.resetCounts();
        answerWith(200, answer("ok", {kThree[0]}));
        // A new client for each reply starts with no failures counted, as resetCounts does for the
        // server. The clock simply runs on, since pauses count from the last failure.
        auto c = client();
        ask(*c);
        const auto cam = c->getWebCamForId(1001);
        // Lets the client start whatever is due at the current clock, then waits until no download
        // is running.
        auto settle = [&] {
            c->updateWebCamsForViewRect(GeoRect::null(), 0.1f, false, 1.0f);
            ASSERT_TRUE(platform::runMainLoopUntil(
                [&] { return c->numSimultaneousIconUpdates() == 0; }, 10));
        };
        // Asked for once only: a failed image stays wanted, and the later tries come without
        // another call of the getter.
        cam->getPOIImage();
        // Each round moves the clock by its pause plus 0.01 s, so the five tries fall at 0, 2.01,
        // 6.02, 14.03 and 30.04 s after the first.
        double pause = 2.0;
        for (int attempt = 1; attempt <= kMaxImageAttempts; ++attempt) {
            settle();
            // With the clock unmoved, a second pass must not ask again; the counts below would
            // show it.
            settle();
            EXPECT_EQ(server.requestCount("/img/thumbnail/1001.jpg"), attempt);
            EXPECT_EQ(cam->failureCount(WebCamImageThumbnail), attempt);
            clock = clock + pause - 0.01;  // not yet
            settle();
            EXPECT_EQ(server.requestCount("/img/thumbnail/1001.jpg"), attempt);
            clock = clock + 0.02;
            pause *= 2;
        }
        // Given up: nothing more is asked, whatever the getters do.
        EXPECT_TRUE(cam->getPOIImage().isNull());
        EXPECT_FALSE(cam->hasLoadingRequest());
        // Far longer than any of the pauses, so only the limit on tries can explain that no
        // request follows.
        clock = clock + 1000;
        settle();
        EXPECT_EQ(server.requestCount("/img/thumbnail/1001.jpg"), kMaxImageAttempts);
    }
}

// The preview is the "toenail" on a phone and the "preview" on a tablet; until it arrives the
// thumbnail stands in.
TEST_F(WebCamClient, PreviewImageByDeviceKind) {
    for (const bool tablet : {false, true}) {
        WebCam cam(77, "t", 0, 0, "http://x", tablet);
        // The pictures differ in size, 4 and 9 pixels, so the size alone tells which one
        // getPreviewImage returned.
        cam.setImageForType(WebCamImageThumbnail, QImage(4, 4, QImage::Format_RGB32));
        EXPECT_EQ(cam.getPreviewImage().size(), QSize(4, 4));
        EXPECT_EQ(cam.nextWantedKind(0), tablet ? WebCamImagePreview : WebCamImageToenail);
        cam.getPreviewImage();
        cam.imageLoaded(tablet ? WebCamImagePreview : WebCamImageToenail);
        EXPECT_FALSE(cam.hasLoadingRequest());
        cam.setImageForType(tablet ? WebCamImagePreview : WebCamImageToenail,
                            QImage(9, 9, QImage::Format_RGB32));
        EXPECT_EQ(cam.getPreviewImage().size(), QSize(9, 9));
    }
}

// The pin: the thumbnail cut to a circle inside a dark ring, with a pointer whose tip is the
// bottom centre; transparent around.
TEST(WebCamPin, CircleRingAndPointer) {
    apptest::ensureApplication();
    QImage thumb(128, 96, QImage::Format_RGB32);
    thumb.fill(QColor(250, 200, 0));
    const QImage pin = WebCamsTravel::createpickerImage(thumb);
    // The radius is half the shorter side, 96 / 2 = 48, and 7 pixels around it hold the ring. The
    // centre is thus at 55 and the pin 110 wide; the pointer adds 20 below, for a height of 130.
    const int c = 48 + 7;
    ASSERT_EQ(pin.size(), QSize(2 * c, 2 * c + 20));
    auto at = [&](int x, int y) { return pin.pixelColor(x, y); };
    EXPECT_EQ(at(c, c).red(), 250);  // the image in the middle
    EXPECT_EQ(at(c, c).alpha(), 255);
    // y is 10 here: the circle's top edge lies at 55 - 48 = 7, so this is 3 pixels inside it,
    // while y = 3 in the next check falls in the ring above.
    EXPECT_NEAR(at(c, c - 48 + 3).green(), 200, 2);  // inside the circle, near its top
    EXPECT_NEAR(at(c, 3).red(), 26, 2);              // the ring
    EXPECT_EQ(at(1, 1).alpha(), 0);                  // corners
    EXPECT_EQ(at(2 * c - 2, 2 * c + 18).alpha(), 0);
    EXPECT_NEAR(at(c, 2 * c + 17).red(), 26, 2);  // the pointer just above its tip
    EXPECT_EQ(at(c, 2 * c + 17).alpha(), 255);
    // At a screen scale of 2 the same pin in points, twice the pixels.
    const QImage sharp = WebCamsTravel::createpickerImage(thumb, 2.0f);
    // 220 by 260 pixels, which at a device pixel ratio of 2 are again 110 by 130 points.
    EXPECT_EQ(sharp.size(), QSize(4 * c, 4 * c + 40));
    EXPECT_EQ(sharp.deviceIndependentSize().toSize(), pin.size());
}

TEST(WebCamAnswer, ReadsWhatItCanAndSkipsTheRest) {
    // Only 12 and 15 pass. The others fall to a negative id, trailing text in an id, a longitude
    // of 200, a missing longitude, an entry that is no object and a fractional id. 15.0 counts as
    // whole, latitude -90 is still in range, and a title that is no string is read as empty.
    const auto list = WebCamsTravel::parseWebCamDirectoryAnswer(
        R"({"status":"ok","webcams":{"webcam":[)"
        R"({"webcamid":"12","title":"A","lng":"8.5","lat":"47.4"},)"
        R"({"webcamid":-3,"lng":1,"lat":1},)"
        R"({"webcamid":"12x","lng":1,"lat":1},)"
        R"({"webcamid":13,"lng":200,"lat":1},)"
        R"({"webcamid":14,"lat":1},)"
        R"({"webcamid":15.0,"title":7,"lng":-1e-3,"lat":-90},)"
        R"("odd",)"
        R"({"webcamid":16.5,"lng":1,"lat":1}]}})");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].webcamId, 12u);
    EXPECT_EQ((*list)[0].title, "A");
    EXPECT_EQ((*list)[0].longitude, 8.5);
    EXPECT_EQ((*list)[1].webcamId, 15u);
    EXPECT_EQ((*list)[1].title, "");
    // An "ok" without a list is an empty list, which drops all webcams; no value means failure,
    // which keeps them. The status is compared with its case, so "OK" fails.
    EXPECT_TRUE(WebCamsTravel::parseWebCamDirectoryAnswer(R"({"status":"ok"})")->empty());
    EXPECT_FALSE(WebCamsTravel::parseWebCamDirectoryAnswer(R"({"status":"OK"})").has_value());
    EXPECT_FALSE(WebCamsTravel::parseWebCamDirectoryAnswer("[1,2]").has_value());
    EXPECT_FALSE(WebCamsTravel::parseWebCamDirectoryAnswer("").has_value());
}
