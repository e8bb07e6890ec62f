#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <string>
#include <vector>

#include "platform/UserDefaults.h"
#include "screens/layers/LayerCatalogue.h"
#include "screens/layers/LayerPanelModel.h"
#include "tests/screens/FakeLayerMap.h"
#include "tests/screens/FakeWallClock.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

using screens::LayerPanelModel;
using screenstest::FakeLayerMap;
using Change = LayerPanelModel::Change;

// The panel as its delegate sees it (the model's rules need no widget).
class NoPanel : public app::LayerPanel {
public:
    void setDelegate(app::LayerViewControllerDelegate*) override {}
    QRect rectForLayerItem(int) const override { return {}; }
    std::optional<QString> nameForLayerItem(int) const override { return std::nullopt; }
    void selectedDataChanged() override {}
    bool isLightingEnabled() const override { return false; }
};

// Records the reports, one line each.
class RecordingDelegate : public app::LayerViewControllerDelegate {
public:
    std::vector<std::string> calls;
    void layerViewControllerShouldHide(app::LayerPanel&) override { calls.push_back("hide"); }
    void layerViewControllerShouldShowSettingsForLayer(app::LayerPanel&, int type) override {
        calls.push_back("options " + std::to_string(type));
    }
    void layerViewControllerShouldHideSettingsForLayer(app::LayerPanel&, int type) override {
        calls.push_back("close options " + std::to_string(type));
    }
    void layerViewControllerDidChangeSelection(app::LayerPanel&) override {
        calls.push_back("changed");
    }
    void layerViewControllerShowStormList(app::LayerPanel&) override {
        calls.push_back("storm list");
    }
    void layerViewControllerShouldShowTipForLayerDuration(app::LayerPanel&, int type,
                                                          double duration) override {
        calls.push_back("tip " + std::to_string(type) + " " + std::to_string(int(duration * 1000)));
    }
    void layerViewControllerShouldHideTipForLayer(app::LayerPanel&, int type) override {
        calls.push_back("hide tip " + std::to_string(type));
    }
    bool has(const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

class LayerPanel : public ::testing::Test {
protected:
    void SetUp() override {
        makeModel();
        map_.wind = true;  // as every start leaves the globe
        model_->updateLayers();
    }
    void makeModel() {
        LayerPanelModel::Environment environment;
        environment.defaults = defaults_.defaults.get();
        environment.strings = screenstest::appStrings();
        environment.wallClock = &clock_;
        environment.isStormBadgeEnabled = [this] { return badge_; };
        environment.setStormBadgeEnabled = [this](bool on) {
            badgeSets_.push_back(on);
            badge_ = on;
            // The app delegate posts its notification; the panel hears it.
            model_->stormBadgeEnabledChanged();
        };
        model_ = std::make_unique<LayerPanelModel>(panel_, std::move(environment));
        model_->setMap(&map_);
        model_->setDelegate(&delegate_);
        model_->setChangeHandler([this](Change change) { changes_.push_back(change); });
    }
    int index(int type) const { return model_->indexOfType(type); }
    std::vector<int> selectedTypes() const {
        std::vector<int> types;
        for (int i : model_->selectedIndices()) types.push_back(model_->layers()[size_t(i)].type);
        return types;
    }
    int count(Change change) const {
        return int(std::count(changes_.begin(), changes_.end(), change));
    }

    screenstest::TempDefaults defaults_;
    screenstest::FakeWallClock clock_{QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC)};
    FakeLayerMap map_;
    NoPanel panel_;
    RecordingDelegate delegate_;
    bool badge_ = false;
    std::vector<bool> badgeSets_;
    std::vector<Change> changes_;
    std::unique_ptr<LayerPanelModel> model_;
};

TEST_F(LayerPanel, TheForecastCatalogueHasSixItemsAndTheWebcamsWhileAvailable) {
    const std::vector<int> forecast = {0, 1, 2, 3, 5, 4};
    std::vector<int> shown;
    for (const screens::LayerItem& item : model_->layers()) shown.push_back(item.type);
    EXPECT_EQ(shown, forecast);
    EXPECT_FALSE(model_->isLightingButtonHidden());
    // The items show the globe's layers at once, quietly.
    EXPECT_EQ(selectedTypes(), std::vector<int>{app::kLayerWind});
    EXPECT_TRUE(delegate_.calls.empty());

    map_.webCamsAvailable = true;
    model_->updateLayers();
    EXPECT_EQ(model_->count(), 7);
    EXPECT_EQ(model_->layers().back().type, app::kLayerWebcams);
    EXPECT_EQ(model_->nameForLayerItem(app::kLayerWebcams), QString("Webcam"));
    map_.webCamsAvailable = false;
    model_->updateLayers();
    EXPECT_EQ(model_->count(), 6);
    EXPECT_EQ(model_->nameForLayerItem(app::kLayerWebcams), std::nullopt);
}

TEST_F(LayerPanel, TheClimateViewShowsThreeItemsAndNoLightingAndNothingForSunshine) {
    map_.climateView = true;
    model_->updateLayers();
    std::vector<int> shown;
    for (const screens::LayerItem& item : model_->layers()) shown.push_back(item.type);
    EXPECT_EQ(shown, (std::vector<int>{8, 7, 9}));
    EXPECT_TRUE(model_->isLightingButtonHidden());
    EXPECT_EQ(model_->nameForLayerItem(app::kLayerClimateSunshine), std::nullopt);
    EXPECT_EQ(model_->nameForLayerItem(app::kLayerTropicalCyclones), std::nullopt);
    EXPECT_EQ(screens::layerItemForType(app::kLayerClimateSunshine), nullptr);
    // Sunshine hours on the globe select no item.
    map_.climateData = true;
    map_.climateType = screens::kClimateDataTypeSunshine;
    model_->selectedDataChanged();
    EXPECT_TRUE(selectedTypes().empty());
    EXPECT_FALSE(model_->isSettingsButtonEnabled());
}

// Items 8 and 9 stand for several view types of the globe.
TEST_F(LayerPanel, ClimateItemsFollowTheGlobesViewAndDataTypes) {
    map_.climateView = true;
    map_.wind = false;
    model_->updateLayers();
    struct Case {
        bool temperature;
        int view;
        bool data;
        int type;
        std::vector<int> selected;
    };
    const Case cases[] = {
        {true, 1, false, 0, {8}},   {true, 2, false, 0, {8}}, {true, 3, false, 0, {8}},
        {true, 4, false, 0, {7}},   {true, 0, false, 0, {}},  {false, 1, false, 0, {}},
        {false, 0, true, 0, {9}},   {false, 0, true, 1, {9}}, {false, 0, true, 2, {}},
        {true, 2, true, 1, {8, 9}},
    };
    for (const Case& c : cases) {
        map_.temperature = c.temperature;
        map_.temperatureView = c.view;
        map_.climateData = c.data;
        map_.climateType = c.type;
        model_->selectedDataChanged();
        EXPECT_EQ(selectedTypes(), c.selected)
            << "temperature " << c.temperature << " view " << c.view << " data " << c.data
            << " type " << c.type;
    }
}

TEST_F(LayerPanel, ClimateItemsSwitchWithTheViewTypesTheUserChose) {
    defaults_->setInteger(2, "climateTemperatureViewType");
    defaults_->setInteger(1, "climateDataType");
    map_.climateView = true;
    model_->updateLayers();
    model_->tapItem(index(app::kLayerClimateMinMaxTemperature));
    model_->tapItem(index(app::kLayerClimatePrecipitation));
    model_->tapItem(index(app::kLayerSeaSurfaceTemperature));
    EXPECT_EQ(map_.calls, (std::vector<std::string>{"temperature on 2", "climateData on 1",
                                                    "temperature on 4"}));
}

// The tap clears every item; the globe's rules decide what stays on.
TEST_F(LayerPanel, ATapClearsAndTheGlobeDecidesWithAndWithoutCombinedLayers) {
    for (const bool combined : {false, true}) {
        SCOPED_TRACE(combined ? "combined" : "alone");
        map_ = FakeLayerMap();
        map_.combineLayers = combined;
        map_.wind = true;
        model_->selectedDataChanged();
        delegate_.calls.clear();
        model_->tapItem(index(app::kLayerTemperature));
        EXPECT_EQ(map_.calls, std::vector<std::string>{"temperature on 0"});
        EXPECT_EQ(selectedTypes(), combined
                                       ? (std::vector<int>{app::kLayerTemperature, app::kLayerWind})
                                       : std::vector<int>{app::kLayerTemperature});
        // The sync told the root, then the tapped item's tip shows for half a second.
        EXPECT_EQ(delegate_.calls,
                  (std::vector<std::string>{"close options -1", "changed", "tip 0 500"}));
    }
}

TEST_F(LayerPanel, ATapOnASelectedItemSwitchesItsLayerOff) {
    model_->tapItem(index(app::kLayerWind));
    EXPECT_EQ(map_.calls, std::vector<std::string>{"wind off"});
    EXPECT_FALSE(map_.wind);
    EXPECT_TRUE(selectedTypes().empty());
    EXPECT_FALSE(delegate_.has("tip 3 500"));
    EXPECT_FALSE(model_->isSettingsButtonEnabled());
}

TEST_F(LayerPanel, OnlySelectingTheStormItemOpensTheListAndBothClearTheBadge) {
    badge_ = true;
    model_->updateLayers();
    const int storm = index(app::kLayerTropicalCyclones);
    ASSERT_TRUE(model_->showsBadge(storm));
    EXPECT_FALSE(model_->showsBadge(index(app::kLayerWind)));
    changes_.clear();

    model_->tapItem(storm);
    EXPECT_EQ(badgeSets_, std::vector<bool>{false});
    EXPECT_FALSE(model_->showsBadge(storm));
    EXPECT_TRUE(map_.storms);
    EXPECT_TRUE(delegate_.has("storm list"));
    // The badge is redrawn; the catalogue is not rebuilt, so the strip keeps its place.
    EXPECT_EQ(count(Change::Badge), 1);
    EXPECT_EQ(count(Change::Catalogue), 0);

    delegate_.calls.clear();
    model_->tapItem(storm);
    EXPECT_FALSE(map_.storms);
    EXPECT_EQ(badgeSets_, (std::vector<bool>{false, false}));
    EXPECT_FALSE(delegate_.has("storm list"));
}

TEST_F(LayerPanel, APressShorterThanTheTipDelayShowsNoTipButHidesIt) {
    const int temperature = index(app::kLayerTemperature);
    model_->highlightItem(temperature);
    clock_.advanceBy(LayerPanelModel::kTipDelayMs - 20);
    model_->unhighlightItem(temperature);
    clock_.advanceBy(1000);
    EXPECT_EQ(delegate_.calls, std::vector<std::string>{"hide tip 0"});

    // Held long enough: the tip until the finger lifts.
    delegate_.calls.clear();
    model_->highlightItem(temperature);
    clock_.advanceBy(LayerPanelModel::kTipDelayMs);
    EXPECT_EQ(delegate_.calls, std::vector<std::string>{"tip 0 0"});
    model_->unhighlightItem(temperature);
    EXPECT_EQ(delegate_.calls, (std::vector<std::string>{"tip 0 0", "hide tip 0"}));

    // A selected item shows no tip on a press.
    delegate_.calls.clear();
    const int wind = index(app::kLayerWind);
    model_->highlightItem(wind);
    clock_.advanceBy(1000);
    model_->unhighlightItem(wind);
    EXPECT_TRUE(delegate_.calls.empty());
}

TEST_F(LayerPanel, TheOptionsToggleIsOffWithoutASelectionAndAsksForEverySelectedItem) {
    EXPECT_TRUE(model_->isSettingsButtonEnabled());
    map_.combineLayers = true;
    map_.temperature = true;
    model_->selectedDataChanged();
    model_->btnSettingsWasPressed();
    EXPECT_TRUE(model_->isSettingsButtonSelected());
    EXPECT_TRUE(delegate_.has("options 0"));
    EXPECT_TRUE(delegate_.has("options 3"));
    EXPECT_TRUE(model_->isOptionsButtonSelected(index(app::kLayerTemperature)));

    // Nothing selected after a sync: disabled and off.
    map_.temperature = map_.wind = false;
    model_->selectedDataChanged();
    EXPECT_FALSE(model_->isSettingsButtonEnabled());
    EXPECT_FALSE(model_->isSettingsButtonSelected());
    delegate_.calls.clear();
    model_->btnSettingsWasPressed();
    EXPECT_TRUE(delegate_.calls.empty());
}

// With storms on, layers combined and the options toggle on, a switch of another layer asks
// for the options of the layers on, but not for the storm list, which pops up only when the
// storm item itself is selected, its options button pressed or the toggle switched on.
TEST_F(LayerPanel, OnlyTheStormItemAndTheOptionsToggleOpenTheStormList) {
    map_.combineLayers = true;
    map_.storms = true;
    model_->selectedDataChanged();
    delegate_.calls.clear();
    model_->btnSettingsWasPressed();
    EXPECT_TRUE(delegate_.has("options 5"));
    EXPECT_TRUE(delegate_.has("options 3"));
    const int storm = index(app::kLayerTropicalCyclones);

    for (const int type : {app::kLayerTemperature, app::kLayerClouds, app::kLayerTemperature}) {
        SCOPED_TRACE(type);
        delegate_.calls.clear();
        model_->tapItem(index(type));
        EXPECT_FALSE(delegate_.has("options 5"));
        EXPECT_FALSE(delegate_.has("storm list"));
        EXPECT_TRUE(delegate_.has("options 3"));  // the others' options still come
        EXPECT_TRUE(model_->isSelected(storm));
        EXPECT_FALSE(model_->isOptionsButtonSelected(storm));
    }
    // The storm item's own options button and its selection open it.
    delegate_.calls.clear();
    model_->settingsButtonPressed(storm);
    EXPECT_EQ(delegate_.calls, std::vector<std::string>{"options 5"});
    model_->tapItem(storm);  // off
    delegate_.calls.clear();
    model_->tapItem(storm);  // on
    EXPECT_TRUE(delegate_.has("storm list"));
    EXPECT_FALSE(delegate_.has("options 5"));
}

TEST_F(LayerPanel, AnItemsOptionsButtonAsksAndThenCloses) {
    const int wind = index(app::kLayerWind);
    ASSERT_TRUE(model_->isOptionsButtonShown(wind));
    EXPECT_FALSE(model_->isOptionsButtonShown(index(app::kLayerPressure)));  // no options
    model_->settingsButtonPressed(wind);
    model_->settingsButtonPressed(wind);
    EXPECT_EQ(delegate_.calls, (std::vector<std::string>{"options 3", "close options 3"}));
    // Options the user closed elsewhere (a press outside them): the next press opens them.
    delegate_.calls.clear();
    model_->settingsButtonPressed(wind);
    ASSERT_TRUE(model_->isOptionsButtonSelected(wind));
    model_->settingsClosed(app::kLayerTemperature);
    EXPECT_TRUE(model_->isOptionsButtonSelected(wind)) << "another layer's options closed";
    model_->settingsClosed(app::kLayerWind);
    EXPECT_FALSE(model_->isOptionsButtonSelected(wind));
    model_->settingsButtonPressed(wind);
    EXPECT_EQ(delegate_.calls, (std::vector<std::string>{"options 3", "options 3"}));
    // A swipe asks only for a selected item's options.
    delegate_.calls.clear();
    model_->swipeItem(index(app::kLayerClouds));
    model_->swipeItem(wind);
    EXPECT_EQ(delegate_.calls, std::vector<std::string>{"options 3"});
}

TEST_F(LayerPanel, OfSeveralSelectedTheFirstIsKept) {
    map_.combineLayers = true;
    map_.clouds = map_.isobars = true;
    model_->selectedDataChanged();
    ASSERT_EQ(selectedTypes(), (std::vector<int>{2, 3, 4}));
    map_.combineLayers = false;
    model_->clearMultiSelectionIfNecessary();
    EXPECT_EQ(map_.calls, std::vector<std::string>{"clouds on"});
    EXPECT_EQ(selectedTypes(), std::vector<int>{app::kLayerClouds});
    // One selected: nothing to do.
    map_.calls.clear();
    model_->clearMultiSelectionIfNecessary();
    EXPECT_TRUE(map_.calls.empty());
}

TEST_F(LayerPanel, TheToggleButtonsSwitchTheGlobeAndShowItsState) {
    model_->selectedDataChanged();
    EXPECT_TRUE(model_->is3DButtonSelected());
    EXPECT_TRUE(model_->isLightingEnabled());
    model_->btnToggle3D();
    model_->btnToggleLighting();
    EXPECT_EQ(map_.calls, (std::vector<std::string>{"3D off", "lighting off"}));
    EXPECT_FALSE(model_->is3DButtonSelected());
    EXPECT_FALSE(model_->isLightingButtonSelected());
    model_->btnCloseWasPressed();
    EXPECT_TRUE(delegate_.has("hide"));
}

// While the shown time's weather is on its way, however long (a slow answer), the panel says
// it loads and never that it is missing; a short load does not blink the line.
TEST_F(LayerPanel, WeatherOnItsWaySaysLoadingNeverMissing) {
    map_.weather = WeatherDataState::Loading;
    model_->mapViewDidUpdate();
    clock_.advanceBy(LayerPanelModel::kLoadingLineDelayMs - 100);
    model_->mapViewDidUpdate();
    EXPECT_EQ(model_->loadingWeatherText(), std::nullopt);  // it may come at once
    EXPECT_EQ(count(Change::WeatherLine), 0);
    clock_.advanceBy(100);
    model_->mapViewDidUpdate();
    EXPECT_EQ(model_->loadingWeatherText(), QString("Loading weather data…"));
    EXPECT_EQ(model_->missingWeatherText(), std::nullopt);
    EXPECT_EQ(count(Change::WeatherLine), 1);
    // A slow answer: a minute on, still loading, not missing.
    for (int second = 0; second < 60; ++second) {
        clock_.advanceBy(1000);
        model_->mapViewDidUpdate();
        ASSERT_EQ(model_->missingWeatherText(), std::nullopt) << second;
    }
    EXPECT_EQ(model_->loadingWeatherText(), QString("Loading weather data…"));
    EXPECT_EQ(count(Change::WeatherLine), 1);  // only a change is told

    map_.weather = WeatherDataState::Available;
    model_->mapViewDidUpdate();
    EXPECT_EQ(model_->loadingWeatherText(), std::nullopt);
    EXPECT_EQ(count(Change::WeatherLine), 2);
}

// Weather that failed or does not exist for the shown time is said at once, and the line goes
// when it comes. Asked for again, it keeps its line until the loading line's wait is over, so
// that a retry failing at once leaves the line as it was.
TEST_F(LayerPanel, MissingWeatherIsSaidAtOnceAndGoesWhenItComes) {
    map_.weather = WeatherDataState::Missing;
    model_->mapViewDidUpdate();
    EXPECT_EQ(model_->missingWeatherText(), QString("No weather data for the shown time"));
    EXPECT_EQ(model_->loadingWeatherText(), std::nullopt);
    EXPECT_EQ(count(Change::WeatherLine), 1);

    // A retry that fails at once: the line never changes.
    map_.weather = WeatherDataState::Loading;
    model_->mapViewDidUpdate();
    clock_.advanceBy(LayerPanelModel::kLoadingLineDelayMs - 1);
    model_->mapViewDidUpdate();
    map_.weather = WeatherDataState::Missing;
    model_->mapViewDidUpdate();
    EXPECT_EQ(model_->missingWeatherText(), QString("No weather data for the shown time"));
    EXPECT_EQ(count(Change::WeatherLine), 1);

    // A retry under way: missing until the loading line takes over.
    map_.weather = WeatherDataState::Loading;
    model_->mapViewDidUpdate();
    EXPECT_EQ(model_->missingWeatherText(), QString("No weather data for the shown time"));
    EXPECT_EQ(model_->loadingWeatherText(), std::nullopt);
    clock_.advanceBy(LayerPanelModel::kLoadingLineDelayMs);
    model_->mapViewDidUpdate();
    EXPECT_EQ(model_->missingWeatherText(), std::nullopt);
    EXPECT_EQ(model_->loadingWeatherText(), QString("Loading weather data…"));
    EXPECT_EQ(count(Change::WeatherLine), 2);

    map_.weather = WeatherDataState::Available;
    model_->mapViewDidUpdate();
    EXPECT_EQ(model_->missingWeatherText(), std::nullopt);
    EXPECT_EQ(model_->loadingWeatherText(), std::nullopt);

    // Neither line without a weather layer, without a connection (the connection screen
    // speaks then), or in the climate view.
    struct Case {
        bool wind, connected, climate;
    };
    for (const WeatherDataState state : {WeatherDataState::Loading, WeatherDataState::Missing})
        for (const Case c :
             {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
            map_.wind = c.wind;
            map_.connected = c.connected;
            map_.climateView = c.climate;
            map_.weather = state;
            model_->updateLayers();
            model_->mapViewDidUpdate();
            clock_.advanceBy(10000);
            model_->mapViewDidUpdate();
            EXPECT_EQ(model_->missingWeatherText(), std::nullopt)
                << c.wind << c.connected << c.climate;
            EXPECT_EQ(model_->loadingWeatherText(), std::nullopt)
                << c.wind << c.connected << c.climate;
        }
}

TEST_F(LayerPanel, WithoutAGlobeEveryItemIsOffAndTapsDoNothing) {
    model_->setMap(nullptr);
    model_->updateLayers();
    EXPECT_TRUE(selectedTypes().empty());
    model_->tapItem(0);
    model_->tapItem(99);
    model_->highlightItem(-1);
    EXPECT_TRUE(map_.calls.empty());
}

}  // namespace
