#include <gtest/gtest.h>

#include <algorithm>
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

// Thunderstorms at a value of 178 everywhere, with every cloud layer off.
void flashesWithoutCover(Scene& s) {
    cloudLayers(s);
    s.settings.cloudLow = s.settings.cloudMedium = s.settings.cloudHigh = 0;
    s.settings.thunderstorm = 1;
    s.maps.thunderstorm = [](int) { return Field([](float, float) { return 178.0f; }); };
}

// The RGBA of the shown set's target.
std::vector<uint8_t> shownSetTarget(Scene& s) {
    const RenderTarget& t = s.js->targets[JetStreamH0];
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    std::vector<uint8_t> target(size_t(t.width) * size_t(t.height) * 4);
    glReadPixels(0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE, target.data());
    return target;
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
    flashesWithoutCover(scene);
    const auto px = settleClouds(scene, view);

    // The flashes are there, in the alpha of the shown set's target ...
    const std::vector<uint8_t> target = shownSetTarget(scene);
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

// A billboard flashes by how near its thunderstorm value lies to the frame's level, fading to
// nothing at 1/250 from it. At a level 0.0025 below every billboard's value (178/255 plus up
// to 255/65535 by its index), the nearest ones glow at up to 0.375 and the rest stay dark.
TEST(JetStreamCloudRender, FlashesFadeWithTheDistanceFromTheLevel) {
    const SphereView view = makeView(kSize, 2.5f, 1.0f, 15.0f, 20.0f);
    Scene scene(kSize, cloudDescriptor());
    ASSERT_TRUE(scene.gl.ok());
    flashesWithoutCover(scene);
    settleClouds(scene, view);

    // The clock at which a 1 s frame's level is 0.0025 below 178/255: the level falls from
    // 0.7 at a whole turn of the clock's cosine to 0.1 half a turn later.
    const float level = 178.0f / 255.0f - 0.0025f;
    double low = 100.0 * kTwoPi / 1000.0, high = low + 0.5 * kTwoPi / 1000.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (low + high);
        (JetStreamFlashLevel(1.0f, float(mid)) > level ? low : high) = mid;
    }
    ASSERT_NEAR(JetStreamFlashLevel(1.0f, float(low)), level, 2e-5f);
    JetStreamSetCloudTotalTime(float(low) - 1.0f);
    scene.frame(view, 1.0f);

    const std::vector<uint8_t> target = shownSetTarget(scene);
    int glowing = 0, brightest = 0;
    for (size_t i = 3; i < target.size(); i += 4) {
        glowing += target[i] > 0;
        brightest = std::max(brightest, int(target[i]));
    }
    EXPECT_GT(glowing, 20);
    EXPECT_GT(brightest, 48);
    EXPECT_LE(brightest, 97);  // 0.375 of 255, and a level of rounding
}

// The composite over a grey frame from one cloud square in the shown set's target: low and
// medium cloud cast a shadow 1 % of the height down and right of themselves, high cloud none,
// and high cloud counts a fifth. The frame is large enough for the shadow to clear the linear
// filter's blur of the target's edge (4 px against 1).
TEST(JetStreamCloudRender, CompositeShadowsLowAndMediumCloud) {
    constexpr int kFrame = 800, kTarget = kFrame / 2, kLow = 100, kHigh = 300;  // target texels
    testsupport::GlContext gl(kFrame, kFrame);
    ASSERT_TRUE(gl.ok()) << gl.error();
    const JetStreamDescriptor d = cloudDescriptor();
    _JetStreamGL* js = JetStreamCreate(&d);
    JetStreamRebuildRenderTargets(js, kFrame, kFrame);
    SphereView view = makeView(kFrame, 1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_LT(view.dpi, 200);
    // The square below reaches past the globe: no bound to the globe's part of the frame.
    view.contentRectX = view.contentRectY = view.contentRectWidth = view.contentRectHeight = 0;
    ASSERT_EQ(js->targets[JetStreamH0].width, kTarget);
    js->cloudFade = 1.0f;
    JetStreamCloudState& st = js->clouds.state;
    st.timeFraction = 0.0f;
    for (JetStreamCloudSetLayer& l : st.shownFrom.layers) l.alpha = 1.0f;

    struct Case {
        const char* name;
        float r, g, b;
        bool shadow;
        float coverage;  // the combined alpha inside the square
    } cases[] = {
        {"low", 1, 0, 0, true, 0.9f},
        {"medium", 0, 1, 0, true, 0.9f},
        {"high", 0, 0, 1, false, 0.9f * 0.2f},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 4; ++k) {
            glBindFramebuffer(GL_FRAMEBUFFER, js->targets[JetStreamH0 + k].framebuffer);
            glViewport(0, 0, kTarget, kTarget);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, js->targets[JetStreamH0].framebuffer);
        glEnable(GL_SCISSOR_TEST);
        glScissor(kLow, kLow, kHigh - kLow, kHigh - kLow);
        glClearColor(c.r, c.g, c.b, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        JetStreamCloudsSum(js, &view);

        glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
        glViewport(0, 0, kFrame, kFrame);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        JetStreamCloudsComposite(js, &view);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.name;
        const std::vector<uint8_t> px = gl.readPixels();
        // Screen pixels, top row first: the square spans 200 .. 599 both ways.
        const auto grey = [&](int x, int y) { return int(px[(size_t(y) * kFrame + x) * 4]); };
        const int lo = 2 * kLow, hi = 2 * kHigh;
        // Inside: the shadow under the cloud, then the cloud over it.
        const float shadowed = 0.5f * (1.0f - (c.shadow ? 0.8f * c.coverage : 0.0f));
        EXPECT_NEAR(grey(400, 400), 255.0f * (c.coverage + (1.0f - c.coverage) * shadowed), 3)
            << c.name;
        // Beside the square, 2 px out: shadow to the right and below only.
        const int dark = c.shadow ? int(255.0f * 0.5f * (1.0f - 0.8f * c.coverage) + 0.5f) : 128;
        EXPECT_NEAR(grey(hi + 1, 400), dark, 3) << c.name << " right";
        EXPECT_NEAR(grey(400, hi + 1), dark, 3) << c.name << " below";
        EXPECT_NEAR(grey(lo - 3, 400), 128, 1) << c.name << " left";
        EXPECT_NEAR(grey(400, lo - 3), 128, 1) << c.name << " above";
    }
    JetStreamDestroy(&js);
}
