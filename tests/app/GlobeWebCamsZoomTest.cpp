// The globe screen's request for the webcams of its view carries the zoom of the screen's
// scale, against a webcam directory on a test server.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <mutex>
#include <string>

#include "app/globe/MapViewController.h"
#include "app/slider/HVSlider.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "streaming/webcams/WebCamsTravel.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"
#include "tests/support/HttpServer.h"

namespace {

using testsupport::HttpServerReply;
using testsupport::HttpServerRequest;

// Each scale of the globe asks at its own zoom: round(log2(scale)) + 1.
TEST(WebCamViewZoom, TheViewIsAskedForAtTheZoomOfTheScreensScale) {
    QApplication& app = apptest::widgetsApp();
    (void)app;
    // The scales are whole powers of two, so rounding never decides the result: 16 gives log2 = 4
    // and zoom 5, while 1 gives 0 and zoom 1.
    const struct {
        float scale;
        const char* zoom;
    } cases[] = {{4.0f, "3"}, {2.0f, "2"}, {16.0f, "5"}, {1.0f, "1"}};
    for (const auto& c : cases) {
        // A new server, request list and controller for each scale: the wait for exactly two
        // requests below counts from zero.
        testsupport::HttpServer server;
        std::mutex mutex;
        std::vector<HttpServerRequest> requests;
        server.on("/webcams/rest", [&](const HttpServerRequest& request) {
            std::lock_guard lock(mutex);
            requests.push_back(request);
            return HttpServerReply(200, R"({"status":"ok","webcams":{"count":0,"webcam":[]}})",
                                   "application/json");
        });
        // Returns a copy made under the lock the handler also takes, so callers can inspect the
        // list while further requests come in.
        const auto asked = [&] {
            std::lock_guard lock(mutex);
            return requests;
        };
        QTemporaryDir dir;
        platform::UserDefaults defaults(dir.filePath("defaults.plist").toStdString());
        app::HVSlider slider;
        double clock = 1000.0;
        app::MapViewController map(defaults, [&clock] { return clock; });
        map.setTimeSlider(&slider);
        streaming::WebCamDirectorySettings settings;
        // Set before the view loads and any frame runs, so that the first request already reaches
        // this server and is counted.
        settings.restEndpoint = server.url("/webcams/rest");
        settings.imageServer = server.url("/webcams/images");
        map.webCams().setDirectorySettings(settings);
        auto engine = std::make_unique<testsupport::FakeGlobeEngine>();
        engine->viewRect = {0, 55, 20, -15};
        map.viewDidLoad(std::move(engine));
        map.layerSwitches().set3DEnabled(false);
        // The controller reads its time from this clock, which moves only here, by a thirtieth of
        // a second before each update.
        const auto frame = [&] {
            clock += 1.0 / 30;
            map.update();
            map.glkViewDrawInRect(0, 320, 200);
        };
        // The condition is tested after each frame, so at least one frame runs before a wait can
        // succeed.
        const auto framesUntil = [&](const std::function<bool()>& done) {
            return platform::runMainLoopUntil(
                [&] {
                    frame();
                    return done();
                },
                10.0);
        };
        // The first answer (for no area) offers the layer.
        ASSERT_TRUE(framesUntil([&] { return map.layerSwitches().isWebCamLayerAvailable(); }))
            << c.scale;
        // The scale is set before the layer is switched on, so the request for the view that
        // follows is made at this scale.
        map.setCurrentScale(c.scale);
        map.layerSwitches().setWebCamLayerEnabled(true);
        // One request for no area, then one for the view; the latter is the last in the list.
        ASSERT_TRUE(framesUntil([&] { return asked().size() == 2; })) << c.scale;
        EXPECT_EQ(asked().back().param("z"), c.zoom) << c.scale;
        EXPECT_EQ(map.currentScale(), c.scale) << "the frames kept the scale";
    }
}

}  // namespace
