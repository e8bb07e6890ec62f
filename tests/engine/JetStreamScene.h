#pragma once
// A small world for weather-layer tests: synthetic maps for every slot type, handed to the
// engine as the streaming driver would, and a globe scene (world map, tile culling, weather
// layers) drawn into a headless GL context.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/JetStream.h"
#include "engine/JetStreamInternal.h"
#include "engine/PVRTexture.h"
#include "engine/Space.h"
#include "engine/SphereTileCulling.h"
#include "engine/SphereView.h"
#include "engine/WorldMap.h"
#include "tests/engine/WorldMapFixtureTiles.h"
#include "tests/support/GlContext.h"

// Qt's keyword macro would swallow the streamer's `slots`.
#pragma push_macro("slots")
#undef slots
#include "engine/ElevationStreamer.h"
#pragma pop_macro("slots")

namespace jetstreamtest {

constexpr uint64_t kNoonUtc = 946728000;  // 2000-01-01 12:00 UTC

// Latitude and longitude in degrees of the centre of pixel (x, y) of a w x h map (row 0 south).
inline void pixelDegrees(int x, int y, int w, int h, float* lon, float* lat) {
    *lon = (float(x) + 0.5f) * 360.0f / float(w) - 180.0f;
    *lat = (float(y) + 0.5f) * 180.0f / float(h) - 90.0f;
}

// Temperature in degrees Celsius as an 8-bit map value.
inline uint8_t temperatureByte(float celsius) {
    return uint8_t(std::clamp(std::lround((celsius + 64.0f) * 255.0f / 128.0f), 0L, 255L));
}
// Pressure in hPa as a 16-bit map value.
inline uint16_t pressureWord(float hPa) {
    return uint16_t(std::clamp(std::lround((hPa - 880.0f) * 65535.0f / 200.0f), 0L, 65535L));
}
// Precipitation amount (legend unit, 0..63) and type (0..3) as a 16-bit map value.
inline uint16_t precipitationWord(float amount, int type) {
    const long a = std::clamp(std::lround(amount * 256.0f), 0L, 0x3F00L);
    return uint16_t(a | (long(type) << 14));
}

// A field of degrees (lon, lat) -> value, as maps of each kind.
using Field = std::function<float(float lon, float lat)>;

// A w x h map of T from a function of (lon, lat) in degrees at each pixel's centre.
template <typename T>
std::vector<T> makeMap(int w, int h, const std::function<T(float, float)>& f) {
    std::vector<T> m(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float lon, lat;
            pixelDegrees(x, y, w, h, &lon, &lat);
            m[size_t(y) * size_t(w) + size_t(x)] = f(lon, lat);
        }
    return m;
}
inline std::vector<uint8_t> byteMap(int w, int h, const std::function<uint8_t(float, float)>& f) {
    return makeMap<uint8_t>(w, h, f);
}
inline std::vector<uint16_t> wordMap(int w, int h, const std::function<uint16_t(float, float)>& f) {
    return makeMap<uint16_t>(w, h, f);
}

// What the test's streaming driver hands in for each slot type: a function of (time step,
// level) giving a field, or none (the map then never arrives).
struct MapSource {
    int width = 128, height = 64;
    std::function<Field(int step, int level)> temperature;         // slot types 4 and 9 to 11
    std::function<Field(int type, int month)> monthlyTemperature;  // 9 to 11, when given
    std::function<Field(int step)> pressure;                       // hPa
    // Amount in the legend unit; the type comes from precipitationType.
    std::function<Field(int step)> precipitation;
    std::function<Field(int step)> precipitationType;
    std::function<Field(int month)> climate;          // bytes of the climate maps
    std::function<Field(int step, int level)> wind;   // u = v = value (m/s)
    std::function<Field(int step, int level)> windV;  // when given, v apart from u
    std::function<Field(int step, int level)> cloud;  // bytes of types 3, 6 and 8
    // When given, in place of `cloud`: the cloud-layer field (3) and the thunderstorm field (8).
    std::function<Field(int step, int level)> cloudLayer;
    std::function<Field(int step)> thunderstorm;
    int delivered = 0;

    // Hands one map in; false when this source has none for the type.
    bool deliver(_JetStreamGL* js, int type, int level, int step) {
        const int w = width, h = height;
        switch (type) {
            case 4:
            case 9:
            case 10:
            case 11: {
                const bool monthly = type != 4 && monthlyTemperature;
                if (!temperature && !monthly) return false;
                Field f = monthly ? monthlyTemperature(type, step) : temperature(step, level);
                auto m =
                    byteMap(w, h, [&](float lo, float la) { return temperatureByte(f(lo, la)); });
                JetStreamSetDataMap(js, type, w, h, m.data(), step, level);
                break;
            }
            case 5: {
                if (!pressure) return false;
                Field f = pressure(step);
                auto m = wordMap(w, h, [&](float lo, float la) { return pressureWord(f(lo, la)); });
                JetStreamSetPressureData(js, w, h, m.data(), step);
                break;
            }
            case 7: {
                if (!precipitation) return false;
                Field a = precipitation(step);
                Field t = precipitationType ? precipitationType(step) : Field{};
                auto m = wordMap(w, h, [&](float lo, float la) {
                    return precipitationWord(a(lo, la), t ? int(t(lo, la)) : 0);
                });
                JetStreamSetPrecipitationData(js, w, h, m.data(), step);
                break;
            }
            case 12:
            case 13:
            case 14: {
                if (!climate) return false;
                Field f = climate(step);
                auto m = byteMap(w, h, [&](float lo, float la) {
                    return uint8_t(std::clamp(f(lo, la), 0.0f, 255.0f));
                });
                JetStreamSetClimateData(js, type - 12, w, h, m.data(), step);
                break;
            }
            case 1:
            case 2: {
                if (!wind) return false;
                Field f = wind(step, level);
                auto m = byteMap(w, h, [&](float lo, float la) {
                    return uint8_t(std::clamp(f(lo, la) + 128.0f, 0.0f, 255.0f));
                });
                std::vector<uint8_t> v = m;
                if (windV) {
                    Field g = windV(step, level);
                    v = byteMap(w, h, [&](float lo, float la) {
                        return uint8_t(std::clamp(g(lo, la) + 128.0f, 0.0f, 255.0f));
                    });
                }
                if (type == 1)
                    JetStreamSetWindData(js, w, h, m.data(), v.data(), step, level);
                else
                    JetStreamSetWindDetailData(js, w, h, m.data(), v.data(), step, level);
                break;
            }
            case 3:
            case 6:
            case 8: {
                Field f;
                if (type == 3 && cloudLayer)
                    f = cloudLayer(step, level);
                else if (type == 8 && thunderstorm)
                    f = thunderstorm(step);
                else if (cloud)
                    f = cloud(step, level);
                else
                    return false;
                auto m = byteMap(w, h, [&](float lo, float la) {
                    return uint8_t(std::clamp(f(lo, la), 0.0f, 255.0f));
                });
                if (type == 3) JetStreamSetCloudLayerData(js, w, h, m.data(), step, level);
                if (type == 6) JetStreamSetCloudSimData(js, w, h, m.data(), step, level);
                if (type == 8) JetStreamSetTSPData(js, w, h, m.data(), step);
                break;
            }
            default:
                return false;
        }
        ++delivered;
        return true;
    }

    // Everything the engine asks for that this source has, as the driver would in one step.
    void serve(_JetStreamGL* js) {
        int type, level, step;
        // A map the engine drops stays wanted: skip it rather than offer it again.
        for (int skip = 0, n = 0;
             n < 256 && JetStreamGetNextDataMapToLoad(js, &type, &level, &step, skip); ++n) {
            const void* record = JetStreamSlotRecord(js, type, level, step);
            if (!deliver(js, type, level, step) || !JetStreamRecordLoaded(record)) ++skip;
        }
    }
};

// A descriptor with `steps` time steps for the forecast types, 12 months for the monthly
// ones and `levels` height levels where the catalogue has them.
inline JetStreamDescriptor descriptor(int steps, int levels, int budget = 64) {
    JetStreamDescriptor d{};
    for (int t = 1; t < kJetStreamNumDataMapTypes; ++t) {
        d.numTimeSteps[t] = t <= 8 ? steps : 12;
        d.numLevels[t] = (t == 1 || t == 3 || t == 4 || t == 6) ? levels : 1;
    }
    d.maxNumDataMapsInMemory = budget;
    return d;
}

// The offsets in pixels (as the controller takes them) that centre a square view of `size`
// pixels at zoom `scale` on (lon, lat) in degrees.
inline void centreOffsets(int size, float scale, float lonDeg, float latDeg, float* x, float* y) {
    const float lon = lonDeg * kEnginePi / 180.0f, lat = latDeg * kEnginePi / 180.0f;
    const float s = 2.0f * scale;
    *x = (s * (kEnginePi - lon) / kEnginePi + 1.0f) * float(size) / s;
    *y = (-1.0f + s * (lat + kEngineHalfPi) / kEnginePi) * float(size) / s;
}

// A view centred on (lon, lat) in degrees at zoom `scale` and blend `lerp`, of size x size
// pixels.
inline SphereView makeView(int size, float scale, float lerp, float lonDeg, float latDeg,
                           uint64_t time = kNoonUtc) {
    float x, y;
    centreOffsets(size, scale, lonDeg, latDeg, &x, &y);
    SphereView v{};
    SphereViewSetup(&v, 10.0f, 100, size, size, scale, x, y, lerp, time, 1.0f);
    return v;
}

// The relief fixtures (a flat reference world and the same with a 2000 m plateau over central
// Africa as the detail) as the two streams of a streamer; false when a file is missing.
inline bool loadReliefFixtures(ElevationStreamer* streamer) {
    const char* files[2] = {"height-detail.jp2", "height-reference.jp2"};
    for (int stream = 0; stream < 2; ++stream) {
        std::ifstream in(
            std::string(NUBI_SOURCE_DIR) + "/tests/fixtures/jetstream/" + files[stream],
            std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        if (bytes.empty()) return false;
        ElevationStreamerSetSource(streamer, stream, bytes.data(), bytes.size());
    }
    return true;
}

// An engine in a small headless context; create() replaces it.
class EngineTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl.ok()) << gl.error(); }
    void TearDown() override { JetStreamDestroy(&js); }
    void create(const JetStreamDescriptor& d) {
        JetStreamDestroy(&js);
        js = JetStreamCreate(&d);
    }

    testsupport::GlContext gl{16, 16};
    _JetStreamGL* js = nullptr;
};

// The globe with the weather layers, drawn as the controller's draw step does.
class Scene {
public:
    explicit Scene(int size, const JetStreamDescriptor& d) : gl(size, size), size_(size) {
        if (!gl.ok()) return;
        SphereTileCullingCreate(&culling, 2);
        WorldMapCreate(&wm, 32, nullptr);
        WorldMapSetLightingEnabled(wm, 0);
        js = JetStreamCreate(&d);
    }
    ~Scene() {
        if (!gl.ok()) return;
        if (space) SpaceDestroy(&space);
        JetStreamDestroy(&js);
        WorldMapDestroy(&wm);
        SphereTileCullingDestroy(&culling);
    }

    // The bundle's sky (sky box, moon and sun), drawn under the globe as the controller draws
    // it; false when a texture is missing.
    bool addSky() {
        static const char* const files[8] = {
            "skybox/front.pvr", "skybox/back.pvr",   "skybox/left.pvr",    "skybox/right.pvr",
            "skybox/top.pvr",   "skybox/bottom.pvr", "sun/lensflare0.pvr", "moon/moon.pvr"};
        PVRTexture t[8];
        for (int i = 0; i < 8; ++i) {
            t[i] = PVRTextureLoad(std::string(NUBI_SOURCE_DIR) + "/resources/" + files[i]);
            if (!t[i].name) return false;
        }
        SpaceCreate(&space);
        for (int face = 0; face < 6; ++face)
            SpaceSetSkyboxTexture(space, face, t[face].width, t[face].height, nullptr,
                                  t[face].name);
        SpaceSetSunFlareTexture(space, t[6].width, t[6].height, nullptr, t[6].name);
        SpaceSetMoonTexture(space, t[7].width, t[7].height, nullptr, t[7].name);
        return true;
    }

    // One frame: layers, culling, the sky and the world map (offscreen when the fields need
    // it), the weather layers; then the tiles and maps the engines asked for arrive.
    void frame(const SphereView& view, float dt, float height = 0.0f, float time = 0.0f) {
        glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
        glViewport(0, 0, size_, size_);
        JetStreamSetLayerSettings(js, &settings);
        const bool culled = WorldMapGetTileSize(wm) != 0;
        bool drawWorld = true;
        // What the controller compares: the world map's and the sky's revisions.
        const uint64_t revision =
            uint64_t(WorldMapGetRevision(wm)) << 32 | (space ? SpaceGetRevision(space) : 0u);
        if (culled) {
            SphereTileCulling(&culling, &view, WorldMapGetTileSize(wm),
                              WorldMapGetSpecularFade(wm));
            JetStreamResize(js, &view);
            if (keepFrames) {
                const int32_t background = revision != worldRevision ? JetStreamBackgroundChanged
                                           : space || wholeFrame
                                               ? JetStreamBackgroundSameWholeFrame
                                               : JetStreamBackgroundSameWithinContent;
                drawWorld =
                    JetStreamPrepareFrame(js, height, time, dt, &view, &culling, background) != 0;
                keptFrames += drawWorld ? 0 : 1;
            }
        }
        worldRevision = revision;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        if (space && drawWorld) SpaceRender(space, dt, &view, 1.0f);
        if (drawWorld) WorldMapRender(wm, dt, &view, &culling);
        if (culled) JetStreamRender(js, height, time, dt, &view, &culling);
        if (space) SpaceRenderForeground(space, dt, &view, 1.0f);
        FeedWorldMapFixtureTiles(wm);
        maps.serve(js);
        if (afterFrame) afterFrame();
    }

    // Tiles and maps arrive over a second of frames; then the fades settle at once.
    std::vector<uint8_t> settle(const SphereView& view, float height = 0.0f, float time = 0.0f) {
        for (int n = 0; n < 40; ++n) frame(view, 1.0f / 30.0f, height, time);
        for (int n = 0; n < 3; ++n) frame(view, 1.0f, height, time);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return gl.readPixels();
    }

    const uint8_t* pixel(const std::vector<uint8_t>& px, int x, int y) const {
        return px.data() + (size_t(y) * size_t(size_) + size_t(x)) * 4;
    }

    testsupport::GlContext gl;
    SphereTileCullingInfo culling{};
    _WorldMapGL* wm = nullptr;
    _JetStreamGL* js = nullptr;
    JetStreamLayerSettings settings{};
    MapSource maps;
    std::function<void()> afterFrame;  // what else the app does each update step
    // Frames go through JetStreamPrepareFrame, which may keep the frame under the particles
    // (the world map then is not drawn); keptFrames counts the frames it kept.
    bool keepFrames = false;
    // What is kept: the whole frame, as the controller keeps it (always with the sky), or only
    // the view's content rectangle.
    bool wholeFrame = false;
    int keptFrames = 0;
    _SpaceGL* space = nullptr;
    uint64_t worldRevision = ~uint64_t(0);

private:
    int size_;
};

}  // namespace jetstreamtest
