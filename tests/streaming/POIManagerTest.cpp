// Webcams become pins on the globe: the point-of-interest list built from the client's
// webcams, handed to the atlas renderer, drawn by the world map and found again by a tap.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/POIRenderer.h"
#include "engine/SphereView.h"
#include "engine/WorldMap.h"
#include "engine/WorldMapPOI.h"
#include "platform/Dispatch.h"
#include "streaming/poi/POIManager.h"
#include "streaming/webcams/WebCamsTravel.h"
#include "tests/engine/WorldMapTestSupport.h"
#include "tests/support/GlContext.h"
#include "tests/support/QtApp.h"
#include "tests/support/StandinProcess.h"

using namespace streaming;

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
    testsupport::ensureQtApp();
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

// The pins' list is made anew whenever a picture arrives: each pin's pixels are made once and
// shared by every list made from that pin; a new pin gets new pixels, and a webcam that left
// the view holds none.
TEST(POIManagerList, APinsPixelsAreMadeOnce) {
    testsupport::ensureQtApp();
    WebCam cam(8, "cam", 1, 2);
    cam.setImageForType(WebCamImagePin, WebCamsTravel::createpickerImage(thumbnail(Qt::red)));
    const std::shared_ptr<POI> first = POIManager::poiForWebCam(cam);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(POIManager::poiForWebCam(cam)->image, first->image);

    cam.setImageForType(WebCamImagePin, WebCamsTravel::createpickerImage(thumbnail(Qt::blue)));
    const std::shared_ptr<POI> blue = POIManager::poiForWebCam(cam);
    ASSERT_NE(blue, nullptr);
    EXPECT_NE(blue->image, first->image);
    const uint8_t* middle = &blue->image->pixels[size_t(22 * 44 + 22) * 4];
    EXPECT_EQ(middle[2], 255);
    EXPECT_EQ(POIManager::poiForWebCam(cam)->image, blue->image);

    cam.setIsShown(false);
    EXPECT_FALSE(cam.hasImages());
    EXPECT_EQ(POIManager::poiForWebCam(cam), nullptr);
}

class WebCamPins : public ::testing::Test {
protected:
    static constexpr int kSize = 256;

    void SetUp() override {
        testsupport::ensureQtApp();
        ASSERT_TRUE(gl.ok()) << gl.error();
        WorldMapCreate(&wm, 8, nullptr);
    }
    void TearDown() override { WorldMapDestroy(&wm); }

    // One update and draw step of the globe screen: client, point list, atlas, sprites.
    void step(WebCamsTravel* client) {
        if (client) client->updateWebCamsForViewRect(area, 0.05f, false, 1.0f);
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
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < end) {
            step(client);
            if (done()) return true;
        }
        return false;
    }

    testsupport::GlContext gl{kSize, kSize};
    _WorldMapGL* wm = nullptr;
    SphereView view = worldmaptest::makeView(kSize, 1.0f, 0.0f, 0.0f, 0.0f);
    ::GeoRect area;
    POIRenderer renderer;
    POIManager manager;
};

// Without a client the list is empty and no webcams count as added.
TEST_F(WebCamPins, NoClientNoPins) {
    ASSERT_TRUE(stepUntil(nullptr, [&] { return renderer.updateVersionCount() >= 1; }));
    EXPECT_FALSE(manager.hasAddedWebCams());
    EXPECT_TRUE(renderer.pois().empty());
}

// The webcams of the stand-in's directory appear as pins once their thumbnails arrive, and a
// tap on a pin names its webcam.
TEST_F(WebCamPins, WebcamsAppearAsPinsAndCanBeTapped) {
    testsupport::StandinProcess standin;
    WebCamDirectorySettings settings;
    settings.restEndpoint = standin.url("/webcams/rest");
    settings.imageServer = standin.url("/webcams/images");
    settings.developerId = "nubiglobe test";
    WebCamsTravel client([this](WebCamsTravel&) { manager.invalidatePOIs(); }, settings);
    client.connect();
    view = worldmaptest::makeView(kSize, 1.0f, 0.0f, -20.0f, -20.0f);
    area = {-60, -33, 80, -3};  // Buenos Aires and Cape Town

    ASSERT_TRUE(stepUntil(&client, [&] {
        return client.getWebCams().size() == 2 &&
               renderer.pois().size() == client.getWebCams().size();
    }));
    EXPECT_TRUE(manager.hasAddedWebCams());
    for (int i = 0; i < 30; ++i) step(&client);  // fade in
    const auto px = gl.readPixels();

    // Each pin's box as drawn: left, top, right, bottom.
    struct Box {
        float left, top, right, bottom;
        bool holds(float x, float y) const {
            return left < x && x < right && top < y && y < bottom;
        }
    };
    std::vector<Box> boxes;
    for (size_t i = 0; i < renderer.pois().size(); ++i) {
        const POI& poi = *renderer.pois()[i];
        float x, y;
        ASSERT_TRUE(WorldMapGetPOIScreenPosition(wm, int(i), &x, &y, nullptr));
        boxes.push_back({x - poi.pivotX, y - poi.pivotY, x - poi.pivotX + poi.image->width,
                         y - poi.pivotY + poi.image->height});
    }
    // The lowest pin is drawn last: its pointer just above the spot, the sample picture in its
    // circle.
    const size_t lowest =
        size_t(std::max_element(boxes.begin(), boxes.end(),
                                [](const Box& a, const Box& b) { return a.bottom < b.bottom; }) -
               boxes.begin());
    const Box& low = boxes[lowest];
    const float midX = (low.left + low.right) / 2;
    const uint8_t* pointer = &px[(size_t(low.bottom - 4) * kSize + size_t(midX)) * 4];
    EXPECT_LT(pointer[0], 60);
    EXPECT_GT(pointer[3], 200);
    const uint8_t* circle = &px[(size_t(low.top + 55) * kSize + size_t(midX)) * 4];
    EXPECT_GT(circle[3], 200);
    EXPECT_GT(int(circle[0]) + circle[1] + circle[2], 150);

    // A tap on a part of a pin that no other pin covers names its webcam.
    int tapped = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (float y = boxes[i].bottom - 2; y > boxes[i].top; y -= 3) {
            const float x = (boxes[i].left + boxes[i].right) / 2;
            bool alone = true;
            for (size_t j = 0; j < boxes.size(); ++j) alone &= j == i || !boxes[j].holds(x, y);
            if (!alone) continue;
            const std::shared_ptr<POI> poi =
                renderer.getPOIAtIndex(WorldMapFindPOIAtPoint(wm, x, y));
            ASSERT_NE(poi, nullptr);
            EXPECT_EQ(poi, renderer.pois()[i]);
            const auto webCam = client.getWebCamForId(poi->lid());
            ASSERT_NE(webCam, nullptr);
            EXPECT_EQ(float(webCam->longitude()), poi->longitude);
            ++tapped;
            break;
        }
    }
    EXPECT_EQ(tapped, int(boxes.size()));
}
