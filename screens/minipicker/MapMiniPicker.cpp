/*
 * Joins the picker to the globe screen by way of an adapter it owns, and passes the units and
 * string lookup in with each update. Nothing is read until a globe screen is set.
 */
#include "screens/minipicker/MapMiniPicker.h"

#include "app/globe/MapViewController.h"
#include "app/strings/LocalizedStrings.h"
#include "screens/minipicker/PickerUpdate.h"

namespace screens {

MapMiniPicker::MapMiniPicker() : MapMiniPicker(Environment{}) {}

MapMiniPicker::MapMiniPicker(Environment environment, QWidget* parent)
    : app::ViewController(parent), env_(std::move(environment)) {
    // Strings get their fallback here, but defaults only in pickerUpdate(), since theirs comes
    // from a globe screen not yet known.
    if (!env_.strings)
        env_.strings = [](const QString& key) {
            return app::LocalizedStrings::shared().localizedString(key);
        };
    hide();
}

MapMiniPicker::~MapMiniPicker() = default;

void MapMiniPicker::setMapViewController(app::MapViewController* controller) {
    app::ViewController::setMapViewController(controller);
    // The picker lets go of the old adapter before the next line destroys it; otherwise it would
    // keep a dangling pointer.
    picker_.setMapViewController(nullptr);
    globe_ = controller ? std::make_unique<MapPickerGlobe>(*controller) : nullptr;
    picker_.setMapViewController(globe_.get());
}

bool MapMiniPicker::pickerUpdate() {
    app::MapViewController* map = mapViewController();
    // With no globe screen it answers true and leaves the picker untouched.
    if (!globe_ || !map) return true;
    const platform::UserDefaults& defaults = env_.defaults ? *env_.defaults : map->defaults();
    return screens::pickerUpdate(picker_, *globe_, PickerUnits::fromDefaults(defaults),
                                 env_.strings);
}

}  // namespace screens
