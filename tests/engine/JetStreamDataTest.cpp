#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/JetStream.h"
#include "engine/JetStreamInternal.h"
#include "engine/SystemUtils.h"
#include "tests/engine/JetStreamScene.h"
#include "tests/support/GlContext.h"

using jetstreamtest::descriptor;

namespace {

class JetStreamData : public jetstreamtest::EngineTest {
protected:
    template <typename M>
    M* record(int type, int level, int step) {
        return static_cast<M*>(JetStreamSlotRecord(js, type, level, step));
    }
    bool isLoaded(int type, int level, int step) {
        return JetStreamRecordLoaded(JetStreamSlotRecord(js, type, level, step)) != 0;
    }
    const JetStreamMapUse* entry(int type, int level, int step) {
        for (int i = 0; i < js->mapUseCount; ++i) {
            const JetStreamMapUse& e = js->mapUse[i];
            if (e.type == type && e.level == level && e.timeStep == step) return &e;
        }
        return nullptr;
    }
    void temperature(int step, int width = 8, int height = 4, uint8_t value = 100) {
        std::vector<uint8_t> px(size_t(width) * size_t(height), value);
        JetStreamSetDataMap(js, 4, width, height, px.data(), step, 0);
    }
};

}  // namespace

// A wind map nobody asked for is dropped; once wanted it is kept, with its first u and v
// bytes made calm, in 16-byte aligned planes.
TEST_F(JetStreamData, WindIsKeptOnlyWhenWanted) {
    create(descriptor(4, 2));
    std::vector<uint8_t> u(256 * 128), v(256 * 128);
    for (size_t i = 0; i < u.size(); ++i) u[i] = uint8_t(i), v[i] = uint8_t(i * 7);
    JetStreamSetWindData(js, 256, 128, u.data(), v.data(), 1, 1);
    EXPECT_FALSE(isLoaded(1, 1, 1));
    EXPECT_EQ(js->mapUseCount, 0);

    EXPECT_EQ(JetStreamAcquireMap(js, 1, 1, 1), nullptr);
    JetStreamSetWindData(js, 256, 128, u.data(), v.data(), 1, 1);
    ASSERT_TRUE(isLoaded(1, 1, 1));
    auto* m = record<JetStreamVectorMap>(1, 1, 1);
    EXPECT_EQ(m->width, 256);
    EXPECT_EQ(m->height, 128);
    EXPECT_EQ(m->uPixels[0], 128);
    EXPECT_EQ(m->vPixels[0], 128);
    EXPECT_EQ(std::memcmp(m->uPixels + 1, u.data() + 1, u.size() - 1), 0);
    EXPECT_EQ(std::memcmp(m->vPixels + 1, v.data() + 1, v.size() - 1), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m->uPixels) % 16, 0u);
    EXPECT_EQ(JetStreamAcquireMap(js, 1, 1, 1), m);

    // Wind detail keeps its first bytes.
    JetStreamAcquireMap(js, 2, 0, 0);
    JetStreamSetWindDetailData(js, 256, 128, u.data(), v.data(), 0, 0);
    EXPECT_EQ(record<JetStreamVectorMap>(2, 0, 0)->uPixels[0], 0);
}

// What the input functions refuse: sizes, levels and steps outside the slot type, slots of
// another record kind, and maps that are not wanted.
TEST_F(JetStreamData, InputsOutsideTheSlotsAreRefused) {
    create(descriptor(3, 2));
    // Every slot the offers below name is wanted.
    const int wanted[][3] = {{4, 0, 0}, {4, 1, 0},  {4, 0, 2},   {5, 0, 0},  {7, 0, 0}, {6, 0, 0},
                             {1, 0, 0}, {12, 0, 0}, {12, 0, 11}, {14, 0, 0}, {8, 0, 0}};
    for (const auto& w : wanted) JetStreamAcquireMap(js, w[0], w[1], w[2]);
    std::vector<uint8_t> bytes(128 * 64 * 2, 7);
    auto* words = reinterpret_cast<const uint16_t*>(bytes.data());
    struct Case {
        const char* what;
        std::function<void()> offer;
        int type, level, step;
    } cases[] = {
        {"width not a power of two",
         [&] { JetStreamSetDataMap(js, 4, 100, 64, bytes.data(), 0, 0); }, 4, 0, 0},
        {"height not a power of two", [&] { JetStreamSetPressureData(js, 128, 48, words, 0); }, 5,
         0, 0},
        {"zero width", [&] { JetStreamSetDataMap(js, 4, 0, 64, bytes.data(), 0, 0); }, 4, 0, 0},
        {"level past the type's levels",
         [&] { JetStreamSetDataMap(js, 4, 128, 64, bytes.data(), 0, 2); }, 4, 1, 0},
        {"step past the type's steps",
         [&] { JetStreamSetDataMap(js, 4, 128, 64, bytes.data(), 3, 0); }, 4, 0, 2},
        {"negative step", [&] { JetStreamSetPrecipitationData(js, 128, 64, words, -1); }, 7, 0, 0},
        {"negative level", [&] { JetStreamSetCloudSimData(js, 128, 64, bytes.data(), 0, -1); }, 6,
         0, 0},
        {"a word-map slot through the byte-map input",
         [&] { JetStreamSetDataMap(js, 5, 128, 64, bytes.data(), 0, 0); }, 5, 0, 0},
        {"a vector-map slot through the byte-map input",
         [&] { JetStreamSetDataMap(js, 1, 128, 64, bytes.data(), 0, 0); }, 1, 0, 0},
        {"a climate slot through the byte-map input",
         [&] { JetStreamSetDataMap(js, 12, 128, 64, bytes.data(), 0, 0); }, 12, 0, 0},
        {"climate index 3", [&] { JetStreamSetClimateData(js, 3, 128, 64, bytes.data(), 0); }, 14,
         0, 0},
        {"month 12", [&] { JetStreamSetClimateData(js, 0, 128, 64, bytes.data(), 12); }, 12, 0, 11},
        {"null pixels", [&] { JetStreamSetTSPData(js, 128, 64, nullptr, 0); }, 8, 0, 0},
    };
    for (const Case& c : cases) {
        c.offer();
        EXPECT_FALSE(isLoaded(c.type, c.level, c.step)) << c.what;
    }
    // Types outside the table and type 0 never touch memory.
    JetStreamSetDataMap(js, 0, 128, 64, bytes.data(), 0, 0);
    JetStreamSetDataMap(js, 15, 128, 64, bytes.data(), 0, 0);
    JetStreamSetDataMap(js, -3, 128, 64, bytes.data(), 0, 0);
    EXPECT_EQ(JetStreamAcquireMap(js, 15, 0, 0), nullptr);

    // The same offers inside the bounds are kept; wind detail takes any size.
    JetStreamAcquireMap(js, 4, 1, 2);
    JetStreamAcquireMap(js, 2, 0, 0);
    JetStreamAcquireMap(js, 14, 0, 11);
    JetStreamSetDataMap(js, 4, 128, 64, bytes.data(), 2, 1);
    EXPECT_TRUE(isLoaded(4, 1, 2));
    JetStreamSetWindDetailData(js, 100, 60, bytes.data(), bytes.data(), 0, 0);
    EXPECT_TRUE(isLoaded(2, 0, 0));
    JetStreamSetClimateData(js, 2, 128, 64, bytes.data(), 11);
    EXPECT_TRUE(isLoaded(14, 0, 11));
}

// A slot type without levels or steps has no records: nothing is wanted or kept for it.
TEST_F(JetStreamData, TypeWithoutLevelsTakesNothing) {
    JetStreamDescriptor d = descriptor(3, 1);
    d.numLevels[5] = 0;
    d.numTimeSteps[7] = 0;
    create(d);
    EXPECT_EQ(JetStreamAcquireMap(js, 5, 0, 0), nullptr);
    EXPECT_EQ(JetStreamAcquireMap(js, 7, 0, 0), nullptr);
    EXPECT_EQ(js->mapUseCount, 0);
    // Maps handed in for them are kept nowhere: no record of any slot type fills, and nothing
    // enters the map-use table.
    std::vector<uint16_t> px(64 * 32, 1);
    JetStreamSetPressureData(js, 64, 32, px.data(), 0);
    JetStreamSetPrecipitationData(js, 64, 32, px.data(), 0);
    for (int type = 1; type < kJetStreamNumDataMapTypes; ++type)
        for (int level = 0; level < d.numLevels[type]; ++level)
            for (int step = 0; step < d.numTimeSteps[type]; ++step)
                EXPECT_FALSE(JetStreamRecordLoaded(JetStreamSlotRecord(js, type, level, step)))
                    << type << " " << level << " " << step;
    EXPECT_EQ(js->mapUseCount, 0);
}

TEST_F(JetStreamData, SameMapWantedTwiceKeepsOneEntryWithTheLaterStamp) {
    create(descriptor(5, 1));
    JetStreamStampMap(js, 4, 0, 2, 100);
    JetStreamStampMap(js, 5, 0, 2, 150);
    JetStreamStampMap(js, 4, 0, 2, 200);
    ASSERT_EQ(js->mapUseCount, 2);
    EXPECT_EQ(entry(4, 0, 2)->stamp, 200u);

    // Acquiring wants the next step one tick less urgently; at the last step only one entry
    // remains, as urgent as a shown map (it is one: there is no step ahead).
    JetStreamAcquireMap(js, 9, 0, 3);
    ASSERT_NE(entry(9, 0, 4), nullptr);
    EXPECT_EQ(entry(9, 0, 4)->stamp + 1, entry(9, 0, 3)->stamp);
    const int before = js->mapUseCount;
    const uint64_t t0 = GetTimeTicks();
    JetStreamAcquireMap(js, 4, 0, 4);
    const uint64_t t1 = GetTimeTicks();
    EXPECT_EQ(js->mapUseCount, before + 1);
    EXPECT_GE(entry(4, 0, 4)->stamp, t0);
    EXPECT_LE(entry(4, 0, 4)->stamp, t1);
}

// A full table replaces its least recently wanted entry, even a present map, and that map is
// asked for again when it is wanted again; a map evicted during its download is dropped.
TEST_F(JetStreamData, FullTableEvictsTheOldestWant) {
    JetStreamDescriptor d = descriptor(2, 1, 1);
    d.numTimeSteps[4] = 200;
    create(d);
    const int n = js->descriptor.maxNumDataMapsInMemory;
    ASSERT_GE(n, 4);
    ASSERT_LT(n, 190);
    for (int s = 0; s < n; ++s) JetStreamStampMap(js, 4, 0, s, uint64_t(10 + s));
    for (int s = 0; s < n; ++s) temperature(s);
    ASSERT_TRUE(isLoaded(4, 0, 0));
    ASSERT_TRUE(isLoaded(4, 0, 1));

    JetStreamStampMap(js, 4, 0, n, 1000);
    EXPECT_EQ(js->mapUseCount, n);
    EXPECT_FALSE(isLoaded(4, 0, 0));
    EXPECT_EQ(record<JetStreamByteMap>(4, 0, 0)->pixels, nullptr);
    EXPECT_EQ(entry(4, 0, 0), nullptr);
    EXPECT_TRUE(isLoaded(4, 0, 1));

    // Wanted again: the oldest now (step 1) goes, and step 0 is the map to load.
    JetStreamStampMap(js, 4, 0, 0, 1001);
    EXPECT_FALSE(isLoaded(4, 0, 1));
    int type, level, step;
    ASSERT_EQ(JetStreamGetNextDataMapToLoad(js, &type, &level, &step, 0), 1);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(step, 0);

    // Step 1 was evicted while "downloading": its late arrival is dropped.
    temperature(1);
    EXPECT_FALSE(isLoaded(4, 0, 1));

    // On equal stamps the first entry in table order is the one evicted.
    JetStreamStampMap(js, 4, 0, 100, 1);  // replaces step 2 (stamp 12), the oldest
    for (int i = 0; i < js->mapUseCount; ++i) js->mapUse[i].stamp = 5000;
    const JetStreamMapUse first = js->mapUse[0];
    JetStreamStampMap(js, 4, 0, 150, 6000);
    EXPECT_EQ(entry(first.type, first.level, first.timeStep), nullptr);
    EXPECT_EQ(js->mapUse[0].timeStep, 150);
}

// The next map to load: asked with skip 0, 1, 2, ... the engine names each missing map once,
// the most recently wanted first (on equal stamps the earlier entry of the table), whatever
// the order of the questions; a present map is never named.
TEST_F(JetStreamData, NextMapToLoadNamesEachMissingMapOnceMostUrgentFirst) {
    create(descriptor(8, 1));
    JetStreamStampMap(js, 4, 0, 0, 10);
    JetStreamStampMap(js, 4, 0, 1, 30);
    JetStreamStampMap(js, 4, 0, 2, 20);
    JetStreamStampMap(js, 4, 0, 3, 40);
    JetStreamStampMap(js, 4, 0, 4, 20);  // as urgent as step 2, later in the table
    temperature(3);                      // present: never named
    struct Case {
        int skip, found, step;
    } cases[] = {{0, 1, 1},
                 {1, 1, 2},
                 {2, 1, 4},
                 {3, 1, 0},
                 {4, 0, 0},
                 // out of turn, and again from the start
                 {2, 1, 4},
                 {-1, 1, 1},
                 {3, 1, 0},
                 {1, 1, 2},
                 {0, 1, 1},
                 {1, 1, 2}};
    for (const Case& c : cases) {
        int type = -1, level = -1, step = -1;
        EXPECT_EQ(JetStreamGetNextDataMapToLoad(js, &type, &level, &step, c.skip), c.found)
            << c.skip;
        if (c.found) {
            EXPECT_EQ(type, 4);
            EXPECT_EQ(level, 0);
            EXPECT_EQ(step, c.step) << c.skip;
        } else {
            EXPECT_EQ(type, 0);
        }
    }

    // A want or an arrival between two questions orders the rest anew.
    int type, level, step;
    ASSERT_EQ(JetStreamGetNextDataMapToLoad(js, &type, &level, &step, 0), 1);
    JetStreamStampMap(js, 4, 0, 0, 50);
    ASSERT_EQ(JetStreamGetNextDataMapToLoad(js, &type, &level, &step, 1), 1);
    EXPECT_EQ(step, 1);  // step 0 now comes first, step 1 second
    temperature(2);
    ASSERT_EQ(JetStreamGetNextDataMapToLoad(js, &type, &level, &step, 2), 1);
    EXPECT_EQ(step, 4);
    EXPECT_EQ(JetStreamGetNextDataMapToLoad(js, &type, &level, &step, 3), 0);
}

// A frame's binding at every time of the forecast, the last interval and its very end among
// them, with more steps in the engine than the shown field has (as when the wind detail has
// more): asked through the ranks, the engine names every map the frame lacks, the shown
// step's before the next one's, however many of them the caller cannot load.
TEST_F(JetStreamData, EveryMissingMapOfAFrameIsNamed) {
    const int fieldSteps = 9, engineSteps = 13;
    for (const float time : {0.0f, 0.5f, 3.25f, 6.5f, 7.0f, 7.5f, 7.99f, 8.0f}) {
        for (const float height : {0.0f, 1.5f, 2.6f}) {
            SCOPED_TRACE("time " + std::to_string(time) + ", height " + std::to_string(height));
            create(descriptor(engineSteps, 4));
            js->settings.wind = js->settings.windTemperature = 1;
            js->particlesActive = js->windOrCloudsActive = 1;
            JetStreamBindMaps(js, height, time);
            // Steps past the field's are named too, and the caller passes them over.
            std::vector<std::array<int, 3>> named;
            int type, level, step;
            for (int skip = 0; JetStreamGetNextDataMapToLoad(js, &type, &level, &step, skip);
                 ++skip) {
                ASSERT_LT(skip, 100);
                named.push_back({type, level, step});
            }
            // The shown pair of steps (one on a whole step) and the step after it.
            const int t0 = int(time), l0 = int(height);
            const int t1 = time > float(t0) ? t0 + 1 : t0, l1 = height > float(l0) ? l0 + 1 : l0;
            for (const int t : {t0, t1, std::min(t1 + 1, fieldSteps - 1)})
                for (const int l : {l0, l1})
                    for (const int slot : {1, 4})
                        EXPECT_NE(
                            std::find(named.begin(), named.end(), std::array<int, 3>{slot, l, t}),
                            named.end())
                            << slot << "/" << l << "/" << t;
            // Each once.
            auto sorted = named;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        }
    }
}

namespace {

using MapKey = std::array<int, 3>;  // slot type, level, time step

// The maps a layer shows at a height and time: the current step and the next (which the
// clouds always bind), at the heights blended; the temperature layer is the surface's; the
// clouds are the wind, layer and simulation maps of their levels 1 to 3 and the thunderstorms.
std::vector<MapKey> shownMaps(const std::string& layer, float height, float time) {
    const int l0 = int(height), l1 = height > float(l0) ? l0 + 1 : l0;
    const int t0 = int(time), t1 = time > float(t0) || layer == "clouds" ? t0 + 1 : t0;
    std::vector<MapKey> maps;
    auto add = [&](int type, int level) {
        for (const int t : {t0, t1})
            if (std::find(maps.begin(), maps.end(), MapKey{type, level, t}) == maps.end())
                maps.push_back({type, level, t});
    };
    if (layer == "wind") {
        add(1, l0);
        add(1, l1);
    } else if (layer == "temperature") {
        add(4, 0);
    } else if (layer == "pressure") {
        add(5, 0);
    } else if (layer == "precipitation") {
        add(7, 0);
    } else {
        for (const int level : {1, 2, 3})
            for (const int type : {1, 3, 6}) add(type, level);
        add(8, 0);
    }
    return maps;
}

}  // namespace

// Each layer shown at a time and height the user then leaves, at a second one and then at a
// third (bound twice, as two frames do), whose maps the second wanted in part, earlier in the
// table: the engine names every map of the shown time (its step and the next, at the heights
// shown) before any other map, beginning with the first it bound, and the maps of the time and
// height left are named no more.
TEST_F(JetStreamData, TheShownMapsAreNamedFirstAndTheMapsLeftNotAtAll) {
    const struct {
        const char* name;
        void (*show)(_JetStreamGL* js);
    } layers[] = {
        {"wind",
         [](_JetStreamGL* js) {
             js->settings.wind = 1;
             js->particlesActive = js->windOrCloudsActive = 1;
         }},
        {"temperature",
         [](_JetStreamGL* js) {
             js->settings.temperature = 1;
             js->temperatureActive = 1;
         }},
        {"pressure", [](_JetStreamGL* js) { js->settings.isobar = 1; }},
        {"precipitation", [](_JetStreamGL* js) { js->settings.precipitation = 1; }},
        {"clouds",
         [](_JetStreamGL* js) {
             js->settings.cloud = js->settings.cloudLow = js->settings.cloudMedium = 1;
             js->settings.cloudHigh = js->settings.thunderstorm = 1;
             js->cloudsActive = js->windOrCloudsActive = 1;
         }},
    };
    const float left[2] = {0.0f, 0.5f}, from[2] = {3.0f, 5.0f}, to[2] = {2.5f, 4.5f};
    for (const auto& layer : layers) {
        SCOPED_TRACE(layer.name);
        JetStreamDescriptor d = descriptor(9, 4, 256);
        d.cloudLevelIndex[0] = 1, d.cloudLevelIndex[1] = 2, d.cloudLevelIndex[2] = 3;
        create(d);
        auto bind = [&](const float position[2]) {
            js->settings = JetStreamLayerSettings{};
            layer.show(js);
            JetStreamBindMaps(js, position[0], position[1]);
        };
        bind(left);
        bind(from);
        bind(to);
        bind(to);
        std::vector<MapKey> named;
        int type, level, step;
        for (int skip = 0; JetStreamGetNextDataMapToLoad(js, &type, &level, &step, skip); ++skip) {
            ASSERT_LT(skip, 200);
            named.push_back({type, level, step});
        }
        const std::vector<MapKey> shown = shownMaps(layer.name, to[0], to[1]);
        ASSERT_GE(named.size(), shown.size());
        EXPECT_EQ(named.front(), shown.front());
        std::vector<MapKey> first(named.begin(), named.begin() + std::ptrdiff_t(shown.size()));
        std::vector<MapKey> expected = shown;
        std::sort(first.begin(), first.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(first, expected);
        for (const MapKey& m : shownMaps(layer.name, left[0], left[1]))
            EXPECT_EQ(std::find(named.begin(), named.end(), m), named.end())
                << "left: " << m[0] << "/" << m[1] << "/" << m[2];
    }
}

// With two steps the clouds' third slot (a step ahead) wraps to the first, which they show: a
// map that one binding wants both as shown and as a step ahead is named as shown, whatever
// the order of the wants.
TEST_F(JetStreamData, AMapShownAndAheadInOneBindingIsShown) {
    JetStreamDescriptor d = descriptor(2, 4, 256);
    d.cloudLevelIndex[0] = 1, d.cloudLevelIndex[1] = 2, d.cloudLevelIndex[2] = 3;
    create(d);
    js->settings.cloud = js->settings.cloudLow = js->settings.cloudMedium = 1;
    js->settings.cloudHigh = 1;
    js->cloudsActive = js->windOrCloudsActive = 1;
    JetStreamBindMaps(js, 0, 0);
    std::vector<MapKey> named;
    int type, level, step;
    for (int skip = 0; JetStreamGetNextDataMapToLoad(js, &type, &level, &step, skip); ++skip)
        named.push_back({type, level, step});
    // Each cloud level's wind, layer and simulation at both steps, and the thunderstorms.
    ASSERT_EQ(named.size(), 20u);
    EXPECT_EQ(named.front(), (MapKey{1, 1, 0}));
    for (const MapKey& m : named) EXPECT_EQ(JetStreamIsMapShown(js, m[0], m[1], m[2]), 1);
}

// With one to three time steps a frame binds more maps than the controller's budget of
// 4 x steps: the budget grows to what one frame binds, so the maps delivered for a frame stay
// bound and present and the layers have their data.
TEST_F(JetStreamData, BudgetCoversOneFramesMaps) {
    for (int steps = 1; steps <= 3; ++steps) {
        JetStreamDescriptor d = descriptor(steps, 3, 4 * steps);
        d.cloudLevelIndex[0] = 0, d.cloudLevelIndex[1] = 1, d.cloudLevelIndex[2] = 2;
        create(d);
        EXPECT_GE(js->descriptor.maxNumDataMapsInMemory, JetStreamFrameMapBudget(&d));
        js->settings.temperature = js->settings.isobar = js->settings.precipitation = 1;
        js->settings.wind = js->settings.windTemperature = js->settings.cloud = 1;
        js->temperatureActive = js->isobarActive = js->precipitationActive = 1;
        js->particlesActive = js->cloudsActive = js->windOrCloudsActive = 1;
        jetstreamtest::MapSource maps;
        maps.width = 16, maps.height = 8;
        maps.temperature = [](int, int) {
            return jetstreamtest::Field([](float, float) { return 10.0f; });
        };
        maps.pressure = [](int) {
            return jetstreamtest::Field([](float, float) { return 1000.0f; });
        };
        maps.precipitation = [](int) {
            return jetstreamtest::Field([](float, float) { return 2.0f; });
        };
        maps.wind = [](int, int) {
            return jetstreamtest::Field([](float, float) { return 3.0f; });
        };
        maps.cloud = [](int, int) {
            return jetstreamtest::Field([](float, float) { return 90.0f; });
        };
        const float time = float(steps) - 0.5f, height = 1.5f;
        for (int frame = 0; frame < 3; ++frame) {
            JetStreamBindMaps(js, height, time);
            maps.serve(js);
        }
        JetStreamBindMaps(js, height, time);
        EXPECT_EQ(JetStreamHasData(js), 1) << steps;
        int type, level, step;
        EXPECT_EQ(JetStreamGetNextDataMapToLoad(js, &type, &level, &step, 0), 0)
            << steps << ": still missing " << type << "/" << level << "/" << step;
        for (JetStreamByteMap* m : js->boundTemperature) EXPECT_TRUE(m->loaded) << steps;
        for (JetStreamVectorMap* m : js->boundWind) EXPECT_TRUE(m->loaded && m != &js->calmWindMap);
        for (JetStreamWordMap* m : js->boundPressure) EXPECT_TRUE(m && m->loaded) << steps;
        for (JetStreamWordMap* m : js->boundPrecipitation) EXPECT_TRUE(m && m->loaded) << steps;
        EXPECT_EQ(js->temperatureMissing + js->pressureMissing + js->precipitationMissing, 0);
    }
}

// The reduced chains halve each side down to 1, keeping the largest value of each block,
// and never read past a level of one row or one column.
TEST_F(JetStreamData, ReducedChainsEndAtOnePixel) {
    create(descriptor(2, 1));
    JetStreamAcquireMap(js, 6, 0, 0);
    JetStreamAcquireMap(js, 3, 0, 1);
    std::vector<uint8_t> px(256 * 128, 1);
    px[0] = 50;
    px[size_t(127) * 256 + 255] = 200;  // the north-east corner
    px[size_t(64) * 256 + 3] = 90;
    JetStreamSetCloudSimData(js, 256, 128, px.data(), 0, 0);
    auto* sim = record<JetStreamCloudSimMap>(6, 0, 0);
    ASSERT_TRUE(sim->loaded);
    ASSERT_EQ(sim->levelCount, 9);
    const int sizes[9][2] = {{256, 128}, {128, 64}, {64, 32}, {32, 16}, {16, 8},
                             {8, 4},     {4, 2},    {2, 1},   {1, 1}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(sim->levels[i].width, sizes[i][0]) << i;
        EXPECT_EQ(sim->levels[i].height, sizes[i][1]) << i;
    }
    EXPECT_EQ(sim->levels[1].pixels[0], 50);
    EXPECT_EQ(sim->levels[1].pixels[32 * 128 + 1], 90);
    EXPECT_EQ(sim->levels[7].pixels[0], 90);   // west half
    EXPECT_EQ(sim->levels[7].pixels[1], 200);  // east half
    EXPECT_EQ(sim->levels[8].pixels[0], 200);
    EXPECT_EQ(sim->texture, 0u);

    // A map of one row: two levels, the second of halved width.
    const uint8_t row[4] = {3, 9, 4, 2};
    JetStreamSetCloudLayerData(js, 4, 1, row, 1, 0);
    auto* layer = record<JetStreamMipMap>(3, 0, 1);
    ASSERT_TRUE(layer->loaded);
    ASSERT_EQ(layer->levelCount, 2);
    EXPECT_EQ(layer->levels[1].width, 2);
    EXPECT_EQ(layer->levels[1].height, 1);
    EXPECT_EQ(layer->levels[1].pixels[0], 9);
    EXPECT_EQ(layer->levels[1].pixels[1], 4);
}

TEST(JetStreamReduceMax, BlocksStayInsideTheSource) {
    const uint8_t src[8] = {1, 7, 3, 2, 9, 4, 5, 6};  // 4 x 2 or 2 x 4 or 8 x 1
    struct Case {
        int sw, sh, dw, dh;
        std::vector<uint8_t> expected;
    } cases[] = {
        {4, 2, 2, 1, {9, 6}},        // 2 x 2 blocks
        {2, 4, 1, 2, {7, 9}},        // 2 x 2 blocks, tall
        {8, 1, 4, 1, {7, 3, 9, 6}},  // one row: 2 x 1 blocks
        {2, 1, 1, 1, {7}},           // the last step of a 2 x 1 level
        {1, 1, 1, 1, {1}},           // 1 x 1 stays
        {1, 8, 1, 4, {7, 3, 9, 6}},  // one column
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> in(src, src + c.sw * c.sh);  // exact size: reading past it is caught
        std::vector<uint8_t> out(size_t(c.dw) * size_t(c.dh));
        JetStreamReduceMax(out.data(), c.dw, c.dh, in.data(), c.sw, c.sh);
        EXPECT_EQ(out, c.expected) << c.sw << "x" << c.sh;
    }
    EXPECT_EQ(JetStreamChainLevelCount(256, 128), 9);
    EXPECT_EQ(JetStreamChainLevelCount(4, 1), 2);
    EXPECT_EQ(JetStreamChainLevelCount(1, 1), 2);
    EXPECT_EQ(JetStreamChainLevelCount(2, 2), 3);
}

// A second delivery of the same size reuses the buffers; another size replaces them and the
// map's texture is made again from the new pixels.
TEST_F(JetStreamData, RedeliveryReusesBuffersOfTheSameSize) {
    create(descriptor(2, 1));
    JetStreamAcquireMap(js, 5, 0, 0);
    std::vector<uint16_t> a(64 * 32, 1000), b(128 * 64, 2000);
    JetStreamSetPressureData(js, 64, 32, a.data(), 0);
    auto* m = record<JetStreamWordMap>(5, 0, 0);
    const uint16_t* first = m->pixels;
    a[5] = 77;
    JetStreamSetPressureData(js, 64, 32, a.data(), 0);
    EXPECT_EQ(m->pixels, first);
    EXPECT_EQ(m->pixels[5], 77);
    JetStreamSetPressureData(js, 128, 64, b.data(), 0);
    EXPECT_EQ(m->width, 128);
    EXPECT_EQ(m->pixels[128 * 64 - 1], 2000);
    EXPECT_EQ(m->texture, 0u);
}
