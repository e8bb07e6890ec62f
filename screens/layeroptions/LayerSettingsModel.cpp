/*
 * Keeps the selected state of the option buttons in step with the globe's layer switches. A press
 * is sent to its action, which flips the sender's entry in selected_, writes to the map and then
 * corrects the entries that depend on it. viewDidLoad has to run before the first press, because
 * the constructor leaves each held button unselected whatever the globe shows. The two climate
 * actions also write their choice to the user defaults.
 */
#include "screens/layeroptions/LayerSettingsModel.h"

#include "app/globe/MapKeys.h"
#include "platform/UserDefaults.h"
#include "screens/layeroptions/LayerSettingsMap.h"

namespace screens {

namespace {
// The same numbers as kTemperatureViewTypeClimateMin and kTemperatureViewTypeClimateMax in
// LayerCatalogue.h. They are stored in the user defaults and read back by switchLayer, so both
// places must agree.
constexpr int kViewTypeMinimum = 1;
constexpr int kViewTypeMaximum = 2;
// isLayerOn counts exactly these two data types, 0 and 1, as climate precipitation.
constexpr int kClimateDays = 0;
constexpr int kClimateAmount = 1;
}  // namespace

LayerSettingsModel::LayerSettingsModel(LayerSettingsMap& map, platform::UserDefaults& defaults,
                                       std::initializer_list<LayerOption> options)
    : map_(map), defaults_(defaults) {
    // Storing false makes the optional hold a value, which is what marks a button as present; the
    // entries not listed stay empty.
    for (LayerOption option : options) selected_[index(option)] = false;
}

void LayerSettingsModel::select(LayerOption option, bool on) {
    // The condition tests whether the optional holds a value, not whether the button is selected,
    // so a button that is held but unselected is still updated.
    if (auto& selected = selected_[index(option)]) *selected = on;
}

bool LayerSettingsModel::flip(LayerOption sender) {
    // The option must be one the variant holds, because the optional is dereferenced without a
    // test. press checks this with hasOption; code that calls an action directly has to do so
    // itself.
    auto& selected = selected_[index(sender)];
    *selected = !*selected;
    return *selected;
}

// Asks the globe rather than selected_, so the answer does not depend on which buttons the variant
// holds.
bool LayerSettingsModel::anyCloudLevelOn() const {
    return map_.isCloudLayerLowEnabled() || map_.isCloudLayerMediumEnabled() ||
           map_.isCloudLayerHighEnabled();
}

void LayerSettingsModel::viewDidLoad(QLabel* labelAltitude) {
    map_.setLbl_altitude(labelAltitude);
    select(LayerOption::WindSpeed, map_.isWindSpeedEnabled());
    select(LayerOption::WindTemperature, map_.isWindTemperatureEnabled());
    select(LayerOption::CloudLow, map_.isCloudLayerLowEnabled());
    select(LayerOption::CloudMedium, map_.isCloudLayerMediumEnabled());
    select(LayerOption::CloudHigh, map_.isCloudLayerHighEnabled());
    select(LayerOption::Thunderstorm, map_.isThunderStormEnabled());
    const bool temperature = map_.isTemperatureEnabled();
    const int viewType = map_.temperatureViewType();
    // The globe has one temperature switch for several views, so the view type must match too.
    // With temperature on and view type 0, 3 or 4, neither button is selected.
    select(LayerOption::MeanMinTemperature, temperature && viewType == kViewTypeMinimum);
    select(LayerOption::MeanMaxTemperature, temperature && viewType == kViewTypeMaximum);
    select(LayerOption::TemperatureOnWater, map_.isTemperatureOnWaterEnabled());
    const bool climate = map_.isClimateDataEnabled();
    const int dataType = map_.climateDataType();
    select(LayerOption::PrecipitationDays, climate && dataType == kClimateDays);
    select(LayerOption::PrecipitationAmount, climate && dataType == kClimateAmount);
}

void LayerSettingsModel::press(LayerOption option) {
    if (!hasOption(option)) return;
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new option here.
    switch (option) {
        case LayerOption::WindSpeed:
            return btnWindSpeedWasPressed();
        case LayerOption::WindTemperature:
            return btnWindTemperatureWasPressed();
        case LayerOption::CloudLow:
        case LayerOption::CloudMedium:
        case LayerOption::CloudHigh:
            return btnCloudWasPressed(option);
        case LayerOption::Thunderstorm:
            return btnThunderStormPressed();
        case LayerOption::TemperatureOnWater:
            return btnTemperatureOnWaterButtonWasPressed();
        case LayerOption::MeanMinTemperature:
        case LayerOption::MeanMaxTemperature:
            return btnMeanTemperatureWasPressed(option);
        case LayerOption::PrecipitationDays:
        case LayerOption::PrecipitationAmount:
            return btnPrecipitationWasPressed(option);
    }
}

// Speed and temperature exclude each other, but both may be off: pressing the selected speed
// button flips it to false and the other is cleared as well.
void LayerSettingsModel::btnWindSpeedWasPressed() {
    map_.setWindSpeedEnabled(flip(LayerOption::WindSpeed));
    select(LayerOption::WindTemperature, false);
    map_.setWindTemperatureEnabled(false);
}

void LayerSettingsModel::btnWindTemperatureWasPressed() {
    map_.setWindTemperatureEnabled(flip(LayerOption::WindTemperature));
    select(LayerOption::WindSpeed, false);
    map_.setWindSpeedEnabled(false);
}

void LayerSettingsModel::btnCloudWasPressed(LayerOption sender) {
    const bool on = flip(sender);
    if (sender == LayerOption::CloudLow) map_.setCloudLayerLowEnabled(on);
    if (sender == LayerOption::CloudMedium) map_.setCloudLayerMediumEnabled(on);
    if (sender == LayerOption::CloudHigh) map_.setCloudLayerHighEnabled(on);
    // Thunderstorms show on clouds only; the globe keeps its own flag.
    select(LayerOption::Thunderstorm, anyCloudLevelOn() && map_.isThunderStormEnabled());
}

void LayerSettingsModel::btnThunderStormPressed() {
    const bool on = flip(LayerOption::Thunderstorm);
    map_.setThunderStormEnabled(on);
    // One visible level is enough, so with only Low on the other two are left alone. With none on,
    // all three are switched on below.
    if (!on || anyCloudLevelOn()) return;
    map_.setCloudLayerLowEnabled(true);
    map_.setCloudLayerMediumEnabled(true);
    map_.setCloudLayerHighEnabled(true);
    select(LayerOption::CloudLow, true);
    select(LayerOption::CloudMedium, true);
    select(LayerOption::CloudHigh, true);
}

void LayerSettingsModel::btnTemperatureOnWaterButtonWasPressed() {
    map_.setTemperatureOnWaterEnabled(flip(LayerOption::TemperatureOnWater));
}

void LayerSettingsModel::btnMeanTemperatureWasPressed(LayerOption sender) {
    const bool now = flip(sender);
    // A two-way switch: pressing the selected one selects the other.
    const bool minimum = sender == LayerOption::MeanMinTemperature;
    // Pressing Minimum while it is selected gives now = false and minimum = true, which differ, so
    // the type is 2, maximum. Pressing Maximum while it is unselected gives true and false, again
    // 2.
    const int type = (minimum == now) ? kViewTypeMinimum : kViewTypeMaximum;
    map_.setTemperatureEnabled(true, type);
    // Both buttons are set from what the globe reports after the change, which overwrites the flip
    // made above.
    const bool on = map_.isTemperatureEnabled();
    select(LayerOption::MeanMinTemperature, on && map_.temperatureViewType() == kViewTypeMinimum);
    select(LayerOption::MeanMaxTemperature, on && map_.temperatureViewType() == kViewTypeMaximum);
    defaults_.setInteger(type, app::mapkeys::kClimateTemperatureViewType);
}

void LayerSettingsModel::btnPrecipitationWasPressed(LayerOption sender) {
    const bool now = flip(sender);
    const bool days = sender == LayerOption::PrecipitationDays;
    // Works as in btnMeanTemperatureWasPressed: pressing the selected Days button gives days =
    // true and now = false, so the type becomes 1, amount.
    const int type = (days == now) ? kClimateDays : kClimateAmount;
    map_.setClimateDataEnabled(true, type);
    const bool on = map_.isClimateDataEnabled();
    select(LayerOption::PrecipitationDays, on && map_.climateDataType() == kClimateDays);
    select(LayerOption::PrecipitationAmount, on && map_.climateDataType() == kClimateAmount);
    // Stores the requested type, not the one read back from the globe.
    defaults_.setInteger(type, app::mapkeys::kClimateDataType);
}

void LayerSettingsModel::sliderValueDidChange(float value) { map_.setAltitude(value); }

}  // namespace screens
