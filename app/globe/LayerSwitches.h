#pragma once
// The globe screen's layer switches: the saved switches pushed to the engine at set-up, the
// first-start defaults, the switch of the bar's temperature button, and the engine's whole
// layer state kept across a re-made engine (a new GL context). A plain class over the engine
// interface: tests drive it with a fake engine.
//
// The engine holds the layer state; this class reads and writes it there. Without an engine
// every getter answers off and every setter does nothing.
#include <array>

#include "app/globe/GlobeEngine.h"

namespace platform {
class UserDefaults;
}

namespace app {

class LayerSwitches {
public:
    // Every layer and display switch of the engine, its climate view and its two types.
    struct EngineState {
#define NUBI_COUNT_SWITCH(getter, setter) +1
        static constexpr int kSwitchCount = 0 NUBI_GLOBE_ENGINE_SWITCHES(NUBI_COUNT_SWITCH);
#undef NUBI_COUNT_SWITCH
        std::array<bool, kSwitchCount> switches{};
        bool climateView = false;
        int temperatureViewType = 0;
        int climateDataType = 0;
        bool operator==(const EngineState&) const = default;
    };

    explicit LayerSwitches(platform::UserDefaults& defaults) : defaults_(defaults) {}

    // The engine acted on (null: none).
    void setEngine(GlobeEngine* engine) { engine_ = engine; }
    GlobeEngine* engine() const { return engine_; }

    // Set-up: the switches the user left, each with its first-start default when absent
    // (lighting, 3-D, wind speed colouring, the three cloud levels and thunderstorms on; wind
    // temperature colouring and temperature over water off).
    void pushSavedSwitches();
    // Set-up, after the saved switches: the border alpha taken over from the older border
    // switch; on the first start the favourite labels and the wind layer on; the settings of
    // other screens written where absent.
    void writeFirstStartDefaults();

    // The temperature layer, as the bar's switch shows it: the engine's switch alone.
    bool isTemperatureEnabled() const;
    void setIsTemperatureEnabled(bool on);

    // The engine's state, to be given back to an engine made anew.
    EngineState captureState() const;
    void restoreState(const EngineState& state);

private:
    platform::UserDefaults& defaults_;
    GlobeEngine* engine_ = nullptr;
};

}  // namespace app
