#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/engine/JetStreamScene.h"
#include "tests/support/GoldenImage.h"

using namespace jetstreamtest;

namespace {

constexpr int kSize = 192;
constexpr float kTwoPi = 6.2831853f;

float cone(float lon, float lat, float lon0, float lat0, float radius, float peak) {
    return std::max(0.0f, peak * (1.0f - std::hypot(lon - lon0, lat - lat0) / radius));
}

// Low cloud over the Gulf of Guinea, medium cloud over the Mediterranean, a band of high cloud
// from the Atlantic to Arabia. Level i of the maps is cloud layer i.
float cloudField(int level, float lon, float lat) {
    switch (level) {
        case 0:
            return cone(lon, lat, 0, 5, 25, 400);
        case 1:
            return cone(lon, lat, 20, 38, 18, 400);
        default:
            return std::max(0.0f, 300.0f * (1.0f - std::fabs(lat - 20.0f - 0.25f * lon) / 8.0f));
    }
}

JetStreamDescriptor cloudDescriptor() {
    JetStreamDescriptor d = descriptor(4, 3);
    d.cloudLevelIndex[0] = 0, d.cloudLevelIndex[1] = 1, d.cloudLevelIndex[2] = 2;
    d.numCloudParticlesMax = 25000;
    return d;
}

void cloudLayers(Scene& s) {
    s.settings.cloud = s.settings.cloudLow = s.settings.cloudMedium = s.settings.cloudHigh = 1;
    s.maps.cloud = [](int, int level) {
        return Field([level](float lon, float lat) { return cloudField(level, lon, lat); });
    };
    s.maps.wind = [](int, int) { return Field([](float, float) { return 6.0f; }); };
}

// Frames until the first view's sets are built, carried and faded in, the last one at a cloud
// clock that lights up thunderstorm values of 0.7 (frame time 1 s: flash factor 0.4).
std::vector<uint8_t> settleClouds(Scene& scene, const SphereView& view, float time = 0.0f) {
    for (int n = 0; n < 40; ++n) scene.frame(view, 1.0f / 30.0f, 0.0f, time);
    for (int n = 0; n < 3; ++n) {
        JetStreamSetCloudTotalTime(100.0f * kTwoPi / 1000.0f - 1.0f);
        scene.frame(view, 1.0f, 0.0f, time);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return scene.gl.readPixels();
}

}  // namespace

TEST(JetStreamCloudRender, Goldens) {
    struct Case {
        const char* name;
        void (*setUp)(Scene&);
    } cases[] = {
        {"jetstream-clouds-three-layers", [](Scene& s) { cloudLayers(s); }},
        {"jetstream-clouds-no-minmax",
         [](Scene& s) {
             cloudLayers(s);
             s.js->clouds.blendMinMax = 0;
         }},
        {"jetstream-clouds-thunderstorm",
         [](Scene& s) {
             cloudLayers(s);
             s.settings.thunderstorm = 1;
             s.maps.thunderstorm = [](int) {
                 return Field([](float lon, float lat) {
                     return cone(lon, lat, 0, 5, 12, 1000) > 0 ? 178.0f : 0.0f;
                 });
             };
         }},
    };
    for (const Case& c : cases) {
        Scene scene(kSize, cloudDescriptor());
        ASSERT_TRUE(scene.gl.ok()) << scene.gl.error();
        c.setUp(scene);
        const auto px = settleClouds(scene, makeView(kSize, 2.5f, 1.0f, 15.0f, 20.0f));
        EXPECT_EQ(JetStreamHasData(scene.js), 1) << c.name;
        EXPECT_TRUE(testsupport::matchesGolden(std::string("engine/") + c.name, px, kSize, kSize))
            << c.name;
    }
}

// Flashes only brighten cloud: with every cloud layer off, the thunderstorm flashes in the
// targets' alpha leave the frame exactly as without clouds.
TEST(JetStreamCloudRender, FlashesWithoutCoverLeaveTheFrameAlone) {
    const SphereView view = makeView(kSize, 2.5f, 1.0f, 15.0f, 20.0f);
    const auto bare = [&] {
        Scene scene(kSize, cloudDescriptor());
        EXPECT_TRUE(scene.gl.ok());
        return settleClouds(scene, view);
    }();
    Scene scene(kSize, cloudDescriptor());
    ASSERT_TRUE(scene.gl.ok());
    cloudLayers(scene);
    scene.settings.cloudLow = scene.settings.cloudMedium = scene.settings.cloudHigh = 0;
    scene.settings.thunderstorm = 1;
    scene.maps.thunderstorm = [](int) { return Field([](float, float) { return 178.0f; }); };
    const auto px = settleClouds(scene, view);

    // The flashes are there, in the alpha of the shown set's target ...
    const RenderTarget& t = scene.js->targets[JetStreamH0];
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    std::vector<uint8_t> target(size_t(t.width) * size_t(t.height) * 4);
    glReadPixels(0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE, target.data());
    int flashes = 0, cover = 0;
    for (size_t i = 0; i < target.size(); i += 4) {
        flashes += target[i + 3] > 128;
        cover += target[i] + target[i + 1] + target[i + 2] > 0;
    }
    EXPECT_GT(flashes, 20);
    EXPECT_EQ(cover, 0);
    // ... and nothing of them reaches the frame.
    ASSERT_EQ(px.size(), bare.size());
    int differing = 0;
    for (size_t i = 0; i < px.size(); ++i) differing += std::abs(px[i] - bare[i]) > 1;
    EXPECT_EQ(differing, 0);
}
