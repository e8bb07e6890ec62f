// The globe screen's layer switches over a recording fake engine: the set-up's switches, the
// rules between layers, the scene data-type mask both ways, scenes, the climate view, and the
// forwarding to a mirrored partner.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "app/globe/MapKeys.h"
#include "app/globe/MapViewController.h"
#include "app/scenes/PluviScene.h"
#include "app/scenes/PluviSceneManager.h"
#include "app/slider/HVSlider.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

using app::LayerSwitches;
using app::MapViewController;
using testsupport::FakeGlobeEngine;
namespace keys = app::mapkeys;
namespace bits = app::scenetype;

// The panels the switches tell, counting what they are told.
struct Panels : app::GlobeLayerPanel, app::GlobeScenePanel {
    int selected = 0, updates = 0, cleared = 0, interactions = 0;
    void selectedDataChanged() override { ++selected; }
    void updateLayers() override { ++updates; }
    void clearMultiSelectionIfNecessary() override { ++cleared; }
    void notifyUserInteraction() override { ++interactions; }
};

// The main layers' getters of the fake engine, in the mask's order.
const char* const kMainLayers[] = {"isTemperatureEnabled", "isPrecipitationEnabled",
                                   "isWindEnabled", "isCloudEnabled", "isIsobareEnabled"};

class Layers : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
    }

    // A screen after its set-up; unless `keepSetUp`, its engine's switches are all off again
    // and nothing is recorded yet.
    MapViewController& load(bool keepSetUp = false,
                            std::unique_ptr<FakeGlobeEngine> engine = nullptr) {
        if (!engine) engine = std::make_unique<FakeGlobeEngine>();
        engine_ = engine.get();
        map_ = std::make_unique<MapViewController>(*defaults_, [this] { return clock_; });
        map_->setTimeSlider(&slider_);
        map_->setLayerViewController(&panels_);
        map_->setSceneViewController(&panels_);
        map_->viewDidLoad(std::move(engine));
        if (!keepSetUp) {
            engine_->switches.clear();
            engine_->switchCalls.clear();
        }
        return *map_;
    }
    LayerSwitches& layers() { return map_->layerSwitches(); }
    // Combining layers as the frame loop copies it from the settings.
    void combine(bool on) {
        defaults_->setBool(on, keys::kCombineLayers);
        map_->update();
    }
    void frame() {
        clock_ += 1.0 / 30;
        map_->update();
        map_->glkViewDrawInRect(0, 400, 200);
    }
    std::vector<std::string> mainLayersOn() const {
        std::vector<std::string> on;
        for (const char* layer : kMainLayers)
            if (engine_->switchValue(layer)) on.push_back(layer);
        return on;
    }

    QApplication& app_ = apptest::widgetsApp();  // before the widgets below
    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    double clock_ = 10.0;
    app::HVSlider slider_;
    Panels panels_;
    FakeGlobeEngine* engine_ = nullptr;
    std::unique_ptr<MapViewController> map_;
};

// MARK: set-up

// The saved switches go to the engine in the set-up's order, each with its first-start value;
// wind shows at every start (the main layers are not stored).
TEST_F(Layers, FirstStartPushesTheSavedSwitchesInOrder) {
    load(true);
    EXPECT_EQ(engine_->switchCalls,
              (std::vector<std::string>{
                  "setIsLightingEnabled(1)", "setIs3DEnabled(1)", "setIsWindSpeedEnabled(1)",
                  "setIsWindTemperatureEnabled(0)", "setIsTemperatureOnWater(0)",
                  "setIsCloudLayerLowEnabled(1)", "setIsCloudLayerMediumEnabled(1)",
                  "setIsCloudLayerHighEnabled(1)", "setIsThunderStormEnabled(1)",
                  "setIsWindEnabled(1)"}));
    load(true);  // a later start shows the same layers
    EXPECT_EQ(engine_->switchCalls.size(), 10u);
    EXPECT_TRUE(engine_->isWindEnabled());
}

TEST_F(Layers, LaterStartsKeepTheUsersChoices) {
    defaults_->setBool(false, keys::kIsFavouritesEnabled);
    defaults_->setBool(false, keys::kIsTemperatureOnLand);
    defaults_->setBool(false, keys::kIsLightingEnabled);
    defaults_->setBool(true, keys::kIsTemperatureOnWater);
    defaults_->setBool(false, keys::kIsCloudLayerMediumEnabled);
    defaults_->setFloat(0.3f, keys::kUrbanLightIntensity);
    defaults_->setInteger(2, keys::kClimateDataType);
    load(true);
    EXPECT_TRUE(engine_->isWindEnabled());  // as at the first start: no saved key decides it
    EXPECT_FALSE(engine_->isLightingEnabled());
    EXPECT_TRUE(engine_->isTemperatureOnWater());
    EXPECT_FALSE(engine_->isCloudLayerMediumEnabled());
    EXPECT_TRUE(engine_->isCloudLayerLowEnabled());
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsFavouritesEnabled), false);
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsTemperatureOnLand), false);
    EXPECT_EQ(defaults_->floatIfPresent(keys::kUrbanLightIntensity), 0.3f);
    EXPECT_EQ(defaults_->integerIfPresent(keys::kClimateDataType), 2);
}

TEST_F(Layers, BorderSwitchBecomesAnAlpha) {
    struct Case {
        std::optional<bool> oldSwitch;
        std::optional<float> alpha;
        float expected;
        bool switchKept;
    } cases[] = {{false, std::nullopt, 0.0f, false},
                 {true, std::nullopt, 1.0f, false},
                 {std::nullopt, std::nullopt, 0.5f, false},
                 {true, 0.25f, 0.25f, true}};
    load();
    for (const Case& c : cases) {
        for (const char* key : {keys::kIsStateBorderEnabled, keys::kStateBorderAlpha})
            defaults_->removeObjectForKey(key);
        if (c.oldSwitch) defaults_->setBool(*c.oldSwitch, keys::kIsStateBorderEnabled);
        if (c.alpha) defaults_->setFloat(*c.alpha, keys::kStateBorderAlpha);
        layers().writeFirstStartDefaults();
        EXPECT_EQ(defaults_->floatIfPresent(keys::kStateBorderAlpha), c.expected);
        EXPECT_EQ(defaults_->objectForKey(keys::kIsStateBorderEnabled).isValid(), c.switchKept);
    }
}

// Temperature over land is stored and shown; a stored NO can be switched back to YES, and that
// survives the next start.
TEST_F(Layers, TemperatureOverLandComesBack) {
    defaults_->setBool(false, keys::kIsTemperatureOnLand);
    load();
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsTemperatureOnLand), false);
    for (bool on : {true, false, true}) {
        layers().setTemperatureOnLandEnabled(on);
        EXPECT_EQ(defaults_->boolIfPresent(keys::kIsTemperatureOnLand), on);
        EXPECT_EQ(engine_->isTemperatureOnLand(), on);
        EXPECT_EQ(layers().isTemperatureOnLandEnabled(), on);
    }
    layers().writeFirstStartDefaults();
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsTemperatureOnLand), true);
}

// An engine that, as the real one, switches the forecast layers off when the climate view
// changes.
class ClimateViewEngine : public FakeGlobeEngine {
public:
    void setClimateViewEnabled(bool on) override {
        FakeGlobeEngine::setClimateViewEnabled(on);
        for (const char* layer : kMainLayers) switches[layer] = false;
    }
};

TEST_F(Layers, AnEngineMadeAnewGetsTheWholeStateBack) {
    MapViewController& map = load(false, std::make_unique<ClimateViewEngine>());
    FakeGlobeEngine& old = *engine_;
    old.setClimateViewEnabled(true);
    old.setIsTemperatureEnabled(true);
    old.setIsWindEnabled(true);
    old.setIsLightingEnabled(true);
    old.setIsBackgroundLayerEnabled(true);
    old.setTemperatureViewType(4);
    old.setClimateDataType(2);
    const LayerSwitches::EngineState kept = layers().captureState();
    EXPECT_TRUE(kept.climateView);

    map.contextWillBeDestroyed();
    EXPECT_EQ(layers().captureState(), LayerSwitches::EngineState{});  // no engine
    auto fresh = std::make_unique<ClimateViewEngine>();
    FakeGlobeEngine& now = *fresh;
    map.viewDidLoad(std::move(fresh));
    EXPECT_EQ(layers().captureState(), kept);
    EXPECT_TRUE(now.isTemperatureEnabled() && now.isWindEnabled() && now.isLightingEnabled() &&
                now.isBackgroundLayerEnabled());
    EXPECT_FALSE(now.isPrecipitationEnabled());
    EXPECT_EQ(now.temperatureViewType(), 4);
    EXPECT_EQ(now.climateDataType(), 2);
}

// MARK: rules between layers

// Each main layer switched on leaves only itself on, the webcams off too, unless layers are
// combined.
TEST_F(Layers, MainLayersExcludeEachOtherUnlessCombined) {
    struct Case {
        const char* layer;
        std::function<void(LayerSwitches&)> switchOn;
    } cases[] = {
        {"isTemperatureEnabled", [](LayerSwitches& l) { l.setTemperatureEnabled(true, 0); }},
        {"isPrecipitationEnabled", [](LayerSwitches& l) { l.setPrecEnabled(true); }},
        {"isWindEnabled", [](LayerSwitches& l) { l.setWindEnabled(true); }},
        {"isCloudEnabled", [](LayerSwitches& l) { l.setCloudEnabled(true); }},
        {"isIsobareEnabled", [](LayerSwitches& l) { l.setIsobareEnabled(true); }},
    };
    for (const bool combined : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.layer << (combined ? " combined" : ""));
            load();
            combine(combined);
            for (const char* layer : kMainLayers) engine_->switches[layer] = true;
            engine_->switches[c.layer] = false;
            layers().setWebCamLayerEnabled(true);
            c.switchOn(layers());
            if (combined)
                EXPECT_EQ(mainLayersOn().size(), 5u);
            else
                EXPECT_EQ(mainLayersOn(), std::vector<std::string>{c.layer});
            EXPECT_EQ(layers().isWebCamLayerEnabled(), combined);
        }
    }
}

TEST_F(Layers, WebcamsHideTheOtherMainLayersUnlessCombined) {
    for (const bool combined : {false, true}) {
        load();
        combine(combined);
        for (const char* layer : kMainLayers) engine_->switches[layer] = true;
        layers().setWebCamLayerEnabled(true);
        EXPECT_TRUE(layers().isWebCamLayerEnabled());
        EXPECT_EQ(mainLayersOn().size(), combined ? 5u : 0u);
        EXPECT_EQ(panels_.interactions, 0);
    }
}

// Wind is coloured by speed or by temperature, never both; switching one off leaves the
// other. Both are stored as the engine has them.
TEST_F(Layers, TheTwoWindColourings) {
    load();
    layers().setWindSpeedEnabled(true);
    layers().setWindTemperatureEnabled(true);
    EXPECT_FALSE(layers().isWindSpeedEnabled());
    EXPECT_TRUE(layers().isWindTemperatureEnabled());
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsWindSpeedEnabled), false);
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsWindTemperatureEnabled), true);
    layers().setWindSpeedEnabled(true);
    EXPECT_TRUE(layers().isWindSpeedEnabled());
    EXPECT_FALSE(layers().isWindTemperatureEnabled());
    layers().setWindSpeedEnabled(false);
    EXPECT_FALSE(layers().isWindTemperatureEnabled());  // stays as it was
    layers().setWindTemperatureEnabled(true);
    layers().setWindTemperatureEnabled(false);
    EXPECT_FALSE(layers().isWindSpeedEnabled());
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsWindTemperatureEnabled), false);
}

// Sea temperature (type 4) shows water only and ends climate data without touching the other
// layers; the forecast's temperature (type 0) shows land and water as the user set them and
// hides the other main layers.
TEST_F(Layers, TemperatureViewTypes) {
    load();
    engine_->setIsWindEnabled(true);
    engine_->setIsClimateDataEnabled(true);
    layers().setTemperatureEnabled(true, 4);
    EXPECT_EQ(layers().temperatureViewType(), 4);
    EXPECT_TRUE(layers().isTemperatureOnWaterEnabled());
    EXPECT_FALSE(layers().isTemperatureOnLandEnabled());
    EXPECT_FALSE(layers().isClimateDataEnabled());
    EXPECT_TRUE(layers().isWindEnabled());

    layers().setTemperatureEnabled(true, 2);  // a climate temperature: land only
    EXPECT_TRUE(layers().isTemperatureOnLandEnabled());
    EXPECT_FALSE(layers().isTemperatureOnWaterEnabled());

    defaults_->setBool(true, keys::kIsTemperatureOnWater);  // land is on since set-up
    layers().setTemperatureEnabled(true, 0);
    EXPECT_EQ(layers().temperatureViewType(), 0);
    EXPECT_TRUE(layers().isTemperatureOnLandEnabled());
    EXPECT_TRUE(layers().isTemperatureOnWaterEnabled());
    EXPECT_FALSE(layers().isWindEnabled());

    layers().setTemperatureEnabled(false, 0);
    EXPECT_FALSE(layers().isTemperatureEnabled());
    EXPECT_FALSE(layers().isTemperatureOnLandEnabled());
    EXPECT_FALSE(layers().isTemperatureOnWaterEnabled());
}

TEST_F(Layers, ClimateDataAndClouds) {
    load();
    engine_->setIsTemperatureEnabled(true);
    engine_->setIsTemperatureOnWater(true);
    layers().setClimateDataEnabled(true, 3);
    EXPECT_TRUE(layers().isClimateDataEnabled());
    EXPECT_EQ(layers().climateDataType(), 3);
    EXPECT_FALSE(layers().isTemperatureEnabled());
    EXPECT_TRUE(layers().isTemperatureOnLandEnabled());
    EXPECT_FALSE(layers().isTemperatureOnWaterEnabled());
    layers().setClimateDataEnabled(false, 3);
    EXPECT_FALSE(layers().isTemperatureOnLandEnabled());

    // Clouds show all three levels; the user's stored levels stay.
    defaults_->setBool(false, keys::kIsCloudLayerMediumEnabled);
    layers().setCloudEnabled(true);
    EXPECT_TRUE(layers().isCloudLayerLowEnabled() && layers().isCloudLayerMediumEnabled() &&
                layers().isCloudLayerHighEnabled());
    EXPECT_EQ(defaults_->boolIfPresent(keys::kIsCloudLayerMediumEnabled), false);
}

// Which setters store what, and which tell the scene panel.
TEST_F(Layers, StoredSwitchesAndTheScenePanel) {
    struct Case {
        const char* name;
        std::function<void(LayerSwitches&)> set;
        const char* key;  // stored true, or null
        bool tells;
    } cases[] = {
        {"3-D", [](LayerSwitches& l) { l.set3DEnabled(true); }, keys::kIs3DEnabled, true},
        {"lighting", [](LayerSwitches& l) { l.setLightingEnabled(true); }, keys::kIsLightingEnabled,
         true},
        {"land", [](LayerSwitches& l) { l.setTemperatureOnLandEnabled(true); },
         keys::kIsTemperatureOnLand, false},
        {"water", [](LayerSwitches& l) { l.setTemperatureOnWaterEnabled(true); },
         keys::kIsTemperatureOnWater, false},
        {"low", [](LayerSwitches& l) { l.setCloudLayerLowEnabled(true); },
         keys::kIsCloudLayerLowEnabled, false},
        {"medium", [](LayerSwitches& l) { l.setCloudLayerMediumEnabled(true); },
         keys::kIsCloudLayerMediumEnabled, false},
        {"high", [](LayerSwitches& l) { l.setCloudLayerHighEnabled(true); },
         keys::kIsCloudLayerHighEnabled, false},
        {"thunderstorms", [](LayerSwitches& l) { l.setThunderStormEnabled(true); },
         keys::kIsThunderStormEnabled, false},
        {"wind", [](LayerSwitches& l) { l.setWindEnabled(true); }, nullptr, true},
        {"precipitation", [](LayerSwitches& l) { l.setPrecEnabled(true); }, nullptr, true},
        {"isobars", [](LayerSwitches& l) { l.setIsobareEnabled(true); }, nullptr, true},
        {"climate data", [](LayerSwitches& l) { l.setClimateDataEnabled(true, 1); }, nullptr, true},
        {"webcams", [](LayerSwitches& l) { l.setWebCamLayerEnabled(true); }, nullptr, false},
        {"altitude", [](LayerSwitches& l) { l.setAltitude(0.5f); }, nullptr, false},
        {"background", [](LayerSwitches& l) { l.setBackgroundLayerEnabled(true); }, nullptr, false},
        {"playback", [](LayerSwitches& l) { l.togglePlayPause(); }, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        if (c.key) defaults_->setBool(false, c.key);
        panels_.interactions = 0;
        c.set(layers());
        if (c.key) {
            EXPECT_EQ(defaults_->boolIfPresent(c.key), true);
        }
        EXPECT_EQ(panels_.interactions, c.tells ? 1 : 0);
    }
}

TEST_F(Layers, PlaybackAltitudeAndBackground) {
    MapViewController& map = load();
    EXPECT_FALSE(layers().isPlaying());
    layers().togglePlayPause();
    EXPECT_TRUE(layers().isPlaying());
    EXPECT_TRUE(map.isTimeIndexRunning());
    layers().setAltitude(0.25f);
    EXPECT_EQ(map.altitude(), 0.25f);

    // The background layer is switched only when it changes.
    layers().setBackgroundLayerEnabled(false);
    EXPECT_TRUE(engine_->switchCalls.empty());
    layers().setBackgroundLayerEnabled(true);
    layers().setBackgroundLayerEnabled(true);
    EXPECT_EQ(engine_->switchCalls, std::vector<std::string>{"setIsBackgroundLayerEnabled(1)"});
}

TEST_F(Layers, PickableLayersAndLayersWithInfo) {
    load();
    EXPECT_FALSE(layers().isPickableLayerSelected());
    EXPECT_FALSE(layers().isLayerWithInfoSelected());
    for (const char* layer : {"isTemperatureEnabled", "isPrecipitationEnabled", "isWindEnabled",
                              "isCloudEnabled", "isIsobareEnabled", "isClimateDataEnabled"}) {
        engine_->switches.clear();
        engine_->switches[layer] = true;
        EXPECT_TRUE(layers().isPickableLayerSelected()) << layer;
        EXPECT_TRUE(layers().isLayerWithInfoSelected()) << layer;
    }
    engine_->switches.clear();
    engine_->setIsLightingEnabled(true);
    engine_->setIsThunderStormEnabled(true);
    layers().setWebCamLayerEnabled(true);
    EXPECT_FALSE(layers().isPickableLayerSelected());
}

// MARK: the scene data-type mask

// Wind coloured by temperature, clouds with the low and high levels, the lit 3-D globe.
TEST_F(Layers, MaskOfTheCurrentState) {
    load();
    for (const char* on :
         {"isLightingEnabled", "is3DEnabled", "isWindEnabled", "isWindTemperatureEnabled",
          "isCloudEnabled", "isCloudLayerLowEnabled", "isCloudLayerHighEnabled"})
        engine_->switches[on] = true;
    EXPECT_EQ(layers().currentPluviSceneDataType(), 5299);
    engine_->setIsThunderStormEnabled(true);
    EXPECT_EQ(layers().currentPluviSceneDataType(), 5299 + 16384);
    // The thunderstorm bit follows the engine's switch, with or without clouds.
    engine_->setIsCloudEnabled(false);
    EXPECT_EQ(layers().currentPluviSceneDataType(), 5299 + 16384 - 32);

    // Back and forth.
    load();
    layers().setLayersForPluviSceneDataType(5299);
    EXPECT_EQ(layers().currentPluviSceneDataType(), 5299);
    EXPECT_EQ(panels_.selected, 1);
}

TEST_F(Layers, ApplyingAMask) {
    load();
    // Sub-switches of layers the mask leaves off keep their values.
    engine_->setIsWindSpeedEnabled(true);
    engine_->setIsTemperatureOnWater(true);
    layers().setLayersForPluviSceneDataType(bits::kClouds | bits::kCloudLayerLow);
    EXPECT_TRUE(engine_->isWindSpeedEnabled());
    EXPECT_TRUE(engine_->isTemperatureOnWater());
    EXPECT_TRUE(engine_->isCloudLayerLowEnabled());
    EXPECT_FALSE(engine_->isCloudLayerMediumEnabled());

    // Temperature shows land, and water by its bit.
    layers().setLayersForPluviSceneDataType(bits::kTemperature);
    EXPECT_TRUE(engine_->isTemperatureOnLand());
    EXPECT_FALSE(engine_->isTemperatureOnWater());
    EXPECT_FALSE(engine_->isCloudEnabled());
    EXPECT_FALSE(engine_->is3DEnabled());
}

// Thunderstorms are applied from a mask only together with clouds.
TEST_F(Layers, ThunderstormsOnlyWithClouds) {
    load();
    layers().setLayersForPluviSceneDataType(bits::kThunderStorms);
    EXPECT_FALSE(engine_->isThunderStormEnabled());
    layers().setLayersForPluviSceneDataType(bits::kThunderStorms | bits::kClouds);
    EXPECT_TRUE(engine_->isThunderStormEnabled());
    layers().setLayersForPluviSceneDataType(0);  // clouds off: the switch stays
    EXPECT_TRUE(engine_->isThunderStormEnabled());
    layers().setLayersForPluviSceneDataType(bits::kClouds);
    EXPECT_FALSE(engine_->isThunderStormEnabled());
}

// Webcams from a mask are asked for whether or not their directory answers: they show once it
// does, with the mask's other layers as they are, and the mask of the state (a scene saved
// meanwhile) keeps them.
TEST_F(Layers, WebcamsFromAMaskShowOnceTheirDirectoryAnswers) {
    load();
    layers().setLayersForPluviSceneDataType(bits::kWebCams | bits::kTemperature | bits::kWind);
    EXPECT_TRUE(layers().isWebCamLayerEnabled());
    EXPECT_FALSE(layers().isWebCamLayerShown());
    EXPECT_EQ(layers().currentPluviSceneDataType() & bits::kWebCams, bits::kWebCams);
    layers().setIsWebCamLayerAvailable(true);
    EXPECT_TRUE(layers().isWebCamLayerShown());
    EXPECT_EQ(mainLayersOn(), (std::vector<std::string>{"isTemperatureEnabled", "isWindEnabled"}));
    layers().setLayersForPluviSceneDataType(bits::kWind);
    EXPECT_FALSE(layers().isWebCamLayerEnabled());
    EXPECT_EQ(layers().currentPluviSceneDataType() & bits::kWebCams, 0);
}

// Webcams shown whose directory goes away leave in their place the main layers they hid (the
// wind where they hid none), but only where no other layer shows; when it answers again
// those stand-ins go, and nothing else changes: the layers a scene or the user had on stay,
// and what the user or a scene chose meanwhile stays too.
TEST_F(Layers, WebcamsAwayAndBackChangeOnlyWhatStoodInForThem) {
    using Step = std::function<void(LayerSwitches&)>;
    const int fiveAndWebcams = bits::kTemperature | bits::kPrecipitation | bits::kWind |
                               bits::kClouds | bits::kIsobars | bits::kWebCams;
    const std::vector<std::string> five = {"isTemperatureEnabled", "isPrecipitationEnabled",
                                           "isWindEnabled", "isCloudEnabled", "isIsobareEnabled"};
    const std::vector<std::string> wind = {"isWindEnabled"}, none;
    const struct Case {
        const char* name;
        bool combined;
        Step before;  // with the directory answering
        std::vector<std::string> away;
        Step during;  // none: nothing
        std::vector<std::string> back;
        bool shownBack;
    } cases[] = {
        {"a scene's five layers and webcams", false,
         [&](LayerSwitches& l) { l.setLayersForPluviSceneDataType(fiveAndWebcams); }, five, nullptr,
         five, true},
        {"webcams over the wind", false,
         [](LayerSwitches& l) {
             l.setWindEnabled(true);
             l.setWebCamLayerEnabled(true);
         },
         wind, nullptr, none, true},
        {"webcams over precipitation",
         false,
         [](LayerSwitches& l) {
             l.setPrecEnabled(true);
             l.setWebCamLayerEnabled(true);
         },
         {"isPrecipitationEnabled"},
         nullptr,
         none,
         true},
        {"webcams over nothing", false, [](LayerSwitches& l) { l.setWebCamLayerEnabled(true); },
         wind, nullptr, none, true},
        {"webcams with isobars, combined",
         true,
         [](LayerSwitches& l) {
             l.setWebCamLayerEnabled(true);
             l.setIsobareEnabled(true);
         },
         {"isIsobareEnabled"},
         nullptr,
         {"isIsobareEnabled"},
         true},
        {"lighting switched meanwhile", false,
         [](LayerSwitches& l) {
             l.setWindEnabled(true);
             l.setWebCamLayerEnabled(true);
         },
         wind, [](LayerSwitches& l) { l.setLightingEnabled(false); }, none, true},
        {"the user picks temperature meanwhile",
         false,
         [](LayerSwitches& l) { l.setWebCamLayerEnabled(true); },
         wind,
         [](LayerSwitches& l) { l.setTemperatureEnabled(true, 0); },
         {"isTemperatureEnabled"},
         false},
        {"the user adds temperature meanwhile, combined",
         true,
         [](LayerSwitches& l) { l.setWebCamLayerEnabled(true); },
         wind,
         [](LayerSwitches& l) { l.setTemperatureEnabled(true, 0); },
         {"isTemperatureEnabled", "isWindEnabled"},
         true},
        {"a scene with wind and webcams meanwhile", false,
         [](LayerSwitches& l) { l.setWebCamLayerEnabled(true); }, wind,
         [](LayerSwitches& l) { l.setLayersForPluviSceneDataType(bits::kWind | bits::kWebCams); },
         wind, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        combine(c.combined);
        layers().setIsWebCamLayerAvailable(true);
        c.before(layers());
        ASSERT_TRUE(layers().isWebCamLayerShown());
        int interactions = panels_.interactions;
        layers().setIsWebCamLayerAvailable(false);
        EXPECT_FALSE(layers().isWebCamLayerShown());
        EXPECT_EQ(mainLayersOn(), c.away);
        if (c.during) c.during(layers());
        if (c.during) interactions = panels_.interactions;
        layers().setIsWebCamLayerAvailable(true);
        EXPECT_EQ(mainLayersOn(), c.back);
        EXPECT_EQ(layers().isWebCamLayerShown(), c.shownBack);
        EXPECT_EQ(panels_.interactions, interactions) << "the directory is nobody's interaction";
    }
}

// A scene's layers that are not shown come on only when its flight passes 80 per cent; the
// layers it does not keep go at once, and so do lighting and 3-D.
TEST_F(Layers, AScenesLayersComeOnPastEightyPercent) {
    MapViewController& map = load();
    engine_->viewRectFollowsRender = true;
    for (int i = 0; i < 30; ++i) frame();
    engine_->setIsWindEnabled(true);
    engine_->setIsLightingEnabled(true);
    engine_->setIs3DEnabled(true);
    map.setIsTimeIndexRunning(true);
    slider_.setValue(0.5f);
    const app::PluviScene scene(QString("Seas"), bits::kTemperature | bits::kTemperatureOnWater,
                                {20, 40, 40, -20});
    panels_.selected = 0;
    layers().setScene(scene);
    EXPECT_FALSE(engine_->isWindEnabled());
    EXPECT_FALSE(engine_->isTemperatureEnabled());
    EXPECT_FALSE(engine_->isLightingEnabled());
    EXPECT_FALSE(engine_->is3DEnabled());
    EXPECT_EQ(panels_.selected, 1);
    ASSERT_TRUE(map.camera().isViewRectAnimated());

    float before = 0;
    int frames = 0;
    while (!engine_->isTemperatureEnabled() && frames++ < 1000) {
        before = map.sceneMgr()->animViewRectProgress();
        frame();
    }
    ASSERT_TRUE(engine_->isTemperatureEnabled());
    EXPECT_LE(before, 0.8f);
    EXPECT_GT(map.sceneMgr()->animViewRectProgress(), 0.8f);
    EXPECT_TRUE(engine_->isTemperatureOnWater());
    // The end of a scene's flight starts playback over and tells the layer panel again.
    EXPECT_EQ(slider_.value(), 0.0f);
    EXPECT_EQ(panels_.selected, 3);  // the scene, its mask, its end
    EXPECT_EQ(map.camera().layersToEnableAfterViewRectAnimFinished(), 0);
}

// MARK: the climate view

TEST_F(Layers, TheClimateViewInAndOut) {
    MapViewController& map = load();
    engine_->setIsLightingEnabled(true);
    engine_->setIsTemperatureOnLand(true);
    engine_->setIsTemperatureOnWater(true);
    layers().setWebCamLayerEnabled(true);
    map.setIsTimeIndexRunning(true);
    layers().setClimateViewEnabled(true);
    EXPECT_TRUE(layers().isClimateViewEnabled());
    EXPECT_FALSE(layers().isPlaying());
    EXPECT_FALSE(layers().isWebCamLayerEnabled());
    EXPECT_FALSE(layers().isLightingEnabled());
    EXPECT_FALSE(layers().isTemperatureOnLandEnabled() || layers().isTemperatureOnWaterEnabled());
    EXPECT_TRUE(slider_.jumpToNearestMonth());
    EXPECT_EQ(panels_.updates, 1);
    // The webcams went off: the panel (and through it the webcam button) hears of it.
    EXPECT_EQ(panels_.selected, 1);
    layers().setClimateViewEnabled(true);  // no change: nothing happens
    EXPECT_EQ(panels_.updates, 1);
    EXPECT_EQ(panels_.selected, 1);

    // Out again: lighting as the user left it, on when never switched.
    engine_->setTemperatureViewType(2);
    engine_->setIsClimateDataEnabled(true);
    layers().setClimateViewEnabled(false);
    EXPECT_TRUE(layers().isLightingEnabled());
    EXPECT_EQ(layers().temperatureViewType(), 0);
    EXPECT_FALSE(layers().isClimateDataEnabled());
    EXPECT_FALSE(slider_.jumpToNearestMonth());
    EXPECT_EQ(panels_.updates, 2);

    defaults_->setBool(false, keys::kIsLightingEnabled);
    layers().setClimateViewEnabled(true);
    layers().setClimateViewEnabled(false);
    EXPECT_FALSE(layers().isLightingEnabled());
    EXPECT_EQ(panels_.selected, 1);  // without webcams on, nothing more to tell
}

// MARK: mirroring

// A recording engine that logs the wind switch of each screen into one list.
class LoggingEngine : public FakeGlobeEngine {
public:
    LoggingEngine(std::vector<std::string>& log, std::string name) : log_(log), name_(name) {}
    void setIsWindEnabled(bool on) override {
        log_.push_back(name_);
        FakeGlobeEngine::setIsWindEnabled(on);
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST_F(Layers, SettersGoToTheMirroredPartnerFirst) {
    std::vector<std::string> log;
    MapViewController& map = load(false, std::make_unique<LoggingEngine>(log, "primary"));
    MapViewController partner(*defaults_);
    partner.viewDidLoad(std::make_unique<LoggingEngine>(log, "partner"));
    auto* theirs = static_cast<FakeGlobeEngine*>(partner.earthController());
    theirs->switches.clear();
    log.clear();
    map.setMirrored(&partner);

    layers().setWindEnabled(true);
    EXPECT_EQ(log, (std::vector<std::string>{"partner", "primary"}));

    // Forwarded: the partner ends in the same state.
    layers().set3DEnabled(true);
    layers().setLightingEnabled(true);
    layers().setTemperatureEnabled(true, 4);
    layers().setCloudLayerHighEnabled(true);
    layers().setThunderStormEnabled(true);
    layers().setClimateDataEnabled(true, 2);
    layers().setWindTemperatureEnabled(true);
    layers().setClimateViewEnabled(true);
    layers().setWebCamLayerEnabled(true);
    layers().setAltitude(0.75f);
    EXPECT_EQ(partner.layerSwitches().captureState(), layers().captureState());
    EXPECT_TRUE(partner.layerSwitches().isWebCamLayerEnabled());
    EXPECT_EQ(partner.altitude(), 0.75f);

    // Not forwarded: the background layer, playback and masks.
    layers().setBackgroundLayerEnabled(true);
    layers().togglePlayPause();
    layers().setLayersForPluviSceneDataType(bits::kPrecipitation);
    EXPECT_FALSE(theirs->isBackgroundLayerEnabled());
    EXPECT_FALSE(partner.isTimeIndexRunning());
    EXPECT_FALSE(theirs->isPrecipitationEnabled());

    // Scenes go to both.
    layers().setScene(app::PluviScene(QString("A"), bits::kLighting, {0, 10, 20, -10}));
    EXPECT_EQ(partner.camera().layersToEnableAfterViewRectAnimFinished(), bits::kLighting);
    EXPECT_TRUE(partner.camera().isViewRectAnimated());
}

TEST_F(Layers, WithoutAnEngineNothingIsOn) {
    MapViewController bare(*defaults_);
    LayerSwitches& l = bare.layerSwitches();
    l.setWindEnabled(true);
    l.setTemperatureEnabled(true, 0);
    l.setClimateViewEnabled(true);
    l.setLayersForPluviSceneDataType(0xFFFF);
    EXPECT_FALSE(l.isWindEnabled() || l.isTemperatureEnabled() || l.isClimateViewEnabled());
    EXPECT_EQ(l.currentPluviSceneDataType(), 0);
    EXPECT_FALSE(l.isPickableLayerSelected());
}

}  // namespace
