// Webcams become pins on the globe: the point-of-interest list built from the client's
// webcams, handed to the atlas renderer, drawn by the world map and found again by a tap.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <chrono>
#include <functional>
#include <thread>

#include "app/POIManager.h"
#include "app/WebCamsTravel.h"
#include "engine/POIRenderer.h"
#include "engine/SphereView.h"
#include "engine/WorldMap.h"
#include "engine/WorldMapPOI.h"
#include "platform/Dispatch.h"
#include "tests/app/AppTestSupport.h"
#include "tests/engine/WorldMapTestSupport.h"
#include "tests/support/GlContext.h"
#include "tests/support/HttpServer.h"

using namespace app;

namespace {

QImage thumbnail(QColor colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

}  // namespace

// A webcam with its pin becomes a point whose bottom centre sits on the webcam and which
// hides nothing; one without asks for its thumbnail and is left out.
TEST(POIManagerList, PinsBecomePointsOfInterest) {
    apptest::ensureApplication();
    WebCam with((uint64_t(9) << 40) | 5, "with", 12.5, -7.25);
    with.setImageForType(WebCamImagePin, WebCamsTravel::createpickerImage(thumbnail(Qt::red)));
    const std::shared_ptr<POI> poi = POIManager::poiForWebCam(with);
    ASSERT_NE(poi, nullptr);
    EXPECT_EQ(poi->lid(), (uint64_t(9) << 40) | 5);
    EXPECT_EQ(poi->longitude, 12.5f);
    EXPECT_EQ(poi->latitude, -7.25f);
    EXPECT_FALSE(poi->occludesOthers);
    EXPECT_FALSE(poi->autoPivot);
    ASSERT_TRUE(poi->hasImage());
    EXPECT_EQ(poi->image->width, 44);  // 2 x (15 + 7)
    EXPECT_EQ(poi->image->height, 64);
    EXPECT_EQ(poi->pivotX, 22.0f);
    EXPECT_EQ(poi->pivotY, 64.0f);
    // Straight alpha, top row first: the middle of the circle is the thumbnail's red.
    const uint8_t* middle = &poi->image->pixels[size_t(22 * 44 + 22) * 4];
    EXPECT_EQ(middle[0], 255);
    EXPECT_EQ(middle[3], 255);

    WebCam without(6, "without", 0, 0);
    EXPECT_EQ(POIManager::poiForWebCam(without), nullptr);
    EXPECT_EQ(without.nextWantedKind(0), WebCamImageThumbnail);

    // A pin made for a screen of scale 2 goes in at its size in points.
    WebCam sharp(7, "sharp", 0, 0);
    sharp.setImageForType(WebCamImagePin,
                          WebCamsTravel::createpickerImage(thumbnail(Qt::red), 2.0f));
    EXPECT_EQ(POIManager::poiForWebCam(sharp)->image->width, 44);
}

class WebCamPins : public ::testing::Test {
protected:
    static constexpr int kSize = 256;

    void SetUp() override {
        apptest::ensureApplication();
        ASSERT_TRUE(gl.ok()) << gl.error();
        WorldMapCreate(&wm, 8, nullptr);
    }
    void TearDown() override { WorldMapDestroy(&wm); }

    // One update and draw step of the globe screen: client, point list, atlas, sprites.
    void step(WebCamsTravel* client) {
        if (client) client->updateWebCamsForViewRect({-30, 60, 60, -120}, 0.05f, false, 1.0f);
        manager.update(client, renderer);
        renderer.update(wm);
        glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        WorldMapRenderPOIs(wm, 0.05f, &view, 1.0f);
        platform::runMainLoopFor(0.005);
    }
    bool stepUntil(WebCamsTravel* client, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            step(client);
            if (done()) return true;
        }
        return false;
    }

    testsupport::GlContext gl{kSize, kSize};
    _WorldMapGL* wm = nullptr;
    SphereView view = worldmaptest::makeView(kSize, 1.0f, 0.0f, 0.0f, 0.0f);
    POIRenderer renderer;
    POIManager manager;
};

// Without a client the list is empty and no webcams count as added.
TEST_F(WebCamPins, NoClientNoPins) {
    ASSERT_TRUE(stepUntil(nullptr, [&] { return renderer.updateVersionCount() >= 1; }));
    EXPECT_FALSE(manager.hasAddedWebCams());
    EXPECT_TRUE(renderer.pois().empty());
}

// The webcams of the directory appear as pins once their thumbnails arrive, and a tap on a pin
// names its webcam.
TEST_F(WebCamPins, WebcamsAppearAsPinsAndCanBeTapped) {
    testsupport::HttpServer server;
    server.on("/rest", testsupport::HttpServerReply(
                           200,
                           R"({"status":"ok","webcams":{"webcam":[)"
                           R"({"webcamid":21,"title":"Left","lng":-20,"lat":10},)"
                           R"({"webcamid":22,"title":"Right","lng":20,"lat":-10}]}})",
                           "application/json"));
    for (const char* id : {"21", "22"}) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        thumbnail(QColor(250, 250, 0)).save(&buffer, "JPG");
        server.on(std::string("/img/thumbnail/") + id + ".jpg",
                  testsupport::HttpServerReply(200, jpeg.toStdString(), "image/jpeg"));
    }
    WebCamDirectorySettings settings;
    settings.restEndpoint = server.url("/rest");
    settings.imageServer = server.url("/img");
    WebCamsTravel client([this](WebCamsTravel&) { manager.invalidatePOIs(); }, settings);
    client.connect();

    ASSERT_TRUE(stepUntil(&client, [&] { return renderer.pois().size() == 2; }));
    EXPECT_TRUE(manager.hasAddedWebCams());
    for (int i = 0; i < 30; ++i) step(&client);  // fade in
    const auto px = gl.readPixels();
    for (uint64_t id : {21u, 22u}) {
        SCOPED_TRACE(id);
        const auto webCam = client.getWebCamForId(id);
        float x, y, z;
        SphereViewGeoToScreen(&view, float(webCam->longitude()) * kEnginePi / 180.0f,
                              float(webCam->latitude()) * kEnginePi / 180.0f, &x, &y, &z);
        // The pin stands above the webcam: its dark pointer just above the spot, the
        // thumbnail's yellow in its circle.
        const uint8_t* pointer = &px[(size_t(y - 4) * kSize + size_t(x)) * 4];
        EXPECT_LT(pointer[0], 60);
        EXPECT_GT(pointer[3], 200);
        const uint8_t* circle = &px[(size_t(y - 20 - 22) * kSize + size_t(x)) * 4];
        EXPECT_GT(circle[0], 200);
        EXPECT_GT(circle[1], 200);
        EXPECT_LT(circle[2], 80);

        const int hit = WorldMapFindPOIAtPoint(wm, x, y - 22);
        const std::shared_ptr<POI> poi = renderer.getPOIAtIndex(hit);
        ASSERT_NE(poi, nullptr);
        EXPECT_EQ(client.getWebCamForId(poi->lid())->title(), id == 21 ? "Left" : "Right");
    }
}
