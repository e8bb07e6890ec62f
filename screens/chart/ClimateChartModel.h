#pragma once
// The numbers of the monthly climate chart, without widgets: the answers its plots get for
// every record (three temperature curves, the precipitation bars), the fitted temperature
// range, the precipitation scale, the axes' grid places and labels, and the legend texts.
// The chart view only hands these to its charts and paints the labels.
//
// Month records come from the engine's climate series (degrees Celsius, days, millimetres,
// hours; a value below -5000 means missing). The bars hang down from y = -3: the precipitation
// chart's y axis runs from -33 up to 0.
#include <QColor>
#include <QLocale>
#include <QString>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/HVEarthController.h"
#include "screens/StringLookup.h"

namespace screens {

// Plot identifiers (the month record keys of their values).
inline constexpr char kPlotSst[] = "sst";
inline constexpr char kPlotTmin[] = "tmin";
inline constexpr char kPlotTmax[] = "tmax";
inline constexpr char kPlotPrec[] = "prec";
inline constexpr char kPlotMds[] = "mds";

// The user-defaults key choosing the bars: 1 the precipitation amount, else the days.
inline constexpr char kClimateDataTypeKey[] = "climateDataType";

QColor climateChartColor(std::string_view plot);

// Scatter plots: X the month centre, Y the value. Bar plots: X the bar's place, Y its tip and
// Base its base.
enum class PlotField { X, Y, Base };

struct PlotRange {
    double location = 0, length = 0;
    double end() const { return location + length; }
    bool operator==(const PlotRange&) const = default;
};

struct ChartAxisLabel {
    double value;  // where on the axis, in data units
    QString text;
};

struct TemperatureAxes {
    std::vector<double> xGrid;  // major grid lines at the 13 month boundaries
    double yMajorInterval = 10;
    std::vector<double> yMajorGrid, yMinorGrid;
    std::vector<ChartAxisLabel> yLabels;  // at the major places, no fraction digits
};

struct PrecipitationAxes {
    std::vector<double> xTicks;               // tick marks and grid lines at 0 to 12
    std::vector<ChartAxisLabel> monthLabels;  // January to December at 0.5 to 11.5
    std::vector<ChartAxisLabel> yLabels;      // at -3 - 6k, k = 0 to 5
    std::vector<double> yMinorGrid;           // the labels' places
    double yMajorGrid = 0;
    PlotRange xRange, yRange;
};

// A piece of a legend text in one colour.
struct ChartTextRun {
    QString text;
    QColor color;
    bool operator==(const ChartTextRun&) const = default;
};

// The units the chart shows (the user-defaults values "temperature" and "precipitation").
struct ClimateChartUnits {
    unsigned temperature = 0;    // 0 Celsius, 1 Fahrenheit, 2 Kelvin
    unsigned precipitation = 0;  // 0 mm, 1 inch
    bool operator==(const ClimateChartUnits&) const = default;
};

class ClimateChartModel {
public:
    static constexpr float kSunHoursYAxisOffset = 3.0f;
    static constexpr float kPrecYAxisOffset = 3.0f;

    ClimateChartModel(int climateDataType, ClimateChartUnits units, QLocale locale = QLocale());

    bool isPrecDays() const { return isPrecDays_; }
    // "prec_amount" in amount mode, else "prec_days".
    const char* precId() const;
    float precScale() const { return precScale_; }
    const ClimateChartUnits& units() const { return units_; }
    const std::vector<HVClimateMonth>& measures() const { return measures_; }

    // Takes the month records (none: keeps those it has) and the units of this moment, then
    // refits the temperature range and the precipitation scale. Answers whether anything
    // changed: the panel calls it every frame, and unchanged records need no reload.
    bool setMeasures(std::span<const HVClimateMonth> measures, ClimateChartUnits units);

    void scaleTempGraphToFitPlots();
    float convertTemperatureValue(float celsius) const;

    // The data-source answers; nothing where a plot has no number.
    int numberOfRecordsForPlot(std::string_view plot) const;
    std::optional<double> numberForPlot(std::string_view plot, PlotField field, int record) const;

    PlotRange tempXRange() const { return tempXRange_; }
    PlotRange tempYRange() const { return tempYRange_; }
    TemperatureAxes temperatureAxes() const;
    PrecipitationAxes precipitationAxes() const;

    // The legends, split where their "●" markers take the curves' and the bars' colours.
    std::vector<ChartTextRun> temperatureLegend(const StringLookup& strings) const;
    std::vector<ChartTextRun> precipitationLegend(const StringLookup& strings) const;

private:
    std::optional<float> monthValue(int month, std::string_view key) const;

    bool isPrecDays_;
    ClimateChartUnits units_;
    QLocale locale_;
    float precScale_ = 1.0f;
    std::vector<HVClimateMonth> measures_;
    PlotRange tempXRange_{0, 1}, tempYRange_{0, 1};
    // The range the plots' values span, kept while no month has a value.
    PlotRange fittedYRange_{0, 1};
};

// `text` split at its "●" markers: the n-th marker takes the n-th colour (white after them).
std::vector<ChartTextRun> colouredBullets(const QString& text, std::span<const QColor> colours);

}  // namespace screens
