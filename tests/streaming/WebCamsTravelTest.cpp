// The webcam directory client against the stand-in service on a free port: requests driven
// by the view, the merge of answers, failures, image downloads with their limit and retry
// pauses; and its parts (zoom, request rectangle, answer reader, pin).
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "streaming/webcams/WebCamsTravel.h"
#include "tests/support/HttpServer.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/QtApp.h"
#include "tests/support/StandinProcess.h"

using namespace streaming;

namespace {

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

// The client against the stand-in service's webcam directory (one server for the suite;
// faults are set per test and cleared after it).
class WebCamDirectory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::ensureQtApp();
        standin_ = new testsupport::StandinProcess();
    }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    void SetUp() override { logMark = standin_->log().size(); }
    void TearDown() override { standin_->clearFaults(); }

    static void provoke(const std::string& prefix, const std::string& kind) {
        ASSERT_EQ(standin_->setFault(prefix, kind), 200);
    }
    // Requests answered since the test began whose target starts with `prefix`, as logged.
    int answered(const std::string& prefix) {
        const std::string log = standin_->log().substr(logMark);
        int n = 0;
        for (size_t at = log.find("GET " + prefix); at != std::string::npos;
             at = log.find("GET " + prefix, at + 1))
            ++n;
        return n;
    }
    std::string firstTarget(const std::string& prefix) {
        const std::string log = standin_->log().substr(logMark);
        const size_t at = log.find("GET " + prefix);
        if (at == std::string::npos) return {};
        return log.substr(at + 4, log.find(' ', at + 4) - at - 4);
    }

    WebCamDirectorySettings settings() {
        WebCamDirectorySettings s;
        s.restEndpoint = standin_->url("/webcams/rest");
        s.imageServer = standin_->url("/webcams/images");
        s.developerId = "nubiglobe test";
        s.now = [this] { return clock.load(); };
        return s;
    }
    std::unique_ptr<WebCamsTravel> client() {
        return std::make_unique<WebCamsTravel>([this](WebCamsTravel&) { ++delegateCalls; },
                                               settings());
    }
    // Asks for `rect` at zoom 3 and waits for the answer.
    void ask(WebCamsTravel& c, const ::GeoRect& rect) {
        c.executeJSONWebCamRequestForViewRect(rect, 3);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !c.webCamRequestIsRunning(); }, 10));
    }
    std::shared_ptr<WebCam> byTitle(const WebCamsTravel& c, const std::string& title) {
        for (const auto& w : c.getWebCams())
            if (w->title() == title) return w;
        return nullptr;
    }

    static testsupport::StandinProcess* standin_;
    size_t logMark = 0;
    std::atomic<double> clock{1000.0};
    int delegateCalls = 0;
};

testsupport::StandinProcess* WebCamDirectory::standin_ = nullptr;

const ::GeoRect kEurope{0, 55, 20, -15};       // 0..20 E, 40..55 N
const ::GeoRect kEastEurope{10, 55, 20, -15};  // 10..30 E
const ::GeoRect kOpenOcean{-140, -50, 20, -10};

}  // namespace

TEST(WebCamZoom, LevelFromTheViewScale) {
    const std::pair<float, int> cases[] = {{4.0f, 3}, {1.0f, 1}, {2.0f, 2}, {0.5f, 0},
                                           {2.9f, 3}, {0.0f, 1}, {-3.0f, 1}};
    for (const auto& [scale, zoom] : cases)
        EXPECT_EQ(WebCamsTravel::zoomLevelForViewScale(scale), zoom) << scale;
    // 2^1.5: the half goes away from zero.
    EXPECT_EQ(WebCamsTravel::zoomLevelForViewScale(2.8284272f), 3);
}

TEST(WebCamRequestRect, GlobeWidensTheLongitudes) {
    const ::GeoRect flat{10, 60, 20, -20};  // middle latitude 50
    const ::GeoRect same = WebCamsTravel::requestRectForViewRect(flat, false);
    EXPECT_EQ(same.width, 20);
    const ::GeoRect wide = WebCamsTravel::requestRectForViewRect(flat, true);
    EXPECT_NEAR(wide.width, 20 / std::cos(50 * M_PI / 180), 1e-9);
    EXPECT_NEAR(wide.x + wide.width / 2, 20, 1e-9);
    EXPECT_EQ(wide.y, 60);
    EXPECT_EQ(wide.height, -20);
    const ::GeoRect polar = WebCamsTravel::requestRectForViewRect({0, 90, 10, -2}, true);
    EXPECT_NEAR(polar.width, 100, 1e-9);  // cos(89) <= 0.1: ten times
}

TEST_F(WebCamDirectory, ConnectAsksForNoAreaWithTheQueryKeys) {
    auto c = client();
    c->connect();
    EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Connecting);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !c->webCamRequestIsRunning(); }, 10));
    EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Answered);
    EXPECT_TRUE(c->getWebCams().empty());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return answered("/webcams/rest") == 1; }, 5));
    EXPECT_EQ(firstTarget("/webcams/rest"),
              "/webcams/rest?hl=en&method=wct.map.get_webcams&sw_lat=inf&sw_lng=inf&ne_lat=inf&"
              "ne_lng=inf&z=0&format=json&devid=nubiglobe%20test");
    EXPECT_EQ(WebCamRequest(settings()).urlForRect({10, 50, 5, -2.5}, 4),
              standin_->url("/webcams/rest?hl=en&method=wct.map.get_webcams&sw_lat=47.500000&"
                            "sw_lng=10.000000&ne_lat=50.000000&ne_lng=15.000000&z=4&"
                            "format=json&devid=nubiglobe%20test"));
}

// An answer whose status is not "ok", an error answer, a broken one or none at all gives
// status 3; the webcams stay as they were.
TEST_F(WebCamDirectory, FailuresGiveStatusThreeAndKeepTheWebcams) {
    auto c = client();
    ask(*c, kEurope);
    ASSERT_EQ(c->getConnectionStatus(), WebCamsTravel::Answered);
    const auto before = c->getWebCams();
    ASSERT_GE(before.size(), 3u);
    const int calls = delegateCalls;
    const ::GeoRect nowhere{std::nan(""), 10, 10, -10};  // the directory answers "fail"
    ask(*c, nowhere);
    EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Failed);
    EXPECT_EQ(c->getWebCams(), before);
    for (const char* kind : {"500", "malformed", "cut"}) {
        SCOPED_TRACE(kind);
        provoke("/webcams/rest", kind);
        ask(*c, kEastEurope);
        EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Failed);
        EXPECT_EQ(c->getWebCams(), before);
        standin_->clearFaults();
    }
    EXPECT_EQ(delegateCalls, calls);
    ask(*c, kEurope);
    EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Answered);
    EXPECT_EQ(c->getWebCams(), before);
}

TEST_F(WebCamDirectory, NoAnswerAtAllIsAFailure) {
    WebCamDirectorySettings s = settings();
    s.restEndpoint = "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort());
    WebCamsTravel c([](WebCamsTravel&) {}, s);
    c.connect();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !c.webCamRequestIsRunning(); }, 10));
    EXPECT_EQ(c.getConnectionStatus(), WebCamsTravel::Failed);
}

// A webcam listed again keeps its object and its images; one no longer listed is dropped; an
// empty "ok" list drops all, with one call of the delegate.
TEST_F(WebCamDirectory, MergeKeepsListedWebcamsAndDropsTheRest) {
    auto c = client();
    ask(*c, kEurope);
    EXPECT_EQ(delegateCalls, 1);
    const auto berlin = byTitle(*c, "Berlin, DE");
    const auto paris = byTitle(*c, "Paris, FR");
    ASSERT_NE(berlin, nullptr);
    ASSERT_NE(paris, nullptr);
    EXPECT_NEAR(berlin->latitude(), 52.52, 0.01);
    EXPECT_TRUE(berlin->getPOIImage().isNull());  // asks for the thumbnail
    c->downloadWebCamImages();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return delegateCalls == 2; }, 10));
    ASSERT_FALSE(berlin->getPOIImage().isNull());

    ask(*c, kEastEurope);
    EXPECT_EQ(delegateCalls, 3);
    EXPECT_EQ(byTitle(*c, "Berlin, DE"), berlin);
    EXPECT_FALSE(berlin->getPOIImage().isNull());
    EXPECT_EQ(byTitle(*c, "Paris, FR"), nullptr);  // west of 10 E
    EXPECT_NE(byTitle(*c, "Warsaw, PL"), nullptr);
    EXPECT_EQ(c->getWebCamForId(paris->webcamId()), nullptr);

    ask(*c, kEastEurope);  // the same list: nothing changes, nobody is told
    EXPECT_EQ(delegateCalls, 3);

    ask(*c, kOpenOcean);
    EXPECT_TRUE(c->getWebCams().empty());
    EXPECT_EQ(delegateCalls, 4);
    EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Answered);
}

// The directory's ids lie above 32 bits: the webcams are kept and found by the whole id.
TEST_F(WebCamDirectory, WebcamsAreFoundByTheirFull64BitId) {
    auto c = client();
    ask(*c, kEurope);
    const auto berlin = byTitle(*c, "Berlin, DE");
    ASSERT_NE(berlin, nullptr);
    ASSERT_GT(berlin->webcamId(), uint64_t(UINT32_MAX));
    EXPECT_EQ(c->getWebCamForId(berlin->webcamId()), berlin);
    EXPECT_EQ(c->getWebCamForId(berlin->webcamId() & 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(
        berlin->urlForImageType(WebCamImageThumbnail),
        standin_->url("/webcams/images/thumbnail/" + std::to_string(berlin->webcamId()) + ".jpg"));
}

// A view that hardly changed sends nothing; a clear change waits half a second for the view
// to settle; a jump to an area without overlap goes at once.
TEST_F(WebCamDirectory, RequestsFollowTheViewWhenItChangedAndSettled) {
    auto c = client();
    const ::GeoRect view{0, 50, 40, -30};
    int sent = 0;
    auto step = [&](const ::GeoRect& rect) {
        c->updateWebCamsForViewRect(rect, 0.125f, false, 4.0f);
        if (c->webCamRequestIsRunning()) {
            ++sent;
            EXPECT_TRUE(
                platform::runMainLoopUntil([&] { return !c->webCamRequestIsRunning(); }, 10));
        }
    };
    step(view);  // the first view goes at once, at zoom 3 for the scale of 4
    ASSERT_EQ(sent, 1);
    step({1, 50, 40, -30});  // 97.5 % overlap
    step({0, 50.5, 40.5, -30.5});
    step(view);
    EXPECT_EQ(sent, 1);

    step({10, 50, 40, -30});  // 75 % overlap: wait half a second
    EXPECT_EQ(sent, 1);
    EXPECT_FLOAT_EQ(c->updateDelay(), 0.5f);
    for (int i = 0; i < 3; ++i) step({12, 50, 40, -30});  // still moving: the wait goes on
    EXPECT_EQ(sent, 1);
    step({12, 50, 40, -30});
    EXPECT_EQ(sent, 2);

    step({-150, -10, 20, -20});  // no overlap: at once
    EXPECT_EQ(sent, 3);
    c->updateWebCamsForViewRect(::GeoRect::null(), 0.1f, false, 1.0f);
    EXPECT_FALSE(c->webCamRequestIsRunning());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return answered("/webcams/rest") == 3; }, 5));
    const std::string log = standin_->log().substr(logMark);
    EXPECT_NE(log.find("sw_lng=12.000000&ne_lat=50.000000&ne_lng=52.000000&z=3"),
              std::string::npos);  // the view at the end of the wait
}

// At most five image downloads run at once; the others follow as they finish.
TEST_F(WebCamDirectory, AtMostFiveDownloadsInFlight) {
    provoke("/webcams/images/", "slow:0.2");
    auto c = client();
    c->executeJSONWebCamRequestForViewRect({-180, 90, 360, -180}, 0);  // the 16 largest
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !c->webCamRequestIsRunning(); }, 10));
    const auto all = c->getWebCams();
    ASSERT_EQ(all.size(), 16u);
    for (const auto& w : all) w->getPOIImage();
    c->downloadWebCamImages();
    EXPECT_EQ(c->numSimultaneousIconUpdates(), 5);
    c->downloadWebCamImages();
    EXPECT_EQ(c->numSimultaneousIconUpdates(), 5);
    int highest = 0;
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            c->downloadWebCamImages();
            highest = std::max(highest, c->numSimultaneousIconUpdates());
            for (const auto& w : all)
                if (w->imageForType(WebCamImagePin).isNull()) return false;
            return true;
        },
        30));
    EXPECT_EQ(highest, 5);
    // The stand-in logs an answer after sending it: its last line may come a moment later.
    platform::runMainLoopUntil(
        [&] { return answered("/webcams/images/thumbnail/") >= int(all.size()); }, 10);
    EXPECT_EQ(answered("/webcams/images/thumbnail/"), int(all.size()));
    EXPECT_GT(c->traffic(), all.size() * 1000u);
}

// A missing or broken image is asked for again only after its pause (2, 4, 8, 16 s, then
// 30 s each time), and never given up.
TEST_F(WebCamDirectory, AFailedImageWaitsOutItsPauseAndIsNeverGivenUp) {
    for (const char* kind : {"500", "cut"}) {
        SCOPED_TRACE(kind);
        standin_->clearFaults();
        logMark = standin_->log().size();
        auto c = client();
        ask(*c, kEurope);
        const auto cam = byTitle(*c, "Berlin, DE");
        ASSERT_NE(cam, nullptr);
        const std::string path =
            "/webcams/images/thumbnail/" + std::to_string(cam->webcamId()) + ".jpg";
        provoke(path, kind);
        auto settle = [&] {
            c->updateWebCamsForViewRect(::GeoRect::null(), 0.1f, false, 1.0f);
            ASSERT_TRUE(platform::runMainLoopUntil(
                [&] { return c->numSimultaneousIconUpdates() == 0; }, 10));
        };
        auto tries = [&](int n) {
            return platform::runMainLoopUntil([&] { return answered(path) == n; }, 5) &&
                   answered(path) == n;
        };
        cam->getPOIImage();
        const double pauses[] = {2, 4, 8, 16, 30, 30, 30};
        int attempt = 0;
        for (const double pause : pauses) {
            ++attempt;
            settle();
            settle();
            EXPECT_TRUE(tries(attempt));
            EXPECT_EQ(cam->failureCount(WebCamImageThumbnail), attempt);
            EXPECT_TRUE(cam->hasLoadingRequest());
            clock = clock + pause - 0.01;  // not yet
            settle();
            EXPECT_TRUE(tries(attempt));
            clock = clock + 0.02;
        }
        // The server answers again: the next try brings the pin.
        standin_->clearFaults();
        settle();
        EXPECT_TRUE(tries(attempt + 1));
        EXPECT_FALSE(cam->getPOIImage().isNull());
        EXPECT_FALSE(cam->hasLoadingRequest());
        EXPECT_EQ(cam->failureCount(WebCamImageThumbnail), 0);
    }
}

// The picture server away for a minute: it is asked a few times a minute while it is away, and
// every pin of the view is back within a minute of its return.
TEST_F(WebCamDirectory, PinsComeBackWithinAMinuteOfAPictureOutage) {
    auto c = client();
    ask(*c, kEurope);
    const auto cams = c->getWebCams();
    ASSERT_GE(cams.size(), 3u);
    provoke("/webcams/images/", "500");
    // Update steps of half a second on the client's clock, each waiting for its downloads.
    auto run = [&](double seconds) {
        for (double t = 0; t < seconds; t += 0.5) {
            for (const auto& cam : cams) cam->getPOIImage();  // the pins are asked every step
            c->updateWebCamsForViewRect(::GeoRect::null(), 0.5f, false, 1.0f);
            ASSERT_TRUE(platform::runMainLoopUntil(
                [&] { return c->numSimultaneousIconUpdates() == 0; }, 10));
            clock = clock + 0.5;
        }
    };
    run(60);
    // The server is asked a few times while it is away: a picture per slot, then one picture
    // after each of the server's pauses (at 2, 6, 14 and 30 s; the next at 60 s).
    const int firstWave = std::min(int(cams.size()), 5);
    platform::runMainLoopUntil([&] { return answered("/webcams/images/") >= firstWave + 4; }, 5);
    EXPECT_EQ(answered("/webcams/images/"), firstWave + 4);
    for (const auto& cam : cams) EXPECT_TRUE(cam->imageForType(WebCamImagePin).isNull());

    standin_->clearFaults();
    const double back = clock;
    bool allPins = false;
    for (double t = 0; t < 60 && !allPins; t += 0.5) {
        run(0.5);
        allPins = std::all_of(cams.begin(), cams.end(), [](const auto& cam) {
            return !cam->imageForType(WebCamImagePin).isNull();
        });
    }
    EXPECT_TRUE(allPins) << "pins still missing " << clock - back << " s after the outage";
    EXPECT_LE(clock - back, kWebCamRetryPauseMax + 1);
}

// The picture server down with many webcams in view: it is asked a few times a minute, after
// the first a single picture at a time, not each picture on its own; once it is back, one
// picture asks first, the others follow, and every pin is back within a minute.
TEST_F(WebCamDirectory, AFailingPictureServerIsAskedAFewTimesAMinuteWhateverTheWebcams) {
    auto c = client();
    c->executeJSONWebCamRequestForViewRect({-180, 90, 360, -180}, 1);  // the 32 largest
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !c->webCamRequestIsRunning(); }, 10));
    const auto cams = c->getWebCams();
    ASSERT_EQ(cams.size(), 32u);
    provoke("/webcams/images/", "500");
    // Update steps of half a second on the client's clock, each waiting for its downloads;
    // the requests each step sends, by the client's count.
    int sent = 0;
    auto step = [&] {
        for (const auto& cam : cams) cam->getPOIImage();  // the pins are asked every step
        c->updateWebCamsForViewRect(::GeoRect::null(), 0.5f, false, 1.0f);
        const int started = c->numSimultaneousIconUpdates();
        sent += started;
        EXPECT_TRUE(
            platform::runMainLoopUntil([&] { return c->numSimultaneousIconUpdates() == 0; }, 10));
        clock = clock + 0.5;
        return started;
    };
    std::vector<int> perMinute;
    int mostAtOnce = 0;  // after the first step, while the server fails
    for (int minute = 0; minute < 3; ++minute) {
        const int before = sent;
        for (int i = 0; i < 120; ++i) {
            const int started = step();
            if (minute > 0 || i > 0) mostAtOnce = std::max(mostAtOnce, started);
        }
        perMinute.push_back(sent - before);
    }
    EXPECT_EQ(mostAtOnce, 1);
    // A picture per slot, then the server's pauses: 2, 4, 8, 16, then 30 s.
    EXPECT_LE(perMinute[0], 10);
    EXPECT_LE(perMinute[1], 3);
    EXPECT_LE(perMinute[2], 3);
    EXPECT_GE(perMinute[2], 1);  // never given up
    // The stand-in saw as many.
    platform::runMainLoopUntil([&] { return answered("/webcams/images/") >= sent; }, 5);
    EXPECT_EQ(answered("/webcams/images/"), sent);
    for (const auto& cam : cams) EXPECT_TRUE(cam->imageForType(WebCamImagePin).isNull());

    standin_->clearFaults();
    const double back = clock;
    int first = 0;
    bool allPins = false;
    while (!allPins && clock - back < 60) {
        const int started = step();
        if (first == 0) first = started;
        allPins = std::all_of(cams.begin(), cams.end(), [](const auto& cam) {
            return !cam->imageForType(WebCamImagePin).isNull();
        });
    }
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(allPins) << "pins still missing " << clock - back << " s after the outage";
    EXPECT_FALSE(c->isPictureServerBackingOff());
}

// The 32 largest webcams, three of whose thumbnails are broken on their own (the server sends
// the others). The first 24 are in view; the broken ones lie apart among them, so that pictures
// arrive between their first failures.
class BrokenPictures : public WebCamDirectory {
protected:
    void SetUp() override {
        WebCamDirectory::SetUp();
        client_ = client();
        client_->executeJSONWebCamRequestForViewRect({-180, 90, 360, -180}, 1);
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return !client_->webCamRequestIsRunning(); }, 10));
        cams_ = client_->getWebCams();
        ASSERT_EQ(cams_.size(), 32u);
        first_.assign(cams_.begin(), cams_.begin() + 24);
        for (const size_t i : {3u, 11u, 19u}) {
            broken_.push_back(cams_[i]);
            breakThumbnail(*cams_[i]);
        }
    }
    void breakThumbnail(const WebCam& cam) {
        provoke("/webcams/images/thumbnail/" + std::to_string(cam.webcamId()) + ".jpg", "500");
    }
    // An update step of half a second on the client's clock with the pins of `inView` (and
    // the previews of `previews`) asked for, waiting for its downloads; how many it started.
    int step(const std::vector<std::shared_ptr<WebCam>>& inView,
             const std::vector<std::shared_ptr<WebCam>>& previews = {}) {
        for (const auto& cam : inView) cam->getPOIImage();
        for (const auto& cam : previews) cam->getPreviewImage();
        client_->updateWebCamsForViewRect(::GeoRect::null(), 0.5f, false, 1.0f);
        const int started = client_->numSimultaneousIconUpdates();
        EXPECT_TRUE(platform::runMainLoopUntil(
            [&] { return client_->numSimultaneousIconUpdates() == 0; }, 10));
        clock = clock + 0.5;
        return started;
    }
    // A minute with the first 24 in view: the server never counts as failing.
    void firstMinute() {
        for (int i = 0; i < 120; ++i) {
            step(first_);
            ASSERT_FALSE(client_->isPictureServerBackingOff()) << "at " << i * 0.5 << " s";
        }
    }
    int brokenTries() const {
        int tries = 0;
        for (const auto& cam : broken_) tries += cam->failureCount(WebCamImageThumbnail);
        return tries;
    }

    std::unique_ptr<WebCamsTravel> client_;
    std::vector<std::shared_ptr<WebCam>> cams_, first_, broken_;
};

// Each broken picture waits out its own pauses (a few tries a minute), the server never counts
// as failing, and the pictures of webcams that come into view later are asked at once.
TEST_F(BrokenPictures, NeverHoldTheOthers) {
    firstMinute();
    int missing = 0;
    for (const auto& cam : first_) missing += cam->imageForType(WebCamImagePin).isNull();
    EXPECT_EQ(missing, 3);
    // Their own pauses of 2, 4, 8 and 16 s: tried 5 times in the minute.
    for (const auto& cam : broken_) {
        const std::string path =
            "/webcams/images/thumbnail/" + std::to_string(cam->webcamId()) + ".jpg";
        platform::runMainLoopUntil([&] { return answered(path) >= 5; }, 5);
        EXPECT_EQ(answered(path), 5) << path;
        EXPECT_EQ(cam->failureCount(WebCamImageThumbnail), 5) << path;
    }

    // The rest come into view: their pictures go out at the first step (one slot may go to a
    // broken picture whose pause ends then), and all of them are in within a second.
    EXPECT_GE(step(cams_), 4);
    step(cams_);
    step(cams_);
    for (size_t i = 24; i < cams_.size(); ++i)
        EXPECT_FALSE(cams_[i]->imageForType(WebCamImagePin).isNull()) << i;
    EXPECT_FALSE(client_->isPictureServerBackingOff());
}

// Then the server fails as a whole: the broken pictures never ask for it (they would fail
// whatever it does), so once it is back the next picture that asks finds it, and the pictures
// waiting for it follow within its longest pause.
TEST_F(BrokenPictures, NeverAskForAFailingServer) {
    firstMinute();
    provoke("/webcams/images/", "500");
    // Previews of three good webcams are wanted now.
    const std::vector<std::shared_ptr<WebCam>> previews = {cams_[0], cams_[1], cams_[2]};
    step(first_, previews);
    ASSERT_TRUE(client_->isPictureServerBackingOff());
    const int tries = brokenTries();
    for (int i = 0; i < 240; ++i) step(first_, previews);
    EXPECT_TRUE(client_->isPictureServerBackingOff());
    EXPECT_EQ(brokenTries(), tries);

    standin_->clearFaults();
    for (const auto& cam : broken_) breakThumbnail(*cam);
    const double back = clock;
    const auto previewsIn = [&] {
        return std::all_of(previews.begin(), previews.end(), [](const auto& cam) {
            return !cam->imageForType(WebCamImageToenail).isNull();
        });
    };
    while (!previewsIn() && clock - back < 60) step(first_, previews);
    EXPECT_TRUE(previewsIn()) << "previews still missing " << clock - back << " s after";
    EXPECT_LE(clock - back, kWebCamRetryPauseMax + 1);
    EXPECT_FALSE(client_->isPictureServerBackingOff());
}

// A directory that fails is connected again after a pause that doubles up to half a minute,
// never earlier; once it answers, the view that failed is asked again at the next step.
TEST_F(WebCamDirectory, AFailedDirectoryIsConnectedAgainAfterItsPause) {
    auto c = client();
    c->updateWebCamsForViewRect(kEurope, 0.1f, false, 1.0f);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !c->webCamRequestIsRunning(); }, 10));
    ASSERT_EQ(c->getConnectionStatus(), WebCamsTravel::Answered);
    provoke("/webcams/rest", "500");
    c->updateWebCamsForViewRect(kOpenOcean, 0.1f, false, 1.0f);  // no overlap: at once
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !c->webCamRequestIsRunning(); }, 10));
    ASSERT_EQ(c->getConnectionStatus(), WebCamsTravel::Failed);
    EXPECT_FALSE(c->reconnectWhenDue());
    // The stand-in logs an answer after sending it: the count starts once the failed one is in.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            const std::string log = standin_->log().substr(logMark);
            return log.find(" 500 ", log.rfind("GET /webcams/rest")) != std::string::npos;
        },
        5));
    int asked = answered("/webcams/rest");
    for (const double pause : {2.0, 4.0, 8.0, 16.0, 30.0, 30.0}) {
        SCOPED_TRACE(pause);
        clock = clock + pause - 0.01;
        EXPECT_FALSE(c->reconnectWhenDue());
        clock = clock + 0.02;
        EXPECT_TRUE(c->reconnectWhenDue());
        EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Connecting);
        EXPECT_FALSE(c->reconnectWhenDue());  // one at a time
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !c->webCamRequestIsRunning(); }, 10));
        EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Failed);
        EXPECT_TRUE(
            platform::runMainLoopUntil([&] { return answered("/webcams/rest") == asked + 1; }, 5));
        asked = answered("/webcams/rest");
    }
    standin_->clearFaults();
    clock = clock + 30.0;
    ASSERT_TRUE(c->reconnectWhenDue());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !c->webCamRequestIsRunning(); }, 10));
    EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Answered);
    EXPECT_EQ(c->directoryFailures(), 0);
    EXPECT_FALSE(c->reconnectWhenDue());
    // The ocean's view, hardly moved, goes out at once: its answer never came.
    c->updateWebCamsForViewRect({-139.5, -50, 20, -10}, 0.1f, false, 1.0f);
    EXPECT_TRUE(c->webCamRequestIsRunning());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !c->webCamRequestIsRunning(); }, 10));
    EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Answered);
}

// A directory or a picture server that drips its answer fails the request at its deadline; the
// next request then goes out (for pictures failing in a row, after the server's pause).
TEST_F(WebCamDirectory, DrippingAnswersEndAtTheirDeadlineAndTheNextRequestGoesOut) {
    // The drips would take minutes to end; the loop's waits below are only hang guards.
    const double deadline = 1.5;
    WebCamDirectorySettings s = settings();
    for (auto& limits : s.limits) limits.deadlineSeconds = deadline;
    WebCamsTravel c([](WebCamsTravel&) {}, s);

    provoke("/webcams/rest", "drip:0.5");
    c.executeJSONWebCamRequestForViewRect(kEurope, 3);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !c.webCamRequestIsRunning(); }, 20));
    EXPECT_EQ(c.getConnectionStatus(), WebCamsTravel::Failed);
    standin_->clearFaults();
    ask(c, kEurope);
    EXPECT_EQ(c.getConnectionStatus(), WebCamsTravel::Answered);
    const auto all = c.getWebCams();
    ASSERT_GE(all.size(), 6u);

    // The first five thumbnails drip and fill every picture slot; the sixth goes out once
    // they have ended.
    std::vector<std::string> paths;
    for (const auto& w : all)
        paths.push_back("/webcams/images/thumbnail/" + std::to_string(w->webcamId()) + ".jpg");
    for (size_t i = 0; i < 5; ++i) provoke(paths[i], "drip:0.5");
    for (size_t i = 0; i < 6; ++i) all[i]->getPOIImage();
    c.downloadWebCamImages();
    ASSERT_EQ(c.numSimultaneousIconUpdates(), 5);
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return c.numSimultaneousIconUpdates() == 0; }, 20));
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(all[i]->failureCount(WebCamImageThumbnail), 1);
    // Five pictures failed in a row: the server waits out its pause, then one picture asks
    // for it, and once that one arrives the others follow.
    EXPECT_TRUE(c.isPictureServerBackingOff());
    c.downloadWebCamImages();
    EXPECT_EQ(c.numSimultaneousIconUpdates(), 0);
    standin_->clearFaults();
    clock = clock + kWebCamRetryPause;
    c.downloadWebCamImages();
    EXPECT_EQ(c.numSimultaneousIconUpdates(), 1);
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return c.numSimultaneousIconUpdates() == 0; }, 10));
    EXPECT_FALSE(c.isPictureServerBackingOff());
    c.downloadWebCamImages();
    EXPECT_EQ(c.numSimultaneousIconUpdates(), 5);
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return c.numSimultaneousIconUpdates() == 0; }, 10));
    for (size_t i = 0; i < 6; ++i) EXPECT_FALSE(all[i]->imageForType(WebCamImagePin).isNull());
}

// Edge cases the stand-in does not answer: an error whose body reads "ok", and ids that share
// their low 32 bits.
class WebCamOddAnswers : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureQtApp(); }
    void answerWith(int status, std::string body) {
        server.on("/rest",
                  testsupport::HttpServerReply(status, std::move(body), "application/json"));
    }
    std::unique_ptr<WebCamsTravel> client() {
        WebCamDirectorySettings s;
        s.restEndpoint = server.url("/rest");
        s.imageServer = server.url("/img");
        s.developerId = "x";
        return std::make_unique<WebCamsTravel>([this](WebCamsTravel&) { ++delegateCalls; }, s);
    }
    void ask(WebCamsTravel& c) {
        c.executeJSONWebCamRequestForViewRect({-180, 90, 360, -180}, 1);
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !c.webCamRequestIsRunning(); }, 10));
    }
    testsupport::HttpServer server;
    int delegateCalls = 0;
};

TEST_F(WebCamOddAnswers, AnErrorAnswerIsNoDataWhateverItsBodySays) {
    auto c = client();
    answerWith(200, answer("ok", {{1, "a", 1, 1}}));
    ask(*c);
    ASSERT_EQ(c->getWebCams().size(), 1u);
    for (int status : {500, 404, 302}) {
        answerWith(status, answer("ok", {}));
        ask(*c);
        EXPECT_EQ(c->getConnectionStatus(), WebCamsTravel::Failed) << status;
        EXPECT_EQ(c->getWebCams().size(), 1u);
    }
    EXPECT_EQ(delegateCalls, 1);
}

TEST_F(WebCamOddAnswers, IdsSharingTheirLow32BitsAreTwoWebcams) {
    const uint64_t low = 1234567, high = (uint64_t(3) << 32) | low;
    answerWith(200, "{\"status\":\"ok\",\"webcams\":{\"webcam\":[{\"webcamid\":\"" +
                        std::to_string(high) +
                        "\",\"lng\":\"1.5\",\"lat\":\"2.5\"},{\"webcamid\":" + std::to_string(low) +
                        ",\"lng\":3,\"lat\":4},{\"webcamid\":18446744073709551615,\"lng\":5,"
                        "\"lat\":6}]}}");
    auto c = client();
    ask(*c);
    ASSERT_EQ(c->getWebCams().size(), 3u);
    EXPECT_EQ(c->getWebCamForId(high)->longitude(), 1.5);
    EXPECT_EQ(c->getWebCamForId(low)->longitude(), 3.0);
    EXPECT_EQ(c->getWebCamForId(UINT64_MAX)->latitude(), 6.0);
}

// Three thumbnails that fail only after two others arrived during their own requests: each
// failed on its own, so none counts toward the server failing, although three failed in a row
// with nothing arriving after them.
TEST_F(WebCamOddAnswers, PicturesFailingWhileOthersArriveDuringTheirRequestFailAlone) {
    std::string list;
    for (uint64_t id = 1; id <= 5; ++id)
        list += std::string(id > 1 ? "," : "") + "{\"webcamid\":" + std::to_string(id) +
                ",\"lng\":" + std::to_string(id) + ",\"lat\":1}";
    answerWith(200, "{\"status\":\"ok\",\"webcams\":{\"webcam\":[" + list + "]}}");
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    const uint64_t broken[] = {1, 3, 5}, good[] = {2, 4};
    for (const uint64_t id : broken)
        server.on("/img/thumbnail/" + std::to_string(id) + ".jpg",
                  [&](const testsupport::HttpServerRequest&) {
                      std::unique_lock lock(mutex);
                      released.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
                      return testsupport::HttpServerReply(500, "broken");
                  });
    for (const uint64_t id : good)
        server.on("/img/thumbnail/" + std::to_string(id) + ".jpg",
                  testsupport::HttpServerReply(
                      200, testsupport::pngOfColour(40, 30, qRgb(0, 128, 0)), "image/png"));
    auto c = client();
    ask(*c);
    ASSERT_EQ(c->getWebCams().size(), 5u);

    for (const auto& cam : c->getWebCams()) cam->getPOIImage();
    c->downloadWebCamImages();
    ASSERT_EQ(c->numSimultaneousIconUpdates(), 5) << "all five asked at once";
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] {
            return std::all_of(std::begin(good), std::end(good), [&](uint64_t id) {
                return !c->getWebCamForId(id)->imageForType(WebCamImagePin).isNull();
            });
        },
        10));
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return c->numSimultaneousIconUpdates() == 0; }, 10));
    EXPECT_FALSE(c->isPictureServerBackingOff());
    for (const uint64_t id : broken) {
        const auto cam = c->getWebCamForId(id);
        EXPECT_TRUE(cam->imageForType(WebCamImagePin).isNull()) << id;
        EXPECT_EQ(cam->failureCount(WebCamImageThumbnail), 1) << id;
        EXPECT_TRUE(cam->isFailingAlone(WebCamImageThumbnail)) << id;
    }
}

// Pictures larger than the directory's are kept scaled down to their kind's size, and the pin
// is made as from the directory's thumbnail: a server of huge pictures multiplies neither the
// memory of each webcam nor the size of its pin.
TEST_F(WebCamOddAnswers, HugePicturesAreKeptAtTheDirectorysSize) {
    answerWith(200,
               "{\"status\":\"ok\",\"webcams\":{\"webcam\":[{\"webcamid\":9,\"lng\":1,"
               "\"lat\":1}]}}");
    server.on("/img/thumbnail/9.jpg",
              testsupport::HttpServerReply(
                  200, testsupport::pngOfColour(2000, 1500, qRgb(0, 128, 0)), "image/png"));
    server.on("/img/toenail/9.jpg",
              testsupport::HttpServerReply(
                  200, testsupport::pngOfColour(2000, 1000, qRgb(0, 0, 128)), "image/png"));
    auto c = client();
    ask(*c);
    const auto cam = c->getWebCamForId(9);
    ASSERT_NE(cam, nullptr);
    cam->getPOIImage();
    cam->getPreviewImage();
    for (int i = 0; i < 2; ++i) {
        c->downloadWebCamImages();
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return c->numSimultaneousIconUpdates() == 0; }, 20));
    }
    EXPECT_EQ(cam->imageForType(WebCamImageThumbnail).size(), QSize(128, 96));
    EXPECT_EQ(cam->imageForType(WebCamImageToenail).size(), QSize(320, 160));
    EXPECT_EQ(cam->imageForType(WebCamImagePin).size(), QSize(2 * (48 + 7), 2 * (48 + 7) + 20));
}

// The preview is the "toenail" on a phone and the "preview" on a tablet; until it arrives the
// thumbnail stands in.
TEST(WebCamImages, PreviewImageByDeviceKind) {
    for (const bool tablet : {false, true}) {
        WebCam cam(77, "t", 0, 0, "http://x", tablet);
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

// A webcam that leaves the view lets its pictures and wishes go, keeps no picture that
// arrives after that, and keeps the pauses of its failures; back in view it asks again.
TEST(WebCamImages, LeavingTheViewLetsThePicturesGo) {
    WebCam cam(78, "t", 0, 0, "http://x");
    cam.setImageForType(WebCamImageThumbnail, QImage(4, 4, QImage::Format_RGB32));
    cam.setImageForType(WebCamImagePin, QImage(6, 8, QImage::Format_ARGB32));
    cam.getPreviewImage();  // wants the toenail
    cam.imageLoadFailed(WebCamImageToenail, 100.0);
    ASSERT_TRUE(cam.hasImages());
    cam.setIsShown(false);
    EXPECT_FALSE(cam.hasImages());
    EXPECT_FALSE(cam.hasLoadingRequest());
    EXPECT_TRUE(cam.getPOIImage().isNull());
    EXPECT_TRUE(cam.getPreviewImage().isNull());
    EXPECT_FALSE(cam.hasLoadingRequest());  // away, nothing is wanted
    cam.setImageForType(WebCamImageThumbnail, QImage(4, 4, QImage::Format_RGB32));  // late
    EXPECT_FALSE(cam.hasImages());
    cam.setIsShown(true);
    EXPECT_TRUE(cam.getPOIImage().isNull());
    cam.getPreviewImage();
    EXPECT_EQ(cam.nextWantedKind(100.0), WebCamImageThumbnail);
    cam.imageLoaded(WebCamImageThumbnail);
    // The toenail still waits out the pause of its failure.
    EXPECT_EQ(cam.nextWantedKind(100.0), std::nullopt);
    EXPECT_EQ(cam.nextWantedKind(100.0 + kWebCamRetryPause), WebCamImageToenail);
}

// The pin: the thumbnail cut to a circle inside a dark ring, with a pointer whose tip is the
// bottom centre; transparent around.
TEST(WebCamPin, CircleRingAndPointer) {
    testsupport::ensureQtApp();
    QImage thumb(128, 96, QImage::Format_RGB32);
    thumb.fill(QColor(250, 200, 0));
    const QImage pin = WebCamsTravel::createpickerImage(thumb);
    const int c = 48 + 7;
    ASSERT_EQ(pin.size(), QSize(2 * c, 2 * c + 20));
    auto at = [&](int x, int y) { return pin.pixelColor(x, y); };
    EXPECT_EQ(at(c, c).red(), 250);  // the image in the middle
    EXPECT_EQ(at(c, c).alpha(), 255);
    EXPECT_NEAR(at(c, c - 48 + 3).green(), 200, 2);  // inside the circle, near its top
    EXPECT_NEAR(at(c, 3).red(), 26, 2);              // the ring
    EXPECT_EQ(at(1, 1).alpha(), 0);                  // corners
    EXPECT_EQ(at(2 * c - 2, 2 * c + 18).alpha(), 0);
    EXPECT_NEAR(at(c, 2 * c + 17).red(), 26, 2);  // the pointer just above its tip
    EXPECT_EQ(at(c, 2 * c + 17).alpha(), 255);
    // At a screen scale of 2 the same pin in points, twice the pixels.
    const QImage sharp = WebCamsTravel::createpickerImage(thumb, 2.0f);
    EXPECT_EQ(sharp.size(), QSize(4 * c, 4 * c + 40));
    EXPECT_EQ(sharp.deviceIndependentSize().toSize(), pin.size());
}

TEST(WebCamAnswer, ReadsWhatItCanAndSkipsTheRest) {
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
    EXPECT_TRUE(WebCamsTravel::parseWebCamDirectoryAnswer(R"({"status":"ok"})")->empty());
    EXPECT_FALSE(WebCamsTravel::parseWebCamDirectoryAnswer(R"({"status":"OK"})").has_value());
    EXPECT_FALSE(WebCamsTravel::parseWebCamDirectoryAnswer("[1,2]").has_value());
    EXPECT_FALSE(WebCamsTravel::parseWebCamDirectoryAnswer("").has_value());
}

namespace {

// A directory answer of webcams given as (id, longitude, latitude).
std::string placesAnswer(const std::vector<std::tuple<uint64_t, double, double>>& webcams) {
    std::vector<WebCamListing> list;
    for (const auto& [id, lng, lat] : webcams) list.push_back({id, "", lng, lat});
    return answer("ok", list);
}

// An answer of a webcam at (1, 1) with the id 1, then one for each of `places` (JSON values,
// each as the longitude and then as the latitude beside a 0), then one at (1, 1) with the
// next id.
std::string oddPlacesAnswer(const std::vector<std::string>& places) {
    std::string list = R"({"webcamid":1,"lng":1,"lat":1})";
    uint64_t id = 1;
    for (const std::string& place : places)
        for (const bool longitude : {true, false})
            list += R"(,{"webcamid":)" + std::to_string(++id) + R"(,"lng":)" +
                    (longitude ? place : "0") + R"(,"lat":)" + (longitude ? "0" : place) + "}";
    list += R"(,{"webcamid":)" + std::to_string(++id) + R"(,"lng":1,"lat":1})";
    return R"({"status":"ok","webcams":{"webcam":[)" + list + "]}}";
}

std::vector<uint64_t> idsOf(const std::optional<std::vector<WebCamListing>>& list) {
    std::vector<uint64_t> ids;
    if (list)
        for (const WebCamListing& w : *list) ids.push_back(w.webcamId);
    return ids;
}

}  // namespace

// Of an answer only the webcams inside the asked area are kept, the first up to the limit (an
// id once, its first place), in the answer's order; without an area the first ones.
TEST(WebCamAnswer, KeepsTheFirstInsideTheAskedArea) {
    // Europe, 0..20 E, 40..55 N.
    const std::string europe = placesAnswer({{1, 19.9, 54.9},   // a corner
                                             {2, 10.5, 47.0},   // inside
                                             {3, -5.0, 47.5},   // west of it
                                             {4, 10.0, 47.5},   // inside
                                             {5, 10.0, 56.0},   // north of it
                                             {6, 12.0, 45.0},   // inside
                                             {4, 1.0, 41.0},    // an id again
                                             {7, 0.0, 40.0}});  // a corner
    const ::GeoRect area{0, 55, 20, -15};
    // Places that are no finite number or lie off the globe: texts of not-a-number, of
    // infinities and beyond a double's range, and degrees beyond the globe's.
    const std::vector<std::string> offTheGlobe = {
        R"("nan")", R"("-nan")",     R"("NaN")",   "\"nan(7)\"",  R"("inf")",   R"("-inf")",
        R"("INF")", R"("infinity")", R"("1e999")", R"("-1e999")", R"("180.5")", "-180.001"};
    const std::string odd = oddPlacesAnswer(offTheGlobe);
    const uint64_t lastOdd = 2 * offTheGlobe.size() + 2;
    struct Case {
        const char* what;
        std::string body;
        ::GeoRect area;
        size_t limit;
        std::vector<uint64_t> ids;
    };
    const Case cases[] = {
        {"inside", europe, area, 100, {1, 2, 4, 6, 7}},
        {"the first three", europe, area, 3, {1, 2, 4}},
        {"none", europe, area, 0, {}},
        {"no area: the first", europe, ::GeoRect::null(), 3, {1, 2, 3}},
        {"no area, every one once", europe, ::GeoRect::null(), 100, {1, 2, 3, 4, 5, 6, 7}},
        {"across the date line",
         placesAnswer({{1, 175, 0}, {2, -175, 0}, {3, 0, 0}, {4, -165, 0}}),
         {170, 10, 20, -20},
         100,
         {1, 2}},
        {"the globe round",
         placesAnswer({{1, 175, 0}, {2, -175, 0}, {3, 0, 80}}),
         {-30, 90, 400, -180},
         100,
         {1, 2, 3}},
        {"the last list counts",
         R"({"webcams":{"webcam":[{"webcamid":1,"lng":1,"lat":1}]},"status":"ok",)"
         R"("webcams":{"webcam":[{"webcamid":2,"lng":1,"lat":1}],)"
         R"("webcam":[{"webcamid":3,"lng":1,"lat":1,"lat":[2]},{"webcamid":4,"lng":1,"lat":1}]}})",
         ::GeoRect::null(),
         100,
         {4}},
        {"off the globe, no area", odd, ::GeoRect::null(), 100, {1, lastOdd}},
        {"off the globe, the globe round", odd, {-180, 90, 360, -180}, 100, {1, lastOdd}},
        {"off the globe, around it", odd, {-10, 10, 20, -20}, 100, {1, lastOdd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto list = WebCamsTravel::parseWebCamDirectoryAnswer(c.body, c.area, c.limit);
        ASSERT_TRUE(list.has_value());
        EXPECT_EQ(idsOf(list), c.ids);
    }
    // An id listed twice keeps its first place.
    const auto inside = WebCamsTravel::parseWebCamDirectoryAnswer(europe, area, 100);
    ASSERT_EQ(inside->size(), 5u);
    EXPECT_EQ((*inside)[2].longitude, 10.0);
    EXPECT_EQ((*inside)[2].latitude, 47.5);
}

// A directory that lists far more than it is asked (the stand-in's made directory of 20,000
// webcams, every one in every answer) with the client driven by a view as the globe screen
// drives it.
class ManyWebCams : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::ensureQtApp();
        standin_ = new testsupport::StandinProcess({"--many-webcams", "20000"});
    }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    void SetUp() override {
        logMark_ = standin_->log().size();
        WebCamDirectorySettings s;
        s.restEndpoint = standin_->url("/webcams/rest");
        s.imageServer = standin_->url("/webcams/images");
        s.developerId = "nubiglobe test";
        client_ = std::make_unique<WebCamsTravel>([](WebCamsTravel&) {}, s);
    }
    // An update step of the screen with the view `rect` (flat) `deltaTime` after the last: the
    // pins of the webcams are asked for, as the point-of-interest list does; the answers of the
    // step are waited for.
    void step(const ::GeoRect& rect, float deltaTime = 0.05f) {
        for (const auto& cam : client_->getWebCams()) cam->getPOIImage();
        client_->updateWebCamsForViewRect(rect, deltaTime, false, 4.0f);
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] {
                return !client_->webCamRequestIsRunning() &&
                       client_->numSimultaneousIconUpdates() == 0;
            },
            20));
    }
    // Steps until every webcam near the view has its pin.
    void settle(const ::GeoRect& rect, float deltaTime = 0.05f) {
        for (int i = 0; i < 400; ++i) {
            step(rect, deltaTime);
            const auto cams = client_->getWebCams();
            if (!cams.empty() && std::all_of(cams.begin(), cams.end(), [](const auto& cam) {
                    return !cam->isShown() || !cam->imageForType(WebCamImagePin).isNull();
                }))
                return;
        }
        FAIL() << "the pins never came";
    }
    // The picture requests logged since the test began, once `expected` of them are in and the
    // log has gone quiet. The stand-in logs a request after its answer, so a line can come a
    // while after the client has its picture; a request too many, answered by then, is counted.
    int pictureRequests(int expected) {
        const char* const picture = "GET /webcams/images/";
        EXPECT_TRUE(standin_->waitForLog(picture, expected, logMark_))
            << standin_->logCount(picture, logMark_) << " picture requests";
        EXPECT_TRUE(standin_->waitForQuiet());
        return standin_->logCount(picture, logMark_);
    }

    static testsupport::StandinProcess* standin_;
    size_t logMark_ = 0;
    std::unique_ptr<WebCamsTravel> client_;
};

testsupport::StandinProcess* ManyWebCams::standin_ = nullptr;

// A hand on the mouse: a view of some dozens of webcams, out to its edges, moves a little
// back and forth, then stands still. Nothing is dropped and nothing asked again.
TEST_F(ManyWebCams, AViewThatHardlyMovesAsksForNothingAgain) {
    const ::GeoRect view{6, 51, 2, -1.5};  // Rhine and Ruhr
    const double jitter = view.width / 8;
    settle(view);
    const auto cams = client_->getWebCams();
    ASSERT_GE(cams.size(), 50u);
    ASSERT_LT(cams.size(), kMaxWebCams);  // every one of the view
    int nearAnEdge = 0;
    for (const auto& cam : cams) {
        EXPECT_TRUE(WebCamsTravel::rectContains(view, cam->longitude(), cam->latitude()));
        nearAnEdge +=
            cam->longitude() < view.x + jitter || cam->longitude() > view.x + view.width - jitter;
    }
    ASSERT_GE(nearAnEdge, 2);  // the moves take them out of the view
    const int pictures = pictureRequests(int(cams.size()));
    EXPECT_EQ(pictures, int(cams.size()));  // each thumbnail once
    const int directory = standin_->logCount("GET /webcams/rest", logMark_);
    for (int i = 0; i < 120; ++i) {
        const double dx = (i % 4 == 1) ? jitter : (i % 4 == 3) ? -jitter : 0.0;
        step({view.x + dx, view.y + dx / 4, view.width, view.height});
    }
    for (int i = 0; i < 60; ++i) step(view);
    EXPECT_EQ(pictureRequests(pictures), pictures);
    EXPECT_EQ(standin_->logCount("GET /webcams/rest", logMark_), directory);
    EXPECT_EQ(client_->getWebCams(), cams);
    for (const auto& cam : cams) EXPECT_FALSE(cam->imageForType(WebCamImagePin).isNull());
}

// A webcam comes near the view within a quarter of the view's size around it and leaves it
// only beyond a half: between the two it stays as it was, near with its pictures or away
// without them. The view moves west in steps that take no time (it never settles, so the
// directory is not asked again and the webcams stay those of the first view), putting the
// eastmost webcam some widths of the view beyond the view's east edge.
TEST_F(ManyWebCams, WebcamsComeNearWithinAQuarterOfTheViewAndLeaveBeyondAHalf) {
    const ::GeoRect view{6, 51, 2, -1.5};
    settle(view);
    const auto cams = client_->getWebCams();
    ASSERT_GE(cams.size(), 20u);
    const auto east = *std::max_element(cams.begin(), cams.end(), [](const auto& a, const auto& b) {
        return a->longitude() < b->longitude();
    });
    ASSERT_GT(east->longitude(), view.x + view.width / 2);  // the moved views overlap the first
    // The view of the first one's size with the eastmost webcam `k` widths beyond its east edge.
    const auto beyond = [&](double k) {
        return ::GeoRect{east->longitude() - (1 + k) * view.width, view.y, view.width, view.height};
    };
    // No webcam lies on a ring in these views: which side it is on is plain.
    for (const double k : {0.125, 0.375, 0.625}) {
        const ::GeoRect moved = beyond(k);
        for (const auto& cam : cams) {
            const double out = (cam->longitude() - (moved.x + moved.width)) / moved.width;
            ASSERT_GT(std::fabs(out - 0.25), 1e-3) << cam->webcamId();
            ASSERT_GT(std::fabs(out - 0.5), 1e-3) << cam->webcamId();
        }
    }
    const int pictures = pictureRequests(int(cams.size()));
    ASSERT_EQ(pictures, int(cams.size()));
    const int directory = standin_->logCount("GET /webcams/rest", logMark_);
    const auto away = [&] {
        return std::count_if(cams.begin(), cams.end(),
                             [](const auto& cam) { return !cam->isShown(); });
    };

    // Between the rings it keeps its pictures; back in the view nothing is asked again.
    settle(beyond(0.375), 0.0f);
    EXPECT_TRUE(east->isShown());
    EXPECT_FALSE(east->imageForType(WebCamImagePin).isNull());
    EXPECT_EQ(away(), 0);
    settle(view, 0.0f);
    EXPECT_EQ(pictureRequests(pictures), pictures);

    // Beyond the outer ring it lets them go ...
    settle(beyond(0.625), 0.0f);
    EXPECT_FALSE(east->isShown());
    EXPECT_FALSE(east->hasImages());
    const auto left = away();
    EXPECT_GE(left, 1);
    // ... and back between the rings it stays away and asks for nothing, as do the others
    // that left with it.
    settle(beyond(0.375), 0.0f);
    EXPECT_FALSE(east->isShown());
    EXPECT_FALSE(east->hasImages());
    EXPECT_EQ(away(), left);
    EXPECT_EQ(pictureRequests(pictures), pictures);

    // Inside the inner ring it is near again and asks for its pictures, once, as do the others.
    settle(beyond(0.125), 0.0f);
    EXPECT_TRUE(east->isShown());
    EXPECT_FALSE(east->imageForType(WebCamImagePin).isNull());
    EXPECT_EQ(away(), 0);
    EXPECT_EQ(pictureRequests(pictures + int(left)), pictures + int(left));
    EXPECT_EQ(client_->getWebCams(), cams);
    EXPECT_EQ(standin_->logCount("GET /webcams/rest", logMark_), directory);
}

// The view turns to another continent: the webcams it left let their pictures go at once,
// before the directory has answered, and once it has they are gone; turned back, their
// pictures are asked again, once each.
TEST_F(ManyWebCams, PicturesOfWebcamsTheViewLeftGoAndComeBackOnce) {
    const ::GeoRect europe{0, 55, 20, -15}, southAmerica{-75, 0, 30, -30};
    settle(europe);
    std::vector<std::weak_ptr<WebCam>> left;
    {
        const auto cams = client_->getWebCams();
        ASSERT_EQ(cams.size(), kMaxWebCams);
        for (const auto& cam : cams) {
            ASSERT_TRUE(cam->hasImages());
            left.push_back(cam);
        }
    }
    const int europePictures = pictureRequests(int(kMaxWebCams));
    EXPECT_EQ(europePictures, int(kMaxWebCams));  // each thumbnail once

    client_->updateWebCamsForViewRect(southAmerica, 0.05f, false, 4.0f);
    ASSERT_TRUE(client_->webCamRequestIsRunning());  // its answer has not come yet
    for (const auto& cam : left) {
        EXPECT_FALSE(cam.lock()->isShown());
        EXPECT_FALSE(cam.lock()->hasImages());
    }
    settle(southAmerica);
    ASSERT_EQ(client_->getWebCams().size(), kMaxWebCams);
    for (const auto& cam : client_->getWebCams())
        EXPECT_TRUE(WebCamsTravel::rectContains(southAmerica, cam->longitude(), cam->latitude()));
    for (const auto& cam : left) EXPECT_TRUE(cam.expired());  // with their pictures
    const int bothPictures = pictureRequests(europePictures + int(kMaxWebCams));
    EXPECT_EQ(bothPictures - europePictures, int(kMaxWebCams));

    settle(europe);
    for (int i = 0; i < 60; ++i) step(europe);
    EXPECT_EQ(pictureRequests(bothPictures + int(kMaxWebCams)) - bothPictures, int(kMaxWebCams));
    for (const auto& cam : client_->getWebCams()) {
        EXPECT_TRUE(WebCamsTravel::rectContains(europe, cam->longitude(), cam->latitude()));
        EXPECT_FALSE(cam->imageForType(WebCamImagePin).isNull());
    }
}
