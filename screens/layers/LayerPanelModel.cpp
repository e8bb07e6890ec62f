/*
 * Applies the panel's rules by switching the globe's layers and then reading every item back, so
 * the selection that stays is the globe's answer and not the tap's wish. updateLayers fills the
 * catalogue and sizes the per-item flags, and has to run before any index is valid. A tap runs
 * through handleSelection into syncFromMap, which rereads the items, reports to the delegate and
 * notifies the view; mapViewDidUpdate keeps the weather lines on a path of its own. With no map
 * the items read as off, and with no delegate the reports are dropped.
 */
#include "screens/layers/LayerPanelModel.h"

#include <algorithm>

#include "platform/UserDefaults.h"
#include "screens/layers/LayerPanelMap.h"

namespace screens {

using namespace app;

LayerPanelModel::LayerPanelModel(LayerPanel& panel, Environment environment)
    : panel_(panel),
      defaults_(environment.defaults ? *environment.defaults
                                     : platform::UserDefaults::standardUserDefaults()),
      strings_(std::move(environment.strings)),
      wallClock_(environment.wallClock ? *environment.wallClock : WallClock::system()),
      isStormBadgeEnabled_(std::move(environment.isStormBadgeEnabled)),
      setStormBadgeEnabled_(std::move(environment.setStormBadgeEnabled)) {}

LayerPanelModel::~LayerPanelModel() = default;

// MARK: state

bool LayerPanelModel::isSelected(int index) const {
    return index >= 0 && index < count() && selected_[size_t(index)];
}

std::vector<int> LayerPanelModel::selectedIndices() const {
    std::vector<int> indices;
    for (int i = 0; i < count(); ++i)
        if (selected_[size_t(i)]) indices.push_back(i);
    return indices;
}

bool LayerPanelModel::isOptionsButtonShown(int index) const {
    // isSelected also checks the range, so it has to come before layers_ is indexed.
    return isSelected(index) && layers_[size_t(index)].hasOptions();
}

bool LayerPanelModel::isOptionsButtonSelected(int index) const {
    return isOptionsButtonShown(index) && optionsSelected_[size_t(index)];
}

bool LayerPanelModel::showsBadge(int index) const {
    return badge_ && typeAt(index) == kLayerTropicalCyclones;
}

QString LayerPanelModel::title(int index) const {
    if (index < 0 || index >= count()) return {};
    const QString key = QString::fromUtf8(layers_[size_t(index)].titleKey);
    return strings_ ? strings_(key) : key;
}

int LayerPanelModel::indexOfType(int type) const {
    for (int i = 0; i < count(); ++i)
        if (layers_[size_t(i)].type == type) return i;
    return -1;
}

std::optional<QString> LayerPanelModel::nameForLayerItem(int type) const {
    const int index = indexOfType(type);
    if (index < 0) return std::nullopt;
    return title(index);
}

std::optional<QString> LayerPanelModel::missingWeatherText() const {
    if (!weatherMissing_) return std::nullopt;
    const QString key = QString::fromUtf8(kMissingWeatherText);
    return strings_ ? strings_(key) : key;
}

std::optional<QString> LayerPanelModel::loadingWeatherText() const {
    if (!weatherLoading_) return std::nullopt;
    const QString key = QString::fromUtf8(kLoadingWeatherText);
    return strings_ ? strings_(key) : key;
}

std::optional<QString> LayerPanelModel::webCamsUnavailableText() const {
    if (!webCamsTakenAway_) return std::nullopt;
    const QString key = QString::fromUtf8(kWebCamsUnavailableText);
    return strings_ ? strings_(key) : key;
}

int LayerPanelModel::typeAt(int index) const {
    return index >= 0 && index < count() ? layers_[size_t(index)].type : -1;
}

void LayerPanelModel::notify(Change change) const {
    if (changed_) changed_(change);
}

// MARK: catalogue and sync

void LayerPanelModel::updateLayers() {
    const bool climate = map_ && map_->isClimateViewEnabled();
    layers_ = layerCatalogue(climate, map_ && map_->isWebCamLayerAvailable());
    lightingHidden_ = climate;
    // Both flag lists keep the length of layers_; the other methods check an index against count()
    // alone before they use it on any of the three.
    selected_.assign(layers_.size(), 0);
    optionsSelected_.assign(layers_.size(), 0);
    badge_ = isStormBadgeEnabled_ && isStormBadgeEnabled_();
    // The new items show the globe's layers at once (an emptied list would show every layer
    // off until the next sync), quietly: nothing changed for the root.
    refreshFromMap();
    notify(Change::Catalogue);
}

void LayerPanelModel::refreshFromMap() {
    for (int i = 0; i < count(); ++i)
        selected_[size_t(i)] = map_ && isLayerOn(*map_, layers_[size_t(i)].type);
    refreshButtons();
}

// Clears the options toggle once nothing is selected, so the next layer switched on starts with
// the toggle off. Moving from one layer straight to another keeps it, since this runs only after
// the items have been reread.
void LayerPanelModel::refreshButtons() {
    settingsEnabled_ = std::any_of(selected_.begin(), selected_.end(), [](char s) { return s; });
    if (!settingsEnabled_) settingsSelected_ = false;
    button3DSelected_ = map_ && map_->is3DEnabled();
    lightingSelected_ = map_ && map_->isLightingEnabled();
}

void LayerPanelModel::selectedDataChanged() { syncFromMap(false); }

void LayerPanelModel::syncFromMap(bool optionsToggled) {
    deselectAll();
    // Everything is closed before the loop asks for options again; a hide request sent afterwards
    // would close what the loop had just asked for. settingsSelected_ still holds its value from
    // before the sync, as refreshButtons runs after the loop.
    if (delegate_) delegate_->layerViewControllerShouldHideSettingsForLayer(panel_, kAnyLayer);
    for (int i = 0; i < count(); ++i) {
        const int type = layers_[size_t(i)].type;
        const bool on = map_ && isLayerOn(*map_, type);
        selected_[size_t(i)] = on;
        // The storms' options are their list: it opens for the storm item's own requests and
        // the options toggle, not at every sync that another layer's switch brings.
        const bool asks =
            on && settingsSelected_ && (type != kLayerTropicalCyclones || optionsToggled);
        if (asks) {
            optionsSelected_[size_t(i)] = layers_[size_t(i)].hasOptions();
            if (delegate_) delegate_->layerViewControllerShouldShowSettingsForLayer(panel_, type);
        }
    }
    refreshButtons();
    notify(Change::Items);
    notify(Change::Buttons);
    if (delegate_) delegate_->layerViewControllerDidChangeSelection(panel_);
}

void LayerPanelModel::deselectAll() {
    std::fill(selected_.begin(), selected_.end(), 0);
    std::fill(optionsSelected_.begin(), optionsSelected_.end(), 0);
}

void LayerPanelModel::clearMultiSelectionIfNecessary() {
    const std::vector<int> selected = selectedIndices();
    // The indices run in catalogue order, so with items 1 and 3 selected item 1 is switched on
    // again; the sync inside handleSelection then shows whether item 3 went off.
    if (selected.size() > 1) handleSelection(selected.front(), true);
}

// MARK: taps

void LayerPanelModel::tapItem(int index) {
    if (index < 0 || index >= count()) return;
    if (selected_[size_t(index)]) {
        handleSelection(index, false);
        return;
    }
    // Clears only the panel's flags; the sync in handleSelection brings back the items whose
    // layers the globe keeps on, as when layers are combined.
    deselectAll();
    handleSelection(index, true);
    if (delegate_)
        delegate_->layerViewControllerShouldShowTipForLayerDuration(panel_, typeAt(index),
                                                                    kTapTipDuration);
}

// Expects an index in range, which both callers ensure. Touching the storm item, on or off, clears
// the app's badge flag.
void LayerPanelModel::handleSelection(int index, bool selected) {
    const int type = typeAt(index);
    if (type == kLayerTropicalCyclones && setStormBadgeEnabled_) setStormBadgeEnabled_(false);
    if (map_) switchLayer(*map_, defaults_, type, selected);
    // A provisional value for the first Items report; selectedDataChanged overwrites it with what
    // the globe says, so a switch the globe did not follow does not stay shown.
    selected_[size_t(index)] = selected;
    if (!selected) optionsSelected_[size_t(index)] = 0;
    notify(Change::Items);
    selectedDataChanged();
    // The list is asked for after the sync, because the sync begins by asking for all options to
    // be hidden.
    if (type == kLayerTropicalCyclones && selected && delegate_)
        delegate_->layerViewControllerShowStormList(panel_);
}

// MARK: presses, options and buttons

void LayerPanelModel::highlightItem(int index) {
    if (index < 0 || index >= count() || selected_[size_t(index)]) return;
    const int type = typeAt(index);
    std::unique_ptr<WallTimer>& timer = pendingTips_[type];
    // The timer captures the type and not the index, so a catalogue rebuilt during the wait cannot
    // shift the tip to another item. Storing it replaces an earlier wait for the same type.
    timer = wallClock_.makeTimer([this, type] { showTipForLayer(type); });
    timer->startAt(wallClock_.now().addMSecs(kTipDelayMs));
}

void LayerPanelModel::unhighlightItem(int index) {
    if (index < 0 || index >= count() || selected_[size_t(index)]) return;
    const int type = typeAt(index);
    // Dropping the timer ends a wait that has not run out, so a press of 100 ms brings no tip. The
    // hide request goes out either way.
    pendingTips_.erase(type);
    if (delegate_) delegate_->layerViewControllerShouldHideTipForLayer(panel_, type);
}

void LayerPanelModel::showTipForLayer(int type) {
    if (delegate_) delegate_->layerViewControllerShouldShowTipForLayerDuration(panel_, type, 0.0);
}

void LayerPanelModel::settingsButtonPressed(int index) {
    if (!isOptionsButtonShown(index)) return;
    const int type = typeAt(index);
    char& buttonSelected = optionsSelected_[size_t(index)];
    // Flips this item's flag alone; the panel-wide toggle and the other items keep theirs. The
    // reference is read again after the notification, so a change handler must not rebuild the
    // catalogue from here.
    buttonSelected = !buttonSelected;
    notify(Change::Items);
    if (!delegate_) return;
    if (buttonSelected)
        delegate_->layerViewControllerShouldShowSettingsForLayer(panel_, type);
    else
        delegate_->layerViewControllerShouldHideSettingsForLayer(panel_, type);
}

// The options are already closed, so only the flags follow and no hide request goes back to the
// delegate. A second call finds nothing set and stays quiet.
void LayerPanelModel::settingsClosed(int type) {
    bool changed = false;
    for (int i = 0; i < count(); ++i) {
        if (typeAt(i) != type || !optionsSelected_[size_t(i)]) continue;
        optionsSelected_[size_t(i)] = 0;
        changed = true;
    }
    if (changed) notify(Change::Items);
}

void LayerPanelModel::swipeItem(int index) {
    if (isSelected(index) && delegate_)
        delegate_->layerViewControllerShouldShowSettingsForLayer(panel_, typeAt(index));
}

void LayerPanelModel::btnSettingsWasPressed() {
    if (!settingsEnabled_) return;
    settingsSelected_ = !settingsSelected_;
    if (settingsSelected_) {
        syncFromMap(true);  // asks for the options of what is selected
        return;
    }
    std::fill(optionsSelected_.begin(), optionsSelected_.end(), 0);
    notify(Change::Items);
    notify(Change::Buttons);
    if (delegate_) delegate_->layerViewControllerShouldHideSettingsForLayer(panel_, kAnyLayer);
}

void LayerPanelModel::btnToggleLighting() {
    toggle(&LayerPanelMap::isLightingEnabled, &LayerPanelMap::setLightingEnabled,
           lightingSelected_);
}

void LayerPanelModel::btnToggle3D() {
    toggle(&LayerPanelMap::is3DEnabled, &LayerPanelMap::set3DEnabled, button3DSelected_);
}

void LayerPanelModel::toggle(bool (LayerPanelMap::*isOn)() const,
                             void (LayerPanelMap::*setOn)(bool), bool& buttonSelected) {
    if (!map_) return;
    // The globe's own state is inverted, not the button's, so a button that lags behind cannot
    // turn the press into a repeat of the present setting.
    const bool on = !(map_->*isOn)();
    (map_->*setOn)(on);
    buttonSelected = on;
    notify(Change::Buttons);
}

void LayerPanelModel::btnCloseWasPressed() {
    if (delegate_) delegate_->layerViewControllerShouldHide(panel_);
}

void LayerPanelModel::stormBadgeEnabledChanged() {
    // badge_ changes only here and in updateLayers, so after handleSelection clears the app's flag
    // the mark stays until this is called or the catalogue is rebuilt.
    const bool badge = isStormBadgeEnabled_ && isStormBadgeEnabled_();
    if (badge == badge_) return;
    badge_ = badge;
    notify(Change::Badge);
}

void LayerPanelModel::mapViewDidUpdate() {
    // A forecast weather layer shown over a drawn world: its weather for the shown time is
    // missing only when the globe knows it failed or does not exist; while it is on its way
    // the panel says it loads. Without a connection the connection screen speaks instead.
    bool weatherShown = false;
    // The range test relies on the weather layers' constants lying together from kLayerTemperature
    // to kLayerPressure.
    for (int i = 0; i < count(); ++i)
        weatherShown =
            weatherShown || (selected_[size_t(i)] && layers_[size_t(i)].type >= kLayerTemperature &&
                             layers_[size_t(i)].type <= kLayerPressure);
    const bool watched =
        weatherShown && map_ && !map_->isClimateViewEnabled() && map_->isConnected();
    const WeatherDataState state = watched ? map_->weatherDataState() : WeatherDataState::Available;
    bool loading = false;
    if (state != WeatherDataState::Loading) {
        weatherLoadingSince_.reset();
    } else {
        const QDateTime now = wallClock_.now();
        // Only the first loading frame sets the start: with loading begun at 0 ms, a frame at 480
        // shows nothing and one at 500 shows the line. A frame in another state starts the count
        // afresh.
        if (!weatherLoadingSince_) weatherLoadingSince_ = now;
        loading = weatherLoadingSince_->msecsTo(now) >= kLoadingLineDelayMs;
    }
    // Missing weather asked for again keeps its line until the loading one takes over: a retry
    // that fails at once would otherwise blank the line for a frame at every retry.
    const bool missing = state == WeatherDataState::Missing ||
                         (state == WeatherDataState::Loading && !loading && weatherMissing_);
    const bool takenAway = map_ && map_->isWebCamLayerTakenAway();
    // This runs at every frame, so the view is told only when a line changes.
    if (missing == weatherMissing_ && loading == weatherLoading_ && takenAway == webCamsTakenAway_)
        return;
    weatherMissing_ = missing;
    weatherLoading_ = loading;
    webCamsTakenAway_ = takenAway;
    notify(Change::WeatherLine);
}

}  // namespace screens
