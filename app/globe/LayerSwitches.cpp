/*
 * Applies layer choices to the globe engine, stores the settings that outlive a session and
 * repeats the setters on a mirrored partner screen. A main-layer setter forwards to the partner,
 * switches its own engine and then turns the competing layers off through exclude, unless layers
 * may be combined. The engine holds the state of the weather layers; the webcam layer's state
 * lives here, with a record of the layers it hid and of those standing in while its directory is
 * away. Scenes bypass the single setters and work from a bit mask, and captureState and
 * restoreState copy the engine's switches out and back.
 */
#include "app/globe/LayerSwitches.h"

#include <algorithm>

#include "app/globe/CameraInput.h"
#include "app/globe/GlobeScreenLinks.h"
#include "app/globe/MapKeys.h"
#include "app/globe/MapViewController.h"
#include "app/scenes/PluviScene.h"
#include "app/slider/HVSlider.h"
#include "platform/UserDefaults.h"

namespace app {
namespace {

// A stored false or 0 is still a valid value, so a first-start default never overwrites it.
bool present(const platform::UserDefaults& defaults, const char* key) {
    return defaults.objectForKey(key).isValid();
}

}  // namespace

GlobeEngine* LayerSwitches::engine() const { return screen_.earthController(); }

void LayerSwitches::pushSavedSwitches() {
    GlobeEngine* e = engine();
    if (!e) return;
    const platform::UserDefaults& d = defaults_;
    // Tells a stored false from a missing key: the fallback counts only for the missing one. With
    // no key saved, the temperature colouring of the wind and the temperature on water start off,
    // and the other switches below start on. The main layers are not among them.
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
        // A stored true becomes alpha 1.0 and a stored false 0.0, then the old key goes. Without
        // an old key the first-start alpha is written. Once an alpha exists, this block is
        // skipped.
        if (const std::optional<bool> old = d.boolIfPresent(k::kIsStateBorderEnabled)) {
            d.setFloat(*old ? 1.0f : 0.0f, k::kStateBorderAlpha);
            d.removeObjectForKey(k::kIsStateBorderEnabled);
        } else {
            d.setFloat(k::kFirstStartBorderAlpha, k::kStateBorderAlpha);
        }
    }
    if (!present(d, k::kIsFavouritesEnabled)) d.setBool(true, k::kIsFavouritesEnabled);
    // The main layers are not stored, so no saved key may decide them: every start shows the
    // first start's wind, also after a quit that wrote the keys here.
    if (GlobeEngine* e = engine()) e->setIsWindEnabled(true);
    // Only where absent: the user's choice of temperature over land survives a restart (and
    // setTemperatureOnLandEnabled brings a NO back).
    if (!present(d, k::kIsTemperatureOnLand)) d.setBool(true, k::kIsTemperatureOnLand);
    if (!present(d, k::kUrbanLightIntensity))
        d.setFloat(k::kFirstStartUrbanLightIntensity, k::kUrbanLightIntensity);
    if (!present(d, k::kClimateTemperatureViewType))
        d.setInteger(1, k::kClimateTemperatureViewType);
    if (!present(d, k::kClimateDataType)) d.setInteger(0, k::kClimateDataType);
}

// MARK: helpers

template <class... Params, class... Values>
void LayerSwitches::forward(void (LayerSwitches::*operation)(Params...), Values... values) {
    // The partner runs the same setter with the same values and applies its own combineLayers
    // rule. The lambda holds the values by reference, so it must run before this function returns.
    // Setters forward before they look at their own engine, so the partner follows even when this
    // screen has none.
    screen_.forwardToMirrored(
        [&](MapViewController& partner) { (partner.layerSwitches().*operation)(values...); });
}

template <class... Setters>
void LayerSwitches::exclude(Setters... setters) {
    // With combined layers nothing is switched off, the webcams included. Otherwise the fold
    // expression calls the given engine setters with false, one after another. They are the
    // engine's setters and not this class's, so nothing is forwarded a second time and no further
    // exclusion starts.
    if (screen_.combineLayers()) return;
    if (GlobeEngine* e = engine()) ((e->*setters)(false), ...);
    isWebCamLayerEnabled_ = false;
}

void LayerSwitches::storeAndSwitch(void (LayerSwitches::*operation)(bool), const char* key,
                                   void (GlobeEngine::*setter)(bool), bool on) {
    // The value is stored as asked, even without an engine, so pushSavedSwitches can apply it
    // later. set3DEnabled and setLightingEnabled differ: they store what the engine reports.
    forward(operation, on);
    defaults_.setBool(on, key);
    if (GlobeEngine* e = engine()) (e->*setter)(on);
}

void LayerSwitches::notifyUserInteraction() const {
    if (GlobeScenePanel* panel = screen_.sceneViewController()) panel->notifyUserInteraction();
}

void LayerSwitches::selectedDataChanged() const {
    if (GlobeLayerPanel* panel = screen_.layerViewController()) panel->selectedDataChanged();
}

// MARK: setters

void LayerSwitches::set3DEnabled(bool on) {
    forward(&LayerSwitches::set3DEnabled, on);
    if (GlobeEngine* e = engine()) {
        e->setIs3DEnabled(on);
        // Reads the switch back from the engine, so what is stored is the state that took effect.
        // Without an engine the stored value stays as it was.
        defaults_.setBool(e->is3DEnabled(), mapkeys::kIs3DEnabled);
    }
    notifyUserInteraction();
}

void LayerSwitches::setLightingEnabled(bool on) {
    forward(&LayerSwitches::setLightingEnabled, on);
    if (GlobeEngine* e = engine()) {
        e->setIsLightingEnabled(on);
        defaults_.setBool(e->isLightingEnabled(), mapkeys::kIsLightingEnabled);
    }
    notifyUserInteraction();
}

void LayerSwitches::setWindEnabled(bool on) {
    forward(&LayerSwitches::setWindEnabled, on);
    keepStandIns();
    if (GlobeEngine* e = engine()) {
        e->setIsWindEnabled(on);
        // Asks the engine and not the argument, so the other layers go only if the wind is really
        // on. Switching the wind off brings none of them back.
        if (e->isWindEnabled())
            exclude(&GlobeEngine::setIsPrecipitationEnabled, &GlobeEngine::setIsCloudEnabled,
                    &GlobeEngine::setIsIsobareEnabled, &GlobeEngine::setIsTemperatureEnabled);
    }
    notifyUserInteraction();
}

// This setter and setWindTemperatureEnabled call each other, but only when switching on, so the
// recursion ends after one step. For example, true here calls the other with false, which stores
// its own false and returns; then true is stored for the wind speed. With false here, the other
// colouring is not touched.
void LayerSwitches::setWindSpeedEnabled(bool on) {
    forward(&LayerSwitches::setWindSpeedEnabled, on);
    if (GlobeEngine* e = engine()) e->setIsWindSpeedEnabled(on);
    // One colouring at a time; switching one off leaves the other as it is.
    if (on) setWindTemperatureEnabled(false);
    if (GlobeEngine* e = engine())
        defaults_.setBool(e->isWindSpeedEnabled(), mapkeys::kIsWindSpeedEnabled);
    notifyUserInteraction();
}

void LayerSwitches::setWindTemperatureEnabled(bool on) {
    forward(&LayerSwitches::setWindTemperatureEnabled, on);
    if (GlobeEngine* e = engine()) e->setIsWindTemperatureEnabled(on);
    if (on) setWindSpeedEnabled(false);
    if (GlobeEngine* e = engine())
        defaults_.setBool(e->isWindTemperatureEnabled(), mapkeys::kIsWindTemperatureEnabled);
    notifyUserInteraction();
}

void LayerSwitches::setTemperatureEnabled(bool on, int viewType) {
    forward(&LayerSwitches::setTemperatureEnabled, on, viewType);
    keepStandIns();
    if (GlobeEngine* e = engine()) {
        e->setIsTemperatureEnabled(on);
        if (e->isTemperatureEnabled()) {
            e->setTemperatureViewType(viewType);
            // A view type other than the forecast fixes the surfaces itself: the sea type gives
            // land off and water on, any other gives land on and water off. It also ends climate
            // data but does not exclude the other main layers, which the forecast branch does.
            if (viewType != kTemperatureViewTypeForecast) {
                e->setIsClimateDataEnabled(false);
                e->setIsTemperatureOnLand(viewType != kTemperatureViewTypeSea);
                e->setIsTemperatureOnWater(viewType == kTemperatureViewTypeSea);
            } else {
                // The user's surfaces come from the stored settings because the other branches
                // overwrite the engine's switches without saving them. Switching temperature off
                // and on again in the forecast view therefore restores the user's choice.
                e->setIsTemperatureOnLand(defaults_.boolForKey(mapkeys::kIsTemperatureOnLand));
                e->setIsTemperatureOnWater(defaults_.boolForKey(mapkeys::kIsTemperatureOnWater));
                exclude(&GlobeEngine::setIsPrecipitationEnabled, &GlobeEngine::setIsCloudEnabled,
                        &GlobeEngine::setIsWindEnabled, &GlobeEngine::setIsIsobareEnabled);
            }
        } else {
            e->setIsTemperatureOnLand(false);
            e->setIsTemperatureOnWater(false);
        }
    }
    notifyUserInteraction();
}

void LayerSwitches::setTemperatureOnLandEnabled(bool on) {
    storeAndSwitch(&LayerSwitches::setTemperatureOnLandEnabled, mapkeys::kIsTemperatureOnLand,
                   &GlobeEngine::setIsTemperatureOnLand, on);
}

void LayerSwitches::setTemperatureOnWaterEnabled(bool on) {
    storeAndSwitch(&LayerSwitches::setTemperatureOnWaterEnabled, mapkeys::kIsTemperatureOnWater,
                   &GlobeEngine::setIsTemperatureOnWater, on);
}

void LayerSwitches::setPrecEnabled(bool on) {
    forward(&LayerSwitches::setPrecEnabled, on);
    keepStandIns();
    if (GlobeEngine* e = engine()) {
        e->setIsPrecipitationEnabled(on);
        if (on)
            exclude(&GlobeEngine::setIsWindEnabled, &GlobeEngine::setIsTemperatureEnabled,
                    &GlobeEngine::setIsCloudEnabled, &GlobeEngine::setIsIsobareEnabled);
    }
    notifyUserInteraction();
}

void LayerSwitches::setCloudEnabled(bool on) {
    forward(&LayerSwitches::setCloudEnabled, on);
    keepStandIns();
    if (GlobeEngine* e = engine()) {
        e->setIsCloudEnabled(on);
        if (on) {
            // All three levels for the layer as a whole; the user's levels stay stored.
            e->setIsCloudLayerLowEnabled(true);
            e->setIsCloudLayerMediumEnabled(true);
            e->setIsCloudLayerHighEnabled(true);
            exclude(&GlobeEngine::setIsWindEnabled, &GlobeEngine::setIsTemperatureEnabled,
                    &GlobeEngine::setIsPrecipitationEnabled, &GlobeEngine::setIsIsobareEnabled);
        }
    }
    notifyUserInteraction();
}

void LayerSwitches::setCloudLayerLowEnabled(bool on) {
    storeAndSwitch(&LayerSwitches::setCloudLayerLowEnabled, mapkeys::kIsCloudLayerLowEnabled,
                   &GlobeEngine::setIsCloudLayerLowEnabled, on);
}

void LayerSwitches::setCloudLayerMediumEnabled(bool on) {
    storeAndSwitch(&LayerSwitches::setCloudLayerMediumEnabled, mapkeys::kIsCloudLayerMediumEnabled,
                   &GlobeEngine::setIsCloudLayerMediumEnabled, on);
}

void LayerSwitches::setCloudLayerHighEnabled(bool on) {
    storeAndSwitch(&LayerSwitches::setCloudLayerHighEnabled, mapkeys::kIsCloudLayerHighEnabled,
                   &GlobeEngine::setIsCloudLayerHighEnabled, on);
}

void LayerSwitches::setThunderStormEnabled(bool on) {
    storeAndSwitch(&LayerSwitches::setThunderStormEnabled, mapkeys::kIsThunderStormEnabled,
                   &GlobeEngine::setIsThunderStormEnabled, on);
}

void LayerSwitches::setIsobareEnabled(bool on) {
    forward(&LayerSwitches::setIsobareEnabled, on);
    keepStandIns();
    if (GlobeEngine* e = engine()) {
        e->setIsIsobareEnabled(on);
        if (on)
            exclude(&GlobeEngine::setIsWindEnabled, &GlobeEngine::setIsTemperatureEnabled,
                    &GlobeEngine::setIsPrecipitationEnabled, &GlobeEngine::setIsCloudEnabled);
    }
    notifyUserInteraction();
}

void LayerSwitches::setClimateDataEnabled(bool on, int type) {
    forward(&LayerSwitches::setClimateDataEnabled, on, type);
    keepStandIns();
    if (GlobeEngine* e = engine()) {
        e->setIsClimateDataEnabled(on);
        // Climate data and temperature share the engine's surface switches. On: the type is set,
        // temperature goes off, land is on and water off. Off: both surfaces go off, and the type
        // is left alone. This holds whether or not layers may be combined.
        if (e->isClimateDataEnabled()) {
            e->setClimateDataType(type);
            e->setIsTemperatureEnabled(false);
            e->setIsTemperatureOnLand(true);
        } else {
            e->setIsTemperatureOnLand(false);
        }
        e->setIsTemperatureOnWater(false);
    }
    notifyUserInteraction();
}

namespace {

// The main layers that the webcams hide, in the order of LayerSwitches::hiddenByWebCams_.
constexpr std::array<std::pair<bool (GlobeEngine::*)() const, void (GlobeEngine::*)(bool)>, 5>
    kHiddenByWebCams = {{
        {&GlobeEngine::isWindEnabled, &GlobeEngine::setIsWindEnabled},
        {&GlobeEngine::isTemperatureEnabled, &GlobeEngine::setIsTemperatureEnabled},
        {&GlobeEngine::isCloudEnabled, &GlobeEngine::setIsCloudEnabled},
        {&GlobeEngine::isIsobareEnabled, &GlobeEngine::setIsIsobareEnabled},
        {&GlobeEngine::isPrecipitationEnabled, &GlobeEngine::setIsPrecipitationEnabled},
    }};

}  // namespace

void LayerSwitches::setWebCamLayerEnabled(bool on) {
    forward(&LayerSwitches::setWebCamLayerEnabled, on);
    keepStandIns();
    GlobeEngine* e = engine();
    if (on && e && !screen_.combineLayers()) {
        // A new record starts only when the webcams come on from off. If the wind was hidden by a
        // first call, a second call finds it already off; clearing the record then would forget
        // it. Layers that came on in between are added.
        if (!isWebCamLayerEnabled_) hiddenByWebCams_ = {};
        // The index must mean the same layer in the table and in both records: 0 wind, 1
        // temperature, 2 clouds, 3 isobars, 4 precipitation.
        for (size_t i = 0; i < kHiddenByWebCams.size(); ++i) {
            const auto [isOn, setOn] = kHiddenByWebCams[i];
            if ((e->*isOn)()) hiddenByWebCams_[i] = true;
            (e->*setOn)(false);
        }
    }
    // The wish is kept even without an engine or while the directory is away. Switching the
    // webcams off does not turn the hidden layers on again.
    isWebCamLayerEnabled_ = on;
}

void LayerSwitches::setIsWebCamLayerAvailable(bool available) {
    if (available == isWebCamLayerAvailable_) return;
    const bool wasShown = isWebCamLayerShown();
    isWebCamLayerAvailable_ = available;
    GlobeEngine* e = engine();
    if (!e) return;
    if (available) {
        // Back: only what stood in for them goes, and only while they are still asked for.
        if (isWebCamLayerEnabled_)
            for (size_t i = 0; i < kHiddenByWebCams.size(); ++i)
                if (standInsForWebCams_[i]) (e->*kHiddenByWebCams[i].second)(false);
        // Forgotten in both cases: if the webcams are no longer asked for, the layers that stood
        // in stay on as ordinary layers, and a later return of the directory must not switch them
        // off.
        standInsForWebCams_ = {};
        return;
    }
    if (!wasShown) return;
    const bool anyShown = e->isClimateDataEnabled() ||
                          std::any_of(kHiddenByWebCams.begin(), kHiddenByWebCams.end(),
                                      [e](const auto& layer) { return (e->*layer.first)(); });
    if (anyShown) return;
    // If the webcams hid temperature and clouds, the record is {false, true, true, false, false}
    // and both come on again. If nothing was hidden, as after a scene that cleared the record,
    // index 0 is set and the wind stands in, so the globe is not left bare.
    standInsForWebCams_ = hiddenByWebCams_;
    if (std::none_of(standInsForWebCams_.begin(), standInsForWebCams_.end(),
                     [](bool hidden) { return hidden; }))
        standInsForWebCams_[0] = true;  // the wind
    for (size_t i = 0; i < kHiddenByWebCams.size(); ++i)
        if (standInsForWebCams_[i]) (e->*kHiddenByWebCams[i].second)(true);
}

void LayerSwitches::setAltitude(float altitude) {
    screen_.setAltitude(altitude);
    forward(&LayerSwitches::setAltitude, altitude);
}

void LayerSwitches::setClimateViewEnabled(bool on) {
    forward(&LayerSwitches::setClimateViewEnabled, on);
    GlobeEngine* e = engine();
    // The partner was told above and decides for itself. Repeating the current state stops here,
    // as going on would clear the surface switches and halt the running time.
    if (!e || on == e->isClimateViewEnabled()) return;
    const bool hadWebCams = isWebCamLayerEnabled_;
    keepStandIns();
    e->setClimateViewEnabled(on);
    if (GlobeLayerPanel* panel = screen_.layerViewController()) panel->updateLayers();
    if (on) {
        screen_.storms().setStormEnabled(false);
        // Off in the engine only. The stored key keeps the user's choice, which the other branch
        // reads when the climate view ends.
        e->setIsLightingEnabled(false);
        isWebCamLayerEnabled_ = false;
    } else {
        // Lighting as the user left it, with the set-up's default: on until switched off.
        e->setIsLightingEnabled(
            defaults_.boolIfPresent(mapkeys::kIsLightingEnabled).value_or(true));
        e->setTemperatureViewType(kTemperatureViewTypeForecast);
        e->setIsClimateDataEnabled(false);
    }
    // Both directions end with the surfaces off and the time stopped; setTemperatureEnabled or
    // setClimateDataEnabled sets the surfaces again along with its layer.
    e->setIsTemperatureOnLand(false);
    e->setIsTemperatureOnWater(false);
    screen_.setIsTimeIndexRunning(false);
    if (HVSlider* slider = screen_.timeSlider()) slider->setJumpToNearestMonth(on);
    // The webcams went with the forecast: what shows their state follows (the tablet's
    // webcam-directory button).
    if (hadWebCams) selectedDataChanged();
}

// Neither stored nor forwarded to the partner, unlike the layer switches above.
void LayerSwitches::setBackgroundLayerEnabled(bool on) {
    GlobeEngine* e = engine();
    if (e && on != e->isBackgroundLayerEnabled()) e->setIsBackgroundLayerEnabled(on);
}

void LayerSwitches::togglePlayPause() {
    screen_.setIsTimeIndexRunning(!screen_.isTimeIndexRunning());
}

// MARK: getters

#define NUBI_ENGINE_GETTER(type, name, engineGetter) \
    type LayerSwitches::name() const {               \
        const GlobeEngine* e = engine();             \
        return e ? e->engineGetter() : type{};       \
    }
// The second argument is the name here, the third the engine's, and they can differ:
// isTemperatureOnLandEnabled reads isTemperatureOnLand. Without an engine type{} answers false or
// 0.
NUBI_ENGINE_GETTER(bool, isTemperatureEnabled, isTemperatureEnabled)
NUBI_ENGINE_GETTER(int, temperatureViewType, temperatureViewType)
NUBI_ENGINE_GETTER(bool, isTemperatureOnLandEnabled, isTemperatureOnLand)
NUBI_ENGINE_GETTER(bool, isTemperatureOnWaterEnabled, isTemperatureOnWater)
NUBI_ENGINE_GETTER(bool, isPrecipitationEnabled, isPrecipitationEnabled)
NUBI_ENGINE_GETTER(bool, isCloudEnabled, isCloudEnabled)
NUBI_ENGINE_GETTER(bool, isCloudLayerLowEnabled, isCloudLayerLowEnabled)
NUBI_ENGINE_GETTER(bool, isCloudLayerMediumEnabled, isCloudLayerMediumEnabled)
NUBI_ENGINE_GETTER(bool, isCloudLayerHighEnabled, isCloudLayerHighEnabled)
NUBI_ENGINE_GETTER(bool, isThunderStormEnabled, isThunderStormEnabled)
NUBI_ENGINE_GETTER(bool, isWindEnabled, isWindEnabled)
NUBI_ENGINE_GETTER(bool, isWindSpeedEnabled, isWindSpeedEnabled)
NUBI_ENGINE_GETTER(bool, isWindTemperatureEnabled, isWindTemperatureEnabled)
NUBI_ENGINE_GETTER(bool, isIsobareEnabled, isIsobareEnabled)
NUBI_ENGINE_GETTER(bool, isClimateDataEnabled, isClimateDataEnabled)
NUBI_ENGINE_GETTER(int, climateDataType, climateDataType)
NUBI_ENGINE_GETTER(bool, isLightingEnabled, isLightingEnabled)
NUBI_ENGINE_GETTER(bool, is3DEnabled, is3DEnabled)
NUBI_ENGINE_GETTER(bool, isBackgroundLayerEnabled, isBackgroundLayerEnabled)
NUBI_ENGINE_GETTER(bool, isClimateViewEnabled, isClimateViewEnabled)
#undef NUBI_ENGINE_GETTER

bool LayerSwitches::isPlaying() const { return screen_.isTimeIndexRunning(); }

// MARK: derived

bool LayerSwitches::isPickableLayerSelected() const {
    return isTemperatureEnabled() || isWindEnabled() || isPrecipitationEnabled() ||
           isIsobareEnabled() || isCloudEnabled() || isClimateDataEnabled();
}

bool LayerSwitches::isLayerWithInfoSelected() const {
    return isPickableLayerSelected() || screen_.storms().isStormEnabled();
}

PluviSceneDataType LayerSwitches::currentPluviSceneDataType() const {
    namespace t = scenetype;
    const auto bit = [](bool on, int value) { return on ? value : 0; };
    // Each switch that is on adds its bit, so wind in 3D contributes t::kWind | t::k3D. Storms and
    // webcams are recorded as wanted, not as shown, so a mask taken while the webcam directory is
    // away still asks for them. Temperature on land has no bit; setLayersForPluviSceneDataType
    // switches it on with the temperature.
    return bit(isLightingEnabled(), t::kLighting) | bit(is3DEnabled(), t::k3D) |
           bit(isTemperatureEnabled(), t::kTemperature) |
           bit(isPrecipitationEnabled(), t::kPrecipitation) | bit(isWindEnabled(), t::kWind) |
           bit(isCloudEnabled(), t::kClouds) | bit(isIsobareEnabled(), t::kIsobars) |
           bit(isWindTemperatureEnabled(), t::kWindTemperature) |
           bit(isWindSpeedEnabled(), t::kWindSpeed) |
           bit(isTemperatureOnWaterEnabled(), t::kTemperatureOnWater) |
           bit(isCloudLayerLowEnabled(), t::kCloudLayerLow) |
           bit(isCloudLayerMediumEnabled(), t::kCloudLayerMedium) |
           bit(isCloudLayerHighEnabled(), t::kCloudLayerHigh) |
           bit(screen_.storms().isStormWanted(), t::kStorms) |
           bit(isThunderStormEnabled(), t::kThunderStorms) |
           bit(isWebCamLayerEnabled_, t::kWebCams);
}

void LayerSwitches::setLayersForPluviSceneDataType(PluviSceneDataType mask) {
    namespace t = scenetype;
    const auto has = [mask](int bit) { return (mask & bit) != 0; };
    if (GlobeEngine* e = engine()) {
        e->setIs3DEnabled(has(t::k3D));
        e->setIsLightingEnabled(has(t::kLighting));
        e->setIsTemperatureEnabled(has(t::kTemperature));
        // Details are touched only if their main layer is in the mask. A mask of t::kWind |
        // t::kWindSpeed switches the wind on with its speed colouring and the other main layers
        // off, but leaves the cloud levels alone. Nothing here is stored, so the user's saved
        // switches outlast the scene.
        if (has(t::kTemperature)) {
            e->setIsTemperatureOnWater(has(t::kTemperatureOnWater));
            e->setIsTemperatureOnLand(true);
        }
        e->setIsPrecipitationEnabled(has(t::kPrecipitation));
        e->setIsWindEnabled(has(t::kWind));
        if (has(t::kWind)) {
            e->setIsWindSpeedEnabled(has(t::kWindSpeed));
            e->setIsWindTemperatureEnabled(has(t::kWindTemperature));
        }
        e->setIsCloudEnabled(has(t::kClouds));
        if (has(t::kClouds)) {
            e->setIsCloudLayerLowEnabled(has(t::kCloudLayerLow));
            e->setIsCloudLayerMediumEnabled(has(t::kCloudLayerMedium));
            e->setIsCloudLayerHighEnabled(has(t::kCloudLayerHigh));
            e->setIsThunderStormEnabled(has(t::kThunderStorms));
        }
        e->setIsIsobareEnabled(has(t::kIsobars));
        // Asked for while their directory is away, they show once it answers.
        isWebCamLayerEnabled_ = has(t::kWebCams);
        hiddenByWebCams_ = {};  // a scene's layers are its own
        keepStandIns();
    }
    screen_.storms().setStormEnabled(has(t::kStorms));
    selectedDataChanged();
}

void LayerSwitches::setScene(const PluviScene& scene) {
    screen_.forwardToMirrored(
        [&](MapViewController& partner) { partner.layerSwitches().setScene(scene); });
    namespace t = scenetype;
    const PluviSceneDataType mask = scene.dataType();
    const auto has = [mask](int bit) { return (mask & bit) != 0; };
    GlobeCamera& camera = screen_.camera();
    // A scene whose view cannot be shown (a damaged saved scene) keeps the view as it is.
    const bool flies = camerainput::viewRect(scene.viewRect(), camera.maxScale()).has_value();
    // The mask is handed over below, before transitionPassedLayerPoint can be called at the end.
    // That call is needed when the view rectangle is unusable: no flight would reach the point at
    // which the scene's layers come on.
    camera.startAnimationToViewRect(scene.viewRect());
    // The scene's own layers come on when the transition is nearly there.
    camera.setLayersToEnableAfterViewRectAnimFinished(mask);
    keepStandIns();
    if (GlobeEngine* e = engine()) {
        e->setIsLightingEnabled(has(t::kLighting));
        e->setIs3DEnabled(has(t::k3D));
        e->setIsWindTemperatureEnabled(has(t::kWindTemperature));
        // Layers the scene does not keep go at once; none comes on here.
        const struct {
            int bit;
            bool (GlobeEngine::*isOn)() const;
            void (GlobeEngine::*set)(bool);
        } kMainLayers[] = {
            {t::kTemperature, &GlobeEngine::isTemperatureEnabled,
             &GlobeEngine::setIsTemperatureEnabled},
            {t::kPrecipitation, &GlobeEngine::isPrecipitationEnabled,
             &GlobeEngine::setIsPrecipitationEnabled},
            {t::kWind, &GlobeEngine::isWindEnabled, &GlobeEngine::setIsWindEnabled},
            {t::kClouds, &GlobeEngine::isCloudEnabled, &GlobeEngine::setIsCloudEnabled},
            {t::kIsobars, &GlobeEngine::isIsobareEnabled, &GlobeEngine::setIsIsobareEnabled},
        };
        // Going from temperature to a scene with only wind, the temperature goes off now and the
        // wind waits for the camera. A layer that is already on and belongs to the scene stays on
        // during the flight.
        for (const auto& layer : kMainLayers)
            if (!has(layer.bit) && (e->*layer.isOn)()) (e->*layer.set)(false);
    }
    GlobeStorms& storms = screen_.storms();
    if (!has(t::kStorms) && storms.isStormWanted()) storms.setStormEnabled(false);
    selectedDataChanged();
    camera.setResetAfterViewRectAnimation(true);
    // Without a flight the scene's layers come on now.
    if (!flies) camera.transitionPassedLayerPoint();
}

LayerSwitches::EngineState LayerSwitches::captureState() const {
    EngineState state;
    const GlobeEngine* e = engine();
    if (!e) return state;
    // The macro runs once for each entry of the switch list, and i++ gives it the next slot.
    // restoreState walks the same list in the same order, so a slot means the same switch both
    // ways; the array must be as long as the list. Without an engine the default state is
    // returned.
    int i = 0;
#define NUBI_CAPTURE_SWITCH(getter, setter) state.switches[i++] = e->getter();
    NUBI_GLOBE_ENGINE_SWITCHES(NUBI_CAPTURE_SWITCH)
#undef NUBI_CAPTURE_SWITCH
    state.climateView = e->isClimateViewEnabled();
    state.temperatureViewType = e->temperatureViewType();
    state.climateDataType = e->climateDataType();
    return state;
}

void LayerSwitches::restoreState(const EngineState& state) {
    // Calls the engine's setters directly, so a restored state is not stored, forwarded or
    // subjected to exclude. The webcam layer is not part of the state, since its flags live in
    // this class.
    GlobeEngine* e = engine();
    if (!e) return;
    // The climate view first: changing it switches the forecast layers off.
    e->setClimateViewEnabled(state.climateView);
    int i = 0;
#define NUBI_RESTORE_SWITCH(getter, setter) e->setter(state.switches[i++]);
    NUBI_GLOBE_ENGINE_SWITCHES(NUBI_RESTORE_SWITCH)
#undef NUBI_RESTORE_SWITCH
    e->setTemperatureViewType(state.temperatureViewType);
    e->setClimateDataType(state.climateDataType);
}

}  // namespace app
