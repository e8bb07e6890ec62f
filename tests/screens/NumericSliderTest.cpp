#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <vector>

#include "model/DataStore.h"
#include "screens/slider/HVSliderNumeric.h"
#include "screens/slider/NumericScale.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/GoldenImage.h"

namespace {

using screens::NumericScaleTick;
using screens::numericScaleTicks;

std::vector<double> values(const std::vector<NumericScaleTick>& ticks, bool labelled) {
    std::vector<double> list;
    for (const NumericScaleTick& tick : ticks)
        if (tick.labelled == labelled) list.push_back(tick.value);
    return list;
}

TEST(NumericScale, LabelsTheLowestHeightAndEveryStep) {
    struct Case {
        const char* what;
        double min, max;
        std::vector<double> labelled;
        size_t shortTicks;
    };
    const Case cases[] = {
        // Metres: labels every 1,000, short ticks every 200.
        {"metres", 10, 9200, {10, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}, 37},
        // Feet of the same levels (rounded): from 10,000 ft labels every 5,000, ticks every 1,000.
        {"feet", 33, 30184, {33, 5000, 10000, 15000, 20000, 25000, 30000}, 24},
        {"just below 10,000",
         0,
         9999,
         {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000},
         40},
        {"at 10,000", 0, 10000, {0, 5000, 10000}, 8},
        // The lowest height carries a label even off the steps.
        {"lowest off the step", 150, 1100, {150, 1000}, 4},
    };
    for (const Case& c : cases) {
        const auto ticks = numericScaleTicks(c.min, c.max, 200, 20);
        EXPECT_EQ(values(ticks, true), c.labelled) << c.what;
        EXPECT_EQ(values(ticks, false).size(), c.shortTicks) << c.what;
    }
    const screens::HeightRange feet = screens::heightRangeInUnit(10, 9200, 1);
    EXPECT_EQ(feet.min, 33);
    EXPECT_EQ(feet.max, 30184);
    const screens::HeightRange metres = screens::heightRangeInUnit(10.4f, 9200.6f, 0);
    EXPECT_FLOAT_EQ(float(metres.min), 10.4f);  // unrounded
}

TEST(NumericScale, EqualOrReversedEndsDrawNothing) {
    EXPECT_TRUE(numericScaleTicks(500, 500, 200, 20).empty());
    EXPECT_TRUE(numericScaleTicks(900, 500, 200, 20).empty());
}

TEST(NumericScale, TicksStandWhereTheWalkInWholeUnitsMeetsThem) {
    // 1,000 units over 120 - 2 x 10.4 points, from the offset rounded to 10.
    auto ticks = numericScaleTicks(0, 1000, 120, 10.4);
    ASSERT_EQ(ticks.size(), 6u);
    EXPECT_DOUBLE_EQ(ticks[1].position, 10 + 200 * 0.0992);
    EXPECT_DOUBLE_EQ(ticks[5].position, 10 + 1000 * 0.0992);
    // From a fractional lowest height the walk meets 200 at 200.5.
    ticks = numericScaleTicks(199.5, 1000, 120, 10);
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_DOUBLE_EQ(ticks[1].value, 200.5);
}

TEST(NumericSlider, ATapMapsToTheValueUnderIt) {
    screenstest::widgetsApp();
    screenstest::TempDefaults defaults;
    screens::HVSliderNumeric slider(*defaults);
    slider.resize(80, 228);  // a track of 208 points: 180 of travel after the thumb
    EXPECT_FLOAT_EQ(slider.convertTouchXPositionToValue(14 + 90), 0.5f);
    EXPECT_FLOAT_EQ(slider.convertTouchXPositionToValue(0), 0.0f);
    EXPECT_FLOAT_EQ(slider.convertTouchXPositionToValue(500), 1.0f);
    // A slider whose maximum is 0 maps every tap to 0.
    slider.setRange(0.0f, 0.0f);
    EXPECT_EQ(slider.convertTouchXPositionToValue(150), 0.0f);
    // A track no longer than the thumb maps taps to the minimum.
    slider.setRange(0.0f, 1.0f);
    slider.resize(80, 2 * screens::HVSliderNumeric::kAlongMargin + 20);
    EXPECT_EQ(slider.convertTouchXPositionToValue(15), 0.0f);
}

// The scale beside its track, in feet, with the thumb a third of the way up.
TEST(NumericSlider, DrawsItsScaleUprightBesideTheTrack) {
    screenstest::widgetsApp();
    screenstest::TempDefaults defaults;
    defaults->setInteger(1, model::defaultskeys::kAltitude);
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(20, 20, 20));
    backdrop.setPalette(palette);
    auto* column = new QVBoxLayout(&backdrop);
    column->setContentsMargins(0, 0, 0, 0);
    auto* slider = new screens::HVSliderNumeric(*defaults);
    column->addWidget(slider);
    backdrop.resize(90, 240);
    slider->setMinimum(10, 9200);
    slider->setValue(1.0f / 3);
    const QImage image = screenstest::renderedRgba(backdrop);
    EXPECT_TRUE(testsupport::matchesGolden("screens/numeric-slider-feet", image.constBits(),
                                           image.width(), image.height()));
}

}  // namespace
