#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/ElevationStreamer.h"
#include "tests/engine/JetStreamScene.h"
#include "tests/support/GoldenImage.h"

using namespace jetstreamtest;

namespace {

constexpr int kSize = 192;
constexpr float kDeg = 3.14159265f / 180.0f;

// Warm tropics and cold poles, with a wave along the longitudes.
float climateTemperature(float lon, float lat) {
    return 30.0f - 0.8f * std::fabs(lat) + 6.0f * std::sin(lon * 3.0f * kDeg);
}

float blob(float lon, float lat, float lon0, float lat0, float radius) {
    const float d2 = (lon - lon0) * (lon - lon0) + (lat - lat0) * (lat - lat0);
    return std::exp(-d2 / (radius * radius));
}

// `peak` at (lon0, lat0), falling to 0 at `radius` degrees.
float cone(float lon, float lat, float lon0, float lat0, float radius, float peak) {
    const float d = std::hypot(lon - lon0, lat - lat0);
    return std::max(0.0f, peak * (1.0f - d / radius));
}

struct Case {
    const char* name;
    float scale, lerp, lon, lat;
    float time;  // time position
    void (*setUp)(Scene&);
};

void temperatureLayer(Scene& s) {
    s.settings.temperature = 1;
    s.maps.temperature = [](int, int) { return Field(climateTemperature); };
}

const Case kCases[] = {
    {"jetstream-temperature-land", 2.5f, 1.0f, 15.0f, 5.0f, 0.0f,
     [](Scene& s) {
         temperatureLayer(s);
         WorldMapSetTemperatureSurfaces(s.wm, 0, 1);
     }},
    {"jetstream-temperature-water", 2.5f, 1.0f, 15.0f, 5.0f, 0.0f,
     [](Scene& s) {
         temperatureLayer(s);
         WorldMapSetTemperatureSurfaces(s.wm, 1, 0);
     }},
    {"jetstream-temperature-both", 2.5f, 1.0f, 15.0f, 5.0f, 0.0f,
     [](Scene& s) {
         temperatureLayer(s);
         WorldMapSetTemperatureSurfaces(s.wm, 1, 1);
     }},
    // Step 0 is 30 degrees colder than the climate field, step 1 10 degrees: halfway lies the
    // field 20 degrees colder.
    {"jetstream-temperature-halfway", 2.5f, 1.0f, 15.0f, 5.0f, 0.5f,
     [](Scene& s) {
         s.settings.temperature = 1;
         s.maps.temperature = [](int step, int) {
             return Field([step](float lon, float lat) {
                 return climateTemperature(lon, lat) - (step == 0 ? 30.0f : 10.0f);
             });
         };
         WorldMapSetTemperatureSurfaces(s.wm, 1, 1);
     }},
    {"jetstream-temperature-half-blend", 1.5f, 0.5f, 10.0f, 20.0f, 0.0f,
     [](Scene& s) {
         temperatureLayer(s);
         WorldMapSetTemperatureSurfaces(s.wm, 1, 1);
     }},
    // Pressure falls from a high west of Africa to a low over Arabia.
    {"jetstream-isobars", 2.5f, 1.0f, 15.0f, 5.0f, 0.0f,
     [](Scene& s) {
         s.settings.isobar = 1;
         s.maps.pressure = [](int) {
             return Field([](float lon, float lat) {
                 return 1012.0f + 22.0f * blob(lon, lat, -25, 15, 40) -
                        22.0f * blob(lon, lat, 50, 15, 40);
             });
         };
     }},
    // Rain over the Gulf of Guinea, mixed precipitation over the Sahara, snow over Europe.
    {"jetstream-rain-and-snow", 2.5f, 1.0f, 10.0f, 25.0f, 0.0f,
     [](Scene& s) {
         s.settings.precipitation = 1;
         s.maps.precipitation = [](int) {
             return Field([](float lon, float lat) {
                 return std::max({cone(lon, lat, 0, 5, 18, 30), cone(lon, lat, 25, 25, 12, 20),
                                  cone(lon, lat, 15, 50, 14, 12)});
             });
         };
         s.maps.precipitationType = [](int) {
             return Field([](float lon, float lat) {
                 if (cone(lon, lat, 15, 50, 14, 12) > 0) return 2.0f;
                 return cone(lon, lat, 25, 25, 12, 20) > 0 ? 1.0f : 0.0f;
             });
         };
     }},
    // Sunshine hours over land in July: most in the subtropics.
    {"jetstream-climate-sunshine", 2.5f, 1.0f, 15.0f, 5.0f, 6.0f,
     [](Scene& s) {
         s.settings.climateData = 1;
         s.settings.climateDataType = 2;
         s.maps.climate = [](int) {
             return Field([](float, float lat) {
                 return 255.0f * std::exp(-(lat - 22.0f) * (lat - 22.0f) / 800.0f);
             });
         };
         WorldMapSetTemperatureSurfaces(s.wm, 0, 1);
     }},
};

}  // namespace

// Golden images of every field layer from synthetic maps handed to the input functions.
TEST(JetStreamRender, Goldens) {
    for (const Case& c : kCases) {
        Scene scene(kSize, descriptor(2, 1));
        ASSERT_TRUE(scene.gl.ok()) << scene.gl.error();
        c.setUp(scene);
        const SphereView view = makeView(kSize, c.scale, c.lerp, c.lon, c.lat);
        const auto px = scene.settle(view, 0.0f, c.time);
        EXPECT_EQ(JetStreamHasData(scene.js), 1) << c.name;
        EXPECT_TRUE(testsupport::matchesGolden(std::string("engine/") + c.name, px, kSize, kSize))
            << c.name;
    }
}

// Halfway between two time steps the layer shows the field of the middle: the same picture
// as a single step holding the mean.
TEST(JetStreamRender, HalfwayBetweenStepsShowsTheMean) {
    auto draw = [](float offset0, float offset1, float time) {
        Scene scene(kSize, descriptor(2, 1));
        EXPECT_TRUE(scene.gl.ok());
        scene.settings.temperature = 1;
        scene.maps.temperature = [=](int step, int) {
            return Field([=](float lon, float lat) {
                return climateTemperature(lon, lat) + (step == 0 ? offset0 : offset1);
            });
        };
        WorldMapSetTemperatureSurfaces(scene.wm, 1, 1);
        return scene.settle(makeView(kSize, 2.5f, 1.0f, 15.0f, 5.0f), 0.0f, time);
    };
    const auto halfway = draw(-30.0f, -10.0f, 0.5f);
    const auto middle = draw(-20.0f, -20.0f, 0.0f);
    const auto step0 = draw(-30.0f, -10.0f, 0.0f);
    int differing = 0, fromStep0 = 0;
    for (size_t i = 0; i < halfway.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(halfway[i + c] - middle[i + c]) > 4) ++differing;
            if (std::abs(halfway[i + c] - step0[i + c]) > 24) ++fromStep0;
        }
    }
    EXPECT_LT(differing, int(halfway.size() / 400));
    EXPECT_GT(fromStep0, int(halfway.size() / 20)) << "the blend must move away from step 0";
}

// Over land only, the sea keeps the world map's colours and the centre of Africa takes the
// table's colour of its temperature (about 30 C: between the stops of 28 and 32 C).
TEST(JetStreamRender, LandMaskKeepsTheSeaAndColoursTheLand) {
    const SphereView view = makeView(kSize, 2.5f, 1.0f, 15.0f, 5.0f);
    Scene bare(kSize, descriptor(2, 1));
    ASSERT_TRUE(bare.gl.ok());
    const auto world = bare.settle(view);
    Scene scene(kSize, descriptor(2, 1));
    temperatureLayer(scene);
    WorldMapSetTemperatureSurfaces(scene.wm, 0, 1);
    const auto px = scene.settle(view);

    const uint8_t* centre = scene.pixel(px, kSize / 2, kSize / 2);
    EXPECT_NEAR(centre[0], 240, 12);
    EXPECT_NEAR(centre[1], 107, 16);
    EXPECT_LT(centre[2], 16);
    // The Gulf of Guinea, south-west of the centre.
    const int sx = kSize / 2 - 20, sy = kSize / 2 + 18;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(scene.pixel(px, sx, sy)[c], bare.pixel(world, sx, sy)[c], 6) << c;
}

// Temperature corrected for height: a plateau of 2000 m that the forecast's own relief lacks is
// 13 degrees colder than the 20 degrees around it.
TEST(JetStreamRender, TemperatureWithHeight) {
    Scene scene(kSize, descriptor(2, 1));
    ASSERT_TRUE(scene.gl.ok());
    ElevationStreamer streamer{};
    ElevationStreamerCreate(&streamer, 16, 8);
    ASSERT_TRUE(loadReliefFixtures(&streamer));
    JetStreamSetElevationStreamer(scene.js, &streamer);
    scene.afterFrame = [&] {
        ElevationStreamerUpload(&streamer);
        ElevationStreamerUpdateAsync(&streamer);
    };
    scene.settings.temperature = 1;
    scene.maps.temperature = [](int, int) { return Field([](float, float) { return 20.0f; }); };
    WorldMapSetTemperatureSurfaces(scene.wm, 1, 1);
    const auto px = scene.settle(makeView(kSize, 2.5f, 1.0f, 15.0f, 5.0f));
    EXPECT_TRUE(
        testsupport::matchesGolden("engine/jetstream-temperature-height", px, kSize, kSize));
    // The plateau under the centre: 7 C, between the stops of 6 C and 9 C.
    const uint8_t* plateau = scene.pixel(px, kSize / 2, kSize / 2);
    EXPECT_NEAR(plateau[0], 0, 10);
    EXPECT_NEAR(plateau[1], 159, 12);
    EXPECT_NEAR(plateau[2], 51, 14);
    // The western Sahara, off the plateau: 20 C.
    const uint8_t* plain = scene.pixel(px, 50, 70);
    EXPECT_NEAR(plain[0], 229, 12);
    EXPECT_NEAR(plain[1], 229, 12);
    EXPECT_LT(plain[2], 20);
    JetStreamSetElevationStreamer(scene.js, nullptr);
    ElevationStreamerDestroy(&streamer);
}
