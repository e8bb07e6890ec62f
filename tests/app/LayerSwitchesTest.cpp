#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/globe/LayerSwitches.h"
#include "app/globe/MapKeys.h"
#include "platform/UserDefaults.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

using app::LayerSwitches;
using testsupport::FakeGlobeEngine;
namespace keys = app::mapkeys;

class Layers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        switches_ = std::make_unique<LayerSwitches>(*defaults_);
        switches_->setEngine(&engine_);
    }
    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    FakeGlobeEngine engine_;
    std::unique_ptr<LayerSwitches> switches_;
};

// The saved switches go to the engine in the set-up's order, each with its first-start value.
TEST_F(Layers, FirstStartPushesTheSavedSwitchesInOrder) {
    switches_->pushSavedSwitches();
    EXPECT_EQ(engine_.switchCalls,
              (std::vector<std::string>{
                  "setIsLightingEnabled(1)", "setIs3DEnabled(1)", "setIsWindSpeedEnabled(1)",
                  "setIsWindTemperatureEnabled(0)", "setIsTemperatureOnWater(0)",
                  "setIsCloudLayerLowEnabled(1)", "setIsCloudLayerMediumEnabled(1)",
                  "setIsCloudLayerHighEnabled(1)", "setIsThunderStormEnabled(1)"}));
    engine_.switchCalls.clear();
    switches_->writeFirstStartDefaults();
    EXPECT_EQ(engine_.switchCalls, std::vector<std::string>{"setIsWindEnabled(1)"});
    switches_->writeFirstStartDefaults();  // a later start
    EXPECT_EQ(engine_.switchCalls.size(), 1u);
}

TEST_F(Layers, LaterStartsKeepTheUsersChoices) {
    defaults_->setBool(false, keys::kIsFavouritesEnabled);
    defaults_->setBool(false, keys::kIsTemperatureOnLand);
    defaults_->setBool(false, keys::kIsLightingEnabled);
    defaults_->setBool(true, keys::kIsTemperatureOnWater);
    defaults_->setBool(false, keys::kIsCloudLayerMediumEnabled);
    defaults_->setFloat(0.3f, keys::kUrbanLightIntensity);
    defaults_->setInteger(2, keys::kClimateDataType);
    switches_->pushSavedSwitches();
    switches_->writeFirstStartDefaults();
    EXPECT_FALSE(engine_.isWindEnabled());  // not a first start
    EXPECT_FALSE(engine_.isLightingEnabled());
    EXPECT_TRUE(engine_.isTemperatureOnWater());
    EXPECT_FALSE(engine_.isCloudLayerMediumEnabled());
    EXPECT_TRUE(engine_.isCloudLayerLowEnabled());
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
    for (const Case& c : cases) {
        for (const char* key : {keys::kIsStateBorderEnabled, keys::kStateBorderAlpha})
            defaults_->removeObjectForKey(key);
        if (c.oldSwitch) defaults_->setBool(*c.oldSwitch, keys::kIsStateBorderEnabled);
        if (c.alpha) defaults_->setFloat(*c.alpha, keys::kStateBorderAlpha);
        switches_->writeFirstStartDefaults();
        EXPECT_EQ(defaults_->floatIfPresent(keys::kStateBorderAlpha), c.expected);
        EXPECT_EQ(defaults_->objectForKey(keys::kIsStateBorderEnabled).isValid(), c.switchKept);
    }
}

// An engine that, as the real one, switches the forecast layers off when the climate view
// changes.
class ClimateViewEngine : public FakeGlobeEngine {
public:
    void setClimateViewEnabled(bool on) override {
        FakeGlobeEngine::setClimateViewEnabled(on);
        for (const char* layer : {"isTemperatureEnabled", "isPrecipitationEnabled", "isWindEnabled",
                                  "isCloudEnabled", "isIsobareEnabled"})
            switches[layer] = false;
    }
};

TEST_F(Layers, AnEngineMadeAnewGetsTheWholeStateBack) {
    ClimateViewEngine old;
    switches_->setEngine(&old);
    old.setClimateViewEnabled(true);
    old.setIsTemperatureEnabled(true);
    old.setIsWindEnabled(true);
    old.setIsLightingEnabled(true);
    old.setIsBackgroundLayerEnabled(true);
    old.setTemperatureViewType(4);
    old.setClimateDataType(2);
    const LayerSwitches::EngineState kept = switches_->captureState();
    EXPECT_TRUE(kept.climateView);

    ClimateViewEngine fresh;
    switches_->setEngine(&fresh);
    switches_->restoreState(kept);
    EXPECT_EQ(switches_->captureState(), kept);
    EXPECT_TRUE(fresh.isTemperatureEnabled() && fresh.isWindEnabled() &&
                fresh.isLightingEnabled() && fresh.isBackgroundLayerEnabled());
    EXPECT_FALSE(fresh.isPrecipitationEnabled());
    EXPECT_EQ(fresh.temperatureViewType(), 4);
    EXPECT_EQ(fresh.climateDataType(), 2);
}

TEST_F(Layers, TheTemperatureSwitchActsOnTheEngineAlone) {
    engine_.setIsWindEnabled(true);
    switches_->setIsTemperatureEnabled(true);
    EXPECT_TRUE(switches_->isTemperatureEnabled());
    EXPECT_TRUE(engine_.isWindEnabled());
    switches_->setIsTemperatureEnabled(false);
    EXPECT_FALSE(engine_.isTemperatureEnabled());

    // Without an engine nothing is on and nothing happens.
    switches_->setEngine(nullptr);
    switches_->setIsTemperatureEnabled(true);
    EXPECT_FALSE(switches_->isTemperatureEnabled());
    EXPECT_EQ(switches_->captureState(), LayerSwitches::EngineState{});
}

}  // namespace
