#pragma once
// The bar's temperature switch: shows the temperature layer (on at start) until the layer
// panel takes over the layers. It switches as the layer panel will, so the other main layers
// go unless the user combines layers.
#include <QToolButton>

#include "app/presentation/ViewController.h"

namespace screens {

class TemperatureSwitch : public app::ViewController {
    Q_OBJECT
public:
    explicit TemperatureSwitch(QWidget* parent = nullptr);

    QToolButton* button() const { return button_; }
    // The engine takes the switch's state once it exists (again when it is made anew).
    void mapViewDidLoad() override { apply(); }

private:
    void apply();

    QToolButton* button_;
};

}  // namespace screens
