#pragma once
// The rules of the layer options: which buttons show as selected, and what a press, the
// altitude slider and the popover's opening do to the globe. A variant of the options holds a
// subset of the controls; a control the variant lacks is never touched, while the globe's
// switches still change as the rules say. The climate choices are also stored in the user
// defaults ("climateTemperatureViewType", "climateDataType"), from where the layer panel takes
// them when it switches a climate layer on.
#include <array>
#include <optional>

class QLabel;

namespace platform {
class UserDefaults;
}

namespace screens {

class LayerSettingsMap;

// The toggle buttons.
enum class LayerOption {
    WindSpeed,
    WindTemperature,
    CloudLow,
    CloudMedium,
    CloudHigh,
    Thunderstorm,
    TemperatureOnWater,
    MeanMinTemperature,
    MeanMaxTemperature,
    PrecipitationDays,
    PrecipitationAmount,
};
inline constexpr int kLayerOptionCount = int(LayerOption::PrecipitationAmount) + 1;

class LayerSettingsModel {
public:
    // `map` and `defaults` outlive the model. `options` are the buttons the variant holds.
    LayerSettingsModel(LayerSettingsMap& map, platform::UserDefaults& defaults,
                       std::initializer_list<LayerOption> options);

    // The popover opens: every button is selected from the globe's state, and the globe gets
    // the variant's altitude label (null detaches the one it had).
    void viewDidLoad(QLabel* labelAltitude);

    bool hasOption(LayerOption option) const { return selected_[index(option)].has_value(); }
    // False for a button the variant lacks.
    bool isSelected(LayerOption option) const { return selected_[index(option)].value_or(false); }

    // A press on a button (one the variant lacks does nothing).
    void press(LayerOption option);
    // The altitude slider moved to `value` (0..1).
    void sliderValueDidChange(float value);

    // The actions, by button.
    void btnWindSpeedWasPressed();
    void btnWindTemperatureWasPressed();
    void btnCloudWasPressed(LayerOption sender);
    void btnThunderStormPressed();
    void btnTemperatureOnWaterButtonWasPressed();
    void btnMeanTemperatureWasPressed(LayerOption sender);
    void btnPrecipitationWasPressed(LayerOption sender);

private:
    static int index(LayerOption option) { return int(option); }
    // Sets a button's selection when the variant has it.
    void select(LayerOption option, bool on);
    // Flips the sender's selection; answers the new one.
    bool flip(LayerOption sender);
    bool anyCloudLevelOn() const;

    LayerSettingsMap& map_;
    platform::UserDefaults& defaults_;
    std::array<std::optional<bool>, kLayerOptionCount> selected_{};
};

}  // namespace screens
