#pragma once
// The mini picker as the storyboard makes it ("NGPickerController") for the root: the picker
// (NGPickerViewController) wired to its globe screen, behind the globe screen's interface.
// The root keeps it; it never shows itself: the picker's bubble lies in the globe view.
#include <memory>

#include "app/globe/GlobePanels.h"
#include "app/presentation/ViewController.h"
#include "screens/StringLookup.h"
#include "screens/minipicker/MapPickerGlobe.h"
#include "screens/minipicker/NGPickerViewController.h"

namespace platform {
class UserDefaults;
}

namespace screens {

class MapMiniPicker : public app::ViewController, public app::GlobeMiniPicker {
    Q_OBJECT
public:
    struct Environment {
        const platform::UserDefaults* defaults = nullptr;  // null: the globe screen's
        StringLookup strings;                              // empty: the app's table
    };
    MapMiniPicker();
    explicit MapMiniPicker(Environment environment, QWidget* parent = nullptr);
    ~MapMiniPicker() override;

    NGPickerViewController& picker() { return picker_; }

    // The globe screen the picker reads; it outlives the picker's use of it.
    void setMapViewController(app::MapViewController* controller) override;

    bool isPickerVisible() const override { return picker_.isVisible(); }
    bool isPickerOnScreen() const override { return picker_.isOnScreen(); }
    void showInView(QWidget* globeView) override { picker_.addToSuperview(globeView); }
    void setPosition(QPointF point) override { picker_.setPosition(point); }
    void popIn() override { picker_.popIn(); }
    void popOut() override { picker_.popOut(); }
    // Reads the units of the user defaults at each frame.
    bool pickerUpdate() override;

private:
    Environment env_;
    NGPickerViewController picker_;
    std::unique_ptr<MapPickerGlobe> globe_;
};

}  // namespace screens
