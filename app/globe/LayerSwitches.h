#pragma once
// The globe screen's layer switches. Every layer change of the app goes through here: the
// layer panel, the layer options, the tool bar, the root screen and push actions call these
// setters, which switch the engine, keep the main weather layers (temperature, precipitation,
// wind, clouds, isobars, webcams) exclusive unless the user combines layers, store some
// switches in the user defaults, and tell the scene panel that the user interacted. The same
// class turns the layer state into a scene's data-type mask and back, and applies saved scenes.
//
// Setters forward the same call to the mirrored partner first (unless noted), then act on
// this screen's engine. Without an engine every getter answers off and setters change only
// the screen's own fields.
//
// Also: the saved switches pushed to the engine at set-up, the first-start defaults, and the
// engine's whole layer state kept across a re-made engine (a new GL context).
//
// A plain class, part of its globe screen (MapViewController), through which it reaches the
// engine, the camera, the storms, the partner and the panels; tests drive it through a screen
// over a recording fake engine. Main thread only.
#include <array>

#include "app/globe/GlobeEngine.h"
#include "app/scenes/PluviSceneDataType.h"

namespace platform {
class UserDefaults;
}

namespace app {

class MapViewController;
class PluviScene;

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

    // Temperature view types: 0 the forecast's, 4 sea-surface temperature (over water only).
    static constexpr int kTemperatureViewTypeForecast = 0;
    static constexpr int kTemperatureViewTypeSea = 4;

    LayerSwitches(MapViewController& screen, platform::UserDefaults& defaults)
        : screen_(screen), defaults_(defaults) {}
    LayerSwitches(const LayerSwitches&) = delete;
    LayerSwitches& operator=(const LayerSwitches&) = delete;

    // Set-up: the switches the user left, each with its first-start default when absent
    // (lighting, 3-D, wind speed colouring, the three cloud levels and thunderstorms on; wind
    // temperature colouring and temperature over water off).
    void pushSavedSwitches();
    // Set-up, after the saved switches: the border alpha taken over from the older border
    // switch; the wind layer on (at every start: the main layers are not stored); the
    // favourite labels and the settings of other screens written where absent.
    void writeFirstStartDefaults();

    // --- Setters. "Exclusion" switches the named main layers and the webcams off unless
    // layers are combined. Those marked (told) tell the scene panel.
    // 3-D globe or flat map; stored as "is3DEnabled" (told).
    void set3DEnabled(bool on);
    // Day and night; stored as "isLightingEnabled" (told).
    void setLightingEnabled(bool on);
    // Wind particles; on excludes precipitation, clouds, isobars and temperature (told).
    void setWindEnabled(bool on);
    // Wind coloured by speed; on switches the colouring by temperature off. Stored (told).
    void setWindSpeedEnabled(bool on);
    // Wind coloured by temperature; on switches the colouring by speed off. Stored (told).
    void setWindTemperatureEnabled(bool on);
    // Temperature in a view type: other than 0 switches climate data off and shows land or,
    // for 4, water; 0 shows land and water as the user set them and excludes precipitation,
    // clouds, wind and isobars. Off hides land and water (told).
    void setTemperatureEnabled(bool on, int viewType);
    // Stored first ("isTemperatureOnLand", "isTemperatureOnWater"; the forecast's temperature
    // reads them back). The layer options' land button turns land back on after a NO.
    void setTemperatureOnLandEnabled(bool on);
    void setTemperatureOnWaterEnabled(bool on);
    // Precipitation; on excludes wind, temperature, clouds and isobars (told).
    void setPrecEnabled(bool on);
    // Clouds; on shows all three levels (not stored) and excludes wind, temperature,
    // precipitation and isobars (told).
    void setCloudEnabled(bool on);
    // Cloud levels and thunderstorms, stored first.
    void setCloudLayerLowEnabled(bool on);
    void setCloudLayerMediumEnabled(bool on);
    void setCloudLayerHighEnabled(bool on);
    void setThunderStormEnabled(bool on);
    // Isobars; on excludes wind, temperature, precipitation and clouds (told).
    void setIsobareEnabled(bool on);
    // Climate data of a type; on hides temperature and shows land (told).
    void setClimateDataEnabled(bool on, int type);
    // Webcams; on hides wind, temperature, clouds, isobars and precipitation unless layers
    // are combined. The choice stands while their directory is away: they show once it
    // answers (isWebCamLayerShown).
    void setWebCamLayerEnabled(bool on);
    // The data's height, 0..1: the screen's first, then the partner's.
    void setAltitude(float altitude);
    // The climate months instead of the forecast hours; only a change acts: storms, webcams
    // and lighting go with the forecast, playback stops and the slider jumps to months.
    void setClimateViewEnabled(bool on);
    // Only this screen, only a change.
    void setBackgroundLayerEnabled(bool on);
    // Playback of the forecast hours on or off; only this screen.
    void togglePlayPause();

    // --- Getters: the engine's switches.
    bool isTemperatureEnabled() const;
    int temperatureViewType() const;
    bool isTemperatureOnLandEnabled() const;
    bool isTemperatureOnWaterEnabled() const;
    bool isPrecipitationEnabled() const;
    bool isCloudEnabled() const;
    bool isCloudLayerLowEnabled() const;
    bool isCloudLayerMediumEnabled() const;
    bool isCloudLayerHighEnabled() const;
    bool isThunderStormEnabled() const;
    bool isWindEnabled() const;
    bool isWindSpeedEnabled() const;
    bool isWindTemperatureEnabled() const;
    bool isIsobareEnabled() const;
    bool isClimateDataEnabled() const;
    int climateDataType() const;
    bool isLightingEnabled() const;
    bool is3DEnabled() const;
    bool isBackgroundLayerEnabled() const;
    bool isClimateViewEnabled() const;
    // The screen's own.
    bool isPlaying() const;
    // The webcams asked for (by the user, a scene or a push), shown or not.
    bool isWebCamLayerEnabled() const { return isWebCamLayerEnabled_; }
    bool isWebCamLayerAvailable() const { return isWebCamLayerAvailable_; }
    // Asked for, and their directory answers: the pins show.
    bool isWebCamLayerShown() const { return isWebCamLayerEnabled_ && isWebCamLayerAvailable_; }
    // Set from this screen's webcam client's state. Webcams shown whose directory goes away
    // leave the globe with the main layers that switching them on hid, or the start's wind
    // where they hid none and no other shows, so that it does not go bare; when it answers
    // again those stand-ins go again, unless the user or a scene chose layers meanwhile.
    // Nothing else changes either way: the webcams' return never hides a layer of the
    // user's. Not told: nobody interacted.
    void setIsWebCamLayerAvailable(bool available);

    // --- Derived.
    // A layer whose value at a point can be picked: temperature, wind, precipitation,
    // isobars, clouds or climate data.
    bool isPickableLayerSelected() const;
    // The same, or storms: a layer with a legend.
    bool isLayerWithInfoSelected() const;
    // The mask of the current state; webcams and storms asked for count while their service
    // keeps them from showing, so that a scene saved meanwhile keeps them.
    PluviSceneDataType currentPluviSceneDataType() const;
    // Applies a mask to this screen's engine as it stands: not forwarded, nothing stored, no
    // exclusion; sub-switches of a layer the mask leaves off keep their values.
    void setLayersForPluviSceneDataType(PluviSceneDataType mask);
    // Flies to a saved scene; layers it does not keep go at once, its own come on when the
    // transition is past 80 %.
    void setScene(const PluviScene& scene);

    // The engine's state, to be given back to an engine made anew.
    EngineState captureState() const;
    void restoreState(const EngineState& state);

private:
    GlobeEngine* engine() const;
    // The same operation on the mirrored partner's switches, when there is one.
    template <class... Params, class... Values>
    void forward(void (LayerSwitches::*operation)(Params...), Values... values);
    // Switches the engine's layers (by their setters) off, and the webcams with them, unless
    // layers are combined.
    template <class... Setters>
    void exclude(Setters... setters);
    // A switch stored first, then set in the engine (forwarded as `operation`).
    void storeAndSwitch(void (LayerSwitches::*operation)(bool), const char* key,
                        void (GlobeEngine::*setter)(bool), bool on);
    void notifyUserInteraction() const;
    // The user or a scene chose the main layers: what stood in for absent webcams is theirs.
    void keepStandIns() { standInsForWebCams_ = {}; }
    void selectedDataChanged() const;

    MapViewController& screen_;
    platform::UserDefaults& defaults_;
    bool isWebCamLayerEnabled_ = false;
    bool isWebCamLayerAvailable_ = false;
    // The main layers that the webcams hid when they came on: wind, temperature, clouds,
    // isobars, precipitation.
    std::array<bool, 5> hiddenByWebCams_{};
    // Of those, in the same order, the ones their directory's absence switched on in their
    // place (or the wind, first).
    std::array<bool, 5> standInsForWebCams_{};
};

}  // namespace app
