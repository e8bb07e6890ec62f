/*
 * Turns the globe's state and the user's taps into the look of the tool items. A tap passes the
 * select or deselect check, flips the item and is reported to the listener, which is left to act
 * on it; a sync reads the globe and brings the selected and dimmed flags in line with it. Later
 * changes of look are announced through cellChanged, and only when a flag differs. The items exist
 * only after updateItems, which announces nothing, so its caller has to draw the cells.
 */
#include "screens/toolbar/SettingsBarModel.h"

#include "screens/toolbar/SettingsBarMap.h"

namespace screens {

const std::array<ToolItemDescription, 8>& toolItemDescriptions() {
    // Static because each Item keeps a pointer into this table, which must outlast rebuilding the
    // items.
    static const std::array<ToolItemDescription, 8> items{{
        {app::kToolItemClimate, "climate", {"ip_climate_inactive", "ip_climate_active"}},
        {app::kToolItem3D, "3d", {"ip_3d_inactive", "ip_3d_active"}},
        {app::kToolItemLighting, "lighting", {"ip_light_inactive", "ip_light_active"}},
        {app::kToolItemPicker, "picker", {"ip_picker_inactive", "ip_picker_active"}},
        {app::kToolItemInfo, "info", {"ip_info_inactive", "ip_info_active"}},
        {app::kToolItemLocate, "locate", {"ip_locator_inactive", "ip_locator_active"}},
        // Shares one image: the item only shows that it was tapped.
        {app::kToolItemShare, "share", {"share", "share"}},
        {app::kToolItemSettings, "settings", {"ip_settings_inactive", "ip_settings_active"}},
    }};
    return items;
}

void SettingsBarModel::updateItems() {
    items_.clear();
    // Read once, so that all items are judged against the same state.
    const GlobeState globe = readGlobe();
    for (const ToolItemDescription& description : toolItemDescriptions())
        items_.push_back({&description, false, isDimmedIn(description.type, globe), false});
}

int SettingsBarModel::indexOfItem(int type) const {
    for (int i = 0; i < count(); ++i)
        if (item(i).type == type) return i;
    return -1;
}

QString SettingsBarModel::iconName(int index) const {
    if (!valid(index)) return {};
    return QString::fromLatin1(item(index).icons[isSelected(index) ? 1 : 0]);
}

SettingsBarModel::GlobeState SettingsBarModel::readGlobe() const {
    // All flags false: without a globe the picker and the legend are dimmed, while lighting is
    // not.
    if (!map_) return {};
    // Filled by position, so the order must match the fields of GlobeState; all are bools, and the
    // compiler would not notice a swap.
    return {map_->isClimateViewEnabled(),    map_->is3DEnabled(),
            map_->isLightingEnabled(),       map_->isPickableLayerSelected(),
            map_->isLayerWithInfoSelected(), map_->isPickerVisible()};
}

bool SettingsBarModel::isDimmedIn(int type, const GlobeState& globe) {
    switch (type) {
        case app::kToolItemLighting:
            return globe.climateView;
        case app::kToolItemPicker:
            return !globe.pickableLayer;
        case app::kToolItemInfo:
            return !globe.layerWithInfo;
        default:
            return false;
    }
}

bool SettingsBarModel::isSelectedIn(int type, const GlobeState& globe) {
    switch (type) {
        case app::kToolItemClimate:
            return globe.climateView;
        case app::kToolItem3D:
            return globe.threeD;
        case app::kToolItemLighting:
            // Mirrors isDimmedIn, so a synced item is not dimmed and selected at once: with
            // lighting and climate view both on, this is false and the item is dimmed.
            return globe.lighting && !globe.climateView;
        case app::kToolItemPicker:
            return globe.pickableLayer && globe.pickerVisible;
        default:
            return false;  // the legend and the actions are never shown selected
    }
}

void SettingsBarModel::tapItem(int index) {
    if (!valid(index)) return;
    // The direction of the tap comes from the item's stored flag, but the checks below ask the
    // globe itself, so a dimmed flag left from an earlier sync does not decide.
    if (isSelected(index)) {
        if (shouldDeselectItem(index)) handleSelection(index, false);
    } else if (shouldSelectItem(index)) {
        handleSelection(index, true);
    }
}

bool SettingsBarModel::shouldSelectItem(int index) const {
    // An item that cannot act now; the same conditions dim it.
    return valid(index) && !isDimmedIn(item(index).type, readGlobe());
}

bool SettingsBarModel::shouldDeselectItem(int index) {
    if (!valid(index)) return false;
    if (item(index).type == app::kToolItemPicker && map_ && map_->isPickerVisible() &&
        !map_->isPickerOnScreen()) {
        // The picker is only out of sight: the tap brings it back instead of switching it off.
        listener_.itemReported(app::kToolItemPicker);
        // Refusing makes tapItem stop here, so the tap gives one report and this path leaves the
        // item selected.
        return false;
    }
    return true;
}

void SettingsBarModel::handleSelection(int index, bool selected) {
    setSelected(index, selected);
    const int type = item(index).type;
    // Reported either way: the root toggles the tool.
    listener_.itemReported(type);
    if (type == app::kToolItemClimate) {
        // Has to come after the report: the globe is read once the listener has had its turn, and
        // its answer replaces the flip made above. Lighting and the picker depend on climate view
        // too, so all items are synced.
        selectedDataChanged();
    } else if (type == app::kToolItemInfo || type == app::kToolItemLocate ||
               type == app::kToolItemSettings) {
        // Cleared so that the next tap takes the selecting path again. A tap on the legend goes
        // unselected, selected, reported, unselected.
        setSelected(index, false);
    }
}

void SettingsBarModel::setSelected(int index, bool selected) {
    Item& entry = items_[size_t(index)];
    if (entry.selected == selected) return;
    entry.selected = selected;
    listener_.cellChanged(index);
}

void SettingsBarModel::setHighlighted(int index, bool highlighted) {
    if (!valid(index) || items_[size_t(index)].highlighted == highlighted) return;
    items_[size_t(index)].highlighted = highlighted;
    listener_.cellChanged(index);
}

void SettingsBarModel::selectedDataChanged() {
    const GlobeState globe = readGlobe();
    for (int i = 0; i < count(); ++i) {
        Item& entry = items_[size_t(i)];
        const bool dimmed = isDimmedIn(entry.description->type, globe);
        const bool selected = isSelectedIn(entry.description->type, globe);
        if (entry.dimmed == dimmed && entry.selected == selected) continue;
        entry.dimmed = dimmed;
        entry.selected = selected;
        listener_.cellChanged(i);
    }
}

void SettingsBarModel::setPickerSelected(bool selected) {
    const int index = indexOfItem(app::kToolItemPicker);
    if (!valid(index)) return;
    // Uses the dimmed flag of the last sync. A dimmed picker ends up unselected even when asked to
    // be selected.
    setSelected(index, selected && !items_[size_t(index)].dimmed);
}

void SettingsBarModel::toggleLighting() {
    // Changes only the globe; the item follows at the next selectedDataChanged.
    if (map_) map_->setLightingEnabled(!map_->isLightingEnabled());
}

void SettingsBarModel::toggle3D() {
    if (map_) map_->set3DEnabled(!map_->is3DEnabled());
}

}  // namespace screens
