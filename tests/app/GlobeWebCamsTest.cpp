// The globe screen's webcams over a fake engine, against a webcam directory on a test server:
// the client made at set-up, the layer offered while the directory answers and taken away
// when it fails (still asked for, and back when it answers, the weather layers as they were),
// the view's requests, the traffic of the benchmark label, and a failing, garbled or slow
// directory that leaves every other layer as it was.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>

#include "app/globe/MapKeys.h"
#include "app/globe/MapViewController.h"
#include "app/scenes/PluviScene.h"
#include "app/slider/HVSlider.h"
#include "engine/POIRenderer.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "streaming/MapService.h"
#include "streaming/poi/POIManager.h"
#include "streaming/webcams/WebCam.h"
#include "streaming/webcams/WebCamsTravel.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"
#include "tests/support/HttpServer.h"
#include "tests/support/ImageBytes.h"

namespace {

using app::MapViewController;
using streaming::WebCamsTravel;
using testsupport::FakeGlobeEngine;
using testsupport::HttpServerReply;
using testsupport::HttpServerRequest;

constexpr uint64_t kHarbour = 4294968296ull;  // above 32 bits: the whole id counts

// The directory's list: one webcam, and room enough to be counted in kilobytes.
std::string directoryAnswer() {
    return "{\"status\":\"ok\",\"padding\":\"" + std::string(3000, 'x') +
           "\",\"webcams\":{\"count\":1,\"webcam\":[{\"webcamid\":\"" + std::to_string(kHarbour) +
           "\",\"title\":\"Harbour\",\"lng\":10.5,\"lat\":47.25}]}}";
}

// A layer panel that counts what the globe screen tells it.
struct CountingLayerPanel : app::GlobeLayerPanel {
    void selectedDataChanged() override { ++selectionChanges; }
    void updateLayers() override { ++catalogueChanges; }
    void clearMultiSelectionIfNecessary() override {}
    int selectionChanges = 0, catalogueChanges = 0;
};

class WebCams : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        server_.on("/webcams/rest", [this](const HttpServerRequest& request) {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            return reply_;
        });
        server_.on(
            "/webcams/images/thumbnail/" + std::to_string(kHarbour) + ".jpg",
            HttpServerReply(200, testsupport::pngOfColour(64, 48, qRgb(255, 0, 0)), "image/png"));
        server_.on(
            "/webcams/images/toenail/" + std::to_string(kHarbour) + ".jpg",
            HttpServerReply(200, testsupport::pngOfColour(64, 48, qRgb(0, 0, 255)), "image/png"));
    }
    void TearDown() override {
        controller_.reset();
        server_.stop();
    }

    streaming::WebCamDirectorySettings settings() const {
        streaming::WebCamDirectorySettings s;
        s.restEndpoint = server_.url("/webcams/rest");
        s.imageServer = server_.url("/webcams/images");
        s.developerId = "test id";
        s.now = [this] { return clock_; };  // the screen's clock
        return s;
    }
    // The screen over a fake engine (flat, so that the view's rectangle is asked as it is),
    // with the directory's settings unless told otherwise.
    MapViewController& load(bool withDirectory = true) {
        auto engine = std::make_unique<FakeGlobeEngine>();
        engine->viewRect = {0, 55, 20, -15};
        engine_ = engine.get();
        controller_ = std::make_unique<MapViewController>(defaults_, [this] { return clock_; });
        controller_->setTimeSlider(&slider_);
        controller_->setLayerViewController(&panel_);
        if (withDirectory) controller_->webCams().setDirectorySettings(settings());
        controller_->viewDidLoad(std::move(engine));
        controller_->layerSwitches().set3DEnabled(false);
        return *controller_;
    }
    void frame() {
        clock_ += 1.0 / 30;
        controller_->update();
        controller_->glkViewDrawInRect(0, 320, 200);
    }
    // Frames, with the main queue's work between them, until `done` (false after 10 s).
    bool framesUntil(const std::function<bool()>& done) {
        return platform::runMainLoopUntil(
            [&] {
                frame();
                return done();
            },
            10.0);
    }
    void answer(HttpServerReply reply) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
    }
    std::vector<HttpServerRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int status() const { return controller_->webCams().wct()->getConnectionStatus(); }
    app::LayerSwitches& layers() { return controller_->layerSwitches(); }

    QApplication& app_ = apptest::widgetsApp();  // before the widgets
    QTemporaryDir dir_;
    platform::UserDefaults defaults_{dir_.filePath("defaults.plist").toStdString()};
    app::HVSlider slider_;
    CountingLayerPanel panel_;
    testsupport::HttpServer server_;
    std::mutex mutex_;
    HttpServerReply reply_{200, directoryAnswer(), "application/json"};
    std::vector<HttpServerRequest> requests_;
    double clock_ = 1000.0;
    FakeGlobeEngine* engine_ = nullptr;
    std::unique_ptr<MapViewController> controller_;
};

// Without the directory's settings there is no client, and no layer to offer.
TEST_F(WebCams, AScreenWithoutADirectoryOffersNoWebcams) {
    MapViewController& map = load(false);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(map.webCams().wct(), nullptr);
    EXPECT_FALSE(layers().isWebCamLayerAvailable());
    EXPECT_EQ(map.webCams().traffic(), 0u);
    EXPECT_EQ(server_.totalRequestCount(), 0);
}

// The set-up asks the directory once; its answer offers the layer (the panel rebuilds its
// list once). Switched on, the layer asks for the view; the webcams it lists are known by
// their whole id.
TEST_F(WebCams, AnAnsweringDirectoryOffersTheLayerWhichAsksForTheView) {
    MapViewController& map = load();
    ASSERT_NE(map.webCams().wct(), nullptr);
    ASSERT_NE(map.webCams().poiManager(), nullptr);
    ASSERT_TRUE(framesUntil([&] { return layers().isWebCamLayerAvailable(); }));
    EXPECT_EQ(panel_.catalogueChanges, 1);
    ASSERT_EQ(requests().size(), 1u);
    const HttpServerRequest connect = requests().front();
    EXPECT_EQ(connect.param("method"), "wct.map.get_webcams");
    EXPECT_EQ(connect.param("sw_lat"), "inf");
    EXPECT_EQ(connect.param("devid"), "test id");
    // Off, the layer asks for nothing.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_EQ(panel_.catalogueChanges, 1);

    layers().setWebCamLayerEnabled(true);
    ASSERT_TRUE(framesUntil(
        [&] { return requests().size() == 2 && !map.webCams().wct()->webCamRequestIsRunning(); }));
    const HttpServerRequest view = requests().back();
    EXPECT_EQ(std::stod(view.param("sw_lat")), 40.0);
    EXPECT_EQ(std::stod(view.param("sw_lng")), 0.0);
    EXPECT_EQ(std::stod(view.param("ne_lat")), 55.0);
    EXPECT_EQ(std::stod(view.param("ne_lng")), 20.0);
    EXPECT_EQ(view.param("z"), "1");

    const std::optional<app::WebCamPlace> place = map.webCams().webCamPlaceForId(kHarbour);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->webcamId, kHarbour);
    EXPECT_EQ(place->longitude, 10.5);
    EXPECT_EQ(place->latitude, 47.25);
    EXPECT_FALSE(map.webCams().webCamPlaceForId(kHarbour & 0xFFFFFFFFu));
    // The preview asked for comes with the following frames (a phone's "toenail").
    ASSERT_TRUE(framesUntil([&] {
        const auto preview = map.webCams().webCamPreviewForId(kHarbour);
        return preview && !preview->image.isNull() &&
               QColor(preview->image.pixel(32, 24)).blue() > 200;
    }));
    EXPECT_EQ(map.webCams().webCamPreviewForId(kHarbour)->title, "Harbour");
    EXPECT_EQ(panel_.catalogueChanges, 1);
}

// The benchmark's traffic label counts the directory's bytes with the weather data's.
TEST_F(WebCams, TheTrafficLabelCountsTheDirectorysBytes) {
    QLabel fps, traffic, altitude, timestamp;
    MapViewController& map = load();
    map.setLabels(&timestamp, &fps, &traffic, &altitude);
    map.setInterfaceOrientation(1);  // portrait: the plain number
    defaults_.setBool(true, QString::fromLatin1(app::mapkeys::kIsBenchmarkEnabled));
    ASSERT_TRUE(framesUntil([&] { return layers().isWebCamLayerAvailable(); }));
    ASSERT_GE(map.webCams().traffic(), directoryAnswer().size());
    frame();
    const uint64_t kb =
        (streaming::MapService::downloadedBytesCount() + map.webCams().traffic()) >> 10;
    EXPECT_EQ(traffic.text(), QStringLiteral("%1 KB").arg(kb));
    EXPECT_GE(kb, (streaming::MapService::downloadedBytesCount() >> 10) + 2);
}

// A directory that fails, answers garbage or refuses the request offers no layer, and the
// screen's layers stay as a screen without webcams has them; a slow one offers the layer only
// once it has answered.
TEST_F(WebCams, AFailingGarbledOrSlowDirectoryOffersNoLayerAndLeavesTheOthers) {
    load(false);
    for (int i = 0; i < 5; ++i) frame();
    const app::LayerSwitches::EngineState without = layers().captureState();
    const int mask = layers().currentPluviSceneDataType();
    controller_.reset();

    const struct {
        const char* name;
        HttpServerReply reply;
    } cases[] = {
        {"server error", HttpServerReply(500, "oops")},
        {"not JSON", HttpServerReply(200, "<html>webcams</html>", "text/html")},
        {"refused",
         HttpServerReply(200, R"({"status":"fail","error":{"code":2}})", "application/json")},
        {"cut short",
         [] {
             HttpServerReply r(200, directoryAnswer(), "application/json");
             r.truncateAfter = 100;
             return r;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.reply);
        panel_ = {};
        load();
        ASSERT_TRUE(framesUntil([&] { return status() == WebCamsTravel::Failed; }));
        for (int i = 0; i < 5; ++i) frame();
        EXPECT_FALSE(layers().isWebCamLayerAvailable());
        EXPECT_FALSE(layers().isWebCamLayerEnabled());
        EXPECT_EQ(panel_.catalogueChanges, 0);
        EXPECT_EQ(layers().captureState(), without);
        EXPECT_EQ(layers().currentPluviSceneDataType(), mask);
        // The screen goes on drawing.
        const size_t drawn = engine_->renders.size();
        frame();
        EXPECT_EQ(engine_->renders.size(), drawn + 1);
    }

    HttpServerReply slow(200, directoryAnswer(), "application/json");
    slow.delaySeconds = 1.0;
    answer(slow);
    panel_ = {};
    load();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(status(), WebCamsTravel::Connecting);
    EXPECT_FALSE(layers().isWebCamLayerAvailable());
    EXPECT_EQ(layers().captureState(), without);
    ASSERT_TRUE(framesUntil([&] { return layers().isWebCamLayerAvailable(); }));
    EXPECT_EQ(panel_.catalogueChanges, 1);
    EXPECT_EQ(layers().captureState(), without);
}

// A directory that fails while the layer is on takes the layer away: its pins go, its panel
// item goes, what shows the selection follows, and the wind it had hidden shows again; the
// layer stays asked for (a scene saved meanwhile keeps it). Nothing is asked before the pause
// after the failure is over; then the directory is connected again without the window
// becoming active, and its answer brings the layer back, the wind that stood in for it gone
// again and the view asked anew.
TEST_F(WebCams, ALaterFailureTakesTheLayerAwayUntilTheDirectoryAnswersAgain) {
    MapViewController& map = load();
    ASSERT_TRUE(framesUntil([&] { return layers().isWebCamLayerAvailable(); }));
    ASSERT_TRUE(layers().isWindEnabled());  // every start's layer
    layers().setWebCamLayerEnabled(true);
    EXPECT_FALSE(layers().isWindEnabled());
    ASSERT_TRUE(framesUntil([&] { return requests().size() == 2; }));
    ASSERT_TRUE(framesUntil([&] { return !map.webCams().wct()->webCamRequestIsRunning(); }));
    const int selectionsBefore = panel_.selectionChanges;

    answer(HttpServerReply(503, "busy"));
    engine_->viewRect = {100, 10, 20, -15};  // elsewhere: asked at once
    ASSERT_TRUE(framesUntil([&] { return status() == WebCamsTravel::Failed; }));
    frame();
    EXPECT_FALSE(layers().isWebCamLayerAvailable());
    EXPECT_FALSE(layers().isWebCamLayerShown());
    EXPECT_TRUE(layers().isWebCamLayerEnabled());
    EXPECT_TRUE(map.webCams().isWebCamLayerTakenAway());
    EXPECT_TRUE(layers().isWindEnabled());  // not a bare globe
    EXPECT_EQ(panel_.catalogueChanges, 2);
    EXPECT_EQ(panel_.selectionChanges, selectionsBefore + 1);
    EXPECT_EQ(layers().currentPluviSceneDataType() & app::scenetype::kWebCams,
              app::scenetype::kWebCams);
    // Nothing is asked during the pause; the webcams already known stay, for a panel still
    // showing one.
    const size_t asked = requests().size();
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(requests().size(), asked);
    EXPECT_EQ(panel_.catalogueChanges, 2);
    EXPECT_NE(map.webCams().getWebCamForId(kHarbour), nullptr);

    // Still failing after the pause: asked once more, then not before the next, longer pause.
    clock_ += streaming::kWebCamRetryPause;
    ASSERT_TRUE(framesUntil([&] { return requests().size() == asked + 1; }));
    ASSERT_TRUE(framesUntil([&] { return status() == WebCamsTravel::Failed; }));
    clock_ += streaming::kWebCamRetryPause;
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(requests().size(), asked + 1);

    // Back: the next try, with no window becoming active, brings the layer back on.
    answer(HttpServerReply(200, directoryAnswer(), "application/json"));
    clock_ += streaming::kWebCamRetryPause * 2;
    ASSERT_TRUE(framesUntil([&] { return layers().isWebCamLayerShown(); }));
    EXPECT_TRUE(layers().isWebCamLayerAvailable());
    EXPECT_FALSE(map.webCams().isWebCamLayerTakenAway());
    EXPECT_FALSE(layers().isWindEnabled());
    EXPECT_EQ(panel_.catalogueChanges, 3);
    EXPECT_EQ(panel_.selectionChanges, selectionsBefore + 2);
    // The view that failed is asked again at once.
    ASSERT_TRUE(framesUntil([&] { return requests().size() == asked + 3; }));
    EXPECT_EQ(std::stod(requests().back().param("sw_lng")), 100.0);
}

// What the webcams give back when taken away: the layers they hid, or the start's wind when
// they hid none; nothing where another layer shows. When the user chose another layer while
// the webcams were away (which switches them off), the directory's return offers the layer
// but leaves it off.
TEST_F(WebCams, TakenAwayWebcamsLeaveTheGlobeAsBeforeAndComeBackOnlyIfNothingChanged) {
    MapViewController& map = load();
    ASSERT_TRUE(framesUntil([&] { return layers().isWebCamLayerAvailable(); }));
    auto fail = [&] {
        answer(HttpServerReply(500, "down"));
        engine_->viewRect = {engine_->viewRect.x + 120, 10, 20, -15};
        ASSERT_TRUE(framesUntil([&] { return status() == WebCamsTravel::Failed; }));
        frame();
        ASSERT_TRUE(map.webCams().isWebCamLayerTakenAway());
    };
    auto recover = [&] {
        answer(HttpServerReply(200, directoryAnswer(), "application/json"));
        clock_ += streaming::kWebCamRetryPauseMax;
        ASSERT_TRUE(framesUntil([&] { return layers().isWebCamLayerAvailable(); }));
        frame();
    };
    using Engine = app::GlobeEngine;
    const struct {
        const char* name;
        void (app::LayerSwitches::*before)(bool);  // switched on before the webcams
        bool (Engine::*shown)() const;             // what shows once they are away
    } cases[] = {
        {"precipitation", &app::LayerSwitches::setPrecEnabled, &Engine::isPrecipitationEnabled},
        {"clouds", &app::LayerSwitches::setCloudEnabled, &Engine::isCloudEnabled},
        {"nothing", nullptr, &Engine::isWindEnabled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        layers().setWindEnabled(false);
        if (c.before) (layers().*c.before)(true);
        layers().setWebCamLayerEnabled(true);
        ASSERT_FALSE((engine_->*c.shown)());
        fail();
        EXPECT_TRUE((engine_->*c.shown)());
        EXPECT_FALSE(layers().isWebCamLayerShown());
        recover();
        EXPECT_TRUE(layers().isWebCamLayerShown());
        EXPECT_FALSE((engine_->*c.shown)());
        layers().setWebCamLayerEnabled(false);
    }

    // Layers combined: the webcams hid nothing, and taking them away changes nothing else.
    layers().setWindEnabled(true);
    defaults_.setBool(true, "combineLayers");
    frame();
    ASSERT_TRUE(map.combineLayers());
    layers().setWebCamLayerEnabled(true);
    layers().setIsobareEnabled(true);
    const bool windWithIsobars = layers().isWindEnabled();
    fail();
    EXPECT_TRUE(layers().isIsobareEnabled());
    EXPECT_EQ(layers().isWindEnabled(), windWithIsobars);
    recover();
    EXPECT_TRUE(layers().isWebCamLayerShown());
    layers().setWebCamLayerEnabled(false);
    defaults_.setBool(false, "combineLayers");
    frame();

    // The user picks temperature while the webcams are away: it stays, and so does their
    // absence, but the layer is offered again.
    layers().setWebCamLayerEnabled(true);
    fail();
    layers().setTemperatureEnabled(true, 0);
    EXPECT_FALSE(map.webCams().isWebCamLayerTakenAway()) << "no longer asked for";
    recover();
    EXPECT_FALSE(layers().isWebCamLayerEnabled());
    EXPECT_FALSE(map.webCams().isWebCamLayerTakenAway());
    EXPECT_TRUE(layers().isTemperatureEnabled());
}

// The directory down then back while a scene shows temperature, precipitation, clouds, wind,
// pressure and webcams: the weather layers stay as they were all along; the webcams go, the
// panel says why, and they come back with their pins.
TEST_F(WebCams, TheDirectoryDownThenBackLeavesTheWeatherLayersAsTheyWere) {
    namespace t = app::scenetype;
    MapViewController& map = load();
    engine_->pins = std::make_unique<POIRenderer>();
    ASSERT_TRUE(framesUntil([&] { return layers().isWebCamLayerAvailable(); }));
    layers().setLayersForPluviSceneDataType(t::kLighting | t::k3D | t::kTemperature |
                                            t::kPrecipitation | t::kClouds | t::kWind |
                                            t::kIsobars | t::kWebCams);
    ASSERT_TRUE(framesUntil([&] { return map.webCams().poiManager()->hasAddedWebCams(); }));
    const app::LayerSwitches::EngineState weather = layers().captureState();
    ASSERT_TRUE(layers().isTemperatureEnabled() && layers().isPrecipitationEnabled() &&
                layers().isCloudEnabled() && layers().isWindEnabled() &&
                layers().isIsobareEnabled());

    answer(HttpServerReply(500, "down"));
    engine_->viewRect = {120, 10, 20, -15};  // elsewhere: asked at once
    ASSERT_TRUE(framesUntil([&] { return status() == WebCamsTravel::Failed; }));
    for (int i = 0; i < 5; ++i) frame();  // the globe turns on
    EXPECT_FALSE(layers().isWebCamLayerAvailable());
    EXPECT_TRUE(map.webCams().isWebCamLayerTakenAway());
    // The pins go with the next atlas, drawn in the background.
    EXPECT_TRUE(framesUntil([&] { return !map.webCams().poiManager()->hasAddedWebCams(); }));
    EXPECT_EQ(layers().captureState(), weather);

    answer(HttpServerReply(200, directoryAnswer(), "application/json"));
    clock_ += streaming::kWebCamRetryPauseMax;
    ASSERT_TRUE(framesUntil([&] { return layers().isWebCamLayerAvailable(); }));
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(layers().captureState(), weather);
    EXPECT_TRUE(layers().isWebCamLayerEnabled());
    EXPECT_FALSE(map.webCams().isWebCamLayerTakenAway());
    EXPECT_TRUE(framesUntil([&] { return map.webCams().poiManager()->hasAddedWebCams(); }));
    EXPECT_EQ(layers().captureState(), weather);
}

// Webcams asked for while the directory does not answer come on once it does, with the
// layers the scene or push gave them: a scene at the start, before the directory's first
// answer; a push's data type while it fails; a scene's flight while it fails.
TEST_F(WebCams, WebcamsAskedForWhileTheDirectoryIsAwayComeOnWhenItAnswers) {
    namespace t = app::scenetype;
    const int mask = t::kLighting | t::kTemperature | t::kWebCams;
    const struct {
        const char* name;
        bool failFirst;  // else the first answer is slow
        std::function<void(MapViewController&)> ask;
    } cases[] = {
        {"a scene at the start", false,
         [mask](MapViewController& map) {
             map.layerSwitches().setLayersForPluviSceneDataType(mask);
         }},
        {"a push while the directory fails", true,
         [mask](MapViewController& map) {
             map.layerSwitches().setLayersForPluviSceneDataType(mask);
         }},
        {"a scene's flight while the directory fails", true,
         [this, mask](MapViewController& map) {
             engine_->viewRectFollowsRender = true;  // the view flies with the camera
             frame();
             map.layerSwitches().setScene(app::PluviScene(QString("S"), mask, {30, 50, 40, -30}));
             // The scene's layers come near the end of its flight, in frames of a thirtieth.
             for (int i = 0; i < 2000 && !layers().isTemperatureEnabled(); ++i) frame();
             ASSERT_TRUE(layers().isTemperatureEnabled());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServerReply first(c.failFirst ? 500 : 200, c.failFirst ? "down" : directoryAnswer(),
                              "application/json");
        if (!c.failFirst) first.delaySeconds = 2.0;
        answer(first);
        panel_ = {};
        MapViewController& map = load();
        engine_->pins = std::make_unique<POIRenderer>();
        if (c.failFirst) {
            ASSERT_TRUE(framesUntil([&] { return status() == WebCamsTravel::Failed; }));
        } else {
            // The slow answer is on its way.
            ASSERT_TRUE(framesUntil([&] { return requests().size() == 1; }));
            ASSERT_EQ(status(), WebCamsTravel::Connecting);
        }
        c.ask(map);
        frame();
        EXPECT_TRUE(layers().isWebCamLayerEnabled());
        EXPECT_FALSE(layers().isWebCamLayerAvailable());
        EXPECT_EQ(map.webCams().isWebCamLayerTakenAway(), c.failFirst);
        const app::LayerSwitches::EngineState asked = layers().captureState();

        answer(HttpServerReply(200, directoryAnswer(), "application/json"));
        clock_ += streaming::kWebCamRetryPauseMax;
        ASSERT_TRUE(framesUntil([&] { return map.webCams().poiManager()->hasAddedWebCams(); }));
        EXPECT_TRUE(layers().isWebCamLayerAvailable() && layers().isWebCamLayerEnabled());
        EXPECT_EQ(layers().captureState(), asked);
        EXPECT_TRUE(layers().isTemperatureEnabled());
        EXPECT_GE(panel_.selectionChanges, 1) << "the panel shows the webcams on";
    }
}

// The pins follow the layer: on, the manager makes them from the client's webcams; off, it
// hands the renderer an empty list.
TEST_F(WebCams, ThePinsFollowTheLayer) {
    MapViewController& map = load();
    engine_->pins = std::make_unique<POIRenderer>();
    streaming::POIManager& pins = *map.webCams().poiManager();
    ASSERT_TRUE(framesUntil([&] { return layers().isWebCamLayerAvailable(); }));
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_FALSE(pins.hasAddedWebCams());
    layers().setWebCamLayerEnabled(true);
    ASSERT_TRUE(framesUntil([&] { return pins.hasAddedWebCams(); }));
    EXPECT_TRUE(engine_->pins->hasWorkPending());
    layers().setWebCamLayerEnabled(false);
    ASSERT_TRUE(framesUntil([&] { return !pins.hasAddedWebCams(); }));
}

}  // namespace
