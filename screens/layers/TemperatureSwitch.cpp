/*
 * Turns the button's checked state into the temperature layer's state, once when the map view has
 * loaded and again at each toggle.
 */
#include "screens/layers/TemperatureSwitch.h"

#include <QHBoxLayout>

#include "app/globe/MapViewController.h"
#include "app/strings/LocalizedStrings.h"

namespace screens {

TemperatureSwitch::TemperatureSwitch(QWidget* parent)
    : app::ViewController(parent), button_(new QToolButton(this)) {
    button_->setText(app::localizedString("Temperature"));
    button_->setCheckable(true);
    button_->setChecked(true);
    button_->setAutoRaise(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button_);
    // Connected after setChecked(true), so the initial check does not call apply().
    connect(button_, &QToolButton::toggled, this, [this] { apply(); });
}

void TemperatureSwitch::apply() {
    // Without a map the toggle is only kept in the button; mapViewDidLoad() applies it later.
    if (app::MapViewController* map = mapViewController())
        map->layerSwitches().setTemperatureEnabled(
            button_->isChecked(), app::LayerSwitches::kTemperatureViewTypeForecast);
}

}  // namespace screens
