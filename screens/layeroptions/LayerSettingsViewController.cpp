/*
 * Builds the popover's widgets from a table of controls per variant and joins them to a
 * LayerSettingsModel while there is a map. The constructor makes the widgets without a model, so
 * they have no effect at first. setMapViewController wraps the globe screen in an adapter, and
 * setLayerSettingsMap builds a new model on it. From then on a click goes to the model's press and
 * showSelection copies the result back to the buttons, while slider moves go straight to the
 * model.
 */
#include "screens/layeroptions/LayerSettingsViewController.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/globe/MapViewController.h"
#include "screens/layeroptions/LayerOptionButton.h"
#include "screens/layeroptions/MapLayerSettingsMap.h"
#include "screens/slider/HVSliderNumeric.h"

namespace screens {

namespace {

// One row per variant: the identifier it is found by, its buttons from top to bottom, and whether
// it has the altitude label and slider.
struct VariantControls {
    const char* identifier;
    std::initializer_list<LayerOption> options;
    bool altitude;
};

const VariantControls& controlsOf(LayerSettingsViewController::Variant variant) {
    using O = LayerOption;
    // The rows must stay in the order of the Variant enumerators, since the variant's number is
    // the index. The table is static so that the returned reference, and the arrays behind the
    // initializer lists, stay valid after the call.
    static const VariantControls table[] = {
        {app::kTemperatureSettings, {O::TemperatureOnWater}, true},
        {app::kCloudSettings, {O::CloudLow, O::CloudMedium, O::CloudHigh, O::Thunderstorm}, false},
        {app::kWindSettings, {O::WindSpeed, O::WindTemperature}, true},
        {app::kMeanTemperatureSettings, {O::MeanMinTemperature, O::MeanMaxTemperature}, false},
        {app::kClimatePrecipitationSettings, {O::PrecipitationDays, O::PrecipitationAmount}, false},
    };
    return table[int(variant)];
}

// The titles of the buttons that are not set from the localisation keys below.
const char* fixedTitle(LayerOption option) {
    switch (option) {
        case LayerOption::WindSpeed:
            return "Speed";
        case LayerOption::WindTemperature:
            return "Temperature";
        case LayerOption::CloudLow:
            return "Low";
        case LayerOption::CloudMedium:
            return "Medium";
        case LayerOption::CloudHigh:
            return "High";
        case LayerOption::Thunderstorm:
            return "Thunderstorms";
        case LayerOption::TemperatureOnWater:
            return "Over Water";
        // The four climate options land here; the null tells the constructor to take the key from
        // attributedTitleKey instead.
        default:
            return nullptr;
    }
}

// The buttons whose four titles are set in code, by localisation key.
const char* attributedTitleKey(LayerOption option) {
    switch (option) {
        case LayerOption::MeanMinTemperature:
            return "Minimum";
        case LayerOption::MeanMaxTemperature:
            return "Maximum";
        case LayerOption::PrecipitationDays:
            return "PrecipitationDays";
        case LayerOption::PrecipitationAmount:
            return "PrecipitationAmount";
        // Null also tells addButton that the button needs no titles beyond the one it was
        // constructed with.
        default:
            return nullptr;
    }
}

}  // namespace

std::optional<LayerSettingsViewController::Variant>
LayerSettingsViewController::variantForIdentifier(const QString& identifier) {
    // The bound names the last enumerator, so a variant added after it would not be found until
    // the bound is moved.
    for (int i = 0; i <= int(Variant::ClimatePrecipitation); ++i)
        if (identifier == QLatin1String(controlsOf(Variant(i)).identifier)) return Variant(i);
    return std::nullopt;
}

LayerSettingsViewController::LayerSettingsViewController(Variant variant,
                                                         platform::UserDefaults& defaults,
                                                         StringLookup strings, QWidget* parent)
    : app::ViewController(parent),
      variant_(variant),
      defaults_(defaults),
      strings_(std::move(strings)) {
    // A clear view on the popover's dark chrome.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    row->addLayout(column);
    const VariantControls& controls = controlsOf(variant);
    for (LayerOption option : controls.options) {
        // Each option has a name in just one of the two title functions, so the second is asked
        // when the first gives null. The name serves as the key for the string lookup; with no
        // lookup set the title is empty.
        addButton(option, strings_ ? strings_(QString::fromLatin1(fixedTitle(option)
                                                                      ? fixedTitle(option)
                                                                      : attributedTitleKey(option)))
                                   : QString());
        // addButton has just stored the new button under this index.
        column->addWidget(buttons_[int(option)]);
    }
    column->addStretch();
    if (controls.altitude) {
        auto* altitude = new QVBoxLayout;
        labelAltitude_ = new QLabel(this);
        labelAltitude_->setAlignment(Qt::AlignCenter);
        labelAltitude_->setStyleSheet(QStringLiteral("color: white"));
        labelAltitude_->setMinimumWidth(72);
        sliderAltitude_ = new HVSliderNumeric(defaults_, this);
        sliderAltitude_->setRange(0.0f, 1.0f);  // the engine reads the altitude as 0 to 1
        sliderAltitude_->setMinimumHeight(200);
        altitude->addWidget(labelAltitude_);
        altitude->addWidget(sliderAltitude_, 1);
        row->addLayout(altitude);
        // The slider can exist without a model, before a map is set or after it is taken away; its
        // moves are then dropped.
        connect(sliderAltitude_, &HVSliderNumeric::valueChanged, this, [this](float value) {
            if (model_) model_->sliderValueDidChange(value);
        });
    }
}

// Defined here because the header only forward-declares LayerSettingsMap, and destroying ownMap_
// needs the complete type.
LayerSettingsViewController::~LayerSettingsViewController() = default;

void LayerSettingsViewController::addButton(LayerOption option, const QString& title) {
    auto* button = new LayerOptionButton(title, this);
    // The call below is qualified because the local variable button hides the function of the same
    // name.
    if (const char* key = attributedTitleKey(option))
        screens::button(button, strings_ ? strings_(QString::fromLatin1(key)) : QString());
    button->setEnabled(false);  // until there is a globe to switch
    buttons_[int(option)] = button;
    // The lambda looks at model_ on each click instead of capturing the model, since every new map
    // replaces it.
    connect(button, &QAbstractButton::clicked, this, [this, option] {
        if (!model_) return;
        model_->press(option);
        // Refreshes the whole set, because one press can change other buttons too, such as the
        // three cloud levels after Thunderstorms.
        showSelection();
    });
}

void LayerSettingsViewController::setMapViewController(app::MapViewController* controller) {
    app::ViewController::setMapViewController(controller);
    // Assigning destroys the previous adapter while the old model still refers to it. The next
    // call drops that model without using it, so nothing may be placed between the two that
    // reaches model_.
    ownMap_ = controller ? std::make_unique<MapLayerSettingsMap>(*controller) : nullptr;
    setLayerSettingsMap(ownMap_.get());
}

void LayerSettingsViewController::setLayerSettingsMap(LayerSettingsMap* map) {
    map_ = map;
    // The model holds a reference to its map and cannot be pointed at another, so it is discarded
    // and rebuilt. With a null map there is no model, and clicks and slider moves do nothing.
    model_.reset();
    if (map_) viewDidLoad();
}

// Requires map_ to be set. Runs once for each map given, not once per widget.
void LayerSettingsViewController::viewDidLoad() {
    const VariantControls& controls = controlsOf(variant_);
    model_ = std::make_unique<LayerSettingsModel>(*map_, defaults_, controls.options);
    if (sliderAltitude_) {
        sliderAltitude_->setValue(map_->altitude());
        // The two heights come back through the pointers and go to the slider together; they are
        // separate from its 0 to 1 range.
        float low = 0.0f, high = 0.0f;
        map_->getDataMinHeight(&low, &high);
        sliderAltitude_->setMinimum(low, high);
    }
    model_->viewDidLoad(labelAltitude_);
    // Entries for options outside the variant are null and are skipped.
    for (LayerOptionButton* button : buttons_)
        if (button) button->setEnabled(true);
    showSelection();
}

void LayerSettingsViewController::showSelection() {
    for (int i = 0; i < kLayerOptionCount; ++i)
        if (buttons_[i]) buttons_[i]->setChecked(model_ && model_->isSelected(LayerOption(i)));
}

}  // namespace screens
