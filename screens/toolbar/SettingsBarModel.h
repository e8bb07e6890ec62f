#pragma once
// The tool bar's rules, without widgets: its eight items, which of them are selected, dimmed
// or highlighted, what a tap does and what is reported. The strip shows the model's state and
// forwards its presses; the globe's state comes from a SettingsBarMap, read again at every
// sync (`selectedDataChanged`).
//
// A tap on an item selects it, or deselects it when it is selected, unless the item refuses:
// an item that cannot act now (dimmed) cannot be selected, and the picker item cannot be
// deselected while the picker sits off screen (the tap brings the picker back). Every
// selection and deselection is reported by the item's number. Items that start an action
// rather than switch a state (legend, locate, settings) fall back to unselected at once; share
// stays selected until the next sync.
#include <QString>
#include <array>
#include <vector>

#include "app/root/SettingsBar.h"

namespace screens {

class SettingsBarMap;

struct ToolItemDescription {
    int type;                          // the tool item number
    const char* id;                    // a fixed name of the item
    std::array<const char*, 2> icons;  // inactive, active
};

// The eight items in display order (the order of their numbers).
const std::array<ToolItemDescription, 8>& toolItemDescriptions();

class SettingsBarModel {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // The cell at `index` changed its look (icon, dimming, highlight).
        virtual void cellChanged(int index) = 0;
        // The user selected or deselected the item `number`, or tapped the picker item while
        // the picker is off screen.
        virtual void itemReported(int number) = 0;
    };

    // Shares of full opacity: a dimmed cell's content, a highlighted cell.
    static constexpr double kDimmedAlpha = 0.5;
    static constexpr double kHighlightedAlpha = 0.5;

    explicit SettingsBarModel(Listener& listener) : listener_(listener) {}

    // The globe read (null: none, every state off); it outlives the model.
    void setMap(SettingsBarMap* map) { map_ = map; }

    // The eight items, none selected or highlighted, dimmed as the globe stands now.
    void updateItems();
    int count() const { return int(items_.size()); }
    // The item at `index` (below count()).
    const ToolItemDescription& item(int index) const { return *items_[size_t(index)].description; }
    // The index of the first item with the number `type`; -1 when none has it.
    int indexOfItem(int type) const;

    bool isSelected(int index) const { return valid(index) && items_[size_t(index)].selected; }
    bool isDimmed(int index) const { return valid(index) && items_[size_t(index)].dimmed; }
    bool isHighlighted(int index) const {
        return valid(index) && items_[size_t(index)].highlighted;
    }
    // The image the cell shows: the active icon while selected.
    QString iconName(int index) const;
    // The content's opacity (dimming) and the cell's (highlight); they multiply.
    double contentAlpha(int index) const { return isDimmed(index) ? kDimmedAlpha : 1.0; }
    double cellAlpha(int index) const { return isHighlighted(index) ? kHighlightedAlpha : 1.0; }

    // A tap: selects the item or deselects it, when the item lets it.
    void tapItem(int index);
    bool shouldSelectItem(int index) const;
    // May report the picker item (see above).
    bool shouldDeselectItem(int index);
    // A press on the item and its end.
    void didHighlightItem(int index) { setHighlighted(index, true); }
    void didUnhighlightItem(int index) { setHighlighted(index, false); }

    // Reads the globe's state into the items.
    void selectedDataChanged();
    // Shows the picker item selected or not, unless it is dimmed; nothing is reported.
    void setPickerSelected(bool selected);

    // Flip the globe's lighting and 3-D.
    void toggleLighting();
    void toggle3D();

private:
    struct Item {
        const ToolItemDescription* description;
        bool selected = false;
        bool dimmed = false;
        bool highlighted = false;
    };

    // The globe as it stands (all off without one).
    struct GlobeState {
        bool climateView = false, threeD = false, lighting = false;
        bool pickableLayer = false, layerWithInfo = false, pickerVisible = false;
    };

    bool valid(int index) const { return index >= 0 && index < count(); }
    GlobeState readGlobe() const;
    static bool isDimmedIn(int type, const GlobeState& globe);
    static bool isSelectedIn(int type, const GlobeState& globe);
    void handleSelection(int index, bool selected);
    void setSelected(int index, bool selected);
    void setHighlighted(int index, bool highlighted);

    Listener& listener_;
    SettingsBarMap* map_ = nullptr;
    std::vector<Item> items_;
};

}  // namespace screens
