// The weather layers draw only where they can show: the passes are bounded to the part of the
// frame the globe covers, and what they leave out changes no pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "tests/engine/JetStreamScene.h"
#include "tests/support/GoldenImage.h"

using namespace jetstreamtest;

namespace {

constexpr int kSize = 160;

float cone(float lon, float lat, float lon0, float lat0, float radius, float peak) {
    return std::max(0.0f, peak * (1.0f - std::hypot(lon - lon0, lat - lat0) / radius));
}

// Every layer of the full weather frame: temperature, pressure, rain and snow, three cloud
// layers, and wind particles with their shadows.
JetStreamDescriptor fullDescriptor() {
    JetStreamDescriptor d = descriptor(4, 3);
    d.cloudLevelIndex[0] = 0, d.cloudLevelIndex[1] = 1, d.cloudLevelIndex[2] = 2;
    d.numCloudParticlesMax = 6000;
    d.numWindParticlesMax = 4000;
    d.enableParticleShadows = 1;
    return d;
}

void fullWeather(Scene& s) {
    JetStreamLayerSettings& l = s.settings;
    l.temperature = l.isobar = l.precipitation = 1;
    l.cloud = l.cloudLow = l.cloudMedium = l.cloudHigh = 1;
    l.wind = l.windSpeed = 1;
    s.maps.temperature = [](int, int) {
        return Field([](float lon, float lat) { return 30.0f - std::fabs(lat) + 0.1f * lon; });
    };
    s.maps.pressure = [](int) {
        return Field([](float lon, float lat) {
            return 1010.0f + 15.0f * std::sin(lon / 20.0f) * std::cos(lat / 15.0f);
        });
    };
    s.maps.precipitation = [](int) {
        return Field([](float lon, float lat) {
            return std::max(cone(lon, lat, 0, 5, 25, 30), cone(lon, lat, 15, 50, 20, 12));
        });
    };
    s.maps.precipitationType = [](int) {
        return Field([](float lon, float lat) { return lat > 35.0f ? 2.0f : 0.0f; });
    };
    s.maps.cloud = [](int, int level) {
        return Field([level](float lon, float lat) {
            return cone(lon, lat, -10.0f + 20.0f * float(level), 10.0f + 15.0f * float(level), 30,
                        400);
        });
    };
    s.maps.wind = [](int, int) {
        return Field([](float, float lat) { return 12.0f * std::cos(lat / 20.0f); });
    };
    s.maps.windV = [](int, int) {
        return Field([](float lon, float) { return 5.0f * std::sin(lon / 15.0f); });
    };
}

// The frames of a scene settling on a view, with or without the bound of the passes.
std::vector<uint8_t> settled(const SphereView& view, bool bounded) {
    Scene scene(kSize, fullDescriptor());
    EXPECT_TRUE(scene.gl.ok()) << scene.gl.error();
    if (!scene.gl.ok()) return {};
    fullWeather(scene);
    SphereView v = view;
    if (!bounded) v.contentRectX = v.contentRectY = v.contentRectWidth = v.contentRectHeight = 0;
    JetStreamSetCloudTotalTime(0.0f);
    return scene.settle(v, 0.0f, 1.25f);
}

// Two scenes drawn frame by frame in step: `bounded` as the app draws (the passes bounded to
// the view's content rectangle, the frame under the particles kept across frames as the
// controller keeps it, the whole frame), `whole` with every pass over the whole frame and
// every frame drawn anew. The clouds' clock is the process's: each scene's frame starts from
// the same time, so that both see the same flashes.
class InStep {
public:
    explicit InStep(JetStreamDescriptor d) : bounded(kSize, d), whole(kSize, d) {
        bounded.keepFrames = true;
        bounded.wholeFrame = true;
        JetStreamSetCloudTotalTime(0.0f);
    }
    bool ok() const { return bounded.gl.ok() && whole.gl.ok(); }
    template <typename F>
    void both(F f) {
        for (Scene* s : {&bounded, &whole}) {
            s->gl.makeCurrent();
            f(*s);
        }
    }
    // One frame of each; the largest difference of any channel of any pixel.
    int frame(const SphereView& view, float dt, float time) {
        SphereView unbounded = view;
        unbounded.contentRectX = unbounded.contentRectY = 0;
        unbounded.contentRectWidth = unbounded.contentRectHeight = 0;
        const float clock = JetStreamCloudTotalTime();
        bounded.gl.makeCurrent();
        bounded.frame(view, dt, 0.0f, time);
        last = bounded.gl.readPixels();
        const float after = JetStreamCloudTotalTime();
        JetStreamSetCloudTotalTime(clock);
        whole.gl.makeCurrent();
        whole.frame(unbounded, dt, 0.0f, time);
        JetStreamSetCloudTotalTime(after);
        const std::vector<uint8_t> reference = whole.gl.readPixels();
        int largest = 0;
        for (size_t i = 0; i < last.size() && i < reference.size(); ++i)
            largest = std::max(largest, std::abs(int(last[i]) - int(reference[i])));
        return largest;
    }

    Scene bounded, whole;
    std::vector<uint8_t> last;  // the bounded scene's last frame
};

// Pixels of a frame outside the view's content rectangle that are not clear.
int drawnOutsideContent(const std::vector<uint8_t>& px, const SphereView& v) {
    int n = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool inside = x >= v.contentRectX && x < v.contentRectX + v.contentRectWidth &&
                                y >= v.contentRectY && y < v.contentRectY + v.contentRectHeight;
            const uint8_t* p = &px[(size_t(y) * kSize + size_t(x)) * 4];
            n += !inside && (p[0] | p[1] | p[2] | p[3]) != 0;
        }
    return n;
}

}  // namespace

// A small globe, a flat map lower than the frame, and a globe filling the frame: bounded or
// not, the frame is the same to the last bit, alpha included (a grab of the frame or a window
// that blends it shows its alpha: the darkening of rain sets it to 1 across the whole frame).
TEST(JetStreamFrameCost, BoundingThePassesChangesNoPixel) {
    struct Case {
        const char* name;
        float scale, lerp;
        bool bounded;  // whether the view has a bound at all
    } cases[] = {
        {"small globe", 0.8f, 1.0f, true},
        {"flat map", 0.35f, 0.0f, true},
        {"filling globe", 3.5f, 1.0f, false},
    };
    for (const Case& c : cases) {
        const SphereView view = makeView(kSize, c.scale, c.lerp, 10.0f, 20.0f);
        EXPECT_EQ(view.contentRectWidth > 0, c.bounded) << c.name;
        const std::vector<uint8_t> bounded = settled(view, true);
        const std::vector<uint8_t> whole = settled(view, false);
        ASSERT_EQ(bounded.size(), whole.size()) << c.name;
        size_t differing = 0;
        for (size_t i = 0; i < bounded.size(); i += 4)
            differing += std::memcmp(&bounded[i], &whole[i], 4) != 0;
        EXPECT_EQ(differing, 0u) << c.name;
        // The scene shows weather at all: some pixels carry more than the black of space.
        size_t lit = 0;
        for (size_t i = 0; i < whole.size(); i += 4)
            lit += whole[i] + whole[i + 1] + whole[i + 2] > 60;
        EXPECT_GT(lit, size_t(kSize)) << c.name;
    }
}

// On the globe only the particles of its near side are drawn: the frame is the same as with
// every quad drawn (and culled by the GL), and far fewer go to the GL on a small globe.
TEST(JetStreamFrameCost, ParticlesOfTheFarSideAreLeftOut) {
    for (float scale : {0.8f, 2.0f}) {
        const SphereView view = makeView(kSize, scale, 1.0f, -30.0f, 40.0f);
        std::vector<uint8_t> frames[2];
        int32_t listed = 0, capacity = 0;
        for (int all = 0; all < 2; ++all) {
            Scene scene(kSize, fullDescriptor());
            ASSERT_TRUE(scene.gl.ok()) << scene.gl.error();
            fullWeather(scene);
            JetStreamLayerSettings& l = scene.settings;
            l.temperature = l.isobar = l.precipitation = l.cloud = 0;
            scene.js->particles.drawFarSide = all;
            frames[all] = scene.settle(view, 0.0f, 1.25f);
            if (!all) {
                ASSERT_TRUE(JetStreamParticlesCull(scene.js, &view));
                listed = scene.js->particles.visibleEnd[3] / 6;
                capacity = scene.js->particles.particleCapacity;
            }
        }
        EXPECT_TRUE(frames[0] == frames[1]) << scale;
        EXPECT_GT(listed, 0) << scale;
        EXPECT_LT(listed, capacity * 3 / 4) << scale;
    }
}

// While the view, the time and the data stay, the frame under the wind particles is kept from
// an earlier frame and only the particles and the isobars are drawn: the frames are those drawn
// whole, but for the rounding of the one pass that lays everything over the kept frame (a
// level or two where particles or isolines blend). A frame with a moving view or a new map is
// drawn whole.
TEST(JetStreamFrameCost, KeptFramesAreTheSameAsFramesDrawnWhole) {
    const SphereView view = makeView(kSize, 1.2f, 1.0f, 10.0f, 20.0f);
    const SphereView turned = makeView(kSize, 1.2f, 1.0f, 14.0f, 20.0f);
    Scene kept(kSize, fullDescriptor()), whole(kSize, fullDescriptor());
    ASSERT_TRUE(kept.gl.ok() && whole.gl.ok());
    for (Scene* s : {&kept, &whole}) fullWeather(*s);
    kept.keepFrames = true;
    JetStreamSetCloudTotalTime(0.0f);
    auto both = [&](const SphereView& v, int frames, const char* what, float dt = 1.0f / 30.0f) {
        for (int n = 0; n < frames; ++n) {
            // Each scene has its own context.
            kept.gl.makeCurrent();
            kept.frame(v, dt, 0.0f, 1.25f);
            const std::vector<uint8_t> a = kept.gl.readPixels();
            whole.gl.makeCurrent();
            whole.frame(v, dt, 0.0f, 1.25f);
            const std::vector<uint8_t> b = whole.gl.readPixels();
            ASSERT_EQ(a.size(), b.size());
            int largest = 0;
            for (size_t i = 0; i < a.size(); ++i)
                largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
            ASSERT_LE(largest, 2) << what << " frame " << n;
        }
    };
    // Maps and tiles arrive, then long frames let the fades settle.
    both(view, 40, "loading");
    both(view, 3, "settling", 1.0f);
    both(view, 20, "still");
    const int keptWhileStill = kept.keptFrames;
    EXPECT_GE(keptWhileStill, 15);
    both(turned, 1, "turned");
    EXPECT_EQ(kept.keptFrames, keptWhileStill);  // the turned frame is drawn whole
    both(turned, 10, "turned, still");
    EXPECT_GT(kept.keptFrames, keptWhileStill);
    // The isobars fade out over the kept frame, their layer drawn anew as they go.
    const int beforeFade = kept.keptFrames;
    for (Scene* s : {&kept, &whole}) s->settings.isobar = 0;
    both(turned, 10, "isobars fading out");
    EXPECT_EQ(kept.keptFrames, beforeFade + 10);
    // A new temperature map: the frame is drawn whole again.
    const int beforeMap = kept.keptFrames;
    for (Scene* s : {&kept, &whole}) {
        s->gl.makeCurrent();
        const std::vector<uint8_t> m(size_t(s->maps.width) * size_t(s->maps.height), 200);
        JetStreamSetDataMap(s->js, 4, s->maps.width, s->maps.height, m.data(), 1, 0);
    }
    both(turned, 1, "new temperature map");
    EXPECT_EQ(kept.keptFrames, beforeMap);
}

// Thunderstorms flash at every frame. While nothing else changes, the frame under the clouds is
// kept and the cloud sets keep their layers in their targets, drawing only the flashes anew.
// The frames are those drawn whole to the bit, also where the globe fills the frame. On a
// dense screen the sets share their targets with the fields, so every frame is drawn whole
// there.
TEST(JetStreamFrameCost, FlashingFramesKeepTheFrameUnderTheClouds) {
    struct Case {
        const char* name;
        int dpi;
        float scale;
        bool kept;
    } cases[] = {
        {"globe", 100, 1.2f, true},
        {"filling globe", 100, 3.5f, true},
        {"dense screen", 264, 1.2f, false},
    };
    for (const Case& c : cases) {
        float x, y;
        centreOffsets(kSize, c.scale, 10.0f, 20.0f, &x, &y);
        SphereView view{};
        SphereViewSetup(&view, 10.0f, c.dpi, kSize, kSize, c.scale, x, y, 1.0f, kNoonUtc, 1.0f);
        Scene kept(kSize, fullDescriptor()), whole(kSize, fullDescriptor());
        ASSERT_TRUE(kept.gl.ok() && whole.gl.ok());
        for (Scene* s : {&kept, &whole}) {
            fullWeather(*s);
            s->settings.thunderstorm = 1;
        }
        kept.keepFrames = true;
        // Both scenes see the same flashes: the clouds' clock is the process's.
        float clock = 0.0f;
        int changing = 0;
        std::vector<uint8_t> last;
        auto both = [&](int frames, const char* what, float dt = 1.0f / 30.0f) {
            for (int n = 0; n < frames; ++n) {
                std::vector<uint8_t> px[2];
                Scene* scenes[2] = {&kept, &whole};
                for (int k = 0; k < 2; ++k) {
                    scenes[k]->gl.makeCurrent();
                    JetStreamSetCloudTotalTime(clock);
                    scenes[k]->frame(view, dt, 0.0f, 1.25f);
                    px[k] = scenes[k]->gl.readPixels();
                }
                clock = JetStreamCloudTotalTime();
                ASSERT_EQ(px[0].size(), px[1].size());
                int largest = 0;
                for (size_t i = 0; i < px[0].size(); ++i)
                    largest = std::max(largest, std::abs(int(px[0][i]) - int(px[1][i])));
                ASSERT_EQ(largest, 0) << c.name << ", " << what << " frame " << n;
                changing += !last.empty() && px[1] != last;
                last = px[1];
            }
        };
        both(40, "loading");
        both(3, "settling", 1.0f);
        changing = 0;
        both(20, "still");
        // The flashes show and change from frame to frame.
        EXPECT_GE(changing, 10) << c.name;
        if (c.kept)
            EXPECT_GE(kept.keptFrames, 15) << c.name;
        else
            EXPECT_EQ(kept.keptFrames, 0) << c.name;
    }
}

// Every layer on, with the sky, as the app comes to its starting view: it starts on the flat
// map over a place and blends to the globe, the user zooms out to the starting view (in the
// two frames a loaded machine draws meanwhile), and there the frame, kept whole while nothing
// changes, goes back under the particles and isobars. Every frame is the one drawn whole, alpha
// included (but for the rounding of the pass that lays the particles and isolines over the
// kept frame): no outline of the content rectangle where the passes' targets kept what they
// held for a larger globe, no sky that stops at it. Also on a dense screen, where the cloud sets
// share their targets with the fields.
TEST(JetStreamFrameCost, EveryLayerAtTheStartingViewWithTheSky) {
    for (const int dpi : {100, 264}) {
        InStep scenes(fullDescriptor());
        ASSERT_TRUE(scenes.ok());
        bool sky = true;
        scenes.both([&](Scene& s) {
            fullWeather(s);
            s.settings.thunderstorm = 1;
            sky = sky && s.addSky();
        });
        ASSERT_TRUE(sky) << "the bundle's sky textures are missing";
        int frame = 0;
        auto run = [&](float scale, float lerp, float dt) {
            float x, y;
            centreOffsets(kSize, scale, 10.0f, 20.0f, &x, &y);
            SphereView view{};
            SphereViewSetup(&view, 10.0f, dpi, kSize, kSize, scale, x, y, lerp, kNoonUtc, 1.0f);
            const int n = frame++, largest = scenes.frame(view, dt, 1.25f);
            return largest <= 2 ? testing::AssertionSuccess()
                                : testing::AssertionFailure()
                                      << "dpi " << dpi << ", frame " << n << " (scale " << scale
                                      << ", blend " << lerp << ") differs by " << largest;
        };
        // The blend eases from the flat map to the globe as the controller eases it, while
        // the tiles and maps arrive.
        for (float lerp = 0.0f; lerp < 1.0f;
             lerp = std::min(1.0f, lerp + (1.0f - lerp) / 6.0f + 0.01f))
            ASSERT_TRUE(run(2.5f, lerp, 1.0f / 30.0f));
        for (int n = 0; n < 30; ++n) ASSERT_TRUE(run(2.5f, 1.0f, 1.0f / 30.0f));
        for (int n = 1; n <= 2; ++n)
            ASSERT_TRUE(run(2.5f * std::pow(0.4f, float(n) / 2.0f), 1.0f, 1.0f / 30.0f));
        for (int n = 0; n < 3; ++n) ASSERT_TRUE(run(1.0f, 1.0f, 1.0f));
        // The cloud sets are carried a tenth of a step a frame; then the frame is kept.
        for (int n = 0; n < 80; ++n) ASSERT_TRUE(run(1.0f, 1.0f, 1.0f / 30.0f));
        // While thunderstorms flash, a dense screen draws every frame whole (the fields would
        // overwrite the sets' layers kept under the clouds).
        if (dpi == 100) {
            EXPECT_GE(scenes.bounded.keptFrames, 20);
            EXPECT_TRUE(testsupport::matchesGolden("engine/jetstream-every-layer-start-sky",
                                                   scenes.last, kSize, kSize));
        } else {
            EXPECT_EQ(scenes.bounded.keptFrames, 0);
        }
    }
}

// Wind and isobars on, zoomed out from a view the globe fills to a small globe, the frame kept
// whole as the controller keeps it: nothing of the weather shows beside the globe, neither
// while the view moves nor on the still frames after it, where the kept frame goes back under
// the particles' and isolines' targets over the whole frame.
TEST(JetStreamFrameCost, ZoomingOutLeavesNothingBesideTheGlobe) {
    InStep scenes(fullDescriptor());
    ASSERT_TRUE(scenes.ok());
    scenes.both([](Scene& s) {
        fullWeather(s);
        JetStreamLayerSettings& l = s.settings;
        l.temperature = l.precipitation = l.cloud = 0;
    });
    int frame = 0;
    auto run = [&](float scale, float dt) {
        const SphereView view = makeView(kSize, scale, 1.0f, 10.0f, 20.0f);
        const int n = frame++, largest = scenes.frame(view, dt, 1.25f);
        // Beside the globe the frame stays clear (there is no sky here).
        const int outside = view.contentRectWidth > 0 ? drawnOutsideContent(scenes.last, view) : 0;
        return largest <= 2 && outside == 0 ? testing::AssertionSuccess()
                                            : testing::AssertionFailure()
                                                  << "frame " << n << " (scale " << scale
                                                  << ") differs by " << largest << ", " << outside
                                                  << " pixels drawn beside the globe";
    };
    // The filled view, still long enough for its frames to be kept.
    for (int n = 0; n < 40; ++n) ASSERT_TRUE(run(3.5f, 1.0f / 30.0f));
    for (int n = 0; n < 3; ++n) ASSERT_TRUE(run(3.5f, 1.0f));
    for (int n = 0; n < 10; ++n) ASSERT_TRUE(run(3.5f, 1.0f / 30.0f));
    const int keptFilled = scenes.bounded.keptFrames;
    EXPECT_GE(keptFilled, 5);
    // Fifteen wheel notches out in the three frames a loaded machine draws meanwhile, then the
    // small globe stands.
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(run(3.5f * std::pow(0.8f / 3.5f, float(n) / 3.0f), 1.0f / 30.0f));
    for (int n = 0; n < 30; ++n) ASSERT_TRUE(run(0.8f, 1.0f / 30.0f));
    EXPECT_GE(scenes.bounded.keptFrames, keptFilled + 20);
    EXPECT_TRUE(testsupport::matchesGolden("engine/jetstream-wind-isobars-zoomed-out", scenes.last,
                                           kSize, kSize));
}
