#pragma once
// The layer panel's rules apart from its widgets: the catalogue shown, which items are
// selected, what a tap, a held press, a swipe or an options button does, the sync of the
// items with the globe's real layers, the panel's buttons (options toggle, 3-D, lighting),
// the storm item's badge, and the line that says whether the weather of the shown time is
// loading or missing. Tests drive it with a fake globe (LayerPanelMap) and a fake wall clock; the
// widget (LayerViewController) shows its state and forwards the user's actions.
//
// The panel keeps no layer state: a tap switches the globe's layer and then reads every item
// back from the globe, so the globe's own rules (one main layer unless layers are combined)
// decide what stays selected.
#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/root/LayerViewControllerDelegate.h"
#include "screens/StringLookup.h"
#include "screens/clock/WallClock.h"
#include "screens/layers/LayerCatalogue.h"

namespace platform {
class UserDefaults;
}

namespace screens {

class LayerPanelMap;

// The line shown while the weather of the shown time is missing (its loads failed, or the
// service has none for that time): localisation key, the English text.
inline constexpr char kMissingWeatherText[] = "No weather data for the shown time";
// The line shown while it is loading.
inline constexpr char kLoadingWeatherText[] = "Loading weather data…";
// The line shown while the webcams are away because their directory failed.
inline constexpr char kWebCamsUnavailableText[] =
    "Webcams unavailable: the webcam service does not answer";

class LayerPanelModel {
public:
    // A press held this long on an unselected item shows its tip.
    static constexpr int kTipDelayMs = 150;
    // How long the tip after a tap stays.
    static constexpr double kTapTipDuration = 0.5;
    // Weather loading this long shows the loading line: a step whose maps come at once does
    // not blink it.
    static constexpr int kLoadingLineDelayMs = 500;

    struct Environment {
        const platform::UserDefaults* defaults = nullptr;  // null: the standard ones
        StringLookup strings;                              // empty: the keys as they are
        WallClock* wallClock = nullptr;                    // null: the system's
        // The app's storm-badge flag and its setter (null: no badge, nothing to clear).
        std::function<bool()> isStormBadgeEnabled;
        std::function<void(bool)> setStormBadgeEnabled;
    };

    // What the view must show again.
    enum class Change {
        Catalogue,    // a new list of items: rebuild and show the first
        Items,        // selection, icons and options buttons of the items
        Badge,        // the storm item's badge
        Buttons,      // the options toggle, 3-D and lighting
        WeatherLine,  // the missing- or loading-weather line (or the webcams' one)
    };

    // `panel` is the widget, passed to the delegate with every report.
    LayerPanelModel(app::LayerPanel& panel, Environment environment);
    ~LayerPanelModel();

    // The globe switched and read (null: none; every item off, taps do nothing) and the
    // root told of the user's wishes (null: nobody). Both outlive the model.
    void setMap(LayerPanelMap* map) { map_ = map; }
    LayerPanelMap* map() const { return map_; }
    void setDelegate(app::LayerViewControllerDelegate* delegate) { delegate_ = delegate; }
    void setChangeHandler(std::function<void(Change)> handler) { changed_ = std::move(handler); }

    // The shown catalogue and its items' state, by index.
    const std::vector<LayerItem>& layers() const { return layers_; }
    int count() const { return int(layers_.size()); }
    bool isSelected(int index) const;
    std::vector<int> selectedIndices() const;
    // The item's options button: shown while the item is selected; selected while its
    // options were asked for by it.
    bool isOptionsButtonShown(int index) const;
    bool isOptionsButtonSelected(int index) const;
    // The "!" on the storm item while the app's storm badge is on.
    bool showsBadge(int index) const;
    QString title(int index) const;
    // The index of the first item of `type`; -1 when the catalogue has none.
    int indexOfType(int type) const;
    // The title of the first item of `type`; nothing when the catalogue has none.
    std::optional<QString> nameForLayerItem(int type) const;

    bool isSettingsButtonEnabled() const { return settingsEnabled_; }
    bool isSettingsButtonSelected() const { return settingsSelected_; }
    bool is3DButtonSelected() const { return button3DSelected_; }
    bool isLightingButtonSelected() const { return lightingSelected_; }
    bool isLightingButtonHidden() const { return lightingHidden_; }
    bool isLightingEnabled() const { return lightingSelected_; }
    // The missing-weather line and the loading line, each when it shows (never both).
    std::optional<QString> missingWeatherText() const;
    std::optional<QString> loadingWeatherText() const;
    // The webcams' line, while the globe's webcams are away for a failed directory.
    std::optional<QString> webCamsUnavailableText() const;

    // Builds the catalogue for the globe's view (climate or forecast, webcams available or
    // not); the items take the globe's state without telling anybody.
    void updateLayers();
    // Reads the globe's layers into the items, tells the root (options closed, then those of
    // the selected items again while the options toggle is on, but for the storm list, which
    // only the storm item and the toggle itself open; the selection changed).
    void selectedDataChanged();
    // Of several selected items, the first stays: its layer is switched on again, which
    // switches the others off where layers are not combined.
    void clearMultiSelectionIfNecessary();

    // A tap: an unselected item clears every item, switches its layer on and shows its tip;
    // a selected one switches its layer off.
    void tapItem(int index);
    // A press begins and ends; held long enough on an unselected item its tip shows, and its
    // end hides it.
    void highlightItem(int index);
    void unhighlightItem(int index);
    // The options button of an item: asks for its options, or to close them when selected.
    void settingsButtonPressed(int index);
    // The options of `type` were closed by the user: their buttons show them closed.
    void settingsClosed(int type);
    // A swipe across a selected item asks for its options.
    void swipeItem(int index);
    // The options toggle: while on, every item the sync selects asks for its options.
    void btnSettingsWasPressed();
    void btnToggleLighting();
    void btnToggle3D();
    void btnCloseWasPressed();
    // The app's storm badge was switched: the storm item's badge follows; the list and its
    // scroll position stay.
    void stormBadgeEnabledChanged();
    // A frame of the globe: the weather lines follow the globe's data for the shown time (the
    // missing one at once, the loading one after kLoadingLineDelayMs, until which a missing
    // line stays), the webcams' line their directory.
    void mapViewDidUpdate();

private:
    // The state sync; `optionsToggled`: the options toggle asks, for every selected item.
    void syncFromMap(bool optionsToggled);
    void handleSelection(int index, bool selected);
    void deselectAll();
    void showTipForLayer(int type);
    void refreshFromMap();
    void refreshButtons();
    // Switches a display setting of the globe to its opposite; its button shows the new state.
    void toggle(bool (LayerPanelMap::*isOn)() const, void (LayerPanelMap::*setOn)(bool),
                bool& buttonSelected);
    void notify(Change change) const;
    int typeAt(int index) const;

    app::LayerPanel& panel_;
    const platform::UserDefaults& defaults_;
    StringLookup strings_;
    WallClock& wallClock_;
    std::function<bool()> isStormBadgeEnabled_;
    std::function<void(bool)> setStormBadgeEnabled_;
    LayerPanelMap* map_ = nullptr;
    app::LayerViewControllerDelegate* delegate_ = nullptr;
    std::function<void(Change)> changed_;

    std::vector<LayerItem> layers_;
    std::vector<char> selected_, optionsSelected_;
    bool badge_ = false;
    bool settingsEnabled_ = false, settingsSelected_ = false;
    bool button3DSelected_ = false, lightingSelected_ = false, lightingHidden_ = false;
    // The tips waiting for their press to be held long enough, by layer type.
    std::map<int, std::unique_ptr<WallTimer>> pendingTips_;
    std::optional<QDateTime> weatherLoadingSince_;
    bool weatherMissing_ = false, weatherLoading_ = false;
    bool webCamsTakenAway_ = false;
};

}  // namespace screens
