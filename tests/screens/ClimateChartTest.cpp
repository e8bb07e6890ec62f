/*
 * Checks the climate chart in three stages: the model that turns twelve months into ranges, labels
 * and plot numbers, the layout that places them in a rectangle, and the widget that draws them.
 * Months go in through setMeasures, in degrees Celsius, and the model converts them to the chosen
 * units. Temperatures and precipitation have separate vertical axes, and precipitation is plotted
 * downwards with negative numbers. The widget tests count reloads and compare rendered pixels with
 * stored images.
 */
#include <gtest/gtest.h>

#include <QPalette>
#include <cmath>

#include "model/DataStore.h"
#include "model/PluviMapping.h"
#include "screens/chart/ClimateChartLayout.h"
#include "screens/chart/ClimateChartModel.h"
#include "screens/chart/MaxiPickerClimateChartView.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/GoldenImage.h"

namespace {

using namespace screens;

// The first number picks the temperature unit and the second the precipitation unit; further down
// {0, 1} gives inches, and {2, 0} plots -3 degrees Celsius on an axis starting at 270.
constexpr ClimateChartUnits kCelsius{0, 0};
constexpr ClimateChartUnits kFahrenheit{1, 0};

// Lets the Fahrenheit cases name round Fahrenheit values although months() takes Celsius.
double fahrenheitInCelsius(double f) { return (f - 32) * 5 / 9; }

// Twelve months whose minimum runs from `low` to `high` and back, the maximum 8 degrees above
// and the sea 2 degrees above the minimum (degrees Celsius).
std::vector<HVClimateMonth> months(double low, double high, float days = 10, float amount = 50) {
    std::vector<HVClimateMonth> out(12);
    for (int m = 0; m < 12; ++m) {
        // A cosine over the year, so January and July are the extremes and the months between are
        // symmetric.
        const double f = (1 - std::cos(m * M_PI / 6)) / 2;  // 0 in January, 1 in July
        // Subtracting 8 makes `high` the peak of the maximum curve: for 2 and 17 the minimum goes
        // from 2 to 9 and the maximum from 10 to 17.
        const double tmin = low + f * (high - 8 - low);
        out[size_t(m)].tmin = float(tmin);
        out[size_t(m)].tmax = float(tmin + 8);
        out[size_t(m)].sst = float(tmin + 2);
        out[size_t(m)].prec_days = days;
        out[size_t(m)].prec_amount = amount;
        out[size_t(m)].mds = 5;
    }
    return out;
}

// The positions on the axis, which can differ from the text shown there: the precipitation label
// "0" stands at -3.
std::vector<double> labelValues(const std::vector<ChartAxisLabel>& labels) {
    std::vector<double> values;
    for (const ChartAxisLabel& label : labels) values.push_back(label.value);
    return values;
}

QStringList labelTexts(const std::vector<ChartAxisLabel>& labels) {
    QStringList texts;
    for (const ChartAxisLabel& label : labels) texts << label.text;
    return texts;
}

TEST(ClimateChartModel, TheTemperatureRangeFitsTheCurvesInRoundTens) {
    // `low` and `high` are in degrees Celsius, `lower` and `upper` in the unit of the axis.
    struct Case {
        double low, high;
        ClimateChartUnits units;
        double lower, upper;
    } cases[] = {
        {2, 17, kCelsius, 0, 30},
        {18, 28, kCelsius, 0, 30},  // a warm climate's range starts at 0 all the same
        {-12, 26, kCelsius, -20, 30},
        {5, 38, kCelsius, 0, 40},
        {fahrenheitInCelsius(35), fahrenheitInCelsius(70), kFahrenheit, 20, 80},
        {fahrenheitInCelsius(10), fahrenheitInCelsius(95), kFahrenheit, 10, 100},
        {-3, 20, ClimateChartUnits{2, 0}, 270, 300},
    };
    for (const Case& c : cases) {
        ClimateChartModel model(0, c.units);
        ASSERT_TRUE(model.setMeasures(months(c.low, c.high), c.units));
        // A PlotRange is a start and a length, so an axis from -20 to 30 is {-20, 50}.
        EXPECT_EQ(model.tempYRange(), (PlotRange{c.lower, c.upper - c.lower}))
            << c.low << ".." << c.high;
        // One unit of x is one month, with January between 0 and 1.
        EXPECT_EQ(model.tempXRange(), (PlotRange{0, 12}));
    }
}

TEST(ClimateChartModel, TheTemperatureAxisIsLabelledAtNiceSteps) {
    ClimateChartModel model(0, kCelsius);
    model.setMeasures(months(-12, 26), kCelsius);
    const TemperatureAxes axes = model.temperatureAxes();
    EXPECT_EQ(labelTexts(axes.yLabels), QStringList({"-20", "-10", "0", "10", "20", "30"}));
    // The minor lines lie halfway between the labelled values.
    EXPECT_EQ(axes.yMinorGrid, (std::vector<double>{-15, -5, 5, 15, 25}));
    // Twelve months have thirteen edges.
    EXPECT_EQ(axes.xGrid.size(), 13u);

    ClimateChartModel fahrenheit(0, kFahrenheit);
    fahrenheit.setMeasures(months(fahrenheitInCelsius(35), fahrenheitInCelsius(70)), kFahrenheit);
    EXPECT_EQ(labelValues(fahrenheit.temperatureAxes().yLabels),
              (std::vector<double>{20, 40, 60, 80}));
}

TEST(ClimateChartModel, AmountsBelowTwoHundredAreScaledToTwoHundredAndOneLargeMonthToMore) {
    // The first argument chooses what the bars show: 1 for amounts, 0 for days with precipitation.
    ClimateChartModel model(1, kCelsius);
    EXPECT_STREQ(model.precId(), "prec_amount");
    ASSERT_TRUE(model.setMeasures(months(2, 17, 10, 199), kCelsius));
    // The full amount scale is fitted to 30 axis units, so 200 gives 0.15 units for each unit of
    // amount.
    EXPECT_FLOAT_EQ(model.precScale(), 30.0f / 200);
    PrecipitationAxes axes = model.precipitationAxes();
    EXPECT_EQ(labelTexts(axes.yLabels), QStringList({"0", "40", "80", "120", "160", "200"}));
    // A label stands at -3 minus its value times the scale: 40 * 0.15 is 6, so "40" is at -9 and
    // "200" at -33. The first 3 units below zero stay free of bars.
    EXPECT_EQ(labelValues(axes.yLabels), (std::vector<double>{-3, -9, -15, -21, -27, -33}));
    EXPECT_EQ(axes.yMinorGrid, labelValues(axes.yLabels));
    // Starts at -33 and is 33 long, so it ends at 0.
    EXPECT_EQ(axes.yRange, (PlotRange{-33, 33}));

    struct Case {
        float wettest;
        float fullScale;
    } cases[] = {{200, 500}, {499, 500}, {500, 1500}, {600, 1500}};
    // Reaching a bound already moves to the next scale: 200 is drawn on the scale to 500, and 500
    // on the one to 1500.
    for (const Case& c : cases) {
        auto wet = months(2, 17, 10, 50);
        wet[6].prec_amount = c.wettest;
        wet[7].prec_amount = -9999;  // missing counts as below
        model.setMeasures(wet, kCelsius);
        EXPECT_FLOAT_EQ(model.precScale(), 30.0f / c.fullScale) << c.wettest;
    }
    // Uses the model as the last case left it, with 600 as the wettest month and a full scale of
    // 1500.
    EXPECT_EQ(labelTexts(model.precipitationAxes().yLabels),
              QStringList({"0", "300", "600", "900", "1200", "1500"}));
    // The scale is 30 / 1500 = 0.02, so 600 is a bar 12 units long, ending at -15. Record 6 is
    // July here, as the bars have no extra December in front.
    EXPECT_DOUBLE_EQ(*model.numberForPlot(kPlotPrec, PlotField::Y, 6), -3 - 600 * 0.02f);

    model.setMeasures(months(2, 17, 10, 50), ClimateChartUnits{0, 1});
    // Five steps of 1.6 reach 8, and the whole number is written without a fraction.
    EXPECT_EQ(labelTexts(model.precipitationAxes().yLabels),
              QStringList({"0", "1.6", "3.2", "4.8", "6.4", "8"}))
        << "inches with at most one fraction digit";
}

TEST(ClimateChartModel, DaysModeKeepsTheScaleAndLabelsDays) {
    ClimateChartModel model(0, kCelsius);
    EXPECT_TRUE(model.isPrecDays());
    EXPECT_STREQ(model.precId(), "prec_days");
    // An amount of 900 would change the scale in amount mode; here it must have no effect.
    model.setMeasures(months(2, 17, 12, 900), kCelsius);
    EXPECT_EQ(model.precScale(), 1.0f);
    EXPECT_EQ(labelTexts(model.precipitationAxes().yLabels),
              QStringList({"0", "6", "12", "18", "24", "30"}));
    // Twelve days at scale 1 reach from the base at -3 down to -15.
    EXPECT_DOUBLE_EQ(*model.numberForPlot(kPlotPrec, PlotField::Y, 0), -15);
    EXPECT_DOUBLE_EQ(*model.numberForPlot(kPlotPrec, PlotField::Base, 0), -3);
}

TEST(ClimateChartModel, CurvesRunPastBothEndsOfTheYearAndBarsStopAtDecember) {
    ClimateChartModel model(0, kCelsius);
    auto series = months(2, 17);
    // Each maximum equals its month's index, so the number returned tells which month was read.
    for (int m = 0; m < 12; ++m) series[size_t(m)].tmax = float(m);
    model.setMeasures(series, kCelsius);
    // Twelve months plus a December before and a January after, which carry the curves to the
    // edges of the plot.
    EXPECT_EQ(model.numberOfRecordsForPlot(kPlotTmax), 14);
    EXPECT_EQ(model.numberOfRecordsForPlot(kPlotPrec), 14);
    EXPECT_EQ(*model.numberForPlot(kPlotTmax, PlotField::Y, 0), 11) << "December first";
    EXPECT_EQ(*model.numberForPlot(kPlotTmax, PlotField::Y, 1), 0);
    EXPECT_EQ(*model.numberForPlot(kPlotTmax, PlotField::Y, 12), 11);
    EXPECT_EQ(*model.numberForPlot(kPlotTmax, PlotField::Y, 13), 0) << "January again";
    // Record r of a curve lies at r - 0.5: the extra December is half a month left of the axis,
    // and January, record 1, is in the middle of its month at 0.5.
    EXPECT_EQ(*model.numberForPlot(kPlotTmax, PlotField::X, 0), -0.5);
    EXPECT_EQ(*model.numberForPlot(kPlotTmax, PlotField::X, 13), 12.5);
    EXPECT_FALSE(model.numberForPlot(kPlotTmax, PlotField::Y, 14));

    // Bars start with January at record 0, so record r lies at r + 0.5. The count is 14 as for the
    // curves, which is why records 12 and 13 must answer with no number.
    EXPECT_EQ(*model.numberForPlot(kPlotPrec, PlotField::X, 0), 0.5);
    EXPECT_EQ(*model.numberForPlot(kPlotPrec, PlotField::X, 11), 11.5);
    for (int r : {12, 13}) {
        for (PlotField field : {PlotField::X, PlotField::Y, PlotField::Base})
            EXPECT_FALSE(model.numberForPlot(kPlotPrec, field, r)) << r;
    }
    // The bar plots the chart does not make are answered too.
    EXPECT_EQ(*model.numberForPlot(kPlotMds, PlotField::Y, 0), 8);
    // These bars point upwards from 3, so the 5 set by months() ends at 8.
    EXPECT_EQ(*model.numberForPlot(kPlotMds, PlotField::Base, 0), 3);
    // This plot runs from the month's minimum to its maximum and is indexed by month directly,
    // without the shift by one that the curves have.
    EXPECT_EQ(*model.numberForPlot("range", PlotField::Y, 3), 3);
    EXPECT_EQ(*model.numberForPlot("range", PlotField::Base, 3), *series[3].tmin);
}

TEST(ClimateChartModel, MissingValuesHaveNoNumber) {
    ClimateChartModel model(0, kFahrenheit);
    auto series = months(2, 17);
    // A value can be missing in two ways, as -9999 or as an empty optional, and both must leave a
    // gap. Converting -9999 as if it were a temperature would wreck the curve and its range.
    series[4].tmin = -9999;
    series[5].sst.reset();
    series[6].prec_days = -9999;
    model.setMeasures(series, kFahrenheit);
    EXPECT_FALSE(model.numberForPlot(kPlotTmin, PlotField::Y, 5)) << "May is record 5";
    // The position depends on the record alone, so it exists even where the value does not.
    EXPECT_TRUE(model.numberForPlot(kPlotTmin, PlotField::X, 5));
    // Record 4 is April, index 3, and its neighbour's gap must not disturb it.
    EXPECT_NEAR(*model.numberForPlot(kPlotTmin, PlotField::Y, 4),
                model::PluviMapping::mapTemperature(*series[3].tmin, 0, 1), 1e-4);
    EXPECT_FALSE(model.numberForPlot(kPlotSst, PlotField::Y, 6));
    EXPECT_FALSE(model.numberForPlot(kPlotPrec, PlotField::Y, 6));
    EXPECT_TRUE(model.numberForPlot(kPlotPrec, PlotField::Base, 6));

    // Before any month arrives every number is missing, and the axes still stand.
    ClimateChartModel empty(0, kCelsius);
    empty.scaleTempGraphToFitPlots();
    for (const char* plot : {kPlotSst, kPlotTmin, kPlotTmax, kPlotPrec}) {
        // With no months the two wrap-around records remain, and they must give no number instead
        // of reading a month that is not there.
        EXPECT_EQ(empty.numberOfRecordsForPlot(plot), 2);
        for (int r = 0; r < 2; ++r) EXPECT_FALSE(empty.numberForPlot(plot, PlotField::Y, r));
    }
    EXPECT_EQ(empty.tempYRange(), (PlotRange{0, 30}));
}

TEST(ClimateChartModel, UnchangedMonthsAndUnitsChangeNothing) {
    ClimateChartModel model(1, kCelsius);
    const auto series = months(2, 17);
    EXPECT_TRUE(model.setMeasures(series, kCelsius));
    EXPECT_FALSE(model.setMeasures(series, kCelsius));
    // An empty list is ignored, so a caller without data does not clear the chart.
    EXPECT_FALSE(model.setMeasures({}, kCelsius)) << "no months keep the ones shown";
    EXPECT_EQ(model.measures().size(), 12u);
    // The months are the same, but ranges and labels depend on the unit, so this counts as a
    // change.
    EXPECT_TRUE(model.setMeasures(series, kFahrenheit)) << "a new unit refits";
    auto wetter = series;
    // A single value going from 50 to 51 is enough to be noticed.
    wetter[0].prec_amount = 51;
    EXPECT_TRUE(model.setMeasures(wetter, kFahrenheit));
}

TEST(ClimateChartModel, LegendMarkersTakeTheCurvesAndTheBarsColours) {
    ClimateChartModel model(1, kCelsius);
    // Fixed legend texts keep the test independent of the app's translations; "%@" is where the
    // unit goes.
    const auto strings = [](const QString& key) -> QString {
        if (key == "ClimatePickerTemperatureChartLegend") return "● min ● max ● sea (%@)";
        if (key == "ClimatePickerSunPrecAmountChartLegend") return "sun/● rain %@/more";
        return "no markers";
    };
    const std::vector<ChartTextRun> temperature = model.temperatureLegend(strings);
    const QString unit = model::PluviMapping::tempUnitForUnit(0);
    // The markers take their colours in order of appearance, minimum, maximum, sea, and the text
    // between them stays white.
    const std::vector<ChartTextRun> expected = {
        {"●", climateChartColor(kPlotTmin)}, {" min ", Qt::white},
        {"●", climateChartColor(kPlotTmax)}, {" max ", Qt::white},
        {"●", climateChartColor(kPlotSst)},  {" sea (" + unit + ")", Qt::white}};
    EXPECT_EQ(temperature, expected);

    const std::vector<ChartTextRun> rain = model.precipitationLegend(strings);
    // Of the three parts divided by "/" the middle one is used, so "sun" and "more" do not appear.
    const std::vector<ChartTextRun> expectedRain = {
        {"●", climateChartColor(kPlotPrec)},
        {" rain " + model::PluviMapping::precipitationUnitForUnit(0), Qt::white}};
    EXPECT_EQ(rain, expectedRain);

    ClimateChartModel days(0, kCelsius);
    EXPECT_TRUE(days.precipitationLegend(strings).empty()) << "no \"/\": nothing shown";
}

TEST(ClimateChartLayout, GraphsShareTheViewAndLabelsStandOnTheirValues) {
    ClimateChartModel model(0, kCelsius);
    model.setMeasures(months(2, 17), kCelsius);
    const ClimateChartFrames f = climateChartFrames(QRectF(0, 0, 300, 200));
    // The height of 200 is split 120 to 80, with the temperatures on top.
    EXPECT_EQ(f.tempGraph, QRectF(0, 0, 300, 120));
    EXPECT_EQ(f.precSunGraph, QRectF(0, 120, 300, 80));
    EXPECT_EQ(f.tempPlotArea, QRectF(20, 12, 275, 102));
    // The plot ends at 185, which leaves 15 points below it for the month names.
    EXPECT_EQ(f.precPlotArea, QRectF(20, 126, 275, 59));
    EXPECT_EQ(f.tempLegend, QRectF(20, 0, 275, 12));
    // The lower legend ends at 126, where its plot starts, so its upper half reaches into the
    // temperature graph's last 6 points.
    EXPECT_EQ(f.precLegend, QRectF(20, 114, 275, 12));

    // Five points a character and a height of 10 make the label rectangles independent of the
    // installed fonts.
    const auto measure = [](const QString& text, ChartTextStyle) {
        return QSizeF(5.0 * text.size(), 10);
    };
    const ChartDecorations d = climateChartDecorations(f, model, {}, {}, measure);
    ASSERT_EQ(d.ticks.size(), 13u);
    // A tick is 7 points long and centred on the plot's bottom edge.
    EXPECT_EQ(d.ticks[0].from, QPointF(20, 185 - 3.5));
    EXPECT_EQ(d.ticks[0].to, QPointF(20, 185 + 3.5));
    // "30" on the top line of the temperature plot, ending 4 points past the axis.
    const auto top = std::find_if(d.texts.begin(), d.texts.end(),
                                  [](const ChartText& t) { return t.text == "30"; });
    ASSERT_NE(top, d.texts.end());
    // "30" is 10 wide and its right edge is at 24, hence x = 14; half its height lies above the
    // line at 12. In days mode the precipitation axis has a "30" too, so the temperature label
    // must come first in the list.
    EXPECT_EQ(top->rect, QRectF(20 + 4 - 10, 12 - 5, 10, 10));
    // January centred in the first month, under the ticks.
    const QString january = QLocale().monthName(1, QLocale::ShortFormat);
    const auto jan = std::find_if(d.texts.begin(), d.texts.end(),
                                  [&](const ChartText& t) { return t.text == january; });
    ASSERT_NE(jan, d.texts.end());
    // Half of one month's width, 275 / 12 / 2, to the right of the plot's left edge.
    EXPECT_DOUBLE_EQ(jan->rect.center().x(), 20 + 275 / 24.0);
    EXPECT_DOUBLE_EQ(jan->rect.top(), 185 + 3.5);
}

class ClimateChartViewTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is made.
    void SetUp() override { screenstest::widgetsApp(); }

    // The chart is built on the fixture's defaults, so a test that wants another data type stores
    // it before calling this. The fixed locale keeps month names and numbers the same on every
    // machine.
    std::unique_ptr<MaxiPickerClimateChartView> chart() {
        return std::make_unique<MaxiPickerClimateChartView>(
            QRect(0, 0, 320, 200), *defaults, screenstest::appStrings(), nullptr,
            QLocale(QLocale::English, QLocale::UnitedStates));
    }

    screenstest::TempDefaults defaults;
};

TEST_F(ClimateChartViewTest, TheSameMonthsEveryFrameReloadNothing) {
    auto view = chart();
    // Building the view may reload by itself, so the test counts from here.
    const int atStart = view->reloadCount();
    const auto series = months(-3, 24);
    view->setMeasures(series);
    EXPECT_EQ(view->reloadCount(), atStart + 1);
    // Repeated equal months, and then an empty list, must leave the count where it was.
    for (int frame = 0; frame < 5; ++frame) view->setMeasures(series);
    view->setMeasures({});
    EXPECT_EQ(view->reloadCount(), atStart + 1);
    EXPECT_EQ(view->measures().size(), 12u);

    // The new unit is picked up by the next setMeasures, even though the months passed are the
    // same.
    defaults->setInteger(1, QString::fromUtf8(model::defaultskeys::kTemperature));
    view->setMeasures(series);
    EXPECT_EQ(view->reloadCount(), atStart + 2) << "the user changed the unit";
    EXPECT_EQ(view->model().units().temperature, 1u);
}

// The chart on the panel's dark backdrop.
QImage renderChart(MaxiPickerClimateChartView* view) {
    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, QColor(20, 24, 32));
    backdrop.setPalette(palette);
    backdrop.resize(view->size());
    view->setParent(&backdrop);
    const QImage image = screenstest::renderedRgba(backdrop);
    // The view has to leave the backdrop before this function ends: a QWidget deletes its
    // children, and the caller's unique_ptr would then delete the view a second time.
    view->setParent(nullptr);
    return image;
}

// A temperate coastal place: mild winters, a wet autumn, one month without a sea value.
std::vector<HVClimateMonth> coastalMonths() {
    const float tmin[] = {1, 1, 3, 5, 9, 12, 14, 14, 11, 8, 4, 2};
    const float tmax[] = {6, 7, 10, 14, 18, 21, 23, 23, 19, 14, 9, 7};
    // October's -9999 leaves a gap in the sea curve of both stored images.
    const float sst[] = {8, 7, 7, 9, 12, 15, 17, 18, 16, -9999, 11, 9};
    const float days[] = {17, 13, 14, 12, 11, 11, 12, 13, 14, 16, 18, 18};
    // November's 210 is past 200, which puts the amount chart on the scale to 500.
    const float amount[] = {72, 50, 55, 45, 52, 64, 70, 80, 95, 120, 210, 90};
    std::vector<HVClimateMonth> out(12);
    // The order is that of HVClimateMonth's members: minimum, maximum, sea, days, amount, and 4
    // for `mds`.
    for (size_t m = 0; m < 12; ++m) out[m] = {tmin[m], tmax[m], sst[m], days[m], amount[m], 4};
    return out;
}

TEST_F(ClimateChartViewTest, GoldenChartInDaysMode) {
    auto view = chart();
    view->setMeasures(coastalMonths());
    const QImage pixels = renderChart(view.get());
    EXPECT_TRUE(testsupport::matchesGolden("screens/climate-chart-days", pixels.constBits(),
                                           pixels.width(), pixels.height()));
}

TEST_F(ClimateChartViewTest, GoldenChartInAmountMode) {
    // Stored before the chart is made; 1 selects amounts, as in the model's constructor.
    defaults->setInteger(1, QString::fromUtf8(kClimateDataTypeKey));
    auto view = chart();
    view->setMeasures(coastalMonths());
    // Checked apart from the image, so a wrong scale is reported as a number and not just as
    // differing pixels.
    EXPECT_FLOAT_EQ(view->model().precScale(), 30.0f / 500);
    const QImage pixels = renderChart(view.get());
    EXPECT_TRUE(testsupport::matchesGolden("screens/climate-chart-amount", pixels.constBits(),
                                           pixels.width(), pixels.height()));
}

}  // namespace
