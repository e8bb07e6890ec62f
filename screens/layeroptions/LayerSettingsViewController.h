#pragma once
// The layer options popover, in five variants by the layer it belongs to, each built in code
// with the controls of its layer:
// - "temperatureSettings": temperature over water, the altitude slider and label;
// - "cloudSettings": the three cloud levels and thunderstorms;
// - "windSettings": wind coloured by speed or by temperature, the altitude slider and label;
// - "meanTemperatureSettings": climate minimum or maximum temperature;
// - "climatePrecipitationSettings": climate precipitation days or amount.
// The rules live in LayerSettingsModel; this widget forwards its controls there and shows the
// model's selection. It works on the globe screen it is given (setMapViewController), which
// must outlive it.
#include <QPointer>
#include <array>
#include <memory>
#include <optional>

#include "app/presentation/ViewController.h"
#include "app/root/LayerSettingsScreens.h"
#include "screens/StringLookup.h"
#include "screens/layeroptions/LayerSettingsModel.h"

class QLabel;

namespace platform {
class UserDefaults;
}

namespace screens {

class HVSliderNumeric;
class LayerOptionButton;
class LayerSettingsMap;

class LayerSettingsViewController : public app::ViewController, public app::LayerSettingsScreen {
    Q_OBJECT
public:
    enum class Variant { Temperature, Cloud, Wind, MeanTemperature, ClimatePrecipitation };

    // The variant named by a storyboard identifier; nothing for another identifier.
    static std::optional<Variant> variantForIdentifier(const QString& identifier);

    LayerSettingsViewController(Variant variant, platform::UserDefaults& defaults,
                                StringLookup strings, QWidget* parent = nullptr);
    ~LayerSettingsViewController() override;

    int type() const override { return type_; }
    void setType(int type) override { type_ = type; }
    // Wires the controls to the globe screen and shows its state.
    void setMapViewController(app::MapViewController* controller) override;
    // The same over any map (tests); `map` must outlive the screen.
    void setLayerSettingsMap(LayerSettingsMap* map);

    Variant variant() const { return variant_; }
    // The controls the variant has (null otherwise).
    LayerOptionButton* optionButton(LayerOption option) const { return buttons_[int(option)]; }
    HVSliderNumeric* sliderAltitude() const { return sliderAltitude_; }
    QLabel* labelAltitude() const { return labelAltitude_; }
    const LayerSettingsModel* model() const { return model_.get(); }

private:
    void addButton(LayerOption option, const QString& title);
    void viewDidLoad();
    void showSelection();

    Variant variant_;
    platform::UserDefaults& defaults_;
    StringLookup strings_;
    int type_ = -1;
    std::array<LayerOptionButton*, kLayerOptionCount> buttons_{};
    HVSliderNumeric* sliderAltitude_ = nullptr;
    QLabel* labelAltitude_ = nullptr;
    std::unique_ptr<LayerSettingsMap> ownMap_;
    LayerSettingsMap* map_ = nullptr;
    std::unique_ptr<LayerSettingsModel> model_;
};

}  // namespace screens
