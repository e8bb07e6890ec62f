#pragma once
// The quick settings panel and the root screen as they see each other. The root makes the
// panel from the storyboard under "quickSettingsViewController", makes itself the panel's
// delegate and shows it from the tool bar's settings button; the panel asks the root to close
// it, to open the settings root screen ("SettingsRootViewController") in its place, and to
// start or stop mirroring on an external screen.
namespace app {

// The identifiers the root makes these screens by.
inline constexpr char kQuickSettingsViewController[] = "quickSettingsViewController";
inline constexpr char kSettingsRootViewController[] = "SettingsRootViewController";

// User-defaults key of the external-screen switch; the mirroring reads it, and stores NO when
// it refuses.
inline constexpr char kAppleTVKey[] = "appleTV";

class QuickSettingsViewControllerDelegate;

class QuickSettingsPanel {
public:
    virtual ~QuickSettingsPanel() = default;
    // The root; it outlives the panel (null: nobody is told).
    virtual void setDelegate(QuickSettingsViewControllerDelegate* delegate) = 0;
};

// Implemented by the root. The optional requests have empty bodies.
class QuickSettingsViewControllerDelegate {
public:
    virtual ~QuickSettingsViewControllerDelegate() = default;
    // "More" or the table's accessory button: close the panel and open the settings root.
    virtual void dismissQuickSettingsAndOpenSettingsRoot(QuickSettingsPanel& panel) = 0;
    // The panel's close control.
    virtual void dismissQuickSettings(QuickSettingsPanel& panel) {}
    // The external-screen switch moved (its new state is stored already): start or stop
    // mirroring. A refusal stores NO under "appleTV" and closes the panel.
    virtual void appleTVEnabledChanged(bool enabled) {}
};

}  // namespace app
