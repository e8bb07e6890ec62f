/*
 * Checks the layer options on three levels: the model against a fake of the globe's switches, the
 * view controllers as widgets, and the screens a storyboard makes for a globe screen that runs on
 * a fake engine. A press goes to the model, which writes to the map behind it; the tests then read
 * both the map's flags and the model's selected state, since the two may differ. The climate
 * choices also go to the defaults, so the tests compare the stored numbers too. The altitude runs
 * both ways: the map gives the slider its value and range, and the controller hands the map a
 * label to write to.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>

#include "app/globe/MapKeys.h"
#include "app/globe/MapViewController.h"
#include "app/root/LayerSettingsScreens.h"
#include "app/root/Storyboard.h"
#include "screens/PanelScreens.h"
#include "screens/layeroptions/LayerOptionButton.h"
#include "screens/layeroptions/LayerSettingsMap.h"
#include "screens/layeroptions/LayerSettingsModel.h"
#include "screens/layeroptions/LayerSettingsViewController.h"
#include "screens/slider/HVSliderNumeric.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

using screens::LayerOption;
using screens::LayerSettingsModel;
using Variant = screens::LayerSettingsViewController::Variant;

// The globe's switches as plain fields; the altitude label is only held.
class FakeLayerSettingsMap : public screens::LayerSettingsMap {
public:
    // All switches start off, so a test turns on just what its case needs. The fields are public,
    // to set the globe's state before a press and to read it after.
    bool windSpeed = false, windTemperature = false, low = false, medium = false, high = false,
         thunder = false, water = false, temperature = false, climate = false;
    int viewType = 0, dataType = 0;
    float altitudeValue = 0.25f, minHeight = 10, maxHeight = 9200;
    QLabel* label = nullptr;
    // Counts each handing over, null included. As the label starts out null, a null label alone
    // could not tell a detached one from one that was never handed over.
    int labelsHanded = 0;

    bool isWindSpeedEnabled() const override { return windSpeed; }
    void setWindSpeedEnabled(bool on) override { windSpeed = on; }
    bool isWindTemperatureEnabled() const override { return windTemperature; }
    void setWindTemperatureEnabled(bool on) override { windTemperature = on; }
    bool isCloudLayerLowEnabled() const override { return low; }
    bool isCloudLayerMediumEnabled() const override { return medium; }
    bool isCloudLayerHighEnabled() const override { return high; }
    void setCloudLayerLowEnabled(bool on) override { low = on; }
    void setCloudLayerMediumEnabled(bool on) override { medium = on; }
    void setCloudLayerHighEnabled(bool on) override { high = on; }
    bool isThunderStormEnabled() const override { return thunder; }
    void setThunderStormEnabled(bool on) override { thunder = on; }
    bool isTemperatureOnWaterEnabled() const override { return water; }
    void setTemperatureOnWaterEnabled(bool on) override { water = on; }
    bool isTemperatureEnabled() const override { return temperature; }
    int temperatureViewType() const override { return viewType; }
    // The type is kept even when the switch goes off, and nothing checks its range.
    void setTemperatureEnabled(bool on, int type) override {
        temperature = on;
        viewType = type;
    }
    bool isClimateDataEnabled() const override { return climate; }
    int climateDataType() const override { return dataType; }
    void setClimateDataEnabled(bool on, int type) override {
        climate = on;
        dataType = type;
    }
    float altitude() const override { return altitudeValue; }
    void setAltitude(float value) override { altitudeValue = value; }
    // The parameters hide the cloud flags of the same names: the writes go to the caller's floats,
    // and both pointers must be valid.
    void getDataMinHeight(float* low, float* high) const override {
        *low = minHeight;
        *high = maxHeight;
    }
    void setLbl_altitude(QLabel* handed) override {
        label = handed;
        ++labelsHanded;
    }
};

// The fixture is built anew for each test, so no stored choice or switch carries over. Models and
// controllers are locals of the test bodies and go before the defaults and the map they refer to.
class LayerOptions : public ::testing::Test {
protected:
    void SetUp() override { screenstest::widgetsApp(); }
    screenstest::TempDefaults defaults_;
    FakeLayerSettingsMap map_;
};

TEST_F(LayerOptions, ThunderstormsNeedClouds) {
    LayerSettingsModel model(map_, *defaults_,
                             {LayerOption::CloudLow, LayerOption::CloudMedium,
                              LayerOption::CloudHigh, LayerOption::Thunderstorm});
    model.viewDidLoad(nullptr);
    // Thunderstorms on with no cloud level: all three come on.
    model.press(LayerOption::Thunderstorm);
    EXPECT_TRUE(map_.thunder && map_.low && map_.medium && map_.high);
    for (LayerOption option : {LayerOption::CloudLow, LayerOption::CloudMedium,
                               LayerOption::CloudHigh, LayerOption::Thunderstorm})
        EXPECT_TRUE(model.isSelected(option));
    // The last level off unselects thunderstorms; the globe keeps its own flag.
    model.press(LayerOption::CloudLow);
    model.press(LayerOption::CloudMedium);
    // The high level is still on, and one level is enough to keep thunderstorms selected.
    EXPECT_TRUE(model.isSelected(LayerOption::Thunderstorm));
    model.press(LayerOption::CloudHigh);
    EXPECT_FALSE(model.isSelected(LayerOption::Thunderstorm));
    // This flag staying on is what lets the button come back below without a press of its own.
    EXPECT_TRUE(map_.thunder);
    // A level back on shows the globe's flag again.
    model.press(LayerOption::CloudHigh);
    EXPECT_TRUE(model.isSelected(LayerOption::Thunderstorm));
}

TEST_F(LayerOptions, TheClimatePairsAreTwoWaySwitchesAndStoreTheirChoice) {
    struct Case {
        const char* what;
        // The list only refers to its array, which lives as long as the table it is written in.
        // Read the rows by reference and don't let a copied row outlive the table.
        std::initializer_list<LayerOption> options;
        // The first is selected at the start and gets pressed; the second is its counterpart,
        // which must take over.
        LayerOption press, other;
        const char* key;
        int stored;
    };
    const Case cases[] = {
        {"selected minimum gives the maximum",
         {LayerOption::MeanMinTemperature, LayerOption::MeanMaxTemperature},
         LayerOption::MeanMinTemperature,
         LayerOption::MeanMaxTemperature,
         app::mapkeys::kClimateTemperatureViewType,
         2},
        {"selected days give the amount",
         {LayerOption::PrecipitationDays, LayerOption::PrecipitationAmount},
         LayerOption::PrecipitationDays,
         LayerOption::PrecipitationAmount,
         app::mapkeys::kClimateDataType,
         1},
    };
    for (const Case& c : cases) {
        // Both pairs are set again for each row, so a row starts with its pressed option selected
        // whatever the row before it did.
        map_.setTemperatureEnabled(true, 1);
        map_.setClimateDataEnabled(true, 0);
        LayerSettingsModel model(map_, *defaults_, c.options);
        model.viewDidLoad(nullptr);
        ASSERT_TRUE(model.isSelected(c.press)) << c.what;
        model.press(c.press);
        EXPECT_FALSE(model.isSelected(c.press)) << c.what;
        EXPECT_TRUE(model.isSelected(c.other)) << c.what;
        EXPECT_EQ(defaults_->integerForKey(c.key), c.stored) << c.what;
        // Pressing the other one's selected button goes back.
        model.press(c.other);
        EXPECT_TRUE(model.isSelected(c.press)) << c.what;
        // The way back stores the starting type: the temperature row goes 1, 2, 1 and the
        // precipitation row 0, 1, 0, so a stored 2 returns to 1 and a stored 1 to 0.
        EXPECT_EQ(defaults_->integerForKey(c.key), c.stored == 2 ? 1 : 0) << c.what;
    }
    EXPECT_EQ(map_.viewType, 1);
    EXPECT_EQ(map_.dataType, 0);
}

TEST_F(LayerOptions, WindColouringsExcludeEachOtherAndAbsentButtonsAreLeftAlone) {
    map_.windSpeed = true;
    // A variant with only the temperature colouring still switches speed off.
    LayerSettingsModel model(map_, *defaults_, {LayerOption::WindTemperature});
    model.viewDidLoad(nullptr);
    EXPECT_FALSE(model.hasOption(LayerOption::WindSpeed));
    model.press(LayerOption::WindTemperature);
    EXPECT_TRUE(map_.windTemperature);
    EXPECT_FALSE(map_.windSpeed);
    // Had this press been taken, the exclusion would have switched the temperature colouring off,
    // which the next check would show.
    model.press(LayerOption::WindSpeed);  // not in the variant
    EXPECT_TRUE(map_.windTemperature);
}

TEST_F(LayerOptions, TheAltitudeSliderDrivesTheGlobeAndAVariantWithoutItDetachesTheLabel) {
    screens::LayerSettingsViewController wind(Variant::Wind, *defaults_, screenstest::appStrings());
    // Setting the map is what hands over the label and fills the slider, so the checks on both
    // come after it.
    wind.setLayerSettingsMap(&map_);
    ASSERT_NE(wind.sliderAltitude(), nullptr);
    EXPECT_EQ(map_.label, wind.labelAltitude());
    EXPECT_FLOAT_EQ(wind.sliderAltitude()->value(), 0.25f);
    EXPECT_EQ(wind.sliderAltitude()->annotationsView()->max(), 9200.0f);
    // The signal is emitted by hand, without moving the slider; the connected code runs before the
    // emit returns, so the map can be read at once.
    emit wind.sliderAltitude()->valueChanged(0.75f);
    EXPECT_FLOAT_EQ(map_.altitudeValue, 0.75f);

    // The wind controller is still alive here, so the null label comes from wiring this one and
    // not from the other's end. That makes two handings: one label, one null.
    screens::LayerSettingsViewController clouds(Variant::Cloud, *defaults_,
                                                screenstest::appStrings());
    clouds.setLayerSettingsMap(&map_);
    EXPECT_EQ(clouds.sliderAltitude(), nullptr);
    EXPECT_EQ(map_.label, nullptr);
    EXPECT_EQ(map_.labelsHanded, 2);
}

TEST_F(LayerOptions, CodeTitledButtonsHaveFourStyledStates) {
    screens::LayerSettingsViewController mean(Variant::MeanTemperature, *defaults_,
                                              screenstest::appStrings());
    const screens::LayerOptionButton* minimum = mean.optionButton(LayerOption::MeanMinTemperature);
    ASSERT_NE(minimum, nullptr);
    using B = screens::LayerOptionButton;
    // Two things vary independently over the four states: highlighting turns white to grey, and
    // selection sets the last field.
    EXPECT_EQ(minimum->titleForState(B::Normal),
              (screens::StyledTitle{"Minimum", Qt::white, false}));
    EXPECT_EQ(minimum->titleForState(B::Highlighted),
              (screens::StyledTitle{"Minimum", QColor(200, 200, 200), false}));
    EXPECT_EQ(minimum->titleForState(B::Selected),
              (screens::StyledTitle{"Minimum", Qt::white, true}));
    EXPECT_EQ(minimum->titleForState(B::SelectedHighlighted),
              (screens::StyledTitle{"Minimum", QColor(200, 200, 200), true}));
}

// Each button is as wide as its longest title needs ("Thunderstorms" more than the usual
// width), so that no title touches or crosses its frame; laid out, the popover gives it that.
TEST_F(LayerOptions, EveryButtonHoldsItsTitle) {
    for (const Variant variant : {Variant::Temperature, Variant::Cloud, Variant::Wind,
                                  Variant::MeanTemperature, Variant::ClimatePrecipitation}) {
        screens::LayerSettingsViewController options(variant, *defaults_,
                                                     screenstest::appStrings());
        // The popover is never shown, so it must be brought to its proper size before the buttons'
        // widths are read.
        options.adjustSize();
        for (int i = 0; i < screens::kLayerOptionCount; ++i) {
            const screens::LayerOptionButton* button = options.optionButton(LayerOption(i));
            // The loop runs over the options of all variants; those this variant lacks have no
            // button.
            if (!button) continue;
            SCOPED_TRACE(button->text().toStdString());
            QFont underlined = button->font();
            underlined.setUnderline(true);
            const int text = QFontMetrics(underlined).horizontalAdvance(button->text());
            // The padding counts on both sides: a title 90 wide with a padding of 8 would need
            // 106.
            const int room = text + 2 * screens::LayerOptionButton::kTextPadding;
            EXPECT_GE(button->sizeHint().width(), room);
            // The hint is what the button asks for, the width what the layout gave it; a layout
            // could still squeeze a button whose hint is right.
            EXPECT_GE(button->width(), room);
        }
    }
}

// The root's call: each layer with options gets its variant from the storyboard, wired to the
// real globe screen; the buttons switch the globe at once and the altitude label is held
// weakly there.
TEST_F(LayerOptions, TheStoryboardMakesEachVariantOnTheGlobeScreen) {
    app::Storyboard storyboard;
    screens::registerPanelScreens(storyboard);
    app::MapViewController map(*defaults_);
    auto engine = std::make_unique<testsupport::FakeGlobeEngine>();
    // The pointer is taken before the move, which leaves the unique_ptr empty. From then on it is
    // only borrowed from the globe screen.
    testsupport::FakeGlobeEngine* fake = engine.get();
    map.viewDidLoad(std::move(engine));

    const struct {
        int type;
        Variant variant;
    } cases[] = {{0, Variant::Temperature},
                 {2, Variant::Cloud},
                 {3, Variant::Wind},
                 {8, Variant::MeanTemperature},
                 {9, Variant::ClimatePrecipitation}};
    for (const auto& c : cases) {
        std::unique_ptr<app::ViewController> screen =
            app::makeLayerSettingsViewController(storyboard, c.type, map);
        ASSERT_NE(screen, nullptr) << c.type;
        EXPECT_EQ(app::layerSettingsType(screen.get()), c.type);
        auto* settings = dynamic_cast<screens::LayerSettingsViewController*>(screen.get());
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->variant(), c.variant);
    }
    // Type 1 has no options, so there is no screen for it.
    EXPECT_EQ(app::makeLayerSettingsViewController(storyboard, 1, map), nullptr);

    auto clouds = app::makeLayerSettingsViewController(storyboard, 2, map);
    // The cast is unchecked; the loop above has shown that type 2 gives this class. The pointer is
    // good only while the screen's owner lives.
    auto* settings = static_cast<screens::LayerSettingsViewController*>(clouds.get());
    // The first start turned every cloud level on: the button shows it, and a click turns the
    // level off on the globe.
    ASSERT_TRUE(settings->optionButton(LayerOption::CloudLow)->isChecked());
    settings->optionButton(LayerOption::CloudLow)->click();
    EXPECT_FALSE(fake->isCloudLayerLowEnabled());
    EXPECT_FALSE(settings->optionButton(LayerOption::CloudLow)->isChecked());

    {
        // The inner block ends the wind popover's life while the globe screen lives on, which the
        // checks after it need. It is made after the cloud popover, so its label is the last one
        // handed over.
        auto wind = app::makeLayerSettingsViewController(storyboard, 3, map);
        auto* windSettings = static_cast<screens::LayerSettingsViewController*>(wind.get());
        EXPECT_EQ(map.lblAltitude(), windSettings->labelAltitude());
        fake->heightInMeters = 1500;
        // The label gets its text in the course of a frame, so an update and a draw must follow
        // the new height before the text is read.
        map.update();
        map.glkViewDrawInRect(0, 320, 200);
        EXPECT_FALSE(windSettings->labelAltitude()->text().isEmpty());
    }
    // The popover went: the globe screen holds no label and draws on.
    EXPECT_EQ(map.lblAltitude(), nullptr);
    // Another height and one more frame make the globe screen go through the same steps with no
    // label; a pointer still held to the destroyed one would be used here.
    fake->heightInMeters = 3000;
    map.update();
    map.glkViewDrawInRect(0, 320, 200);
}

}  // namespace
