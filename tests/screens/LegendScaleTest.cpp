/*
 * Checks how a legend strip's tick marks, value labels and unit text are laid out, by comparing
 * exact coordinates and strings. Most tests go through one helper that fills a layout input, runs
 * the layout with a fake text measure and returns ticks, labels and unit for inspection. Because
 * the fake measure gives each character the same width, expected positions can be worked out by
 * hand and do not depend on installed fonts. Step sizes, value formatting and unit texts are also
 * checked directly, without a layout. The last test drives the widget that wraps the same layout,
 * setting its range and kind before asking for the scale.
 */
#include <gtest/gtest.h>

#include <set>

#include "model/PluviMapping.h"
#include "screens/legends/HVLegendAnnotations.h"
#include "screens/legends/LegendInfoType.h"
#include "screens/legends/LegendScale.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

using namespace screens;

// Every character 6 points wide and every text 12 high: "0000" is 24 wide.
QSizeF measure(const QString& text) { return QSizeF(6.0 * text.size(), 12.0); }

// Ticks start at the middle, 22. Long ones end at 32, which is also where a 12-high label standing
// on the bottom begins, so a label meets its tick without covering it.
constexpr double kHeight = 44;

// Takes the width of the strip alone and adds the 50-point margin in which the unit text stands.
// Tick positions therefore run from 0 to stripWidth, and expected values can be computed without
// the margin.
LegendScaleLayout scale(int litType, int unit, float start, float end, double stripWidth,
                        QString unitText = {}) {
    LegendScaleInput input;
    input.width = stripWidth + 50;
    input.height = kHeight;
    input.startValue = start;
    input.endValue = end;
    input.lit = litType;
    input.unit = unit;
    input.unitText = std::move(unitText);
    return layoutLegendScale(input, measure);
}

// Holds only the labels that were really placed. A label dropped for lack of room is missing here
// although its tick may still be in layout.ticks.
QStringList labelTexts(const LegendScaleLayout& layout) {
    QStringList texts;
    for (const LegendLabel& label : layout.labels) texts << label.text;
    return texts;
}

int count(const LegendScaleLayout& layout, bool isLong) {
    return int(std::count_if(layout.ticks.begin(), layout.ticks.end(),
                             [&](const LegendTick& t) { return t.isLong == isLong; }));
}

// The range of 80 degrees in steps of 8 gives ten gaps and so eleven ticks, both ends included. At
// 29 points apart there is room for the 24-point "0000", so every tick is long and labelled.
TEST(LegendScale, CelsiusStepsByEightFromMinusFortyToForty) {
    const LegendScaleLayout layout = scale(lit::kTemperature, 0, -40, 40, 290, "°C");
    EXPECT_FLOAT_EQ(legendDeltaPerTick(lit::kTemperature, 0), 8.0f);
    EXPECT_DOUBLE_EQ(layout.tickSpacing, 29.0) << "ten steps over 290 points";
    ASSERT_EQ(layout.ticks.size(), 11u);
    EXPECT_EQ(labelTexts(layout),
              QStringList({"-40", "-32", "-24", "-16", "-8", "0", "8", "16", "24", "32", "40"}));
    EXPECT_DOUBLE_EQ(layout.ticks.back().x, 290.0);
    for (const LegendTick& tick : layout.ticks) {
        EXPECT_TRUE(tick.isLong);
        EXPECT_EQ(tick.y1, kHeight / 2 + 10);
        EXPECT_EQ(tick.y2, kHeight / 2);
    }
}

// Ticks are placed in Celsius and only the text is converted: a step of 10 °C shows as 18 °F, so
// -40, -30, -20 read -40, -22, -4. Eight steps make nine ticks.
TEST(LegendScale, FahrenheitStepsByTenCelsiusAndLabelsInFahrenheit) {
    const QString unit = legendUnitText(lit::kTemperature, 1, {});
    EXPECT_EQ(unit, model::PluviMapping::tempUnitForUnit(1));
    const LegendScaleLayout wide = scale(lit::kTemperature, 1, -40, 40, 290, unit);
    EXPECT_EQ(labelTexts(wide),
              QStringList({"-40", "-22", "-4", "14", "32", "50", "68", "86", "104"}));
    EXPECT_EQ(wide.unit.text, unit);

    // Ten points between ticks: every third ("0000" is 24 wide) gets a label.
    const LegendScaleLayout narrow = scale(lit::kTemperature, 1, -40, 40, 80, unit);
    EXPECT_EQ(narrow.labelInterval, 3);
    EXPECT_EQ(labelTexts(narrow), QStringList({"-40", "14", "68"}));
    // Of the nine ticks, numbers 0, 3 and 6 are labelled and long; the other six stay as short
    // ticks, 8 points long instead of 10.
    EXPECT_EQ(count(narrow, true), 3);
    EXPECT_EQ(count(narrow, false), 6);
    for (const LegendTick& tick : narrow.ticks) {
        if (!tick.isLong) {
            EXPECT_EQ(tick.y1, kHeight / 2 + 8);
        }
    }
}

TEST(LegendScale, LabelsSitOnTheBottomCentredUnderTheirTickButNeverLeftOfZero) {
    const LegendScaleLayout layout = scale(lit::kTemperature, 0, -40, 40, 290, "°C");
    ASSERT_GE(layout.labels.size(), 2u);
    EXPECT_EQ(layout.labels[0].rect.left(), 0.0) << "\"-40\" centred on 0 would start at -9";
    // The second tick is at 29 and "-32" is 18 wide, so half its width, 9, is taken off to centre
    // it.
    EXPECT_EQ(layout.labels[1].rect.left(), 29.0 - 9.0);
    for (const LegendLabel& label : layout.labels) EXPECT_EQ(label.rect.top(), kHeight - 12);
    // The unit stands centred in the 50-point margin.
    EXPECT_EQ(layout.unit.rect, QRectF(340 - 25 - 6, kHeight - 12, 12, 12));
}

TEST(LegendScale, BeaufortMarksEachForceOnceAndTheSecondWithoutText) {
    const LegendScaleLayout layout = scale(lit::kWind, 0, 0, 35, 350);
    // 0..35 m/s in steps of 1 m/s: forces change at 1, 2, 4, 6, 8, 11, 15, 18, 21, 25, 29, 33.
    EXPECT_EQ(labelTexts(layout),
              QStringList({"0", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    ASSERT_EQ(layout.ticks.size(), 13u) << "a repeated force gets no tick at all";
    // Force 1 begins at 1 m/s, 10 points along. It keeps a short tick but no text, which is why
    // there are 13 ticks and only 12 labels.
    EXPECT_FALSE(layout.ticks[1].isLong);
    EXPECT_DOUBLE_EQ(layout.ticks[1].x, 10.0);
    const double forceStarts[] = {0, 1, 2, 4, 6, 8, 11, 15, 18, 21, 25, 29, 33};
    for (size_t i = 0; i < layout.ticks.size(); ++i)
        EXPECT_DOUBLE_EQ(layout.ticks[i].x, forceStarts[i] * 10.0) << i;
    const QStringList texts = labelTexts(layout);
    EXPECT_EQ(std::set<QString>(texts.begin(), texts.end()).size(), size_t(texts.size()));
}

TEST(LegendScale, StepsAndLabelsOfEveryUnit) {
    struct Case {
        int lit, unit;
        float value;
        float step;
        const char* label;
    } cases[] = {
        {lit::kTemperatureMinMax, 2, 0, 10, "273"},
        {lit::kTemperatureSeaSurface, 0, 12, 8, "12"},
        {lit::kWind, 1, 2.6f, 2.6f, "5"},
        {lit::kWind, 2, 2.8089888f, 2.8089888f, "10"},
        {lit::kWind, 3, 5, 5, "5"},
        {lit::kWind, 4, 2.26f, 2.26f, "5"},
        {lit::kWind, 7, 5, 5, "10"},
        {lit::kPrecipitation, 0, 25, 5, "25"},
        {lit::kPrecipitation, 1, 25.4f, 2.54f, "1.00"},
        {lit::kPressure, 0, 1013, 20, "1013"},
        {lit::kPressure, 1, 1013.25f, 20, "29.9"},
        {lit::kPressure, 2, 1000, 20, "750"},
        {lit::kPressure, 5, 1000, 5, "1000"},
        {lit::kPrecipitationDays, 0, 12, 1, "12"},
        {lit::kPrecipitationAmount, 0, 400, 200, "400"},
        {lit::kPrecipitationAmount, 1, 254, 101.6f, "10.00"},
        {lit::kSunHours, 0, 7, 1, "7"},
        {lit::kCloudCover, 0, 1, 1, ""},
        {lit::kStorm, 0, 1, 1, ""},
        {lit::kFooter, 0, 1, 1, ""},
    };
    // Values and steps are given in the base unit and only the label is converted: with
    // precipitation unit 1, 25.4 mm reads "1.00" and the step of 2.54 mm is a tenth of an inch.
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(legendDeltaPerTick(c.lit, c.unit), c.step) << c.lit << "/" << c.unit;
        EXPECT_EQ(legendFormattedValue(c.lit, c.value, c.unit), QString::fromUtf8(c.label))
            << c.lit << "/" << c.unit;
    }
    // Echoes the key in brackets, so the expectations show which key was looked up without
    // depending on any translation.
    const auto strings = [](const QString& key) { return "<" + key + ">"; };
    EXPECT_EQ(legendUnitText(lit::kPrecipitationDays, 0, strings), "<Days>");
    EXPECT_EQ(legendUnitText(lit::kSunHours, 0, strings), "<HoursUnit>");
    EXPECT_EQ(legendUnitText(lit::kCloudCover, 0, strings), "");
}

// Inches carry two decimals: "0.00" is as wide as "0000", so labels every other tick would
// touch (the first, kept off the left edge, overlaps the second). A label that would run into
// the one before it, or into the unit, is left out; its tick stays.
TEST(LegendScale, LabelsNeverRunIntoEachOtherOrTheUnit) {
    struct Case {
        int lit, unit;
        float start, end;
        double strip;
        const char* unitText;
    } cases[] = {
        {lit::kPrecipitation, 1, 0, 50, 270, "in"},
        {lit::kPrecipitation, 1, 0, 100, 200, "in"},
        {lit::kPrecipitationAmount, 1, 0, 1000, 150, "in"},
        {lit::kPressure, 1, 950, 1050, 270, "inHg"},
        {lit::kTemperature, 0, -40, 40, 290, "°C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lit) + " " + std::to_string(c.strip));
        const LegendScaleLayout layout = scale(c.lit, c.unit, c.start, c.end, c.strip, c.unitText);
        // Without a minimum count, a layout that dropped nearly every label would pass the spacing
        // checks below.
        ASSERT_GE(layout.labels.size(), 3u);
        for (size_t i = 1; i < layout.labels.size(); ++i)
            EXPECT_GE(layout.labels[i].rect.left(), layout.labels[i - 1].rect.right() + 2)
                << layout.labels[i - 1].text.toStdString() << " "
                << layout.labels[i].text.toStdString();
        for (const LegendLabel& label : layout.labels)
            EXPECT_FALSE(label.rect.intersects(layout.unit.rect)) << label.text.toStdString();
    }
    // Every labelled tick still is a long one.
    const LegendScaleLayout inches = scale(lit::kPrecipitation, 1, 0, 50, 270, "in");
    // Strictly more long ticks than labels proves that a label was dropped here and its tick kept.
    // Ticks are about 13.7 points apart, so the second labelled one is at 27.4 and its 24-wide
    // text would start at 15.4, inside the first label, which covers 0 to 24.
    EXPECT_GT(count(inches, true), int(inches.labels.size()));
}

TEST(LegendScale, TicksCloserThanFivePointsAreLeftOutButTheLabelledOnes) {
    // 0..100 mm by 5 mm over 60 points: 3 points apart, every ninth labelled.
    const LegendScaleLayout layout = scale(lit::kPrecipitation, 0, 0, 100, 60, "mm");
    EXPECT_DOUBLE_EQ(layout.tickSpacing, 3.0);
    // Eight ticks would span exactly 24 points, the width of "0000"; the expected interval is
    // nine, which spans 27.
    EXPECT_EQ(layout.labelInterval, 9);
    EXPECT_EQ(labelTexts(layout), QStringList({"0", "45", "90"}));
    // The 21 possible ticks shrink to the three labelled ones, at 0, 45 and 90 mm.
    EXPECT_EQ(count(layout, false), 0);
    EXPECT_EQ(count(layout, true), 3);
}

TEST(LegendScale, AStartAboveTheEndDrawsNoTicksButTheUnit) {
    // Covers a reversed range, a NaN start and an infinite end. Comparisons with NaN are false, so
    // a plain start > end test would not catch it, and an infinite range has no finite number of
    // steps.
    for (auto [start, end] : {std::pair{10.0f, -10.0f}, {NAN, 10.0f}, {0.0f, INFINITY}}) {
        const LegendScaleLayout layout = scale(lit::kTemperature, 0, start, end, 290, "°C");
        EXPECT_TRUE(layout.ticks.empty()) << start << ".." << end;
        EXPECT_TRUE(layout.labels.empty());
        EXPECT_EQ(layout.unit.text, "°C");
    }
    // A range of zero length is valid, unlike a reversed one: it gives one tick at the left edge,
    // and its position must not become NaN through a division by zero steps.
    const LegendScaleLayout single = scale(lit::kTemperature, 0, 5, 5, 290, "°C");
    ASSERT_EQ(single.ticks.size(), 1u) << "a strip of one value";
    EXPECT_EQ(single.ticks[0].x, 0.0);
}

TEST(HVLegendAnnotations, ReachesPastTheStripAndReadsTheUserUnit) {
    screenstest::widgetsApp();
    LegendUnits units;
    units.temperature = 1;
    HVLegendAnnotations view(QRectF(15, 32, 240, 24), 1, units, {});
    // The widget is 50 points wider than the 240-point strip, to make room for the unit, and
    // starts 2 points below the strip's top.
    EXPECT_EQ(view.geometry(), QRect(15, 34, 290, 44));
    view.setStartValue(-40);
    view.setEndValue(40);
    view.setLit(lit::kTemperature);
    EXPECT_FLOAT_EQ(view.getDeltaPerTickForUnit(1, -40, 40), 10.0f);
    EXPECT_EQ(view.getFormattedValueAt(100, 1), "212");
    const LegendScaleLayout layout = view.scale();
    ASSERT_FALSE(layout.labels.empty());
    EXPECT_EQ(layout.labels.front().text, "-40");
    EXPECT_EQ(layout.unit.text, model::PluviMapping::tempUnitForUnit(1));
    // The 80 °C range in steps of 10 gives eight gaps over the 240-point strip; the extra 50
    // points do not count.
    EXPECT_DOUBLE_EQ(layout.tickSpacing, 30.0);
}

}  // namespace
