#include "app/globe/LayerSwitches.h"

#include "app/globe/MapKeys.h"
#include "platform/UserDefaults.h"

namespace app {
namespace {

bool present(const platform::UserDefaults& defaults, const char* key) {
    return defaults.objectForKey(key).isValid();
}

}  // namespace

void LayerSwitches::pushSavedSwitches() {
    GlobeEngine* e = engine_;
    if (!e) return;
    const platform::UserDefaults& d = defaults_;
    auto saved = [&d](const char* key, bool fallback) {
        return d.boolIfPresent(key).value_or(fallback);
    };
    namespace k = mapkeys;
    e->setIsLightingEnabled(saved(k::kIsLightingEnabled, true));
    e->setIs3DEnabled(saved(k::kIs3DEnabled, true));
    e->setIsWindSpeedEnabled(saved(k::kIsWindSpeedEnabled, true));
    e->setIsWindTemperatureEnabled(saved(k::kIsWindTemperatureEnabled, false));
    e->setIsTemperatureOnWater(saved(k::kIsTemperatureOnWater, false));
    e->setIsCloudLayerLowEnabled(saved(k::kIsCloudLayerLowEnabled, true));
    e->setIsCloudLayerMediumEnabled(saved(k::kIsCloudLayerMediumEnabled, true));
    e->setIsCloudLayerHighEnabled(saved(k::kIsCloudLayerHighEnabled, true));
    e->setIsThunderStormEnabled(saved(k::kIsThunderStormEnabled, true));
}

void LayerSwitches::writeFirstStartDefaults() {
    platform::UserDefaults& d = defaults_;
    namespace k = mapkeys;
    // The border setting was once a switch; its alpha replaces it.
    if (!present(d, k::kStateBorderAlpha)) {
        if (const std::optional<bool> old = d.boolIfPresent(k::kIsStateBorderEnabled)) {
            d.setFloat(*old ? 1.0f : 0.0f, k::kStateBorderAlpha);
            d.removeObjectForKey(k::kIsStateBorderEnabled);
        } else {
            d.setFloat(0.5f, k::kStateBorderAlpha);
        }
    }
    // First start: favourite labels and the wind layer on.
    if (!present(d, k::kIsFavouritesEnabled)) {
        d.setBool(true, k::kIsFavouritesEnabled);
        if (engine_) engine_->setIsWindEnabled(true);
    }
    // Only where absent: the user's choice of temperature over land survives a restart.
    if (!present(d, k::kIsTemperatureOnLand)) d.setBool(true, k::kIsTemperatureOnLand);
    if (!present(d, k::kUrbanLightIntensity)) d.setFloat(1.0f, k::kUrbanLightIntensity);
    if (!present(d, k::kClimateTemperatureViewType))
        d.setInteger(1, k::kClimateTemperatureViewType);
    if (!present(d, k::kClimateDataType)) d.setInteger(0, k::kClimateDataType);
}

bool LayerSwitches::isTemperatureEnabled() const {
    return engine_ && engine_->isTemperatureEnabled();
}

void LayerSwitches::setIsTemperatureEnabled(bool on) {
    if (engine_) engine_->setIsTemperatureEnabled(on);
}

LayerSwitches::EngineState LayerSwitches::captureState() const {
    EngineState state;
    if (!engine_) return state;
    int i = 0;
#define NUBI_CAPTURE_SWITCH(getter, setter) state.switches[i++] = engine_->getter();
    NUBI_GLOBE_ENGINE_SWITCHES(NUBI_CAPTURE_SWITCH)
#undef NUBI_CAPTURE_SWITCH
    state.climateView = engine_->isClimateViewEnabled();
    state.temperatureViewType = engine_->temperatureViewType();
    state.climateDataType = engine_->climateDataType();
    return state;
}

void LayerSwitches::restoreState(const EngineState& state) {
    if (!engine_) return;
    // The climate view first: changing it switches the forecast layers off.
    engine_->setClimateViewEnabled(state.climateView);
    int i = 0;
#define NUBI_RESTORE_SWITCH(getter, setter) engine_->setter(state.switches[i++]);
    NUBI_GLOBE_ENGINE_SWITCHES(NUBI_RESTORE_SWITCH)
#undef NUBI_RESTORE_SWITCH
    engine_->setTemperatureViewType(state.temperatureViewType);
    engine_->setClimateDataType(state.climateDataType);
}

}  // namespace app
