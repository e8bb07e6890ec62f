/*
 * Tests the settings bar from its item logic up to the drawn widget. The model tests drive
 * SettingsBarModel with a hand-set globe and a recording listener: a tap changes the selection and
 * is reported, the listener may then change the globe, and selectedDataChanged brings the items
 * back in line with it. The layout tests check the pure geometry functions with plain numbers. The
 * widget tests click real cells on a phone and a tablet, and the last test puts the bar on a real
 * MapViewController with a fake engine. Item numbers serve as cell indices throughout, which the
 * first model test establishes.
 */
#include <gtest/gtest.h>

#include <QToolButton>
#include <set>
#include <vector>

#include "app/globe/MapViewController.h"
#include "app/root/RootLayout.h"
#include "app/root/SettingsBar.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "screens/BundleImages.h"
#include "screens/ScreenRegistration.h"
#include "screens/ScrollIndicator.h"
#include "screens/StripView.h"
#include "screens/toolbar/SettingsBarLayout.h"
#include "screens/toolbar/SettingsBarMap.h"
#include "screens/toolbar/SettingsBarModel.h"
#include "screens/toolbar/SettingsBarViewController.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/screens/StripPanelLayoutCheck.h"
#include "tests/support/FakeGlobeEngine.h"
#include "tests/support/GoldenImage.h"

namespace {

using screens::SettingsBarModel;
using screens::SettingsBarViewController;

// The globe's state as the bar reads it, set by hand.
struct FakeBarMap : screens::SettingsBarMap {
    // All off stands for the forecast with no layer, where the picker and info items are dimmed.
    bool climate = false, threeD = false, lighting = false, pickable = false, info = false;
    // Two separate facts: a picker can be visible as a setting and yet lie off the screen, and a
    // tap on its item then acts differently.
    bool pickerVisible = false, pickerOnScreen = false;

    bool isClimateViewEnabled() const override { return climate; }
    bool is3DEnabled() const override { return threeD; }
    bool isLightingEnabled() const override { return lighting; }
    bool isPickableLayerSelected() const override { return pickable; }
    bool isLayerWithInfoSelected() const override { return info; }
    bool isPickerVisible() const override { return pickerVisible; }
    bool isPickerOnScreen() const override { return pickerOnScreen; }
    // The model's toggles write through these two setters. A tap leaves the change of the globe to
    // whoever receives the report.
    void set3DEnabled(bool on) override { threeD = on; }
    void setLightingEnabled(bool on) override { lighting = on; }
};

// What the bar reported, and whether the item stood selected at that moment.
struct Recorder : SettingsBarModel::Listener {
    // Has to be set before the first tap, because itemReported reads the selection through it. It
    // cannot come with the constructor, since the model itself is built with the recorder.
    SettingsBarModel* model = nullptr;
    std::vector<int> reported;
    std::vector<bool> selectedWhenReported;
    std::vector<int> changed;
    std::function<void(int)> onReport;  // the root's side, when a test needs it

    void cellChanged(int index) override { changed.push_back(index); }
    void itemReported(int number) override {
        reported.push_back(number);
        // Noted before onReport runs, so that it shows the model's state at the report and not
        // what the root's answer makes of it.
        selectedWhenReported.push_back(model->isSelected(model->indexOfItem(number)));
        if (onReport) onReport(number);
    }
};

class SettingsBarModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder.model = &model;
        // The model keeps reading this one object, so a test changes the globe by writing to the
        // fields of map and, where needed, syncing again.
        model.setMap(&map);
        model.updateItems();
    }

    // Gives item numbers instead of indices, in a set, so that a test can name the expected items
    // in any order.
    std::set<int> selectedItems() const {
        std::set<int> out;
        for (int i = 0; i < model.count(); ++i)
            if (model.isSelected(i)) out.insert(model.item(i).type);
        return out;
    }
    std::set<int> dimmedItems() const {
        std::set<int> out;
        for (int i = 0; i < model.count(); ++i)
            if (model.isDimmed(i)) out.insert(model.item(i).type);
        return out;
    }

    // The recorder stands before the model because the model is constructed with it: members are
    // built in this order and destroyed in reverse, so the model goes first.
    FakeBarMap map;
    Recorder recorder;
    SettingsBarModel model{recorder};
};

TEST_F(SettingsBarModelTest, TheEightItemsStandInTheOrderOfTheirNumbers) {
    ASSERT_EQ(model.count(), 8);
    const char* ids[] = {"climate", "3d",     "lighting", "picker",
                         "info",    "locate", "share",    "settings"};
    for (int i = 0; i < 8; ++i) {
        // Number and index are the same here. The other tests rely on it when they pass a
        // kToolItem constant to calls that take an index.
        EXPECT_EQ(model.item(i).type, i);
        EXPECT_STREQ(model.item(i).id, ids[i]);
    }
    // Share has one icon for both states, so its selection does not show in the picture.
    EXPECT_EQ(model.item(app::kToolItemShare).icons[0], std::string("share"));
    EXPECT_EQ(model.item(app::kToolItemShare).icons[1], std::string("share"));
    EXPECT_EQ(model.indexOfItem(app::kToolItemSettings), 7);
    // One past the last number: an unknown item gives -1, not a clamped index.
    EXPECT_EQ(model.indexOfItem(8), -1);
}

// The sync reads selection and dimming from the globe, whatever the items showed before.
TEST_F(SettingsBarModelTest, TheSyncShowsTheGlobesState) {
    struct Case {
        const char* name;
        FakeBarMap globe;
        std::set<int> selected, dimmed;
    };
    // Builds a globe from a function that sets a few fields. FakeBarMap has virtual functions and
    // so is no aggregate, which rules out listing its fields in braces.
    auto globe = [](auto set) {
        FakeBarMap m;
        set(m);
        return m;
    };
    const Case cases[] = {
        {"climate view: lighting dimmed and shown off while on",
         globe([](FakeBarMap& m) { m.climate = m.lighting = m.info = m.pickable = true; }),
         {app::kToolItemClimate},
         {app::kToolItemLighting}},
        {"forecast: 3-D, lighting and a visible picker over a pickable layer",
         globe([](FakeBarMap& m) {
             m.threeD = m.lighting = m.pickable = m.info = m.pickerVisible = true;
         }),
         {app::kToolItem3D, app::kToolItemLighting, app::kToolItemPicker},
         {}},
        {"a pickable layer with the picker gone",
         globe([](FakeBarMap& m) { m.pickable = m.info = true; }),
         {},
         {}},
        {"storms only: a legend but nothing to pick",
         globe([](FakeBarMap& m) { m.info = m.pickerVisible = true; }),
         {},
         {app::kToolItemPicker}},
        {"no layer: neither picker nor legend",
         globe([](FakeBarMap&) {}),
         {},
         {app::kToolItemPicker, app::kToolItemInfo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every item selected beforehand, so the sync has to clear what the globe lacks.
        map = globe([](FakeBarMap& m) {
            m.threeD = m.lighting = m.pickable = m.info = m.pickerVisible = true;
        });
        model.selectedDataChanged();
        for (int i = 0; i < model.count(); ++i) model.tapItem(i);
        // Copied into the object the model already points to, so no new setMap is needed; the sync
        // on the next line makes the model read it.
        map = c.globe;
        model.selectedDataChanged();
        // The picker counts as selected only if it is visible and a pickable layer is on; the
        // storms case has the first without the second. Lighting likewise shows unselected in the
        // climate view although the globe still has it on.
        EXPECT_EQ(selectedItems(), c.selected);
        EXPECT_EQ(dimmedItems(), c.dimmed);
        for (int i = 0; i < model.count(); ++i) {
            // The bool serves as the index: icons[0] is the unselected picture, icons[1] the
            // selected one.
            EXPECT_EQ(model.iconName(i).toStdString(), model.item(i).icons[model.isSelected(i)]);
            EXPECT_EQ(model.contentAlpha(i), model.isDimmed(i) ? 0.5 : 1.0);
        }
    }
}

TEST_F(SettingsBarModelTest, DimmedItemsCannotBeSelected) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*set)(FakeBarMap&);
        int item;
        bool selectable;
    };
    const Case cases[] = {
        {"lighting in the climate view", [](FakeBarMap& m) { m.climate = true; },
         app::kToolItemLighting, false},
        {"lighting in the forecast", [](FakeBarMap&) {}, app::kToolItemLighting, true},
        {"picker without a pickable layer", [](FakeBarMap& m) { m.info = true; },
         app::kToolItemPicker, false},
        {"picker over a pickable layer", [](FakeBarMap& m) { m.pickable = true; },
         app::kToolItemPicker, true},
        {"info without a legend", [](FakeBarMap& m) { m.pickable = false; }, app::kToolItemInfo,
         false},
        {"info with a legend", [](FakeBarMap& m) { m.info = true; }, app::kToolItemInfo, true},
        {"climate always", [](FakeBarMap& m) { m.climate = true; }, app::kToolItemClimate, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to everything off, so that a flag from the case before cannot make an item
        // selectable.
        map = {};
        c.set(map);
        model.updateItems();
        recorder.reported.clear();
        // The question and the tap are checked apart: the tap has to obey the same answer and
        // report nothing for a dimmed item.
        EXPECT_EQ(model.shouldSelectItem(c.item), c.selectable);
        model.tapItem(c.item);
        EXPECT_EQ(recorder.reported, c.selectable ? std::vector<int>{c.item} : std::vector<int>{});
    }
}

// Legend, locate and settings start an action: reported while selected, then unselected.
TEST_F(SettingsBarModelTest, ActionItemsReportAndFallBackToUnselected) {
    // No sync follows, so the info tap below has to find the legend in the globe's present state,
    // not in what the items showed after SetUp.
    map.info = true;
    for (int item : {app::kToolItemInfo, app::kToolItemLocate, app::kToolItemSettings}) {
        SCOPED_TRACE(item);
        recorder.reported.clear();
        recorder.selectedWhenReported.clear();
        model.tapItem(item);
        EXPECT_EQ(recorder.reported, std::vector<int>{item});
        // Together with the check after it this fixes the order inside the tap: select, report,
        // unselect. A listener that reads the selection during the report still sees the item as
        // selected.
        EXPECT_EQ(recorder.selectedWhenReported, std::vector<bool>{true});
        EXPECT_FALSE(model.isSelected(item));
        EXPECT_EQ(model.iconName(item), QString::fromLatin1(model.item(item).icons[0]));
    }
}

TEST_F(SettingsBarModelTest, ShareStaysSelectedUntilTheNextSync) {
    model.tapItem(app::kToolItemShare);
    EXPECT_EQ(recorder.reported, std::vector<int>{app::kToolItemShare});
    EXPECT_TRUE(model.isSelected(app::kToolItemShare));
    // The globe has no state for share, so a sync always finds it unselected. This is how the item
    // is released once sharing is over.
    model.selectedDataChanged();
    EXPECT_FALSE(model.isSelected(app::kToolItemShare));
}

// The root flips 3-D on every report; a second tap deselects the item and reports it again.
TEST_F(SettingsBarModelTest, ASecond3DTapReportsTheItemAgain) {
    // Plays the root. If the model changed the globe on a tap as well, the two flips would cancel
    // out and threeD would still be false after the first tap.
    recorder.onReport = [this](int number) {
        if (number == app::kToolItem3D) map.threeD = !map.threeD;
    };
    model.tapItem(app::kToolItem3D);
    EXPECT_TRUE(model.isSelected(app::kToolItem3D));
    EXPECT_TRUE(map.threeD);
    model.tapItem(app::kToolItem3D);
    // The deselecting tap reports the same number again with no word of on or off; the listener
    // has to flip its own state.
    EXPECT_EQ(recorder.reported, (std::vector<int>{app::kToolItem3D, app::kToolItem3D}));
    EXPECT_FALSE(model.isSelected(app::kToolItem3D));
    EXPECT_FALSE(map.threeD);
}

// The root switches the climate view on the report; the bar reads the globe again at once,
// so the lighting item dims and shows unselected.
TEST_F(SettingsBarModelTest, TheClimateTapReadsTheGlobeAgain) {
    map.lighting = true;
    model.selectedDataChanged();
    ASSERT_TRUE(model.isSelected(app::kToolItemLighting));
    // The globe changes only during the report, so the model has to read it after the report
    // returns. Reading it earlier would leave lighting undimmed.
    recorder.onReport = [this](int number) {
        if (number == app::kToolItemClimate) map.climate = !map.climate;
    };
    model.tapItem(app::kToolItemClimate);
    EXPECT_TRUE(model.isSelected(app::kToolItemClimate));
    // map.lighting is still true here. The climate view only hides the selection, and the globe's
    // setting is left as it was.
    EXPECT_FALSE(model.isSelected(app::kToolItemLighting));
    EXPECT_TRUE(model.isDimmed(app::kToolItemLighting));
}

TEST_F(SettingsBarModelTest, ThePickerOffScreenKeepsItsItemAndReportsIt) {
    map.pickable = map.pickerVisible = true;
    model.selectedDataChanged();
    ASSERT_TRUE(model.isSelected(app::kToolItemPicker));
    // pickerOnScreen is false, so the tap reports the item but leaves it selected. The second tap,
    // with the picker on screen, reports it too and deselects it, so the report alone does not
    // tell the listener which of the two happened.
    model.tapItem(app::kToolItemPicker);
    EXPECT_EQ(recorder.reported, std::vector<int>{app::kToolItemPicker});
    EXPECT_TRUE(model.isSelected(app::kToolItemPicker));
    // Back over the globe, a tap switches it off.
    map.pickerOnScreen = true;
    model.tapItem(app::kToolItemPicker);
    EXPECT_EQ(recorder.reported, (std::vector<int>{app::kToolItemPicker, app::kToolItemPicker}));
    EXPECT_FALSE(model.isSelected(app::kToolItemPicker));
}

TEST_F(SettingsBarModelTest, ThePickerGoesUnselectedWhenItsLayerGoes) {
    map.pickable = map.pickerVisible = true;
    model.selectedDataChanged();
    ASSERT_TRUE(model.isSelected(app::kToolItemPicker));
    // pickerVisible stays true, so it is the missing layer alone that clears the selection.
    map.pickable = false;  // switched off in the layer panel
    model.selectedDataChanged();
    EXPECT_FALSE(model.isSelected(app::kToolItemPicker));
    EXPECT_TRUE(model.isDimmed(app::kToolItemPicker));
}

TEST_F(SettingsBarModelTest, HighlightHalvesTheCellsOpacityForRealItemsOnly) {
    model.didHighlightItem(app::kToolItemLocate);
    // cellAlpha is the opacity for a highlight and is separate from contentAlpha, which carries
    // the dimming.
    EXPECT_EQ(model.cellAlpha(app::kToolItemLocate), 0.5);
    model.didUnhighlightItem(app::kToolItemLocate);
    EXPECT_EQ(model.cellAlpha(app::kToolItemLocate), 1.0);
    // Drops the changes from highlighting a real item, so that whatever is recorded next comes
    // from the two bad indices, one past each end.
    recorder.changed.clear();
    model.didHighlightItem(8);
    model.didHighlightItem(-1);
    EXPECT_TRUE(recorder.changed.empty());
    // A tap outside the items is ignored as well and must not reach the listener.
    model.tapItem(8);
    EXPECT_TRUE(recorder.reported.empty());
}

TEST_F(SettingsBarModelTest, TogglesFlipTheGlobesLightingAnd3D) {
    // The toggles go straight to the globe's setters, past the selection and the listener, unlike
    // a tap.
    model.toggleLighting();
    model.toggle3D();
    EXPECT_TRUE(map.lighting);
    EXPECT_TRUE(map.threeD);
    model.toggle3D();
    EXPECT_FALSE(map.threeD);
    EXPECT_TRUE(recorder.reported.empty());  // no tap: nothing reported
}

// MARK: layout

TEST(SettingsBarLayout, AColumnInLandscapeAndARowInPortrait) {
    // clang-format off
    const screenstest::StripPanelCase cases[] = {
        {"tablet portrait", true, false, {400, 120}, {20, 45, 30, 30}, {60, 0, 320, 120},
         "arrow_up"},
        {"tablet landscape", true, true, {140, 300}, {55, 20, 30, 30}, {0, 60, 140, 220},
         "arrow_left"},
        {"phone portrait", false, false, {200, 60}, {0, 15, 30, 30}, {36, 0, 164, 60}, "arrow_up"},
        {"phone landscape", false, true, {60, 160}, {15, 0, 30, 30}, {0, 36, 60, 124},
         "arrow_left"},
        // Centres on a half point go away from zero, up and down alike.
        {"odd strip", false, false, {200, 61}, {0, 16, 30, 30}, {36, 0, 164, 61}, "arrow_up"},
        {"too thin a strip", false, false, {200, 29}, {0, -1, 30, 30}, {36, 0, 164, 29},
         "arrow_up"},
    };
    // clang-format on
    for (const screenstest::StripPanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // On a phone the close button is 30 long with a gap of 6, so a 200 wide strip leaves 164
        // from x = 36. On a tablet a margin of 20 at each end and a gap of 10 leave 400 - 60 - 20
        // = 320. Across, the button is centred: (61 - 30) / 2 = 15.5 becomes 16, and (29 - 30) / 2
        // = -0.5 becomes -1.
        const screens::SettingsBarFrames f =
            screens::settingsBarLayout(c.view, {30, 30}, c.landscape, c.tablet);
        screenstest::expectStripPanelFrames(
            c, {f.close, f.container, f.vertical, f.closeImage, f.contentInsets, f.fadeStops});
    }
}

// A tablet's bar asks for the length at which its eight items are all in sight: in the
// landscape column of the scene container (140 wide) two to a line, so that beside the scene
// panel of a window 800 points high (704 between the bars) every item shows; across the top
// of a portrait screen one line. What it asks for holds them, and a point less does not.
TEST(SettingsBarLayout, ATabletBarAsksForTheLengthOfAllItsItems) {
    const QSize item = SettingsBarViewController::kItemSizeTablet;
    const int spacing = SettingsBarViewController::kSpacingTablet;
    const QSize close = SettingsBarViewController::kCloseSize;
    // Two 64 point items and a gap of 8 take 136 of the 140 points across; a third would need 208.
    // Eight items therefore make four rows.
    const int column = screens::settingsBarLength(8, item, spacing, close, 140, true, true);
    // In order along the bar: margin, close button, gap, the strip with an inset of 10 at each
    // end, margin. That is 20 + 30 + 10 + 300 + 20 = 380.
    EXPECT_EQ(column, 20 + 30 + 10 + (10 + 4 * 64 + 3 * 8 + 10) + 20);
    // Leaves at most 324 points for the scene panel's minimum; a larger minimum, item or gap
    // breaks the fit in an 800 point window.
    EXPECT_LE(column + app::kScenePanelMinimumLengthTablet, 800 - 2 * 48);
    // At 120 across, two items (136) no longer fit, so all eight stand in one line and the length
    // is 668.
    const int row = screens::settingsBarLength(8, item, spacing, close, 120, false, true);
    EXPECT_EQ(row, 20 + 30 + 10 + (10 + 8 * 64 + 7 * 8 + 10) + 20);
    for (const bool landscape : {true, false}) {
        SCOPED_TRACE(landscape);
        const int across = landscape ? 140 : 120;
        const int length = landscape ? column : row;
        // Trying one point less shows that the length is the smallest that works, not just one
        // that is large enough.
        for (const int shorter : {0, 1}) {
            const QSize view =
                landscape ? QSize(across, length - shorter) : QSize(length - shorter, across);
            const screens::SettingsBarFrames f =
                screens::settingsBarLayout(view, close, landscape, true);
            // The insets come from the layout just computed, so the grid is measured under the
            // same conditions as the container it has to fit in.
            const screens::StripGrid grid =
                screens::stripGrid(8, item, spacing, f.contentInsets, landscape, across);
            const int room = landscape ? f.container.height() : f.container.width();
            const int needed = landscape ? grid.content.height() : grid.content.width();
            // Holds in both directions: at the full length the column needs 300 and has 300, at
            // one point less it has 299.
            EXPECT_EQ(needed <= room, shorter == 0);
        }
    }
}

// A strip lays its cells out as a flow layout does: as many lines across as fit, in order
// along each line first, with the insets around them and no two cells overlapping.
TEST(StripGrid, CellsFillTheLinesAcrossThenRunAlong) {
    // Cells 0 and 1 fill the first row, 72 apart (64 + 8). The next rows begin at 10 + 72 = 82 and
    // 10 + 144 = 154, and the fifth cell stands alone in the last one.
    const screens::StripGrid column =
        screens::stripGrid(5, {64, 64}, 8, QMargins(0, 10, 0, 10), true, 140);
    EXPECT_EQ(column.lines, 2);
    EXPECT_EQ(column.cells[0], QRect(0, 10, 64, 64));
    EXPECT_EQ(column.cells[1], QRect(72, 10, 64, 64));
    EXPECT_EQ(column.cells[2], QRect(0, 82, 64, 64));
    EXPECT_EQ(column.cells[4], QRect(0, 154, 64, 64));
    EXPECT_EQ(column.content, QSize(136, 10 + 3 * 64 + 2 * 8 + 10));
    // One line where a second does not fit; never more lines than cells.
    EXPECT_EQ(screens::stripGrid(5, {64, 64}, 8, QMargins(0, 10, 0, 10), true, 135).lines, 1);
    // 300 points would hold four cells across, but there is only one cell to place.
    EXPECT_EQ(screens::stripGrid(1, {64, 64}, 8, QMargins(0, 10, 0, 10), true, 300).lines, 1);
    // A horizontal strip: the lines are now rows, and 60 points cannot hold two cells of 48 with a
    // gap of 2. The insets apply along the strip, so the first cell starts at x = 10.
    const screens::StripGrid row =
        screens::stripGrid(3, {48, 48}, 2, QMargins(10, 0, 10, 0), false, 60);
    EXPECT_EQ(row.lines, 1);
    EXPECT_EQ(row.cells[2], QRect(10 + 2 * 50, 0, 48, 48));
    EXPECT_EQ(row.content, QSize(10 + 3 * 48 + 2 * 2 + 10, 48));
    // Each pair is compared once, with j starting past i because a cell would intersect itself.
    for (size_t i = 0; i < column.cells.size(); ++i)
        for (size_t j = i + 1; j < column.cells.size(); ++j)
            EXPECT_FALSE(column.cells[i].intersects(column.cells[j])) << i << " " << j;
}

// MARK: widget

struct BarDelegate : app::SettingsBarViewControllerDelegate {
    // A count, so that a second request for the same click would show.
    int hides = 0;
    std::vector<int> items;
    void settingsBarViewControllerShouldHide(app::SettingsBarPanel&) override { ++hides; }
    void settingsBarViewControllerDidSelectItem(app::SettingsBarPanel&, int number) override {
        items.push_back(number);
    }
};

// Takes the pictures from the resources folder of the source tree, so the widget tests and the
// golden image draw the app's own icons.
screens::ImageLookup resourceImages() {
    return [](const QString& name) {
        return screens::bundleImageNamed(QStringLiteral(NUBI_SOURCE_DIR "/resources"), name, 2.0);
    };
}

class SettingsBarViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs the application object before the first widget is made.
        screenstest::widgetsApp();
        // Set before the bar is built, so that the bar starts out with the portrait layout.
        traits.windowDidResize({320, 568});  // a phone in portrait
        bar = std::make_unique<SettingsBarViewController>(
            SettingsBarViewController::Environment{resourceImages(), &traits, &map});
        bar->setDelegate(&delegate);
        // Wide enough for the cells that the tests click: locate, the furthest, ends at 10 + 5 *
        // 50 + 48 = 308 along the strip.
        bar->resize(400, 60);
        bar->show();
        // Lets the pending show and layout events run, so that the cells have their places before
        // a test clicks or measures them.
        QApplication::processEvents();
    }

    QWidget* cell(int number) const { return bar->collectionView()->cell(number); }

    // The bar is given the addresses of these three, so it is declared last and destroyed first.
    app::DeviceTraits traits{app::DeviceIdiom::Phone};
    FakeBarMap map;
    BarDelegate delegate;
    std::unique_ptr<SettingsBarViewController> bar;
};

TEST_F(SettingsBarViewControllerTest, AClickOnACellReportsThroughTheDelegate) {
    apptest::click(cell(app::kToolItem3D));
    EXPECT_EQ(delegate.items, std::vector<int>{app::kToolItem3D});
    EXPECT_TRUE(bar->collectionView()->cellState(app::kToolItem3D).selected);
    apptest::click(cell(app::kToolItemLocate));
    EXPECT_EQ(delegate.items, (std::vector<int>{app::kToolItem3D, app::kToolItemLocate}));
    EXPECT_FALSE(bar->collectionView()->cellState(app::kToolItemLocate).selected);
    // The picker item without a pickable layer: dimmed, and a click does nothing.
    EXPECT_EQ(bar->collectionView()->cellState(app::kToolItemPicker).contentAlpha, 0.5);
    // The count stays at two: the dimmed item refuses the click in the widget just as it refuses
    // the tap in the model.
    apptest::click(cell(app::kToolItemPicker));
    EXPECT_EQ(delegate.items.size(), 2u);
}

TEST_F(SettingsBarViewControllerTest, TheCloseButtonAsksToHide) {
    // Wrapped in std::string to compare the text; two char pointers would be compared by address.
    EXPECT_EQ(bar->framesShown().closeImage, std::string("arrow_up"));
    EXPECT_FALSE(bar->collectionView()->isVertical());
    bar->btnClose()->click();
    EXPECT_EQ(delegate.hides, 1);
    EXPECT_TRUE(delegate.items.empty());
}

TEST_F(SettingsBarViewControllerTest, RectForItemAnswersTheCellsFrameInTheBar) {
    EXPECT_EQ(bar->rectForItem(8), QRect());
    EXPECT_EQ(bar->rectForItem(-1), QRect());
    const QRect first = bar->rectForItem(app::kToolItemClimate);
    // Expected in the bar's own coordinates, hence mapTo: the cell sits deeper in the widget tree
    // and its own position is relative to its parent.
    EXPECT_EQ(first, QRect(cell(0)->mapTo(bar.get(), QPoint(0, 0)), cell(0)->size()));
    // After the close button, the phone's gap and the inset.
    EXPECT_EQ(first.topLeft(), QPoint(30 + 6 + 10, 6));
    // The strip holds 270 points: the last items lie beyond it.
    bar->resize(300, 60);
    // Item 7 begins at 10 + 7 * 50 = 360 along the strip, past its end. An item out of sight
    // answers an empty rectangle at the strip's corner, so a caller can tell it from an unknown
    // number, whose rectangle lies at the origin.
    const QRect hidden = bar->rectForItem(app::kToolItemSettings);
    EXPECT_EQ(hidden, QRect(bar->collectionView()->pos(), QSize(0, 0)));
}

TEST_F(SettingsBarViewControllerTest, InLandscapeTheStripRunsDown) {
    // The direction follows the window's shape in the traits, not the bar's own size, so both have
    // to be changed.
    traits.windowDidResize({568, 320});
    bar->resize(60, 400);
    QApplication::processEvents();
    EXPECT_EQ(bar->framesShown().closeImage, std::string("arrow_left"));
    EXPECT_TRUE(bar->collectionView()->isVertical());
    // The second cell lies below the first: close button 30, gap 6, inset 10, one cell of 48 and
    // its spacing of 2 make y = 96.
    EXPECT_EQ(bar->rectForItem(app::kToolItem3D).topLeft(), QPoint(6, 30 + 6 + 10 + 48 + 2));
}

// Where the strip is too short for its items, its indicator shows that more lie beyond and
// where the view is; where they all fit, there is none.
TEST_F(SettingsBarViewControllerTest, AnOverflowingStripShowsItsIndicator) {
    bar->resize(300, 60);
    QApplication::processEvents();
    screens::ToolStripView* strip = bar->collectionView();
    EXPECT_TRUE(strip->overflows());
    ASSERT_NE(strip->scrollIndicator(), nullptr);
    EXPECT_TRUE(strip->scrollIndicator()->isVisible());
    const screens::ScrollThumb before = strip->scrollIndicator()->thumb();
    EXPECT_GT(before.length, 0);
    EXPECT_EQ(before.start, 0);
    // A press at the indicator's end scrolls to the last items.
    QWidget* indicator = strip->scrollIndicator();
    // The last pixel of the indicator, halfway up; x = width would already lie outside it.
    apptest::click(indicator, QPointF(indicator->width() - 1, indicator->height() / 2.0));
    EXPECT_GT(strip->scrollIndicator()->thumb().start, 0);
    // The last item answered an empty rectangle at this width while unscrolled, so a filled one
    // shows that the cells moved along with the thumb.
    EXPECT_FALSE(bar->rectForItem(app::kToolItemSettings).isEmpty());

    // Eight phone items need 10 + 8 * 48 + 7 * 2 + 10 = 418 points, and the strip of a 600 point
    // bar has 564.
    bar->resize(600, 60);
    QApplication::processEvents();
    EXPECT_FALSE(strip->overflows());
    EXPECT_FALSE(strip->scrollIndicator()->isVisible());
}

// A tablet's bar in the landscape column: at the length it asks for, all eight items are in
// sight, two to a line.
TEST(SettingsBarTablet, AtItsLengthEveryItemIsInSight) {
    screenstest::widgetsApp();
    app::DeviceTraits traits{app::DeviceIdiom::Tablet};
    traits.windowDidResize({1280, 800});
    FakeBarMap map;
    SettingsBarViewController bar(
        SettingsBarViewController::Environment{resourceImages(), &traits, &map});
    bar.resize(140, 400);
    // Asked only once the bar has its width: the hint has to keep those 140 points across, and its
    // height is then taken over as it stands.
    const QSize wanted = bar.sizeHint();
    ASSERT_TRUE(wanted.isValid());
    EXPECT_EQ(wanted.width(), 140);
    bar.resize(wanted);
    bar.show();
    QApplication::processEvents();
    EXPECT_FALSE(bar.collectionView()->overflows());
    const QRect strip = bar.collectionView()->geometry();
    for (int number = 0; number < 8; ++number) {
        const QRect item = bar.rectForItem(number);
        // An item out of sight answers a rectangle of zero size, which QRect::contains turns down,
        // so hidden items fail here as well.
        EXPECT_TRUE(strip.contains(item)) << number;
    }
    // The same y for the first two items shows that they share a line.
    EXPECT_EQ(bar.rectForItem(app::kToolItem3D).y(), bar.rectForItem(app::kToolItemClimate).y());
}

TEST_F(SettingsBarViewControllerTest, GoldenPhoneStripInPortrait) {
    // Climate and 3-D on, lighting dimmed, the picker shown over a pickable layer.
    map.climate = map.threeD = map.pickable = map.info = map.pickerVisible = true;
    // The fake globe sends no notice when its fields change, so the bar has to be told before it
    // is drawn.
    bar->selectedDataChanged();
    bar->resize(420, 60);
    // Kept in a variable because constBits points into it. At four bytes a pixel the rows have no
    // padding, so width and height describe the whole buffer.
    const QImage pixels = screenstest::renderedRgba(*bar);
    EXPECT_TRUE(testsupport::matchesGolden("screens/toolbar-phone-portrait", pixels.constBits(),
                                           pixels.width(), pixels.height()));
}

// The app's bar reads the real globe screen: its layers and (without one) no mini picker.
TEST(SettingsBarOnTheGlobe, TheItemsFollowTheGlobesLayers) {
    screenstest::widgetsApp();
    screenstest::TempDefaults defaults;
    app::Storyboard storyboard;
    app::DeviceTraits traits(app::DeviceIdiom::Tablet);
    storyboard.setTraits(&traits);
    // Has to come before the bar is instantiated, since the storyboard makes a screen from what is
    // registered under its identifier.
    screens::registerScreens(storyboard);
    std::unique_ptr<app::ViewController> screen =
        storyboard.instantiateViewControllerWithIdentifier(app::kSettingsBarViewController);
    // Gives null if another kind of screen is registered under the identifier. The pointer does
    // not own the bar; screen does.
    auto* bar = qobject_cast<SettingsBarViewController*>(screen.get());
    ASSERT_NE(bar, nullptr);

    app::MapViewController globe(*defaults, [] { return 1000.0; });
    globe.viewDidLoad(std::make_unique<testsupport::FakeGlobeEngine>());
    globe.layerSwitches().setLayersForPluviSceneDataType(0);
    globe.layerSwitches().set3DEnabled(true);
    // Makes sure that the picker item is dimmed for want of a layer, so that its change after the
    // temperature layer comes on means something.
    ASSERT_FALSE(globe.layerSwitches().isPickableLayerSelected());
    // Attaching the globe syncs the items at once; the checks that follow call for no sync of
    // their own.
    bar->setMapViewController(&globe);
    EXPECT_TRUE(bar->model().isSelected(app::kToolItem3D));
    EXPECT_TRUE(bar->model().isDimmed(app::kToolItemPicker));
    // One layer brings both a pickable value and a legend, so the picker and info items are
    // undimmed together after the sync.
    globe.layerSwitches().setTemperatureEnabled(true, 0);
    bar->selectedDataChanged();
    EXPECT_FALSE(bar->model().isDimmed(app::kToolItemPicker));
    EXPECT_FALSE(bar->model().isSelected(app::kToolItemPicker));  // no picker on the globe
    EXPECT_FALSE(bar->model().isDimmed(app::kToolItemInfo));
    // 3-D was switched on above, so this shows that the model's setter reaches the real layer
    // switches.
    bar->model().toggle3D();
    EXPECT_FALSE(globe.layerSwitches().is3DEnabled());
}

}  // namespace
