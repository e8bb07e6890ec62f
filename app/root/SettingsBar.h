#pragma once
// The tool bar and the root screen as they see each other. The root makes the bar from the
// storyboard under "SettingsBarViewController" as a child in its scene container and becomes
// its delegate; the bar shows the globe screen's state and reports every tap by item number.
#include <QRect>

namespace app {

class MapViewController;

inline constexpr char kSettingsBarViewController[] = "SettingsBarViewController";

// The tool items, in the order the bar shows them.
enum ToolItem : int {
    kToolItemClimate = 0,
    kToolItem3D = 1,
    kToolItemLighting = 2,
    kToolItemPicker = 3,
    kToolItemInfo = 4,
    kToolItemLocate = 5,
    kToolItemShare = 6,
    kToolItemSettings = 7,
};

class SettingsBarViewControllerDelegate;

class SettingsBarPanel {
public:
    virtual ~SettingsBarPanel() = default;
    // The root, told of every tap; it outlives the bar (null: nobody is told).
    virtual void setDelegate(SettingsBarViewControllerDelegate* delegate) = 0;
    // The globe screen whose state the items show; it outlives the bar.
    virtual void setMapViewController(MapViewController* map) = 0;
    // Reads the globe's state into the items again.
    virtual void selectedDataChanged() = 0;
    // The frame of the item `number` in the bar's own coordinates; the null rectangle when no
    // item has that number.
    virtual QRect rectForItem(int number) const = 0;
    // The picker item shown selected or not, as the mini picker comes or goes (the globe's
    // picker state lags while the picker fades out).
    virtual void setPickerItemSelected(bool selected) {}
};

// Implemented by the root.
class SettingsBarViewControllerDelegate {
public:
    virtual ~SettingsBarViewControllerDelegate() = default;
    // The close button.
    virtual void settingsBarViewControllerShouldHide(SettingsBarPanel& bar) {}
    // Every selection and deselection of an item by the user (the root toggles the tool either
    // way), and a tap on the picker item while the picker is off screen.
    virtual void settingsBarViewControllerDidSelectItem(SettingsBarPanel& bar, int number) {}
};

}  // namespace app
