/*
 * Turns monthly climate values into plot coordinates, axis ranges, tick labels and coloured legend
 * texts for a temperature and a precipitation chart. setMeasures stores months and units and then
 * rescales; the const queries read the result, so ranges and points agree only when they are read
 * after the same setMeasures call. Temperatures are converted on each query, and the range fit
 * goes through that same query. Precipitation runs downwards in fixed chart units, and precScale_
 * adapts amounts to them.
 */
#include "screens/chart/ClimateChartModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/PluviMapping.h"
#include "platform/Localization.h"

namespace screens {

using model::PluviMapping;

namespace {

// Stored numbers below this stand for "no value"; monthValue turns them into nullopt.
constexpr float kMissingBelow = -5000.0f;
constexpr double kMonths = 12;
// The precipitation chart's labelled band: 30 chart units under the bars' base.
constexpr double kPrecBand = 30;
// Six labels 6 units apart cover 0 to 30, exactly kPrecBand; change the three constants together.
constexpr int kPrecLabelCount = 6;
constexpr double kPrecLabelStep = 6;
// The framework's automatic labelling: about five major ticks at "nice" intervals, one minor
// tick between two major ones.
constexpr int kPreferredMajorTicks = 5;

bool isScatterPlot(std::string_view plot) {
    return plot == kPlotSst || plot == kPlotTmin || plot == kPlotTmax;
}

// Any other key yields null, which monthValue reports as a missing value, so a new field needs its
// key here to show up at all.
std::optional<float> HVClimateMonth::*fieldForKey(std::string_view key) {
    if (key == "tmin") return &HVClimateMonth::tmin;
    if (key == "tmax") return &HVClimateMonth::tmax;
    if (key == "sst") return &HVClimateMonth::sst;
    if (key == "prec_days") return &HVClimateMonth::prec_days;
    if (key == "prec_amount") return &HVClimateMonth::prec_amount;
    if (key == "mds") return &HVClimateMonth::mds;
    return nullptr;
}

bool sameMonths(std::span<const HVClimateMonth> a, const std::vector<HVClimateMonth>& b) {
    // The four-iterator form also compares the lengths. A NaN differs from itself, so months
    // containing one always count as changed.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const HVClimateMonth& x, const HVClimateMonth& y) {
                          return x.tmin == y.tmin && x.tmax == y.tmax && x.sst == y.sst &&
                                 x.prec_days == y.prec_days && x.prec_amount == y.prec_amount &&
                                 x.mds == y.mds;
                      });
}

// 1, 2 or 5 times a power of ten near x.
double niceNumber(double x) {
    // Zero has no logarithm, so it is answered before the magnitude is computed.
    if (x == 0 || !std::isfinite(x)) return 0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(std::fabs(x))));
    const double fraction = std::fabs(x) / magnitude;
    // The fraction lies between 1 and 10: 12.5 has fraction 1.25 and gives 10, 35 has 3.5 and
    // gives 50, and 7.5 rounds up to 10.
    const double nice = fraction < 1.5 ? 1 : fraction < 3 ? 2 : fraction < 7 ? 5 : 10;
    return std::copysign(nice * magnitude, x);
}

}  // namespace

QColor climateChartColor(std::string_view plot) {
    if (plot == kPlotSst || plot == kPlotPrec) return QColor::fromRgbF(0, 0.5f, 1, 1);
    if (plot == kPlotTmin) return QColor::fromRgbF(0, 0.86667f, 0, 1);
    if (plot == kPlotTmax) return QColor::fromRgbF(1, 0.3f, 0, 1);
    return Qt::white;
}

// Type 1 selects precipitation amounts; every other value selects precipitation days.
ClimateChartModel::ClimateChartModel(int climateDataType, ClimateChartUnits units, QLocale locale)
    : isPrecDays_(climateDataType != 1), units_(units), locale_(std::move(locale)) {
    // Keeps a label such as 1500 free of a thousands separator.
    locale_.setNumberOptions(QLocale::OmitGroupSeparator);
}

const char* ClimateChartModel::precId() const { return isPrecDays_ ? "prec_days" : "prec_amount"; }

// Returns whether anything changed. Empty measures never replace the months already held, but new
// units passed with them still take effect and rescale.
bool ClimateChartModel::setMeasures(std::span<const HVClimateMonth> measures,
                                    ClimateChartUnits units) {
    const bool newMonths = !measures.empty() && !sameMonths(measures, measures_);
    if (!newMonths && units == units_) return false;
    if (newMonths) measures_.assign(measures.begin(), measures.end());
    units_ = units;
    scaleTempGraphToFitPlots();
    return true;
}

float ClimateChartModel::convertTemperatureValue(float celsius) const {
    return float(PluviMapping::mapTemperature(celsius, PluviMapping::Celsius, units_.temperature));
}

std::optional<float> ClimateChartModel::monthValue(int month, std::string_view key) const {
    const auto field = fieldForKey(key);
    if (!field || month < 0 || month >= int(measures_.size())) return std::nullopt;
    const std::optional<float>& value = measures_[size_t(month)].*field;
    // The comparison is negated so that a NaN, which fails every comparison, counts as missing
    // too.
    if (!value || !(*value >= kMissingBelow)) return std::nullopt;
    return value;
}

// The two extra records are the repeated months at the ends of the curves, 14 for a full year. Bar
// plots get the same count and answer nullopt for the surplus records.
int ClimateChartModel::numberOfRecordsForPlot(std::string_view) const {
    return int(measures_.size()) + 2;
}

std::optional<double> ClimateChartModel::numberForPlot(std::string_view plot, PlotField field,
                                                       int record) const {
    const int n = int(measures_.size());
    if (isScatterPlot(plot)) {
        // December before January and January after December, so the curves run on past
        // both ends of the year.
        if (n == 0 || record < 0 || record >= n + 2) return std::nullopt;
        // With twelve months, record 0 stands at -0.5, January's own record 1 at 0.5 and record 13
        // at 12.5.
        if (field == PlotField::X) return record - 0.5;
        if (field != PlotField::Y) return std::nullopt;
        // Adding n before subtracting 1 keeps the remainder from going negative: with n = 12,
        // record 0 reads month 11, and records 1 and 13 read month 0.
        const std::optional<float> value = monthValue((record + n - 1) % n, plot);
        if (!value) return std::nullopt;
        return convertTemperatureValue(*value);
    }
    if (record < 0 || record >= n) return std::nullopt;
    // Bars have no repeated months, so record 0 is January itself, centred at 0.5.
    if (field == PlotField::X) return record + 0.5;
    if (plot == kPlotPrec) {
        if (field == PlotField::Base) return -kPrecYAxisOffset;
        const std::optional<float> value = monthValue(record, precId());
        if (!value) return std::nullopt;
        // Subtracting makes the bars hang down from their base: an amount of 100 at scale 0.15
        // ends 15 units under it.
        return -kPrecYAxisOffset - *value * precScale_;
    }
    if (plot == kPlotMds) {
        if (field == PlotField::Base) return kSunHoursYAxisOffset;
        const std::optional<float> value = monthValue(record, kPlotMds);
        if (!value) return std::nullopt;
        return *value + kSunHoursYAxisOffset;
    }
    // Every remaining plot is a bar from the month's minimum up to its maximum temperature.
    const std::optional<float> value =
        monthValue(record, field == PlotField::Base ? kPlotTmin : kPlotTmax);
    if (!value) return std::nullopt;
    return convertTemperatureValue(*value);
}

// Sets the temperature ranges and, for amounts, precScale_. It reads measures_ and units_, so both
// must be assigned before it runs.
void ClimateChartModel::scaleTempGraphToFitPlots() {
    // Fit to the curves' values; with none the plot space keeps the range it had.
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (const char* plot : {kPlotSst, kPlotTmin, kPlotTmax}) {
        for (int r = 0, count = numberOfRecordsForPlot(plot); r < count; ++r) {
            if (const std::optional<double> y = numberForPlot(plot, PlotField::Y, r)) {
                lowest = std::min(lowest, *y);
                highest = std::max(highest, *y);
            }
        }
    }
    if (lowest <= highest) fittedYRange_ = {lowest, highest - lowest};
    const double a = fittedYRange_.location, c = fittedYRange_.length;

    // The range widens to multiples of ten and to a usual span for the unit. Celsius values from
    // 3.2 to 27.5 give 0 to 30, and -4 to 33 gives -10 to 40; Fahrenheit values from 41 to 75 give
    // 20 to 80.
    double lower = a;
    if (units_.temperature == PluviMapping::Celsius && a > 0) lower = 0;
    if (units_.temperature == PluviMapping::Fahrenheit && a > 20) lower = 20;
    lower = std::floor(lower / 10) * 10;
    double upper = std::ceil((a + c) / 10) * 10;
    if (units_.temperature == PluviMapping::Celsius) upper = std::max(upper, 30.0);
    if (units_.temperature == PluviMapping::Fahrenheit) upper = std::max(upper, 80.0);
    // All values on one multiple of ten (possible in Kelvin): keep a band to draw in.
    if (!(upper > lower)) upper = lower + 10;
    tempXRange_ = {0, kMonths};
    tempYRange_ = {lower, double(float(upper - lower))};

    if (!isPrecDays_) {
        // The full scale is the first of 200, 500 and 1500 that suits all months; the limits are
        // strict, so a month of exactly 200 already selects 500. Missing months don't count, and
        // with no values at all 200 is used.
        bool below200 = true, below500 = true;
        for (int month = 0; month < int(measures_.size()); ++month) {
            const std::optional<float> value = monthValue(month, precId());
            if (!value) continue;
            below200 = below200 && *value < 200;
            below500 = below500 && *value < 500;
        }
        const float fullScale = below200 ? 200.0f : below500 ? 500.0f : 1500.0f;
        // Chart units per stored amount: a full scale of 200 gives 30 / 200 = 0.15.
        // precipitationAxes divides by this to get its labels, so bars and labels stay in step.
        precScale_ = float(kPrecBand) / fullScale;
    }
}

TemperatureAxes ClimateChartModel::temperatureAxes() const {
    TemperatureAxes axes;
    for (int x = 0; x <= int(kMonths); ++x) axes.xGrid.push_back(x);

    const double lo = tempYRange_.location, hi = tempYRange_.end();
    // A range of 0 to 30 gives 30 / 4 = 7.5, rounded to 10: major lines at 0, 10, 20 and 30, minor
    // ones at 5, 15 and 25.
    const double interval = std::fabs(niceNumber(tempYRange_.length / (kPreferredMajorTicks - 1)));
    // A range without length has no usable interval; the loop below would divide by zero.
    if (!(interval > 0)) return axes;
    axes.yMajorInterval = interval;
    // Tolerates rounding errors, so a line that falls on an end of the range is not lost.
    const double slack = interval * 1e-9;
    // Multiplying a whole step number by the interval avoids the error that repeated adding would
    // build up.
    for (double i = std::floor(lo / interval); i <= std::ceil(hi / interval); ++i) {
        const double major = i * interval, minor = major + interval / 2;
        if (minor >= lo - slack && minor <= hi + slack) axes.yMinorGrid.push_back(minor);
        if (major >= lo - slack && major <= hi + slack) {
            axes.yMajorGrid.push_back(major);
            axes.yLabels.push_back({major, locale_.toString(major, 'f', 0)});
        }
    }
    return axes;
}

PrecipitationAxes ClimateChartModel::precipitationAxes() const {
    PrecipitationAxes axes;
    for (int x = 0; x <= int(kMonths); ++x) axes.xTicks.push_back(x);
    for (int m = 1; m <= int(kMonths); ++m)
        axes.monthLabels.push_back({m - 0.5, locale_.monthName(m, QLocale::ShortFormat)});

    const bool inches = units_.precipitation == PluviMapping::Imperial;
    // Turns chart units back into the displayed quantity. At scale 0.15 the six labels read 0, 40,
    // 80 and on to 200; in inches the second is 40 * 0.04 = 1.6 and the last 8. Days are labelled
    // with the chart units themselves.
    const float factor = isPrecDays_ ? 1.0f : (inches ? 0.04f : 1.0f) / precScale_;
    const int fractionDigits = !isPrecDays_ && inches ? 1 : 0;
    for (int k = 0; k < kPrecLabelCount; ++k) {
        // Labels go down from the bars' base, so their positions fall while their numbers rise.
        const double y = -kPrecYAxisOffset - kPrecLabelStep * k;
        // At most the allowed fraction digits: whole numbers show none.
        const double scale = std::pow(10.0, fractionDigits);
        const double value = std::round(double(factor * float(kPrecLabelStep * k)) * scale) / scale;
        const QString text =
            locale_.toString(value, 'f', value == std::floor(value) ? 0 : fractionDigits);
        axes.yLabels.push_back({y, text});
        axes.yMinorGrid.push_back(y);
    }
    axes.yMajorGrid = 0;
    axes.xRange = {0, kMonths};
    // Location and length, not two ends: the range starts 30 units under the base and ends at
    // exactly 0.
    axes.yRange = {-kPrecBand - kPrecYAxisOffset, kPrecBand + kPrecYAxisOffset};
    return axes;
}

std::vector<ChartTextRun> ClimateChartModel::temperatureLegend(const StringLookup& strings) const {
    const QString format =
        strings ? strings(QStringLiteral("ClimatePickerTemperatureChartLegend")) : QString();
    const QString text =
        platform::Localization::format(format, {PluviMapping::tempUnitForUnit(units_.temperature)});
    // Colours are given out by position, so each translation must keep its bullets in the order
    // minimum, maximum, sea.
    const QColor colours[] = {climateChartColor(kPlotTmin), climateChartColor(kPlotTmax),
                              climateChartColor(kPlotSst)};
    return colouredBullets(text, colours);
}

std::vector<ChartTextRun> ClimateChartModel::precipitationLegend(
    const StringLookup& strings) const {
    QString text;
    if (strings) {
        text = isPrecDays_ ? strings(QStringLiteral("ClimatePickerSunPrecDaysChartLegend"))
                           : platform::Localization::format(
                                 strings(QStringLiteral("ClimatePickerSunPrecAmountChartLegend")),
                                 {PluviMapping::precipitationUnitForUnit(units_.precipitation)});
    }
    // The texts also name a sunshine chart this view does not draw: show only the part
    // between the first and the second "/".
    const qsizetype first = text.indexOf(QLatin1Char('/'));
    // This also covers a missing lookup, where the text is still empty.
    if (first < 0) return {};
    const qsizetype second = text.indexOf(QLatin1Char('/'), first + 1);
    // "a/b/c" gives "b", and "a/b" gives "b" as well, since a length of -1 takes the rest. Spaces
    // around the slashes stay in the text.
    text = text.mid(first + 1, second < 0 ? -1 : second - first - 1);
    // Bullets are counted after the cut, so the first one in the kept part takes this colour.
    const QColor colours[] = {climateChartColor(kPlotPrec)};
    return colouredBullets(text, colours);
}

// Splits a text into runs that, joined again, give the same text. "● min ● max" with two colours
// becomes a bullet in the first colour, " min " in white, a bullet in the second and " max" in
// white.
std::vector<ChartTextRun> colouredBullets(const QString& text, std::span<const QColor> colours) {
    static const QString bullet = QStringLiteral("●");
    std::vector<ChartTextRun> runs;
    auto add = [&](const QString& piece, const QColor& colour) {
        if (piece.isEmpty()) return;
        // Neighbours of one colour merge, so a bullet left white joins the text around it.
        if (!runs.empty() && runs.back().color == colour)
            runs.back().text += piece;
        else
            runs.push_back({piece, colour});
    };
    size_t marker = 0;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(bullet); at >= 0; at = text.indexOf(bullet, from)) {
        add(text.mid(from, at - from), Qt::white);
        // Bullets beyond the given colours turn white instead of reading past the end of the span.
        add(bullet, marker < colours.size() ? colours[marker] : QColor(Qt::white));
        ++marker;
        from = at + bullet.size();
    }
    // Adds what follows the last bullet; a text without bullets becomes one white run, an empty
    // one no run.
    add(text.mid(from), Qt::white);
    return runs;
}

}  // namespace screens
